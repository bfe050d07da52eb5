// Hash tables with linear probing and backward-shift deletion: no tombstones,
// so look-ups stay short after many removals. The table grows to keep at most
// three quarters of its slots in use.
#include "platform/kx/KXHashTable.h"
#include "platform/kx/KXTableSizing.h"

#include <string.h>

namespace {

using kx_table::capacity_for;
using kx_table::mix;

void **slots(KXHashTable *t) { return static_cast<void **>(t->buckets); }

// The mask replaces a modulo, which works only while nbBuckets is a power of two.
unsigned home_slot(KXHashTable *t, const void *data) {
  return mix(t->proto.hash(t->info, data)) & (t->nbBuckets - 1);
}

// Index of the slot holding an element equal to `data`, or of the empty slot
// where it would go.
unsigned find_slot(KXHashTable *t, const void *data) {
  // The probe ends only because an empty slot exists; KXHashInsert keeps that true by growing
  // above three quarters full.
  unsigned i = home_slot(t, data);
  for (;;) {
    void *e = slots(t)[i];
    if (!e || t->proto.isEqual(t->info, e, data)) return i;
    i = (i + 1) & (t->nbBuckets - 1);
  }
}

// Doubles the slots and places each element anew, since its home slot depends on the table size.
// Both nbBuckets and buckets must be switched before the loop, because find_slot reads them from
// the table.
void grow(KXHashTable *t) {
  void **old = slots(t);
  unsigned old_n = t->nbBuckets;
  t->nbBuckets = old_n * 2;
  t->buckets = KXZoneCalloc(t->zone, t->nbBuckets, sizeof(void *));
  for (unsigned i = 0; i < old_n; i++)
    if (old[i]) slots(t)[find_slot(t, old[i])] = old[i];
  KXZoneFree(t->zone, old);
}

void remove_at(KXHashTable *t, unsigned i) {
  unsigned mask = t->nbBuckets - 1;
  slots(t)[i] = nullptr;
  // Pull later members of the same run back so no gap breaks a probe.
  for (unsigned j = (i + 1) & mask; slots(t)[j]; j = (j + 1) & mask) {
    unsigned home = home_slot(t, slots(t)[j]);
    // An element may fill the hole at i only if its home is not after i on the cyclic path to j.
    // With mask 7, i = 2 and j = 4, home 1 gives 3 >= 2 and moves, while home 3 gives 1 >= 2 and
    // stays; moved to slot 2 it would lie before its home and never be found.
    bool movable = ((j - home) & mask) >= ((j - i) & mask);
    if (movable) {
      slots(t)[i] = slots(t)[j];
      slots(t)[j] = nullptr;
      i = j;
    }
  }
  t->count--;
}

}  // namespace

extern "C" {

// The shift drops the two low bits, which are zero in 4-byte aligned pointers: 0x1000 and 0x1004
// give 0x400 and 0x401.
unsigned KXPtrHash(const void *, const void *data) { return unsigned(uintptr_t(data)) >> 2; }
int KXPtrIsEqual(const void *, const void *a, const void *b) { return a == b; }
unsigned KXStrHash(const void *, const void *data) {
  unsigned h = 0;
  // For "ab" this gives 97 * 31 + 98 = 3105; overflow simply wraps.
  for (const unsigned char *s = static_cast<const unsigned char *>(data); *s; s++) h = h * 31 + *s;
  return h;
}
int KXStrIsEqual(const void *, const void *a, const void *b) {
  return a == b || strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}
void KXNoFree(const void *, void *) {}

const KXHashTablePrototype KXPtrPrototype = {KXPtrHash, KXPtrIsEqual, KXNoFree, 0};
const KXHashTablePrototype KXStrPrototype = {KXStrHash, KXStrIsEqual, KXNoFree, 0};

KXHashTable *KXCreateHashTableFromZone(KXHashTablePrototype prototype, unsigned capacity, const void *info,
                                       KXZone *zone) {
  if (!zone) zone = KXDefaultMallocZone();
  auto *t = static_cast<KXHashTable *>(KXZoneCalloc(zone, 1, sizeof(KXHashTable)));
  t->proto = prototype;
  // Null callbacks fall back to pointer identity and no freeing, so the other functions call them
  // without a check.
  if (!t->proto.hash) t->proto.hash = KXPtrHash;
  if (!t->proto.isEqual) t->proto.isEqual = KXPtrIsEqual;
  if (!t->proto.free) t->proto.free = KXNoFree;
  // Points into the table's own record, so a bytewise copy of the table would still refer to the
  // first one.
  t->prototype = &t->proto;
  t->info = info;
  t->zone = zone;
  t->nbBuckets = capacity_for(capacity);
  t->buckets = KXZoneCalloc(zone, t->nbBuckets, sizeof(void *));
  return t;
}

KXHashTable *KXCreateHashTable(KXHashTablePrototype prototype, unsigned capacity, const void *info) {
  return KXCreateHashTableFromZone(prototype, capacity, info, nullptr);
}

void *KXHashInsert(KXHashTable *t, const void *data) {
  // Null marks an empty slot and so cannot be an element.
  if (!data) return nullptr;
  unsigned i = find_slot(t, data);
  void *old = slots(t)[i];
  slots(t)[i] = const_cast<void *>(data);
  if (old) return old;
  // With 8 slots the sixth element gives 24 > 24 and stays; the seventh gives 28 > 24 and doubles
  // the table to 16.
  if (++t->count * 4 > t->nbBuckets * 3) grow(t);
  return nullptr;
}

void *KXHashGet(KXHashTable *t, const void *data) { return data ? slots(t)[find_slot(t, data)] : nullptr; }
int KXHashMember(KXHashTable *t, const void *data) { return KXHashGet(t, data) != nullptr; }

void *KXHashRemove(KXHashTable *t, const void *data) {
  if (!data) return nullptr;
  unsigned i = find_slot(t, data);
  void *e = slots(t)[i];
  if (e) remove_at(t, i);
  return e;
}

unsigned KXCountHashTable(KXHashTable *t) { return t->count; }

void KXResetHashTable(KXHashTable *t) {
  for (unsigned i = 0; i < t->nbBuckets; i++) {
    if (void *e = slots(t)[i]) {
      // Emptied before the callback runs, so the slot no longer refers to an element being freed.
      slots(t)[i] = nullptr;
      t->proto.free(t->info, e);
    }
  }
  t->count = 0;
}

void KXFreeHashTable(KXHashTable *t) {
  KXResetHashTable(t);
  KXZoneFree(t->zone, t->buckets);
  KXZoneFree(t->zone, t);
}

KXHashState KXInitHashState(KXHashTable *t) { return KXHashState{int(t->nbBuckets), 0}; }

// Walks the slots from the highest down to 0, so the order follows the hashes. The table must not
// change during a walk: growth places elements anew, and a removal can shift an unvisited one into
// a slot already passed.
int KXNextHashState(KXHashTable *t, KXHashState *state, void **data) {
  while (state->i > 0) {
    void *e = slots(t)[--state->i];
    if (e) {
      *data = e;
      return 1;
    }
  }
  return 0;
}

}  // extern "C"
