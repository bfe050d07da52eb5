// Allocation zones of the older system library. A zone record starts with
// its four operations, each taking the zone first; every block knows its
// zone. Child zones get their blocks from their parent and can be merged
// back into it.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct KXZone {
  void *(*realloc)(KXZone *zone, void *block, size_t size);
  void *(*malloc)(KXZone *zone, size_t size);
  void (*free)(KXZone *zone, void *block);
  void (*destroy)(KXZone *zone);
  const char *name;  // owned by the zone; null until named
};

extern "C" {
KXZone *KXDefaultMallocZone(void);
// A new zone whose blocks come from `parent`. When `canFree` is 0, freeing a
// block does nothing: the zone's blocks go when it is destroyed.
KXZone *KXCreateChildZone(KXZone *parent, size_t startSize, size_t granularity, int canFree);
// The zone's live blocks now belong to its parent; the zone record is gone.
void KXMergeZone(KXZone *zone);
void KXNameZone(KXZone *zone, const char *name);
void *KXZoneMalloc(KXZone *zone, size_t size);
void *KXZoneCalloc(KXZone *zone, size_t count, size_t size);
void *KXZoneRealloc(KXZone *zone, void *block, size_t size);
void KXZoneFree(KXZone *zone, void *block);
void KXDestroyZone(KXZone *zone);
// The zone that owns a block, or null for anything that is not a live zone
// block (static data, stack, memory from elsewhere).
KXZone *KXZoneFromPtr(const void *ptr);
// Frees a block through the zone that owns it; null and foreign pointers are
// ignored.
void KXZoneFreeBlock(void *block);
// Number of live blocks of a zone (for tests and debugging).
size_t _KXZoneBlockCount(KXZone *zone);
}
