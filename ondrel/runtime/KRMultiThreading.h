// Becoming multi-threaded. While the process has one thread, the library's
// process-wide locks (`_KRSpinLock`, `_KRGlobalRetainLock`, the pool gate...)
// are nil and cost nothing. Classes that need such a lock register here and
// create it when the process gets its second thread: the observers are sent
// their selector with a nil notification, once, before that thread counts a
// reference or touches a pool.
//
// The library notices the second thread by itself; nobody has to announce
// it. The first thread that touches the library's thread state or enters one
// of its locked sections becomes the owner of the single-threaded process.
// The first other thread to do so runs the switch-over on itself:
//   1. it creates the locks (runs the observers; they only create locks);
//   2. it waits until the owner has left every section that it entered
//      while the locks were still nil (see ProcessLockGuard below);
//   3. it lets itself and every other waiting thread go on, now locking.
// Threads that arrive while the switch-over runs wait for its end. The
// thread class, when it comes, detaches threads through the same call
// (_KRBecomeMultiThreaded), so its announcement is made before its new
// thread runs.
#pragma once
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/objc.h"

extern "C" {
void _KRObserveBecomingMultiThreaded(id observer, SEL selector);
// Switches the process over (steps 1 to 3 above) if that has not happened;
// answers once the switch-over is complete. Later calls do nothing.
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
// How many locked sections the owner is inside without holding their lock
// (it entered them while the lock was nil). Written only by the owner.
extern unsigned _KROwnerUnlockedSections;
}

namespace kr {

// Holds one of the library's process-wide locks for a scope; while the
// process has one thread the lock is nil and nothing is locked. The owner
// marks the sections it enters unlocked, then reads the lock once more: a
// switch-over that published the lock meanwhile either is seen here (and the
// lock taken) or sees the mark and waits for the section to end. The owner's
// side is two plain stores; the switch-over pays for the ordering with one
// process-wide memory barrier.
class ProcessLockGuard {
 public:
  explicit ProcessLockGuard(id &lockVariable) {
    lock_ = __atomic_load_n(&lockVariable, __ATOMIC_ACQUIRE);
    if (lock_) {
      kr::lock(lock_);
      return;
    }
    if (__builtin_expect(_KRThreadRole == _KRThreadUnseen, 0)) _KRNoticeThread();
    if (_KRThreadRole == _KRThreadOwner) {
      __atomic_store_n(&_KROwnerUnlockedSections, _KROwnerUnlockedSections + 1, __ATOMIC_RELAXED);
      __atomic_signal_fence(__ATOMIC_SEQ_CST);
      lock_ = __atomic_load_n(&lockVariable, __ATOMIC_ACQUIRE);
      if (!lock_) {
        marked_ = true;
        return;
      }
      __atomic_store_n(&_KROwnerUnlockedSections, _KROwnerUnlockedSections - 1, __ATOMIC_RELEASE);
    } else {
      lock_ = __atomic_load_n(&lockVariable, __ATOMIC_ACQUIRE);  // the switch-over has created it
      if (!lock_) return;
    }
    kr::lock(lock_);
  }
  ~ProcessLockGuard() {
    if (lock_) kr::unlock(lock_);
    else if (marked_) __atomic_store_n(&_KROwnerUnlockedSections, _KROwnerUnlockedSections - 1, __ATOMIC_RELEASE);
  }
  ProcessLockGuard(const ProcessLockGuard &) = delete;
  ProcessLockGuard &operator=(const ProcessLockGuard &) = delete;

 private:
  id lock_;
  bool marked_ = false;
};

}  // namespace kr
