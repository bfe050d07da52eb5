// Autorelease pools. The current pool of a thread is found through
// thread-local storage: a cache keyed by a stack page would hand one thread
// the pool of an exited thread whose stack the system gave to the new one.
#include "ondrel/runtime/KRAutoreleasePool.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLock.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRMultiThreading.h"
#include "ondrel/runtime/KRThread.h"
#include "ondrel/runtime/KRThreadState.h"
#include "ondrel/strings/KRString.h"

namespace {

constexpr unsigned kPoolSlots = 4;
// Emptied pools kept for reuse. Slots are read for taking and filled under poolPoolGate, which
// stays nil until the process becomes multithreaded.
KRAutoreleasePool *poolOfPools[kPoolSlots] = {};
id poolPoolGate = nil;
// While this is NO, a pool that goes away drops its entries without releasing them.
BOOL autoreleasePoolEnabled = YES;
BOOL doubleFreeCheckEnabled = NO;
BOOL logFlag = NO;
unsigned poolCountThreshold = 0;
Class freedClass = nil;
// Non-null exactly while debug_dealloc is installed, so it also serves as the mark of that state.
id (*savedDealloc)(id) = nullptr;

// Rounds the address of a local down to its page, keeping the low 32 bits: with pages of 4096
// bytes the mask is 0xfffff000. The result is only recorded in lastStack; finding the current pool
// does not depend on it.
unsigned stack_page() {
  int local;
  static unsigned mask = ~unsigned(sysconf(_SC_PAGESIZE) - 1);
  return unsigned(uintptr_t(&local)) & mask;
}

// Null until the thread pushes its first pool. Afterwards the holder stays, and its pointer is
// null whenever the thread has no pool.
_KRUncountedReference *holder() { return static_cast<_KRUncountedReference *>(_KRThreadState().currentPoolHolder); }

KRAutoreleasePool *current_pool() {
  _KRUncountedReference *h = holder();
  auto *pool = h ? static_cast<KRAutoreleasePool *>(h->pointer) : nullptr;
  if (pool) pool->lastStack = stack_page();
  return pool;
}

std::string class_name_of(id obj) { return obj ? obj->isa->name : "nil"; }

}  // namespace

extern "C" {

void _KRDoubleFreeError(id message, id object) {
  KRLog(KRSTR("%@: <%s: 0x%x>"), message, object->isa->name, object);
}

unsigned _KRRecycledPoolCount(void) {
  unsigned n = 0;
  for (KRAutoreleasePool *p : poolOfPools) n += p != nullptr;
  return n;
}

void KRAutoreleasePoolAddObject(id object) {
  KRAutoreleasePool *pool = current_pool();
  if (!pool) {
    // Describing the object autoreleases too; those leak silently instead of
    // logging again without end.
    static thread_local bool reporting = false;
    if (reporting) return;
    reporting = true;
    KRLog(KRSTR("*** autorelease for %@ [0x%x]: No pool in place"), object, object);
    reporting = false;
    return;
  }
  kr::addObject_(pool, object);
}

}  // extern "C"

namespace {

// Stands in for _dealloc while the double free check is on. An object still waiting in a pool of
// this thread is reported and kept, because the pool would later release memory already given
// back. Pools of other threads are not searched.
id debug_dealloc(id object) {
  KRAutoreleasePool *pool = current_pool();
  if (pool && kr::_containsObjectIdenticalTo_(pool, object)) {
    _KRDoubleFreeError(KRSTR("*** _KRDoubleFreeError: Attempt made to free autoreleased object"), object);
    KRLog(KRSTR("*** Freeing of: <%s: 0x%x> ignored"), object->isa->name, object);
    return nil;
  }
  savedDealloc(object);
  return nil;
}

id message_to_freed_object(id object, SEL op) {
  _KRDoubleFreeError(KRStringWithFormat(KRSTR("*** _KRDoubleFreeError: message %s sent to freed object"), sel_getName(op)),
                     object);
  return nil;
}

// Class operations.

void Pool_initialize(Class self, SEL) {
  // A subclass without its own initialize runs this one too; the test keeps the setup to a single
  // run.
  if (self != KR_CLASS(KRAutoreleasePool)) return;
  // Make the external reference-count table exist.
  id probe = kr::new_(KR_CLASS(KRObject));
  // The retain brings the count to two, so the first release undoes it and the second frees the
  // probe.
  kr::retain(probe);
  kr::release(probe);
  kr::release(probe);
  _KRObserveBecomingMultiThreaded(self, sel_registerName("_taskNowMultiThreaded:"));
}

void Pool_taskNowMultiThreaded(Class, SEL, id) {
  // An existing gate is kept, since replacing it could leave two threads holding different locks
  // for the same slots.
  if (!poolPoolGate) __atomic_store_n(&poolPoolGate, kr::new_(KR_CLASS(KRLock)), __ATOMIC_RELEASE);
}

KRAutoreleasePool *take_recycled_pool() {
  kr::ProcessLockGuard g(poolPoolGate);
  for (KRAutoreleasePool *&slot : poolOfPools) {
    if (slot) {
      KRAutoreleasePool *p = slot;
      // Emptying the slot while the gate is held keeps two threads from taking the same pool.
      slot = nullptr;
      return p;
    }
  }
  return nullptr;
}

id Pool_allocWithZone(Class self, SEL, void *) {
  // A recycled pool comes back without being cleared. Pool_dealloc therefore has to leave it with
  // no array, zero counts and no parent.
  if (KRAutoreleasePool *p = take_recycled_pool()) return p;
  return KRAllocateObject(self, 0, KRDefaultMallocZone());
}

// Makes the pool the thread's current one, with the previous current pool as its parent. When the
// holder exists but is empty, the parent is nil and the pool becomes the outermost.
void Pool_pushPool(Class, SEL, KRAutoreleasePool *pool) {
  KRThreadStateRecord &state = _KRThreadState();
  auto *h = static_cast<_KRUncountedReference *>(state.currentPoolHolder);
  if (h) {
    // The parent is set before the holder changes: setParent: raises if the pool is already
    // current, and the stack then stays as it was.
    kr::setParent_(pool, static_cast<id>(h->pointer));
    h->pointer = pool;
    return;
  }
  h = static_cast<_KRUncountedReference *>(kr::new_(KR_CLASS(_KRUncountedReference)));
  state.currentPoolHolder = h;  // the thread-local copy keeps the creator's reference
  h->pointer = pool;
  // The thread dictionary holds it too; the thread-local copy is the fast path.
  _KRSetThreadValue(KRSTR("KRCurrentAutoreleasePool"), h);
}

// Releases the pools above the given one until it is current, and answers YES only if it is the
// outermost. A nil pool passes the check at the end of the chain, so all the thread's pools are
// released and the answer is NO.
BOOL Pool_topPool(Class, SEL, KRAutoreleasePool *pool) {
  _KRUncountedReference *h = holder();
  KRAutoreleasePool *p = h ? static_cast<KRAutoreleasePool *>(h->pointer) : nullptr;
  while (p && p != pool) p = p->parentPool;
  if (p != pool) {
    KRLog(KRSTR("**KRAutoreleasePool: %x not in current thread's stack of pools"), pool);
    return NO;
  }
  while (h && h->pointer != pool) {
    auto *top = static_cast<KRAutoreleasePool *>(h->pointer);
    // The parent is remembered first because the next step detaches it. With no parent, the
    // dealloc of top treats it as an outermost pool and clears the holder; the loop then points
    // the holder at the remembered parent. Until that dealloc is done top stays current, so
    // objects autoreleased while it drains land in it and are drained too.
    KRAutoreleasePool *parent = top->parentPool;
    kr::setParent_(top, id(nil));
    kr::release(top);
    h->pointer = parent;
  }
  return pool && !pool->parentPool ? YES : NO;
}

id Pool_currentPool(Class, SEL) { return current_pool(); }
void Pool_addObject_class(Class, SEL, id object) { KRAutoreleasePoolAddObject(object); }

void Pool_enableDoubleReleaseCheck(Class, SEL, BOOL flag) {
  if (flag) {
    // Installing twice would save debug_dealloc as the original, and it would then call itself
    // without end.
    if (!savedDealloc) {
      savedDealloc = _dealloc;
      _dealloc = debug_dealloc;
      _objc_freedObjectMessageHook = message_to_freed_object;
      _objc_setFreedObjectQuarantine(YES);
    }
    KRLog(KRSTR("Double free check enabled; break on _KRDoubleFreeError"));
  } else {
    if (savedDealloc) {
      _dealloc = savedDealloc;
      savedDealloc = nullptr;
      _objc_setFreedObjectQuarantine(NO);
    }
    KRLog(KRSTR("Double free check disabled"));
  }
  doubleFreeCheckEnabled = flag;
}

void Pool_enableRelease(Class, SEL, BOOL flag) {
  // The negations reduce both flags to 0 or 1, so that different non-zero values count as the same
  // setting.
  if (!flag == !autoreleasePoolEnabled) return;
  autoreleasePoolEnabled = flag;
  KRLog(flag ? KRSTR("AutoreleasePool re-enabled")
             : KRSTR("AutoreleasePool disabled; autoreleased objects will never be freed!"));
}

void Pool_enableClassNameLogging(Class, SEL, BOOL flag) { logFlag = flag; }

void Pool_setPoolCountThreshhold(Class, SEL, unsigned value) {
  poolCountThreshold = value;
  KRLog(KRSTR("Threshold for pools now set to %d; When pool reaches a multiple of %d it will call "
              "-[KRAutoreleasePool _thresholdReached]; break on that method if you want to investigate why so "
              "many things are autoreleased; use 0 to disable"),
        value, value);
}

id Pool_class_description(Class, SEL) {
  Class thread = objc_getClass("KRThread");
  id text = KRStringWithFormat(KRSTR("== %@:"), thread ? objc_msgSend(thread, sel_registerName("currentThread")) : nil);
  for (KRAutoreleasePool *p = current_pool(); p; p = p->parentPool)
    text = KRStringWithFormat(KRSTR("%@\n%@"), text, kr::description(p));
  return text;
}

unsigned Pool_class_numToBeReleased(Class, SEL) {
  unsigned n = 0;
  for (KRAutoreleasePool *p = current_pool(); p; p = p->parentPool) n += p->countToBeReleased;
  return n;
}

// Instance operations.

id Pool_init(KRAutoreleasePool *self, SEL) {
  // Initialising a pool also pushes it: creating one is enough to make it current.
  self->lastStack = stack_page();
  kr::pushPool_(self->isa, self);
  return self;
}

void Pool_addObject(KRAutoreleasePool *self, SEL, id object) {
  if (logFlag) KRLog(KRSTR("autorelease called for %x of %s"), object, class_name_of(object).c_str());
  if (autoreleasePoolEnabled && doubleFreeCheckEnabled) {
    unsigned r = kr::retainCount(object);
    // n is the number of releases the object would owe with this call included. With a retain
    // count of 2 and one entry, n is 2 and the object is accepted; with two entries n is 3 and it
    // is refused. At a count of 1 a single entry already decides, so the cheaper search that stops
    // at the first match is enough.
    unsigned n = r == 1 ? (kr::_containsObjectIdenticalTo_(self, object) ? 2 : 1)
                        : kr::_numberOfObjectsIdenticalTo_(self, object) + 1;
    if (r < n) {
      _KRDoubleFreeError(
          KRStringWithFormat(KRSTR("*** _KRDoubleFreeError: autorelease called %d times, but object's retainCount is only %d, for object"), n, r),
          object);
      return;
    }
  }
  // The object is not stored yet, hence the + 1: a threshold of 100 reports while the 100th, 200th
  // and 300th entries are being added.
  if (poolCountThreshold && (self->countToBeReleased + 1) % poolCountThreshold == 0) kr::_thresholdReached(self);
  if (self->maxToBeReleased < self->countToBeReleased + 1) {
    // Capacity goes 0, 4, 8, 16 and so on. Doubling keeps the number of reallocations small as the
    // pool fills.
    unsigned capacity = self->maxToBeReleased * 2;
    if (capacity <= 3) capacity = 4;
    auto *grown = static_cast<id *>(realloc(self->toBeFreed, capacity * sizeof(id)));
    // The old array is still owned by the pool when realloc fails, so the field is overwritten
    // only after this check.
    if (!grown) KRRaise(KRInternalInconsistencyException, KRSTR("*** autorelease pool cannot grow to %u entries"), capacity);
    self->toBeFreed = grown;
    self->maxToBeReleased = capacity;
  }
  self->toBeFreed[self->countToBeReleased++] = object;
}

Class freed_class() {
  if (!freedClass) freedClass = _objc_freedObjectClass();
  return freedClass;
}

// Releases entries newest first up to the next freed object. One protected
// region covers the whole run: entering one per object cost more than the
// release itself. A raise ends the run after logging the object.
void release_run(KRAutoreleasePool *self, Class freed) {
  id object = nil;
  KR_DURING
    while (self->countToBeReleased) {
      // Array and count are read anew each time round, because a release can autorelease into this
      // pool and so move the array.
      object = self->toBeFreed[self->countToBeReleased - 1];
      if (object->isa == freed) break;
      // The count drops before the release, so an object autoreleased meanwhile takes the vacated
      // place and is handled next, and an entry whose release raises is not tried again.
      self->countToBeReleased--;
      kr::release(object);
    }
  KR_HANDLER
    KRLog(KRSTR("*** Exception with releasing object 0x%x in the autorelease pool: ignored"), object);
  KR_ENDHANDLER
}

// Alternates between runs of live objects and single freed ones until nothing is left. A raise
// ends only the current run; the loop starts another for the remaining entries. Freed objects are
// logged and dropped, as releasing them would message dead memory.
void drain(KRAutoreleasePool *self) {
  Class freed = freed_class();
  while (self->countToBeReleased) {
    id object = self->toBeFreed[self->countToBeReleased - 1];
    if (object->isa != freed) {
      release_run(self, freed);
      continue;
    }
    self->countToBeReleased--;
    KRLog(doubleFreeCheckEnabled
              ? KRSTR("*** Freeing freed object [0x%x] ignored")
              : KRSTR("*** Freeing freed object [0x%x] ignored; [KRAutoreleasePool enableDoubleReleaseCheck:YES] to debug!"),
          object);
  }
}

bool keep_for_reuse(KRAutoreleasePool *self) {
  kr::ProcessLockGuard g(poolPoolGate);
  for (KRAutoreleasePool *&slot : poolOfPools) {
    if (!slot) {
      slot = self;
      return true;
    }
  }
  return false;
}

// Only a pool that finds all the slots taken goes on to the inherited dealloc.
void recycle(KRAutoreleasePool *self) {
  if (keep_for_reuse(self)) return;
  objc_super s = {self, KR_CLASS(KRAutoreleasePool)};
  kr::dealloc.super(&s);
}

// Tells whether the pool is in this thread's chain, so that the dealloc of an outermost pool calls
// topPool: only when there really are pools of this thread above it.
bool on_current_stack(KRAutoreleasePool *pool) {
  _KRUncountedReference *h = holder();
  for (auto *p = h ? static_cast<KRAutoreleasePool *>(h->pointer) : nullptr; p; p = p->parentPool)
    if (p == pool) return true;
  return false;
}

void Pool_dealloc(KRAutoreleasePool *self, SEL) {
  // Pools still above this one go first, innermost first; this holds for an
  // outermost pool with inner pools too.
  _KRUncountedReference *current = holder();
  if (self->parentPool || (current && current->pointer != self && on_current_stack(self)))
    kr::topPool_(self->isa, self);
  // The pool is still current here, so whatever its objects autorelease as they die is added to it
  // and drained in the same loop.
  if (autoreleasePoolEnabled) drain(self);
  free(self->toBeFreed);
  // The next owner of a recycled pool starts from these values: a null array and zero capacity
  // make its first addObject: allocate afresh.
  self->toBeFreed = nullptr;
  self->countToBeReleased = self->maxToBeReleased = 0;
  _KRUncountedReference *h = holder();
  if (self->parentPool) {
    if (h) h->pointer = self->parentPool;
    self->parentPool = nullptr;
  } else if (h && h->pointer == self) {
    // An outermost pool that is still current: the thread has no pool now.
    h->pointer = nullptr;
  }
  recycle(self);
}

id Pool_parent(KRAutoreleasePool *self, SEL) { return self->parentPool; }

void Pool_setParent(KRAutoreleasePool *self, SEL, id parent) {
  // A pool that was its own parent would turn the walks along parentPool into endless loops. A nil
  // parent is allowed and marks an outermost pool.
  if (parent == self)
    KRRaise(KRInternalInconsistencyException, KRSTR("KRAutoreleasePool: setting parent to self!"));
  if (parent && !kr::isKindOfClass_(parent, KR_CLASS(KRAutoreleasePool)))
    KRRaise(KRInternalInconsistencyException, KRSTR("KRAutoreleasePool: setting parent to a non-pool!"));
  self->parentPool = static_cast<KRAutoreleasePool *>(parent);
}

// Looks from the newest entry to the oldest, then in the parents outwards, so the answer covers
// this pool and all that enclose it.
BOOL Pool_containsObjectIdenticalTo(KRAutoreleasePool *self, SEL, id object) {
  if (!object) return NO;
  for (unsigned i = self->countToBeReleased; i > 0; i--)
    if (self->toBeFreed[i - 1] == object) return YES;
  if (!self->parentPool || self->parentPool == self) return NO;
  return kr::_containsObjectIdenticalTo_(self->parentPool, object);
}

// Counts across this pool and its parents, as each entry stands for one release still to come.
unsigned Pool_numberOfObjectsIdenticalTo(KRAutoreleasePool *self, SEL, id object) {
  unsigned n = 0;
  for (unsigned i = 0; i < self->countToBeReleased; i++) n += self->toBeFreed[i] == object;
  if (self->parentPool && self->parentPool != self) n += kr::_numberOfObjectsIdenticalTo_(self->parentPool, object);
  return n;
}

// Does nothing itself; it is a place for the breakpoint that the message of
// setPoolCountThreshhold: suggests.
void Pool_thresholdReached(KRAutoreleasePool *, SEL) {}
unsigned Pool_numToBeReleased(KRAutoreleasePool *self, SEL) { return self->countToBeReleased; }

// Lists the entries newest first, the order in which they will be released.
id Pool_description(KRAutoreleasePool *self, SEL) {
  std::string text = "Pool has " + std::to_string(int(self->countToBeReleased)) + " objects: ";
  for (unsigned i = self->countToBeReleased; i > 0; i--) {
    const char *d = kr::cString(kr::description(self->toBeFreed[i - 1]));
    text += d ? d : "*nil*";
    if (i > 1) text += ", ";
  }
  return KRStringWithCStringLength(text.data(), unsigned(text.size()));
}

}  // namespace

// Some selectors stand in both tables with different reach: description and _numToBeReleased cover
// the thread's whole chain when sent to the class, but a single pool when sent to an instance.
// Likewise addObject: on the class finds the current pool first.
KR_DEFINE_CLASS(KRAutoreleasePool, KRObject,
    KR_CLASS_METHOD("initialize", Pool_initialize),
    KR_CLASS_METHOD("_taskNowMultiThreaded:", Pool_taskNowMultiThreaded),
    KR_CLASS_METHOD("allocWithZone:", Pool_allocWithZone),
    KR_CLASS_METHOD("pushPool:", Pool_pushPool),
    KR_CLASS_METHOD("topPool:", Pool_topPool),
    KR_CLASS_METHOD("currentPool", Pool_currentPool),
    KR_CLASS_METHOD("addObject:", Pool_addObject_class),
    KR_CLASS_METHOD("enableDoubleReleaseCheck:", Pool_enableDoubleReleaseCheck),
    KR_CLASS_METHOD("enableRelease:", Pool_enableRelease),
    KR_CLASS_METHOD("_enableClassNameLogging:", Pool_enableClassNameLogging),
    KR_CLASS_METHOD("setPoolCountThreshhold:", Pool_setPoolCountThreshhold),
    KR_CLASS_METHOD("description", Pool_class_description),
    KR_CLASS_METHOD("_numToBeReleased", Pool_class_numToBeReleased),
    KR_METHOD("init", Pool_init),
    KR_METHOD("addObject:", Pool_addObject),
    KR_METHOD("dealloc", Pool_dealloc),
    KR_METHOD("parent", Pool_parent),
    KR_METHOD("setParent:", Pool_setParent),
    KR_METHOD("_containsObjectIdenticalTo:", Pool_containsObjectIdenticalTo),
    KR_METHOD("_numberOfObjectsIdenticalTo:", Pool_numberOfObjectsIdenticalTo),
    KR_METHOD("_thresholdReached", Pool_thresholdReached),
    KR_METHOD("_numToBeReleased", Pool_numToBeReleased),
    KR_METHOD("description", Pool_description));
