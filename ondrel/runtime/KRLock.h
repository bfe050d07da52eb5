// The lock classes. Every lock answers -lock and -unlock (the KRLocking
// protocol). KRSpinLock is only that; KRLock, KRConditionLock and
// KRRecursiveLock also answer -tryLock and -lockBeforeDate:, and the
// condition lock waits for a value of its condition.
//
// Each lock points at a private record made with malloc in -init. The
// record's mutex guards the record's fields for a few instructions only; the
// lock the user holds is the record's `locked` flag or `owner`, and waiting
// for it goes through the record's waiter queue: first come, first served,
// and a waiter chosen for waking is never reported as timed out. Time limits
// are dates; the time left is read once from the date and then measured on
// the monotonic clock, so setting the wall clock neither lengthens nor
// shortens a wait.
#pragma once
#include <pthread.h>

#include "ondrel/runtime/KRObject.h"

// A thread waiting on a waiter queue (one per thread, reused).
struct _KRWaiter;

// First-in-first-out waiters of one lock record.
struct _KRWaiterQueue {
  _KRWaiter *head;
  _KRWaiter *tail;
};

struct _KRSpinLockRecord {
  pthread_mutex_t mutex;
};
struct _KRLockRecord {
  pthread_mutex_t mutex;
  _KRWaiterQueue condition;
  bool locked;
};
struct _KRConditionLockRecord {
  pthread_mutex_t mutex;
  _KRWaiterQueue condition;
  int locked;  // 0 or 1
  int conditionValue;
};
struct _KRRecursiveLockRecord {
  pthread_mutex_t mutex;
  _KRWaiterQueue condition;
  int depth;
  pthread_t owner;  // 0 when free
};

struct KRSpinLock : KRObject {
  _KRSpinLockRecord *_priv;
};
struct KRLock : KRObject {
  _KRLockRecord *_priv;
};
struct KRConditionLock : KRObject {
  _KRConditionLockRecord *_priv;
};
struct KRRecursiveLock : KRObject {
  _KRRecursiveLockRecord *_priv;
};
KR_DECLARE_CLASS(KRSpinLock);
KR_DECLARE_CLASS(KRLock);
KR_DECLARE_CLASS(KRConditionLock);
KR_DECLARE_CLASS(KRRecursiveLock);

extern "C" {
// The protocol object "KRLocking" (-lock, -unlock), which the four lock
// classes adopt.
Protocol *KRLockingProtocol(void);
// The wall clock that time limits are measured from: seconds since the
// reference date. Replaceable so that tests can move the wall clock.
extern double (*_KRLockWallClock)(void);
double _KRSystemWallClock(void);
}

namespace kr {
KR_MESSAGE(BOOL, tryLock);
KR_MESSAGE(BOOL, lockBeforeDate_, id);
KR_MESSAGE(id, initWithCondition_, int);
KR_MESSAGE(int, condition);
KR_MESSAGE(void, lockWhenCondition_, int);
KR_MESSAGE(BOOL, lockWhenCondition_beforeDate_, int, id);
KR_MESSAGE(BOOL, tryLockWhenCondition_, int);
KR_MESSAGE(void, unlockWithCondition_, int);
}  // namespace kr
