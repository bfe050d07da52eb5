// Byte buffers of the data objects: small ones from malloc, large ones
// (four pages or more) as whole pages registered with the C allocator, so
// both kinds are freed and resized with KXFree / KXRealloc alike.
#pragma once
#include "ondrel/data/KRData.h"

namespace kr_data {

bool is_large(unsigned n);
// A buffer of at least *size bytes; *size becomes the real block size and
// *pages tells whether it is whole (zero-filled) pages.
void *allocate(unsigned *size, bool *pages);
// Grows a buffer to at least *size bytes keeping its first `used` bytes.
void *reallocate(void *block, unsigned used, unsigned *size, bool *pages);
// n rounded up to a multiple of 4, and to whole pages when large; a size
// that cannot be rounded within 32 bits raises.
unsigned round_up(unsigned n);
// The capacity after growing from `capacity` to hold `needed` bytes:
// doubling plus one, then rounded up.
unsigned new_capacity(unsigned capacity, unsigned needed);
void fast_copy(const void *from, void *to, unsigned n);

// The shared range faults of the data classes.
[[noreturn]] void raise_outside(const char *cls, SEL cmd, unsigned location, unsigned length);
[[noreturn]] void raise_subrange_outside(SEL cmd, KRRange range);
// Raises KRInvalidArgumentException when a + b does not fit in 32 bits.
unsigned checked_sum(id self, SEL cmd, unsigned a, unsigned b);

}  // namespace kr_data
