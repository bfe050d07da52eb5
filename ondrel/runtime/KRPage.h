// Whole pages of virtual memory: the page size, rounding, and zero-filled,
// page-aligned blocks that can be copied and freed page-wise.
#pragma once
#include <stdint.h>

extern "C" {
unsigned KRPageSize(void);
unsigned KRLogPageSize(void);
// Rounding up raises KRInvalidArgumentException when the result would not
// fit in 32 bits (it would otherwise wrap to 0).
unsigned KRRoundUpToMultipleOfPageSize(unsigned bytes);
unsigned KRRoundDownToMultipleOfPageSize(unsigned bytes);
void *KRAllocateMemoryPages(unsigned bytes);
void KRDeallocateMemoryPages(void *pointer, unsigned bytes);
void KRCopyMemoryPages(const void *source, void *destination, unsigned bytes);
// Physical memory in bytes, at most 0xFFFFFFFF.
unsigned KRRealMemoryAvailable(void);
// The memory answer for a byte count reported by the host.
unsigned _KRSaturatedMemorySize(uint64_t bytes);
}
