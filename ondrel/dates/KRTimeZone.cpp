// The time-zone cluster: fixed offsets, the details and zones of compiled
// zone files, the local zone that follows the default, and the caches by
// name and by abbreviation with the region dictionary behind them.
#include "ondrel/dates/KRTimeZone.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRDictionary.h"
#include "ondrel/collections/KREnumerator.h"
#include "ondrel/collections/KRSet.h"
#include "ondrel/dates/KRZoneFile.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRMultiThreading.h"
#include "ondrel/strings/KRResourcePaths.h"

namespace {

// Works out which offset, abbreviation and daylight flag hold in a zone at a date, from compiled
// zone files or a bare number of seconds. A lookup by name reads the file, turns its types into
// details sharing one transition table, and caches the zone. On the way it registers the
// abbreviations that the region dictionary assigns to that zone, which is where a lookup by
// abbreviation then finds them. Dates are resolved by a binary search in the shared table. The
// class's initialize has to come first: it makes the dictionaries, then loads the default to which
// the local zone forwards.
id abbr2TimeZone = nil;     // abbreviation or fixed-offset key -> detail
id timeZoneMap = nil;       // zone name -> zone
id regionMap = nil;         // abbreviation -> name of its preferred zone
id preferencesArray = nil;  // the region dictionary's "Regions"
// Holds one retain and is written by setDefaultTimeZone: alone. It is the detail that was in force
// when the default was set, not the zone it came from.
id defaultTimeZone = nil;
bool defaultZoneLoaded = false;

// Must stay the same text as Local_timeZoneName answers, so that the local zone can be found again
// under its own name.
const char kLocalTimeZoneName[] = "KRLocalTimeZone";
const char kRegionDictFileName[] = "/etc/zoneinfo/RegionsDictionary";
const char kLocalTimeLink[] = "/etc/zoneinfo/localtime";
constexpr size_t kLongestLinkText = 1024;

void super_dealloc(id self, Class cls) {
  objc_super s = {self, cls};
  objc_msgSendSuper<void>(&s, sel_registerName("dealloc"));
}

// Abbreviations written as offsets ("+1030", "-03") are not names of any
// zone: they would collide with the keys of the fixed-offset zones.
bool is_numeric_abbreviation(id abbreviation) {
  // An abbreviation without a C string counts as numeric too, which keeps it out of the
  // abbreviation cache.
  const char *c = kr::cString(abbreviation);
  return !c || c[0] == '+' || c[0] == '-';
}

// ------------------------------------------------------------ loading zone files

KRTransitions *new_transitions(unsigned count) {
  // The zeroed memory matters: refs starts at 0 and is raised once by each detail that takes the
  // table, and the entries stay nil until the details exist.
  auto *t = static_cast<KRTransitions *>(calloc(1, sizeof(KRTransitions) + count * sizeof(KRTransitionEntry)));
  if (!t) KRRaise(KRGenericException, KRSTR("*** cannot allocate the transitions of a time zone"));
  t->count = count;
  return t;
}

// Without a standard-time transition the first standard type stands in,
// else the first type.
id choose_standard_detail(const KRZoneFileContents &zone, const std::vector<id> &details) {
  // Searching from the end finds the standard time used most recently. With type 0 standard, type
  // 1 daylight and transitions to 1, 0, 1, index 2 is passed over and index 1 gives details[0].
  for (size_t j = zone.times.size(); j-- > 0;)
    if (!zone.types[zone.typeIndices[j]].isDst) return details[zone.typeIndices[j]];
  for (size_t i = 0; i < zone.types.size(); i++)
    if (!zone.types[i].isDst) return details[i];
  // The parser refuses a file without types, so there is a first detail to fall back on.
  return details[0];
}

id details_from_contents(id name, const KRZoneFileContents &zone) {
  // The table comes first because each detail stores its address at init. The entries are filled
  // in afterwards, when every type index has a detail to point to.
  KRTransitions *table = new_transitions(unsigned(zone.times.size()));
  std::vector<id> details;
  for (const KRZoneFileType &type : zone.types) {
    id abbreviation = KRStringWithCString(zone.abbreviation(type.abbreviationIndex));
    // The details keep the count they got from alloc. The table does not retain them, so releasing
    // them here would clear its entries again.
    details.push_back(kr::initWithName_abbreviation_secondsFromGMT_transitions_isDst_(
        kr::alloc(KR_CLASS(KRTimeZoneFileDetail)), name, abbreviation, type.secondsFromGMT, table,
        BOOL(type.isDst)));
  }
  // The type indices need no check here, as the parser has already refused any that lie outside
  // the types.
  for (size_t j = 0; j < zone.times.size(); j++) table->entries[j] = {zone.times[j], details[zone.typeIndices[j]]};
  table->standardDetail = choose_standard_detail(zone, details);
  return table->standardDetail;
}

// The name given by the local-zone link, nil when there is none; `ok` is
// false when the link cannot be described or read.
id local_link_name(bool &ok) {
  std::string path = KRResolveResourcePath(kLocalTimeLink);
  struct stat st;
  ok = lstat(path.c_str(), &st) == 0;
  // A plain file in place of the link is no failure: ok stays true, and the nil name tells
  // tzloadfile to read the file itself.
  if (!ok || !S_ISLNK(st.st_mode)) return nil;
  char text[kLongestLinkText + 1];
  ssize_t n = readlink(path.c_str(), text, kLongestLinkText);
  if (n < 0) {
    ok = false;
    return nil;
  }
  // readlink writes no terminator, hence the extra byte in the buffer.
  text[n] = 0;
  return KRStringWithCStringLength(text, unsigned(n));
}

// A zone by file name, or the process's zone (TZFILE, else the local-zone
// link) without one: a fixed zone (autoreleased) or the standard detail of
// the file, which lives as long as its table. nil when nothing loads.
id tzloadfile(id name) {
  std::string file;
  if (name) {
    file = kr::cString(name);
  } else if (const char *tzfile = getenv("TZFILE")) {
    file = tzfile;
    // The variable's text serves both as the file to load and as the name of the zone.
    name = KRStringWithCString(tzfile);
  } else {
    bool ok;
    name = local_link_name(ok);
    if (!ok) return nil;
    file = name ? std::string(kr::cString(name)) : std::string(kLocalTimeLink);
    // A plain local-time file leaves the zone without a name. The path is resolved here because
    // the zone file loader opens absolute paths as they stand.
    if (!name) file = KRResolveResourcePath(kLocalTimeLink);
  }
  KRZoneFileContents zone;
  // An empty name has to be refused, since joined to the zone directory it would give the
  // directory itself.
  if (file.empty() || memchr(file.data(), 0, file.size()) || !_KRLoadZoneFile(file.c_str(), zone)) return nil;
  // Without transitions one offset holds for every date, so a fixed zone is enough and no table is
  // built.
  if (zone.times.empty()) {
    id abbreviation = KRStringWithCString(zone.abbreviation(0));
    return kr::autorelease(kr::initWithName_abbreviation_secondsFromGMT_(
        kr::alloc(KR_CLASS(KRConcreteTimeZone)), name, abbreviation, zone.types[0].secondsFromGMT));
  }
  return details_from_contents(name, zone);
}

// The distinct details named by a table's entries.
id distinct_details(KRTransitions *table) {
  // The set merges details that are equal, that is, of the same name and offset, so a zone that
  // switched between two offsets for decades yields two details. Entries are nil once their detail
  // is deallocated and are passed over. The order of the result is the set's, not that of time.
  id set = kr::setWithCapacity_(KR_CLASS(KRMutableSet), 8u);
  for (unsigned j = 0; j < table->count; j++)
    if (table->entries[j].detail) kr::addObject_(set, table->entries[j].detail);
  return kr::allObjects(set);
}

// ------------------------------------------------------------ region dictionary

void load_region_dictionary() {
  id path = KRStringWithCString(KRResolveResourcePath(kRegionDictFileName).c_str());
  id file = kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRDictionary)), path);
  // The map is made before the file is checked. After a failed load it exists but is empty, so
  // region_map does not try the file again at every lookup.
  regionMap = kr::new_(KR_CLASS(KRMutableDictionary));
  if (!file) {
    KRLog(KRSTR("KRTimeZone: cannot find %@"), KRStringWithCString(kRegionDictFileName));
    return;
  }
  // Copied because the file's dictionary is released at the end.
  preferencesArray = kr::copy(kr::objectForKey_(file, KRSTR("Regions")));
  id map = kr::objectForKey_(file, KRSTR("AbbreviationMap"));
  id keys = kr::keyEnumerator(map);
  while (id abbreviation = kr::nextObject(keys)) {
    id names = kr::objectForKey_(map, abbreviation);
    if (!kr::isKindOfClass_(names, KR_CLASS(KRArray))) continue;
    // Running backwards makes the first name win, as later settings replace earlier ones. For the
    // names A, B the map gets B at i = 1 and then A at i = 0, and A stays.
    for (unsigned i = kr::count(names); i-- > 0;) kr::setObject_forKey_(regionMap, kr::objectAtIndex_(names, i), abbreviation);
  }
  kr::release(file);
}

// ------------------------------------------------------------ KRTimeZone

void load_default_zone() {
  if (defaultZoneLoaded) return;
  // Set before the work starts, so the load is tried once whatever comes of it.
  defaultZoneLoaded = true;
  // The pool takes up the temporary objects of the load. The chosen detail outlives it because
  // setDefaultTimeZone: retains it before the pool is released.
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  id zone = tzloadfile(nil);
  if (zone) {
    id now = kr::new_(KR_CLASS(KRDate));
    zone = kr::timeZoneDetailForDate_(zone, now);
    kr::release(now);
  } else {
    // This goes through the name cache, so the dictionaries must exist by now.
    zone = kr::timeZoneWithName_(KR_CLASS(KRTimeZone), KRSTR("GMT"));
  }
  kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), zone);
  kr::release(pool);
}

// The runtime also sends initialize for subclasses that do not define it, so the first dictionary
// doubles as the mark that the work is done. The dictionaries must precede load_default_zone,
// whose GMT fallback reads and fills them.
id TimeZone_initialize(Class self, SEL) {
  if (abbr2TimeZone) return self;
  abbr2TimeZone = kr::new_(KR_CLASS(KRMutableDictionary));
  timeZoneMap = kr::new_(KR_CLASS(KRMutableDictionary));
  // Entered under its own name, the local zone is found by timeZoneWithName: without a search for
  // a file of that name.
  kr::setObject_forKey_(timeZoneMap, kr::localTimeZone(KR_CLASS(KRLocalTimeZone)), KRStringWithCString(kLocalTimeZoneName));
  load_default_zone();
  return self;
}
id TimeZone_defaultTimeZone(Class, SEL) { return defaultTimeZone; }
// The new default is retained before the old one goes, so the current
// default may be passed back in.
void TimeZone_setDefaultTimeZone(Class, SEL, id zone) {
  // The detail for the present moment is kept in place of the zone. The local zone's plain offset
  // therefore stays the same until the default is set again, while questions with a date still
  // reach the detail's table. The local zone passed in answers with the current default's detail,
  // so it does not become its own default and forward to itself without end.
  id detail = zone ? kr::timeZoneDetailForDate_(zone, kr::date(KR_CLASS(KRDate))) : nil;
  kr::retain(detail);
  kr::release(defaultTimeZone);
  defaultTimeZone = detail;
}
id TimeZone_localTimeZone(Class, SEL) { return kr::localTimeZone(KR_CLASS(KRLocalTimeZone)); }
id TimeZone_abbreviationDictionary(Class, SEL) {
  if (regionMap) return regionMap;
  load_region_dictionary();
  return preferencesArray || kr::count(regionMap) ? regionMap : nil;
}
id TimeZone_timeZoneArray(Class self, SEL) {
  // The array is a by-product of loading the region dictionary, so asking for that dictionary
  // fills it. It stays nil when the file cannot be read.
  if (!preferencesArray) TimeZone_abbreviationDictionary(self, nullptr);
  return preferencesArray;
}
// Gives an empty map, not nil, when the dictionary file could not be read, so the callers can look
// things up without a check.
id region_map() {
  if (!regionMap) load_region_dictionary();
  return regionMap;
}
// The details whose abbreviations a zone registers, the latest last. The
// detail array holds one detail per offset (details of one zone and offset
// are equal whatever their abbreviation), so a file zone offers every
// detail its transitions name instead: otherwise CET could hide behind an
// earlier WEST of the same offset.
std::vector<id> registration_candidates(id zone) {
  std::vector<id> out;
  id details = kr::timeZoneDetailArray(zone);
  id first = kr::count(details) ? kr::objectAtIndex_(details, 0u) : nil;
  // The exact class is compared because a fixed zone, which also appears as its own detail, has no
  // transitions field to read.
  if (first && object_getClass(first) == KR_CLASS(KRTimeZoneFileDetail)) {
    if (KRTransitions *table = static_cast<KRTimeZoneFileDetail *>(first)->transitions) {
      // Going back from the newest entry, each detail is taken at its latest use, and the reversal
      // then puts the newest last. Entries A, B, A, C, B are collected as B, C, A and returned as
      // A, C, B. The comparison is by pointer, so details that are equal but have different
      // abbreviations both stay.
      for (unsigned j = table->count; j-- > 0;)
        if (id d = table->entries[j].detail; d && std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
      std::reverse(out.begin(), out.end());
      return out;
    }
  }
  for (unsigned i = kr::count(details); i-- > 0;) out.push_back(kr::objectAtIndex_(details, i));
  return out;
}

id TimeZone_timeZoneWithName(Class, SEL, id name) {
  if (!name) return nil;
  // Names that failed to load are not remembered; each new request for one tries the file again.
  if (id cached = kr::objectForKey_(timeZoneMap, name)) return cached;
  id zone = kr::timeZoneForFile_(KR_CLASS(KRTimeZoneFile), name);
  if (!zone) return nil;
  id regions = region_map();
  // When two details share an abbreviation, the later one replaces the earlier, which is why the
  // candidates come with the latest last.
  for (id detail : registration_candidates(zone)) {
    id abbreviation = kr::timeZoneAbbreviation(detail);
    if (is_numeric_abbreviation(abbreviation)) continue;
    // Many zones can share an abbreviation, so it goes to the zone that the region dictionary
    // prefers. If the map gives Europe/Berlin for CET, loading Europe/Paris leaves the CET entry
    // alone.
    if (kr::isEqual_(kr::objectForKey_(regions, abbreviation), kr::timeZoneName(detail)))
      kr::setObject_forKey_(abbr2TimeZone, detail, abbreviation);
  }
  // From here on the same name gives the same object, on which the comparison by identity in
  // TimeZone_isEqual relies.
  kr::setObject_forKey_(timeZoneMap, zone, name);
  return zone;
}
id TimeZone_timeZoneWithAbbreviation(Class self, SEL, id abbreviation) {
  if (!abbreviation) return nil;
  if (id detail = kr::objectForKey_(abbr2TimeZone, abbreviation)) return detail;
  id preferred = kr::objectForKey_(region_map(), abbreviation);
  if (!preferred) return nil;
  // The result is dropped on purpose: loading the preferred zone registers its abbreviations as a
  // side effect, and the second lookup picks up the detail. That lookup still finds nothing if the
  // zone's file does not load or does not use the abbreviation.
  TimeZone_timeZoneWithName(self, nullptr, preferred);
  return kr::objectForKey_(abbr2TimeZone, abbreviation);
}
// An abbreviation takes precedence over a zone file of the same name, and the answer is then a
// single detail instead of the whole zone.
id TimeZone_timeZoneForKey(Class self, SEL, id key) {
  id zone = TimeZone_timeZoneWithAbbreviation(self, nullptr, key);
  return zone ? zone : TimeZone_timeZoneWithName(self, nullptr, key);
}
// The key is the offset written the other way round: +3600 is "-0100".
id TimeZone_timeZoneForSecondsFromGMT(Class, SEL, int seconds) {
  // Negating as unsigned keeps the smallest int from overflowing. For -12600 the magnitude is
  // 12600, giving 3 hours and 210 % 60 = 30 minutes, so the key is "+0330"; zero gives "-0000".
  unsigned magnitude = seconds < 0 ? 0u - unsigned(seconds) : unsigned(seconds);
  id key = KRStringWithFormat(KRSTR("%c%02u%02u"), seconds < 0 ? '+' : '-', magnitude / 3600, magnitude / 60 % 60);
  if (id detail = kr::objectForKey_(abbr2TimeZone, key)) return detail;
  id zone = kr::initWithName_abbreviation_secondsFromGMT_(kr::alloc(KR_CLASS(KRConcreteTimeZone)), key, key, seconds);
  kr::setObject_forKey_(abbr2TimeZone, zone, key);
  // The cache keeps the zone alive; the autorelease gives up the count from alloc.
  return kr::autorelease(zone);
}

// Concrete, file and local zones override this. The constant is reached only if the request for a
// concrete implementation returns.
id TimeZone_timeZoneName(KRTimeZone *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRTimeZone));
  return KRSTR("GMT");
}
// A zone with one offset is its own detail at every date, which is what fixed zones inherit. Zones
// with transitions and the local zone override it.
id TimeZone_timeZoneDetailForDate(KRTimeZone *self, SEL, id) { return self; }
id TimeZone_timeZoneDetailArray(KRTimeZone *self, SEL) { return kr::arrayWithObject_(KR_CLASS(KRArray), self); }
unsigned TimeZone_hash(KRTimeZone *self, SEL) { return kr::hash(kr::timeZoneName(self)); }
BOOL TimeZone_isEqual(KRTimeZone *self, SEL, id other) { return other == self; }
// Equality of zones is identity, so a copy has to be the same object with one more retain; a real
// duplicate would not equal its original.
id TimeZone_copy(KRTimeZone *self, SEL) { return kr::retain(self); }
id TimeZone_copyWithZone(KRTimeZone *self, SEL, void *) { return kr::retain(self); }
// File zones are archived under this public class. Decoding then looks the zone up by its name and
// does not store its transitions.
Class TimeZone_classForCoder(KRTimeZone *, SEL) { return KR_CLASS(KRTimeZone); }
// Answering itself sends the zone by value over a connection, not as a proxy.
id TimeZone_replacementObjectForPortCoder(KRTimeZone *self, SEL, id) { return self; }

// ------------------------------------------------------------ KRTimeZoneDetail

id Detail_initWithName(KRTimeZoneDetail *self, SEL, id name, id abbreviation, int seconds) {
  // The abstract class cannot hold a name or an offset, so an instance of exactly this class is
  // exchanged for a concrete one in the same memory zone. The zone is read before the object is
  // freed. Callers must use the returned object, not the one they allocated.
  if (self->isa != KR_CLASS(KRTimeZoneDetail)) return self;
  KRZone *zone = KRZoneFromPtr(self);
  KRDeallocateObject(self);
  return kr::initWithName_abbreviation_secondsFromGMT_(KRAllocateObject(KR_CLASS(KRConcreteTimeZone), 0, zone), name,
                                                       abbreviation, seconds);
}
int Detail_timeZoneSecondsFromGMT(KRTimeZoneDetail *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRTimeZoneDetail));
  return 0;
}
id Detail_timeZoneAbbreviation(KRTimeZoneDetail *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRTimeZoneDetail));
  return KRSTR("GMT");
}
// File details override this with the flag of their type.
BOOL Detail_isDaylightSavingTimeZone(KRTimeZoneDetail *, SEL) { return NO; }
// Equal details have equal offsets, so the offset alone is a valid hash, though zones of the same
// offset collide.
unsigned Detail_hash(KRTimeZoneDetail *self, SEL) { return unsigned(kr::timeZoneSecondsFromGMT(self)); }
BOOL Detail_isEqual(KRTimeZoneDetail *self, SEL, id other) {
  if (other == self) return YES;
  if (!kr::isKindOfClass_(other, KR_CLASS(KRTimeZoneDetail))) return NO;
  if (kr::timeZoneSecondsFromGMT(self) != kr::timeZoneSecondsFromGMT(other)) return NO;
  // Neither the abbreviation nor the daylight flag is compared. A receiver without a name, as
  // loaded from a plain local-time file, goes by the offset alone.
  id name = kr::timeZoneName(self);
  return !name || kr::isEqual_(name, kr::timeZoneName(other));
}
// Fixed zones and file details are both archived under this class, and decoding chooses the detail
// again by name and offset.
Class Detail_classForCoder(KRTimeZoneDetail *, SEL) { return KR_CLASS(KRTimeZoneDetail); }

// ------------------------------------------------------------ KRConcreteTimeZone

id Concrete_initWithName(KRConcreteTimeZone *self, SEL, id name, id abbreviation, int seconds) {
  // Both strings are copied and released in dealloc. refs stays at the zero left by allocation,
  // which stands for one owner.
  self->timeZoneName = kr::copy(name);
  self->abbreviation = kr::copy(abbreviation);
  self->timeZoneSecondsFromGMT = seconds;
  return self;
}
id Concrete_timeZoneName(KRConcreteTimeZone *self, SEL) { return self->timeZoneName; }
id Concrete_timeZoneAbbreviation(KRConcreteTimeZone *self, SEL) { return self->abbreviation; }
int Concrete_timeZoneSecondsFromGMT(KRConcreteTimeZone *self, SEL) { return self->timeZoneSecondsFromGMT; }
id Concrete_description(KRConcreteTimeZone *self, SEL) {
  int s = self->timeZoneSecondsFromGMT;
  unsigned magnitude = s < 0 ? 0u - unsigned(s) : unsigned(s);
  // The sign here is the usual one, opposite to that of the cache keys: the fixed zone for 3600
  // seconds is named "-0100" and described as "-0100+0100".
  return KRStringWithFormat(KRSTR("%@%c%02u%02u"), kr::timeZoneName(self), s >= 0 ? '+' : '-', magnitude / 3600,
                            magnitude / 60 % 60);
}
id Concrete_retain(KRConcreteTimeZone *self, SEL) {
  kr::ProcessLockGuard guard(_KRGlobalRetainLock);
  self->refs++;
  return self;
}
void Concrete_release(KRConcreteTimeZone *self, SEL) {
  bool last;
  {
    // The test and the decrement share one hold of the lock, so two threads cannot both see
    // themselves as last. The dealloc follows once the guard is gone, which keeps its own releases
    // outside the global lock.
    kr::ProcessLockGuard guard(_KRGlobalRetainLock);
    last = self->refs == 0;
    if (!last) self->refs--;
  }
  if (last) kr::dealloc(self);
}
unsigned Concrete_retainCount(KRConcreteTimeZone *self, SEL) { return self->refs + 1; }
void Concrete_dealloc(KRConcreteTimeZone *self, SEL) {
  kr::release(self->timeZoneName);
  kr::release(self->abbreviation);
  super_dealloc(self, KR_CLASS(KRConcreteTimeZone));
}

// ------------------------------------------------------------ KRTimeZoneFileDetail

id FileDetail_initWithTransitions(KRTimeZoneFileDetail *self, SEL, id name, id abbreviation, int seconds,
                                  KRTransitions *table, BOOL isDst) {
  self->transitions = table;
  // Matched by the decrement in FileDetail_dealloc; the last detail to go frees the table.
  if (table) table->refs++;
  self->isDst = isDst;
  self->fileName = kr::copy(name);
  return Concrete_initWithName(self, nullptr, name, abbreviation, seconds);
}
id FileDetail_timeZoneName(KRTimeZoneFileDetail *self, SEL) { return self->fileName; }
BOOL FileDetail_isDaylightSavingTimeZone(KRTimeZoneFileDetail *self, SEL) { return self->isDst; }

// Seconds since 1970, clamped to the range of the table's times.
int32_t table_time(id date) {
  // Moves the date from the library's reference date to 1970, where the table's times start. The
  // limits are tested while the value is still a double, because converting one outside the
  // int32_t range is undefined.
  double t = kr::timeIntervalSinceReferenceDate(date) + double(KRReferenceDateSince1970);
  if (t > double(INT32_MAX)) return INT32_MAX;
  if (t < double(INT32_MIN)) return INT32_MIN;
  return int32_t(t);
}
id FileDetail_timeZoneDetailForDate(KRTimeZoneFileDetail *self, SEL, id date) {
  KRTransitions *table = self->transitions;
  if (!table) return self;
  if (table->count == 0) return table->standardDetail;
  int32_t t = table_time(date);
  const KRTransitionEntry *begin = table->entries, *end = begin + table->count;
  if (t < begin->time) return table->standardDetail;
  // Finds the first entry later than t, so the one before it is in force, from its exact second
  // on. With times 100, 200, 300 and t = 200, later is the entry for 300 and later[-1] the one for
  // 200. The times must ascend for this. Before the first entry, and from the last one on, the
  // standard detail answers.
  const KRTransitionEntry *later =
      std::upper_bound(begin, end, t, [](int32_t v, const KRTransitionEntry &e) { return v < e.time; });
  return later == end ? table->standardDetail : later[-1].detail;
}
id FileDetail_timeZoneDetailArray(KRTimeZoneFileDetail *self, SEL) {
  if (!self->transitions) return kr::arrayWithObject_(KR_CLASS(KRArray), self);
  // Any one detail lists those of its whole file, not just itself.
  return distinct_details(self->transitions);
}
id FileDetail_transitionRepresentation(KRTimeZoneFileDetail *self, SEL) {
  KRTransitions *table = self->transitions;
  if (!table) return kr::description(self);
  id text = kr::autorelease(kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableString)), 64u * table->count));
  for (unsigned j = 0; j < table->count; j++) {
    // Undoes the shift made in table_time, in double so that early times cannot overflow.
    id date = kr::dateWithTimeIntervalSinceReferenceDate_(
        KR_CLASS(KRDate), double(table->entries[j].time) - double(KRReferenceDateSince1970));
    kr::appendString_(text, KRStringWithFormat(KRSTR("%@ -> %@\n"), kr::description(date),
                                               kr::description(table->entries[j].detail)));
  }
  return text;
}
void FileDetail_dealloc(KRTimeZoneFileDetail *self, SEL) {
  if (KRTransitions *table = self->transitions) {
    // The table holds plain pointers, so a detail that goes must take itself out of every place
    // while others may still read the table. distinct_details passes over the entries left nil.
    if (table->standardDetail == self) table->standardDetail = nil;
    for (unsigned j = 0; j < table->count; j++)
      if (table->entries[j].detail == self) table->entries[j].detail = nil;
    if (--table->refs == 0) free(table);
  }
  kr::release(self->fileName);
  Concrete_dealloc(self, nullptr);
}

// ------------------------------------------------------------ KRTimeZoneFile

// Autoreleased like every other answer of a class operation.
id ZoneFile_timeZoneForFile(Class cls, SEL, id name) {
  id detail = tzloadfile(name);
  // Nil and fixed zones go back as they are; a file zone is built only around details with
  // transitions.
  if (!detail || object_getClass(detail) != KR_CLASS(KRTimeZoneFileDetail)) return detail;
  auto *zone = static_cast<KRTimeZoneFile *>(kr::alloc(cls));
  zone->fileName = kr::copy(name);
  zone->timeZoneDetailArray = kr::retain(distinct_details(static_cast<KRTimeZoneFileDetail *>(detail)->transitions));
  return kr::autorelease(zone);
}
id ZoneFile_timeZoneName(KRTimeZoneFile *self, SEL) { return self->fileName; }
id ZoneFile_timeZoneDetailArray(KRTimeZoneFile *self, SEL) { return self->timeZoneDetailArray; }
id ZoneFile_timeZoneDetailForDate(KRTimeZoneFile *self, SEL, id date) {
  // Any detail leads to the shared table, so the first will do. The array is not empty, as a file
  // zone is made only when there are transitions.
  return kr::timeZoneDetailForDate_(kr::objectAtIndex_(self->timeZoneDetailArray, 0u), date);
}
void ZoneFile_dealloc(KRTimeZoneFile *self, SEL) {
  kr::release(self->fileName);
  kr::release(self->timeZoneDetailArray);
  super_dealloc(self, KR_CLASS(KRTimeZoneFile));
}

// ------------------------------------------------------------ KRLocalTimeZone

id localTimeZone = nil;
id Local_localTimeZone(Class cls, SEL) {
  // One instance serves the whole process. The retain has no effect on it, since the class
  // overrides retain.
  if (!localTimeZone) localTimeZone = kr::alloc(cls);
  return kr::retain(localTimeZone);
}
// The shared instance must not be freed, so retain and release do nothing and the count is a
// constant.
id Local_retain(KRLocalTimeZone *self, SEL) { return self; }
void Local_release(KRLocalTimeZone *, SEL) {}
unsigned Local_retainCount(KRLocalTimeZone *, SEL) { return 1000; }
id Local_timeZoneName(KRLocalTimeZone *, SEL) { return KRSTR("KRLocalTimeZone"); }
// The default is asked afresh at each call, here and in the methods below, so a new default takes
// effect at once for everyone holding the local zone.
int Local_timeZoneSecondsFromGMT(KRLocalTimeZone *, SEL) { return kr::timeZoneSecondsFromGMT(defaultTimeZone); }
id Local_timeZoneAbbreviation(KRLocalTimeZone *, SEL) { return kr::timeZoneAbbreviation(defaultTimeZone); }
id Local_timeZoneDetailForDate(KRLocalTimeZone *, SEL, id date) { return kr::timeZoneDetailForDate_(defaultTimeZone, date); }
id Local_timeZoneDetailArray(KRLocalTimeZone *, SEL) { return kr::timeZoneDetailArray(defaultTimeZone); }
// Archived under its own class, the local zone comes back as the local zone of the process that
// reads it, not as the writer's offset.
Class Local_classForCoder(KRLocalTimeZone *, SEL) { return KR_CLASS(KRLocalTimeZone); }

}  // namespace

KR_DEFINE_CLASS(KRTimeZone, KRObject,
    KR_CLASS_METHOD("initialize", TimeZone_initialize),
    KR_CLASS_METHOD("defaultTimeZone", TimeZone_defaultTimeZone),
    KR_CLASS_METHOD("setDefaultTimeZone:", TimeZone_setDefaultTimeZone),
    KR_CLASS_METHOD("localTimeZone", TimeZone_localTimeZone),
    KR_CLASS_METHOD("timeZoneWithName:", TimeZone_timeZoneWithName),
    KR_CLASS_METHOD("timeZoneWithAbbreviation:", TimeZone_timeZoneWithAbbreviation),
    KR_CLASS_METHOD("timeZoneForKey:", TimeZone_timeZoneForKey),
    KR_CLASS_METHOD("timeZoneForSecondsFromGMT:", TimeZone_timeZoneForSecondsFromGMT),
    KR_CLASS_METHOD("abbreviationDictionary", TimeZone_abbreviationDictionary),
    KR_CLASS_METHOD("timeZoneArray", TimeZone_timeZoneArray),
    KR_METHOD("timeZoneName", TimeZone_timeZoneName),
    KR_METHOD("timeZoneDetailForDate:", TimeZone_timeZoneDetailForDate),
    KR_METHOD("timeZoneDetailArray", TimeZone_timeZoneDetailArray),
    KR_METHOD("hash", TimeZone_hash),
    KR_METHOD("isEqual:", TimeZone_isEqual),
    KR_METHOD("copy", TimeZone_copy),
    KR_METHOD("copyWithZone:", TimeZone_copyWithZone),
    KR_METHOD("classForCoder", TimeZone_classForCoder),
    KR_METHOD("replacementObjectForPortCoder:", TimeZone_replacementObjectForPortCoder));

// hash and isEqual: are replaced together, since details compare by value where zones compare by
// identity.
KR_DEFINE_CLASS(KRTimeZoneDetail, KRTimeZone,
    KR_METHOD("initWithName:abbreviation:secondsFromGMT:", Detail_initWithName),
    KR_METHOD("timeZoneSecondsFromGMT", Detail_timeZoneSecondsFromGMT),
    KR_METHOD("timeZoneAbbreviation", Detail_timeZoneAbbreviation),
    KR_METHOD("isDaylightSavingTimeZone", Detail_isDaylightSavingTimeZone),
    KR_METHOD("hash", Detail_hash),
    KR_METHOD("isEqual:", Detail_isEqual),
    KR_METHOD("classForCoder", Detail_classForCoder));

// The init here receives the message that the abstract detail's init sends on to its replacement.
KR_DEFINE_CLASS(KRConcreteTimeZone, KRTimeZoneDetail,
    KR_METHOD("initWithName:abbreviation:secondsFromGMT:", Concrete_initWithName),
    KR_METHOD("timeZoneName", Concrete_timeZoneName),
    KR_METHOD("timeZoneAbbreviation", Concrete_timeZoneAbbreviation),
    KR_METHOD("timeZoneSecondsFromGMT", Concrete_timeZoneSecondsFromGMT),
    KR_METHOD("description", Concrete_description),
    KR_METHOD("retain", Concrete_retain),
    KR_METHOD("release", Concrete_release),
    KR_METHOD("retainCount", Concrete_retainCount),
    KR_METHOD("dealloc", Concrete_dealloc));

KR_DEFINE_CLASS(KRTimeZoneFileDetail, KRConcreteTimeZone,
    KR_METHOD("initWithName:abbreviation:secondsFromGMT:transitions:isDst:", FileDetail_initWithTransitions),
    KR_METHOD("timeZoneName", FileDetail_timeZoneName),
    KR_METHOD("isDaylightSavingTimeZone", FileDetail_isDaylightSavingTimeZone),
    KR_METHOD("timeZoneDetailForDate:", FileDetail_timeZoneDetailForDate),
    KR_METHOD("timeZoneDetailArray", FileDetail_timeZoneDetailArray),
    KR_METHOD("transitionRepresentation", FileDetail_transitionRepresentation),
    KR_METHOD("dealloc", FileDetail_dealloc));

// Not a detail itself: a caller must pick one by date before asking for an offset. Equality and
// the archived class come from KRTimeZone.
KR_DEFINE_CLASS(KRTimeZoneFile, KRTimeZone,
    KR_CLASS_METHOD("timeZoneForFile:", ZoneFile_timeZoneForFile),
    KR_METHOD("timeZoneName", ZoneFile_timeZoneName),
    KR_METHOD("timeZoneDetailArray", ZoneFile_timeZoneDetailArray),
    KR_METHOD("timeZoneDetailForDate:", ZoneFile_timeZoneDetailForDate),
    KR_METHOD("dealloc", ZoneFile_dealloc));

// The class method must be overridden here, because KRTimeZone's version sends the same message to
// this class and would otherwise call itself without end.
KR_DEFINE_CLASS(KRLocalTimeZone, KRTimeZoneDetail,
    KR_CLASS_METHOD("localTimeZone", Local_localTimeZone),
    KR_METHOD("retain", Local_retain),
    KR_METHOD("release", Local_release),
    KR_METHOD("retainCount", Local_retainCount),
    KR_METHOD("timeZoneName", Local_timeZoneName),
    KR_METHOD("timeZoneSecondsFromGMT", Local_timeZoneSecondsFromGMT),
    KR_METHOD("timeZoneAbbreviation", Local_timeZoneAbbreviation),
    KR_METHOD("timeZoneDetailForDate:", Local_timeZoneDetailForDate),
    KR_METHOD("timeZoneDetailArray", Local_timeZoneDetailArray),
    KR_METHOD("classForCoder", Local_classForCoder));
