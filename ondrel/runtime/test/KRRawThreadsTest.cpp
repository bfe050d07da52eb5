// Threads that the library did not start (plain pthreads, no call to the
// library first): the first of them to touch the library switches the
// process over to locking by itself. This executable starts single-threaded
// so that the switch-over happens inside its tests.
#include <gtest/gtest.h>
#include <pthread.h>

#include <unistd.h>

#include <atomic>
#include <vector>

#include "ondrel/Ondrel.h"
#include "ondrel/runtime/KRMultiThreading.h"

// A class with a 2-bit inline count, so that counts overflow into the
// external table while threads race.
struct TInlineCounted : KRObject {
  unsigned refs;
};
KR_DECLARE_CLASS(TInlineCounted);

namespace {

std::atomic<int> deallocs{0};
std::atomic<int> announcements{0};

id Inline_retain(TInlineCounted *self, SEL) { return _KRInlineRetain(self, &self->refs, 3); }
void Inline_release(TInlineCounted *self, SEL) {
  if (_KRInlineReleaseWasZero(self, &self->refs, 3)) kr::dealloc(self);
}
unsigned Inline_retainCount(TInlineCounted *self, SEL) { return _KRInlineRetainCount(self, self->refs, 3); }
void Counted_dealloc(KRObject *self, SEL) {
  deallocs++;
  KRDeallocateObject(self);
}
void Observer_announce(Class, SEL, id) { announcements++; }

}  // namespace

KR_DEFINE_CLASS(TInlineCounted, KRObject, KR_METHOD("retain", Inline_retain), KR_METHOD("release", Inline_release),
                KR_METHOD("retainCount", Inline_retainCount), KR_METHOD("dealloc", Counted_dealloc));
struct TCounted : KRObject {};
KR_DEFINE_CLASS(TCounted, KRObject, KR_METHOD("dealloc", Counted_dealloc),
                KR_CLASS_METHOD("announce:", Observer_announce));
KR_DECLARE_CLASS(TCounted);

namespace {

void *only_asks_for_its_pool(void *) {
  return kr::currentPool(KR_CLASS(KRAutoreleasePool));
}

// Runs first, in a child process that is still single-threaded.
TEST(RawThreadsDeathTest, AThreadThatOnlyReadsItsStateSwitchesTheProcess) {
  EXPECT_EXIT(
      {
        id warm = kr::new_(KR_CLASS(KRObject));
        kr::release(warm);
        bool before = _KRIsMultiThreaded() || _KRSpinLock || _KRGlobalRetainLock;
        pthread_t t;
        void *pool = &t;
        pthread_create(&t, nullptr, only_asks_for_its_pool, nullptr);
        pthread_join(t, &pool);
        bool after = _KRIsMultiThreaded() && _KRSpinLock && _KRGlobalRetainLock && objc_isMultithreaded();
        fprintf(stderr, "before %d after %d pool %p\n", int(before), int(after), pool);
        exit(!before && after && !pool ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "before 0 after 1 pool \\(nil\\)");
}

std::atomic<bool> other_thread_through{false};
void *touch_and_note(void *) {
  kr::currentPool(KR_CLASS(KRAutoreleasePool));
  other_thread_through = true;
  return nullptr;
}

// The owner is inside a counting section that it entered while the lock was
// nil: the other thread's switch-over makes the locks, then waits for the
// section to end before it (or anybody) goes on.
TEST(RawThreadsDeathTest, TheSwitchOverWaitsForTheOwnersUnlockedSection) {
  EXPECT_EXIT(
      {
        id warm = kr::new_(KR_CLASS(KRObject));
        kr::retain(warm);
        kr::release(warm);
        bool owner = _KRThreadRole == _KRThreadOwner;
        bool waited = false;
        pthread_t t;
        {
          kr::ProcessLockGuard section(_KRSpinLock);
          pthread_create(&t, nullptr, touch_and_note, nullptr);
          while (!__atomic_load_n(&_KRSpinLock, __ATOMIC_ACQUIRE)) usleep(1000);
          usleep(200000);
          waited = !other_thread_through.load();
        }
        pthread_join(t, nullptr);
        fprintf(stderr, "owner %d waited %d through %d\n", int(owner), int(waited), int(other_thread_through.load()));
        exit(0);
      },
      ::testing::ExitedWithCode(0), "owner 1 waited 1 through 1");
}

constexpr int kThreads = 8;
constexpr int kShared = 8;
constexpr int kRounds = 20000;
id shared[kShared];
std::atomic<int> started{0};
std::atomic<bool> go{false};
std::atomic<int> finished{0};

void *count_on_shared_objects(void *arg) {
  int me = int(reinterpret_cast<intptr_t>(arg));
  started++;
  while (!go.load()) {
  }
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  for (int k = 0; k < kRounds; k++) {
    id obj = shared[(me + k) % kShared];
    kr::retain(obj);
    kr::retain(obj);
    kr::retain(obj);
    kr::autorelease(obj);
    kr::release(obj);
    if (k % 64 == 63) {
      kr::release(pool);
      pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    }
    kr::release(obj);
  }
  kr::release(pool);
  finished++;
  return nullptr;
}

TEST(RawThreads, EightThreadsCountSharedObjectsExactly) {
  ASSERT_FALSE(_KRIsMultiThreaded()) << "the process must start single-threaded";
  ASSERT_EQ(_KRSpinLock, nil);
  _KRObserveBecomingMultiThreaded(KR_CLASS(TCounted), sel_registerName("announce:"));
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  for (int i = 0; i < kShared; i++)
    shared[i] = kr::new_(i % 2 ? KR_CLASS(TInlineCounted) : KR_CLASS(TCounted));

  pthread_t threads[kThreads];
  for (int i = 0; i < kThreads; i++)
    ASSERT_EQ(pthread_create(&threads[i], nullptr, count_on_shared_objects, reinterpret_cast<void *>(intptr_t(i))), 0);
  while (started.load() < kThreads) {
  }
  go = true;
  // The main thread keeps counting while the others start up and switch the
  // process over.
  for (int k = 0; finished.load() < kThreads; k++) {
    id obj = shared[k % kShared];
    kr::retain(obj);
    kr::autorelease(kr::retain(obj));
    kr::release(obj);
    if (k % 256 == 255) {
      kr::release(pool);
      pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    }
  }
  for (pthread_t t : threads) pthread_join(t, nullptr);
  kr::release(pool);

  EXPECT_TRUE(_KRIsMultiThreaded());
  EXPECT_NE(_KRSpinLock, nil);
  EXPECT_NE(_KRGlobalRetainLock, nil);
  EXPECT_EQ(announcements.load(), 1) << "the switch-over is announced once";
  EXPECT_EQ(deallocs.load(), 0) << "no shared object was freed early";
  for (int i = 0; i < kShared; i++) {
    EXPECT_EQ(kr::retainCount(shared[i]), 1u) << "object " << i;
    EXPECT_EQ(_KRExtraRefCount(shared[i]), 0u) << "object " << i;
  }
  for (id obj : shared) kr::release(obj);
  EXPECT_EQ(deallocs.load(), kShared);
}

// Threads arriving after the switch-over use the locks at once.
TEST(RawThreads, LaterThreadsFindTheLocksInPlace) {
  for (int i = 0; i < kShared; i++) shared[i] = kr::new_(KR_CLASS(TCounted));
  deallocs = 0;
  finished = 0;
  started = 0;
  pthread_t threads[kThreads];
  for (int i = 0; i < kThreads; i++)
    ASSERT_EQ(pthread_create(&threads[i], nullptr, count_on_shared_objects, reinterpret_cast<void *>(intptr_t(i))), 0);
  for (pthread_t t : threads) pthread_join(t, nullptr);
  EXPECT_EQ(announcements.load(), 1);
  for (id obj : shared) EXPECT_EQ(kr::retainCount(obj), 1u);
  for (id obj : shared) kr::release(obj);
  EXPECT_EQ(deallocs.load(), kShared);
}

}  // namespace
