// The range functions.
#include "ondrel/collections/KRRange.h"

extern "C" {

// Treats a range as ending just before location plus length: the union spans both ranges and any
// gap between them, and the intersection is their overlap or {0, 0}.
KRRange KRUnionRange(KRRange a, KRRange b) {
  unsigned location = a.location < b.location ? a.location : b.location;
  unsigned endA = a.location + a.length, endB = b.location + b.length;
  return KRMakeRange(location, (endA > endB ? endA : endB) - location);
}

KRRange KRIntersectionRange(KRRange a, KRRange b) {
  unsigned endA = a.location + a.length, endB = b.location + b.length;
  unsigned minEnd = endA < endB ? endA : endB;
  // The later start wins: {2, 5} and {4, 10} end at 7 and 14, giving {4, 3}.
  if (b.location <= a.location && a.location < endB) return KRMakeRange(a.location, minEnd - a.location);
  if (a.location <= b.location && b.location < endA) return KRMakeRange(b.location, minEnd - b.location);
  return KRMakeRange(0, 0);
}

id KRStringFromRange(KRRange range) {
  return KRStringWithFormat(KRSTR("{location = %d; length = %d}"), range.location, range.length);
}

}  // extern "C"
