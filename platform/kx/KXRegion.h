// Page regions handed to the C allocator's interface: a registered region is
// accepted by KXFree, KXRealloc and KXMallocSize as if the allocator had made
// it, so whole-page buffers can be given to code that frees with `free`.
#pragma once
#include <stddef.h>

extern "C" {
void KXAddRegion(void *start, size_t size);
// Whether `ptr` is the start of a registered region.
int KXIsRegion(const void *ptr);
// free/realloc/malloc_usable_size that know registered regions: a region is
// returned to the system with munmap, realloc moves it into an ordinary block.
void KXFree(void *ptr);
void *KXRealloc(void *ptr, size_t size);
size_t KXMallocSize(const void *ptr);
}
