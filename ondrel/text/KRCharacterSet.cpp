// The character-set cluster: the abstract classes, the general set in its
// bitmap and compact forms, the range, listed-character and inverted sets,
// the standard sets with their built-in Latin-1 tables and their set files,
// and the plain functions between records, bitmaps and set dictionaries.
#include "ondrel/text/KRCharacterSet.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRDictionary.h"
#include "ondrel/data/KRData.h"
#include "ondrel/data/KRPropertyList.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRResourcePaths.h"
#include "ondrel/strings/KRStringPrivate.h"

namespace {

using CMS = KRConcreteMutableCharacterSet;
// One bit for each of the 65536 values of a 16-bit character makes 8192 bytes. The full-bitmap
// copies and stack buffers below rely on this size.
constexpr unsigned kBytes = KRCharacterSetBitmapBytes;
constexpr unsigned kHeader = sizeof(KRSetStruct);
// Records are given four bytes beyond their header.
constexpr unsigned kRecordBase = kHeader + 4;

// Character c is bit c % 8, lowest first, of byte c / 8: 'A' (0x41) is bit 1 of byte 8. None of
// the three helpers checks c, so callers keep it within the table they pass.
inline bool bit_of(const unsigned char *bits, unsigned c) { return (bits[c >> 3] >> (c & 7)) & 1; }
inline void set_bit(unsigned char *bits, unsigned c) { bits[c >> 3] |= static_cast<unsigned char>(1u << (c & 7)); }
inline void clear_bit(unsigned char *bits, unsigned c) { bits[c >> 3] &= static_cast<unsigned char>(~(1u << (c & 7))); }
// The summary has one bit for each block of 1024 characters, in two words of 32 bits. U+4E00 gives
// word 0, bit 19; U+9000 gives word 1, bit 4. A clear bit proves that the whole block has no
// member, while a set bit proves only that it has at least one.
inline void mark_block(KRSetStruct *s, unsigned c) { s->blocks[c >> 15] |= 1u << ((c & 0x7FFF) >> 10); }
inline bool block_marked(const KRSetStruct *s, unsigned c) { return (s->blocks[c >> 15] >> ((c & 0x7FFF) >> 10)) & 1; }

// The bitmap starts cleared, so callers set only the members. Bitmaps and records owned by a set
// both come from KRCharSetZone, because free_block returns them to that zone.
unsigned char *new_bitmap() { return static_cast<unsigned char *>(KRZoneCalloc(KRCharSetZone(), 1, kBytes)); }
void free_block(void *p) {
  if (p) KRZoneFree(KRCharSetZone(), p);
}

// Logs the abstract-method line, then fails as an unknown selector would.
void abstract_method(id self, SEL cmd) {
  KRLog(KRSTR("Class %s does not implement abstract method %s."), object_getClassName(self), sel_getName(cmd));
  kr::doesNotRecognizeSelector_(self, cmd);
}

// The callers check an offset and then index arrays with it, so they depend on this function not
// returning.
[[noreturn]] void raise_illegal_operation(id self, SEL cmd) {
  KRRaise(KRInvalidArgumentException, KRSTR("%s %s: Illegal operation on this class or instance"),
          object_getClassName(self), sel_getName(cmd));
}

id new_data_with_bytes(const void *bytes, unsigned n) {
  return kr::initWithBytes_length_(kr::alloc(KR_CLASS(KRData)), bytes, n);
}

// Characters of a string in blocks, without one message per character.
template <class F> void for_each_character(id string, F f) {
  // A string of 150 characters is fetched as blocks of 64, 64 and 22. An empty string makes no
  // call of f, and duplicates are passed on each time they occur.
  unsigned n = kr::length(string);
  unichar block[64];
  for (unsigned at = 0; at < n; at += 64) {
    unsigned count = n - at < 64 ? n - at : 64;
    kr::getCharacters_range_(string, block, KRMakeRange(at, count));
    for (unsigned k = 0; k < count; k++) f(block[k]);
  }
}

// The last character of a range, clamped to 0xFFFF; false for an empty
// range or one that starts beyond the last character.
bool range_bounds(KRRange r, unsigned *first, unsigned *last) {
  // The sum is taken in 64 bits so that a huge length can't wrap. Location 0xFFF0 with length 0x20
  // ends at 0x1000F and is clamped to 0xFFFF. The outputs are written only when the result is
  // true.
  if (r.length == 0 || r.location > 0xFFFF) return false;
  uint64_t end = uint64_t(r.location) + r.length - 1;
  *first = r.location;
  *last = end > 0xFFFF ? 0xFFFF : unsigned(end);
  return true;
}

// ------------------------------------------------------------ built-in rules

// 32-byte tables in the bitmap layout, for U+0000 ... U+00FF.
struct LatinTable {
  unsigned char bits[32] = {};
  // Both ends of a run are included: {0x41, 0x5A} sets 26 bits. A bound above 0xFF would index
  // past the 32 bytes. The tables below are constexpr, so they are ready before any static
  // constructor runs.
  constexpr LatinTable(std::initializer_list<std::pair<unsigned, unsigned>> runs) {
    for (auto [a, b] : runs)
      for (unsigned c = a; c <= b; c++) bits[c >> 3] |= static_cast<unsigned char>(1u << (c & 7));
  }
  constexpr bool has(unichar c) const { return (bits[c >> 3] >> (c & 7)) & 1; }
};
// 0xD7 and 0xF7, the multiplication and division signs, are left out of the upper runs. The table
// isn't the union of the lowercase and uppercase tables: 0x5E and 0xA8, for example, are in this
// one alone of the three.
constexpr LatinTable _letter{{0x41, 0x5A}, {0x5E, 0x5E}, {0x60, 0x7A}, {0xA8, 0xA8}, {0xAF, 0xAF}, {0xB4, 0xB4},
                             {0xB8, 0xB8}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0xFF}};
constexpr LatinTable _lowercaseLetter{{0x61, 0x7A}, {0xDF, 0xF6}, {0xF8, 0xFF}};
constexpr LatinTable _uppercaseLetter{{0x41, 0x5A}, {0xC0, 0xD6}, {0xD8, 0xDE}};
// These are the runs of _letter plus the digits 0x30 to 0x39, so a change to one table has to be
// made in the other as well.
constexpr LatinTable _alphanumeric{{0x30, 0x39}, {0x41, 0x5A}, {0x5E, 0x5E}, {0x60, 0x7A}, {0xA8, 0xA8},
                                   {0xAF, 0xAF}, {0xB4, 0xB4}, {0xB8, 0xB8}, {0xC0, 0xD6}, {0xD8, 0xF6},
                                   {0xF8, 0xFF}};
// For characters up to 0xFF this table alone decides what decomposable_by_set answers to the
// string layer; the set file isn't consulted for them.
constexpr LatinTable _decomposable{{0x5E, 0x60}, {0xA8, 0xA8}, {0xAF, 0xAF}, {0xB4, 0xB5}, {0xB8, 0xB8},
                                   {0xC0, 0xC5}, {0xC7, 0xCF}, {0xD1, 0xD6}, {0xD8, 0xDD}, {0xE0, 0xE5},
                                   {0xE7, 0xEF}, {0xF1, 0xF6}, {0xF8, 0xFD}, {0xFF, 0xFF}};

// Each rule answers for c <= 0xFF only.
bool controlIsMember(unichar c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }
// Tab, space and no-break space. The line feed belongs only to the next rule, and the carriage
// return (0x0D) to neither; it counts as a control character.
bool whitespaceIsMember(unichar c) { return c == 0x09 || c == 0x20 || c == 0xA0; }
bool whiteAndNewlineIsMember(unichar c) { return c == 0x09 || c == 0x0A || c == 0x20 || c == 0xA0; }
bool decimalDigitIsMember(unichar c) { return c >= '0' && c <= '9'; }
bool letterIsMember(unichar c) { return _letter.has(c); }
bool lowercaseIsMember(unichar c) { return _lowercaseLetter.has(c); }
bool uppercaseIsMember(unichar c) { return _uppercaseLetter.has(c); }
bool alphanumericIsMember(unichar c) { return _alphanumeric.has(c); }
// This set has no member up to 0xFF, so without its set file it is empty. The illegal set below
// differs: Builtin_characterIsMember adds U+FFFF to it.
bool nonBaseIsMember(unichar) { return false; }
bool decomposableIsMember(unichar c) { return _decomposable.has(c); }
bool illegalIsMember(unichar) { return false; }

// The index is the standard-set offset. The order must agree with kStandardNames, kKeptCompact and
// the template numbers in KR_STANDARD_SETS, or a set would answer with another set's rule.
bool (*const _privateFuncArray[KRStandardCharacterSetCount])(unichar) = {
    controlIsMember,   whitespaceIsMember, whiteAndNewlineIsMember, decimalDigitIsMember,
    letterIsMember,    lowercaseIsMember,  uppercaseIsMember,       alphanumericIsMember,
    nonBaseIsMember,   decomposableIsMember, illegalIsMember};

// Each name has three uses: it is the selector that Builtin_expandSetWithOffset sends, the base
// name of the set's files, and the key in the auxiliary and cache dictionaries. Changing a name
// therefore means changing the class methods and the resources too.
const char *const kStandardNames[KRStandardCharacterSetCount] = {
    "controlCharacterSet",         "whitespaceCharacterSet",      "whitespaceAndNewlineCharacterSet",
    "decimalDigitCharacterSet",    "letterCharacterSet",          "lowercaseLetterCharacterSet",
    "uppercaseLetterCharacterSet", "alphanumericCharacterSet",    "nonBaseCharacterSet",
    "decomposableCharacterSet",    "illegalCharacterSet"};
// The small, read-mostly sets stay compact once loaded.
const bool kKeptCompact[KRStandardCharacterSetCount] = {true, true, true, true, false, false,
                                                        false, false, false, false, false};

// ------------------------------------------------------------ process-wide state

// Loaded standard sets by name; the lock keeps two first uses from loading
// one set twice.
id _namedCharacterSets;
// The lock is recursive because CMS_readAndRetainFileNamed holds it while it calls
// characterSetWithName:, which takes it again.
std::recursive_mutex gNamedLock;
// The loaded sets again, for the retain and release of a general set,
// which must not search the dictionary on every call.
std::atomic<id> gNamedSets[64];
// The count publishes the slots: a reader that sees n may read slots 0 to n - 1. Slots are only
// added, never cleared or reused.
std::atomic<unsigned> gNamedCount{0};
std::atomic<bool> warnAboutLoading{false};

// The acquire load pairs with the release store in remember_named_set, so each slot below n is
// already filled and can be read relaxed. The scan runs on every retain and release of a general
// set, but covers 64 entries at most.
bool is_named_set(id set) {
  unsigned n = gNamedCount.load(std::memory_order_acquire);
  for (unsigned i = 0; i < n; i++)
    if (gNamedSets[i].load(std::memory_order_relaxed) == set) return true;
  return false;
}
void remember_named_set(id set) {
  // The caller holds gNamedLock, so there is one writer at a time and a relaxed load is enough.
  unsigned n = gNamedCount.load(std::memory_order_relaxed);
  if (n < 64) {
    // The slot must be stored before the count. In the other order a reader could see the new
    // count and compare against an empty slot. When all 64 slots are taken, a further set isn't
    // recorded and is reference-counted in the ordinary way.
    gNamedSets[n].store(set, std::memory_order_relaxed);
    gNamedCount.store(n + 1, std::memory_order_release);
  }
}

// "0"-"9", "A"-"F" and "a"-"f" are digits of either base.
bool digit_value(unichar c, unsigned *digit) {
  if (c >= '0' && c <= '9') *digit = c - '0';
  else if (c >= 'A' && c <= 'F') *digit = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') *digit = c - 'a' + 10;
  else return false;
  return true;
}

void warn_about_loading() {
  // The exchange lets just the first failed load in the process write the line, even when several
  // threads fail together.
  if (!warnAboutLoading.exchange(true)) KRLog(KRSTR("Unable to load extended character set(s); using builtin.\n"));
}

}  // namespace

// ------------------------------------------------------------ plain functions

extern "C" {

KRZone *KRCharSetZone(void) { return KRDefaultMallocZone(); }

// The members follow the header as 32-bit numbers, one for a single and two for a range. With 3
// singles and 2 ranges the size is kRecordBase + 12 + 16.
unsigned KRSetStructSize(const KRSetStruct *s) { return kRecordBase + 4u * unsigned(s->nsingles) + 8u * unsigned(s->nranges); }

// Zeroed memory already gives no singles, no ranges, clear block bits and singmax 0. With singmin
// above singmax the single-character test can't pass.
KRSetStruct *KRNewEmptySet(void) {
  auto *s = static_cast<KRSetStruct *>(KRZoneCalloc(KRCharSetZone(), 1, kRecordBase));
  s->type = 1;
  s->singmin = 0xFFFF;
  return s;
}

unsigned char *KRMakeSetBitmapFromSet(const KRSetStruct *s) {
  unsigned char *bits = new_bitmap();
  // A null record or one of another type gives an empty bitmap, not a null pointer, so the caller
  // always has a block to free.
  if (!s || s->type != 1) return bits;
  const int32_t *m = s->members;
  for (int i = 0; i < s->nsingles; i++) set_bit(bits, unsigned(m[i]) & 0xFFFF);
  // The members array holds all singles first and then the ranges as pairs of first and last, both
  // included. A pair whose first is above its last adds nothing, and overlapping entries simply
  // set the same bits again.
  const int32_t *r = m + s->nsingles;
  for (int i = 0; i < s->nranges; i++)
    for (int32_t c = r[2 * i]; c <= r[2 * i + 1] && c <= 0xFFFF; c++) set_bit(bits, unsigned(c));
  return bits;
}

// Turns a bitmap into sorted singles and ranges in two passes, the first to learn the size and the
// second to fill the record. Members 0x41, 0x43, 0x44 and 0x45 become one single, 0x41, and one
// range, 0x43 to 0x45. Because runs are maximal, ranges never touch or overlap, which the binary
// searches in compact_member need.
KRSetStruct *KRMakeSetStructFromBitmap(const unsigned char *bits) {
  // First pass: count the maximal runs of members.
  unsigned singles = 0, ranges = 0;
  for (unsigned c = 0; c < 0x10000;) {
    if (!bit_of(bits, c)) {
      c++;
      continue;
    }
    unsigned first = c;
    while (c < 0x10000 && bit_of(bits, c)) c++;
    (c - first == 1 ? singles : ranges)++;
  }
  // This memory isn't cleared, so every field that is read later has to be assigned below.
  auto *s = static_cast<KRSetStruct *>(KRZoneMalloc(KRCharSetZone(), kRecordBase + 4 * singles + 8 * ranges));
  memset(s->blocks, 0, sizeof s->blocks);
  // The start value lies above every 16-bit character. A record without singles keeps it, and the
  // lookup then skips the singles entirely.
  s->singmin = 0x1FFFF;
  s->singmax = 0;
  // Singles and ranges are found mixed together but stored apart: the range pointer starts right
  // behind the space counted for the singles. Both passes must therefore find the same runs.
  int32_t *single = s->members, *range = s->members + singles;
  for (unsigned c = 0; c < 0x10000;) {
    if (!bit_of(bits, c)) {
      c++;
      continue;
    }
    unsigned first = c;
    while (c < 0x10000 && bit_of(bits, c)) mark_block(s, c++);
    if (c - first == 1) {
      *single++ = int32_t(first);
      if (int32_t(first) < s->singmin) s->singmin = int32_t(first);
      if (int32_t(first) > s->singmax) s->singmax = int32_t(first);
    } else {
      *range++ = int32_t(first);
      *range++ = int32_t(c - 1);
    }
  }
  s->type = 1;
  s->nsingles = int32_t(singles);
  s->nranges = int32_t(ranges);
  return s;
}

// The block belongs to the zone given. A copy that a set will own has to come from KRCharSetZone,
// since free_block returns it there.
KRSetStruct *KRCopySetStructFromZone(const KRSetStruct *s, KRZone *zone) {
  unsigned size = KRSetStructSize(s);
  auto *copy = static_cast<KRSetStruct *>(KRZoneMalloc(zone ? zone : KRCharSetZone(), size));
  memcpy(copy, s, size);
  return copy;
}

// Reads as far as the text has digits: "0x1F" gives 31. Letters A to F count in base 10 too, so
// "1F" gives 1 * 10 + 15 = 25. The prefix is recognised only at the very start; with a space
// before it, "0x1F" stops at the x and gives 0. No digits also give 0, and large values wrap at 32
// bits.
unsigned KRParseIntegerFromString(id string) {
  unsigned n = kr::length(string), i = 0, value = 0, base = 10;
  while (i < n && kr::characterAtIndex_(string, i) == ' ') i++;
  if (n >= 2 && kr::characterAtIndex_(string, 0) == '0' && kr::characterAtIndex_(string, 1) == 'x') {
    base = 16;
    i = 2;
  }
  for (unsigned digit; i < n && digit_value(kr::characterAtIndex_(string, i), &digit); i++) value = value * base + digit;
  return value;
}

BOOL _KRBuiltinCharacterIsMember(int offset, unichar c) {
  // The tests run from left to right: the offset is checked before it indexes the array, and c
  // before the rule, whose Latin-1 table ends at 0xFF.
  return offset >= 0 && offset < KRStandardCharacterSetCount && c <= 0xFF && _privateFuncArray[offset](c) ? YES : NO;
}
const char *_KRStandardCharacterSetName(int offset) {
  return offset >= 0 && offset < KRStandardCharacterSetCount ? kStandardNames[offset] : nullptr;
}

}  // extern "C"

namespace {

// A number of a set dictionary: a string that KRParseIntegerFromString
// reads as at most `limit`. Texts that are not strings, hold no digit, are
// negative or larger than the limit do not count as numbers.
bool dictionary_number(id text, unsigned limit, unsigned *value) {
  // The reading rules are those of KRParseIntegerFromString, but this version can tell a failure
  // from the number 0. Text after the last digit is ignored here as well.
  if (!text || !kr::isKindOfClass_(text, KR_CLASS(KRString))) return false;
  unsigned n = kr::length(text), i = 0;
  while (i < n && kr::characterAtIndex_(text, i) == ' ') i++;
  bool hex = n >= 2 && kr::characterAtIndex_(text, 0) == '0' && kr::characterAtIndex_(text, 1) == 'x';
  if (hex) i = 2;
  uint64_t v = 0;
  unsigned digits = 0;
  for (unsigned digit; i < n && digit_value(kr::characterAtIndex_(text, i), &digit); i++, digits++) {
    v = v * (hex ? 16 : 10) + digit;
    // Testing after each digit keeps v at or below limit before the next multiplication, so a text
    // of any length can't overflow 64 bits.
    if (v > limit) return false;
  }
  // "-5" ends here: the minus sign isn't a digit, so the loop stops before reading any.
  if (digits == 0) return false;
  *value = unsigned(v);
  return true;
}

// The numbers of an array entry of a set dictionary, exactly `count` of them.
bool dictionary_numbers(id array, unsigned count, int32_t *out) {
  // The length must match exactly, as out has room for just count numbers. A count of 0 still
  // needs an array, an empty one, so a dictionary must have both the singles and the ranges entry.
  if (!array || !kr::isKindOfClass_(array, KR_CLASS(KRArray)) || kr::count(array) != count) return false;
  for (unsigned i = 0; i < count; i++) {
    unsigned v;
    if (!dictionary_number(kr::objectAtIndex_(array, i), 0xFFFF, &v)) return false;
    out[i] = int32_t(v);
  }
  return true;
}

}  // namespace

// Builds a record from a property-list dictionary, or returns null if an entry is missing or
// malformed. The numbers go into a temporary record, then through a bitmap and back, so unsorted,
// duplicate or overlapping entries come out sorted and merged. The caller owns the result.
extern "C" KRSetStruct *KRMakeSetFromDictionary(id dict) {
  if (!dict || !kr::isKindOfClass_(dict, KR_CLASS(KRDictionary))) return nullptr;
  unsigned nsingles, nranges, singmin, singmax;
  // A set has at most 65536 singles or 32768 ranges: larger counts would
  // also wrap the record's size in 32 bits.
  if (!dictionary_number(kr::objectForKey_(dict, KRSTR("nsingles")), 0x10000, &nsingles) ||
      !dictionary_number(kr::objectForKey_(dict, KRSTR("nranges")), 0x8000, &nranges))
    return nullptr;
  // Both entries are optional and only checked: their values aren't stored, because the rebuilt
  // record computes its own. The limit for singmin is higher since 0x1FFFF is what a record
  // without singles carries.
  id singminText = kr::objectForKey_(dict, KRSTR("singmin")), singmaxText = kr::objectForKey_(dict, KRSTR("singmax"));
  if ((singminText && !dictionary_number(singminText, 0x1FFFF, &singmin)) ||
      (singmaxText && !dictionary_number(singmaxText, 0xFFFF, &singmax)))
    return nullptr;
  // The temporary record needs no block bits, because the bitmap conversion reads only the type,
  // the counts and the members.
  auto *s = static_cast<KRSetStruct *>(KRZoneCalloc(KRCharSetZone(), 1, kHeader + 4 * nsingles + 8 * nranges));
  s->type = 1;
  s->nsingles = int32_t(nsingles);
  s->nranges = int32_t(nranges);
  // Singles are written from members[0] and ranges from members[nsingles], two numbers for each
  // range. This is the layout KRMakeSetBitmapFromSet expects.
  bool sound = dictionary_numbers(kr::objectForKey_(dict, KRSTR("singles")), nsingles, s->members) &&
               dictionary_numbers(kr::objectForKey_(dict, KRSTR("ranges")), 2 * nranges, s->members + nsingles);
  if (!sound) {
    free_block(s);
    return nullptr;
  }
  // Normalise: the record the bitmap gives, with its own summary bits.
  unsigned char *bits = KRMakeSetBitmapFromSet(s);
  free_block(s);
  KRSetStruct *normal = KRMakeSetStructFromBitmap(bits);
  free_block(bits);
  return normal;
}

namespace {

// ------------------------------------------------------------ abstract classes

id CharacterSet_allocWithZone(Class self, SEL, void *zone) {
  // Allocating either abstract class gives a general set, so alloc and init on them work. Any
  // other class, the special sets included, is allocated as itself.
  Class cls = self == KR_CLASS(KRCharacterSet) || self == KR_CLASS(KRMutableCharacterSet)
                  ? KR_CLASS(KRConcreteMutableCharacterSet) : self;
  return KRAllocateObject(cls, 0, static_cast<KRZone *>(zone));
}

template <int Offset> id CharacterSet_standard(Class, SEL) {
  // The request goes to KRBuiltinCharacterSet whatever the receiver is, so the mutable class too
  // answers with the shared standard set, not with a fresh mutable one.
  return kr::_setWithOffset_(KR_CLASS(KRBuiltinCharacterSet), Offset);
}

// Range sets hold 16-bit bounds: a range that ends beyond U+FFFF, or whose
// end does not fit in 32 bits, becomes a general set of the characters up
// to U+FFFF.
id CharacterSet_characterSetWithRange(Class, SEL, KRRange r) {
  uint64_t end = uint64_t(r.location) + r.length;
  // The upper bound is exclusive and has to fit in 16 bits. Location 0x41 with length 26 gives low
  // 0x41 and high 0x5B. A range that includes U+FFFF needs 0x10000 as its bound and so takes the
  // general form.
  if (end > 0xFFFF) return kr::characterSetWithRange_(KR_CLASS(KRConcreteMutableCharacterSet), r);
  auto *set = static_cast<KRImmutableRangeCharacterSet *>(kr::init(kr::alloc(KR_CLASS(KRImmutableRangeCharacterSet))));
  set->low = uint16_t(r.location);
  set->high = uint16_t(end);
  return kr::autorelease(set);
}
id CharacterSet_characterSetWithCharactersInString(Class, SEL, id string) {
  // Up to 16 characters are listed in the object itself; more than that use a bitmap. Both target
  // classes have their own version of this method, so the message doesn't come back here.
  if (kr::length(string) > 16)
    return kr::characterSetWithCharactersInString_(KR_CLASS(KRConcreteMutableCharacterSet), string);
  return kr::characterSetWithCharactersInString_(KR_CLASS(KRImmutableStringCharacterSet), string);
}
id CharacterSet_characterSetWithBitmapRepresentation(Class, SEL, id data) {
  return kr::characterSetWithBitmapRepresentation_(KR_CLASS(KRConcreteMutableCharacterSet), data);
}
id MutableCharacterSet_characterSetWithRange(Class, SEL, KRRange r) {
  return kr::characterSetWithRange_(KR_CLASS(KRConcreteMutableCharacterSet), r);
}
id MutableCharacterSet_characterSetWithCharactersInString(Class, SEL, id string) {
  return kr::characterSetWithCharactersInString_(KR_CLASS(KRConcreteMutableCharacterSet), string);
}

BOOL CharacterSet_characterIsMember(id self, SEL cmd, unichar) {
  abstract_method(self, cmd);
  return NO;
}
id CharacterSet_abstractObject(id self, SEL cmd) {
  abstract_method(self, cmd);
  return nil;
}
id CharacterSet_abstractCopy(id self, SEL cmd, void *) {
  abstract_method(self, cmd);
  return nil;
}
void CharacterSet_abstractRange(id self, SEL cmd, KRRange) { abstract_method(self, cmd); }
void CharacterSet_abstractWithObject(id self, SEL cmd, id) { abstract_method(self, cmd); }
void CharacterSet_abstractVoid(id self, SEL cmd) { abstract_method(self, cmd); }

id CharacterSet_copy(id self, SEL) { return kr::copyWithZone_(self, nullptr); }
// An immutable set can be shared, so a copy is one more reference and the zone is ignored.
// KRMutableCharacterSet replaces this method with one that duplicates.
id CharacterSet_copyWithZone(id self, SEL, void *) { return kr::retain(self); }
id CharacterSet_mutableCopy(id self, SEL) { return kr::mutableCopyWithZone_(self, kr::zone(self)); }
id CharacterSet_invertedSet(id self, SEL) {
  // The wrapper asks the original for each character and flips the answer, so no bitmap is built.
  return kr::autorelease(kr::initWithCharacterSet_(kr::alloc(KR_CLASS(KRInvertedCharacterSet)), self));
}
BOOL CharacterSet_isMutable(id, SEL) { return NO; }
BOOL MutableCharacterSet_isMutable(id, SEL) { return YES; }
void CharacterSet_makeImmutable(id, SEL) {}
id MutableCharacterSet_copyWithZone(id self, SEL, void *zone) {
  // The copy is private before it is frozen, so the original stays editable. The general set
  // inherits this method, and copying it duplicates its storage even when it is already frozen.
  id copy = kr::mutableCopyWithZone_(self, zone);
  kr::makeImmutable(copy);
  return copy;
}

// ------------------------------------------------------------ the general set

id CMS_characterSetWithCharactersInString(Class self, SEL, id string) {
  return kr::autorelease(kr::initWithCharactersInString_(kr::alloc(self), string));
}
id CMS_characterSetWithRange(Class self, SEL, KRRange r) {
  return kr::autorelease(kr::initWithRange_(kr::alloc(self), r));
}
id CMS_characterSetWithBitmapRepresentation(Class self, SEL, id data) {
  return kr::autorelease(kr::initWithBitmapRepresentation_(kr::alloc(self), data));
}

id CMS_characterSetWithName(Class self, SEL, id name) {
  // The lock covers the search, the load and the insertion, so a second thread that asks for the
  // same name waits and then finds the cached set. A failed load isn't cached here: the next call
  // reads the files again.
  std::lock_guard<std::recursive_mutex> hold(gNamedLock);
  if (id cached = kr::objectForKey_(_namedCharacterSets, name)) return cached;
  id set = kr::init(kr::alloc(self));
  if (!kr::readBitmapOrDictionaryForSetNamed_(set, name)) {
    kr::release(set);
    return nil;
  }
  kr::setObject_forKey_(_namedCharacterSets, set, name);
  // From here on the set ignores retain, release and autorelease. The release below therefore has
  // an effect only when the 64 slots were full and the set wasn't recorded.
  remember_named_set(set);
  kr::release(set);  // the dictionary's reference keeps it
  return set;
}
id CMS_readAndRetainFileNamed(Class self, SEL, id name, BOOL compact) {
  std::lock_guard<std::recursive_mutex> hold(gNamedLock);
  id set = kr::objectForKey_(_namedCharacterSets, name);
  if (!set) set = kr::characterSetWithName_(self, name);
  if (!set) return nil;
  // Compacting an already compact set does nothing, so repeated calls are cheap. When compact is
  // NO the set keeps the form its source gave: a bitmap from a bitmap file, a record from a
  // dictionary.
  if (compact) kr::makeCharacterSetCompact(set);
  kr::makeImmutable(set);
  return set;
}

void CMS_initialize(Class self, SEL) {
  // The runtime also sends initialize for a subclass that doesn't define its own, hence the class
  // test. It runs before the first other message to the class, so the methods above find the
  // dictionary in place.
  if (self == KR_CLASS(KRConcreteMutableCharacterSet) && !_namedCharacterSets)
    _namedCharacterSets = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableDictionary)), 16u);
}

id CMS_init(CMS *self, SEL cmd) {
  objc_super s = {self, KR_CLASS(KRConcreteMutableCharacterSet)};
  kr::init.super(&s);
  // The set starts compact and empty. From here on exactly one of set and bits is non-null between
  // calls; data is non-nil only when bits points into it and isn't owned.
  self->set = KRNewEmptySet();
  self->bits = nullptr;
  self->data = nil;
  return self;
}
id CMS_initWithCharactersInString(CMS *self, SEL, id string) {
  kr::init(self);
  // A non-empty string turns the fresh compact record into a bitmap on this call; an empty one
  // leaves the set compact.
  kr::addCharactersInString_(self, string);
  return self;
}
id CMS_initWithRange(CMS *self, SEL, KRRange r) {
  kr::init(self);
  kr::addCharactersInRange_(self, r);
  return self;
}
// Data shorter than a bitmap is taken as the bitmap's first bytes, the
// rest clear; longer data gives its first 8192 bytes.
id CMS_initWithBitmapRepresentation(CMS *self, SEL, id data) {
  kr::init(self);
  free_block(self->set);
  self->set = nullptr;
  unsigned n = data ? kr::length(data) : 0;
  if (n >= kBytes) {
    // The set holds a copy of the data and reads its bytes in place, which saves a second
    // 8192-byte block. Nothing may write through bits until _makeSelfMutable has replaced them.
    self->data = kr::copy(data);
    self->bits = static_cast<unsigned char *>(const_cast<void *>(kr::bytes(self->data)));
  } else {
    self->bits = new_bitmap();
    if (n) memcpy(self->bits, kr::bytes(data), n);
  }
  return self;
}

bool compact_member(const KRSetStruct *s, unichar c) {
  // The block bit comes first: it rejects most distant characters without touching the members.
  if (s->type != 1 || !block_marked(s, c)) return false;
  const int32_t *m = s->members;
  int ns = s->nsingles;
  // singmin and singmax bound the singles only, so a character outside them can still lie in a
  // range and the function must go on.
  if (int32_t(c) >= s->singmin && int32_t(c) <= s->singmax) {
    if (ns <= 15) {
      for (int i = 0; i < ns; i++)
        if (m[i] == int32_t(c)) return true;
    } else {
      // From 16 singles on, a binary search replaces the scan. It depends on the ascending order
      // that KRMakeSetStructFromBitmap produces.
      int low = 0, high = ns - 1;
      while (low <= high) {
        int mid = low + (high - low) / 2;
        if (m[mid] == int32_t(c)) return true;
        if (m[mid] < int32_t(c)) low = mid + 1;
        else high = mid - 1;
      }
    }
  }
  // The ranges are ascending and apart: past 15 of them, search for the
  // first range that ends at or after c.
  const int32_t *r = m + ns;
  int nr = s->nranges;
  if (nr <= 15) {
    for (int i = 0; i < nr; i++)
      if (r[2 * i] <= int32_t(c) && int32_t(c) <= r[2 * i + 1]) return true;
    return false;
  }
  int low = 0, high = nr;
  while (low < high) {
    int mid = low + (high - low) / 2;
    if (r[2 * mid + 1] < int32_t(c)) low = mid + 1;
    else high = mid;
  }
  // The search leaves low at the first range whose end isn't below c. If c lies in the gap between
  // ranges 4 and 5, low is 5 and its start is above c, so the answer is false. When c is beyond
  // the last range, low equals nr and the first test prevents a read past the array.
  return low < nr && r[2 * low] <= int32_t(c);
}
BOOL CMS_characterIsMember(CMS *self, SEL, unichar c) {
  // The bitmap answers with one lookup, while the record has to be searched; that is the trade
  // between the fast and the compact form.
  if (self->bits) return bit_of(self->bits, c) ? YES : NO;
  return self->set && compact_member(self->set, c) ? YES : NO;
}

void CMS_makeSelfMutable(CMS *self, SEL) {
  // Data is non-nil only when bits are borrowed. The copy must be made before the release, because
  // the old bits lie inside the data object.
  if (!self->data) return;
  auto *copy = new_bitmap();
  memcpy(copy, self->bits, kBytes);
  self->bits = copy;
  kr::release(self->data);
  self->data = nil;
}
void CMS_makeCharacterSetFast(CMS *self, SEL) {
  if (self->bits) return;
  // The bitmap is built before the record is freed, since it is read from it. Membership stays the
  // same and only the form changes.
  self->bits = KRMakeSetBitmapFromSet(self->set);
  free_block(self->set);
  self->set = nullptr;
}
void CMS_freeBitsAndReleaseDataIfNecessary(CMS *self, SEL) {
  // Borrowed bits go away with their data object, and passing them to free_block would free memory
  // the set doesn't own. Only the set's own bitmap is freed directly.
  if (self->data) {
    kr::release(self->data);
    self->data = nil;
  } else {
    free_block(self->bits);
  }
  self->bits = nullptr;
}
void CMS_makeCharacterSetCompact(CMS *self, SEL) {
  if (self->set) return;
  // The record is made while the bits are still there; the call after it then drops them, whether
  // owned or borrowed.
  self->set = KRMakeSetStructFromBitmap(self->bits);
  kr::freeBitsAndReleaseDataIfNecessary(self);
}
BOOL CMS_isCompact(CMS *self, SEL) { return self->bits ? NO : YES; }
BOOL CMS_isMutable(CMS *self, SEL) { return self->isMutable; }
void CMS_makeImmutable(CMS *self, SEL) { self->isMutable = NO; }

// Every mutation works on a bitmap of the set's own.
void prepare_mutation(CMS *self) {
  // Borrowed bits are replaced first, then a compact set is expanded. After both steps bits is an
  // owned, writable block and set is null, which is what the mutators below assume.
  if (self->data) kr::_makeSelfMutable(self);
  if (!self->bits) kr::makeCharacterSetFast(self);
}

void CMS_addCharactersInString(CMS *self, SEL, id string) {
  if (!string || kr::length(string) == 0) return;
  prepare_mutation(self);
  for_each_character(string, [&](unichar c) { set_bit(self->bits, c); });
}
void CMS_removeCharactersInString(CMS *self, SEL, id string) {
  if (!string || kr::length(string) == 0) return;
  prepare_mutation(self);
  for_each_character(string, [&](unichar c) { clear_bit(self->bits, c); });
}
void CMS_addCharactersInRange(CMS *self, SEL, KRRange r) {
  if (r.length == 0) return;
  prepare_mutation(self);
  unsigned first, last;
  // A range that starts beyond U+FFFF adds nothing, although the set has already changed to bitmap
  // form by then.
  if (range_bounds(r, &first, &last))
    for (unsigned c = first; c <= last; c++) set_bit(self->bits, c);
}
void CMS_removeCharactersInRange(CMS *self, SEL, KRRange r) {
  if (r.length == 0) return;
  prepare_mutation(self);
  unsigned first, last;
  if (range_bounds(r, &first, &last))
    for (unsigned c = first; c <= last; c++) clear_bit(self->bits, c);
}
void CMS_invert(CMS *self, SEL) {
  prepare_mutation(self);
  // Flipping 2048 words covers all 65536 characters, U+FFFF included. Inverting an empty set gives
  // the full one, and inverting twice restores the original.
  auto *w = reinterpret_cast<uint32_t *>(self->bits);
  for (unsigned i = 0; i < kBytes / 4; i++) w[i] = ~w[i];
}

enum class Combine { unite, intersect };
void combine_words(unsigned char *into, const unsigned char *from, Combine how) {
  uint32_t *a = reinterpret_cast<uint32_t *>(into);
  uint32_t b[kBytes / 4];
  memcpy(b, from, kBytes);  // the other bitmap need not be word-aligned
  if (how == Combine::unite)
    for (unsigned i = 0; i < kBytes / 4; i++) a[i] |= b[i];
  else
    for (unsigned i = 0; i < kBytes / 4; i++) a[i] &= b[i];
}
void combine_with(CMS *self, id other, Combine how) {
  // Changes self to its union or intersection with other, taking the cheapest path other allows:
  // its bitmap directly, its bitmapRepresentation, or one question per character.
  prepare_mutation(self);
  if (kr::isMemberOfClass_(other, KR_CLASS(KRConcreteMutableCharacterSet))) {
    // Combining a set with itself changes nothing in either mode, so the work is skipped.
    if (other != self) {
      // This changes the form of other as well: a compact set stays a bitmap afterwards, with the
      // same members.
      kr::makeCharacterSetFast(other);
      combine_words(self->bits, static_cast<CMS *>(other)->bits, how);
    }
  } else if (kr::respondsToSelector_(other, KR_SEL("bitmapRepresentation"))) {
    id bitmap = kr::bitmapRepresentation(other);
    // A representation shorter than 8192 bytes is padded with clear bits and a longer one is cut.
    // In an intersection the padding removes the characters it stands for, and a nil
    // representation empties the set.
    unsigned char full[kBytes] = {};
    unsigned n = bitmap ? kr::length(bitmap) : 0;
    if (n) memcpy(full, kr::bytes(bitmap), n < kBytes ? n : kBytes);
    combine_words(self->bits, full, how);
  } else {
    for (unsigned c = 0; c < 0x10000; c++) {
      bool has = kr::characterIsMember_(other, unichar(c));
      // A union only ever sets bits and an intersection only ever clears them, so the two other
      // combinations need no action.
      if (how == Combine::unite && has) set_bit(self->bits, c);
      if (how == Combine::intersect && !has) clear_bit(self->bits, c);
    }
  }
}
void CMS_formUnion(CMS *self, SEL, id other) { combine_with(self, other, Combine::unite); }
void CMS_formIntersection(CMS *self, SEL, id other) { combine_with(self, other, Combine::intersect); }

id CMS_bitmapRepresentation(CMS *self, SEL) {
  // The data is handed out as it is held. If the set was made from more than 8192 bytes it is just
  // as long here, which is why readers of a representation in this file cap the length.
  if (self->data) return self->data;
  if (self->bits) return kr::autorelease(new_data_with_bytes(self->bits, kBytes));
  unsigned char *bits = KRMakeSetBitmapFromSet(self->set);
  id data = new_data_with_bytes(bits, kBytes);
  free_block(bits);
  return kr::autorelease(data);
}
id CMS_invertedSet(CMS *self, SEL cmd) {
  // A mutable set gives an independent inverted copy that can be edited in turn. An immutable one
  // gets the light wrapper, which can share it.
  if (kr::isMutable(self)) {
    id copy = kr::mutableCopyWithZone_(self, kr::zone(self));
    kr::invert(copy);
    return kr::autorelease(copy);
  }
  return CharacterSet_invertedSet(self, cmd);
}
id CMS_mutableCopyWithZone(CMS *self, SEL, void *zone) {
  auto *copy = static_cast<CMS *>(kr::init(kr::allocWithZone_(KR_CLASS(KRConcreteMutableCharacterSet), zone)));
  // init has just made an empty record, which has to go before the fields take over the form of
  // the original.
  free_block(copy->set);
  // The record comes from KRCharSetZone and not from the zone argument, since dealloc frees it
  // there. The zone given applies to the object alone.
  copy->set = self->set ? KRCopySetStructFromZone(self->set, KRCharSetZone()) : nullptr;
  if (self->data) {
    copy->data = kr::copy(self->data);
    // The bits must point into the copy's own data; pointing into the original's would leave them
    // dangling once the original is gone.
    copy->bits = static_cast<unsigned char *>(const_cast<void *>(kr::bytes(copy->data)));
  } else if (self->bits) {
    copy->bits = static_cast<unsigned char *>(KRZoneMalloc(KRCharSetZone(), kBytes));
    memcpy(copy->bits, self->bits, kBytes);
  }
  return copy;
}

// Loaded standard sets live as long as the process.
id CMS_retain(CMS *self, SEL cmd) {
  // The four reference-counting methods have to make the same test, or the count of a named set
  // would drift.
  if (is_named_set(self)) return self;
  objc_super s = {self, KR_CLASS(KRConcreteMutableCharacterSet)};
  return kr::retain.super(&s);
}
void CMS_release(CMS *self, SEL) {
  if (is_named_set(self)) return;
  objc_super s = {self, KR_CLASS(KRConcreteMutableCharacterSet)};
  kr::release.super(&s);
}
id CMS_autorelease(CMS *self, SEL) {
  if (is_named_set(self)) return self;
  objc_super s = {self, KR_CLASS(KRConcreteMutableCharacterSet)};
  return kr::autorelease.super(&s);
}
unsigned CMS_retainCount(CMS *self, SEL) {
  if (is_named_set(self)) return 4294967295u;
  objc_super s = {self, KR_CLASS(KRConcreteMutableCharacterSet)};
  return kr::retainCount.super(&s);
}
void CMS_dealloc(CMS *self, SEL) {
  // free_block accepts null, so either form can be torn down without asking which one is in use.
  free_block(self->set);
  kr::freeBitsAndReleaseDataIfNecessary(self);
  objc_super s = {self, KR_CLASS(KRConcreteMutableCharacterSet)};
  kr::dealloc.super(&s);
}

// ---- loading a named set

std::string set_file(id name, const char *extension) {
  std::string fixed = std::string(KR_CHARACTER_SETS_FOLDER) + kr::cString(name) + extension;
  return KRResolveResourcePath(fixed.c_str());
}
bool readable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }
id path_string(const std::string &path) { return KRStringWithCStringLength(path.data(), unsigned(path.size())); }

// A dictionary of the property-list file, autoreleased; nil when the file
// does not hold one.
id dictionary_of_file(const std::string &path) {
  return kr::autorelease(kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRDictionary)), path_string(path)));
}

// The first usable source of the set, in order: the bitmap file (when it
// holds a whole bitmap), the dictionary file, the entry of the auxiliary
// dictionary. A source that is damaged counts as missing.
bool load_named_set(CMS *self, id name) {
  std::string bitmap = set_file(name, ".bitmap");
  if (readable(bitmap)) {
    id data = kr::dataWithContentsOfFile_(KR_CLASS(KRData), path_string(bitmap));
    // A bitmap file that is too short falls through to the dictionary file; extra bytes at its end
    // are ignored.
    if (data && kr::length(data) >= kBytes) {
      // The bytes are copied and data stays nil, so the set doesn't depend on the file's data
      // object, which may go with the caller's pool.
      self->bits = new_bitmap();
      memcpy(self->bits, kr::bytes(data), kBytes);
      return true;
    }
  }
  std::string dict = set_file(name, ".dict");
  if (readable(dict)) {
    // A nil dictionary is accepted here, because KRMakeSetFromDictionary answers null for it and
    // the search goes on to the auxiliary file.
    if (KRSetStruct *s = KRMakeSetFromDictionary(dictionary_of_file(dict))) {
      self->set = s;
      return true;
    }
  }
  std::string aux = KRResolveResourcePath(KR_CHARACTER_SETS_FOLDER "SystemCharacterSetAux.dict");
  if (readable(aux)) {
    id table = dictionary_of_file(aux);
    if (KRSetStruct *s = table ? KRMakeSetFromDictionary(kr::objectForKey_(table, name)) : nullptr) {
      self->set = s;
      return true;
    }
  }
  return false;
}
BOOL CMS_readBitmapOrDictionaryForSetNamed(CMS *self, SEL, id name) {
  // Both forms are cleared before loading, as load_named_set assigns bits or set without freeing
  // what was there.
  kr::freeBitsAndReleaseDataIfNecessary(self);
  free_block(self->set);
  self->set = nullptr;
  // The pool takes the temporary strings, data and dictionaries of the load. What the set keeps is
  // plain zone memory, so it outlives the pool.
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  bool loaded = false;
  // An exception while reading counts as a failed load. It is caught here so that the pool is
  // still released and the lock holders above get an ordinary NO.
  KR_DURING
    loaded = load_named_set(self, name);
  KR_HANDLER
    loaded = false;
  KR_ENDHANDLER
  kr::release(pool);
  if (!loaded) {
    // Keep the set usable (and empty) after a failed load.
    if (!self->bits && !self->set) self->set = KRNewEmptySet();
    warn_about_loading();
  }
  return loaded ? YES : NO;
}

// ---- dumps

unsigned char reversed_bits(unsigned char b) {
  // Reverses the order of the bits: 0x01 becomes 0x80. The bitmap keeps the lowest character in
  // the lowest bit, while a PostScript image takes the highest bit as the leftmost pixel.
  unsigned char r = 0;
  for (int i = 0; i < 8; i++) r |= static_cast<unsigned char>(((b >> i) & 1) << (7 - i));
  return r;
}
id CMS_dumpBits(CMS *self, SEL) {
  if (!self->bits) return KRSTR("<NIL>");
  static const char hex[] = "0123456789ABCDEF";
  // The text is a PostScript page with a 256 by 256 image of one bit per pixel. Each row holds 256
  // characters, starting with U+0000 at the top left.
  std::string text = "10 10 translate\n256 256 scale\n256 256 1 [256 0 0 -256 0 256]\n{<";
  for (unsigned i = 0; i < kBytes; i++) {
    if (i % 32 == 0) text.push_back('\n');
    // In a PostScript gray image 0 is black, so the bits are inverted to print members black. A
    // byte 0x01 is reversed to 0x80 and written as 7F.
    unsigned char b = static_cast<unsigned char>(~reversed_bits(self->bits[i]));
    text.push_back(hex[b >> 4]);
    text.push_back(hex[b & 15]);
  }
  text += ">} image\nshowpage\n";
  return KRStringWithCStringLength(text.data(), unsigned(text.size()));
}
void append_numbers(std::string &text, const int32_t *numbers, unsigned count) {
  for (unsigned i = 0; i < count; i++) {
    if (i) text += ", ";
    text += std::to_string(numbers[i]);
  }
}
id CMS_dumpSet(CMS *self, SEL) {
  if (!self->set) return kr::mutableCopy(KRSTR("<NIL>"));
  const KRSetStruct *s = self->set;
  // The keys are the ones KRMakeSetFromDictionary looks up, and the numbers are decimal, without a
  // 0x prefix, as its parser reads them. A range appears as two consecutive numbers, first and
  // last.
  std::string text = "{\n";
  text += "\tnsingles = " + std::to_string(s->nsingles) + ";\n";
  text += "\tnranges = " + std::to_string(s->nranges) + ";\n";
  text += "\tsingmin = " + std::to_string(s->singmin) + ";\n";
  text += "\tsingmax = " + std::to_string(s->singmax) + ";\n";
  text += "\tsingles = ( ";
  append_numbers(text, s->members, unsigned(s->nsingles));
  text += " );\n\tranges = ( ";
  append_numbers(text, s->members + s->nsingles, 2 * unsigned(s->nranges));
  text += " );\n}\n";
  id result = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableString)), unsigned(text.size()));
  kr::appendString_(result, KRStringWithCStringLength(text.data(), unsigned(text.size())));
  return result;
}
id CMS_dump(CMS *self, SEL) { return self->bits ? kr::dumpBits(self) : kr::dumpSet(self); }

// ------------------------------------------------------------ range sets

using Range = KRImmutableRangeCharacterSet;
// low is included and high is not. Equal bounds make an empty set.
BOOL Range_characterIsMember(Range *self, SEL, unichar c) { return self->low <= c && c < self->high ? YES : NO; }
id Range_mutableCopy(Range *self, SEL) { return kr::mutableCopyWithZone_(self, kr::zone(self)); }
id Range_mutableCopyWithZone(Range *self, SEL, void *) {
  // The class method returns an autoreleased set, so the retain gives the caller the reference a
  // copy is expected to carry. The length is high - low, since high is exclusive.
  return kr::retain(kr::characterSetWithRange_(KR_CLASS(KRConcreteMutableCharacterSet),
                                               KRMakeRange(self->low, unsigned(self->high - self->low))));
}
id Range_bitmapRepresentation(Range *self, SEL) {
  unsigned char bits[kBytes] = {};
  for (unsigned c = self->low; c < self->high; c++) set_bit(bits, c);
  return kr::autorelease(new_data_with_bytes(bits, kBytes));
}

// ------------------------------------------------------------ listed characters

using Listed = KRImmutableStringCharacterSet;
int chcompar(const void *a, const void *b) {
  // Subtracting a from b sorts in descending order. Both values are 16-bit, so the difference fits
  // an int.
  return int(*static_cast<const unichar *>(b)) - int(*static_cast<const unichar *>(a));
}
id Listed_characterSetWithCharactersInString(Class self, SEL, id string) {
  auto *set = static_cast<Listed *>(kr::init(kr::alloc(self)));
  memset(set->buffer, 0, sizeof set->buffer);
  unsigned n = kr::length(string);
  // The public factory sends longer strings elsewhere, but a direct call to this class can still
  // pass one; only its first 16 characters are kept.
  if (n > 16) n = 16;
  if (n) kr::getCharacters_range_(string, set->buffer, KRMakeRange(0, n));
  set->numChars = uint16_t(n);
  qsort(set->buffer, n, sizeof(unichar), chcompar);
  return kr::autorelease(set);
}
BOOL Listed_characterIsMember(Listed *self, SEL, unichar c) {
  // The scan stops at numChars, not at the end of the buffer. The unused places hold 0, which
  // would otherwise make U+0000 a member.
  for (unsigned i = 0; i < self->numChars; i++)
    if (self->buffer[i] == c) return YES;
  return NO;
}
id listed_as_general_set(Listed *self) {
  return kr::characterSetWithCharactersInString_(KR_CLASS(KRConcreteMutableCharacterSet),
                                                 KRStringWithCharacters(self->buffer, self->numChars));
}
id Listed_mutableCopyWithZone(Listed *self, SEL, void *) { return kr::retain(listed_as_general_set(self)); }
id Listed_bitmapRepresentation(Listed *self, SEL) {
  unsigned char bits[kBytes] = {};
  for (unsigned i = 0; i < self->numChars; i++) set_bit(bits, self->buffer[i]);
  return kr::autorelease(new_data_with_bytes(bits, kBytes));
}

// ------------------------------------------------------------ inverted sets

using Inverted = KRInvertedCharacterSet;
id Inverted_initWithCharacterSet(Inverted *self, SEL, id set) {
  objc_super s = {self, KR_CLASS(KRInvertedCharacterSet)};
  kr::init.super(&s);
  // A mutable original is copied and frozen, so later edits to it don't show through the wrapper.
  // An immutable one can't change and is only retained.
  if (kr::isMutable(set)) {
    self->realset = kr::copyWithZone_(set, KRCharSetZone());
    kr::makeImmutable(self->realset);
  } else {
    self->realset = kr::retain(set);
  }
  return self;
}
BOOL Inverted_characterIsMember(Inverted *self, SEL, unichar c) {
  return kr::characterIsMember_(self->realset, c) ? NO : YES;
}
// Inverting an inverted set gives back the original, so wrappers don't pile up. The set returned
// is owned by this wrapper; a caller that needs it longer must retain it.
id Inverted_invertedSet(Inverted *self, SEL) { return self->realset; }
id Inverted_mutableCopyWithZone(Inverted *self, SEL, void *zone) {
  // The result is a general set with its own storage, flipped once here, so it doesn't refer back
  // to the wrapper.
  id copy = kr::mutableCopyWithZone_(self->realset, zone);
  kr::invert(copy);
  return copy;
}
id Inverted_bitmapRepresentation(Inverted *self, SEL) {
  id real = kr::bitmapRepresentation(self->realset);
  unsigned char bits[kBytes] = {};
  unsigned n = real ? kr::length(real) : 0;
  // Padding comes before the inversion: characters that a short representation doesn't reach count
  // as absent from the original and so become members here.
  if (n) memcpy(bits, kr::bytes(real), n < kBytes ? n : kBytes);
  for (unsigned i = 0; i < kBytes; i++) bits[i] = static_cast<unsigned char>(~bits[i]);
  return kr::autorelease(kr::initWithBytes_length_(kr::alloc(KR_CLASS(KRMutableData)), bits, kBytes));
}
void Inverted_dealloc(Inverted *self, SEL) {
  kr::release(self->realset);
  objc_super s = {self, KR_CLASS(KRInvertedCharacterSet)};
  kr::dealloc.super(&s);
}

// ------------------------------------------------------------ standard sets

using Builtin = KRBuiltinCharacterSet;
std::atomic<id> _builtinCharacterSets[KRStandardCharacterSetCount];
std::mutex gBuiltinLock;

id Builtin_setWithOffset(Class, SEL cmd, int offset) {
  if (offset < 0 || offset >= KRStandardCharacterSetCount) {
    KRLog(KRSTR("KRExpandedBuiltinCharacterSet: illegal offset %d encountered.\n"), offset);
    raise_illegal_operation(reinterpret_cast<id>(KR_CLASS(KRBuiltinCharacterSet)), cmd);
  }
  // The common path takes no lock. The acquire load pairs with the release store below, so a
  // thread that sees the pointer also sees the initialised object.
  if (id set = _builtinCharacterSets[offset].load(std::memory_order_acquire)) return set;
  std::lock_guard<std::mutex> hold(gBuiltinLock);
  // Another thread may have created the set while this one waited for the lock; without the second
  // look there would be two objects for one offset.
  if (id set = _builtinCharacterSets[offset].load(std::memory_order_relaxed)) return set;
  id set = kr::initWithOffset_(kr::alloc(KR_CLASS(KRBuiltinCharacterSet)), offset);
  _builtinCharacterSets[offset].store(set, std::memory_order_release);
  return set;
}
id Builtin_initWithOffset(Builtin *self, SEL, int offset) {
  objc_super s = {self, KR_CLASS(KRBuiltinCharacterSet)};
  kr::init.super(&s);
  self->offset = offset;
  // nil means that loading hasn't been tried. The set files are first read when a question needs
  // them, not when the set is created.
  self->expandedset = nil;
  return self;
}
id Builtin_expandSetWithOffset(Builtin *self, SEL cmd, int offset) {
  if (offset < 0 || offset >= KRStandardCharacterSetCount) {
    KRLog(KRSTR("KRExpandedBuiltinCharacterSet: illegal offset %d encountered.\n"), offset);
    raise_illegal_operation(self, cmd);
  }
  // The selector is one of the class methods of KRExpandedBuiltinCharacterSet, which loads the set
  // of that name through the general set's cache. The name table and KR_STANDARD_SETS must
  // therefore spell the names alike.
  id set = objc_msgSend<id>(reinterpret_cast<id>(KR_CLASS(KRExpandedBuiltinCharacterSet)),
                            sel_registerName(kStandardNames[offset]));
  // Returning self marks a load that was tried and failed. A nil would make the next question
  // search the files again.
  return set ? set : self;
}
// The loaded set, or nil when the set files cannot serve.
id expanded(Builtin *self) {
  // The field has three states: nil for not tried, self for failed, and any other value for the
  // loaded set. Two threads may both try, but a loaded set comes from the locked name cache, so
  // both store the same object. It needs no retain, as named sets are kept for good.
  id e = __atomic_load_n(&self->expandedset, __ATOMIC_ACQUIRE);
  if (!e) {
    e = kr::expandSetWithOffset_(self, self->offset);
    __atomic_store_n(&self->expandedset, e, __ATOMIC_RELEASE);
  }
  return e == self ? nil : e;
}
BOOL Builtin_characterIsMember(Builtin *self, SEL, unichar c) {
  // Latin-1 characters and U+FFFF are answered without touching a file. For U+0100 the loaded set
  // decides, and if it couldn't be loaded the answer is NO.
  if (c <= 0xFF) return _privateFuncArray[self->offset](c) ? YES : NO;
  if (c == 0xFFFF) return self->offset == KRIllegalCharacterSetOffset ? YES : NO;
  id e = expanded(self);
  return e ? kr::characterIsMember_(e, c) : NO;
}
// Without set files: the Latin-1 rule, and U+FFFF for the illegal set, so
// the bitmap answers as the set does.
id Builtin_bitmapRepresentation(Builtin *self, SEL) {
  if (id e = expanded(self)) return kr::bitmapRepresentation(e);
  unsigned char bits[kBytes] = {};
  for (unsigned c = 0; c <= 0xFF; c++)
    if (_privateFuncArray[self->offset](unichar(c))) set_bit(bits, c);
  if (self->offset == KRIllegalCharacterSetOffset) set_bit(bits, 0xFFFF);
  return kr::autorelease(new_data_with_bytes(bits, kBytes));
}
id Builtin_mutableCopyWithZone(Builtin *self, SEL, void *zone) {
  if (id e = expanded(self)) return kr::mutableCopyWithZone_(e, zone);
  // Without set files the copy is built from the fallback bitmap, so it has the same members the
  // standard set reports.
  return kr::initWithBitmapRepresentation_(kr::allocWithZone_(KR_CLASS(KRConcreteMutableCharacterSet), zone),
                                           kr::bitmapRepresentation(self));
}
// Also registered as autorelease. The shared instances stay in _builtinCharacterSets, so a
// balanced or unbalanced release by a caller has no effect on them.
id Builtin_retain(id self, SEL) { return self; }
void Builtin_release(id, SEL) {}
unsigned Builtin_retainCount(id, SEL) { return 4294967295u; }
// Only logs and doesn't pass the message on, so the shared object keeps its memory even if dealloc
// is sent.
void Builtin_dealloc(id self, SEL) { KRLog(KRSTR("*** dealloc called for %s"), object_getClassName(self)); }

template <int Offset> id Expanded_standard(Class, SEL) {
  // Returns a general set and not an instance of the receiving class. kKeptCompact decides whether
  // it is turned into a record after loading.
  return kr::_readAndRetainFileNamed_makeCompact_(KR_CLASS(KRConcreteMutableCharacterSet),
                                                  KRStringWithCString(kStandardNames[Offset]),
                                                  kKeptCompact[Offset] ? YES : NO);
}

}  // namespace

namespace {
// The strings decompose exactly the members of the decomposable set, whose
// set file and the decomposition table come from one list.
bool decomposable_by_set(unichar c) {
  // The lookup takes the lock-free path once the set exists, so it can be asked for every
  // character of a string.
  return kr::characterIsMember_(kr::_setWithOffset_(KR_CLASS(KRBuiltinCharacterSet), KRDecomposableCharacterSetOffset), c);
}
// A static object installs the function during start-up, so the string layer can ask about
// characters without calling this file by name.
struct DecomposableTestInstaller {
  DecomposableTestInstaller() { _KRIsDecomposableCharacter = decomposable_by_set; }
} gDecomposableTestInstaller;
}  // namespace

// The template numbers are the offsets into the tables above, in the same order. FN is
// CharacterSet_standard for the classes that hand out the shared sets, and Expanded_standard for
// the one that loads them.
#define KR_STANDARD_SETS(FN)                                                   \
  KR_CLASS_METHOD("controlCharacterSet", FN<0>),                               \
  KR_CLASS_METHOD("whitespaceCharacterSet", FN<1>),                            \
  KR_CLASS_METHOD("whitespaceAndNewlineCharacterSet", FN<2>),                  \
  KR_CLASS_METHOD("decimalDigitCharacterSet", FN<3>),                          \
  KR_CLASS_METHOD("letterCharacterSet", FN<4>),                                \
  KR_CLASS_METHOD("lowercaseLetterCharacterSet", FN<5>),                       \
  KR_CLASS_METHOD("uppercaseLetterCharacterSet", FN<6>),                       \
  KR_CLASS_METHOD("alphanumericCharacterSet", FN<7>),                          \
  KR_CLASS_METHOD("nonBaseCharacterSet", FN<8>),                               \
  KR_CLASS_METHOD("decomposableCharacterSet", FN<9>),                          \
  KR_CLASS_METHOD("illegalCharacterSet", FN<10>)

// A concrete subclass has to supply characterIsMember:, bitmapRepresentation and
// mutableCopyWithZone:. The copying and inverting methods registered here are built on them.
KR_DEFINE_CLASS(KRCharacterSet, KRObject,
    KR_CLASS_METHOD("allocWithZone:", CharacterSet_allocWithZone),
    KR_STANDARD_SETS(CharacterSet_standard),
    KR_CLASS_METHOD("characterSetWithRange:", CharacterSet_characterSetWithRange),
    KR_CLASS_METHOD("characterSetWithCharactersInString:", CharacterSet_characterSetWithCharactersInString),
    KR_CLASS_METHOD("characterSetWithBitmapRepresentation:", CharacterSet_characterSetWithBitmapRepresentation),
    KR_METHOD("characterIsMember:", CharacterSet_characterIsMember),
    KR_METHOD("bitmapRepresentation", CharacterSet_abstractObject),
    KR_METHOD("mutableCopyWithZone:", CharacterSet_abstractCopy),
    KR_METHOD("copy", CharacterSet_copy),
    KR_METHOD("copyWithZone:", CharacterSet_copyWithZone),
    KR_METHOD("mutableCopy", CharacterSet_mutableCopy),
    KR_METHOD("invertedSet", CharacterSet_invertedSet),
    KR_METHOD("isMutable", CharacterSet_isMutable),
    KR_METHOD("makeImmutable", CharacterSet_makeImmutable));

// The editing methods only report themselves as abstract here; KRConcreteMutableCharacterSet
// implements them. The bitmap factory is inherited and leads to that class anyway.
KR_DEFINE_CLASS(KRMutableCharacterSet, KRCharacterSet,
    KR_CLASS_METHOD("characterSetWithRange:", MutableCharacterSet_characterSetWithRange),
    KR_CLASS_METHOD("characterSetWithCharactersInString:", MutableCharacterSet_characterSetWithCharactersInString),
    KR_METHOD("bitmapRepresentation", CharacterSet_abstractObject),
    KR_METHOD("mutableCopyWithZone:", CharacterSet_abstractCopy),
    KR_METHOD("copyWithZone:", MutableCharacterSet_copyWithZone),
    KR_METHOD("isMutable", MutableCharacterSet_isMutable),
    KR_METHOD("addCharactersInRange:", CharacterSet_abstractRange),
    KR_METHOD("removeCharactersInRange:", CharacterSet_abstractRange),
    KR_METHOD("addCharactersInString:", CharacterSet_abstractWithObject),
    KR_METHOD("removeCharactersInString:", CharacterSet_abstractWithObject),
    KR_METHOD("formUnionWithCharacterSet:", CharacterSet_abstractWithObject),
    KR_METHOD("formIntersectionWithCharacterSet:", CharacterSet_abstractWithObject),
    KR_METHOD("invert", CharacterSet_abstractVoid));

KR_DEFINE_CLASS(KRConcreteMutableCharacterSet, KRMutableCharacterSet,
    KR_CLASS_METHOD("initialize", CMS_initialize),
    KR_CLASS_METHOD("characterSetWithName:", CMS_characterSetWithName),
    KR_CLASS_METHOD("_readAndRetainFileNamed:makeCompact:", CMS_readAndRetainFileNamed),
    KR_CLASS_METHOD("characterSetWithCharactersInString:", CMS_characterSetWithCharactersInString),
    KR_CLASS_METHOD("characterSetWithRange:", CMS_characterSetWithRange),
    KR_CLASS_METHOD("characterSetWithBitmapRepresentation:", CMS_characterSetWithBitmapRepresentation),
    KR_METHOD("init", CMS_init),
    KR_METHOD("initWithCharactersInString:", CMS_initWithCharactersInString),
    KR_METHOD("initWithRange:", CMS_initWithRange),
    KR_METHOD("initWithBitmapRepresentation:", CMS_initWithBitmapRepresentation),
    KR_METHOD("characterIsMember:", CMS_characterIsMember),
    KR_METHOD("addCharactersInString:", CMS_addCharactersInString),
    KR_METHOD("removeCharactersInString:", CMS_removeCharactersInString),
    KR_METHOD("addCharactersInRange:", CMS_addCharactersInRange),
    KR_METHOD("removeCharactersInRange:", CMS_removeCharactersInRange),
    KR_METHOD("invert", CMS_invert),
    KR_METHOD("formUnionWithCharacterSet:", CMS_formUnion),
    KR_METHOD("formIntersectionWithCharacterSet:", CMS_formIntersection),
    KR_METHOD("bitmapRepresentation", CMS_bitmapRepresentation),
    KR_METHOD("invertedSet", CMS_invertedSet),
    KR_METHOD("mutableCopyWithZone:", CMS_mutableCopyWithZone),
    KR_METHOD("retain", CMS_retain),
    KR_METHOD("release", CMS_release),
    KR_METHOD("autorelease", CMS_autorelease),
    KR_METHOD("retainCount", CMS_retainCount),
    KR_METHOD("dealloc", CMS_dealloc),
    KR_METHOD("isMutable", CMS_isMutable),
    KR_METHOD("makeImmutable", CMS_makeImmutable),
    KR_METHOD("makeCharacterSetCompact", CMS_makeCharacterSetCompact),
    KR_METHOD("makeCharacterSetFast", CMS_makeCharacterSetFast),
    KR_METHOD("isCompact", CMS_isCompact),
    KR_METHOD("_makeSelfMutable", CMS_makeSelfMutable),
    KR_METHOD("freeBitsAndReleaseDataIfNecessary", CMS_freeBitsAndReleaseDataIfNecessary),
    KR_METHOD("readBitmapOrDictionaryForSetNamed:", CMS_readBitmapOrDictionaryForSetNamed),
    KR_METHOD("dumpBits", CMS_dumpBits),
    KR_METHOD("dumpSet", CMS_dumpSet),
    KR_METHOD("dump", CMS_dump));

KR_DEFINE_CLASS(KRImmutableRangeCharacterSet, KRCharacterSet,
    KR_METHOD("characterIsMember:", Range_characterIsMember),
    KR_METHOD("mutableCopy", Range_mutableCopy),
    KR_METHOD("mutableCopyWithZone:", Range_mutableCopyWithZone),
    KR_METHOD("bitmapRepresentation", Range_bitmapRepresentation));

// mutableCopy is inherited and arrives at mutableCopyWithZone:, so the one override serves both.
KR_DEFINE_CLASS(KRImmutableStringCharacterSet, KRCharacterSet,
    KR_CLASS_METHOD("characterSetWithCharactersInString:", Listed_characterSetWithCharactersInString),
    KR_METHOD("characterIsMember:", Listed_characterIsMember),
    KR_METHOD("mutableCopyWithZone:", Listed_mutableCopyWithZone),
    KR_METHOD("bitmapRepresentation", Listed_bitmapRepresentation));

KR_DEFINE_CLASS(KRInvertedCharacterSet, KRCharacterSet,
    KR_METHOD("initWithCharacterSet:", Inverted_initWithCharacterSet),
    KR_METHOD("characterIsMember:", Inverted_characterIsMember),
    KR_METHOD("invertedSet", Inverted_invertedSet),
    KR_METHOD("mutableCopyWithZone:", Inverted_mutableCopyWithZone),
    KR_METHOD("bitmapRepresentation", Inverted_bitmapRepresentation),
    KR_METHOD("dealloc", Inverted_dealloc));

KR_DEFINE_CLASS(KRBuiltinCharacterSet, KRCharacterSet,
    KR_STANDARD_SETS(CharacterSet_standard),
    KR_CLASS_METHOD("_setWithOffset:", Builtin_setWithOffset),
    KR_METHOD("initWithOffset:", Builtin_initWithOffset),
    KR_METHOD("expandSetWithOffset:", Builtin_expandSetWithOffset),
    KR_METHOD("characterIsMember:", Builtin_characterIsMember),
    KR_METHOD("bitmapRepresentation", Builtin_bitmapRepresentation),
    KR_METHOD("mutableCopyWithZone:", Builtin_mutableCopyWithZone),
    KR_METHOD("retain", Builtin_retain),
    KR_METHOD("autorelease", Builtin_retain),
    KR_METHOD("release", Builtin_release),
    KR_METHOD("retainCount", Builtin_retainCount),
    KR_METHOD("dealloc", Builtin_dealloc));

// The class serves through its class methods, which replace the inherited ones. Had it kept those,
// expanding a set would return the shared standard set itself and not a loaded one.
KR_DEFINE_CLASS(KRExpandedBuiltinCharacterSet, KRBuiltinCharacterSet,
    KR_STANDARD_SETS(Expanded_standard),
    KR_METHOD("characterIsMember:", CharacterSet_characterIsMember),
    KR_METHOD("invertedSet", CharacterSet_abstractObject),
    KR_METHOD("bitmapRepresentation", CharacterSet_abstractObject));
