// Buffer allocation and copying shared by every data object.
#include "ondrel/data/KRDataBuffers.h"

#include <string.h>

#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRPage.h"
#include "platform/kx/KXRegion.h"

namespace kr_data {

// The threshold itself counts as large: with 4096-byte pages that is 16384 bytes.
bool is_large(unsigned n) { return n >= _KRDataLargeSize(); }

void *allocate(unsigned *size, bool *pages) {
  if (is_large(*size)) {
    *size = KRRoundUpToMultipleOfPageSize(*size);
    void *p = KRAllocateMemoryPages(*size);
    KXAddRegion(p, *size);
    *pages = true;
    return p;
  }
  // malloc(0) may answer null, so an empty request asks for one byte and null then means failure
  // alone.
  void *p = malloc(*size ? *size : 1);
  if (!p) KRRaise(KRInvalidArgumentException, KRSTR("*** can't allocate %u bytes"), *size);
  *size = unsigned(KXMallocSize(p));
  *pages = false;
  return p;
}

void *reallocate(void *block, unsigned used, unsigned *size, bool *pages) {
  if (!is_large(*size)) {
    // A block that stays small is resized by the allocator, which keeps the contents itself;
    // `used` matters on the large path alone.
    void *p = KXRealloc(block, *size ? *size : 1);
    if (!p) KRRaise(KRInvalidArgumentException, KRSTR("*** can't allocate %u bytes"), *size);
    *size = unsigned(KXMallocSize(p));
    *pages = false;
    return p;
  }
  // A large size means moving into fresh pages; the old block is freed after its used bytes have
  // been copied out.
  void *p = allocate(size, pages);
  fast_copy(block, p, used);
  KXFree(block);
  return p;
}

unsigned round_up(unsigned n) {
  // The sum is taken in 64 bits because n + 3 can wrap: 0xFFFFFFFE would become 1 and round down
  // to 0.
  uint64_t r = (uint64_t(n) + 3) & ~uint64_t(3);
  if (r > 0xFFFFFFFFu || is_large(unsigned(r))) return KRRoundUpToMultipleOfPageSize(r > 0xFFFFFFFFu ? n : unsigned(r));
  return unsigned(r);
}

// Doubling stops short of wrapping: past 32 bits the needed size itself is
// taken.
unsigned new_capacity(unsigned capacity, unsigned needed) {
  // Capacity 16 with 40 bytes needed runs 16, 33, 67, and round_up makes that 68. Adding one each
  // time gets the loop off a capacity of zero.
  uint64_t c = capacity;
  while (needed > c) c = 2 * c + 1;
  return round_up(c > 0xFFFFFFFFu ? needed : unsigned(c));
}

static bool page_aligned(const void *p) { return (uintptr_t(p) & (KRPageSize() - 1)) == 0; }

void fast_copy(const void *from, void *to, unsigned n) {
  if (n == 0) return;
  // With 4096-byte pages, 20000 aligned bytes go as 16384 by whole pages and the last 3616 by
  // memmove.
  if (is_large(n) && page_aligned(from) && page_aligned(to)) {
    unsigned whole = KRRoundDownToMultipleOfPageSize(n);
    KRCopyMemoryPages(from, to, whole);
    memmove(static_cast<char *>(to) + whole, static_cast<const char *>(from) + whole, n - whole);
    return;
  }
  memmove(to, from, n);
}

void raise_outside(const char *cls, SEL cmd, unsigned location, unsigned length) {
  KRRaise(KRRangeException, KRSTR("*** -[%s %s] outside range: %d (length=%d)"), cls, sel_getName(cmd), location,
          length);
}

void raise_subrange_outside(SEL cmd, KRRange range) {
  KRRaise(KRRangeException, KRSTR("*** -[KRSubrangeData %s] outside range: (%d %d)"), sel_getName(cmd),
          range.location, range.length);
}

unsigned checked_sum(id self, SEL cmd, unsigned a, unsigned b) {
  // Comparing b with the room left above a keeps the test itself from wrapping.
  if (b > 0xFFFFFFFFu - a)
    KRRaise(KRInvalidArgumentException, KRSTR("*** -[%s %s]: length %u + %u does not fit in 32 bits"),
            object_getClassName(self), sel_getName(cmd), a, b);
  return a + b;
}

}  // namespace kr_data

extern "C" {
unsigned _KRDataLargeSize(void) { return 4 * KRPageSize(); }
void _KRDataFastCopy(const void *from, void *to, unsigned n) { kr_data::fast_copy(from, to, n); }
}
