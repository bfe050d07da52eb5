// Map tables: linear probing over key/value pairs, a key of KX_MAPNOTAKEY
// marking an empty slot (so a null key can be stored).
#include <string.h>

#include "platform/kx/KXHashTable.h"
#include "platform/kx/KXTableSizing.h"
#include "platform/objc/objc-msg.h"

namespace {

using kx_table::capacity_for;
using kx_table::mix;

// As with the hash tables, the mask needs nbBuckets to be a power of two.
unsigned home_slot(KXMapTable *t, const void *key) {
  return mix(t->proto.hash(t, key)) & (t->nbBuckets - 1);
}

bool empty(const KXMapPair &p) { return p.key == KX_MAPNOTAKEY; }

// Answers the slot of the equal key, or the empty slot where it would go. The stored key is the
// first argument of isEqual, and the loop relies on at least one empty slot.
unsigned find_slot(KXMapTable *t, const void *key) {
  unsigned i = home_slot(t, key);
  for (;;) {
    KXMapPair &p = t->buckets[i];
    if (empty(p) || t->proto.isEqual(t, p.key, key)) return i;
    i = (i + 1) & (t->nbBuckets - 1);
  }
}

KXMapPair *new_buckets(KXZone *zone, unsigned n) {
  auto *b = static_cast<KXMapPair *>(KXZoneMalloc(zone, n * sizeof(KXMapPair)));
  // Each slot is marked by hand because zeroed memory would read as stored null keys.
  for (unsigned i = 0; i < n; i++) b[i] = {KX_MAPNOTAKEY, nullptr};
  return b;
}

// Pairs move whole, so keys and values keep their identity, but pointers and references into the
// old buckets are dead afterwards.
void grow(KXMapTable *t) {
  KXMapPair *old = t->buckets;
  unsigned old_n = t->nbBuckets;
  t->nbBuckets = old_n * 2;
  t->buckets = new_buckets(t->zone, t->nbBuckets);
  for (unsigned i = 0; i < old_n; i++)
    if (!empty(old[i])) t->buckets[find_slot(t, old[i].key)] = old[i];
  KXZoneFree(t->zone, old);
}

void remove_at(KXMapTable *t, unsigned i) {
  unsigned mask = t->nbBuckets - 1;
  t->buckets[i] = {KX_MAPNOTAKEY, nullptr};
  for (unsigned j = (i + 1) & mask; !empty(t->buckets[j]); j = (j + 1) & mask) {
    unsigned home = home_slot(t, t->buckets[j].key);
    // Distances are masked so that the test also holds across the end of the array. With mask 7, a
    // hole at 6 and a pair at 1, home 6 gives 3 >= 3 and the pair moves; home 7 gives 2 >= 3 and
    // it stays, since slot 6 lies before its home.
    if (((j - home) & mask) >= ((j - i) & mask)) {
      t->buckets[i] = t->buckets[j];
      t->buckets[j] = {KX_MAPNOTAKEY, nullptr};
      i = j;
    }
  }
  t->count--;
}

unsigned ptr_hash(KXMapTable *, const void *key) { return unsigned(uintptr_t(key)) >> 2; }
int ptr_equal(KXMapTable *, const void *a, const void *b) { return a == b; }
unsigned str_hash(KXMapTable *, const void *key) { return KXStrHash(nullptr, key); }
int str_equal(KXMapTable *, const void *a, const void *b) { return KXStrIsEqual(nullptr, a, b); }
void no_free(KXMapTable *, void *, void *) {}

// Equal keys must answer equal hashes, or a look-up starts in another run and misses the stored
// pair. The selector is registered once, on the first call.
unsigned object_hash(KXMapTable *, const void *key) {
  static SEL hash = sel_registerName("hash");
  return objc_msgSend<unsigned>(static_cast<id>(const_cast<void *>(key)), hash);
}
int object_equal(KXMapTable *, const void *a, const void *b) {
  static SEL is_equal = sel_registerName("isEqual:");
  // Identity is settled without a message, so a key matches itself whatever its isEqual: answers.
  if (a == b) return 1;
  return objc_msgSend<BOOL>(static_cast<id>(const_cast<void *>(a)), is_equal, static_cast<id>(const_cast<void *>(b)));
}

}  // namespace

extern "C" {

const KXMapTablePrototype KXPtrValueMapPrototype = {ptr_hash, ptr_equal, no_free, 0};
const KXMapTablePrototype KXStrValueMapPrototype = {str_hash, str_equal, no_free, 0};
const KXMapTablePrototype KXObjectMapPrototype = {object_hash, object_equal, no_free, 0};

KXMapTable *KXCreateMapTableFromZone(KXMapTablePrototype prototype, unsigned capacity, KXZone *zone) {
  if (!zone) zone = KXDefaultMallocZone();
  auto *t = static_cast<KXMapTable *>(KXZoneCalloc(zone, 1, sizeof(KXMapTable)));
  t->proto = prototype;
  // Each missing callback is replaced on its own, so a prototype may supply just some of them.
  if (!t->proto.hash) t->proto.hash = ptr_hash;
  if (!t->proto.isEqual) t->proto.isEqual = ptr_equal;
  if (!t->proto.free) t->proto.free = no_free;
  // Refers to the copy inside this table, not to the caller's prototype.
  t->prototype = &t->proto;
  t->zone = zone;
  t->nbBuckets = capacity_for(capacity);
  t->buckets = new_buckets(zone, t->nbBuckets);
  return t;
}

KXMapTable *KXCreateMapTable(KXMapTablePrototype prototype, unsigned capacity) {
  return KXCreateMapTableFromZone(prototype, capacity, nullptr);
}

// Null is answered for a new key, for the reserved key, which is not stored, and also when the
// replaced value was itself null.
void *KXMapInsert(KXMapTable *t, const void *key, const void *value) {
  if (key == KX_MAPNOTAKEY) return nullptr;
  unsigned i = find_slot(t, key);
  KXMapPair &p = t->buckets[i];
  if (!empty(p)) {
    const void *old = p.value;
    p.value = value;
    return const_cast<void *>(old);
  }
  p = {key, value};
  // Growth comes after the pair is written, since grow frees the array that p refers into. With 8
  // slots, the seventh pair triggers it.
  if (++t->count * 4 > t->nbBuckets * 3) grow(t);
  return nullptr;
}

// A stored null value and a missing key both give null; KXMapMember tells them apart.
void *KXMapGet(KXMapTable *t, const void *key) {
  void *value = nullptr;
  return KXMapMember(t, key, &value) == KX_MAPNOTAKEY ? nullptr : value;
}

// When the key is missing, *value is left untouched, which is why KXMapGet starts from null.
void *KXMapMember(KXMapTable *t, const void *key, void **value) {
  if (key == KX_MAPNOTAKEY) return KX_MAPNOTAKEY;
  KXMapPair &p = t->buckets[find_slot(t, key)];
  if (empty(p)) return KX_MAPNOTAKEY;
  if (value) *value = const_cast<void *>(p.value);
  return const_cast<void *>(p.key);
}

void *KXMapRemove(KXMapTable *t, const void *key) {
  if (key == KX_MAPNOTAKEY) return nullptr;
  unsigned i = find_slot(t, key);
  if (empty(t->buckets[i])) return nullptr;
  // Read before remove_at, which clears the slot and may shift another pair into it.
  void *value = const_cast<void *>(t->buckets[i].value);
  remove_at(t, i);
  return value;
}

unsigned KXCountMapTable(KXMapTable *t) { return t->count; }

void KXResetMapTable(KXMapTable *t) {
  for (unsigned i = 0; i < t->nbBuckets; i++) {
    // The pair is copied and its slot emptied first, so the callback gets the key and value after
    // the table has let go of them.
    KXMapPair p = t->buckets[i];
    if (empty(p)) continue;
    t->buckets[i] = {KX_MAPNOTAKEY, nullptr};
    t->proto.free(t, const_cast<void *>(p.key), const_cast<void *>(p.value));
  }
  t->count = 0;
}

// The reset must come first, since it reads the buckets and calls the free callback; the record
// goes last because it holds the zone.
void KXFreeMapTable(KXMapTable *t) {
  KXResetMapTable(t);
  KXZoneFree(t->zone, t->buckets);
  KXZoneFree(t->zone, t);
}

KXMapState KXInitMapState(KXMapTable *t) { return KXMapState{int(t->nbBuckets)}; }

// The index counts down from nbBuckets, so 8 slots are visited as 7 to 0, and calls after the end
// keep answering 0. Inserting or removing during the walk can move pairs past it.
int KXNextMapState(KXMapTable *t, KXMapState *state, const void **key, const void **value) {
  while (state->index > 0) {
    KXMapPair &p = t->buckets[--state->index];
    if (empty(p)) continue;
    if (key) *key = p.key;
    if (value) *value = p.value;
    return 1;
  }
  return 0;
}

}  // extern "C"
