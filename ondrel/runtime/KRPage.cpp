/*
 * Gets whole pages from mmap and returns them with munmap, raising KRInvalidArgumentException on
 * failure. Freeing and copying first check that pointers are page-aligned and that every page in
 * the range is mapped. Page size and physical memory are asked of the system, then kept in
 * statics.
 */
#include "ondrel/runtime/KRPage.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include "ondrel/runtime/KRException.h"
#include "ondrel/strings/KRString.h"

namespace {
unsigned logPageSize = 0;
unsigned realMemory = 0;

bool page_aligned(const void *p) { return (uintptr_t(p) & (KRPageSize() - 1)) == 0; }

// Whether every page of [start, start + bytes) is mapped.
bool mapped(const void *start, unsigned bytes) {
  unsigned pages = (bytes + KRPageSize() - 1) / KRPageSize();
  if (pages == 0) return true;
  // mincore fills one byte per page, so 150 pages take calls of 64, 64 and 22. Only its failure on
  // an unmapped page matters; the residency bytes are ignored.
  unsigned char vec[64];
  for (unsigned done = 0; done < pages; done += 64) {
    unsigned n = pages - done < 64 ? pages - done : 64;
    if (mincore(const_cast<char *>(static_cast<const char *>(start)) + size_t(done) * KRPageSize(),
                size_t(n) * KRPageSize(), vec) != 0)
      return false;
  }
  return true;
}
}  // namespace

extern "C" {

unsigned KRPageSize(void) {
  static unsigned size = unsigned(sysconf(_SC_PAGESIZE));
  return size;
}

unsigned KRLogPageSize(void) {
  // Counts halvings down to 1: a 4096-byte page gives 12.
  if (!logPageSize)
    for (unsigned s = KRPageSize(); s > 1; s >>= 1) logPageSize++;
  return logPageSize;
}

unsigned KRRoundUpToMultipleOfPageSize(unsigned bytes) {
  unsigned page = KRPageSize();
  // Tested before adding, since the sum could wrap; with 4096-byte pages the largest accepted
  // value is 0xFFFFF000.
  if (bytes > 0xFFFFFFFFu - (page - 1))
    KRRaise(KRInvalidArgumentException, KRSTR("*** can't round %u bytes up to a multiple of the page size"), bytes);
  return (bytes + page - 1) & ~(page - 1);
}

unsigned KRRoundDownToMultipleOfPageSize(unsigned bytes) { return bytes & ~(KRPageSize() - 1); }

void *KRAllocateMemoryPages(unsigned bytes) {
  // Zero bytes takes the failure path and raises.
  void *p = bytes ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : MAP_FAILED;
  if (p == MAP_FAILED) KRRaise(KRInvalidArgumentException, KRSTR("*** can't vm_allocate %d bytes"), bytes);
  return p;
}

void KRDeallocateMemoryPages(void *pointer, unsigned bytes) {
  // munmap succeeds on ranges with nothing mapped, so mapped() must run first to catch a repeated
  // free.
  if (!pointer || !page_aligned(pointer) || !mapped(pointer, bytes) || munmap(pointer, bytes) != 0)
    KRRaise(KRInvalidArgumentException, KRSTR("*** can't vm_deallocate %d bytes"), bytes);
}

void KRCopyMemoryPages(const void *source, void *destination, unsigned bytes) {
  if (!source || !destination || !page_aligned(source) || !page_aligned(destination) || !mapped(source, bytes) ||
      !mapped(destination, bytes))
    KRRaise(KRInvalidArgumentException, KRSTR("*** can't vm_copy"));
  // memmove keeps overlapping ranges correct.
  memmove(destination, source, bytes);
}

unsigned _KRSaturatedMemorySize(uint64_t bytes) { return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(bytes); }

unsigned KRRealMemoryAvailable(void) {
  if (!realMemory) {
    struct sysinfo info;
    realMemory = sysinfo(&info) == 0 ? _KRSaturatedMemorySize(uint64_t(info.totalram) * info.mem_unit) : 16777216u;
  }
  return realMemory;
}

}  // extern "C"
