// The root class, object allocation, and the process-wide reference-count
// table: objects with extra count 1 sit in a set, larger counts in a map, so
// the common cases never touch the object itself.
#include "ondrel/runtime/KRObject.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRInlineRefCount.h"
#include "ondrel/runtime/KRLock.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRMultiThreading.h"
#include "ondrel/runtime/KRRefCountTable.h"
#include "ondrel/strings/KRString.h"
#include "platform/kx/KXHashTable.h"
#include "platform/kx/KXObject.h"
#include "platform/kx/KXStream.h"

extern "C" {
// Supplies what instances and classes inherit from KRObject, along with the plain functions that
// other code calls directly. The counting functions and the root -retain and -release share two
// inlined bodies that work on the tables under _KRSpinLock; a release that finds no extra count
// sends -dealloc, which ends in KRDeallocateObject. Both lock variables start nil and are filled
// by +_objectNowMultiThreaded: during the switch-over. Protocol questions go through a cache with
// a lock of its own, and several method lookups borrow implementations from the older root class
// Object. The class definitions at the end bind selector names to these functions.
BOOL _KRDBGEnabled = NO;
void (*_KRDBGRecordSelfAndStackHook)(id) = nullptr;
id _KRGlobalRetainLock = nil;
// Guards both count tables together. An object moves from one table to the other in two steps, so
// a reader without this lock could find it in neither and take it for an object with no extra
// count.
id _KRSpinLock = nil;
// Ties the compatibility categories into every program; the compatibility
// file defines the working version.
__attribute__((weak)) void _KRLinkObsoleteMethods(void) {}
}

namespace {

// Reports an object to the debugging hook, which needs both the flag and the function to be set.
// Retain, release and autorelease call it before they change anything and without holding the
// count lock.
void record(id object) {
  if (_KRDBGEnabled && _KRDBGRecordSelfAndStackHook) _KRDBGRecordSelfAndStackHook(object);
}

// ------------------------------------------------------- reference counts

using kr_refcount::PointerTable;
// Plain statics, not heap objects: one load less on every retain and
// release. They exist from the start; the observer that creates their lock
// registers when the library is loaded.
PointerTable<kr_refcount::Nothing> globalRefCounter1;
// Holds only extra counts of 2 and more; a count of 1 belongs in the set and a count of 0 in
// neither table. The functions below rely on an object being in at most one of the two.
PointerTable<unsigned> globalRefCounterMany;

// Kept out of line so that the formatting code does not swell the counting path, which is inlined
// in several places.
__attribute__((noinline, cold)) void log_count_overflow(id object) {
  KRLog(KRSTR("*** Reference count overflow for '%@': probably implies a leak!"), object);
}

// The bodies of the two exported counting functions, inlined into the root
// class's -retain and -release as well. `object` is not nil.
inline __attribute__((always_inline)) void increment_extra_count(id object) {
  // Carries the result out of the locked scope. Logging formats the object, which can itself count
  // references and so need the lock that is held inside the scope.
  bool overflow = false;
  {
    kr::ProcessLockGuard g(_KRSpinLock);
    // Answers the object's slot whether or not it is taken: a key in it means the extra count is
    // 1, an empty one can be filled below without a second search. Successive retains of a new
    // object go from no entry to the set, then to the map with 2, then to 3 in place.
    auto *one = globalRefCounter1.entry_for(object);
    if (one->key) {
      globalRefCounter1.erase(one);
      globalRefCounterMany.put(object, 2);
    } else if (auto *e = globalRefCounterMany.find(object)) {
      if (e->value + 1 == 0) overflow = true;  // the count saturates at 4294967295
      else e->value++;
    } else {
      // The slot found above is still good here, because nothing has changed the set since; only
      // the map was searched in between.
      globalRefCounter1.occupy(one, object, {});
    }
  }
  if (__builtin_expect(overflow, 0)) log_count_overflow(object);
}

// Takes away one extra reference and answers true only when there was none, that is, when the
// caller gave up the last reference. From an extra count of 2, three calls move the object back to
// the set, then out of both tables, and then answer true; the caller must then deallocate.
inline __attribute__((always_inline)) bool decrement_extra_count_was_zero(id object) {
  kr::ProcessLockGuard g(_KRSpinLock);
  if (auto *one = globalRefCounter1.find(object)) {
    globalRefCounter1.erase(one);
    return false;
  }
  auto *e = globalRefCounterMany.find(object);
  if (!e) return true;
  // A count of 2 drops to 1, which belongs in the set, so the entry changes tables instead of
  // being decremented. This keeps 1 from ever being stored in the map by this path.
  if (e->value == 2) {
    globalRefCounterMany.erase(e);
    globalRefCounter1.put(object, {});
  } else {
    e->value--;
  }
  return false;
}

}  // namespace

extern "C" {

void KRIncrementExtraRefCount(id object) {
  if (object) increment_extra_count(object);
}

BOOL KRDecrementExtraRefCountWasZero(id object) {
  return object && decrement_extra_count_was_zero(object) ? YES : NO;
}

// Answers the references beyond the first, so a newly allocated object gives 0, and so does nil.
// -retainCount adds the one that is not stored.
unsigned _KRExtraRefCount(id object) {
  if (!object) return 0;
  kr::ProcessLockGuard g(_KRSpinLock);
  if (globalRefCounter1.find(object)) return 1;
  auto *e = globalRefCounterMany.find(object);
  return e ? e->value : 0;
}

BOOL _KRInExtraRefCountSet(id object) {
  kr::ProcessLockGuard g(_KRSpinLock);
  return globalRefCounter1.find(object) ? YES : NO;
}

BOOL _KRInExtraRefCountMap(id object) {
  kr::ProcessLockGuard g(_KRSpinLock);
  return globalRefCounterMany.find(object) ? YES : NO;
}

// Clears both tables first, so that the object ends up in one table at most whatever its earlier
// count was. A count of 0 leaves it in neither, 1 puts it in the set, and 5 is stored as 5 in the
// map.
void _KRSetExtraRefCount(id object, unsigned count) {
  kr::ProcessLockGuard g(_KRSpinLock);
  globalRefCounter1.remove(object);
  globalRefCounterMany.remove(object);
  if (count == 1) globalRefCounter1.put(object, {});
  else if (count > 1) globalRefCounterMany.put(object, count);
}

void _KRPrintExtraRefCount(void) {
  globalRefCounter1.each([](const void *key, kr_refcount::Nothing) {
    id obj = static_cast<id>(const_cast<void *>(key));
    KRLog(KRSTR("Object 0x%x of class %@: extra RefCount = 1"), obj, obj->isa);
  });
  globalRefCounterMany.each([](const void *key, unsigned count) {
    id obj = static_cast<id>(const_cast<void *>(key));
    KRLog(KRSTR("Object 0x%x of class %@: extra RefCount = %d"), obj, obj->isa, count);
  });
}

// Retain and release for a class that passes its own count field: these two get the field's
// address because they may change it, while the count query below gets only its value. `max` must
// be the same in all three calls for one field.
id _KRInlineRetain(id self, unsigned *field, unsigned max) {
  return kr_refcount::inline_retain(self, kr_refcount::Word{*field, max});
}

BOOL _KRInlineReleaseWasZero(id self, unsigned *field, unsigned max) {
  return kr_refcount::inline_release_was_zero(self, kr_refcount::Word{*field, max}) ? YES : NO;
}

unsigned _KRInlineRetainCount(id self, unsigned field, unsigned max) {
  return kr_refcount::inline_retain_count(self, kr_refcount::Word{field, max});
}

// ------------------------------------------------------------- allocation

id KRAllocateObject(Class cls, unsigned extraBytes, KRZone *zone) {
  if (!zone) zone = KRDefaultMallocZone();
  id obj = _zoneAlloc(cls, extraBytes, zone);
  record(obj);
  return obj;
}

// The hook runs first, while the object's memory is still there to look at. The count tables are
// not touched here: -release sends -dealloc only when the object is in neither of them.
void KRDeallocateObject(id object) {
  record(object);
  _dealloc(object);
}

// Counts in the tables are keyed by address, so the copy does not take over the original's extra
// count.
id KRCopyObject(id object, unsigned extraBytes, KRZone *zone) {
  if (!zone) zone = KRDefaultMallocZone();
  id copy = _zoneCopy(object, extraBytes, zone);
  record(copy);
  return copy;
}

// Tells a copying method whether it may share the object instead of duplicating it. No zone or the
// default zone accepts an object from anywhere; a particular zone accepts only objects that
// already live in it.
BOOL KRShouldRetainWithZone(id object, KRZone *zone) {
  if (!zone || zone == KRDefaultMallocZone()) return YES;
  return zone == kr::zone(object) ? YES : NO;
}

// For methods that an abstract class declares but leaves to its subclasses. The first message is
// for an instance of the abstract class itself, the second for a subclass that did not override
// the method; the exact comparison of `isa` tells them apart.
void KRRequestConcreteImplementation(id object, SEL selector, Class abstractClass) {
  if (object->isa == abstractClass)
    KRRaise(KRInvalidArgumentException,
            KRSTR("*** -%s cannot be sent to an abstract object of class %@: Create an concrete instance!"),
            sel_getName(selector), abstractClass);
  KRRaise(KRInvalidArgumentException, KRSTR("*** -%s only defined for abstract class.  Define -[%@ %s]!"),
          sel_getName(selector), object->isa, sel_getName(selector));
}

}  // extern "C"

// ------------------------------------------------------- conformance cache

namespace {

// The key of the conformance cache. Two pointers in 8 bytes means 4-byte pointers, which is why
// the casts to unsigned in the hash lose nothing.
struct ClassProtocolPair {
  Class cls;
  id protocol;
};
static_assert(sizeof(ClassProtocolPair) == 8, "a (class, protocol) record is 8 bytes");

// Equal pairs must hash alike, and the exclusive or of the two addresses ensures it: 0x1000 and
// 0x2030 give 0x3030. Different pairs may share a value; pair_equal then separates them.
unsigned pair_hash(const void *, const void *data) {
  auto *p = static_cast<const ClassProtocolPair *>(data);
  return unsigned(uintptr_t(p->cls)) ^ unsigned(uintptr_t(p->protocol));
}
// Answers nonzero for equal records, unlike the comparison functions of sorting, where 0 means
// equal.
int pair_equal(const void *, const void *a, const void *b) {
  auto *p = static_cast<const ClassProtocolPair *>(a);
  auto *q = static_cast<const ClassProtocolPair *>(b);
  return p->cls == q->cls && p->protocol == q->protocol;
}
void pair_free(const void *, void *data) { free(data); }

// Being in a table is itself the answer: a pair in yesCPs conforms, a pair in noCPs does not, and
// a pair in neither has not been worked out yet.
KXHashTable *yesCPs = nullptr;
KXHashTable *noCPs = nullptr;
id cpLock = nil;
unsigned conformance_walks = 0;

// Protocol lists exist when the metaclass's version is above 2 and are
// chained when it is above 4.
bool class_conforms_by_walk(Class cls, id protocol) {
  static SEL conformsTo = sel_registerName("conformsTo:");
  for (Class c = cls; c; c = c->super_class) {
    // A class without protocol lists is passed over, but the walk goes on to its superclass, which
    // may have them. With a metaclass version of 3 or 4 the one list is read and its `next` is
    // left alone; from 5 on the chain is followed.
    if (c->isa->version <= 2) continue;
    bool chained = c->isa->version > 4;
    for (objc_protocol_list *l = c->protocols; l; l = chained ? l->next : nullptr)
      for (int i = 0; i < l->count; i++)
        if (objc_msgSend<BOOL>(l->list[i], conformsTo, protocol)) return true;
  }
  return false;
}

}  // namespace

extern "C" BOOL _KRCachedDoesClassConformToProtocol(Class cls, id protocol) {
  if (!yesCPs) {
    KXHashTablePrototype proto = {pair_hash, pair_equal, pair_free, 0};
    yesCPs = KXCreateHashTable(proto, 0, nullptr);
    noCPs = KXCreateHashTable(proto, 0, nullptr);
    cpLock = kr::new_(KR_CLASS(KRLock));
  }
  // A record on the stack is enough for looking up, since the tables compare contents and not
  // addresses.
  ClassProtocolPair probe = {cls, protocol};
  kr::lock(cpLock);
  bool yes = KXHashMember(yesCPs, &probe), no = !yes && KXHashMember(noCPs, &probe);
  kr::unlock(cpLock);
  if (yes) return YES;
  if (no) return NO;
  // The record that goes into a table must come from malloc, because the table's free function
  // passes it to free.
  auto *pair = static_cast<ClassProtocolPair *>(malloc(sizeof(ClassProtocolPair)));
  *pair = probe;
  conformance_walks++;
  // Walked with the lock released, because the walk sends messages to protocol objects and may
  // take long. The price is that two threads can work out the same pair at once, which the
  // insertion below allows for.
  bool conforms = class_conforms_by_walk(cls, protocol);
  kr::lock(cpLock);
  // Inserting a record equal to one already there hands the old one back, and it then belongs to
  // this function, which frees it. Nothing here removes an answer, so a class that gains a
  // protocol after it was asked about keeps its earlier answer.
  void *displaced = KXHashInsert(conforms ? yesCPs : noCPs, pair);
  kr::unlock(cpLock);
  if (displaced && displaced != pair) free(displaced);  // another thread answered first
  return conforms ? YES : NO;
}

// Counts the questions the tables could not answer. Asking twice in a row about the same class and
// protocol raises it by one at most.
extern "C" unsigned _KRConformanceWalkCount(void) { return conformance_walks; }

// -------------------------------------------------------- indentation

extern "C" id _KRIndentSpace(unsigned level) {
  static std::vector<id> *levels = new std::vector<id>{kr::retain(KRSTR(""))};
  // Missing levels are built in rising order, so the shorter string each one extends is already
  // there. The list starts with level 0, so the first one built is level 1 and the index never
  // falls below 0.
  while (levels->size() <= level) {
    unsigned n = unsigned(levels->size());
    id built = (n % 2) ? KRStringWithFormat(KRSTR("%@    "), (*levels)[n - 1])
                       : KRStringWithFormat(KRSTR("%@\t"), (*levels)[n - 2]);
    // The list keeps a reference of its own to each string for the life of the process. Callers
    // are handed the string without a reference of theirs and must not release it.
    levels->push_back(kr::retain(built));
  }
  return (*levels)[level];
}

// ------------------------------------------------------------- KRObject

namespace {


// The '@' conversion of the stream formatter: writes an object.
void write_object_to_stream(KXStream *stream, void *item, void *) {
  id object = static_cast<id>(item);
  if (!object) {
    KXPrintf(stream, "*nil*");
    return;
  }
  if (Class old_string = objc_getClass("KXString"); old_string && kr::isKindOfClass_(object, old_string)) {
    objc_msgSend<void>(object, sel_registerName("writeToStream:"), stream);
    return;
  }
  // An object that cannot describe itself is shown by its address, since sending -description
  // would raise in the middle of printing.
  if (!kr::respondsToSelector_(object, sel_registerName("description"))) {
    KXPrintf(stream, "0x%x", unsigned(uintptr_t(object)));
    return;
  }
  // Other objects may create temporary objects while describing themselves, so these get a pool of
  // their own. For a string the pool stays nil, and the release at the end is then a message to
  // nil, which does nothing.
  bool is_string = kr::isKindOfClass_(object, KR_CLASS(KRString));
  id pool = is_string ? nil : kr::new_(KR_CLASS(KRAutoreleasePool));
  id d = kr::description(object);
  unsigned n = kr::cStringLength(d);
  const char *c = kr::cString(d);
  std::vector<char> copy(c ? c : "", c ? c + n : nullptr);
  // The copy takes exactly the counted bytes, so the terminator that %s needs is added by hand.
  // The text is passed as an argument and not as the format, so percent signs in it are printed as
  // they are.
  copy.push_back('\0');
  KXPrintf(stream, "%s", copy.data());
  kr::release(pool);
}

// Class operations.

void KRObject_initialize(Class self, SEL) {
  // Subclasses without an +initialize of their own inherit this one, so it can run many times. The
  // flag is set before the work because the messages below can initialise such a subclass and come
  // back here.
  static bool done = false;
  if (done) return;
  done = true;
  _KRLinkObsoleteMethods();
  // The answer is dropped; a first message makes the runtime initialise the class. If the class is
  // not in the program, the message goes to nil and does nothing.
  kr::class_(objc_getClass("KXString"));
  kr::class_(objc_getClass("KRFastPListParser"));
  KXRegisterPrintfProc('@', write_object_to_stream, nullptr);
  kr::new_(KR_CLASS(KRAutoreleasePool));  // the initial thread's permanent pool
}
void KRObject_load(Class, SEL) {}
// Hands back what -init answers and not what +alloc gave, because an -init may answer another
// object. Each stage is sent as a message, so a subclass that overrides +allocWithZone: also
// governs +alloc and +new.
id KRObject_new(Class self, SEL) { return kr::init(kr::alloc(self)); }
id KRObject_alloc(Class self, SEL) { return kr::allocWithZone_(self, nullptr); }
id KRObject_allocWithZone(Class self, SEL, void *zone) {
  return KRAllocateObject(self, 0, static_cast<KRZone *>(zone));
}
// Class objects are not counted: they ignore retain and release, never enter the tables and report
// a count of 1. This function also serves as the classes' +autorelease.
id KRObject_class_retain(Class self, SEL) { return self; }
void KRObject_class_release(Class, SEL) {}
unsigned KRObject_class_retainCount(Class, SEL) { return 1; }
Class KRObject_class_class(Class self, SEL) { return self; }
Class KRObject_class_superclass(Class self, SEL) { return self->super_class; }
void KRObject_poseAsClass(Class self, SEL, Class original) { class_poseAs(self, original); }
int KRObject_version(Class self, SEL) { return int(self->version); }
// Stored in the class itself, whereas the protocol walks read the version of the metaclass.
// Setting this number therefore does not change whether protocol lists are searched.
void KRObject_setVersion(Class self, SEL, int v) { self->version = v; }

// The response check of the older root class, found once in its class-method list.
BOOL instances_respond(Class cls, SEL sel) {
  static IMP check = [] {
    static SEL s = sel_registerName("instancesRespondTo:");
    objc_method *m = class_getClassMethod(KR_CLASS(Object), s);
    return m ? m->method_imp : nullptr;
  }();
  static SEL s = sel_registerName("instancesRespondTo:");
  // Calls the borrowed implementation directly with `cls` as the receiver, although `cls` need not
  // descend from Object. Sending the message instead would look for the method in the class's own
  // hierarchy.
  return objc_fn_cast<BOOL (*)(Class, SEL, SEL)>(check)(cls, s, sel);
}

BOOL KRObject_instancesRespondToSelector(Class self, SEL, SEL sel) { return instances_respond(self, sel); }
BOOL KRObject_class_conformsToProtocol(Class self, SEL, id protocol) {
  return _KRCachedDoesClassConformToProtocol(self, protocol);
}
// Answers null for a null selector or when neither the class nor a superclass has the method, so
// callers must check before calling through the result.
IMP KRObject_instanceMethodForSelector(Class self, SEL, SEL sel) {
  objc_method *m = sel ? class_getInstanceMethod(self, sel) : nullptr;
  return m ? m->method_imp : nullptr;
}

// Looks through the protocols of the class and all its superclasses before any method list, so a
// declaration in a protocol wins over the types recorded with the method itself. Answers null when
// both searches fail.
objc_method_description *KRObject_instanceMethodDescriptionForSelector(Class self, SEL, SEL sel) {
  static SEL describe = sel_registerName("descriptionForInstanceMethod:");
  for (Class c = self; c; c = c->super_class) {
    if (c->isa->version <= 2) continue;
    bool chained = c->isa->version > 4;
    for (objc_protocol_list *l = c->protocols; l; l = chained ? l->next : nullptr)
      for (int i = 0; i < l->count; i++)
        if (auto *d = objc_msgSend<objc_method_description *>(l->list[i], describe, sel)) return d;
  }
  // Selectors are unique, so comparing pointers is enough. The cast works because a method record
  // begins with the same two fields, name and types, as a method description; the result points
  // into the class's own list and must not be freed.
  for (Class c = self; c; c = c->super_class)
    for (objc_method_list *l = c->methods; l; l = l->method_next)
      for (int i = 0; i < l->method_count; i++)
        if (l->method_list[i].method_name == sel)
          return reinterpret_cast<objc_method_description *>(&l->method_list[i]);
  return nullptr;
}

id KRObject_class_description(Class self, SEL) { return KRStringWithFormat(KRSTR("%s"), self->name); }

// Sent early in the switch-over, before the wait for the owner's sections. The release store pairs
// with the acquire load in ProcessLockGuard, so a thread that sees a lock also sees it fully made.
// A lock that already exists is kept: replacing it would let two threads hold different locks over
// the same tables.
void KRObject_objectNowMultiThreaded(Class, SEL, id) {
  if (!_KRGlobalRetainLock) __atomic_store_n(&_KRGlobalRetainLock, kr::new_(KR_CLASS(KRLock)), __ATOMIC_RELEASE);
  if (!_KRSpinLock) __atomic_store_n(&_KRSpinLock, kr::new_(KR_CLASS(KRSpinLock)), __ATOMIC_RELEASE);
}

// Instance operations.

id KRObject_init(KRObject *self, SEL) { return self; }
id KRObject_retain(KRObject *self, SEL) {
  record(self);
  increment_extra_count(self);
  return self;
}
// The count lock has been given back by the time -dealloc is sent, so a -dealloc may release the
// objects it holds. It is sent as a message so that the overrides of subclasses run.
void KRObject_release(KRObject *self, SEL) {
  record(self);
  if (decrement_extra_count_was_zero(self)) kr::dealloc(self);
}
// Changes no count itself; the object is only handed to the pool.
id KRObject_autorelease(KRObject *self, SEL) {
  record(self);
  KRAutoreleasePoolAddObject(self);
  return self;
}
// An object in neither table answers 1, one in the set answers 2, and one stored with 3 in the map
// answers 4.
unsigned KRObject_retainCount(KRObject *self, SEL) { return _KRExtraRefCount(self) + 1; }
void KRObject_dealloc(KRObject *self, SEL) { KRDeallocateObject(self); }
// Memory that no zone claims is reported as belonging to the default zone, so callers always get a
// zone they can allocate from.
void *KRObject_zone(KRObject *self, SEL) {
  KRZone *z = KRZoneFromPtr(self);
  return z ? z : KRDefaultMallocZone();
}
Class KRObject_class(KRObject *self, SEL) { return self->isa; }
Class KRObject_superclass(KRObject *self, SEL) { return self->isa->super_class; }
id KRObject_self(KRObject *self, SEL) { return self; }
// Starts at the object's own class, so an instance of `cls` itself also counts. A null class is
// never matched and answers NO.
BOOL KRObject_isKindOfClass(KRObject *self, SEL, Class cls) {
  for (Class c = self->isa; c; c = c->super_class)
    if (c == cls) return YES;
  return NO;
}
BOOL KRObject_isMemberOfClass(KRObject *self, SEL, Class cls) { return self->isa == cls; }
BOOL KRObject_respondsToSelector(KRObject *self, SEL, SEL sel) { return instances_respond(self->isa, sel); }
BOOL KRObject_conformsToProtocol(KRObject *self, SEL, id protocol) {
  return _KRCachedDoesClassConformToProtocol(self->isa, protocol);
}
// KRObject does not descend from Object, so the implementation is fetched from there and called
// with this object as the receiver. The two methods below borrow in the same way.
IMP KRObject_methodForSelector(KRObject *self, SEL, SEL sel) {
  static SEL s = sel_registerName("methodFor:");
  objc_method *m = class_getInstanceMethod(KR_CLASS(Object), s);
  return objc_fn_cast<IMP (*)(id, SEL, SEL)>(m->method_imp)(self, s, sel);
}
objc_method_description *KRObject_methodDescriptionForSelector(KRObject *self, SEL, SEL sel) {
  static SEL s = sel_registerName("descriptionForMethod:");
  objc_method *m = class_getInstanceMethod(KR_CLASS(Object), s);
  return objc_fn_cast<objc_method_description *(*)(id, SEL, SEL)>(m->method_imp)(self, s, sel);
}
unsigned KRObject_methodArgSize(KRObject *self, SEL, SEL sel) {
  static SEL s = sel_registerName("methodArgSize:");
  objc_method *m = class_getInstanceMethod(KR_CLASS(Object), s);
  return objc_fn_cast<unsigned (*)(id, SEL, SEL)>(m->method_imp)(self, s, sel);
}

// Raising leaves the calling perform method, so no message is sent with a null selector. The
// operation name tells the reader which of the three variants was used.
void raise_null_selector(const char *operation) {
  KRRaise(KRInvalidArgumentException, KRSTR("*** %s null selector"), operation);
}
id KRObject_perform(KRObject *self, SEL, SEL sel) {
  if (!sel) raise_null_selector("perform:");
  return objc_msgSend(self, sel);
}
id KRObject_performWith(KRObject *self, SEL, SEL sel, id a) {
  if (!sel) raise_null_selector("perform:withObject:");
  return objc_msgSend(self, sel, a);
}
id KRObject_performWithWith(KRObject *self, SEL, SEL sel, id a, id b) {
  if (!sel) raise_null_selector("perform:withObject:withObject:");
  return objc_msgSend(self, sel, a, b);
}
id KRObject_performv(KRObject *self, SEL, SEL sel, marg_list frame) {
  unsigned size = kr::methodArgSize_(self, sel);
  // The runtime needs the size to copy the argument frame. A size of 0 is taken to mean that the
  // object has no such method.
  if (size == 0) kr::doesNotRecognizeSelector_(self, sel);
  return objc_msgSendv(self, sel, size, frame);
}
// A class object's `isa` is a metaclass, which decides between + and -. For an unknown -foo sent
// to a KRLock the reason reads "*** KRLock doesNotRecognizeSelector: -foo".
void KRObject_doesNotRecognizeSelector(KRObject *self, SEL _cmd, SEL sel) {
  bool is_class = class_isMetaClass(self->isa);
  KRRaise(KRInvalidArgumentException, KRSTR("*** %s %s %s%s"), self->isa->name, sel_getName(_cmd),
          is_class ? "+" : "-", sel_getName(sel));
}
id KRObject_methodSignatureForSelector(KRObject *self, SEL, SEL sel) {
  objc_method_description *d = objc_msgSend<objc_method_description *>(
      self, sel_registerName("methodDescriptionForSelector:"), sel);
  if (!d) {
    // The nil after this is only reached if a subclass overrides doesNotRecognizeSelector: and
    // returns from it.
    kr::doesNotRecognizeSelector_(self, sel);
    return nil;
  }
  // Method signatures come with the invocation classes; without them, nil.
  Class signature = objc_getClass("KRMethodSignature");
  return signature ? objc_msgSend(signature, sel_registerName("signatureWithObjCTypes:"),
                                  static_cast<const char *>(d->types))
                   : nil;
}
// The default passes nothing on and treats the message as unrecognised. A subclass that wants to
// hand messages to another object overrides this.
void KRObject_forwardInvocation(KRObject *self, SEL, id invocation) {
  kr::doesNotRecognizeSelector_(self, objc_msgSend<SEL>(invocation, sel_registerName("selector")));
}
id KRObject_forward(KRObject *, SEL, SEL, marg_list) {
  KRRaise(KRInternalInconsistencyException, KRSTR("**** forward:: implementation not overridden"));
}
BOOL KRObject_isEqual(KRObject *self, SEL, id other) { return self == other; }
// Goes with -isEqual:, which compares addresses: a subclass that overrides one must override the
// other, so that equal objects keep equal hashes. The shift drops the two lowest address bits, so
// 0x5008 gives 0x1402.
unsigned KRObject_hash(KRObject *self, SEL) { return unsigned(uintptr_t(self)) >> 2; }
id KRObject_description(KRObject *self, SEL) {
  return KRStringWithFormat(KRSTR("<%s: 0x%x>"), self->isa->name, self);
}
// Sent as a message, so a subclass that overrides -description changes this text and the
// debugger's as well.
id KRObject_stringRepresentation(KRObject *self, SEL) { return kr::description(self); }
void KRObject_printForDebugger(KRObject *self, SEL, KXStream *stream) {
  id text = kr::displayableString(kr::description(self));
  const char *c = kr::cString(text);
  char *copy = strdup(c ? c : "");
  KXPrintf(stream, "%s", copy);
  // Flushed at once so that the text shows while the program is stopped in the debugger.
  KXFlush(stream);
  free(copy);
}
BOOL KRObject_isProxy(KRObject *, SEL) { return NO; }
// From here to awakeAfterUsingCoder: are the archiving defaults: an object is archived as its own
// class, stands for itself and writes no state. A subclass with state must override encoding and
// decoding together, so that it reads what it wrote.
Class KRObject_classForCoder(KRObject *self, SEL) { return self->isa; }
id KRObject_replacementObjectForCoder(KRObject *self, SEL, id) { return self; }
void KRObject_encodeWithCoder(KRObject *, SEL, id) {}
id KRObject_initWithCoder(KRObject *self, SEL, id) { return self; }
id KRObject_awakeAfterUsingCoder(KRObject *self, SEL, id) { return self; }

id KRUncountedReference_pointer(_KRUncountedReference *self, SEL) { return static_cast<id>(self->pointer); }
// Stores the bare address without retaining it, and -pointer hands it back the same way. Whoever
// sets it must see that the target outlives its use or is cleared here first.
void KRUncountedReference_setPointer(_KRUncountedReference *self, SEL, void *p) { self->pointer = p; }

}  // namespace

// The runtime calls these functions through the selector alone and does not check their
// parameters, so each signature must fit its selector: receiver, selector, then one argument per
// colon.
KR_DEFINE_ROOT_CLASS(KRObject,
    KR_CLASS_METHOD("initialize", KRObject_initialize),
    KR_CLASS_METHOD("load", KRObject_load),
    KR_CLASS_METHOD("new", KRObject_new),
    KR_CLASS_METHOD("alloc", KRObject_alloc),
    KR_CLASS_METHOD("allocWithZone:", KRObject_allocWithZone),
    KR_CLASS_METHOD("retain", KRObject_class_retain),
    KR_CLASS_METHOD("autorelease", KRObject_class_retain),
    KR_CLASS_METHOD("release", KRObject_class_release),
    KR_CLASS_METHOD("retainCount", KRObject_class_retainCount),
    KR_CLASS_METHOD("class", KRObject_class_class),
    KR_CLASS_METHOD("superclass", KRObject_class_superclass),
    KR_CLASS_METHOD("poseAsClass:", KRObject_poseAsClass),
    KR_CLASS_METHOD("version", KRObject_version),
    KR_CLASS_METHOD("setVersion:", KRObject_setVersion),
    KR_CLASS_METHOD("instancesRespondToSelector:", KRObject_instancesRespondToSelector),
    KR_CLASS_METHOD("conformsToProtocol:", KRObject_class_conformsToProtocol),
    KR_CLASS_METHOD("instanceMethodForSelector:", KRObject_instanceMethodForSelector),
    KR_CLASS_METHOD("instanceMethodDescriptionForSelector:", KRObject_instanceMethodDescriptionForSelector),
    KR_CLASS_METHOD("description", KRObject_class_description),
    KR_CLASS_METHOD("stringRepresentation", KRObject_class_description),
    KR_CLASS_METHOD("_objectNowMultiThreaded:", KRObject_objectNowMultiThreaded),
    KR_METHOD("init", KRObject_init),
    KR_METHOD("retain", KRObject_retain),
    KR_METHOD("release", KRObject_release),
    KR_METHOD("autorelease", KRObject_autorelease),
    KR_METHOD("retainCount", KRObject_retainCount),
    KR_METHOD("dealloc", KRObject_dealloc),
    KR_METHOD("zone", KRObject_zone),
    KR_METHOD("class", KRObject_class),
    KR_METHOD("superclass", KRObject_superclass),
    KR_METHOD("self", KRObject_self),
    KR_METHOD("isKindOfClass:", KRObject_isKindOfClass),
    KR_METHOD("isMemberOfClass:", KRObject_isMemberOfClass),
    KR_METHOD("respondsToSelector:", KRObject_respondsToSelector),
    KR_METHOD("conformsToProtocol:", KRObject_conformsToProtocol),
    KR_METHOD("methodForSelector:", KRObject_methodForSelector),
    KR_METHOD("methodDescriptionForSelector:", KRObject_methodDescriptionForSelector),
    KR_METHOD("methodArgSize:", KRObject_methodArgSize),
    KR_METHOD("perform:", KRObject_perform),
    KR_METHOD("perform:withObject:", KRObject_performWith),
    KR_METHOD("perform:withObject:withObject:", KRObject_performWithWith),
    KR_METHOD("performv::", KRObject_performv),
    KR_METHOD("doesNotRecognizeSelector:", KRObject_doesNotRecognizeSelector),
    KR_METHOD("methodSignatureForSelector:", KRObject_methodSignatureForSelector),
    KR_METHOD("forwardInvocation:", KRObject_forwardInvocation),
    KR_METHOD("forward::", KRObject_forward),
    KR_METHOD("isEqual:", KRObject_isEqual),
    KR_METHOD("hash", KRObject_hash),
    KR_METHOD("description", KRObject_description),
    KR_METHOD("stringRepresentation", KRObject_stringRepresentation),
    KR_METHOD("printForDebugger:", KRObject_printForDebugger),
    KR_METHOD("isProxy", KRObject_isProxy),
    KR_METHOD("classForCoder", KRObject_classForCoder),
    KR_METHOD("replacementObjectForCoder:", KRObject_replacementObjectForCoder),
    KR_METHOD("encodeWithCoder:", KRObject_encodeWithCoder),
    KR_METHOD("initWithCoder:", KRObject_initWithCoder),
    KR_METHOD("awakeAfterUsingCoder:", KRObject_awakeAfterUsingCoder));

// The wrapper itself is counted like other objects through the methods it inherits; only what it
// points to is left out of the counting.
KR_DEFINE_CLASS(_KRUncountedReference, KRObject,
    KR_METHOD("pointer", KRUncountedReference_pointer),
    KR_METHOD("setPointer:", KRUncountedReference_setPointer));
