// The scanner: reads integers, floating-point numbers, given strings and
// runs of set members one after another from a string, skipping the
// characters of a skip set (white space and newlines by default) first.
//
//   id s = kr::scannerWithString_(KR_CLASS(KRScanner), KRSTR("  42 apples"));
//   int n;
//   if (kr::scanInt_(s, &n)) ...;  // n == 42, location 4
//
// The number functions scan any string from *location; they store the
// value (when result is not null) and the location after the number only
// on success. They never depend on the C library's locale.
#pragma once
#include <stdint.h>

#include "ondrel/text/KRCharacterSet.h"

struct KRScanner : KRObject {};
struct KRConcreteScanner : KRScanner {
  id scanString;
  id skipSet;
  unsigned scanLocation;
  BOOL caseSensitive;
};
KR_DECLARE_CLASS(KRScanner);
KR_DECLARE_CLASS(KRConcreteScanner);

extern "C" {
// Decimal integers saturate at the type's limits; digits past the limit
// are consumed.
BOOL _KRScanIntFromString(id string, id skipSet, int32_t *result, unsigned *location);
BOOL _KRScanLongLongFromString(id string, id skipSet, int64_t *result, unsigned *location);
// Sign, digits, "." and digits, then "e" or "E", a sign and digits; the
// value is that of the accepted text read with a point as the decimal
// separator, whatever its length.
BOOL _KRScanDoubleFromString(id string, id skipSet, double *result, unsigned *location);
}

namespace kr {
KR_MESSAGE(id, scannerWithString_, id);
KR_MESSAGE(id, string);
KR_MESSAGE(unsigned, scanLocation);
KR_MESSAGE(void, setScanLocation_, unsigned);
KR_MESSAGE(id, charactersToBeSkipped);
KR_MESSAGE(void, setCharactersToBeSkipped_, id);
KR_MESSAGE(BOOL, caseSensitive);
KR_MESSAGE(void, setCaseSensitive_, BOOL);
KR_MESSAGE(BOOL, scanInt_, int32_t *);
KR_MESSAGE(BOOL, scanLongLong_, int64_t *);
KR_MESSAGE(BOOL, scanDouble_, double *);
KR_MESSAGE(BOOL, scanFloat_, float *);
KR_MESSAGE(BOOL, scanCharactersFromSet_intoString_, id, id *);
KR_MESSAGE(BOOL, scanUpToCharactersFromSet_intoString_, id, id *);
KR_MESSAGE(BOOL, scanString_intoString_, id, id *);
KR_MESSAGE(BOOL, scanUpToString_intoString_, id, id *);
}  // namespace kr
