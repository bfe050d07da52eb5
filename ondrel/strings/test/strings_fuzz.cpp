// libFuzzer target over the string layer: bytes decoded in any encoding
// value, then every reading, scanning, converting and editing operation on
// the result, and the text used as a format.
//
// Input: byte 0 picks the encoding (values 0-10, 10 being unknown), byte 1
// a position, the rest are the bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ondrel/Ondrel.h"

namespace {

// One argument that every directive can read: as a C string it ends within
// its 12 bytes, as an object it is an empty literal string.
KRConstantString fake_argument = {{{{{KR_CLASS(KRConstantString)}}}, const_cast<char *>(""), 0u}};

// Formats the fuzzer may give: few directives and no long numbers, so that
// the arguments passed cover every read and written widths stay small (a
// '*' reads an address, a width the expander refuses).
bool safe_format(id s) {
  unsigned n = kr::length(s), percents = 0, digits = 0;
  for (unsigned i = 0; i < n; i++) {
    unichar c = kr::characterAtIndex_(s, i);
    if (c == '%') percents++;
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > 3) return false;
  }
  return percents <= 8;
}

void exercise(id s, unsigned position) {
  unsigned n = kr::length(s);
  kr::hash(s);
  kr::intValue(s);
  kr::floatValue(s);
  kr::displayableString(s);
  kr::uppercaseString(s);
  kr::capitalizedString(s);
  kr::cStringLength(s);
  const char *c = kr::cString(s);
  if (c) (void)strlen(c);
  char out[64];
  for (unsigned e = 0; e <= 10; e++) {
    unsigned filled = 0;
    KRRange left;
    for (BOOL lossy : {NO, YES})
      kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
          s, out, unsigned(sizeof out), &filled, KRStringEncoding(e), lossy, KRMakeRange(0, n), &left);
    kr::canBeConvertedToEncoding_(s, KRStringEncoding(e));
  }
  unsigned at = n ? position % (n + 1) : 0;
  id tail = kr::substringFromIndex_(s, at);
  kr::rangeOfString_options_(s, tail, unsigned(KRBackwardsSearch | KRCaseInsensitiveSearch));
  kr::compare_options_(s, tail, unsigned(KRCaseInsensitiveSearch));
  id m = kr::autorelease(kr::mutableCopy(s));
  kr::insertString_atIndex_(m, m, at);
  kr::deleteCharactersInRange_(m, KRMakeRange(at, n - at));
  kr::appendString_(m, kr::substringToIndex_(s, at));
  if (!kr::isEqualToString_(kr::autorelease(kr::copy(m)), m)) abort();
  // Path operations, the ones that look at the file system included (they
  // only read it).
  kr::pathExtension(s);
  kr::lastPathComponent(s);
  kr::stringByDeletingPathExtension(s);
  kr::stringByDeletingLastPathComponent(s);
  kr::stringByAppendingPathComponent_(s, tail);
  kr::stringByAbbreviatingWithTildeInPath(s);
  kr::stringByStandardizingPath(s);
  if (safe_format(s)) {
    // A directive the language refuses raises KRInvalidArgumentException;
    // any other exception is a fault.
    id a = &fake_argument;
    KR_DURING
      KRStringWithFormat(s, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a,
                         a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a);
    KR_HANDLER
      if (!kr::isEqualToString_(kr::exceptionName(localException), KRInvalidArgumentException)) abort();
    KR_ENDHANDLER
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
#ifdef KR_FUZZ_RESOURCE_ROOT
  setenv("ONDREL_ROOT", KR_FUZZ_RESOURCE_ROOT, 0);
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  KRStringEncoding e = data[0] % 11;
  id s = kr::initWithBytes_length_encoding_(kr::alloc(KR_CLASS(KRString)), data + 2, unsigned(size - 2), e);
  if (s) {
    exercise(s, data[1]);
    kr::release(s);
  }
  kr::release(pool);
  return 0;
}
