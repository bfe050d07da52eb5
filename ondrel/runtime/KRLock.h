// Mutual-exclusion locks: KRLock (a mutex) and KRSpinLock (a lock for very
// short sections). Both answer -lock, -unlock and -tryLock.
#pragma once
#include <pthread.h>

#include "ondrel/runtime/KRObject.h"

struct KRLock : KRObject {
  pthread_mutex_t mutex;
};
struct KRSpinLock : KRObject {
  pthread_spinlock_t spin;
};
KR_DECLARE_CLASS(KRLock);
KR_DECLARE_CLASS(KRSpinLock);
