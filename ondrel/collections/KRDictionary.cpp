// Dictionaries. The abstract classes write the derived operations in terms
// of the primitives (-count, -objectForKey:, -keyEnumerator, and for mutable
// dictionaries -setObject:forKey: and -removeObjectForKey:). The concrete
// classes share one open-addressing table in a single block: a header word
// whose low two bits are the dictionary's own reference count, the slot
// count (2^k - 1), then slots of {stored hash, key, value}. The newest entry
// of a run sits in its home slot; removal re-inserts the rest of the run
// instead of leaving deleted markers.
#include "ondrel/collections/KRDictionary.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRInlineRefCount.h"
#include "ondrel/runtime/KRMessages.h"

// Folds the two 16-bit halves of h together and adds 65521 times the result, so high bits also
// affect the slot chosen by hash % slotCount. For h = 0x10000, x is 1 and the answer is 65536 +
// 65521 = 131057.
extern "C" unsigned _KRDictionaryStoredHash(unsigned h) {
  unsigned x = (h & 0xFFFF) ^ (h >> 16);
  h += 65521u * x;
  // 0 marks an empty slot, so a hash that mixes to 0 (h = 0 does) is stored as 1.
  return h ? h : 1;
}

namespace {

using Table = _KRDictionaryTable;
using Slot = _KRDictionarySlot;

KRZone *zone_of(id object) { return static_cast<KRZone *>(kr::zone(object)); }

// ------------------------------------------------------------ the table

// Tables up to 2^28 - 1 slots: the block size (12 n + 8) stays in 32 bits.
constexpr unsigned kMaxSlots = (1u << 28) - 1;
// new_table gives a capacity of 2^28 - 1 exactly 2^28 - 1 slots, so the largest capacity equals
// the largest table.
constexpr unsigned kMaxCapacity = kMaxSlots;

// The count sits above the two reference count bits, which is why code that changes it adds or
// subtracts multiples of 4.
unsigned entry_count(const Table *t) { return t->header >> 2; }

// Counts the halvings needed to reach 0 or 1: 0 and 1 give 0, 3 gives 1, 4 gives 2. The 0 case
// keeps new_table from needing a special case for an empty dictionary.
unsigned log2_floor(unsigned v) { return v < 2 ? 0 : 1 + log2_floor(v / 2); }

// Has to run before the shift in new_table: a larger capacity would ask for a table whose byte
// size no longer fits in 32 bits.
void check_capacity(unsigned capacity, SEL cmd) {
  if (capacity > kMaxCapacity)
    KRRaise(KRRangeException, KRSTR("*** %s: count (%u) beyond the maximum (%u)"), sel_getName(cmd), capacity,
            kMaxCapacity);
}

// Relies on zeroed memory: a hash of 0 makes each slot empty, and a header of 0 means no entries
// and clear reference count bits. Only slotCount needs setting.
Table *allocate_table(KRZone *zone, unsigned slots) {
  auto *t = static_cast<Table *>(KRZoneCalloc(zone, 1, unsigned(sizeof(Table)) + slots * unsigned(sizeof(Slot))));
  t->slotCount = slots;
  return t;
}

// c of 0 or 1 gives 1 slot, 2-3 give 3, 4-7 give 7, ...
Table *new_table(KRZone *zone, unsigned capacity, SEL cmd) {
  check_capacity(capacity, cmd);
  // Capacity 5 has a floor log of 2, so the table gets (1 << 3) - 1 = 7 slots. The capacity is a
  // size hint, not a promise of no growth: with capacity 3 there are 3 slots, and the third entry
  // already triggers a rehash.
  return allocate_table(zone, (1u << (log2_floor(capacity) + 1)) - 1);
}

// Sends -hash to the key. Code that moves existing entries passes on the stored hash instead, so
// keys aren't hashed again.
unsigned stored_hash_of(id key) { return _KRDictionaryStoredHash(kr::hash(key)); }

// Comparing hashes first spares the string comparison for most unequal keys; the identity test
// spares it when the very same key object is looked up.
bool key_matches(const Slot &s, unsigned hash, id key) {
  return s.hash == hash && (s.key == key || kr::isEqualToString_(s.key, key));
}

// The slot holding `key`, or -1. Small tables are first searched by
// identity, which spares the -hash message for the very key stored.
int find_slot(const Table *t, id key) {
  unsigned n = t->slotCount;
  if (n <= 7)
    for (unsigned i = n; i-- > 0;)
      if (t->slots[i].hash && t->slots[i].key == key) return int(i);
  // With 7 slots a stored hash of 9 has home slot 2.
  unsigned hash = stored_hash_of(key), home = hash % n;
  // An entry is reachable only if no empty slot lies between its home and its own slot, so the
  // first empty slot proves the key absent. Insertion and removal must both keep this true. Coming
  // back to home ends the search in a completely full table.
  for (unsigned i = home;;) {
    const Slot &s = t->slots[i];
    if (s.hash == 0) return -1;
    if (key_matches(s, hash, key)) return int(i);
    i = i + 1 == n ? 0 : i + 1;
    if (i == home) return -1;
  }
}

// insert_known_absent and rehash call each other. The recursion ends because the new table has 2n
// + 1 slots for at most n entries, well below the three-quarters limit that triggers growth.
void rehash(Table *&t);

// Adds an entry whose key the caller knows to be absent; takes over the
// references it holds to key and value.
void insert_known_absent(Table *&t, unsigned hash, id key, id value) {
  for (;;) {
    unsigned n = t->slotCount, home = hash % n;
    if (t->slots[home].hash != 0) {
      // In a full table the search for an empty slot below would never end, so the table grows
      // first. The loop then starts again because home depends on the slot count.
      if (entry_count(t) == n) {
        rehash(t);
        continue;
      }
      // The new entry takes its home slot; the run behind it moves one slot on.
      unsigned empty = home;
      while (t->slots[empty].hash != 0) empty = empty + 1 == n ? 0 : empty + 1;
      // Works backwards from the empty slot so that no entry is overwritten before it has moved.
      // With 7 slots, home 5, slots 5 and 6 taken and 0 empty, slot 6 moves to 0, then 5 to 6,
      // leaving 5 free. Moved entries stay reachable, since every slot they pass remains occupied.
      for (unsigned j = empty; j != home;) {
        unsigned previous = j == 0 ? n - 1 : j - 1;
        t->slots[j] = t->slots[previous];
        j = previous;
      }
    }
    t->slots[home] = Slot{hash, key, value};
    // Adds one entry: the count starts at bit 2, so the reference count bits are untouched.
    t->header += 4;
    // Grows once more than three quarters of the slots are taken. With 7 slots, 5 entries stay (20
    // against 21) and the sixth (24 against 21) moves everything to 15 slots. Since t is a
    // reference, the caller's table pointer may have changed on return, and any Slot pointer or
    // index taken earlier is stale.
    if (4 * uint64_t(entry_count(t)) > 3 * uint64_t(t->slotCount)) rehash(t);
    return;
  }
}

// Replaces the table with one of 2n + 1 slots, which keeps the 2^k - 1 form (7 becomes 15). Keys
// and values are moved, not retained again, and the old block is freed without releasing them.
void rehash(Table *&t) {
  Table *old = t;
  // The limit works out to 2^27 - 1, the last size whose successor, 2^28 - 1, is still allowed.
  // Raising before the allocation leaves t pointing at the old table.
  if (old->slotCount > (kMaxSlots - 1) / 2)
    KRRaise(KRRangeException, KRSTR("*** dictionary of %u entries cannot grow"), entry_count(old));
  // Takes the zone from the block itself, as no dictionary object is at hand here; without one,
  // the default zone serves both the allocation and the free.
  KRZone *zone = KRZoneFromPtr(old);
  t = allocate_table(zone ? zone : KRDefaultMallocZone(), 2 * old->slotCount + 1);
  // Only the two low bits are carried over. The count starts at 0 and is rebuilt by the insertions
  // below, so copying the whole header would count each entry twice.
  t->header = old->header & 3;  // the reference count stays with the dictionary
  for (unsigned i = 0; i < old->slotCount; i++)
    if (old->slots[i].hash) insert_known_absent(t, old->slots[i].hash, old->slots[i].key, old->slots[i].value);
  KRZoneFree(zone ? zone : KRDefaultMallocZone(), old);
}

// Expects a non-nil key and value; the callers check them. An existing entry keeps its key object
// and slot and only its value changes, while a new entry gets a copy of the key.
void set_object_for_key(Table *&t, id value, id key) {
  int i = find_slot(t, key);
  if (i >= 0) {
    Slot &s = t->slots[i];
    // Setting the value already stored changes no reference counts.
    if (s.value == value) return;
    // The new value is retained and stored before the old one is released, because that release
    // may deallocate the old value and run its -dealloc, which should find the slot already up to
    // date.
    id old = s.value;
    s.value = kr::retain(value);  // the stored key stays
    kr::release(old);
    return;
  }
  kr::retain(value);
  // A copy keeps the stored hash valid even if the caller later changes a mutable string it used
  // as key.
  id copied = kr::copy(key);
  insert_known_absent(t, stored_hash_of(key), copied, value);
}

// Up to this many entries of a run are re-inserted without an allocation.
constexpr unsigned kFixedRunEntries = 16;

// Emptying a slot in the middle of a run would cut off entries behind it from their home slots.
// The whole run is therefore taken out and everything but the removed entry inserted again.
// Survivors can land in a different order, so positions seen before a removal don't hold after it.
void remove_object_for_key(Table *&t, id key) {
  int found = find_slot(t, key);
  if (found < 0) return;
  unsigned n = t->slotCount;
  Slot removed = t->slots[found];
  // The run: the found slot and the occupied slots after it.
  unsigned length = 1;
  // Stops at the first empty slot; the comparison with found ends the walk when the table has
  // none.
  for (unsigned i = (unsigned(found) + 1) % n; i != unsigned(found) && t->slots[i].hash; i = (i + 1) % n) length++;
  Slot fixed[kFixedRunEntries];
  std::vector<Slot> heap;
  Slot *rest = fixed;
  // A run of 16 leaves 15 entries to keep, which fit in the fixed array; from 17 on the vector is
  // used.
  if (length > kFixedRunEntries) {
    heap.resize(length - 1);
    rest = heap.data();
  }
  // Every slot of the run is emptied before anything is put back, since insertion would otherwise
  // shift entries still waiting to be re-inserted.
  for (unsigned k = 0, i = unsigned(found); k < length; k++, i = (i + 1) % n) {
    if (k > 0) rest[k - 1] = t->slots[i];
    t->slots[i] = Slot{};
  }
  // Subtracts the whole run, because each insertion below adds its entry back. With 5 entries and
  // a run of 3, the count drops to 2 and ends at 4.
  t->header -= length << 2;
  for (unsigned k = 0; k + 1 < length; k++) insert_known_absent(t, rest[k].hash, rest[k].key, rest[k].value);
  // Released last, when the table is consistent again, since either release can deallocate the
  // object and run other code.
  kr::release(removed.key);
  kr::release(removed.value);
}

// Keeps the block and its slot count, so a mutable dictionary that is emptied and refilled needn't
// grow again.
void remove_all_objects(Table *t) {
  for (unsigned i = 0; i < t->slotCount; i++) {
    Slot s = t->slots[i];
    if (!s.hash) continue;
    // The slot is cleared before its key and value are released, so it never refers to objects
    // that may already be gone.
    t->slots[i] = Slot{};
    kr::release(s.key);
    kr::release(s.value);
  }
  // Drops the count to 0 but keeps the dictionary's own reference count.
  t->header &= 3;
}

// Both concrete classes lay out {isa, table}.
Table *&table_of(id dictionary) { return static_cast<KRConcreteDictionary *>(dictionary)->table; }

// ------------------------------------------------------------ refusals

[[noreturn]] void raise_abstract_initializer(id self, SEL cmd) {
  KRRaise(KRInvalidArgumentException,
          KRSTR("*** initialization method -%s cannot be sent to an abstract object of class %@: Create an concrete instance!"),
          sel_getName(cmd), self->isa);
}

// Every pair is checked before the first goes in.
void check_pairs(id const *objects, id const *keys, unsigned n, SEL cmd) {
  for (unsigned i = 0; i < n; i++) {
    // A nil value can't be stored because -objectForKey: answers nil for an absent key.
    if (!keys[i]) KRRaise(KRInvalidArgumentException, KRSTR("*** %s: nil key"), sel_getName(cmd));
    if (!objects[i]) KRRaise(KRInvalidArgumentException, KRSTR("*** %s: nil object"), sel_getName(cmd));
  }
}

// ------------------------------------------------------------ KRDictionary

id KRDictionary_allocWithZone(Class self, SEL, void *zone) {
  // Only the abstract class itself is swapped for the concrete one; a subclass that inherits this
  // method is allocated as itself.
  Class cls = self == KR_CLASS(KRDictionary) ? KR_CLASS(KRConcreteDictionary) : self;
  return KRAllocateObject(cls, 0, static_cast<KRZone *>(zone));
}
// Needed beside the KRDictionary version, which would see KRMutableDictionary as just another
// subclass and allocate the abstract class.
id KRMutableDictionary_allocWithZone(Class self, SEL, void *zone) {
  Class cls = self == KR_CLASS(KRMutableDictionary) ? KR_CLASS(KRConcreteMutableDictionary) : self;
  return KRAllocateObject(cls, 0, static_cast<KRZone *>(zone));
}
id KRDictionary_dictionaryWithObjectsForKeysCount(Class self, SEL, id const *objects, id const *keys, unsigned n) {
  return kr::autorelease(kr::initWithObjects_forKeys_count_(kr::alloc(self), objects, keys, n));
}
id KRDictionary_dictionary(Class self, SEL) {
  // Null arrays are fine here, as a count of 0 means no element is read.
  return kr::dictionaryWithObjects_forKeys_count_(self, static_cast<id const *>(nullptr),
                                                  static_cast<id const *>(nullptr), 0u);
}
id KRDictionary_dictionaryWithObjectsForKeys(Class self, SEL cmd, id objects, id keys) {
  unsigned n = kr::count(objects), nk = kr::count(keys);
  // Checked before any element is read, since both arrays are indexed with the same n.
  if (n != nk)
    KRRaise(KRInvalidArgumentException, KRSTR("*** %s assumes # of objects (%d) same as # of keys (%d)"),
            sel_getName(cmd), n, nk);
  std::vector<id> o(n), k(n);
  // Fills both vectors at the same index, so pairs stay matched although the walk runs backwards;
  // the pairs are passed on in their original order.
  for (unsigned i = n; i-- > 0;) {
    o[i] = kr::objectAtIndex_(objects, i);
    k[i] = kr::objectAtIndex_(keys, i);
  }
  return kr::dictionaryWithObjects_forKeys_count_(self, o.data(), k.data(), n);
}
id KRMutableDictionary_dictionaryWithCapacity(Class self, SEL, unsigned capacity) {
  return kr::autorelease(kr::initWithCapacity_(kr::alloc(self), capacity));
}

// A primitive that each concrete subclass must supply. The return after the request only satisfies
// the signature, as it does in the two methods below.
unsigned KRDictionary_count(KRDictionary *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRDictionary));
  return 0;
}
id KRDictionary_objectForKey(KRDictionary *self, SEL cmd, id) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRDictionary));
  return nil;
}
id KRDictionary_keyEnumerator(KRDictionary *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRDictionary));
  return nil;
}
id KRDictionary_initWithObjectsForKeysCount(KRDictionary *self, SEL cmd, id const *, id const *, unsigned) {
  raise_abstract_initializer(self, cmd);
}
// Collects the pairs and hands them to -initWithObjects:forKeys:count:, so a subclass needs to
// supply only that initializer. KRConcreteMutableDictionary gets its copies this way;
// KRConcreteDictionary overrides this method and fills its table directly.
id KRDictionary_initWithDictionaryCopyItems(KRDictionary *self, SEL, id other, BOOL copying) {
  std::vector<id> keys, values;
  keys.reserve(kr::count(other));
  values.reserve(kr::count(other));
  id e = kr::keyEnumerator(other);
  while (id key = kr::nextObject(e)) {
    id value = kr::objectForKey_(other, key);
    keys.push_back(key);
    // The copy is autoreleased because the initializer takes its own reference; the autorelease
    // pool keeps it alive until then.
    values.push_back(copying ? kr::autorelease(kr::copyWithZone_(value, zone_of(self))) : value);
  }
  return kr::initWithObjects_forKeys_count_(self, values.data(), keys.data(), unsigned(keys.size()));
}
id KRDictionary_initWithDictionary(KRDictionary *self, SEL, id other) {
  return kr::initWithDictionary_copyItems_(self, other, NO);
}

// With equal counts and distinct keys, finding each of self's keys in other is enough; no second
// pass from other's side is needed.
BOOL KRDictionary_isEqualToDictionary(KRDictionary *self, SEL, id other) {
  if (kr::count(self) != kr::count(other)) return NO;
  id e = kr::keyEnumerator(self);
  while (id key = kr::nextObject(e)) {
    id mine = kr::objectForKey_(self, key), theirs = kr::objectForKey_(other, key);
    if (!theirs) return NO;
    // The identity test spares the -isEqual: message when both dictionaries share the value.
    if (mine != theirs && !kr::isEqual_(mine, theirs)) return NO;
  }
  return YES;
}
BOOL KRDictionary_isEqual(KRDictionary *self, SEL, id other) {
  if (other == self) return YES;
  return other && kr::isKindOfClass_(other, KR_CLASS(KRDictionary)) && kr::isEqualToDictionary_(self, other) ? YES
                                                                                                          : NO;
}
// Equal dictionaries have equal counts, so this agrees with -isEqual:. It also means that
// dictionaries of the same size share a hash, and that a mutable dictionary's hash changes as
// entries come and go.
unsigned KRDictionary_hash(KRDictionary *self, SEL) { return kr::count(self); }

id new_mutable_array(unsigned capacity) {
  return kr::autorelease(kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableArray)), capacity));
}
id KRDictionary_allKeys(KRDictionary *self, SEL) {
  id keys = new_mutable_array(kr::count(self));
  id e = kr::keyEnumerator(self);
  while (id key = kr::nextObject(e)) kr::addObject_(keys, key);
  return keys;
}
id KRDictionary_allValues(KRDictionary *self, SEL) {
  id values = new_mutable_array(kr::count(self));
  id e = kr::keyEnumerator(self);
  while (id key = kr::nextObject(e)) kr::addObject_(values, kr::objectForKey_(self, key));
  return values;
}
// nil, not an empty array, when no value matches.
id KRDictionary_allKeysForObject(KRDictionary *self, SEL, id object) {
  id keys = nil;
  id e = kr::keyEnumerator(self);
  while (id key = kr::nextObject(e)) {
    if (!kr::isEqual_(kr::objectForKey_(self, key), object)) continue;
    // Created at the first match, which is what leaves the answer nil without one.
    if (!keys) keys = new_mutable_array(1);
    kr::addObject_(keys, key);
  }
  return keys;
}

// Wraps a key enumerator and looks up the value for each key. The result holds its own references
// to the dictionary and the key enumerator, so both last as long as it does; COP_dealloc gives
// them back.
id KRDictionary_objectEnumerator(KRDictionary *self, SEL) {
  id e = KRAllocateObject(KR_CLASS(_KRDictionaryCOPEnumerator), 0, zone_of(self));
  auto *cop = static_cast<_KRDictionaryCOPEnumerator *>(e);
  cop->target = kr::retain(self);
  cop->keyEnumerator = kr::retain(kr::keyEnumerator(self));
  return kr::autorelease(e);
}

// Gives an immutable dictionary whose values are copied too, unlike -mutableCopyWithZone:, which
// shares the values with the original. The caller owns the result in both cases.
id KRDictionary_copyWithZone(KRDictionary *self, SEL, void *zone) {
  return kr::initWithDictionary_copyItems_(kr::allocWithZone_(KR_CLASS(KRConcreteDictionary), zone), self, YES);
}
id KRDictionary_copy(KRDictionary *self, SEL) { return kr::copyWithZone_(self, nullptr); }
id KRDictionary_mutableCopyWithZone(KRDictionary *self, SEL, void *zone) {
  return kr::initWithDictionary_(kr::allocWithZone_(KR_CLASS(KRConcreteMutableDictionary), zone), self);
}
id KRDictionary_mutableCopy(KRDictionary *self, SEL) { return kr::mutableCopyWithZone_(self, nullptr); }
// Names the public abstract class, so that the concrete class isn't exposed to a coder.
Class KRDictionary_classForCoder(KRDictionary *, SEL) { return KR_CLASS(KRDictionary); }

// ------------------------------------------------------------ KRMutableDictionary

id KRMutableDictionary_initWithCapacity(KRMutableDictionary *self, SEL cmd, unsigned) {
  raise_abstract_initializer(self, cmd);
}
void KRMutableDictionary_setObjectForKey(KRMutableDictionary *self, SEL cmd, id, id) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRMutableDictionary));
}
void KRMutableDictionary_removeObjectForKey(KRMutableDictionary *self, SEL cmd, id) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRMutableDictionary));
}
void KRMutableDictionary_removeAllObjects(KRMutableDictionary *self, SEL) {
  // -allKeys takes a snapshot first, because removing entries while a key enumerator walks the
  // table could move keys past it.
  id keys = kr::allKeys(self);
  for (unsigned i = kr::count(keys); i-- > 0;) kr::removeObjectForKey_(self, kr::objectAtIndex_(keys, i));
}
void KRMutableDictionary_removeObjectsForKeys(KRMutableDictionary *self, SEL, id keys) {
  for (unsigned i = kr::count(keys); i-- > 0;) kr::removeObjectForKey_(self, kr::objectAtIndex_(keys, i));
}
// A key already present keeps its stored key object and takes the value from other.
void KRMutableDictionary_addEntriesFromDictionary(KRMutableDictionary *self, SEL, id other) {
  id e = kr::keyEnumerator(other);
  while (id key = kr::nextObject(e)) kr::setObject_forKey_(self, kr::objectForKey_(other, key), key);
}
Class KRMutableDictionary_classForCoder(KRMutableDictionary *, SEL) { return KR_CLASS(KRMutableDictionary); }

// ------------------------------------------------------------ the concrete classes

// Operations the two concrete classes share (both are {isa, table}).
id Concrete_initWithObjectsForKeysCount(id self, SEL cmd, id const *objects, id const *keys, unsigned n) {
  // The table has to exist before any pair goes in, and it is sized from n, which is an upper
  // bound if keys repeat.
  table_of(self) = new_table(zone_of(self), n, cmd);
  check_pairs(objects, keys, n, cmd);
  // Goes through the full lookup because the caller's list may repeat a key: for a=1, a=2 the
  // result has one entry with value 2.
  for (unsigned i = 0; i < n; i++) set_object_for_key(table_of(self), objects[i], keys[i]);
  return self;
}
unsigned Concrete_count(id self, SEL) { return entry_count(table_of(self)); }
id Concrete_objectForKey(id self, SEL, id key) {
  Table *t = table_of(self);
  int i = find_slot(t, key);
  // The value is returned without an extra retain, so a caller that needs it beyond the life of
  // its entry must retain it.
  return i >= 0 ? t->slots[i].value : nil;
}
id Concrete_keyEnumerator(id self, SEL) {
  id e = KRAllocateObject(KR_CLASS(_KRDictionaryEnumerator), 0, zone_of(self));
  auto *de = static_cast<_KRDictionaryEnumerator *>(e);
  de->target = kr::retain(self);
  // Starts one past the highest slot, as DE_nextObject decrements before it reads.
  de->mapState = table_of(self)->slotCount;
  return kr::autorelease(e);
}
// The count word lives in the table, so -retain, -release and -retainCount need an initialized
// dictionary. It is looked up on each call because a rehash replaces the block.
kr_refcount::LowBits<2> header_count(id self) { return {table_of(self)->header}; }
id Concrete_retain(id self, SEL) { return kr_refcount::inline_retain(self, header_count(self)); }
void Concrete_release(id self, SEL) { kr_refcount::inline_release(self, header_count(self)); }
unsigned Concrete_retainCount(id self, SEL) { return kr_refcount::inline_retain_count(self, header_count(self)); }
// Releases the entries, frees the block and only then lets the superclass free the object, whose
// zone is still needed for the free. The table is null if no initializer ran.
void free_table_and_dealloc(id self, SEL cmd, Class cls) {
  if (Table *t = table_of(self)) {
    remove_all_objects(t);
    KRZoneFree(zone_of(self), t);
  }
  // cls is the class whose -dealloc is running, not self->isa: in an instance of a further
  // subclass, starting from isa would find the same method again and never end.
  objc_super s = {self, cls};
  objc_msgSendSuper<void>(&s, cmd);
}

// Ends up in CD_initWithDictionaryCopyItems with nil. Messages to nil answer 0 or nil, so the loop
// doesn't run and the result is an empty table of one slot.
id CD_init(KRConcreteDictionary *self, SEL) { return kr::initWithDictionary_(self, id(nil)); }
// Skips the lookup that set_object_for_key would make, which is valid because the keys of a
// dictionary are distinct. insert_known_absent takes over references, so value and key must each
// arrive with one of their own.
id CD_initWithDictionaryCopyItems(KRConcreteDictionary *self, SEL cmd, id other, BOOL copying) {
  self->table = new_table(zone_of(self), kr::count(other), cmd);
  id e = kr::keyEnumerator(other);
  while (id key = kr::nextObject(e)) {
    id value = kr::objectForKey_(other, key);
    value = copying ? kr::copyWithZone_(value, zone_of(self)) : kr::retain(value);
    id copied = kr::copy(key);
    insert_known_absent(self->table, stored_hash_of(copied), copied, value);
  }
  return self;
}
// An immutable dictionary can stand for its own copy, so when the zone allows it the answer is
// self with one more reference and the values are not copied. Otherwise KRDictionary's version
// builds a new one.
id CD_copyWithZone(KRConcreteDictionary *self, SEL cmd, void *zone) {
  if (KRShouldRetainWithZone(self, static_cast<KRZone *>(zone))) return kr::retain(self);
  objc_super s = {self, KR_CLASS(KRConcreteDictionary)};
  return objc_msgSendSuper<id>(&s, cmd, zone);
}
void CD_dealloc(KRConcreteDictionary *self, SEL cmd) { free_table_and_dealloc(self, cmd, KR_CLASS(KRConcreteDictionary)); }

id CMD_initWithCapacity(KRConcreteMutableDictionary *self, SEL cmd, unsigned capacity) {
  self->table = new_table(zone_of(self), capacity, cmd);
  return self;
}
// Capacity 0 gives one slot; the first entry fills it and the table grows to 3.
id CMD_init(KRConcreteMutableDictionary *self, SEL) { return kr::initWithCapacity_(self, 0u); }
void CMD_setObjectForKey(KRConcreteMutableDictionary *self, SEL cmd, id value, id key) {
  // Both checks come before the table is touched, so a refused call leaves the dictionary as it
  // was.
  if (!key) KRRaise(KRInvalidArgumentException, KRSTR("*** -[KRMutableDictionary %s]: nil key"), sel_getName(cmd));
  if (!value)
    KRRaise(KRInvalidArgumentException, KRSTR("*** -[KRMutableDictionary %s]: nil object for key '%@'"),
            sel_getName(cmd), key);
  set_object_for_key(self->table, value, key);
}
void CMD_removeObjectForKey(KRConcreteMutableDictionary *self, SEL cmd, id key) {
  if (!key) KRRaise(KRInvalidArgumentException, KRSTR("*** -[KRMutableDictionary %s]: nil key"), sel_getName(cmd));
  remove_object_for_key(self->table, key);
}
void CMD_removeAllObjects(KRConcreteMutableDictionary *self, SEL) { remove_all_objects(self->table); }
void CMD_dealloc(KRConcreteMutableDictionary *self, SEL cmd) {
  free_table_and_dealloc(self, cmd, KR_CLASS(KRConcreteMutableDictionary));
}

// ------------------------------------------------------------ enumerators

// Keys from the highest slot to the lowest, read from the dictionary's
// current table; nil for good once slot 0 is passed.
id DE_nextObject(_KRDictionaryEnumerator *self, SEL) {
  // The table is fetched anew on each call because a rehash frees the old block; the enumerator
  // keeps only an index. Changing the dictionary during the walk can still move keys, so some may
  // be missed or given twice.
  Table *t = table_of(self->target);
  while (self->mapState > 0) {
    // With keys in slots 5 and 2 of 7, the first call passes 6 and returns the key in 5, the
    // second passes 4 and 3 and returns the one in 2, and the third runs down to 0 and gives nil.
    unsigned i = --self->mapState;
    if (i < t->slotCount && t->slots[i].hash) return t->slots[i].key;
  }
  return nil;
}
// Gives back the reference taken in Concrete_keyEnumerator, which kept the dictionary and its
// table alive during the walk.
void DE_dealloc(_KRDictionaryEnumerator *self, SEL cmd) {
  kr::release(self->target);
  objc_super s = {self, KR_CLASS(_KRDictionaryEnumerator)};
  objc_msgSendSuper<void>(&s, cmd);
}
id COP_nextObject(_KRDictionaryCOPEnumerator *self, SEL) {
  id key = kr::nextObject(self->keyEnumerator);
  return key ? kr::objectForKey_(self->target, key) : nil;
}
void COP_dealloc(_KRDictionaryCOPEnumerator *self, SEL cmd) {
  kr::release(self->keyEnumerator);
  kr::release(self->target);
  objc_super s = {self, KR_CLASS(_KRDictionaryCOPEnumerator)};
  objc_msgSendSuper<void>(&s, cmd);
}

}  // namespace

KR_DEFINE_CLASS(KRDictionary, KRObject,
    KR_CLASS_METHOD("allocWithZone:", KRDictionary_allocWithZone),
    KR_CLASS_METHOD("dictionary", KRDictionary_dictionary),
    KR_CLASS_METHOD("dictionaryWithObjects:forKeys:count:", KRDictionary_dictionaryWithObjectsForKeysCount),
    KR_CLASS_METHOD("dictionaryWithObjects:forKeys:", KRDictionary_dictionaryWithObjectsForKeys),
    KR_METHOD("count", KRDictionary_count),
    KR_METHOD("objectForKey:", KRDictionary_objectForKey),
    KR_METHOD("keyEnumerator", KRDictionary_keyEnumerator),
    KR_METHOD("initWithObjects:forKeys:count:", KRDictionary_initWithObjectsForKeysCount),
    KR_METHOD("initWithDictionary:", KRDictionary_initWithDictionary),
    KR_METHOD("initWithDictionary:copyItems:", KRDictionary_initWithDictionaryCopyItems),
    KR_METHOD("isEqualToDictionary:", KRDictionary_isEqualToDictionary),
    KR_METHOD("isEqual:", KRDictionary_isEqual),
    KR_METHOD("hash", KRDictionary_hash),
    KR_METHOD("allKeys", KRDictionary_allKeys),
    KR_METHOD("allValues", KRDictionary_allValues),
    KR_METHOD("allKeysForObject:", KRDictionary_allKeysForObject),
    KR_METHOD("objectEnumerator", KRDictionary_objectEnumerator),
    KR_METHOD("copyWithZone:", KRDictionary_copyWithZone),
    KR_METHOD("copy", KRDictionary_copy),
    KR_METHOD("mutableCopyWithZone:", KRDictionary_mutableCopyWithZone),
    KR_METHOD("mutableCopy", KRDictionary_mutableCopy));

KR_DEFINE_CLASS(KRMutableDictionary, KRDictionary,
    KR_CLASS_METHOD("allocWithZone:", KRMutableDictionary_allocWithZone),
    KR_CLASS_METHOD("dictionaryWithCapacity:", KRMutableDictionary_dictionaryWithCapacity),
    KR_METHOD("initWithCapacity:", KRMutableDictionary_initWithCapacity),
    KR_METHOD("setObject:forKey:", KRMutableDictionary_setObjectForKey),
    KR_METHOD("removeObjectForKey:", KRMutableDictionary_removeObjectForKey),
    KR_METHOD("removeAllObjects", KRMutableDictionary_removeAllObjects),
    KR_METHOD("removeObjectsForKeys:", KRMutableDictionary_removeObjectsForKeys),
    KR_METHOD("addEntriesFromDictionary:", KRMutableDictionary_addEntriesFromDictionary));

// -initWithDictionary: is inherited and reaches the override of -initWithDictionary:copyItems:
// here.
KR_DEFINE_CLASS(KRConcreteDictionary, KRDictionary,
    KR_METHOD("init", CD_init),
    KR_METHOD("initWithObjects:forKeys:count:", Concrete_initWithObjectsForKeysCount),
    KR_METHOD("initWithDictionary:copyItems:", CD_initWithDictionaryCopyItems),
    KR_METHOD("count", Concrete_count),
    KR_METHOD("objectForKey:", Concrete_objectForKey),
    KR_METHOD("keyEnumerator", Concrete_keyEnumerator),
    KR_METHOD("copyWithZone:", CD_copyWithZone),
    KR_METHOD("retain", Concrete_retain),
    KR_METHOD("release", Concrete_release),
    KR_METHOD("retainCount", Concrete_retainCount),
    KR_METHOD("dealloc", CD_dealloc),
    KR_METHOD("classForCoder", KRDictionary_classForCoder));

// Not a subclass of KRConcreteDictionary, so the shared Concrete_ functions have to be registered
// here again. -copyWithZone: is inherited from KRDictionary, so copying a mutable dictionary
// builds a separate immutable one.
KR_DEFINE_CLASS(KRConcreteMutableDictionary, KRMutableDictionary,
    KR_METHOD("init", CMD_init),
    KR_METHOD("initWithCapacity:", CMD_initWithCapacity),
    KR_METHOD("initWithObjects:forKeys:count:", Concrete_initWithObjectsForKeysCount),
    KR_METHOD("count", Concrete_count),
    KR_METHOD("objectForKey:", Concrete_objectForKey),
    KR_METHOD("keyEnumerator", Concrete_keyEnumerator),
    KR_METHOD("setObject:forKey:", CMD_setObjectForKey),
    KR_METHOD("removeObjectForKey:", CMD_removeObjectForKey),
    KR_METHOD("removeAllObjects", CMD_removeAllObjects),
    KR_METHOD("retain", Concrete_retain),
    KR_METHOD("release", Concrete_release),
    KR_METHOD("retainCount", Concrete_retainCount),
    KR_METHOD("dealloc", CMD_dealloc),
    KR_METHOD("classForCoder", KRMutableDictionary_classForCoder));

KR_DEFINE_CLASS(_KRDictionaryEnumerator, KREnumerator,
    KR_METHOD("nextObject", DE_nextObject),
    KR_METHOD("dealloc", DE_dealloc));
KR_DEFINE_CLASS(_KRDictionaryCOPEnumerator, KREnumerator,
    KR_METHOD("nextObject", COP_nextObject),
    KR_METHOD("dealloc", COP_dealloc));
