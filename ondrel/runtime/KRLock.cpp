#include "ondrel/runtime/KRLock.h"

#include <errno.h>
#include <stdlib.h>
#include <time.h>

#include "ondrel/runtime/KRMessages.h"

// This file is built with the C library's 32-bit time: its waits are counted
// on the monotonic clock, which stays far below 2038, and the thread checkers
// (helgrind, drd) follow the 32-bit timed condition wait but not the 64-bit
// one, so they would lose track of the mutex that such a wait releases.
//
// Each thread has one waiter record with its own condition variable on the
// monotonic clock; a lock record queues the records of its waiters.
struct _KRWaiter {
  pthread_cond_t wakeUp;
  _KRWaiter *next = nullptr;
  bool woken = false;  // chosen by a waker; set and read under the record's mutex

  _KRWaiter() {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&wakeUp, &attributes);
    pthread_condattr_destroy(&attributes);
  }
  ~_KRWaiter() { pthread_cond_destroy(&wakeUp); }
};


namespace {

// What a lock asks of its date: seconds since the reference date.
KR_MESSAGE(double, timeIntervalSinceReferenceDate);

_KRWaiter &this_threads_waiter() {
  static thread_local _KRWaiter waiter;
  return waiter;
}

// The record's mutex: one attempt, then the waiting lock.
void take(pthread_mutex_t &mutex) {
  if (pthread_mutex_trylock(&mutex) != 0) pthread_mutex_lock(&mutex);
}
void give(pthread_mutex_t &mutex) { pthread_mutex_unlock(&mutex); }

void append(_KRWaiterQueue &queue, _KRWaiter *waiter) {
  waiter->next = nullptr;
  if (queue.tail) queue.tail->next = waiter;
  else queue.head = waiter;
  queue.tail = waiter;
}

void remove_waiter(_KRWaiterQueue &queue, _KRWaiter *waiter) {
  _KRWaiter *previous = nullptr;
  for (_KRWaiter *w = queue.head; w; previous = w, w = w->next) {
    if (w != waiter) continue;
    (previous ? previous->next : queue.head) = w->next;
    if (queue.tail == w) queue.tail = previous;
    return;
  }
}

_KRWaiter *pop(_KRWaiterQueue &queue) {
  _KRWaiter *w = queue.head;
  if (!w) return nullptr;
  queue.head = w->next;
  if (!queue.head) queue.tail = nullptr;
  w->woken = true;
  return w;
}

// Wakes the first waiter.
void signal_one(_KRWaiterQueue &queue) {
  if (_KRWaiter *w = pop(queue)) pthread_cond_signal(&w->wakeUp);
}

// Wakes every waiter; each re-tests its own condition.
void signal_all(_KRWaiterQueue &queue) {
  while (_KRWaiter *w = pop(queue)) pthread_cond_signal(&w->wakeUp);
}

// A point on the monotonic clock `seconds` from now, in whole milliseconds
// capped at 4294967295.
timespec deadline_after(double seconds) {
  double ms = seconds * 1000.0;
  unsigned long long whole = ms > 4294967295.0 ? 4294967295ull : ms > 0 ? (unsigned long long)(ms) : 0;
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += time_t(whole / 1000);
  t.tv_nsec += long(whole % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec++;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

// Queues the caller and waits with the mutex released until a waker chooses
// it (YES) or the deadline passes first (NO). Without a deadline it waits
// until woken.
BOOL wait_in_queue(_KRWaiterQueue &queue, pthread_mutex_t &mutex, const timespec *deadline) {
  _KRWaiter &me = this_threads_waiter();
  me.woken = false;
  append(queue, &me);
  for (;;) {
    int rc = deadline ? pthread_cond_timedwait(&me.wakeUp, &mutex, deadline) : pthread_cond_wait(&me.wakeUp, &mutex);
    if (me.woken) return YES;
    if (rc == ETIMEDOUT) {
      remove_waiter(queue, &me);
      return NO;
    }
  }
}

// Waits, with the record's mutex held, until `available()` holds. A date
// limits the wait: the time left is taken from the wall clock once, then
// counted on the monotonic clock. A date already passed answers NO at once.
// `limit` is the date's time since the reference date; none waits without end.
template <class Test>
BOOL wait_until(_KRWaiterQueue &queue, pthread_mutex_t &mutex, const double *limit, Test available) {
  if (available()) return YES;
  if (!limit) {
    while (!available()) wait_in_queue(queue, mutex, nullptr);
    return YES;
  }
  double remaining = *limit - _KRLockWallClock();
  if (remaining < 0) return NO;
  timespec deadline = deadline_after(remaining);
  while (!available())
    if (!wait_in_queue(queue, mutex, &deadline) && !available()) return NO;
  return YES;
}

template <class Record> Record *new_record() {
  auto *r = static_cast<Record *>(calloc(1, sizeof(Record)));
  pthread_mutex_init(&r->mutex, nullptr);
  return r;
}

template <class Record> void free_record(Record *r) {
  if (!r) return;
  if constexpr (requires { r->condition; }) {
    take(r->mutex);
    signal_all(r->condition);
    give(r->mutex);
  }
  pthread_mutex_destroy(&r->mutex);
  free(r);
}

template <class Lock> void dealloc_lock(Lock *self, Class cls) {
  free_record(self->_priv);
  self->_priv = nullptr;
  objc_super s = {self, cls};
  kr::dealloc.super(&s);
}

void adopt_locking(Class cls) {
  Protocol *p = KRLockingProtocol();
  class_addProtocols(cls, &p, 1);
}

// KRSpinLock

id Spin_init(KRSpinLock *self, SEL) {
  self->_priv = new_record<_KRSpinLockRecord>();
  return self;
}
void Spin_lock(KRSpinLock *self, SEL) { take(self->_priv->mutex); }
void Spin_unlock(KRSpinLock *self, SEL) { give(self->_priv->mutex); }
void Spin_dealloc(KRSpinLock *self, SEL) { dealloc_lock(self, KR_CLASS(KRSpinLock)); }
void Spin_load(Class self, SEL) { adopt_locking(self); }

// KRLock

id Lock_init(KRLock *self, SEL) {
  self->_priv = new_record<_KRLockRecord>();
  return self;
}
// The limit of a date, read once (a nil date reads as the reference date).
double limit_of(id date) { return timeIntervalSinceReferenceDate(date); }

BOOL lock_before(KRLock *self, const double *limit) {
  _KRLockRecord &r = *self->_priv;
  take(r.mutex);
  BOOL got = wait_until(r.condition, r.mutex, limit, [&] { return !r.locked; });
  if (got) r.locked = true;
  give(r.mutex);
  return got;
}
void Lock_lock(KRLock *self, SEL) { lock_before(self, nullptr); }
BOOL Lock_lockBeforeDate(KRLock *self, SEL, id date) { double limit = limit_of(date);
  return lock_before(self, &limit); }
BOOL Lock_tryLock(KRLock *self, SEL) {
  _KRLockRecord &r = *self->_priv;
  take(r.mutex);
  BOOL got = !r.locked;
  r.locked = true;
  give(r.mutex);
  return got;
}
void Lock_unlock(KRLock *self, SEL) {
  _KRLockRecord &r = *self->_priv;
  take(r.mutex);
  r.locked = false;
  signal_one(r.condition);
  give(r.mutex);
}
void Lock_dealloc(KRLock *self, SEL) { dealloc_lock(self, KR_CLASS(KRLock)); }
void Lock_load(Class self, SEL) { adopt_locking(self); }

// KRConditionLock

id Cond_init(KRConditionLock *self, SEL) {
  self->_priv = new_record<_KRConditionLockRecord>();
  return self;
}
id Cond_initWithCondition(KRConditionLock *self, SEL, int condition) {
  id me = kr::init(self);
  if (me) static_cast<KRConditionLock *>(me)->_priv->conditionValue = condition;
  return me;
}
int Cond_condition(KRConditionLock *self, SEL) { return self->_priv->conditionValue; }

// Takes the lock when it is free and, if `wanted` is given, the condition
// has that value.
BOOL cond_lock_before(KRConditionLock *self, const int *wanted, const double *limit) {
  _KRConditionLockRecord &r = *self->_priv;
  take(r.mutex);
  BOOL got = wait_until(r.condition, r.mutex, limit,
                        [&] { return !r.locked && (!wanted || r.conditionValue == *wanted); });
  if (got) r.locked = 1;
  give(r.mutex);
  return got;
}
void Cond_lock(KRConditionLock *self, SEL) { cond_lock_before(self, nullptr, nullptr); }
BOOL Cond_lockBeforeDate(KRConditionLock *self, SEL, id date) {
  double limit = limit_of(date);
  return cond_lock_before(self, nullptr, &limit);
}
void Cond_lockWhenCondition(KRConditionLock *self, SEL, int c) { cond_lock_before(self, &c, nullptr); }
BOOL Cond_lockWhenConditionBeforeDate(KRConditionLock *self, SEL, int c, id date) {
  double limit = limit_of(date);
  return cond_lock_before(self, &c, &limit);
}
BOOL cond_try(KRConditionLock *self, const int *wanted) {
  _KRConditionLockRecord &r = *self->_priv;
  take(r.mutex);
  BOOL got = !r.locked && (!wanted || r.conditionValue == *wanted);
  if (got) r.locked = 1;
  give(r.mutex);
  return got;
}
BOOL Cond_tryLock(KRConditionLock *self, SEL) { return cond_try(self, nullptr); }
BOOL Cond_tryLockWhenCondition(KRConditionLock *self, SEL, int c) { return cond_try(self, &c); }
void cond_unlock(KRConditionLock *self, const int *newCondition) {
  _KRConditionLockRecord &r = *self->_priv;
  take(r.mutex);
  if (newCondition) r.conditionValue = *newCondition;
  r.locked = 0;
  signal_all(r.condition);
  give(r.mutex);
}
void Cond_unlock(KRConditionLock *self, SEL) { cond_unlock(self, nullptr); }
void Cond_unlockWithCondition(KRConditionLock *self, SEL, int c) { cond_unlock(self, &c); }
void Cond_dealloc(KRConditionLock *self, SEL) { dealloc_lock(self, KR_CLASS(KRConditionLock)); }
void Cond_load(Class self, SEL) { adopt_locking(self); }

// KRRecursiveLock: the caller is known by its pthread handle.

id Rec_init(KRRecursiveLock *self, SEL) {
  self->_priv = new_record<_KRRecursiveLockRecord>();
  return self;
}
BOOL rec_lock_before(KRRecursiveLock *self, const double *limit) {
  _KRRecursiveLockRecord &r = *self->_priv;
  pthread_t me = pthread_self();
  take(r.mutex);
  BOOL got = wait_until(r.condition, r.mutex, limit, [&] { return r.owner == 0 || pthread_equal(r.owner, me); });
  if (got) {
    r.depth++;
    r.owner = me;
  }
  give(r.mutex);
  return got;
}
void Rec_lock(KRRecursiveLock *self, SEL) { rec_lock_before(self, nullptr); }
BOOL Rec_lockBeforeDate(KRRecursiveLock *self, SEL, id date) { double limit = limit_of(date);
  return rec_lock_before(self, &limit); }
BOOL Rec_tryLock(KRRecursiveLock *self, SEL) {
  _KRRecursiveLockRecord &r = *self->_priv;
  take(r.mutex);
  BOOL got = r.owner == 0;
  if (got) {
    r.depth++;
    r.owner = pthread_self();
  }
  give(r.mutex);
  return got;
}
// An unlock of a free lock is ignored: counting below 0 would leave an owner
// that no number of unlocks clears.
void Rec_unlock(KRRecursiveLock *self, SEL) {
  _KRRecursiveLockRecord &r = *self->_priv;
  take(r.mutex);
  if (r.depth > 0 && --r.depth == 0) {
    r.owner = 0;
    signal_one(r.condition);
  }
  give(r.mutex);
}
void Rec_dealloc(KRRecursiveLock *self, SEL) { dealloc_lock(self, KR_CLASS(KRRecursiveLock)); }
void Rec_load(Class self, SEL) { adopt_locking(self); }

}  // namespace

extern "C" Protocol *KRLockingProtocol(void) {
  static Protocol *locking = [] {
    static const objc_method_description methods[] = {
        {sel_registerName("lock"), const_cast<char *>(objc_method_types<void (*)(id, SEL)>)},
        {sel_registerName("unlock"), const_cast<char *>(objc_method_types<void (*)(id, SEL)>)},
    };
    return objc_makeProtocol("KRLocking", nullptr, 0, methods, 2);
  }();
  return locking;
}

KR_DEFINE_CLASS(KRSpinLock, KRObject, KR_METHOD("init", Spin_init), KR_METHOD("lock", Spin_lock),
                KR_METHOD("unlock", Spin_unlock), KR_METHOD("dealloc", Spin_dealloc),
                KR_CLASS_METHOD("load", Spin_load));
KR_DEFINE_CLASS(KRLock, KRObject, KR_METHOD("init", Lock_init), KR_METHOD("lock", Lock_lock),
                KR_METHOD("unlock", Lock_unlock), KR_METHOD("tryLock", Lock_tryLock),
                KR_METHOD("lockBeforeDate:", Lock_lockBeforeDate), KR_METHOD("dealloc", Lock_dealloc),
                KR_CLASS_METHOD("load", Lock_load));
KR_DEFINE_CLASS(KRConditionLock, KRObject, KR_METHOD("init", Cond_init),
                KR_METHOD("initWithCondition:", Cond_initWithCondition), KR_METHOD("condition", Cond_condition),
                KR_METHOD("lock", Cond_lock), KR_METHOD("unlock", Cond_unlock), KR_METHOD("tryLock", Cond_tryLock),
                KR_METHOD("lockBeforeDate:", Cond_lockBeforeDate),
                KR_METHOD("lockWhenCondition:", Cond_lockWhenCondition),
                KR_METHOD("lockWhenCondition:beforeDate:", Cond_lockWhenConditionBeforeDate),
                KR_METHOD("tryLockWhenCondition:", Cond_tryLockWhenCondition),
                KR_METHOD("unlockWithCondition:", Cond_unlockWithCondition), KR_METHOD("dealloc", Cond_dealloc),
                KR_CLASS_METHOD("load", Cond_load));
KR_DEFINE_CLASS(KRRecursiveLock, KRObject, KR_METHOD("init", Rec_init), KR_METHOD("lock", Rec_lock),
                KR_METHOD("unlock", Rec_unlock), KR_METHOD("tryLock", Rec_tryLock),
                KR_METHOD("lockBeforeDate:", Rec_lockBeforeDate), KR_METHOD("dealloc", Rec_dealloc),
                KR_CLASS_METHOD("load", Rec_load));
