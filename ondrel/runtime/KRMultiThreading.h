// Becoming multi-threaded. While the process has one thread, the library's
// process-wide locks (`_KRSpinLock`, `_KRGlobalRetainLock`, the pool gate...)
// are nil and cost nothing. When the process gets its second thread the
// notification "KRBecomingMultiThreaded" is posted once on the default
// center, before that thread counts a reference or touches a pool, and the
// classes that need locks create them in their observers.
//
// The library notices the second thread by itself: a thread detached with
// +[KRThread detachNewThreadSelector:toTarget:withObject:] and a thread it
// did not start are treated alike. The first thread that touches the
// library's thread state or enters one of its locked sections becomes the
// owner of the single-threaded process. The first other thread to do so (or
// the detaching thread, before it starts the new one) runs the switch-over:
//   1. it marks the process multi-threaded and creates the counting and
//      pool locks, which posting itself needs;
//   2. it waits until the owner has left every section that it entered
//      while the locks were still nil (see ProcessLockGuard below);
//   3. it posts the notification (the observers create their locks) and
//      waits for the owner's sections once more;
//   4. it lets itself and every other waiting thread go on, now locking.
// Threads that arrive while the switch-over runs wait for its end.
#pragma once
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/objc.h"

extern "C" {
// How the library's classes observe the announcement, also from load time:
// before it the registration is handed to the default center when it
// announces; once the process is multi-threaded the observer is sent its
// selector at once (with a nil notification).
void _KRObserveBecomingMultiThreaded(id observer, SEL selector);
// Switches the process over (steps 1 to 3 above) if that has not happened;
// answers once the switch-over is complete. Later calls do nothing.
// YES from the moment the switch-over starts.
void _KRBecomeMultiThreaded(void);
BOOL _KRIsMultiThreaded(void);

// What the running thread is to the library: not seen yet, the owner of the
// single-threaded process, or any other thread (the process is then
// multi-threaded or becoming so).
enum : unsigned char { _KRThreadUnseen = 0, _KRThreadOwner = 1, _KRThreadOther = 2 };
extern __thread unsigned char _KRThreadRole __attribute__((tls_model("initial-exec")));
// Gives an unseen thread its role: the owner if there is none yet, else
// another thread, after switching the process over.
void _KRNoticeThread(void);
// 1 while the owner is inside a locked section that it entered without the
// lock (the lock was nil). Written only by the owner, with constant stores
// (no count), so that consecutive sections do not wait on one another.
extern unsigned _KROwnerInUnlockedSection;
// Takes the lock in `*lockVariable` and answers it; without a lock (only the
// switch-over's own thread, while the locks are being made) answers
// _KRUnmarkedSection.
id _KRTakeProcessLock(id *lockVariable);
void _KRGiveUpProcessLock(id lock);
#define _KRUnmarkedSection (reinterpret_cast<id>(uintptr_t(1)))
}

namespace kr {

// Holds one of the library's process-wide locks for a scope; while the
// process has one thread the lock is nil and nothing is locked. The owner
// marks the section it enters unlocked, then reads the lock: a switch-over
// that published the lock meanwhile either is seen here (and the lock
// taken) or sees the mark and waits for the section to end. The owner pays
// two plain stores; the switch-over pays for the ordering with one
// process-wide memory barrier. An inner section leaves the mark to the
// outermost one.
class ProcessLockGuard {
 public:
  __attribute__((always_inline)) explicit ProcessLockGuard(id &lockVariable) {
    unsigned char role = _KRThreadRole;
    if (__builtin_expect(role == _KRThreadUnseen, 0)) {
      _KRNoticeThread();
      role = _KRThreadRole;
    }
    if (__builtin_expect(role == _KRThreadOwner, 1)) {
      outermost_ = __atomic_load_n(&_KROwnerInUnlockedSection, __ATOMIC_RELAXED) == 0;
      __atomic_store_n(&_KROwnerInUnlockedSection, 1u, __ATOMIC_RELAXED);
      __atomic_signal_fence(__ATOMIC_SEQ_CST);
      if (__builtin_expect(__atomic_load_n(&lockVariable, __ATOMIC_ACQUIRE) == nil, 1)) return;
      if (outermost_) __atomic_store_n(&_KROwnerInUnlockedSection, 0u, __ATOMIC_RELEASE);
    }
    lock_ = _KRTakeProcessLock(&lockVariable);
  }
  __attribute__((always_inline)) ~ProcessLockGuard() {
    if (!lock_) {
      if (outermost_) __atomic_store_n(&_KROwnerInUnlockedSection, 0u, __ATOMIC_RELEASE);
    } else if (lock_ != _KRUnmarkedSection) {
      _KRGiveUpProcessLock(lock_);
    }
  }
  ProcessLockGuard(const ProcessLockGuard &) = delete;
  ProcessLockGuard &operator=(const ProcessLockGuard &) = delete;

 private:
  id lock_ = nil;  // nil: a section the owner marked
  bool outermost_ = false;
};

}  // namespace kr
