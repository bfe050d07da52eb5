// Hash tables with chained buckets. A bucket holds its one item inline, or an
// array of items allocated in the table's zone; the number of buckets is
// always 2^k - 1 and roughly doubles when the table holds more items than it
// has buckets.
//
// Null call-backs: no hash means the item's own value is its hash, no
// isEqual means identity, no retain or release means nothing is done, no
// describe means "0x%x" of the item.
//
// A look-up moves the item it finds to the front of its bucket, so repeated
// look-ups cost one comparison; while an enumerator of the table is running
// the move is held, since it would make the enumerator skip one item and
// repeat another.
#include "ondrel/collections/KRHashTable.h"

#include <string.h>

#include <mutex>

#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRTablePrivate.h"

using namespace kr_tables;

struct _KRHashBucket {
  unsigned count;
  void *item;  // the item itself when count is 1, else an array of count items
};

struct _KRHashTable {
  const KRHashTableCallBacks *callBacks;  // the shared interned copy
  unsigned count;
  unsigned nbBuckets;
  _KRHashBucket *buckets;
  KRZone *zone;
  unsigned bits;  // nbBuckets is 2^bits - 1
};

namespace {

// The bucket array is preceded by a header counting the enumerators started
// on it that have not yet run out. Any change that moves items resets it:
// such a change ends every enumeration anyway.
struct BucketArrayHeader {
  unsigned liveEnumerators;
  unsigned unused;
};
static_assert(sizeof(BucketArrayHeader) == sizeof(_KRHashBucket), "the header keeps the buckets aligned");

_KRHashBucket *new_buckets(KRZone *zone, unsigned n) {
  auto *header = static_cast<BucketArrayHeader *>(KRZoneCalloc(zone, n + 1, sizeof(_KRHashBucket)));
  return reinterpret_cast<_KRHashBucket *>(header + 1);
}
BucketArrayHeader *header_of(_KRHashBucket *buckets) { return reinterpret_cast<BucketArrayHeader *>(buckets) - 1; }
void free_buckets(KRZone *zone, _KRHashBucket *buckets) { KRZoneFree(zone, header_of(buckets)); }
void items_moved(KRHashTable *t) { header_of(t->buckets)->liveEnumerators = 0; }
void enumeration_ended(_KRHashBucket *buckets) {
  if (header_of(buckets)->liveEnumerators) header_of(buckets)->liveEnumerators--;
}

void **items_of(_KRHashBucket &b) { return static_cast<void **>(b.item); }
void *item_at(_KRHashBucket &b, unsigned i) { return b.count == 1 ? b.item : items_of(b)[i]; }

unsigned bucket_of(KRHashTable *t, const void *item) {
  unsigned h = t->callBacks->hash ? t->callBacks->hash(t, item) : unsigned(uintptr_t(item));
  return bucket_index(h, t->nbBuckets, t->bits);
}

// Whether the sought item s matches the stored item t; identity first.
bool matches(KRHashTable *table, const void *s, const void *t) {
  return s == t || (table->callBacks->isEqual && table->callBacks->isEqual(table, s, t));
}

void retain_item(KRHashTable *t, const void *item) {
  if (t->callBacks->retain) t->callBacks->retain(t, item);
}
void release_item(KRHashTable *t, void *item) {
  if (t->callBacks->release) t->callBacks->release(t, item);
}

// Adds an item to a bucket: inline when empty, the new item first when a
// single item becomes an array of two, appended otherwise.
void add_to_bucket(KRHashTable *t, _KRHashBucket &b, void *item) {
  if (b.count == 0) {
    b.item = item;
  } else if (b.count == 1) {
    auto **pair = static_cast<void **>(KRZoneMalloc(t->zone, 2 * sizeof(void *)));
    pair[0] = item;
    pair[1] = b.item;
    b.item = pair;
  } else {
    auto **grown = static_cast<void **>(KRZoneRealloc(t->zone, b.item, (b.count + 1) * sizeof(void *)));
    grown[b.count] = item;
    b.item = grown;
  }
  b.count++;
  t->count++;
}

// Visits every item in enumeration order: last bucket first, and within an
// array the last element first.
template <class F> void each_item(_KRHashBucket *buckets, unsigned nbBuckets, F f) {
  for (unsigned i = nbBuckets; i-- > 0;)
    for (unsigned j = buckets[i].count; j-- > 0;) f(item_at(buckets[i], j));
}

void free_bucket_arrays(KRZone *zone, _KRHashBucket *buckets, unsigned nbBuckets) {
  for (unsigned i = 0; i < nbBuckets; i++)
    if (buckets[i].count > 1) KRZoneFree(zone, buckets[i].item);
}

void rehash(KRHashTable *t) {
  _KRHashBucket *old = t->buckets;
  unsigned oldSize = t->nbBuckets;
  t->nbBuckets = 2 * oldSize + 1;
  t->bits = bucket_bits(t->nbBuckets);
  t->count = 0;
  t->buckets = new_buckets(t->zone, t->nbBuckets);
  each_item(old, oldSize, [t](void *item) { add_to_bucket(t, t->buckets[bucket_of(t, item)], item); });
  free_bucket_arrays(t->zone, old, oldSize);
  free_buckets(t->zone, old);
}

[[noreturn]] void raise_already_present(KRHashTable *t, void *stored) {
  KRRaise(KRInvalidArgumentException, KRSTR("*** KRHashInsertKnownAbsent item already in table: %@"),
          describe_item(t->callBacks->describe, t, stored));
}

enum class Insertion { Replace, KnownAbsent, IfAbsent };

// A stored item equal to `item` was found in `slot`.
void *insert_present(KRHashTable *t, void **slot, void *item, Insertion mode) {
  void *stored = *slot;
  if (mode == Insertion::IfAbsent) return stored;
  if (mode == Insertion::KnownAbsent) raise_already_present(t, stored);
  if (stored != item) {
    *slot = item;
    retain_item(t, item);
    release_item(t, stored);
  }
  return nullptr;
}

void *insert(KRHashTable *t, const void *constItem, Insertion mode, const char *function) {
  void *item = const_cast<void *>(constItem);
  if (!item) KRRaise(KRInvalidArgumentException, KRSTR("*** %s: cannot insert nil"), function);
  _KRHashBucket &b = t->buckets[bucket_of(t, item)];
  if (b.count == 1 && matches(t, item, b.item)) return insert_present(t, &b.item, item, mode);
  for (unsigned i = 0; b.count > 1 && i < b.count; i++)
    if (matches(t, item, items_of(b)[i])) return insert_present(t, &items_of(b)[i], item, mode);
  bool wasEmpty = b.count == 0;
  add_to_bucket(t, b, item);
  items_moved(t);
  retain_item(t, item);
  if (!wasEmpty && t->count > t->nbBuckets) rehash(t);
  return nullptr;
}

// ---- the registry of call-back records, shared by every table

unsigned hash_call_backs(KRHashTable *, const void *item) {
  auto *words = static_cast<const uint32_t *>(item);
  return words[0] ^ words[1] ^ words[2] ^ words[3] ^ words[4];
}
BOOL is_equal_call_backs(KRHashTable *, const void *a, const void *b) {
  return memcmp(a, b, sizeof(KRHashTableCallBacks)) == 0;
}
const KRHashTableCallBacks protoCallBacks = {hash_call_backs, is_equal_call_backs, nullptr, nullptr, nullptr};
static_assert(sizeof(KRHashTableCallBacks) == 5 * sizeof(uint32_t), "a call-back record is five words");

std::mutex registry_lock;
KRHashTable *allCallBacks = nullptr;

// The registry holds its own record from the start, so it is made by hand.
void bootstrap() {
  KRZone *zone = KRDefaultMallocZone();
  auto *t = static_cast<KRHashTable *>(KRZoneMalloc(zone, sizeof(KRHashTable)));
  t->callBacks = &protoCallBacks;
  t->count = 1;
  t->nbBuckets = 1;
  t->bits = 1;
  t->buckets = new_buckets(zone, 1);
  t->buckets[0] = {1, const_cast<KRHashTableCallBacks *>(&protoCallBacks)};
  t->zone = zone;
  allCallBacks = t;
}

const KRHashTableCallBacks *intern(const KRHashTableCallBacks &callBacks) {
  std::lock_guard<std::mutex> guard(registry_lock);
  if (!allCallBacks) bootstrap();
  if (void *found = KRHashGet(allCallBacks, &callBacks)) return static_cast<const KRHashTableCallBacks *>(found);
  auto *copy = static_cast<KRHashTableCallBacks *>(KRZoneMalloc(KRDefaultMallocZone(), sizeof callBacks));
  *copy = callBacks;
  KRHashInsertKnownAbsent(allCallBacks, copy);
  return copy;
}

}  // namespace

namespace kr_tables {

id new_text() { return kr::autorelease(kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableString)), 0u)); }
void append_text(id text, id piece) { kr::appendString_(text, piece); }

id new_array(unsigned capacity) { return kr::arrayWithCapacity_(KR_CLASS(KRMutableArray), capacity); }
void add_to_array(id array, const void *item) { kr::addObject_(array, as_object(item)); }

}  // namespace kr_tables

extern "C" {

const KRHashTableCallBacks KRIntHashCallBacks = {nullptr, nullptr, nullptr, nullptr, nullptr};
const KRHashTableCallBacks KRNonOwnedPointerHashCallBacks = {nullptr, nullptr, nullptr, nullptr, nullptr};
const KRHashTableCallBacks KROwnedPointerHashCallBacks = {nullptr, nullptr, nullptr, free_pointer<KRHashTable>,
                                                          nullptr};
const KRHashTableCallBacks KRPointerToStructHashCallBacks = {
    hash_pointer_struct<KRHashTable>, is_equal_pointer_struct<KRHashTable>, nullptr, free_pointer<KRHashTable>,
    nullptr};
const KRHashTableCallBacks KRObjectHashCallBacks = {hash_object<KRHashTable>, is_equal_object<KRHashTable>,
                                                    retain_object<KRHashTable>, release_object<KRHashTable>,
                                                    describe_object<KRHashTable>};
const KRHashTableCallBacks KRNonRetainedObjectHashCallBacks = {
    hash_object<KRHashTable>, is_equal_object<KRHashTable>, nullptr, nullptr, describe_object<KRHashTable>};

KRHashTable *KRCreateHashTableWithZone(KRHashTableCallBacks callBacks, unsigned capacity, KRZone *zone) {
  if (!zone) zone = KRDefaultMallocZone();
  unsigned nbBuckets = bucket_count_for(capacity, "KRCreateHashTableWithZone");
  auto *t = static_cast<KRHashTable *>(KRZoneMalloc(zone, sizeof(KRHashTable)));
  t->callBacks = intern(callBacks);
  t->count = 0;
  t->nbBuckets = nbBuckets;
  t->bits = bucket_bits(nbBuckets);
  t->buckets = new_buckets(zone, nbBuckets);
  t->zone = zone;
  return t;
}

KRHashTable *KRCreateHashTable(KRHashTableCallBacks callBacks, unsigned capacity) {
  return KRCreateHashTableWithZone(callBacks, capacity, nullptr);
}

void KRFreeHashTable(KRHashTable *t) {
  KRResetHashTable(t);
  free_buckets(t->zone, t->buckets);
  KRZoneFree(t->zone, t);
}

void KRResetHashTable(KRHashTable *t) {
  items_moved(t);
  for (unsigned i = 0; i < t->nbBuckets; i++) {
    _KRHashBucket b = t->buckets[i];
    if (b.count == 0) continue;
    // The bucket is emptied before its items are released, so a release
    // that reaches back into the table finds it consistent.
    t->buckets[i] = {0, nullptr};
    t->count -= b.count;
    for (unsigned j = 0; j < b.count; j++) release_item(t, item_at(b, j));
    if (b.count > 1) KRZoneFree(t->zone, b.item);
  }
  t->count = 0;
}

BOOL KRCompareHashTables(KRHashTable *t1, KRHashTable *t2) {
  if (t1 == t2) return YES;
  if (t1->count != t2->count) return NO;
  KRHashEnumerator e = KREnumerateHashTable(t1);
  while (void *item = KRNextHashEnumeratorItem(&e)) {
    if (!KRHashGet(t2, item)) {
      enumeration_ended(t1->buckets);
      return NO;
    }
  }
  return YES;
}

KRHashTable *KRCopyHashTableWithZone(KRHashTable *t, KRZone *zone) {
  KRHashTable *copy = KRCreateHashTableWithZone(*t->callBacks, t->count, zone);
  KRHashEnumerator e = KREnumerateHashTable(t);
  while (void *item = KRNextHashEnumeratorItem(&e)) KRHashInsertKnownAbsent(copy, item);
  return copy;
}

void *KRHashGet(KRHashTable *t, const void *item) {
  _KRHashBucket &b = t->buckets[bucket_of(t, item)];
  unsigned n = b.count;
  if (n == 1) return matches(t, item, b.item) ? b.item : nullptr;
  if (n == 0) return nullptr;
  void **items = items_of(b);
  auto isEqual = t->callBacks->isEqual;
  for (unsigned i = 0; i < n; i++) {
    if (items[i] != item && !(isEqual && isEqual(t, item, items[i]))) continue;
    void *found = items[i];
    if (i != 0 && header_of(t->buckets)->liveEnumerators == 0) {
      items[i] = items[0];
      items[0] = found;
    }
    return found;
  }
  return nullptr;
}

void KRHashInsert(KRHashTable *t, const void *item) { insert(t, item, Insertion::Replace, "KRHashInsert"); }
void KRHashInsertKnownAbsent(KRHashTable *t, const void *item) {
  insert(t, item, Insertion::KnownAbsent, "KRHashInsertKnownAbsent");
}
void *KRHashInsertIfAbsent(KRHashTable *t, const void *item) {
  return insert(t, item, Insertion::IfAbsent, "KRHashInsertIfAbsent");
}

void KRHashRemove(KRHashTable *t, const void *item) {
  _KRHashBucket &b = t->buckets[bucket_of(t, item)];
  void *removed = nullptr;
  if (b.count == 1) {
    if (!matches(t, item, b.item)) return;
    removed = b.item;
    b = {0, nullptr};
  } else if (b.count == 2) {
    void **pair = items_of(b);
    unsigned gone = matches(t, item, pair[0]) ? 0 : matches(t, item, pair[1]) ? 1 : 2;
    if (gone == 2) return;
    removed = pair[gone];
    b = {1, pair[1 - gone]};
    KRZoneFree(t->zone, pair);
  } else {
    void **items = items_of(b);
    unsigned i = 0;
    while (i < b.count && !matches(t, item, items[i])) i++;
    if (i == b.count) return;
    removed = items[i];
    if (i != b.count - 1) items[i] = items[b.count - 1];
    b.count--;
  }
  t->count--;
  items_moved(t);
  release_item(t, removed);
}

KRHashEnumerator KREnumerateHashTable(KRHashTable *t) {
  header_of(t->buckets)->liveEnumerators++;
  return KRHashEnumerator{t->nbBuckets, 0, t->buckets};
}

void *KRNextHashEnumeratorItem(KRHashEnumerator *e) {
  auto *buckets = static_cast<_KRHashBucket *>(e->_bs);
  while (e->_si == 0) {
    if (e->_pi == 0) {
      // Run out: look-ups may move items again once no other enumerator runs.
      if (buckets) enumeration_ended(buckets);
      e->_bs = nullptr;
      return nullptr;
    }
    e->_pi--;
    e->_si = buckets[e->_pi].count;
  }
  e->_si--;
  return item_at(buckets[e->_pi], e->_si);
}

unsigned KRCountHashTable(KRHashTable *t) { return t->count; }

id KRStringFromHashTable(KRHashTable *t) {
  id text = new_text();
  append_text(text, KRSTR("("));
  bool first = true;
  KRHashEnumerator e = KREnumerateHashTable(t);
  while (void *item = KRNextHashEnumeratorItem(&e)) {
    if (!first) append_text(text, KRSTR(", "));
    first = false;
    append_text(text, describe_item(t->callBacks->describe, t, item));
  }
  append_text(text, KRSTR(")"));
  return text;
}

id KRAllHashTableObjects(KRHashTable *t) {
  id array = new_array(t->count);
  KRHashEnumerator e = KREnumerateHashTable(t);
  while (void *item = KRNextHashEnumeratorItem(&e)) add_to_array(array, item);
  return array;
}

unsigned _KRHashTableBucketOf(KRHashTable *t, const void *item) { return bucket_of(t, item); }
unsigned _KRHashTableBucketCount(KRHashTable *t) { return t->nbBuckets; }

}  // extern "C"
