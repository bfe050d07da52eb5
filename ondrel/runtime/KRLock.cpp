/*
 * Wraps a pthread mutex and a pthread spin lock as two classes that answer the same messages. Init
 * prepares the primitive stored inside the object, and it must run before the first lock. Dealloc
 * destroys the primitive, so no thread may hold or wait for the lock by then.
 */
#include "ondrel/runtime/KRLock.h"

#include "ondrel/runtime/KRMessages.h"

namespace {

objc_super super_of(id self, Class cls) { return objc_super{self, cls}; }

id KRLock_init(KRLock *self, SEL) {
  pthread_mutex_init(&self->mutex, nullptr);
  return self;
}
void KRLock_lock(KRLock *self, SEL) { pthread_mutex_lock(&self->mutex); }
void KRLock_unlock(KRLock *self, SEL) { pthread_mutex_unlock(&self->mutex); }
// pthread_mutex_trylock returns 0 when it took the lock, so YES means the caller now owes an
// unlock.
BOOL KRLock_tryLock(KRLock *self, SEL) { return pthread_mutex_trylock(&self->mutex) == 0; }
void KRLock_dealloc(KRLock *self, SEL) {
  // Must come before the superclass's dealloc, which frees the memory the mutex lives in.
  pthread_mutex_destroy(&self->mutex);
  objc_super s = super_of(self, KR_CLASS(KRLock));
  kr::dealloc.super(&s);
}

id KRSpinLock_init(KRSpinLock *self, SEL) {
  pthread_spin_init(&self->spin, PTHREAD_PROCESS_PRIVATE);
  return self;
}
void KRSpinLock_lock(KRSpinLock *self, SEL) { pthread_spin_lock(&self->spin); }
void KRSpinLock_unlock(KRSpinLock *self, SEL) { pthread_spin_unlock(&self->spin); }
BOOL KRSpinLock_tryLock(KRSpinLock *self, SEL) { return pthread_spin_trylock(&self->spin) == 0; }
void KRSpinLock_dealloc(KRSpinLock *self, SEL) {
  pthread_spin_destroy(&self->spin);
  objc_super s = super_of(self, KR_CLASS(KRSpinLock));
  kr::dealloc.super(&s);
}

}  // namespace

KR_DEFINE_CLASS(KRLock, KRObject, KR_METHOD("init", KRLock_init), KR_METHOD("lock", KRLock_lock),
                KR_METHOD("unlock", KRLock_unlock), KR_METHOD("tryLock", KRLock_tryLock),
                KR_METHOD("dealloc", KRLock_dealloc));
KR_DEFINE_CLASS(KRSpinLock, KRObject, KR_METHOD("init", KRSpinLock_init), KR_METHOD("lock", KRSpinLock_lock),
                KR_METHOD("unlock", KRSpinLock_unlock), KR_METHOD("tryLock", KRSpinLock_tryLock),
                KR_METHOD("dealloc", KRSpinLock_dealloc));
