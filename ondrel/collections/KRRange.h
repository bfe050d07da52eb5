// Ranges: {location, length} records of unsigned 32-bit integers, their
// union, intersection and text form. All arithmetic is unsigned 32-bit.
#pragma once
#include "ondrel/strings/KRString.h"

extern "C" {
KRRange KRUnionRange(KRRange a, KRRange b);
KRRange KRIntersectionRange(KRRange a, KRRange b);
// "{location = 3; length = 4}", autoreleased.
id KRStringFromRange(KRRange range);
}
