// Character sets: whether a 16-bit code unit belongs to a set. General sets
// are kept as a 65536-bit bitmap or as a compact record of single
// characters and ranges; range, listed-character and inverted sets are
// small wrappers; the eleven standard sets answer Latin-1 from built-in
// tables and everything else from the set files of the data tree.
//
//   id digits = kr::decimalDigitCharacterSet(KR_CLASS(KRCharacterSet));
//   BOOL yes = kr::characterIsMember_(digits, unichar('7'));
//   id vowels = kr::characterSetWithCharactersInString_(KR_CLASS(KRMutableCharacterSet), KRSTR("aeiou"));
//   kr::formUnionWithCharacterSet_(vowels, digits);
#pragma once
#include <stdint.h>

#include "ondrel/runtime/KRObject.h"
#include "ondrel/runtime/KRZone.h"
#include "ondrel/strings/KRString.h"

// Bytes of a bitmap: bit c % 8 of byte c / 8 is character c.
enum : unsigned { KRCharacterSetBitmapBytes = 8192 };

// The compact form: a header of 36 bytes, then `nsingles` single characters
// (ascending) and `nranges` pairs first, last (inclusive, ascending).
struct KRSetStruct {
  int32_t type;         // 1; any other value holds nothing
  uint32_t blocks[4];   // bit (c % 32768) / 1024 of word c / 32768: c's block may hold members
  int32_t nsingles;
  int32_t nranges;
  int32_t singmin;      // above every character when there are no singles
  int32_t singmax;
  int32_t members[];    // singles, then ranges
};
static_assert(sizeof(KRSetStruct) == 36, "the record header is 36 bytes");

struct KRCharacterSet : KRObject {};
struct KRMutableCharacterSet : KRCharacterSet {};
// In bitmap form when `bits` is set, compact otherwise; with `data` set,
// `bits` points into that object's bytes until the first mutation.
struct KRConcreteMutableCharacterSet : KRMutableCharacterSet {
  KRSetStruct *set;
  unsigned char *bits;
  id data;
  BOOL isMutable;
};
// Members low <= c < high.
struct KRImmutableRangeCharacterSet : KRCharacterSet {
  uint16_t low;
  uint16_t high;
};
// Up to 16 listed characters, sorted descending.
struct KRImmutableStringCharacterSet : KRCharacterSet {
  unichar buffer[16];
  uint16_t numChars;
};
struct KRInvertedCharacterSet : KRCharacterSet {
  id realset;
};
// One of the eleven standard sets; `expandedset` is nil until the set file
// was tried, the set itself when that failed, else the loaded set.
struct KRBuiltinCharacterSet : KRCharacterSet {
  int32_t offset;
  id expandedset;
};
struct KRExpandedBuiltinCharacterSet : KRBuiltinCharacterSet {};

KR_DECLARE_CLASS(KRCharacterSet);
KR_DECLARE_CLASS(KRMutableCharacterSet);
KR_DECLARE_CLASS(KRConcreteMutableCharacterSet);
KR_DECLARE_CLASS(KRImmutableRangeCharacterSet);
KR_DECLARE_CLASS(KRImmutableStringCharacterSet);
KR_DECLARE_CLASS(KRInvertedCharacterSet);
KR_DECLARE_CLASS(KRBuiltinCharacterSet);
KR_DECLARE_CLASS(KRExpandedBuiltinCharacterSet);

// Offsets of the standard sets.
enum {
  KRControlCharacterSetOffset,
  KRWhitespaceCharacterSetOffset,
  KRWhitespaceAndNewlineCharacterSetOffset,
  KRDecimalDigitCharacterSetOffset,
  KRLetterCharacterSetOffset,
  KRLowercaseLetterCharacterSetOffset,
  KRUppercaseLetterCharacterSetOffset,
  KRAlphanumericCharacterSetOffset,
  KRNonBaseCharacterSetOffset,
  KRDecomposableCharacterSetOffset,
  KRIllegalCharacterSetOffset,
  KRStandardCharacterSetCount
};

extern "C" {
KRZone *KRCharSetZone(void);
KRSetStruct *KRNewEmptySet(void);
// A new zeroed bitmap from KRCharSetZone() with the record's members set
// (null: no members).
unsigned char *KRMakeSetBitmapFromSet(const KRSetStruct *set);
KRSetStruct *KRMakeSetStructFromBitmap(const unsigned char *bits);
// A new record from a set dictionary ("nsingles", "nranges", "singmin",
// "singmax", "singles", "ranges"), or null when the dictionary does not
// describe a set: counts that disagree with the arrays, numbers that are
// negative, not numbers or above 0xFFFF. Logs nothing.
KRSetStruct *KRMakeSetFromDictionary(id dictionary);
KRSetStruct *KRCopySetStructFromZone(const KRSetStruct *set, KRZone *zone);
// Bytes a record with these counts is given: 40 + 4 x singles + 8 x ranges.
unsigned KRSetStructSize(const KRSetStruct *set);
// Leading blanks, then "0x" and hexadecimal or decimal digits; the first
// other character ends the number.
unsigned KRParseIntegerFromString(id string);
// The built-in rule of a standard set for c <= 0xFF.
BOOL _KRBuiltinCharacterIsMember(int offset, unichar c);
// The name of a standard set ("letterCharacterSet", ...), or null.
const char *_KRStandardCharacterSetName(int offset);
}

namespace kr {
KR_MESSAGE(BOOL, characterIsMember_, unichar);
}  // namespace kr

// Membership for searches that ask one set about many characters: a general
// set in bitmap form (or an inverted set of one) is read directly, any other
// set is asked. The set must not change while the test is used.
struct KRMembershipTest {
  id set;
  const unsigned char *bits = nullptr;
  bool negate = false;
  explicit KRMembershipTest(id s) : set(s) {
    while (set && object_getClass(set) == KR_CLASS(KRInvertedCharacterSet)) {
      set = static_cast<KRInvertedCharacterSet *>(set)->realset;
      negate = !negate;
    }
    if (set && object_getClass(set) == KR_CLASS(KRConcreteMutableCharacterSet))
      bits = static_cast<KRConcreteMutableCharacterSet *>(set)->bits;
  }
  bool operator()(unichar c) const {
    bool member = bits ? (bits[c >> 3] >> (c & 7)) & 1 : kr::characterIsMember_(set, c);
    return member != negate;
  }
};

namespace kr {
KR_MESSAGE(id, bitmapRepresentation);
KR_MESSAGE(id, invertedSet);
KR_MESSAGE(BOOL, isMutable);
KR_MESSAGE(void, makeImmutable);
KR_MESSAGE(void, addCharactersInRange_, KRRange);
KR_MESSAGE(void, removeCharactersInRange_, KRRange);
KR_MESSAGE(void, addCharactersInString_, id);
KR_MESSAGE(void, removeCharactersInString_, id);
KR_MESSAGE(void, formUnionWithCharacterSet_, id);
KR_MESSAGE(void, formIntersectionWithCharacterSet_, id);
KR_MESSAGE(void, invert);
KR_MESSAGE(id, characterSetWithRange_, KRRange);
KR_MESSAGE(id, characterSetWithCharactersInString_, id);
KR_MESSAGE(id, characterSetWithBitmapRepresentation_, id);
KR_MESSAGE(id, characterSetWithName_, id);
KR_MESSAGE(id, _readAndRetainFileNamed_makeCompact_, id, BOOL);
KR_MESSAGE(id, initWithCharactersInString_, id);
KR_MESSAGE(id, initWithRange_, KRRange);
KR_MESSAGE(id, initWithBitmapRepresentation_, id);
KR_MESSAGE(id, initWithCharacterSet_, id);
KR_MESSAGE(id, initWithOffset_, int);
KR_MESSAGE(id, expandSetWithOffset_, int);
KR_MESSAGE(id, _setWithOffset_, int);
KR_MESSAGE(void, makeCharacterSetCompact);
KR_MESSAGE(void, makeCharacterSetFast);
KR_MESSAGE(BOOL, isCompact);
KR_MESSAGE(void, _makeSelfMutable);
KR_MESSAGE(void, freeBitsAndReleaseDataIfNecessary);
KR_MESSAGE(BOOL, readBitmapOrDictionaryForSetNamed_, id);
KR_MESSAGE(id, dumpBits);
KR_MESSAGE(id, dumpSet);
KR_MESSAGE(id, dump);
KR_MESSAGE(id, controlCharacterSet);
KR_MESSAGE(id, whitespaceCharacterSet);
KR_MESSAGE(id, whitespaceAndNewlineCharacterSet);
KR_MESSAGE(id, decimalDigitCharacterSet);
KR_MESSAGE(id, letterCharacterSet);
KR_MESSAGE(id, lowercaseLetterCharacterSet);
KR_MESSAGE(id, uppercaseLetterCharacterSet);
KR_MESSAGE(id, alphanumericCharacterSet);
KR_MESSAGE(id, nonBaseCharacterSet);
KR_MESSAGE(id, decomposableCharacterSet);
KR_MESSAGE(id, illegalCharacterSet);
}  // namespace kr
