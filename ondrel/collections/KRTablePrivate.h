// Pieces the hash and map tables share: where an item goes, how many buckets
// a capacity asks for, and the predefined call-back functions.
#pragma once
#include <stdlib.h>

#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"

namespace kr_tables {

// k for a bucket count of 2^k - 1.
inline unsigned bucket_bits(unsigned nbBuckets) { return unsigned(__builtin_ctz(nbBuckets + 1)); }

// h modulo 2^k - 1 without a division: 2^k is 1 modulo 2^k - 1, so the
// k-bit digits of h can be added up until one digit is left.
inline unsigned modulo_all_ones(unsigned h, unsigned m, unsigned k) {
  if (k < 8) return h % m;  // small tables: too many digits to add
  h = (h & m) + (h >> k);    // k >= 16: at most 2^(k+1) - 2
  h = (h & m) + (h >> k);    // k >= 16: at most m + 1
  if (k < 16) {
    // Two more rounds bring even k = 8 down to at most m + 1, with no
    // branch that depends on h.
    h = (h & m) + (h >> k);
    h = (h & m) + (h >> k);
  }
  return h >= m ? h - m : h;
}

// Spreads the high half of a hash over the low half, then picks one of
// `nbBuckets` (2^k - 1) buckets: the remainder of the division by it.
inline unsigned bucket_index(unsigned h, unsigned nbBuckets, unsigned k) {
  unsigned x = (h & 0xFFFF) ^ (h >> 16);
  h += 65521u * x;
  return modulo_all_ones(h, nbBuckets, k);
}

// 2^(log2(capacity) + 1) - 1 buckets: never fewer than the capacity.
// Capacities whose array could not be addressed are refused.
inline unsigned bucket_count_for(unsigned capacity, const char *function) {
  if (capacity >= (1u << 28))
    KRRaise(KRInvalidArgumentException, KRSTR("*** %s: capacity %u is too large"), function, capacity);
  unsigned log2 = 0;
  for (unsigned v = capacity; v >= 2; v /= 2) log2++;
  return (2u << log2) - 1;
}

// The call-back functions of the predefined records, for either kind of table.
template <class Table> void free_pointer(Table *, void *item) { free(item); }
template <class Table> unsigned hash_pointer_struct(Table *, const void *item) {
  return *static_cast<const unsigned *>(item);
}
template <class Table> BOOL is_equal_pointer_struct(Table *, const void *a, const void *b) {
  return *static_cast<const unsigned *>(a) == *static_cast<const unsigned *>(b);
}
inline id as_object(const void *item) { return static_cast<id>(const_cast<void *>(item)); }
template <class Table> unsigned hash_object(Table *, const void *item) { return kr::hash(as_object(item)); }
template <class Table> BOOL is_equal_object(Table *, const void *a, const void *b) {
  return kr::isEqual_(as_object(a), as_object(b));
}
template <class Table> void retain_object(Table *, const void *item) { kr::retain(as_object(item)); }
template <class Table> void release_object(Table *, void *item) { kr::release(as_object(item)); }
template <class Table> id describe_object(Table *, const void *item) { return kr::description(as_object(item)); }

// An item's text: its describe call-back's answer, or "0x%x" of its value.
template <class Table>
id describe_item(id (*describe)(Table *, const void *), Table *table, const void *item) {
  if (describe) return describe(table, item);
  return KRStringWithFormat(KRSTR("0x%x"), unsigned(uintptr_t(item)));
}

// A new autoreleased mutable string for a table's text form.
id new_text();
void append_text(id text, id piece);
// An autoreleased KRMutableArray of `capacity`, and adding to it.
id new_array(unsigned capacity);
void add_to_array(id array, const void *item);

}  // namespace kr_tables
