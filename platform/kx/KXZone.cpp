// Zones. Every block carries a header naming its zone and linking it into
// the zone's list of live blocks (merging a zone walks that list). Small
// blocks are slots of the zones' own chunks, whose table tells KXZoneFromPtr
// whether a pointer is a live slot; large blocks come from the C allocator
// and are kept in an open-addressing set of addresses. Either way a pointer
// that is not a zone block answers null without reading memory that is not
// ours, and no block costs an allocation besides its own. All zone state is
// guarded by one spin lock that costs a single atomic exchange when nobody
// else holds it.
#include "platform/kx/KXZone.h"

#include <sched.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

// Small blocks come from the zones' own chunks, except where the C allocator
// must see every block (sanitizer builds, to keep heap errors detectable) and
// where the chunk table would not cover the address space.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_ZONE_BLOCKS_FROM_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KX_ZONE_BLOCKS_FROM_MALLOC) || UINTPTR_MAX != 0xFFFFFFFFu
#define KX_SMALL_BLOCKS_FROM_CHUNKS 0
#else
#define KX_SMALL_BLOCKS_FROM_CHUNKS 1
#endif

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

// Guards every zone's list of blocks and the set of live blocks. Zone calls
// hold it for a few dozen instructions, so waiting spins and then yields.
class ZoneLock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) wait_until_free();
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  __attribute__((noinline)) void wait_until_free() {
    for (int spins = 0; held_.load(std::memory_order_relaxed); spins++) {
      if (spins >= 64) sched_yield();
      else __builtin_ia32_pause();
    }
  }
  std::atomic<bool> held_{false};
};

constinit ZoneLock zone_lock;  // constant-initialised: usable before any constructor runs

struct LockGuard {
  LockGuard() { zone_lock.lock(); }
  ~LockGuard() { zone_lock.unlock(); }
  LockGuard(const LockGuard &) = delete;
  LockGuard &operator=(const LockGuard &) = delete;
};

// Set of live block addresses: open addressing with linear probing. Removed
// entries become tombstones so probe chains stay intact; the table is rebuilt
// (out of line) when live entries and tombstones fill three quarters of it.
class BlockSet {
 public:
  bool contains(const void *p) const {
    if (!slots_) return false;
    for (size_t i = home(p);; i = (i + 1) & mask_) {
      if (slots_[i] == p) return true;
      if (slots_[i] == kEmpty) return false;
    }
  }
  // False when the table could not grow; the set is unchanged then.
  bool insert(const void *p) {
    if (!reserve_one()) return false;
    put(p);
    return true;
  }
  // Makes room for one more address, so that the next put cannot fail.
  bool reserve_one() { return (used_ + 1) * 4 <= capacity() * 3 || rebuild(); }
  void put(const void *p) {
    size_t i = home(p);
    while (slots_[i] != kEmpty && slots_[i] != tombstone()) i = (i + 1) & mask_;
    if (slots_[i] == kEmpty) used_++;
    slots_[i] = p;
    live_++;
  }
  void erase(const void *p) {
    if (!slots_) return;
    for (size_t i = home(p);; i = (i + 1) & mask_) {
      if (slots_[i] == p) {
        // An entry that ends its probe chain can simply become empty.
        if (slots_[(i + 1) & mask_] == kEmpty) {
          slots_[i] = kEmpty;
          used_--;
        } else {
          slots_[i] = tombstone();
        }
        live_--;
        return;
      }
      if (slots_[i] == kEmpty) return;
    }
  }

 private:
  static constexpr const void *kEmpty = nullptr;
  // Never a block address: blocks are 16-byte aligned.
  static const void *tombstone() { return reinterpret_cast<const void *>(uintptr_t(1)); }

  size_t capacity() const { return slots_ ? mask_ + 1 : 0; }
  size_t home(const void *p) const {
    // Blocks are 16-byte aligned; the multiplier spreads neighbouring blocks.
    return ((reinterpret_cast<uintptr_t>(p) >> 4) * uintptr_t(0x9E3779B1u)) & mask_;
  }

  // Rehashes the live entries into a table kept at most half full.
  __attribute__((noinline)) bool rebuild() {
    size_t cap = 64;
    while (cap < (live_ + 1) * 2) cap *= 2;
    auto *fresh = static_cast<const void **>(calloc(cap, sizeof(void *)));
    if (!fresh) return false;
    const void **old = slots_;
    size_t old_cap = capacity();
    slots_ = fresh;
    mask_ = cap - 1;
    used_ = live_;
    for (size_t i = 0; i < old_cap; i++) {
      const void *p = old[i];
      if (p == kEmpty || p == tombstone()) continue;
      size_t j = home(p);
      while (slots_[j] != kEmpty) j = (j + 1) & mask_;
      slots_[j] = p;
    }
    free(old);
    return true;
  }

  const void **slots_ = nullptr;
  size_t mask_ = 0;
  size_t live_ = 0;  // addresses in the table
  size_t used_ = 0;  // addresses plus tombstones
};

constinit BlockSet live_blocks;  // constant-initialised, like the lock

// Chunks of 64 KiB, each cut into equal slots of one size class; a slot is a
// block header followed by the block. One byte per 64 KiB of the 32-bit
// address space names each chunk's class, so telling a live small block from
// any other pointer reads only the table and our own chunks. Chunks are kept
// for reuse, never returned to the C allocator.
class SlotChunks {
 public:
  static constexpr size_t kChunkSize = size_t(1) << 16;
  static constexpr size_t kLargestBlock = 256 - sizeof(BlockHeader);

  // The size class for a block of `size` bytes, or -1 for a large block.
  static int class_for(size_t size) {
    if (!KX_SMALL_BLOCKS_FROM_CHUNKS || size > kLargestBlock) return -1;
    return kClassOfUnits[(size + sizeof(BlockHeader) + 15) / 16];
  }
  bool owns(const void *p) const { return chunk_class_[index_of(p)] != 0; }
  size_t capacity_of(const BlockHeader *h) const {
    return kSlotSizes[chunk_class_[index_of(h)] - 1] - sizeof(BlockHeader);
  }
  // A free slot of class `cls`, or null when no chunk can be had.
  BlockHeader *take(int cls) {
    if (!free_[cls] && !add_chunk(cls)) return nullptr;
    BlockHeader *h = free_[cls];
    free_[cls] = h->next;
    return h;
  }
  void give_back(BlockHeader *h) {
    int cls = chunk_class_[index_of(h)] - 1;
    h->magic = 0;
    h->next = free_[cls];
    free_[cls] = h;
  }
  // The header of the live small block that starts at `p`, or null when `p`
  // is in a chunk but is not the start of a live block.
  BlockHeader *live_block_at(const void *p) const {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    size_t slot = kSlotSizes[chunk_class_[index_of(p)] - 1];
    size_t offset = a & (kChunkSize - 1);
    if (offset % slot != sizeof(BlockHeader) || offset / slot >= kChunkSize / slot) return nullptr;
    auto *h = reinterpret_cast<BlockHeader *>(a - sizeof(BlockHeader));
    return h->magic == kBlockMagic ? h : nullptr;
  }

 private:
  static constexpr size_t kClasses = 7;
  static constexpr size_t kSlotSizes[kClasses] = {32, 48, 64, 96, 128, 192, 256};
  // Slot size in 16-byte units -> the smallest class that holds it.
  static constexpr int8_t kClassOfUnits[17] = {0, 0, 0, 1, 2, 3, 3, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};

  static size_t index_of(const void *p) { return (reinterpret_cast<uintptr_t>(p) >> 16) & 0xFFFF; }

  __attribute__((noinline)) bool add_chunk(int cls) {
    auto *chunk = static_cast<char *>(aligned_alloc(kChunkSize, kChunkSize));
    if (!chunk) return false;
    chunk_class_[index_of(chunk)] = uint8_t(cls + 1);
    size_t slot = kSlotSizes[cls];
    for (size_t n = kChunkSize / slot; n-- > 0;) give_back(reinterpret_cast<BlockHeader *>(chunk + n * slot));
    return true;
  }

  uint8_t chunk_class_[1 << 16] = {};  // class + 1; 0 where there is no chunk
  BlockHeader *free_[kClasses] = {};
};

constinit SlotChunks small_blocks;

BlockHeader *header_of(void *block) { return static_cast<BlockHeader *>(block) - 1; }
void *block_of(BlockHeader *h) { return h + 1; }

void link_locked(Zone *z, BlockHeader *h) {
  h->zone = z;
  h->magic = kBlockMagic;
  h->prev = &z->live;
  h->next = z->live.next;
  z->live.next->prev = h;
  z->live.next = h;
}

// False when the set of live blocks could not grow; nothing is linked then.
bool register_locked(Zone *z, BlockHeader *h) {
  if (!live_blocks.insert(block_of(h))) return false;
  link_locked(z, h);
  return true;
}

void unlink_locked(BlockHeader *h) {
  h->prev->next = h->next;
  h->next->prev = h->prev;
}

void unregister_locked(BlockHeader *h) {
  unlink_locked(h);
  live_blocks.erase(block_of(h));
}

void *small_block_malloc(Zone *z, int cls) {
  LockGuard g;
  BlockHeader *h = small_blocks.take(cls);
  if (!h) return nullptr;
  link_locked(z, h);
  return block_of(h);
}

void *zone_malloc(KXZone *zone, size_t size) {
  int cls = SlotChunks::class_for(size);
  if (cls >= 0) return small_block_malloc(static_cast<Zone *>(zone), cls);
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto *h = static_cast<BlockHeader *>(malloc(sizeof(BlockHeader) + size));
  if (!h) return nullptr;
  LockGuard g;
  if (!register_locked(static_cast<Zone *>(zone), h)) {
    free(h);
    return nullptr;
  }
  return block_of(h);
}

void release_block_locked(BlockHeader *h) {
  if (small_blocks.owns(h)) {
    unlink_locked(h);
    small_blocks.give_back(h);
    return;
  }
  unregister_locked(h);
  h->magic = 0;
  free(h);
}

void zone_free(KXZone *zone, void *block) {
  if (!block) return;
  auto *z = static_cast<Zone *>(zone);
  if (!z->can_free) return;
  LockGuard g;
  release_block_locked(header_of(block));
}

// A small block keeps its slot while the new size fits; otherwise it moves
// to a new block of the same zone and its slot is freed.
void *small_block_realloc(void *block, size_t size) {
  BlockHeader *old = header_of(block);
  size_t capacity = small_blocks.capacity_of(old);
  if (size <= capacity) return block;
  Zone *owner;
  {
    LockGuard g;
    owner = static_cast<Zone *>(old->zone);
  }
  void *moved = zone_malloc(owner, size);
  if (!moved) return nullptr;
  memcpy(moved, block, capacity);
  LockGuard g;
  release_block_locked(old);
  return moved;
}

// The zone of a live block, or null for any other pointer.
KXZone *zone_of_locked(const void *ptr) {
  if (small_blocks.owns(ptr)) {
    BlockHeader *h = small_blocks.live_block_at(ptr);
    return h ? h->zone : nullptr;
  }
  if (!live_blocks.contains(ptr)) return nullptr;
  return header_of(const_cast<void *>(ptr))->zone;
}

void *zone_realloc(KXZone *zone, void *block, size_t size) {
  if (!block) return zone_malloc(zone, size);
  if (small_blocks.owns(block)) return small_block_realloc(block, size);
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  LockGuard g;
  // Room for the new address first: once the C allocator has moved the block
  // there is no way back.
  if (!live_blocks.reserve_one()) return nullptr;
  BlockHeader *old = header_of(block);
  Zone *owner = static_cast<Zone *>(old->zone);
  unlink_locked(old);
  auto *h = static_cast<BlockHeader *>(realloc(old, sizeof(BlockHeader) + size));
  if (!h) {
    link_locked(owner, old);
    return nullptr;
  }
  link_locked(owner, h);
  if (h != old) {
    live_blocks.erase(block);
    live_blocks.put(block_of(h));
  }
  return block_of(h);
}

void free_all_blocks_locked(Zone *z) {
  while (z->live.next != &z->live) release_block_locked(z->live.next);
}

void zone_destroy(KXZone *zone) {
  auto *z = static_cast<Zone *>(zone);
  if (z->is_default) return;
  {
    LockGuard g;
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

// The default zone is a constant-initialised static: asking for it costs
// no guard check. Its first name is static text, never freed.
constexpr const char kDefaultZoneName[] = "default";
constinit Zone default_zone = {
    {zone_realloc, zone_malloc, zone_free, zone_destroy, kDefaultZoneName},
    nullptr,
    {nullptr, &default_zone.live, &default_zone.live, 0},
    0,
    true,
    true};

}  // namespace

extern "C" {

KXZone *KXDefaultMallocZone(void) { return &default_zone; }

KXZone *KXCreateChildZone(KXZone *parent, size_t startSize, size_t granularity, int canFree) {
  auto *z = new Zone;
  init_zone(z, static_cast<Zone *>(parent ? parent : KXDefaultMallocZone()), granularity, canFree != 0, false);
  return z;
}

void KXMergeZone(KXZone *zone) {
  auto *z = static_cast<Zone *>(zone);
  if (!z || z->is_default) return;
  {
    LockGuard g;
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
  if (zone->name != kDefaultZoneName) free(const_cast<char *>(zone->name));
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
  LockGuard g;
  return zone_of_locked(ptr);
}

void KXZoneFreeBlock(void *block) {
  if (!block) return;
  zone_lock.lock();
  KXZone *z = zone_of_locked(block);
  // Our own free is done here, under the lock already held; a zone whose
  // free was replaced gets the call.
  if (z && z->free == zone_free) {
    if (static_cast<Zone *>(z)->can_free) release_block_locked(header_of(block));
    z = nullptr;
  }
  zone_lock.unlock();
  if (z) z->free(z, block);
}

size_t _KXZoneBlockCount(KXZone *zone) {
  auto *z = static_cast<Zone *>(zone);
  LockGuard g;
  size_t n = 0;
  for (BlockHeader *h = z->live.next; h != &z->live; h = h->next) n++;
  return n;
}

}  // extern "C"
