// Strings: the abstract string class and its cluster of concrete classes
// (8-bit, Unicode, inline, substring and literal strings), mutable gap-buffer
// strings, format expansion and the conversions between strings and bytes.
//
//   id s = KRStringWithFormat(KRSTR("%@ has %u items"), obj, n);
//   const char *text = kr::cString(s);
#pragma once
#include <stdarg.h>

#include <string>

#include "ondrel/runtime/KRObject.h"
#include "ondrel/strings/KRCharConversion.h"

// A range of characters.
typedef struct _KRRange {
  unsigned location;
  unsigned length;
} KRRange;
template <> struct objc_struct_encoding<KRRange> {
  static constexpr const char *value = "{_KRRange=II}";
};
inline KRRange KRMakeRange(unsigned location, unsigned length) { return KRRange{location, length}; }

typedef int KRComparisonResult;
enum { KROrderedAscending = -1, KROrderedSame = 0, KROrderedDescending = 1 };
enum : unsigned { KRNotFound = 0x7FFFFFFF };

// Search and comparison options.
enum : unsigned {
  KRCaseInsensitiveSearch = 1,
  KRLiteralSearch = 2,  // accepted; every comparison is code unit by code unit
  KRBackwardsSearch = 4,
  KRAnchoredSearch = 8,
};

// The encoding 8-bit strings store their bytes in.
enum { __KRCStringEncoding = KRKORVANOSStringEncoding };

// Reference count and buffer flags of KRCString and KRUnicodeString (and
// the gap strings below them).
struct KRStringFlags {
  unsigned refs : 8;  // references beyond the first, up to 255
  unsigned freeWhenDone : 1;
  unsigned : 6;
  unsigned canWriteIntoBuffer : 1;
  unsigned capacity : 16;
};

// The abstract string: subclasses supply -length and -characterAtIndex:.
struct KRString : KRObject {};
// Stands for a real string until an initialiser makes one in its zone.
struct KRTemporaryPlaceholderString : KRString {
  KRZone *zoneForString;
};

// 8-bit text in the storage encoding, freed with the C library's free.
struct KRSimpleCString : KRString {
  char *bytes;
  unsigned numBytes;
};
struct KRCString : KRSimpleCString {
  KRStringFlags _flags;
};
struct KRCSubstring : KRCString {
  id _referenceString;
};
// One block: class, flags, the text and a zero byte.
struct KRInlineCString : KRString {
  struct {
    unsigned refs : 8;
    unsigned numBytes : 24;
  } _flags;
  char bytes[];  // the text and its zero byte, inside the block
};
// Literal strings: three words {class, bytes, numBytes}, never freed.
struct KRConstantString : KRSimpleCString {};
struct KRMethodsForConstantString : KRConstantString {};

// 16-bit Unicode text.
struct KRSimpleString : KRString {
  unichar *characters;
  unsigned numCharacters;
};
struct KRUnicodeString : KRSimpleString {
  KRStringFlags _flags;
};
struct KRUnicodeSubstring : KRUnicodeString {
  id _referenceString;
};

// Mutable strings: the text lives in `contents`, normally a gap string.
struct KRMutableString : KRString {};
struct KRConcreteMutableString : KRMutableString {
  struct {
    unsigned refs : 8;
    unsigned contentsIsMine : 1;
    unsigned contentsIsCString : 1;
    unsigned : 6;
    unsigned capacity : 16;
  } _flags;
  id contents;
};
// Gap buffers: the first gapBegin units, the gap, then the rest of the text.
struct KRCStringWithGap : KRCString {
  unsigned gapBegin;
  unsigned gapEnd;
};
struct KRUnicodeStringWithGap : KRUnicodeString {
  unsigned gapBegin;
  unsigned gapEnd;
};

// The displayable form's bytes; true when every character was displayable
// as it is. Autoreleases nothing.
bool _KRDisplayableBytes(id string, std::string *out);

// Per-thread scratch memory for C strings, living in an autorelease pool.
struct KRAutoreleasedMallocMemory : KRObject {
  char *base;
  unsigned used;
};

KR_DECLARE_CLASS(KRString);
KR_DECLARE_CLASS(KRTemporaryPlaceholderString);
KR_DECLARE_CLASS(KRSimpleCString);
KR_DECLARE_CLASS(KRCString);
KR_DECLARE_CLASS(KRCSubstring);
KR_DECLARE_CLASS(KRInlineCString);
KR_DECLARE_CLASS(KRConstantString);
KR_DECLARE_CLASS(KRMethodsForConstantString);
KR_DECLARE_CLASS(KRSimpleString);
KR_DECLARE_CLASS(KRUnicodeString);
KR_DECLARE_CLASS(KRUnicodeSubstring);
KR_DECLARE_CLASS(KRMutableString);
KR_DECLARE_CLASS(KRConcreteMutableString);
KR_DECLARE_CLASS(KRCStringWithGap);
KR_DECLARE_CLASS(KRUnicodeStringWithGap);
KR_DECLARE_CLASS(KRAutoreleasedMallocMemory);

static_assert(sizeof(KRConstantString) == 12, "a literal string is three words");

// A literal string object for C++ code: KRSTR("text") is the same object
// every time that expression runs.
#define KRSTR(text)                                                                              \
  ([]() -> id {                                                                                  \
    static KRConstantString _kr_literal = {{{{{KR_CLASS(KRConstantString)}}}, const_cast<char *>(text), \
                                            unsigned(sizeof(text) - 1)}};                        \
    return &_kr_literal;                                                                         \
  }())

// A named literal string object with constant initialisation, usable from
// other files' static initialisers: KR_DEFINE_CONSTANT_STRING(KRFoo, "KRFoo");
#define KR_DEFINE_CONSTANT_STRING(NAME, text)                                              \
  KRConstantString _kr_literal_##NAME = {{{{{KR_CLASS(KRConstantString)}}}, const_cast<char *>(text), \
                                         unsigned(sizeof(text) - 1)}};                      \
  id const NAME = &_kr_literal_##NAME

extern "C" {
// The shared empty string "".
extern id const _KREmptyString;

// Autoreleased strings made by the cluster's C-string rule.
id KRStringWithCString(const char *text);
id KRStringWithCStringLength(const char *bytes, unsigned length);
id KRStringWithCharacters(const unichar *characters, unsigned length);
id KRStringWithFormat(id format, ...);
id KRStringWithFormatArguments(id format, va_list arguments);
// New strings owned by the caller.
id _KRNewStringWithCStringLength(const char *bytes, unsigned length);
id _KRNewStringWithFormatArguments(id format, va_list arguments);

// Character arrays.
int KRCompareCharacters(const unichar *a, const unichar *b, unsigned na, unsigned nb, unsigned options);
KRRange KRFindCharacters(const unichar *pattern, const unichar *text, unsigned np, unsigned nt,
                         unsigned options);
unsigned KRConvertToUpper(unichar c, unichar *out);
unsigned KRConvertToLower(unichar c, unichar *out);
unsigned KRConvertToTitle(unichar c, unichar *out);

// Raises KRRangeException "<class> <selector>: Out of bounds".
[[noreturn]] void _KRRaiseOutOfBounds(id self, SEL cmd);
// Whether {location, length} lies inside a text of `length` units, without
// wrapping in 32-bit arithmetic.
static inline bool _KRRangeInside(unsigned location, unsigned rangeLength, unsigned length) {
  return !(location > length || rangeLength > length - location);
}

// Per-thread scratch memory that lives until the current pool goes.
void *_KRAutoreleasedMalloc(unsigned size);

// The capacity hint of mutable strings in its 16-bit form and back.
unsigned _KRCapacityToInternal(unsigned capacity);
unsigned _KRCapacityToExternal(unsigned value);
}

namespace kr {
// The abstract string.
KR_MESSAGE(unsigned, length);
KR_MESSAGE(unichar, characterAtIndex_, unsigned);
KR_MESSAGE(void, getCharacters_, unichar *);
KR_MESSAGE(void, getCharacters_range_, unichar *, KRRange);
KR_MESSAGE(BOOL, isEqualToString_, id);
KR_MESSAGE(int, compare_, id);
KR_MESSAGE(int, compare_options_, id, unsigned);
KR_MESSAGE(int, compare_options_range_, id, unsigned, KRRange);
KR_MESSAGE(BOOL, hasPrefix_, id);
KR_MESSAGE(BOOL, hasSuffix_, id);
KR_MESSAGE(id, commonPrefixWithString_options_, id, unsigned);
KR_MESSAGE(KRRange, rangeOfString_, id);
KR_MESSAGE(KRRange, rangeOfString_options_, id, unsigned);
KR_MESSAGE(KRRange, rangeOfString_options_range_, id, unsigned, KRRange);
KR_MESSAGE(KRRange, rangeOfComposedCharacterSequenceAtIndex_, unsigned);
KR_MESSAGE(KRRange, rangeOfCharacterFromSet_, id);
KR_MESSAGE(KRRange, rangeOfCharacterFromSet_options_, id, unsigned);
KR_MESSAGE(KRRange, rangeOfCharacterFromSet_options_range_, id, unsigned, KRRange);
KR_MESSAGE(id, substringFromRange_, KRRange);
KR_MESSAGE(id, substringFromIndex_, unsigned);
KR_MESSAGE(id, substringToIndex_, unsigned);
KR_MESSAGE(id, stringByAppendingString_, id);
KR_MESSAGE(id, componentsSeparatedByString_, id);  // answers a KRMutableArray
KR_MESSAGE(id, uppercaseString);
KR_MESSAGE(id, lowercaseString);
KR_MESSAGE(id, capitalizedString);
KR_MESSAGE(id, displayableString);
KR_MESSAGE(int, intValue);
KR_MESSAGE(float, floatValue);
KR_MESSAGE(id, mutableCopy);
KR_MESSAGE(id, mutableCopyWithZone_, void *);
KR_MESSAGE(BOOL, writeToFile_atomically_, id, BOOL);
KR_MESSAGE(id, initWithContentsOfFile_, id);
// Initialisers.
KR_MESSAGE(id, initWithCharacters_length_, const unichar *, unsigned);
KR_MESSAGE(id, initWithCharactersNoCopy_length_freeWhenDone_, unichar *, unsigned, BOOL);
KR_MESSAGE(id, initWithCharactersNoCopy_length_, unichar *, unsigned);
KR_MESSAGE(id, initWithCString_, const char *);
KR_MESSAGE(id, initWithCString_length_, const char *, unsigned);
KR_MESSAGE(id, initWithCStringNoCopy_length_freeWhenDone_, char *, unsigned, BOOL);
KR_MESSAGE(id, initWithCStringNoCopy_length_, char *, unsigned);
KR_MESSAGE(id, initWithString_, id);
KR_MESSAGE(id, initWithFormat_arguments_, id, va_list);
KR_MESSAGE(id, initWithBytes_length_encoding_, const void *, unsigned, KRStringEncoding);
KR_MESSAGE(id, initWithCapacity_, unsigned);
// Encodings.
KR_MESSAGE(const char *, cString);
KR_MESSAGE(unsigned, cStringLength);
KR_MESSAGE(void, getCString_, char *);
KR_MESSAGE(void, getCString_maxLength_, char *, unsigned);
KR_MESSAGE(void, getCString_maxLength_range_remainingRange_, char *, unsigned, KRRange, KRRange *);
KR_MESSAGE(BOOL, getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_,
           void *, unsigned, unsigned *, KRStringEncoding, BOOL, KRRange, KRRange *);
KR_MESSAGE(BOOL, canBeConvertedToEncoding_, KRStringEncoding);
KR_MESSAGE(KRStringEncoding, fastestEncoding);
KR_MESSAGE(KRStringEncoding, smallestEncoding);
KR_MESSAGE(KRStringEncoding, defaultCStringEncoding);
// Mutable strings.
KR_MESSAGE(void, replaceCharactersInRange_withString_, KRRange, id);
KR_MESSAGE(void, insertString_atIndex_, id, unsigned);
KR_MESSAGE(void, appendString_, id);
KR_MESSAGE(void, deleteCharactersInRange_, KRRange);
KR_MESSAGE(void, setString_, id);
KR_MESSAGE(void, setStringWithFormat_arguments_, id, va_list);
KR_MESSAGE(id, _copyAndRelease);
KR_MESSAGE(void, _pack);
KR_MESSAGE(id, _setRequiredLength_gapPosition_delete_extraRoom_, unsigned, unsigned, unsigned, BOOL);
KR_MESSAGE(void, _getRange_fromString_, KRRange, id);
KR_MESSAGE(const char *, _bytes);
KR_MESSAGE(unichar *, _characters);
}  // namespace kr
