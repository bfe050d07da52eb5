// The bitfield run layout, shared by size computation and the typed-data
// form (which reads and writes each field).
#pragma once
#include "ondrel/runtime/KRException.h"
#include "ondrel/strings/KRString.h"

namespace kr_types {

// Units are 32 bits from the structure start. A zero width pads to the next
// unit; a field that does not fit in what is left of the unit starts the
// next one.
template <class F> unsigned layout_bitfields(const char **type, unsigned offset, F f) {
  const char *p = *type;
  uint64_t start = uint64_t(offset) * 8, bit = start;
  while (*p == 'b') {
    p++;
    uint64_t width = parse_count(&p, *type);
    uint64_t left = 32 - bit % 32;
    if (width == 0) bit += bit % 32 ? left : 0;
    else {
      if (width > left) bit += left;
      f(BitField{bit, unsigned(width)});
      bit += width;
    }
    if (bit - start > 0xFFFFFFFFull * 8)
      KRRaise(KRInvalidArgumentException, KRSTR("*** bitfield run larger than 4294967295 bytes: %s"), *type);
  }
  *type = p;
  return unsigned((bit - start + 7) / 8);
}

}  // namespace kr_types
