// Map tables with open addressing and linear probing over 2^k - 1 slots of
// (key, value). An empty slot holds the key call-backs' notAKeyMarker.
//
// A new pair takes its home slot and pushes the rest of the run one slot on,
// so the newest key of a run is found first. Removal takes the whole run out
// and places its other pairs again, leaving no deleted markers behind.
// Every walk over a run also stops when it comes back to where it started,
// so a table whose keys fill every slot still answers a miss.
#include "ondrel/collections/KRMapTable.h"

#include <string.h>

#include <mutex>

#include "ondrel/collections/KRHashTable.h"
#include "ondrel/collections/KRTablePrivate.h"
#include "ondrel/runtime/KRLog.h"

using namespace kr_tables;

namespace {

struct MapCallBacks {
  KRMapTableKeyCallBacks keys;
  KRMapTableValueCallBacks values;
};
// Records are hashed as words and compared with memcmp, so there must be no padding. Nine words in
// 36 bytes also ties the code to 4-byte pointers.
static_assert(sizeof(MapCallBacks) == 36, "a map call-back record is nine words");

// A pair is stored by its two untyped words. When the key is the marker the slot is empty and its
// value means nothing.
struct Slot {
  const void *key;
  const void *value;
};

}  // namespace

// The struct and its slot array both come from zone. The call-back record does not: it belongs to
// the registry and is shared by tables made with identical call-backs.
struct _KRMapTable {
  const MapCallBacks *callBacks;  // the shared interned copy
  unsigned count;
  unsigned nbBuckets;
  Slot *buckets;
  KRZone *zone;
  unsigned bits;  // nbBuckets is 2^bits - 1
};

namespace {

const void *marker(KRMapTable *t) { return t->callBacks->keys.notAKeyMarker; }
// Compares with the marker by identity, never through isEqual, so a key call-back is not handed an
// empty slot's marker as a stored key.
bool is_empty(KRMapTable *t, const Slot &s) { return s.key == marker(t); }
// Probing wraps round: with 7 slots, slot 6 is followed by slot 0.
unsigned next_slot(KRMapTable *t, unsigned i) { return i + 1 == t->nbBuckets ? 0 : i + 1; }
unsigned previous_slot(KRMapTable *t, unsigned i) { return i == 0 ? t->nbBuckets - 1 : i - 1; }

unsigned home_of(KRMapTable *t, const void *key) {
  unsigned h = t->callBacks->keys.hash ? t->callBacks->keys.hash(t, key) : unsigned(uintptr_t(key));
  return bucket_index(h, t->nbBuckets, t->bits);
}

// Whether the stored key matches the sought one; identity first, and the
// stored key is the receiver of isEqual.
bool matches(KRMapTable *t, const void *stored, const void *sought) {
  return stored == sought || (t->callBacks->keys.isEqual && t->callBacks->keys.isEqual(t, stored, sought));
}

// Each slot is written by hand because the marker need not be zero; zeroed memory would read as 0
// keys in a table whose marker is 0x80000000.
Slot *new_slots(KRZone *zone, const void *notAKey, unsigned n) {
  auto *slots = static_cast<Slot *>(KRZoneMalloc(zone, n * sizeof(Slot)));
  for (unsigned i = 0; i < n; i++) slots[i] = {notAKey, nullptr};
  return slots;
}

void retain_pair(KRMapTable *t, const Slot &s) {
  if (t->callBacks->keys.retain) t->callBacks->keys.retain(t, s.key);
  if (t->callBacks->values.retain) t->callBacks->values.retain(t, s.value);
}
void release_pair(KRMapTable *t, const Slot &s) {
  if (t->callBacks->keys.release) t->callBacks->keys.release(t, const_cast<void *>(s.key));
  if (t->callBacks->values.release) t->callBacks->values.release(t, const_cast<void *>(s.value));
}

id key_text(KRMapTable *t, const void *key) { return describe_item(t->callBacks->keys.describe, t, key); }
id value_text(KRMapTable *t, const void *value) { return describe_item(t->callBacks->values.describe, t, value); }

// Index of the slot holding a key equal to `key`, or KRNotFound.
unsigned find(KRMapTable *t, const void *key) {
  const Slot *slots = t->buckets;
  const void *notAKey = marker(t);
  auto isEqual = t->callBacks->keys.isEqual;
  // The walk relies on a run having no holes: a key lies between its home slot and the next empty
  // one, so the first empty slot proves a miss.
  unsigned home = home_of(t, key), i = home, n = t->nbBuckets;
  do {
    const void *stored = slots[i].key;
    // Seeking the marker itself lands here on an empty slot and must count as a miss, not as a
    // find.
    if (stored == key) return stored == notAKey ? KRNotFound : i;
    if (stored == notAKey) break;
    if (isEqual && isEqual(t, stored, key)) return i;
    i = i + 1 == n ? 0 : i + 1;
  } while (i != home);
  return KRNotFound;
}

// Re-placement moves pairs the table already owns (rehash, removal): no
// retain, no release.
enum class Insertion { Replace, Insert, KnownAbsent, IfAbsent };

// insert and rehash call each other: insert grows a crowded table, and rehash places the old pairs
// through insert.
void rehash(KRMapTable *t);

// Handles a key that is already stored. The stored key stays in every mode, and the caller's equal
// key is neither stored nor retained.
void *insert_present(KRMapTable *t, Slot &s, const void *value, Insertion mode) {
  switch (mode) {
    case Insertion::Insert:
      if (s.value != value) {
        const void *old = s.value;
        s.value = value;
        // The new value is retained before the old one is released, in case letting go of the old
        // value would also end the new one.
        if (t->callBacks->values.retain) t->callBacks->values.retain(t, value);
        if (t->callBacks->values.release) t->callBacks->values.release(t, const_cast<void *>(old));
      }
      return nullptr;
    case Insertion::KnownAbsent:
      KRRaise(KRInvalidArgumentException,
              KRSTR("*** KRMapInsertKnownAbsent item already in table: {key = %@; value = %@}"), key_text(t, s.key),
              value_text(t, s.value));
    // Both modes change nothing and answer the stored key. For Replace, insert has left its placed
    // flag false, which tells rehash that the pair was left out.
    case Insertion::IfAbsent:
    case Insertion::Replace:
      break;
  }
  return const_cast<void *>(s.key);
}

// Answers the stored equal key where one is found (and not replaced), else null.
void *insert(KRMapTable *t, const void *key, const void *value, Insertion mode, bool *placed = nullptr) {
  // Storing the marker would make an occupied slot look empty. Replace skips the test because its
  // pairs come from slots already seen to be occupied.
  if (mode != Insertion::Replace && key == marker(t))
    KRRaise(KRInvalidArgumentException, KRSTR("*** KRMapInsert: invalid key: 0x%x, equal to notAKeyMarker"),
            unsigned(uintptr_t(key)));
  if (placed) *placed = false;
  // A second pass happens only after growing, when both the slot array and the key's home have
  // changed and must be read afresh.
  for (;;) {
    Slot *slots = t->buckets;
    unsigned home = home_of(t, key);
    // No load test is made on this path, so keys that each find their home empty can fill the
    // table: 3 such keys fill 3 slots.
    if (is_empty(t, slots[home])) {
      slots[home] = {key, value};
      t->count++;
      if (mode != Insertion::Replace) retain_pair(t, slots[home]);
      if (placed) *placed = true;
      return nullptr;
    }
    if (matches(t, slots[home].key, key)) return insert_present(t, slots[home], value, mode);
    // The shift below needs an empty slot, so a full table grows first. The match at home is tried
    // before this, so updating a key found there does not grow the table.
    if (t->count == t->nbBuckets) {
      rehash(t);
      continue;
    }
    unsigned gap = next_slot(t, home);
    for (; !is_empty(t, slots[gap]); gap = next_slot(t, gap)) {
      // The count has just said that a slot is free. Coming back to home without meeting one means
      // that count and slots disagree.
      if (gap == home)
        KRRaise(KRInternalInconsistencyException, KRSTR("*** KRMapInsert no room after rehashing: %@"),
                KRStringFromMapTable(t));
      if (matches(t, slots[gap].key, key)) return insert_present(t, slots[gap], value, mode);
    }
    // Works backwards from the gap so that no pair is overwritten before it is copied. With 7
    // slots, home 5 and gap 1, slot 0 goes to 1, 6 to 0 and 5 to 6, which frees 5.
    for (unsigned j = gap; j != home; j = previous_slot(t, j)) slots[j] = slots[previous_slot(t, j)];
    slots[home] = {key, value};
    if (mode != Insertion::Replace) retain_pair(t, slots[home]);
    t->count++;
    if (placed) *placed = true;
    // Grows above three quarters full: of 7 slots, 5 pairs stay (20 against 21) and 6 grow the
    // table (24 against 21). The 64-bit product cannot overflow.
    if (4ull * t->count > 3ull * t->nbBuckets) rehash(t);
    return nullptr;
  }
}

// Moves the pairs into an array of 2n + 1 slots, which keeps the 2^k - 1 form: 3 becomes 7. At
// most n pairs return, and 4n is below 3(2n + 1), so the inserts here never start another rehash.
void rehash(KRMapTable *t) {
  Slot *old = t->buckets;
  unsigned oldSize = t->nbBuckets, oldCount = t->count;
  t->nbBuckets = 2 * oldSize + 1;
  t->bits = bucket_bits(t->nbBuckets);
  t->count = 0;
  t->buckets = new_slots(t->zone, marker(t), t->nbBuckets);
  unsigned dropped = 0;
  for (unsigned i = 0; i < oldSize; i++) {
    if (old[i].key == marker(t)) continue;
    bool placed;
    // The placed flag is needed because insert's answer is ambiguous: a stored key of 0 is legal
    // under some markers and looks like the null that means placed.
    insert(t, old[i].key, old[i].value, Insertion::Replace, &placed);
    // Left-out pairs are gathered at the front of the old array. dropped never exceeds i, so only
    // slots already read are overwritten.
    if (!placed) old[dropped++] = old[i];
  }
  if (t->count != oldCount)
    KRLog(KRSTR("*** maptable: count differs after rehashing; probably indicates a broken invariant: there are x "
                "and y such as isEqual(x, y) is TRUE but hash(x) != hash (y); Table: %@"),
          KRStringFromMapTable(t));
  // A pair left out matched one already placed: the table no longer holds
  // it, so it gives up its references.
  for (unsigned i = 0; i < dropped; i++) release_pair(t, old[i]);
  KRZoneFree(t->zone, old);
}

// ---- the registry of call-back records

unsigned hash_prototype(KRHashTable *, const void *item) {
  auto *w = static_cast<const uint32_t *>(item);
  // Mixes four of the nine words. Records that differ elsewhere, for instance only in
  // notAKeyMarker (word 5), get the same hash and are told apart by the memcmp.
  return w[0] ^ (w[1] >> 8) ^ (w[3] >> 16) ^ (w[7] >> 24);
}
BOOL is_equal_prototype(KRHashTable *, const void *a, const void *b) {
  return memcmp(a, b, sizeof(MapCallBacks)) == 0;
}

// Guards allCallBacks, its creation included. Look-ups need it too, since KRHashGet may reorder a
// bucket.
std::mutex registry_lock;
KRHashTable *allCallBacks = nullptr;

// Answers the one shared record equal to callBacks, adding a heap copy the first time. Tables keep
// the pointer for their whole life, so a record must never be changed or removed from the
// registry.
const MapCallBacks *intern(const MapCallBacks &callBacks) {
  std::lock_guard<std::mutex> guard(registry_lock);
  if (!allCallBacks) {
    KRHashTableCallBacks proto = {hash_prototype, is_equal_prototype, nullptr, free_pointer<KRHashTable>, nullptr};
    allCallBacks = KRCreateHashTable(proto, 0);
  }
  if (void *found = KRHashGet(allCallBacks, &callBacks)) return static_cast<const MapCallBacks *>(found);
  auto *copy = static_cast<MapCallBacks *>(malloc(sizeof(MapCallBacks)));
  if (!copy) abort();
  *copy = callBacks;
  KRHashInsertKnownAbsent(allCallBacks, copy);
  return copy;
}

}  // namespace

extern "C" {

// The marker 0x80000000 is the one integer that cannot be a key; 0 is an ordinary key.
const KRMapTableKeyCallBacks KRIntMapKeyCallBacks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     reinterpret_cast<const void *>(0x80000000u)};
// Null is the marker here, so inserting a null key raises.
const KRMapTableKeyCallBacks KRNonOwnedPointerMapKeyCallBacks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// Moving the marker to 0xFFFFFFFF makes null a usable key.
const KRMapTableKeyCallBacks KRNonOwnedPointerOrNullMapKeyCallBacks = {
    nullptr, nullptr, nullptr, nullptr, nullptr, reinterpret_cast<const void *>(0xFFFFFFFFu)};
// There is a release but no retain: the table takes over the key it is given.
const KRMapTableKeyCallBacks KROwnedPointerMapKeyCallBacks = {nullptr, nullptr, nullptr, free_pointer<KRMapTable>,
                                                              nullptr, nullptr};
const KRMapTableKeyCallBacks KRObjectMapKeyCallBacks = {
    hash_object<KRMapTable>,    is_equal_object<KRMapTable>,  retain_object<KRMapTable>,
    release_object<KRMapTable>, describe_object<KRMapTable>, nullptr};
// Stored keys are still hashed and compared as objects, for example when the table grows, so the
// caller must keep them alive while they are in the table.
const KRMapTableKeyCallBacks KRNonRetainedObjectMapKeyCallBacks = {
    hash_object<KRMapTable>, is_equal_object<KRMapTable>, nullptr, nullptr, describe_object<KRMapTable>, nullptr};

const KRMapTableValueCallBacks KRIntMapValueCallBacks = {nullptr, nullptr, nullptr};
const KRMapTableValueCallBacks KRNonOwnedPointerMapValueCallBacks = {nullptr, nullptr, nullptr};
const KRMapTableValueCallBacks KROwnedPointerMapValueCallBacks = {nullptr, free_pointer<KRMapTable>, nullptr};
const KRMapTableValueCallBacks KRObjectMapValueCallBacks = {retain_object<KRMapTable>, release_object<KRMapTable>,
                                                            describe_object<KRMapTable>};

KRMapTable *KRCreateMapTableWithZone(KRMapTableKeyCallBacks keyCallBacks, KRMapTableValueCallBacks valueCallBacks,
                                     unsigned capacity, KRZone *zone) {
  if (!zone) zone = KRDefaultMallocZone();
  unsigned nbBuckets = bucket_count_for(capacity, "KRCreateMapTableWithZone");
  auto *t = static_cast<KRMapTable *>(KRZoneMalloc(zone, sizeof(KRMapTable)));
  t->callBacks = intern(MapCallBacks{keyCallBacks, valueCallBacks});
  t->count = 0;
  t->nbBuckets = nbBuckets;
  t->bits = bucket_bits(nbBuckets);
  t->buckets = new_slots(zone, keyCallBacks.notAKeyMarker, nbBuckets);
  t->zone = zone;
  return t;
}

KRMapTable *KRCreateMapTable(KRMapTableKeyCallBacks keyCallBacks, KRMapTableValueCallBacks valueCallBacks,
                             unsigned capacity) {
  return KRCreateMapTableWithZone(keyCallBacks, valueCallBacks, capacity, nullptr);
}

// The pairs are released first, while the slots still exist, and t goes last because its zone is
// needed to free the slots.
void KRFreeMapTable(KRMapTable *t) {
  KRResetMapTable(t);
  KRZoneFree(t->zone, t->buckets);
  KRZoneFree(t->zone, t);
}

void KRResetMapTable(KRMapTable *t) {
  for (unsigned i = 0; i < t->nbBuckets; i++) {
    Slot s = t->buckets[i];
    if (is_empty(t, s)) continue;
    // The slot is emptied and the count lowered before the release, so a call-back that reaches
    // into the table does not meet the pair being released. The slot array keeps its size.
    t->buckets[i] = {marker(t), nullptr};
    t->count--;
    release_pair(t, s);
  }
  t->count = 0;
}

// Only keys are compared: tables holding 1 = 2 and 1 = 3 compare equal. With equal counts, finding
// each key of t1 in t2 is enough, and t2's call-backs decide what matches.
BOOL KRCompareMapTables(KRMapTable *t1, KRMapTable *t2) {
  if (t1 == t2) return YES;
  if (t1->count != t2->count) return NO;
  KRMapEnumerator e = KREnumerateMapTable(t1);
  void *key;
  while (KRNextMapEnumeratorPair(&e, &key, nullptr))
    if (!KRMapMember(t2, key, nullptr, nullptr)) return NO;
  return YES;
}

// The copy uses the same call-backs, so it retains each pair for itself where they provide a
// retain.
KRMapTable *KRCopyMapTableWithZone(KRMapTable *t, KRZone *zone) {
  KRMapTable *copy = KRCreateMapTableWithZone(t->callBacks->keys, t->callBacks->values, t->count, zone);
  KRMapEnumerator e = KREnumerateMapTable(t);
  void *key, *value;
  while (KRNextMapEnumeratorPair(&e, &key, &value)) KRMapInsertKnownAbsent(copy, key, value);
  return copy;
}

// Tells a missing key from one stored with a null value, which KRMapGet cannot. Either out pointer
// may be null, and on a miss neither target is written.
BOOL KRMapMember(KRMapTable *t, const void *key, void **originalKey, void **value) {
  unsigned i = find(t, key);
  if (i == KRNotFound) return NO;
  if (originalKey) *originalKey = const_cast<void *>(t->buckets[i].key);
  if (value) *value = const_cast<void *>(t->buckets[i].value);
  return YES;
}

void *KRMapGet(KRMapTable *t, const void *key) {
  unsigned i = find(t, key);
  return i == KRNotFound ? nullptr : const_cast<void *>(t->buckets[i].value);
}

void KRMapInsert(KRMapTable *t, const void *key, const void *value) { insert(t, key, value, Insertion::Insert); }
void KRMapInsertKnownAbsent(KRMapTable *t, const void *key, const void *value) {
  insert(t, key, value, Insertion::KnownAbsent);
}
void *KRMapInsertIfAbsent(KRMapTable *t, const void *key, const void *value) {
  return insert(t, key, value, Insertion::IfAbsent);
}

// Works from the key's home to the end of the run. Pairs before home can stay, as their own probes
// never need the slots emptied here.
void KRMapRemove(KRMapTable *t, const void *key) {
  unsigned home = home_of(t, key);
  if (is_empty(t, t->buckets[home])) return;
  unsigned runLength = 0, equal = 0, i = home;
  Slot removed = {};
  do {
    if (is_empty(t, t->buckets[i])) break;
    runLength++;
    if (matches(t, t->buckets[i].key, key)) {
      equal++;
      removed = t->buckets[i];
    }
    i = next_slot(t, i);
  } while (i != home);
  if (equal == 0) return;
  // Checked before any slot is touched, so the table is still whole when this raises.
  if (equal > 1)
    KRRaise(KRInternalInconsistencyException, KRSTR("*** KRMapRemove found multiple keys matching: %@"),
            KRStringFromMapTable(t));
  Slot fixed[16];
  unsigned room = runLength - 1;
  // One pair of the run goes, so runLength - 1 slots are enough; runs of up to 16 pairs need no
  // allocation.
  Slot *kept = runLength <= 16 ? fixed : static_cast<Slot *>(KRZoneMalloc(KRDefaultMallocZone(), room * sizeof(Slot)));
  unsigned copied = 0;
  i = home;
  for (unsigned n = 0; n < runLength; n++, i = next_slot(t, i)) {
    // An equality that changes its answer could name every pair of the run
    // as one to keep; the buffer never takes more than it has room for.
    if (!matches(t, t->buckets[i].key, key) && copied++ < room) kept[copied - 1] = t->buckets[i];
    t->buckets[i] = {marker(t), nullptr};
  }
  // The whole run is taken off the count, because each insert below counts its pair again.
  t->count -= runLength;
  if (copied != room) {
    if (kept != fixed) KRZoneFree(KRDefaultMallocZone(), kept);
    KRRaise(KRInternalInconsistencyException, KRSTR("*** KRMapRemove inconsistent chain: %@"),
            KRStringFromMapTable(t));
  }
  // Last pair first, since each insert pushes earlier arrivals on. If A, B and C share home 4 and
  // B goes, C takes slot 4, then A takes it and moves C to 5, which keeps their order.
  for (unsigned n = copied; n-- > 0;) insert(t, kept[n].key, kept[n].value, Insertion::Replace);
  if (kept != fixed) KRZoneFree(KRDefaultMallocZone(), kept);
  // Released only once the table is complete again. These are the stored key and value, not the
  // key passed in.
  release_pair(t, removed);
}

// The enumerator holds the slot array itself, so the table must not be changed while it is in use.
// Look-ups are fine: find moves nothing.
KRMapEnumerator KREnumerateMapTable(KRMapTable *t) { return KRMapEnumerator{t->nbBuckets, marker(t), t->buckets}; }

BOOL KRNextMapEnumeratorPair(KRMapEnumerator *e, void **key, void **value) {
  auto *slots = static_cast<Slot *>(e->_bs);
  while (e->_pi > 0) {
    // _pi is lowered before use, so slots are visited from the last down to 0. Once it reaches 0,
    // further calls keep answering NO.
    const Slot &s = slots[--e->_pi];
    if (s.key == e->_nk) continue;
    if (key) *key = const_cast<void *>(s.key);
    if (value) *value = const_cast<void *>(s.value);
    return YES;
  }
  return NO;
}

unsigned KRCountMapTable(KRMapTable *t) { return t->count; }

// Each pair ends with a semicolon and a newline, the last one included; an empty table gives "{}".
id KRStringFromMapTable(KRMapTable *t) {
  id text = new_text();
  append_text(text, KRSTR("{"));
  KRMapEnumerator e = KREnumerateMapTable(t);
  void *key, *value;
  while (KRNextMapEnumeratorPair(&e, &key, &value)) {
    append_text(text, key_text(t, key));
    append_text(text, KRSTR(" = "));
    append_text(text, value_text(t, value));
    append_text(text, KRSTR(";\n"));
  }
  append_text(text, KRSTR("}"));
  return text;
}

// Keys are added as objects, so this suits tables whose keys are objects. KRAllMapTableValues
// walks the same way, so the two arrays match index for index while the table is unchanged.
id KRAllMapTableKeys(KRMapTable *t) {
  id array = new_array(t->count);
  KRMapEnumerator e = KREnumerateMapTable(t);
  void *key;
  while (KRNextMapEnumeratorPair(&e, &key, nullptr)) add_to_array(array, key);
  return array;
}

id KRAllMapTableValues(KRMapTable *t) {
  id array = new_array(t->count);
  KRMapEnumerator e = KREnumerateMapTable(t);
  void *value;
  while (KRNextMapEnumeratorPair(&e, nullptr, &value)) add_to_array(array, value);
  return array;
}

// Answers KRNotFound for a missing key. A later insertion or removal can move the pair, so the
// index should not be kept.
unsigned _KRMapTableSlotOf(KRMapTable *t, const void *key) { return find(t, key); }
unsigned _KRMapTableSlotCount(KRMapTable *t) { return t->nbBuckets; }

}  // extern "C"
