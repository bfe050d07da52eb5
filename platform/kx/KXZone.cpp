// Zones over the C allocator. Every block carries a header naming its zone
// and linking it into the zone's list of live blocks (merging a zone walks
// that list); a process-wide set of live blocks lets KXZoneFromPtr answer
// null for pointers that are not zone blocks without reading memory that is
// not ours.
#include "platform/kx/KXZone.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <unordered_set>

namespace {

struct alignas(16) BlockHeader {
  KXZone *zone;
  BlockHeader *prev;
  BlockHeader *next;
  uint32_t magic;
};
static_assert(sizeof(BlockHeader) == 16, "blocks keep the C allocator's 16-byte alignment");

constexpr uint32_t kBlockMagic = 0x4B58424C;  // "KXBL"

struct Zone : KXZone {
  Zone *parent;
  BlockHeader live;  // sentinel of the list of live blocks
  size_t granularity;
  bool can_free;
  bool is_default;
};

std::mutex &zone_lock() {
  static std::mutex m;
  return m;
}
std::unordered_set<const void *> &live_blocks() {
  static auto *s = new std::unordered_set<const void *>;
  return *s;
}

BlockHeader *header_of(void *block) { return static_cast<BlockHeader *>(block) - 1; }
void *block_of(BlockHeader *h) { return h + 1; }

void link_locked(Zone *z, BlockHeader *h) {
  h->zone = z;
  h->magic = kBlockMagic;
  h->prev = &z->live;
  h->next = z->live.next;
  z->live.next->prev = h;
  z->live.next = h;
  live_blocks().insert(block_of(h));
}

void unlink_locked(BlockHeader *h) {
  h->prev->next = h->next;
  h->next->prev = h->prev;
  live_blocks().erase(block_of(h));
}

void *zone_malloc(KXZone *zone, size_t size) {
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto *h = static_cast<BlockHeader *>(malloc(sizeof(BlockHeader) + size));
  if (!h) return nullptr;
  std::lock_guard<std::mutex> g(zone_lock());
  link_locked(static_cast<Zone *>(zone), h);
  return block_of(h);
}

void release_block_locked(BlockHeader *h) {
  unlink_locked(h);
  h->magic = 0;
  free(h);
}

void zone_free(KXZone *zone, void *block) {
  if (!block) return;
  auto *z = static_cast<Zone *>(zone);
  if (!z->can_free) return;
  std::lock_guard<std::mutex> g(zone_lock());
  release_block_locked(header_of(block));
}

void *zone_realloc(KXZone *zone, void *block, size_t size) {
  if (!block) return zone_malloc(zone, size);
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  std::lock_guard<std::mutex> g(zone_lock());
  BlockHeader *old = header_of(block);
  Zone *owner = static_cast<Zone *>(old->zone);
  unlink_locked(old);
  auto *h = static_cast<BlockHeader *>(realloc(old, sizeof(BlockHeader) + size));
  if (!h) {
    link_locked(owner, old);
    return nullptr;
  }
  link_locked(owner, h);
  return block_of(h);
}

void free_all_blocks_locked(Zone *z) {
  while (z->live.next != &z->live) release_block_locked(z->live.next);
}

void zone_destroy(KXZone *zone) {
  auto *z = static_cast<Zone *>(zone);
  if (z->is_default) return;
  {
    std::lock_guard<std::mutex> g(zone_lock());
    free_all_blocks_locked(z);
  }
  free(const_cast<char *>(z->name));
  delete z;
}

void init_zone(Zone *z, Zone *parent, size_t granularity, bool can_free, bool is_default) {
  z->realloc = zone_realloc;
  z->malloc = zone_malloc;
  z->free = zone_free;
  z->destroy = zone_destroy;
  z->name = nullptr;
  z->parent = parent;
  z->live.prev = z->live.next = &z->live;
  z->granularity = granularity;
  z->can_free = can_free;
  z->is_default = is_default;
}

}  // namespace

extern "C" {

KXZone *KXDefaultMallocZone(void) {
  static Zone *z = [] {
    auto *d = new Zone;
    init_zone(d, nullptr, 0, true, true);
    d->name = strdup("default");
    return d;
  }();
  return z;
}

KXZone *KXCreateChildZone(KXZone *parent, size_t startSize, size_t granularity, int canFree) {
  auto *z = new Zone;
  init_zone(z, static_cast<Zone *>(parent ? parent : KXDefaultMallocZone()), granularity, canFree != 0, false);
  return z;
}

void KXMergeZone(KXZone *zone) {
  auto *z = static_cast<Zone *>(zone);
  if (!z || z->is_default) return;
  {
    std::lock_guard<std::mutex> g(zone_lock());
    while (z->live.next != &z->live) {
      BlockHeader *h = z->live.next;
      unlink_locked(h);
      link_locked(z->parent, h);
    }
  }
  free(const_cast<char *>(z->name));
  delete z;
}

void KXNameZone(KXZone *zone, const char *name) {
  if (!zone) return;
  char *copy = name ? strdup(name) : nullptr;
  free(const_cast<char *>(zone->name));
  zone->name = copy;
}

void *KXZoneMalloc(KXZone *zone, size_t size) { return zone->malloc(zone, size); }

void *KXZoneCalloc(KXZone *zone, size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  void *p = zone->malloc(zone, count * size);
  if (p) memset(p, 0, count * size);
  return p;
}

void *KXZoneRealloc(KXZone *zone, void *block, size_t size) { return zone->realloc(zone, block, size); }
void KXZoneFree(KXZone *zone, void *block) { zone->free(zone, block); }
void KXDestroyZone(KXZone *zone) { zone->destroy(zone); }

KXZone *KXZoneFromPtr(const void *ptr) {
  if (!ptr) return nullptr;
  std::lock_guard<std::mutex> g(zone_lock());
  if (!live_blocks().count(ptr)) return nullptr;
  return header_of(const_cast<void *>(ptr))->zone;
}

void KXZoneFreeBlock(void *block) {
  if (KXZone *z = KXZoneFromPtr(block)) z->free(z, block);
}

size_t _KXZoneBlockCount(KXZone *zone) {
  auto *z = static_cast<Zone *>(zone);
  std::lock_guard<std::mutex> g(zone_lock());
  size_t n = 0;
  for (BlockHeader *h = z->live.next; h != &z->live; h = h->next) n++;
  return n;
}

}  // extern "C"
