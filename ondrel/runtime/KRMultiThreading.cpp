// The switch-over from one thread to several; see KRMultiThreading.h.
#include "ondrel/runtime/KRMultiThreading.h"

#include "ondrel/archiving/KRNotificationCenter.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/strings/KRString.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
__thread unsigned char _KRThreadRole __attribute__((tls_model("initial-exec"))) = _KRThreadUnseen;
unsigned _KROwnerInUnlockedSection = 0;
}

namespace {

// NotYet -> Announcing (the locks are being made and the notification
// posted) -> Done. The phase leaves NotYet before anything is posted, so an
// observer that first initialises a class finds the process multi-threaded.
enum class Phase { NotYet, Announcing, Done };

struct SwitchOver {
  std::mutex lock;
  std::condition_variable finished;
  std::atomic<Phase> phase{Phase::NotYet};
  bool ownerClaimed = false;
  pthread_t runner = {};
  // Observers that the library registered before the announcement, some at
  // load time, before the notification center can take messages; the
  // announcement hands them to the center before posting.
  std::vector<std::pair<id, SEL>> early;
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

KR_MESSAGE(id, defaultCenter);
KR_MESSAGE(void, addObserver_selector_notificationName_object_, id, SEL, id, id);
KR_MESSAGE(void, postNotificationName_object_, id, id);

// The locks of reference counting and of the pool cache come first: posting
// counts references and makes a pool itself.
void make_counting_locks() {
  objc_msgSend<void>(reinterpret_cast<id>(KR_CLASS(KRObject)), sel_registerName("_objectNowMultiThreaded:"), id(nil));
  objc_msgSend<void>(reinterpret_cast<id>(KR_CLASS(KRAutoreleasePool)), sel_registerName("_taskNowMultiThreaded:"),
                     id(nil));
}

// Posts "KRBecomingMultiThreaded" on the default center, in a pool of its
// own: the thread may have none yet.
void post_announcement(SwitchOver &s) {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  id center = defaultCenter(reinterpret_cast<id>(KR_CLASS(KRNotificationCenter)));
  std::vector<std::pair<id, SEL>> early;
  {
    std::lock_guard<std::mutex> g(s.lock);
    early.swap(s.early);
  }
  for (auto &[observer, selector] : early)
    addObserver_selector_notificationName_object_(center, observer, selector, KRSTR("KRBecomingMultiThreaded"), id(nil));
  postNotificationName_object_(center, KRSTR("KRBecomingMultiThreaded"), id(nil));
  kr::release(pool);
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
    if (s.phase.load() == Phase::NotYet) {
      s.early.emplace_back(observer, selector);
      return;
    }
  }
  objc_msgSend<void>(observer, selector, id(nil));
}

void _KRNoticeThread(void) {
  SwitchOver &s = switch_over();
  {
    std::lock_guard<std::mutex> g(s.lock);
    give_role_locked(s);
    if (_KRThreadRole == _KRThreadOwner || s.phase.load() == Phase::Done) return;
  }
  _KRBecomeMultiThreaded();
}

namespace {
// Ends the switch-over also when an observer raises, so that no thread
// waits for it without end.
struct FinishSwitchOver {
  SwitchOver &s;
  ~FinishSwitchOver() {
    {
      std::lock_guard<std::mutex> g(s.lock);
      s.phase = Phase::Done;
    }
    s.finished.notify_all();
  }
};
}  // namespace

void _KRBecomeMultiThreaded(void) {
  SwitchOver &s = switch_over();
  {
    std::unique_lock<std::mutex> g(s.lock);
    give_role_locked(s);
    if (s.phase.load() == Phase::Done) return;
    if (s.phase.load() != Phase::NotYet) {
      if (pthread_equal(s.runner, pthread_self())) return;  // an observer counts or asks again
      s.finished.wait(g, [&] { return s.phase.load() == Phase::Done; });
      return;
    }
    s.phase = Phase::Announcing;
    s.runner = pthread_self();
  }
  FinishSwitchOver finish{s};
  objc_setMultithreaded(YES);
  // The owner cannot be inside a section of its own while it runs this.
  bool owner = _KRThreadRole == _KRThreadOwner;
  make_counting_locks();
  if (!owner) wait_for_owner_sections();
  post_announcement(s);
  if (!owner) wait_for_owner_sections();
}

id _KRTakeProcessLock(id *lockVariable) {
  id lock = __atomic_load_n(lockVariable, __ATOMIC_ACQUIRE);
  if (!lock) return _KRUnmarkedSection;
  kr::lock(lock);
  return lock;
}

void _KRGiveUpProcessLock(id lock) { kr::unlock(lock); }

BOOL _KRIsMultiThreaded(void) { return switch_over().phase.load() != Phase::NotYet ? YES : NO; }

}  // extern "C"
