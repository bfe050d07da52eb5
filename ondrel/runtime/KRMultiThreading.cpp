// The switch-over from one thread to several; see KRMultiThreading.h.
#include "ondrel/runtime/KRMultiThreading.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
__thread unsigned char _KRThreadRole __attribute__((tls_model("initial-exec"))) = _KRThreadUnseen;
unsigned _KROwnerInUnlockedSection = 0;
}

namespace {

// NotYet -> Announcing (observers are creating their locks) -> WaitingForOwner
// -> Done. Observers registered from WaitingForOwner on are sent their
// message at once by the thread that registers them.
enum class Phase { NotYet, Announcing, WaitingForOwner, Done };

struct SwitchOver {
  std::mutex lock;
  std::condition_variable finished;
  Phase phase = Phase::NotYet;
  bool ownerClaimed = false;
  pthread_t runner = {};
  std::vector<std::pair<id, SEL>> observers;
  size_t announced = 0;  // observers already sent their message
};

SwitchOver &switch_over() {
  static auto *s = new SwitchOver;
  return *s;
}

// Called with the lock held.
void give_role_locked(SwitchOver &s) {
  if (_KRThreadRole != _KRThreadUnseen) return;
  if (s.ownerClaimed) {
    _KRThreadRole = _KRThreadOther;
  } else {
    s.ownerClaimed = true;
    _KRThreadRole = _KRThreadOwner;
  }
}

void announce(SwitchOver &s) {
  for (;;) {
    std::pair<id, SEL> next;
    {
      std::lock_guard<std::mutex> g(s.lock);
      if (s.announced == s.observers.size()) {
        s.phase = Phase::WaitingForOwner;
        return;
      }
      next = s.observers[s.announced++];
    }
    objc_msgSend<void>(next.first, next.second, id(nil));
  }
}

// Makes every thread of the process execute a full memory barrier, so that
// the owner's plain stores marking its sections are visible here. Without
// the system call, changing a page's protection does the same: the kernel
// interrupts every processor running one of our threads to flush its
// address translations.
void process_wide_barrier() {
  static const bool expedited = syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  if (expedited && syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
  if (syscall(__NR_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0) == 0) return;
  static char *page = static_cast<char *>(
      mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (page == MAP_FAILED) return;
  *reinterpret_cast<volatile char *>(page) = 1;
  mprotect(page, 4096, PROT_READ);
  mprotect(page, 4096, PROT_READ | PROT_WRITE);
}

void wait_for_owner_sections() {
  process_wide_barrier();
  while (__atomic_load_n(&_KROwnerInUnlockedSection, __ATOMIC_ACQUIRE) != 0) sched_yield();
}

}  // namespace

extern "C" {

void _KRObserveBecomingMultiThreaded(id observer, SEL selector) {
  SwitchOver &s = switch_over();
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.observers.emplace_back(observer, selector);
    if (s.phase < Phase::WaitingForOwner) return;  // the switch-over, if it is running, reaches it
    s.announced = s.observers.size();
  }
  objc_msgSend<void>(observer, selector, id(nil));
}

void _KRNoticeThread(void) {
  SwitchOver &s = switch_over();
  {
    std::lock_guard<std::mutex> g(s.lock);
    give_role_locked(s);
    if (_KRThreadRole == _KRThreadOwner || s.phase == Phase::Done) return;
  }
  _KRBecomeMultiThreaded();
}

void _KRBecomeMultiThreaded(void) {
  SwitchOver &s = switch_over();
  {
    std::unique_lock<std::mutex> g(s.lock);
    give_role_locked(s);
    if (s.phase == Phase::Done) return;
    if (s.phase != Phase::NotYet) {
      if (pthread_equal(s.runner, pthread_self())) return;  // an observer counts or asks again
      s.finished.wait(g, [&] { return s.phase == Phase::Done; });
      return;
    }
    s.phase = Phase::Announcing;
    s.runner = pthread_self();
  }
  objc_setMultithreaded(YES);
  announce(s);
  // The owner cannot be inside a section of its own while it runs this.
  if (_KRThreadRole != _KRThreadOwner) wait_for_owner_sections();
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.phase = Phase::Done;
  }
  s.finished.notify_all();
}

id _KRTakeProcessLock(id *lockVariable) {
  id lock = __atomic_load_n(lockVariable, __ATOMIC_ACQUIRE);
  if (!lock) return _KRUnmarkedSection;
  kr::lock(lock);
  return lock;
}

void _KRGiveUpProcessLock(id lock) { kr::unlock(lock); }

BOOL _KRIsMultiThreaded(void) {
  SwitchOver &s = switch_over();
  std::lock_guard<std::mutex> g(s.lock);
  return s.phase != Phase::NotYet ? YES : NO;
}

}  // extern "C"
