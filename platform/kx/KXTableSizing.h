// Slot choice and sizing shared by the hash and map tables: both probe
// linearly over a power-of-two number of slots, at most three quarters full.
#pragma once

namespace kx_table {

// Spreads every bit of a hash value over the low bits that pick the slot.
inline unsigned mix(unsigned h) {
  h ^= h >> 16;
  h *= 0x45d9f3bu;
  h ^= h >> 16;
  return h;
}

// The smallest power of two (at least 8) whose three quarters exceed `wanted`.
inline unsigned capacity_for(unsigned wanted) {
  unsigned n = 8;
  while (n < 0x40000000u && n * 3 / 4 <= wanted) n *= 2;
  return n;
}

}  // namespace kx_table
