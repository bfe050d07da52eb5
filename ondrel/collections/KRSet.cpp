// Sets. The abstract classes write every derived operation in terms of the
// primitives (-count, -member:, -objectEnumerator, and for mutable sets
// -addObject: and -removeObject:). The concrete sets keep their elements in
// a platform hash table, the counted set in a platform map table from each
// element to the number of times it was added.
//
// Enumerators are made for short loops, often one per loop: a few spare
// instances of each enumerator class are kept and reused, so a loop over a
// set allocates nothing once it has run.
#include "ondrel/collections/KRSet.h"

#include <stdarg.h>
#include <stdint.h>

#include <vector>

#include "ondrel/collections/KRArray.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLock.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRMultiThreading.h"

namespace {

// Implements sets on hash tables and counted sets on a map table whose values are the counts.
// Allocating an abstract class yields its concrete counterpart, and the general initializers
// collect their input and pass it to the initializer that builds the table, which must run before
// any other method. A table owns one reference to each element; insertion and removal hand objects
// back to be released here, while freeing or resetting a table releases through its call-back.
// Enumerators retain their set, walk its live table with a cursor and return to a shared cache
// when deallocated, so a set must not change during a walk.
KR_MESSAGE(void, _taskNowMultiThreaded_, id);

KRZone *zone_of(id object) { return static_cast<KRZone *>(kr::zone(object)); }
id as_object(const void *p) { return static_cast<id>(const_cast<void *>(p)); }
// Counts travel in the map's pointer-sized value itself, with no allocation. A count of 0 is the
// null pointer, which is why a null answer from the map can be read as no occurrences.
void *count_word(unsigned n) { return reinterpret_cast<void *>(uintptr_t(n)); }
unsigned count_of_word(const void *p) { return unsigned(uintptr_t(p)); }

[[noreturn]] void raise_abstract_initializer(id self, SEL cmd) {
  KRRaise(KRInvalidArgumentException,
          KRSTR("*** initialization method -%s cannot be sent to an abstract object of class %@: Create an concrete "
                "instance!"),
          sel_getName(cmd), self->isa);
}

std::vector<id> gather_nil_terminated(id first, va_list ap) {
  std::vector<id> items;
  // The list must end in nil. A nil first argument gives an empty vector, and no further argument
  // is read.
  for (id o = first; o; o = va_arg(ap, id)) items.push_back(o);
  return items;
}

// The elements of an array, read from the last index to the first.
std::vector<id> elements_of_array(id array) {
  unsigned n = kr::count(array);
  // Sized in advance so that reading backwards still puts each element at its own index; the
  // array's order is kept.
  std::vector<id> items(n);
  for (unsigned i = n; i-- > 0;) items[i] = kr::objectAtIndex_(array, i);
  return items;
}

// The elements of any set in enumeration order.
std::vector<id> elements_of_set(id set) {
  std::vector<id> items;
  items.reserve(kr::count(set));
  id e = kr::objectEnumerator(set);
  while (id o = kr::nextObject(e)) items.push_back(o);
  return items;
}

// An empty vector passes a count of 0, and its data pointer is then not read.
id init_with(id self, const std::vector<id> &items) {
  return kr::initWithObjects_count_(self, items.data(), unsigned(items.size()));
}

// ------------------------------------------------ the platform tables

unsigned hash_object(const void *, const void *data) { return kr::hash(as_object(data)); }
// The identity test avoids a message for the same object. Elements that are equal must also have
// equal hashes, or the table would look in the wrong place.
int is_equal_object(const void *, const void *a, const void *b) {
  return a == b || kr::isEqual_(as_object(a), as_object(b));
}
// Gives up the table's one reference to an element when the table is reset or freed.
void free_object(const void *, void *data) { kr::release(as_object(data)); }
const KXHashTablePrototype objectSetProto = {hash_object, is_equal_object, free_object, 0};

// Made on first use: the platform's object-key prototype lives in another
// file, so it cannot be copied during static initialisation.
const KXMapTablePrototype &counted_set_proto() {
  static const KXMapTablePrototype proto = [] {
    KXMapTablePrototype p = KXObjectMapPrototype;
    // The values are counts and not objects, so only the key may be released when the table is
    // emptied.
    p.free = KRCountedSetFreeFunction;
    return p;
  }();
  return proto;
}

// Both concrete sets are {isa, impl}.
static_assert(sizeof(KRConcreteSet) == sizeof(KRConcreteMutableSet), "both concrete sets keep their table alike");
// The cast works for both concrete sets because of the layout check above. It must not be used on
// a counted set, whose impl is a map table.
KXHashTable *table_of(id set) { return static_cast<KRConcreteSet *>(set)->impl; }

// ------------------------------------------------ enumerator recycling

struct EnumeratorCache {
  // Retired instances waiting for reuse; nil marks a free place. The objects here have been
  // through their own dealloc but still have their memory.
  id slots[4];
  id gate;  // a KRLock once the process is multi-threaded
  // Keeps the set-up from running twice for one cache.
  bool doneOnce;
};
// One cache per class, because a spare is handed out as it is and must already have the right
// class.
EnumeratorCache setEnumerators, countedSetEnumerators;

EnumeratorCache &cache_for(Class cls) {
  return cls == KR_CLASS(_KRCountedSetEnumerationState) ? countedSetEnumerators : setEnumerators;
}

void Enumerator_initialize(Class self, SEL) {
  EnumeratorCache &cache = cache_for(self);
  if (cache.doneOnce) return;
  cache.doneOnce = true;
  // With threads already running, the lock is made now; otherwise the class asks to be told and
  // makes it at the change. Until then the gate is nil.
  if (_KRIsMultiThreaded()) _taskNowMultiThreaded_(self, id(nil));
  else _KRObserveBecomingMultiThreaded(self, _taskNowMultiThreaded_.selector());
}
void Enumerator_taskNowMultiThreaded(Class self, SEL, id) {
  EnumeratorCache &cache = cache_for(self);
  // An existing lock is kept, so that all threads go on sharing the same one.
  if (!cache.gate) cache.gate = kr::new_(KR_CLASS(KRLock));
}

// A spare instance when there is one, else a new one in `zone`.
id take_spare_or_allocate(Class cls, void *zone) {
  EnumeratorCache &cache = cache_for(cls);
  id found = nil;
  kr::lock(cache.gate);
  for (id &slot : cache.slots) {
    if (slot) {
      found = slot;
      // Emptying the slot under the lock hands the instance to this caller alone.
      slot = nil;
      break;
    }
  }
  kr::unlock(cache.gate);
  // A spare keeps the zone it was first made in, whatever zone is asked for now, and its fields
  // are set by the initWithSet: that must follow.
  if (found) return found;
  // The class is the receiver, so the lookup for super starts from its metaclass. Sending
  // allocWithZone: to the class itself would lead straight back here.
  objc_super s = {cls, cls->isa};
  return objc_msgSendSuper<id>(&s, KR_SEL("allocWithZone:"), zone);
}
// A set's enumerator is made in the set's zone; a counted set's in the
// default zone.
id SetEnum_allocWithZone(Class self, SEL, void *zone) { return take_spare_or_allocate(self, zone); }
id CountedEnum_allocWithZone(Class self, SEL, void *) {
  return take_spare_or_allocate(self, KRDefaultMallocZone());
}

// Keeps the instance as a spare, or frees it when every slot is taken.
void retire_enumerator(id self, Class cls) {
  EnumeratorCache &cache = cache_for(cls);
  bool kept = false;
  kr::lock(cache.gate);
  for (id &slot : cache.slots) {
    if (!slot) {
      // The slot takes over the instance. Its dealloc has already cleared the target, so a spare
      // does not keep a set alive.
      slot = self;
      kept = true;
      break;
    }
  }
  kr::unlock(cache.gate);
  if (!kept) {
    // With all four slots taken, say when a fifth enumerator ends after four others, the instance
    // goes on to the inherited dealloc and is freed.
    objc_super s = {self, cls};
    objc_msgSendSuper<void>(&s, KR_SEL("dealloc"));
  }
}

// ------------------------------------------------ KRSet

id Set_allocWithZone(Class self, SEL, void *zone) {
  // Only KRSet itself is replaced. A subclass keeps its own class and has to provide the
  // primitives.
  Class cls = self == KR_CLASS(KRSet) ? KR_CLASS(KRConcreteSet) : self;
  return KRAllocateObject(cls, 0, static_cast<KRZone *>(zone));
}
id Set_set(Class self, SEL) {
  return kr::autorelease(kr::initWithObjects_count_(kr::alloc(self), static_cast<id const *>(nullptr), 0u));
}
id Set_setWithObject(Class self, SEL, id object) {
  return kr::autorelease(kr::initWithObjects_count_(kr::alloc(self), &object, 1u));
}
id Set_setWithObjects(Class self, SEL, id first, ...) {
  va_list ap;
  va_start(ap, first);
  std::vector<id> items = gather_nil_terminated(first, ap);
  va_end(ap);
  return kr::autorelease(init_with(kr::alloc(self), items));
}
id Set_setWithArray(Class self, SEL, id array) {
  return kr::autorelease(init_with(kr::alloc(self), elements_of_array(array)));
}

// The creators and -initWithArray: all end in this message, so a subclass that wants to use them
// must implement it.
id Set_initWithObjectsCount(KRSet *self, SEL cmd, id const *, unsigned) { raise_abstract_initializer(self, cmd); }
unsigned Set_count(KRSet *self, SEL cmd) {
  // The answer after this request only satisfies the return type; a subclass must override the
  // method, as with the two primitives below.
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRSet));
  return 0;
}
id Set_member(KRSet *self, SEL cmd, id) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRSet));
  return nil;
}
id Set_objectEnumerator(KRSet *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRSet));
  return nil;
}

id Set_initWithObjects(KRSet *self, SEL, id first, ...) {
  // Collecting in a mutable set keeps the first of several equal objects. +setWithObjects: goes
  // through initWithObjects:count: instead, where a concrete set keeps the last.
  id gathered = kr::set(KR_CLASS(KRMutableSet));
  va_list ap;
  va_start(ap, first);
  for (id o = first; o; o = va_arg(ap, id)) kr::addObject_(gathered, o);
  va_end(ap);
  return kr::initWithSet_copyItems_(self, gathered, NO);
}
id Set_initWithArray(KRSet *self, SEL, id array) { return init_with(self, elements_of_array(array)); }
id Set_initWithSet(KRSet *self, SEL, id set) { return kr::initWithSet_copyItems_(self, set, NO); }
// The elements are collected before the receiver is filled, so the source may be any kind of set
// that can be counted and enumerated.
id Set_initWithSetCopyItems(KRSet *self, SEL, id set, BOOL copying) {
  std::vector<id> items = elements_of_set(set);
  // A copy arrives owned, and the new set will take a reference of its own; autoreleasing balances
  // the first while keeping the copy alive until it is stored.
  if (copying)
    for (id &item : items) item = kr::autorelease(kr::copy(item));
  return init_with(self, items);
}

BOOL Set_isSubsetOfSet(KRSet *self, SEL, id other) {
  // Elements of a set are distinct, so a larger set cannot fit into a smaller one and the walk can
  // be skipped.
  if (kr::count(self) > kr::count(other)) return NO;
  id e = kr::objectEnumerator(self);
  while (id o = kr::nextObject(e))
    if (!kr::member_(other, o)) return NO;
  return YES;
}
BOOL Set_intersectsSet(KRSet *self, SEL, id other) {
  id e = kr::objectEnumerator(self);
  while (id o = kr::nextObject(e))
    if (kr::member_(other, o)) return YES;
  return NO;
}
BOOL Set_isEqualToSet(KRSet *self, SEL, id other) {
  // With equal counts, one inclusion is enough: if every distinct element of one set is in the
  // other, no place is left for an extra one. {1, 2} and {1, 3} pass the count test but fail at
  // the 2.
  return kr::count(self) == kr::count(other) && kr::isSubsetOfSet_(self, other);
}
BOOL Set_isEqual(KRSet *self, SEL, id other) {
  if (other == self) return YES;
  return other && kr::isKindOfClass_(other, KR_CLASS(KRSet)) && kr::isEqualToSet_(self, other);
}
// Equal sets have equal counts, which is what a hash must guarantee. All sets of three elements
// share the hash 3, and the hash of a mutable set changes as elements come and go, so it should
// not be altered while it is a key.
unsigned Set_hash(KRSet *self, SEL) { return kr::count(self); }

id Set_allObjects(KRSet *self, SEL) {
  // The array is a snapshot that holds the elements, which lets the changing methods below walk it
  // while they alter the set.
  id all = kr::autorelease(kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableArray)), kr::count(self)));
  id e = kr::objectEnumerator(self);
  while (id o = kr::nextObject(e)) kr::addObject_(all, o);
  return all;
}
id Set_anyObject(KRSet *self, SEL) {
  if (kr::count(self) == 0) return nil;
  return kr::nextObject(kr::objectEnumerator(self));
}
void Set_makeObjectsPerform(KRSet *self, SEL, SEL action) {
  // This walks the live table, so the action must not add to or remove from the receiver.
  id e = kr::objectEnumerator(self);
  while (id o = kr::nextObject(e)) kr::perform_(o, action);
}
void Set_makeObjectsPerformWithObject(KRSet *self, SEL, SEL action, id argument) {
  id e = kr::objectEnumerator(self);
  while (id o = kr::nextObject(e)) kr::perform_withObject_(o, action, argument);
}
id Set_description(KRSet *self, SEL) {
  return KRStringWithFormat(KRSTR("%@%@"), kr::description(id(self->isa)), kr::description(kr::allObjects(self)));
}

id Set_copyWithZone(KRSet *self, SEL, void *zone) {
  // The result is immutable and its elements are copied too. An immutable concrete set overrides
  // this and simply answers itself.
  return kr::initWithSet_copyItems_(kr::allocWithZone_(KR_CLASS(KRConcreteSet), zone), self, YES);
}
id Set_copy(KRSet *self, SEL) { return kr::copyWithZone_(self, nullptr); }
id Set_mutableCopyWithZone(KRSet *self, SEL, void *zone) {
  // Unlike the method above, this one shares the elements with the receiver and only retains them.
  return kr::initWithSet_(kr::allocWithZone_(KR_CLASS(KRConcreteMutableSet), zone), self);
}
id Set_mutableCopy(KRSet *self, SEL) { return kr::mutableCopyWithZone_(self, nullptr); }
id Set_replacementObjectForPortCoder(KRSet *self, SEL, id) { return self; }

// ------------------------------------------------ KRMutableSet

id MSet_allocWithZone(Class self, SEL, void *zone) {
  // The same exchange as for KRSet, with the mutable concrete class; KRCountedSet passes through
  // unchanged.
  Class cls = self == KR_CLASS(KRMutableSet) ? KR_CLASS(KRConcreteMutableSet) : self;
  return KRAllocateObject(cls, 0, static_cast<KRZone *>(zone));
}
id MSet_setWithCapacity(Class self, SEL, unsigned capacity) {
  return kr::autorelease(kr::initWithCapacity_(kr::alloc(self), capacity));
}
id MSet_initWithCapacity(KRMutableSet *self, SEL cmd, unsigned) { raise_abstract_initializer(self, cmd); }
void MSet_addObject(KRMutableSet *self, SEL cmd, id) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRMutableSet));
}
void MSet_removeObject(KRMutableSet *self, SEL cmd, id) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRMutableSet));
}

void MSet_addObjectsFromArray(KRMutableSet *self, SEL, id array) {
  for (unsigned i = 0, n = kr::count(array); i < n; i++) kr::addObject_(self, kr::objectAtIndex_(array, i));
}
void MSet_unionSet(KRMutableSet *self, SEL, id other) {
  // Working from a snapshot allows other to be the receiver itself.
  id all = kr::allObjects(other);
  for (unsigned i = kr::count(all); i-- > 0;) {
    id o = kr::objectAtIndex_(all, i);
    // The membership test matters for a counted set: with a held twice, a union with {a, b} leaves
    // a at 2 and adds b once.
    if (!kr::member_(self, o)) kr::addObject_(self, o);
  }
}
void MSet_minusSet(KRMutableSet *self, SEL, id other) {
  // Again a snapshot, so subtracting a set from itself does not alter the table under an
  // enumerator.
  id all = kr::allObjects(other);
  for (unsigned i = kr::count(all); i-- > 0;) kr::removeObject_(self, kr::objectAtIndex_(all, i));
}
void MSet_intersectSet(KRMutableSet *self, SEL, id other) {
  // The elements to remove are only noted during the walk, because a removal would disturb the
  // table under the enumerator's cursor. The array is owned here and released at the end.
  id absent = kr::new_(KR_CLASS(KRMutableArray));
  id e = kr::objectEnumerator(self);
  while (id o = kr::nextObject(e))
    if (!kr::member_(other, o)) kr::addObject_(absent, o);
  for (unsigned i = kr::count(absent); i-- > 0;) kr::removeObject_(self, kr::objectAtIndex_(absent, i));
  kr::release(absent);
}
void MSet_removeAllObjects(KRMutableSet *self, SEL) {
  // The snapshot also keeps each element alive until its removal is complete. The concrete sets
  // replace this with a single reset of their table.
  id all = kr::allObjects(self);
  for (unsigned i = kr::count(all); i-- > 0;) kr::removeObject_(self, kr::objectAtIndex_(all, i));
}

// ------------------------------------------------ concrete sets

// Fills a new table; of several equal objects the last one stays.
template <class Set> id Concrete_initWithObjectsCount(Set *self, SEL, id const *objects, unsigned count) {
  // The table lives in the set's own zone, and count serves as its initial capacity.
  self->impl = KXCreateHashTableFromZone(objectSetProto, count, nullptr, zone_of(self));
  for (unsigned i = 0; i < count; i++) {
    // The reference must be taken before the insertion, as the table does not retain. For two
    // equal objects x and y, y displaces x, and x is handed back and released, so each stored
    // element has exactly one reference.
    kr::retain(objects[i]);
    if (void *displaced = KXHashInsert(self->impl, objects[i])) kr::release(as_object(displaced));
  }
  return self;
}
template <class Set> unsigned Concrete_count(Set *self, SEL) { return KXCountHashTable(self->impl); }
// Answers the stored element, which may be a different object from the equal one passed in; nil
// means absent.
template <class Set> id Concrete_member(Set *self, SEL, id object) {
  return as_object(KXHashGet(self->impl, object));
}
template <class Set> id Concrete_objectEnumerator(Set *self, SEL) {
  // Allocation goes through the enumerator class's own method and may bring back a spare. The
  // autoreleased enumerator retains the set, so the set lives at least until the enumerator is
  // deallocated.
  id e = kr::allocWithZone_(KR_CLASS(_KRSetEnumerationState), zone_of(self));
  return kr::autorelease(kr::initWithSet_(e, self));
}
void free_table_then_dealloc(id self, KXHashTable *&impl, SEL cmd, Class cls) {
  // The table can be null when an initializer never got as far as creating it. The field is passed
  // by reference so that it can be cleared before super runs.
  if (impl) KXFreeHashTable(impl);
  impl = nullptr;
  objc_super s = {self, cls};
  objc_msgSendSuper<void>(&s, cmd);
}

// Works because messages to nil answer 0 and nil: the capacity is 0, the walk ends at once and the
// table starts empty.
id CSet_init(KRConcreteSet *self, SEL) { return kr::initWithSet_(self, id(nil)); }
id CSet_initWithSetCopyItems(KRConcreteSet *self, SEL, id set, BOOL copying) {
  self->impl = KXCreateHashTableFromZone(objectSetProto, kr::count(set), nullptr, zone_of(self));
  id e = kr::objectEnumerator(set);
  while (id o = kr::nextObject(e)) {
    // Either way the table receives an owned object: copy returns one, and retain makes one. That
    // is why no autorelease is needed, unlike in the general version.
    id stored = copying ? kr::copy(o) : kr::retain(o);
    if (void *displaced = KXHashInsert(self->impl, stored)) kr::release(as_object(displaced));
  }
  return self;
}
id CSet_anyObject(KRConcreteSet *self, SEL) {
  // A local cursor is enough to fetch one element, so no enumerator is taken from the cache.
  KXHashState state = KXInitHashState(self->impl);
  void *item = nullptr;
  return KXNextHashState(self->impl, &state, &item) ? as_object(item) : nil;
}
// The set cannot change after initialisation, so a further reference serves as a copy; the zone is
// ignored.
id CSet_copyWithZone(KRConcreteSet *self, SEL, void *) { return kr::retain(self); }
Class CSet_classForCoder(KRConcreteSet *, SEL) { return KR_CLASS(KRSet); }
void CSet_dealloc(KRConcreteSet *self, SEL cmd) { free_table_then_dealloc(self, self->impl, cmd, KR_CLASS(KRConcreteSet)); }

id CMSet_initWithCapacity(KRConcreteMutableSet *self, SEL, unsigned capacity) {
  self->impl = KXCreateHashTableFromZone(objectSetProto, capacity, nullptr, zone_of(self));
  return self;
}
id CMSet_init(KRConcreteMutableSet *self, SEL) { return kr::initWithCapacity_(self, 0u); }
void CMSet_addObject(KRConcreteMutableSet *self, SEL, id object) {
  // An equal element already present is kept and the new object is not retained. The initializer
  // behaves the other way round and keeps the last.
  if (KXHashGet(self->impl, object)) return;
  KXHashInsert(self->impl, kr::retain(object));
}
void CMSet_removeObject(KRConcreteMutableSet *self, SEL, id object) {
  // The table hands back the object it held, which may differ from the argument, and that is the
  // one whose reference must be dropped.
  if (void *stored = KXHashRemove(self->impl, object)) kr::release(as_object(stored));
}
// The reset runs the release call-back on each element, so nothing is released here.
void CMSet_removeAllObjects(KRConcreteMutableSet *self, SEL) { KXResetHashTable(self->impl); }
Class CMSet_classForCoder(KRConcreteMutableSet *, SEL) { return KR_CLASS(KRMutableSet); }
void CMSet_dealloc(KRConcreteMutableSet *self, SEL cmd) {
  free_table_then_dealloc(self, self->impl, cmd, KR_CLASS(KRConcreteMutableSet));
}

// ------------------------------------------------ KRCountedSet

unsigned counted(KRCountedSet *self, id object) { return count_of_word(KXMapGet(self->impl, object)); }

// Adds one occurrence; a new element is stored as `stored` (already owned).
void add_occurrence(KRCountedSet *self, id object, id (*own)(id)) {
  // The current count decides about ownership. Adding an element three times stores 1, 2 and 3 but
  // takes one reference, on the first addition. Later additions pass an object that is not
  // retained, relying on the map to keep its stored key and replace just the value.
  unsigned c = counted(self, object);
  KXMapInsert(self->impl, c ? object : own(object), count_word(c + 1));
}
id retained(id o) { return kr::retain(o); }
id copied(id o) { return kr::copy(o); }

id Counted_initWithCapacity(KRCountedSet *self, SEL, unsigned capacity) {
  self->impl = KXCreateMapTableFromZone(counted_set_proto(), capacity, zone_of(self));
  return self;
}
id Counted_init(KRCountedSet *self, SEL) { return kr::initWithSet_(self, id(nil)); }
id Counted_initWithSet(KRCountedSet *self, SEL, id set) { return kr::initWithSet_copyItems_(self, set, NO); }
id Counted_initWithSetCopyItems(KRCountedSet *self, SEL, id set, BOOL copying) {
  self->impl = KXCreateMapTableFromZone(counted_set_proto(), kr::count(set), zone_of(self));
  // An enumerator gives each element once, so every element starts at 1, even when the source is
  // itself a counted set.
  id e = kr::objectEnumerator(set);
  while (id o = kr::nextObject(e)) add_occurrence(self, o, copying ? copied : retained);
  return self;
}
id Counted_initWithArray(KRCountedSet *self, SEL, id array) {
  unsigned n = kr::count(array);
  kr::initWithCapacity_(self, n);
  // Repeated elements are counted: an array of a, b, a gives a the count 2 and b the count 1.
  // Filling from the end means that, of equal but distinct objects, the last one in the array
  // becomes the stored key.
  for (unsigned i = n; i-- > 0;) kr::addObject_(self, kr::objectAtIndex_(array, i));
  return self;
}
void Counted_addObject(KRCountedSet *self, SEL, id object) { add_occurrence(self, object, retained); }
void Counted_removeObject(KRCountedSet *self, SEL, id object) {
  void *value = nullptr;
  void *stored = KXMapMember(self->impl, object, &value);
  // Absence is told by the marker and not by null; removing an element that is not there changes
  // nothing.
  if (stored == KX_MAPNOTAKEY) return;
  unsigned c = count_of_word(value) - 1;
  if (c == 0) {
    // The entry leaves the map before the key is released, because the map still needs the key's
    // hash and equality to find it. The map's removal does not run the free call-back, so the
    // reference is dropped by hand.
    KXMapRemove(self->impl, stored);
    kr::release(as_object(stored));
  } else {
    // Passing the stored key again leaves ownership as it is and changes only the count: from 3 to
    // 2, for example.
    KXMapInsert(self->impl, stored, count_word(c));
  }
}
// Every element goes, whatever its count: one -removeObject: per element
// would only take one occurrence of each.
void Counted_removeAllObjects(KRCountedSet *self, SEL) { KXResetMapTable(self->impl); }
unsigned Counted_countForObject(KRCountedSet *self, SEL, id object) {
  void *value = nullptr;
  return KXMapMember(self->impl, object, &value) == KX_MAPNOTAKEY ? 0 : count_of_word(value);
}
id Counted_member(KRCountedSet *self, SEL, id object) {
  void *stored = KXMapMember(self->impl, object, nullptr);
  return stored == KX_MAPNOTAKEY ? nil : as_object(stored);
}
// Counts distinct elements and not occurrences: a held twice and b once give 2.
unsigned Counted_count(KRCountedSet *self, SEL) { return KXCountMapTable(self->impl); }
id Counted_mutableCopyWithZone(KRCountedSet *self, SEL, void *zone) {
  // The elements are copied into the new zone, unlike in the general mutable copy, and each count
  // is carried over. The table takes ownership of the copies, so they are not released here.
  auto *copy = static_cast<KRCountedSet *>(
      kr::initWithCapacity_(kr::allocWithZone_(KR_CLASS(KRCountedSet), zone), KXCountMapTable(self->impl)));
  id e = kr::objectEnumerator(self);
  while (id o = kr::nextObject(e))
    KXMapInsert(copy->impl, kr::copyWithZone_(o, zone), count_word(kr::countForObject_(self, o)));
  return copy;
}
id Counted_objectEnumerator(KRCountedSet *self, SEL) {
  id e = kr::alloc(KR_CLASS(_KRCountedSetEnumerationState));
  return kr::autorelease(kr::initWithSet_(e, self));
}
void Counted_dealloc(KRCountedSet *self, SEL cmd) {
  if (self->impl) KXFreeMapTable(self->impl);
  self->impl = nullptr;
  objc_super s = {self, KR_CLASS(KRCountedSet)};
  objc_msgSendSuper<void>(&s, cmd);
}

// ------------------------------------------------ enumerators

id SetEnum_initWithSet(_KRSetEnumerationState *self, SEL, id set) {
  // The old target is not released, since it is nil in a new instance and was cleared when a spare
  // was retired. Retaining the set keeps the table under the cursor alive.
  self->target = kr::retain(set);
  self->hashState = KXInitHashState(table_of(set));
  return self;
}
id SetEnum_nextObject(_KRSetEnumerationState *self, SEL) {
  void *item = nullptr;
  // The cursor advances with each call, and nil marks the end.
  if (!self->target || !KXNextHashState(table_of(self->target), &self->hashState, &item)) return nil;
  return as_object(item);
}
void SetEnum_dealloc(_KRSetEnumerationState *self, SEL) {
  id target = self->target;
  // The field is cleared before the set is released and before the instance enters the cache,
  // where another caller may pick it up. There is no call to super here; retiring does that when
  // the cache is full.
  self->target = nil;
  kr::release(target);
  retire_enumerator(self, KR_CLASS(_KRSetEnumerationState));
}

id CountedEnum_initWithSet(_KRCountedSetEnumerationState *self, SEL, id set) {
  self->target = kr::retain(set);
  // The cursor belongs to the map table, so this class accepts only counted sets, just as the
  // other enumerator accepts only concrete hash sets.
  self->mapState = KXInitMapState(static_cast<KRCountedSet *>(set)->impl);
  return self;
}
id CountedEnum_nextObject(_KRCountedSetEnumerationState *self, SEL) {
  const void *key = nullptr;
  // Only the key is wanted, so null is passed for the value; the count has to be asked for with
  // countForObject:.
  if (!self->target ||
      !KXNextMapState(static_cast<KRCountedSet *>(self->target)->impl, &self->mapState, &key, nullptr))
    return nil;
  return as_object(key);
}
void CountedEnum_dealloc(_KRCountedSetEnumerationState *self, SEL) {
  id target = self->target;
  self->target = nil;
  kr::release(target);
  retire_enumerator(self, KR_CLASS(_KRCountedSetEnumerationState));
}

}  // namespace

extern "C" {
// The value holds a count packed into a pointer and must not be treated as an object.
void KRCountedSetFreeFunction(KXMapTable *, void *key, void *) { kr::release(as_object(key)); }

unsigned _KRSetEnumeratorCacheCount(Class cls) {
  EnumeratorCache &cache = cache_for(cls);
  unsigned n = 0;
  // The slots are read under the gate because other threads may be taking or retiring instances.
  kr::lock(cache.gate);
  for (id slot : cache.slots) n += slot ? 1 : 0;
  kr::unlock(cache.gate);
  return n;
}
}

// The initializer with a count, count, member: and objectEnumerator are the part a subclass must
// supply; the other methods reach the elements through them.
KR_DEFINE_CLASS(KRSet, KRObject,
    KR_CLASS_METHOD("allocWithZone:", Set_allocWithZone),
    KR_CLASS_METHOD("set", Set_set),
    KR_CLASS_METHOD("setWithObject:", Set_setWithObject),
    KR_CLASS_METHOD("setWithObjects:", Set_setWithObjects),
    KR_CLASS_METHOD("setWithArray:", Set_setWithArray),
    KR_METHOD("initWithObjects:count:", Set_initWithObjectsCount),
    KR_METHOD("count", Set_count),
    KR_METHOD("member:", Set_member),
    KR_METHOD("objectEnumerator", Set_objectEnumerator),
    KR_METHOD("initWithObjects:", Set_initWithObjects),
    KR_METHOD("initWithArray:", Set_initWithArray),
    KR_METHOD("initWithSet:", Set_initWithSet),
    KR_METHOD("initWithSet:copyItems:", Set_initWithSetCopyItems),
    KR_METHOD("isSubsetOfSet:", Set_isSubsetOfSet),
    KR_METHOD("intersectsSet:", Set_intersectsSet),
    KR_METHOD("isEqualToSet:", Set_isEqualToSet),
    KR_METHOD("isEqual:", Set_isEqual),
    KR_METHOD("hash", Set_hash),
    KR_METHOD("allObjects", Set_allObjects),
    KR_METHOD("anyObject", Set_anyObject),
    KR_METHOD("makeObjectsPerform:", Set_makeObjectsPerform),
    KR_METHOD("makeObjectsPerform:withObject:", Set_makeObjectsPerformWithObject),
    KR_METHOD("description", Set_description),
    KR_METHOD("copyWithZone:", Set_copyWithZone),
    KR_METHOD("copy", Set_copy),
    KR_METHOD("mutableCopyWithZone:", Set_mutableCopyWithZone),
    KR_METHOD("mutableCopy", Set_mutableCopy),
    KR_METHOD("replacementObjectForPortCoder:", Set_replacementObjectForPortCoder));

KR_DEFINE_CLASS(KRMutableSet, KRSet,
    KR_CLASS_METHOD("allocWithZone:", MSet_allocWithZone),
    KR_CLASS_METHOD("setWithCapacity:", MSet_setWithCapacity),
    KR_METHOD("initWithCapacity:", MSet_initWithCapacity),
    KR_METHOD("addObject:", MSet_addObject),
    KR_METHOD("removeObject:", MSet_removeObject),
    KR_METHOD("addObjectsFromArray:", MSet_addObjectsFromArray),
    KR_METHOD("unionSet:", MSet_unionSet),
    KR_METHOD("minusSet:", MSet_minusSet),
    KR_METHOD("intersectSet:", MSet_intersectSet),
    KR_METHOD("removeAllObjects", MSet_removeAllObjects));

KR_DEFINE_CLASS(KRConcreteSet, KRSet,
    KR_METHOD("initWithObjects:count:", Concrete_initWithObjectsCount<KRConcreteSet>),
    KR_METHOD("init", CSet_init),
    KR_METHOD("initWithSet:copyItems:", CSet_initWithSetCopyItems),
    KR_METHOD("count", Concrete_count<KRConcreteSet>),
    KR_METHOD("member:", Concrete_member<KRConcreteSet>),
    KR_METHOD("objectEnumerator", Concrete_objectEnumerator<KRConcreteSet>),
    KR_METHOD("anyObject", CSet_anyObject),
    KR_METHOD("copyWithZone:", CSet_copyWithZone),
    KR_METHOD("classForCoder", CSet_classForCoder),
    KR_METHOD("dealloc", CSet_dealloc));

// initWithSet:copyItems: is inherited here: it collects the elements and comes back to
// initWithObjects:count:, where the table is made.
KR_DEFINE_CLASS(KRConcreteMutableSet, KRMutableSet,
    KR_METHOD("initWithObjects:count:", Concrete_initWithObjectsCount<KRConcreteMutableSet>),
    KR_METHOD("initWithCapacity:", CMSet_initWithCapacity),
    KR_METHOD("init", CMSet_init),
    KR_METHOD("count", Concrete_count<KRConcreteMutableSet>),
    KR_METHOD("member:", Concrete_member<KRConcreteMutableSet>),
    KR_METHOD("objectEnumerator", Concrete_objectEnumerator<KRConcreteMutableSet>),
    KR_METHOD("addObject:", CMSet_addObject),
    KR_METHOD("removeObject:", CMSet_removeObject),
    KR_METHOD("removeAllObjects", CMSet_removeAllObjects),
    KR_METHOD("classForCoder", CMSet_classForCoder),
    KR_METHOD("dealloc", CMSet_dealloc));

// Derives from KRMutableSet and not from the concrete mutable set, since its storage is a map;
// each method that touches the table is therefore replaced.
KR_DEFINE_CLASS(KRCountedSet, KRMutableSet,
    KR_METHOD("initWithCapacity:", Counted_initWithCapacity),
    KR_METHOD("init", Counted_init),
    KR_METHOD("initWithSet:", Counted_initWithSet),
    KR_METHOD("initWithSet:copyItems:", Counted_initWithSetCopyItems),
    KR_METHOD("initWithArray:", Counted_initWithArray),
    KR_METHOD("addObject:", Counted_addObject),
    KR_METHOD("removeObject:", Counted_removeObject),
    KR_METHOD("removeAllObjects", Counted_removeAllObjects),
    KR_METHOD("countForObject:", Counted_countForObject),
    KR_METHOD("member:", Counted_member),
    KR_METHOD("count", Counted_count),
    KR_METHOD("mutableCopyWithZone:", Counted_mutableCopyWithZone),
    KR_METHOD("objectEnumerator", Counted_objectEnumerator),
    KR_METHOD("dealloc", Counted_dealloc));

// The two enumerator classes share their set-up and lock methods, which find the right cache from
// the class they are sent to.
KR_DEFINE_CLASS(_KRSetEnumerationState, KREnumerator,
    KR_CLASS_METHOD("initialize", Enumerator_initialize),
    KR_CLASS_METHOD("allocWithZone:", SetEnum_allocWithZone),
    KR_CLASS_METHOD("_taskNowMultiThreaded:", Enumerator_taskNowMultiThreaded),
    KR_METHOD("initWithSet:", SetEnum_initWithSet),
    KR_METHOD("nextObject", SetEnum_nextObject),
    KR_METHOD("dealloc", SetEnum_dealloc));

KR_DEFINE_CLASS(_KRCountedSetEnumerationState, KREnumerator,
    KR_CLASS_METHOD("initialize", Enumerator_initialize),
    KR_CLASS_METHOD("allocWithZone:", CountedEnum_allocWithZone),
    KR_CLASS_METHOD("_taskNowMultiThreaded:", Enumerator_taskNowMultiThreaded),
    KR_METHOD("initWithSet:", CountedEnum_initWithSet),
    KR_METHOD("nextObject", CountedEnum_nextObject),
    KR_METHOD("dealloc", CountedEnum_dealloc));
