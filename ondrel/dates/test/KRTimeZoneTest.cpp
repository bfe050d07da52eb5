/*
 * Tests the zone classes from the outside: lookup by name, file, abbreviation and offset, the
 * detail in force at an instant, and the limits of the zone-file reader. Expected values come from
 * hand-made files, known transitions and Python's zoneinfo. The TimeZoneTest cases can share one
 * process, and with it the cached zones and the default zone, so a test that changes the default
 * puts it back. The ProcessZone cases depend on state set up once per process, so each reruns
 * itself in a child and judges its exit status.
 */
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "KRDatesTestSupport.h"
#include "ondrel/dates/KRZoneFile.h"

using namespace datetest;

namespace {

class TimeZoneTest : public InPool {};

// Takes seconds since 1970, shifts them to the library's reference date and asks the zone which
// detail applies then.
id detail_at(id z, long long unixSeconds) {
  return kr::timeZoneDetailForDate_(
      z, kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRDate), double(unixSeconds - KRReferenceDateSince1970)));
}

TEST_F(TimeZoneTest, FixedOffsetsAreSharedAndKeyedTheOtherWayRound) {
  struct Case { int seconds; const char *key; const char *description; };
  // The key carries the opposite sign of the offset, and the description appends the true offset
  // to the key. For -37800 seconds, 10 hours 30 minutes west, the key is "+1030" and the
  // description "+1030-1030".
  for (Case c : {Case{3600, "-0100", "-0100+0100"}, Case{-18000, "+0500", "+0500-0500"}, Case{0, "-0000", "-0000+0000"},
                 Case{19800, "-0530", "-0530+0530"}, Case{-37800, "+1030", "+1030-1030"}}) {
    id z = kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), c.seconds);
    // Compares pointers: asking again for the same offset has to give the same object.
    EXPECT_EQ(kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), c.seconds), z);
    EXPECT_EQ(text(kr::timeZoneName(z)), c.key);
    EXPECT_EQ(text(kr::timeZoneAbbreviation(z)), c.key);
    EXPECT_EQ(kr::timeZoneSecondsFromGMT(z), c.seconds);
    EXPECT_EQ(text(kr::description(z)), c.description);
    EXPECT_FALSE(kr::isDaylightSavingTimeZone(z));
    EXPECT_STREQ(object_getClassName(z), "KRConcreteTimeZone");
  }
}

// A numeric abbreviation of a zone is never registered, even when the
// region dictionary names a zone for it, so the fixed-offset key "+1030"
// (offset -10:30) cannot answer Lord Howe Island's +10:30.
TEST_F(TimeZoneTest, NumericAbbreviationsStayOutOfTheMap) {
  id lordHowe = zone("Australia/Lord_Howe");
  ASSERT_NE(lordHowe, nil);
  // Makes sure the zone really has a "+1030" detail; without one the lookup at the end would prove
  // nothing.
  bool hasNumeric = false;
  id details = kr::timeZoneDetailArray(lordHowe);
  for (unsigned i = 0; i < kr::count(details); i++)
    hasNumeric |= text(kr::timeZoneAbbreviation(kr::objectAtIndex_(details, i))) == "+1030";
  EXPECT_TRUE(hasNumeric);
  id fixed = kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), -37800);
  EXPECT_EQ(kr::timeZoneSecondsFromGMT(fixed), -37800);
  EXPECT_EQ(kr::timeZoneWithAbbreviation_(KR_CLASS(KRTimeZone), S("+1030")), fixed);
}

TEST_F(TimeZoneTest, DetailsChangeAtTransitions) {
  id berlin = zone("Europe/Berlin");
  ASSERT_NE(berlin, nil);
  EXPECT_STREQ(object_getClassName(berlin), "KRTimeZoneFile");
  // The second lookup has to answer the very object of the first, not an equal one.
  EXPECT_EQ(zone("Europe/Berlin"), berlin);
  EXPECT_EQ(text(kr::timeZoneName(berlin)), "Europe/Berlin");
  long long change = 1616893200;  // 2021-03-28 01:00:00 UTC
  struct Case { long long t; const char *abbreviation; int offset; BOOL dst; };
  // Each change is probed one second before and exactly at its instant, as the new detail applies
  // from the transition second itself. 1635642000 is 2021-10-31 01:00:00 UTC, the return to
  // standard time.
  for (Case c : {Case{change - 1, "CET", 3600, NO}, Case{change, "CEST", 7200, YES}, Case{change + 1, "CEST", 7200, YES},
                 Case{1635642000 - 1, "CEST", 7200, YES}, Case{1635642000, "CET", 3600, NO}}) {
    id d = detail_at(berlin, c.t);
    EXPECT_EQ(text(kr::timeZoneAbbreviation(d)), c.abbreviation) << c.t;
    EXPECT_EQ(kr::timeZoneSecondsFromGMT(d), c.offset) << c.t;
    EXPECT_EQ(kr::isDaylightSavingTimeZone(d), c.dst) << c.t;
    EXPECT_EQ(text(kr::timeZoneName(d)), "Europe/Berlin");
  }
  // Instants beyond the 32-bit range are taken at its ends: the first
  // transition of the file lies at its start.
  for (long long t : {-4000000000LL, 4000000000LL, 2147483647LL + 100000000})
    EXPECT_EQ(text(kr::timeZoneAbbreviation(detail_at(berlin, t))), "CET") << t;
}

TEST_F(TimeZoneTest, AFileWithoutTransitionsIsAFixedZoneNamedAfterIt) {
  id utc = zone("Etc/UTC");
  ASSERT_NE(utc, nil);
  EXPECT_STREQ(object_getClassName(utc), "KRConcreteTimeZone");
  EXPECT_EQ(text(kr::timeZoneName(utc)), "Etc/UTC");
  EXPECT_EQ(text(kr::timeZoneAbbreviation(utc)), "UTC");
  // The explicit length 4 keeps the zero that ends the abbreviation; built from the bare literal,
  // the string would stop before it.
  std::string path = write_fixture("plus3", zone_file({}, {}, {{10800, 0, 0}}, std::string("+03\0", 4)));
  id fixed = kr::timeZoneForFile_(KR_CLASS(KRTimeZoneFile), S(path.c_str()));
  EXPECT_EQ(kr::timeZoneSecondsFromGMT(fixed), 10800);
  EXPECT_EQ(text(kr::timeZoneName(fixed)), path);
}

TEST_F(TimeZoneTest, MissingZonesAreNilAndNotCached) {
  EXPECT_EQ(zone("No/Such_Zone"), nil);
  EXPECT_EQ(zone("No.Such"), nil);
  EXPECT_EQ(zone("/nonexistent/zone"), nil);
  // An empty file does not load. The same path is then filled with a valid zone, which loads only
  // if the earlier miss was not remembered.
  std::string late = write_fixture("late-zone", {});
  EXPECT_EQ(zone(late.c_str()), nil);
  write_fixture("late-zone", zone_file({}, {}, {{60, 0, 0}}, std::string("X\0", 2)));
  ASSERT_NE(zone(late.c_str()), nil);
  EXPECT_EQ(kr::timeZoneSecondsFromGMT(zone(late.c_str())), 60);
  // A relative name with a dot is opened when the joined path is readable.
  EXPECT_NE(zone("Europe/../Europe/Paris"), nil);
  // A very long name has to end in nil like other missing zones.
  EXPECT_EQ(zone(std::string(1100, 'a').c_str()), nil);
}

// Each case is a malformed file: the reader refuses it without reading
// past the bytes it has.
TEST_F(TimeZoneTest, TheReaderChecksEveryCountAndIndex) {
  // A valid type and abbreviation, so that a case built on them is malformed only by what its
  // label says.
  ZoneType cet{3600, 0, 0};
  std::string chars("CET\0", 4);
  struct Case { const char *what; std::vector<unsigned char> bytes; };
  // The counts stand in the order zone_file writes them: transitions, types, characters. A
  // transition takes five bytes, four for its time and one for its type index, so 0x7fffffff of
  // them need 10737418235 bytes, more than 32 bits can hold. A one-byte index reaches 255, so 257
  // types could not all be addressed.
  int32_t negativeTimes[] = {-1, 1, 4}, negativeChars[] = {0, 1, -4}, noTypes[] = {0, 0, 4},
          tooManyTimes[] = {100, 1, 4}, tooManyChars[] = {0, 1, 400}, hugeTimes[] = {0x7fffffff, 1, 4},
          tooManyTypes[] = {0, 257, 4};
  // Several cases sit just past a boundary: 43 bytes against a header of 44, type index 1 where
  // only type 0 exists, abbreviation index 4 where the characters end at index 3.
  std::vector<Case> cases = {
      {"shorter than the header", std::vector<unsigned char>(43, 0)},
      {"negative transition count", zone_file({}, {}, {cet}, chars, negativeTimes)},
      {"negative character count", zone_file({}, {}, {cet}, chars, negativeChars)},
      {"no types", zone_file({}, {}, {cet}, chars, noTypes)},
      {"counts beyond the bytes", zone_file({1}, {0}, {cet}, chars, tooManyTimes)},
      {"characters beyond the bytes", zone_file({}, {}, {cet}, chars, tooManyChars)},
      {"count that overflows", zone_file({}, {}, {cet}, chars, hugeTimes)},
      {"more types than a byte indexes", zone_file({}, {}, {cet}, chars, tooManyTypes)},
      {"type index equal to the type count", zone_file({0, 100}, {0, 1}, {cet}, chars)},
      {"abbreviation index past the characters", zone_file({}, {}, {{3600, 0, 4}}, chars)},
      {"transitions over the limit", zone_file(std::vector<int32_t>(2001, 5), std::vector<uint8_t>(2001, 0), {cet}, chars)},
  };
  for (const Case &c : cases) {
    KRZoneFileContents contents;
    EXPECT_FALSE(_KRParseZoneFile(c.bytes.data(), c.bytes.size(), contents)) << c.what;
    // One file name serves all cases. That works because a failed load is not cached, so each new
    // content is read afresh.
    std::string path = write_fixture("bad-zone", c.bytes);
    EXPECT_EQ(kr::timeZoneForFile_(KR_CLASS(KRTimeZoneFile), S(path.c_str())), nil) << c.what;
  }
}

// Files beyond the old limits (371 transitions, 11 types, 51 characters)
// load: Debian's own zones need them.
TEST_F(TimeZoneTest, TheRaisedLimitsAcceptLargerFiles) {
  std::vector<int32_t> times;
  std::vector<uint8_t> indices;
  // Transition i happens at i * 1000 seconds and selects type i % 11, so the expected detail of an
  // instant can be worked out by hand.
  for (int i = 0; i < 371; i++) times.push_back(i * 1000), indices.push_back(uint8_t(i % 11));
  std::string chars;
  std::vector<ZoneType> types;
  for (int i = 0; i < 11; i++) {
    // The abbreviation index is the length of chars before the append, which is where the new name
    // will start. Type i is i minutes east of GMT, and the odd types are daylight saving.
    types.push_back({i * 60, uint8_t(i % 2), uint8_t(chars.size())});
    chars += "Z" + std::to_string(i) + std::string(1, '\0');
  }
  // Z0 to Z9 take three characters each and Z10 four, 34 in all with their zeros; 17 fillers bring
  // the total to exactly 51.
  chars += std::string(51 - chars.size(), 'x');
  std::string path = write_fixture("big-zone", zone_file(times, indices, types, chars));
  id z = kr::timeZoneForFile_(KR_CLASS(KRTimeZoneFile), S(path.c_str()));
  ASSERT_NE(z, nil);
  EXPECT_EQ(kr::count(kr::timeZoneDetailArray(z)), 11u);
  // 5500 falls between transitions 5 and 6, at 5000 and 6000, so type 5 applies: 300 seconds and
  // "Z5".
  id d = detail_at(z, 5500);
  EXPECT_EQ(kr::timeZoneSecondsFromGMT(d), 5 * 60);
  EXPECT_EQ(text(kr::timeZoneAbbreviation(d)), "Z5");
  EXPECT_EQ(detail_at(z, 5000), d);  // exactly at a transition: its detail
  // Before the first and after the last transition: the standard detail,
  // that of the last transition to a standard type (370 % 11 = 7 is
  // daylight saving, 369 % 11 = 6 is not).
  id standard = detail_at(z, -5);
  EXPECT_EQ(text(kr::timeZoneAbbreviation(standard)), "Z6");
  // The instant of the last transition already counts as after it, so it gets the standard detail
  // rather than type 7.
  EXPECT_EQ(detail_at(z, 370000), standard);
  // One second earlier the interval begun at 369000 still applies.
  EXPECT_EQ(detail_at(z, 369999), detail_at(z, 369000));
}

// Walks the folder recursively and answers the paths of its zone files relative to it; prefix is
// the subfolder being read. A folder that cannot be opened gives an empty list.
std::vector<std::string> tzif_files(const std::string &folder, const std::string &prefix = "") {
  std::vector<std::string> out;
  DIR *dir = opendir((folder + "/" + prefix).c_str());
  if (!dir) return out;
  while (dirent *e = readdir(dir)) {
    std::string name = e->d_name;
    // This also skips "." and "..", without which the recursion would run in circles.
    if (name[0] == '.') continue;
    std::string relative = prefix.empty() ? name : prefix + "/" + name;
    std::string path = folder + "/" + relative;
    struct stat st;
    // stat follows links, so linked zones and folders are included, while a dangling link is
    // passed over.
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      for (auto &f : tzif_files(folder, relative)) out.push_back(f);
    } else {
      // A file shorter than four bytes leaves zeros here and so does not match the magic.
      char magic[4] = {};
      std::ifstream(path, std::ios::binary).read(magic, 4);
      if (std::string(magic, 4) == "TZif") out.push_back(relative);
    }
  }
  closedir(dir);
  // readdir gives no fixed order. Sorting makes the seeded random instants fall on the same zones
  // in every run over the same files.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(TimeZoneTest, EveryDebianZoneLoads) {
  std::vector<std::string> names = tzif_files("/usr/share/zoneinfo");
  // Guards against an empty or sparse folder, where the loop below would pass without testing
  // much.
  ASSERT_GT(names.size(), 1000u);
  std::vector<std::string> failed;
  for (const std::string &name : names) {
    // A pool for each zone releases its temporary objects at once instead of gathering those of
    // over a thousand zones until the test ends.
    id p = kr::new_(KR_CLASS(KRAutoreleasePool));
    if (!kr::timeZoneForFile_(KR_CLASS(KRTimeZoneFile), S(name.c_str()))) failed.push_back(name);
    kr::release(p);
  }
  // The message is evaluated only when the expectation fails, and then failed[0] exists.
  EXPECT_TRUE(failed.empty()) << failed.size() << " zones failed, first " << failed[0];
  for (const char *name : {"Europe/Paris", "Europe/Madrid", "Europe/Moscow"}) EXPECT_NE(zone(name), nil) << name;
}

// Offsets, abbreviations and daylight-saving flags of every zone file at
// 300 seeded random instants between its first and last transition,
// against Python's zoneinfo reading the same files.
TEST_F(TimeZoneTest, AgreesWithPythonZoneinfo) {
  std::string out = test_root() + "/zone-samples.txt";
  FILE *f = fopen(out.c_str(), "w");
  // The constant seed makes a reported mismatch repeatable.
  std::mt19937 random(20010101);
  unsigned zones = 0;
  for (const std::string &name : tzif_files("/usr/share/zoneinfo")) {
    id p = kr::new_(KR_CLASS(KRAutoreleasePool));
    std::string path = "/usr/share/zoneinfo/" + name;
    KRZoneFileContents contents;
    ASSERT_TRUE(_KRLoadZoneFile(path.c_str(), contents)) << name;
    // At least two transitions are needed to span an interval to draw from.
    if (contents.times.size() >= 2) {
      id z = kr::timeZoneForFile_(KR_CLASS(KRTimeZoneFile), S(path.c_str()));
      // Both bounds are inclusive. The last transition is left out because from there on the zone
      // answers its standard detail, whatever type that transition selects.
      std::uniform_int_distribution<long long> instant(contents.times.front(), contents.times.back() - 1);
      zones++;
      for (int i = 0; i < 300; i++) {
        long long t = instant(random);
        id d = detail_at(z, t);
        // One sample a line for the Python script: zone, instant, offset, abbreviation,
        // daylight-saving flag.
        fprintf(f, "%s %lld %d %s %d\n", name.c_str(), t, kr::timeZoneSecondsFromGMT(d),
                text(kr::timeZoneAbbreviation(d)).c_str(), int(kr::isDaylightSavingTimeZone(d)));
      }
    }
    kr::release(p);
  }
  // Closing flushes the buffered samples; the script started below would otherwise read an
  // incomplete file.
  fclose(f);
  EXPECT_GT(zones, 1000u);
  std::string output;
  int status = run(std::string("/usr/bin/python3 ") + KR_DATES_TEST_DIR + "/check_zoneinfo.py " + out, output);
  EXPECT_EQ(status, 0) << output;
  RecordProperty("zoneinfo", output);
  std::cout << output;
}

TEST_F(TimeZoneTest, AbbreviationsFindTheirPreferredZones) {
  struct Case { const char *abbreviation, *zone; int offset; };
  // An abbreviation answers one detail of its zone, not the zone in general: EDT gives New York's
  // daylight-saving offset of -14400 whatever the current season.
  for (Case c : {Case{"PST", "America/Los_Angeles", -28800}, Case{"EDT", "America/New_York", -14400},
                 Case{"CET", "Europe/Paris", 3600}, Case{"IST", "Asia/Kolkata", 19800}}) {
    id d = kr::timeZoneWithAbbreviation_(KR_CLASS(KRTimeZone), S(c.abbreviation));
    ASSERT_NE(d, nil) << c.abbreviation;
    EXPECT_EQ(text(kr::timeZoneName(d)), c.zone);
    EXPECT_EQ(kr::timeZoneSecondsFromGMT(d), c.offset);
    // timeZoneForKey: takes abbreviations as well as zone names, and here has to give the
    // identical detail.
    EXPECT_EQ(kr::timeZoneForKey_(KR_CLASS(KRTimeZone), S(c.abbreviation)), d);
  }
  EXPECT_EQ(kr::timeZoneWithAbbreviation_(KR_CLASS(KRTimeZone), S("QQQ")), nil);
  EXPECT_EQ(kr::timeZoneForKey_(KR_CLASS(KRTimeZone), S("Asia/Tokyo")), zone("Asia/Tokyo"));
  id map = kr::abbreviationDictionary(KR_CLASS(KRTimeZone));
  EXPECT_EQ(text(kr::objectForKey_(map, S("MSK"))), "Europe/Moscow");
  id regions = kr::timeZoneArray(KR_CLASS(KRTimeZone));
  ASSERT_GT(kr::count(regions), 200u);
  EXPECT_EQ(text(kr::objectAtIndex_(kr::objectAtIndex_(regions, 0), 0)), "AD");
}

TEST_F(TimeZoneTest, TheDefaultZoneComesFromTheLocalLinkAndTheLocalZoneFollowsIt) {
  id original = kr::defaultTimeZone(KR_CLASS(KRTimeZone));
  ASSERT_NE(original, nil);
  EXPECT_EQ(text(kr::timeZoneName(original)), "Europe/Berlin");
  id local = zone("KRLocalTimeZone");
  EXPECT_EQ(local, kr::localTimeZone(KR_CLASS(KRTimeZone)));
  EXPECT_EQ(kr::retainCount(local), 1000u);
  EXPECT_EQ(text(kr::timeZoneName(local)), "KRLocalTimeZone");
  kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), zone("Asia/Kolkata"));
  EXPECT_EQ(kr::timeZoneSecondsFromGMT(local), 19800);
  EXPECT_EQ(text(kr::timeZoneAbbreviation(local)), "IST");
  kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), -3600));
  EXPECT_EQ(kr::timeZoneSecondsFromGMT(local), -3600);
  // The current default handed back in stays alive.
  id current = kr::defaultTimeZone(KR_CLASS(KRTimeZone));
  // Setting the default to the object it already is must leave the count level. A setter that
  // released the old value before retaining the new one could destroy it here.
  unsigned count = kr::retainCount(current);
  kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), current);
  EXPECT_EQ(kr::defaultTimeZone(KR_CLASS(KRTimeZone)), current);
  EXPECT_EQ(kr::retainCount(current), count);
  EXPECT_EQ(kr::timeZoneSecondsFromGMT(current), -3600);
  // The default belongs to the whole process, and later tests expect Europe/Berlin.
  kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), original);
  EXPECT_EQ(kr::defaultTimeZone(KR_CLASS(KRTimeZone)), original);
}

TEST_F(TimeZoneTest, DetailsAreEqualByZoneAndOffset) {
  // The first two details differ only in abbreviation and have to be equal, with equal hashes; the
  // third differs in zone name and must not be.
  id a = kr::autorelease(kr::initWithName_abbreviation_secondsFromGMT_(kr::alloc(KR_CLASS(KRTimeZoneDetail)),
                                                                      S("Zone/A"), S("AAA"), 3600));
  id b = kr::autorelease(kr::initWithName_abbreviation_secondsFromGMT_(kr::alloc(KR_CLASS(KRTimeZoneDetail)),
                                                                      S("Zone/A"), S("BBB"), 3600));
  id other = kr::autorelease(kr::initWithName_abbreviation_secondsFromGMT_(kr::alloc(KR_CLASS(KRTimeZoneDetail)),
                                                                          S("Zone/B"), S("AAA"), 3600));
  EXPECT_STREQ(object_getClassName(a), "KRConcreteTimeZone");
  EXPECT_TRUE(kr::isEqual_(a, b));
  EXPECT_EQ(kr::hash(a), kr::hash(b));
  EXPECT_FALSE(kr::isEqual_(a, other));
  EXPECT_FALSE(kr::isEqual_(a, kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), -3600)));
  EXPECT_FALSE(kr::isEqual_(a, S("Zone/A")));
  EXPECT_EQ(kr::copy(a), a);
  // Balances the copy above, which answers the same object with one more reference.
  kr::release(a);
  EXPECT_EQ(kr::timeZoneDetailForDate_(a, nil), a);
  EXPECT_EQ(kr::count(kr::timeZoneDetailArray(a)), 1u);
}

TEST_F(TimeZoneTest, TransitionRepresentationListsEveryTransition) {
  id berlin = zone("Europe/Berlin");
  id d = detail_at(berlin, 0);
  std::string lines = text(kr::transitionRepresentation(d));
  KRZoneFileContents contents;
  ASSERT_TRUE(_KRLoadZoneFile("Europe/Berlin", contents));
  // Each transition ends in one line break, so the breaks are counted against the transitions read
  // directly from the file.
  EXPECT_EQ(size_t(std::count(lines.begin(), lines.end(), '\n')), contents.times.size());
  // The dates are written in the default zone. Offset 0 makes them end in +0000, which the
  // expected text below relies on.
  kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), 0));
  lines = text(kr::transitionRepresentation(d));
  kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), berlin);
  EXPECT_NE(lines.find("1980-04-06 01:00:00 +0000 -> Europe/Berlin+0200\n1980-09-28 01:00:00 +0000 -> Europe/Berlin+0100\n"),
            std::string::npos)
      << lines.substr(0, 400);
  // A detail with no transition table is written as its name and offset alone: -5400 seconds, one
  // and a half hours west, gives "Lone-0130".
  id lone = kr::autorelease(kr::initWithName_abbreviation_secondsFromGMT_transitions_isDst_(
      kr::alloc(KR_CLASS(KRTimeZoneFileDetail)), S("Lone"), S("LST"), -5400, nullptr, YES));
  EXPECT_EQ(text(kr::transitionRepresentation(lone)), "Lone-0130");
  EXPECT_EQ(kr::timeZoneDetailForDate_(lone, nil), lone);
  EXPECT_TRUE(kr::isDaylightSavingTimeZone(lone));
}

}  // namespace

namespace {

// The process's zone comes from TZFILE before the local-zone link.
TEST(ProcessZone, TzfileNamesTheDefaultZone) {
  // The parent has had TZFILE removed and may already have settled its default zone, so only a new
  // process can show the effect. The parent judges the child's exit status and returns; the checks
  // below run in the child.
  if (!in_child()) {
    std::string output;
    EXPECT_EQ(run_child("ProcessZone.TzfileNamesTheDefaultZone", "TZFILE=Asia/Kolkata", output), 0) << output;
    return;
  }
  // These tests do not use the InPool fixture, so they make and release their own pool.
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  id d = kr::defaultTimeZone(KR_CLASS(KRTimeZone));
  EXPECT_EQ(text(kr::timeZoneName(d)), "Asia/Kolkata");
  EXPECT_EQ(kr::timeZoneSecondsFromGMT(d), 19800);
  kr::release(pool);
}

// Without the region dictionary the miss is logged once; abbreviations
// then resolve only through zones loaded by name and fixed offsets.
TEST(ProcessZone, AMissingRegionDictionaryIsLoggedOnce) {
  if (!in_child()) {
    std::string output;
    EXPECT_EQ(run_child("ProcessZone.AMissingRegionDictionaryIsLoggedOnce", "", output), 0) << output;
    size_t first = output.find("KRTimeZone: cannot find /etc/zoneinfo/RegionsDictionary");
    EXPECT_NE(first, std::string::npos) << output;
    // The search goes on just past the first report and uses only the start of the message, so a
    // second miss reported for another path would be caught too.
    EXPECT_EQ(output.find("KRTimeZone: cannot find", first + 1), std::string::npos) << output;
    return;
  }
  // Removes the copy in the child's own tree, before anything has asked for the dictionary; the
  // parent's tree keeps its copy.
  unlink((zone_folder() + "/RegionsDictionary").c_str());
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  // The calls have to stay in this order: the first, which meets the missing file, answers nil,
  // and later ones answer an empty dictionary.
  EXPECT_EQ(kr::abbreviationDictionary(KR_CLASS(KRTimeZone)), nil);
  EXPECT_NE(kr::abbreviationDictionary(KR_CLASS(KRTimeZone)), nil);
  EXPECT_EQ(kr::count(kr::abbreviationDictionary(KR_CLASS(KRTimeZone))), 0u);
  EXPECT_EQ(kr::timeZoneWithAbbreviation_(KR_CLASS(KRTimeZone), S("PST")), nil);
  EXPECT_NE(zone("America/Los_Angeles"), nil);
  // Loading Los Angeles by name does not make PST known; the lookup still answers nil.
  EXPECT_EQ(kr::timeZoneWithAbbreviation_(KR_CLASS(KRTimeZone), S("PST")), nil);
  id fixed = kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), 3600);
  // A fixed-offset zone is found by its key even without the dictionary: 3600 seconds has the key
  // "-0100".
  EXPECT_EQ(kr::timeZoneWithAbbreviation_(KR_CLASS(KRTimeZone), S("-0100")), fixed);
  kr::release(pool);
}

}  // namespace
