/*
 * Keeps a process-wide map from region start to size and consults it before turning to the C
 * allocator. One lock guards the map and is released before memory is unmapped, copied or passed
 * to the allocator. A pointer counts as a region only if it is the exact start that was
 * registered.
 */
#include "platform/kx/KXRegion.h"

#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <map>
#include <mutex>

namespace {

std::mutex &region_lock() {
  static std::mutex m;
  return m;
}
std::map<const void *, size_t> &regions() {
  // Allocated once and never destroyed, so calls made during static destruction still find the
  // map.
  static auto *r = new std::map<const void *, size_t>;
  return *r;
}

// Answers the region's size and forgets it, or 0 when `ptr` is no region.
size_t take_region(const void *ptr) {
  // Finding and erasing under one lock means that just one of two competing callers gets the size.
  std::lock_guard<std::mutex> g(region_lock());
  auto it = regions().find(ptr);
  if (it == regions().end()) return 0;
  size_t size = it->second;
  regions().erase(it);
  return size;
}

}  // namespace

extern "C" {

void KXAddRegion(void *start, size_t size) {
  // Size 0 is refused because take_region uses 0 to mean no region.
  if (!start || !size) return;
  std::lock_guard<std::mutex> g(region_lock());
  regions()[start] = size;
}

int KXIsRegion(const void *ptr) {
  std::lock_guard<std::mutex> g(region_lock());
  return regions().count(ptr) != 0;
}

void KXFree(void *ptr) {
  if (!ptr) return;
  if (size_t size = take_region(ptr)) {
    munmap(ptr, size);
    return;
  }
  free(ptr);
}

void *KXRealloc(void *ptr, size_t size) {
  size_t region_size;
  {
    std::lock_guard<std::mutex> g(region_lock());
    auto it = regions().find(ptr);
    region_size = it == regions().end() ? 0 : it->second;
  }
  if (!region_size) return realloc(ptr, size);
  void *block = malloc(size ? size : 1);
  if (!block) return nullptr;  // the region stays as it was
  memcpy(block, ptr, size < region_size ? size : region_size);
  // Forgotten before munmap, since the address may be mapped and registered again as soon as it is
  // free.
  take_region(ptr);
  munmap(ptr, region_size);
  return block;
}

size_t KXMallocSize(const void *ptr) {
  if (!ptr) return 0;
  {
    std::lock_guard<std::mutex> g(region_lock());
    auto it = regions().find(ptr);
    if (it != regions().end()) return it->second;
  }
  return malloc_usable_size(const_cast<void *>(ptr));
}

}  // extern "C"
