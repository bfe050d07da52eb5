// Thread objects, their dictionaries, detaching threads, -exit, and the one
// announcement of the switch to several threads. The announcement tests run
// in fresh processes ("threadsafe" death tests run the test binary anew).
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ondrel/Ondrel.h"
#include "ondrel/runtime/KRMultiThreading.h"
#include "ondrel/runtime/test/KRThreadTestSupport.h"

struct TWorker : KRObject {};
struct TLateClass : KRObject {};
KR_DECLARE_CLASS(TWorker);
KR_DECLARE_CLASS(TLateClass);

namespace {

// The counters are atomic because threads under test write them while the main thread polls. A
// death test's fresh process starts them at zero; the test that runs in the shared process resets
// deallocs itself.
std::atomic<int> deallocs{0};
std::atomic<int> messages{0};
std::atomic<int> announcements{0};
std::atomic<int> exits{0};
// Goes up only when a thread body runs before any announcement has been delivered, so anything but
// 0 means the order was wrong.
std::atomic<int> runs_before_announcement{0};
std::atomic<bool> late_class_saw_multi_threaded{false};
std::atomic<int> late_class_lock_made{0};
std::atomic<int> exits_of_threads{0};

// Counts first and frees second, so a test that sees the count knows the last reference is gone,
// though the memory may be returned a moment later.
void Counted_dealloc(KRObject *self, SEL) {
  deallocs++;
  KRDeallocateObject(self);
}

// Sent by a detached thread: two pools' worth of autoreleased objects that
// -exit must release, then it records that it ran.
void Worker_run(TWorker *, SEL, id argument) {
  // Must come first in the body: it samples whether the announcement was already out at the moment
  // the thread started to run.
  if (announcements.load() == 0) runs_before_announcement++;
  kr::autorelease(kr::retain(argument));
  kr::new_(KR_CLASS(KRAutoreleasePool));  // never released by the body
  // Lands in the inner pool, the earlier one in the outer pool. If -exit drained only one of them,
  // the argument would keep a reference and deallocs would stop at 1.
  kr::autorelease(kr::retain(argument));
  messages++;
}
void Worker_raise(TWorker *, SEL, id) { KRRaise(KRGenericException, KRSTR("worker gave up")); }
void Worker_announced(Class, SEL, id) { announcements++; }
// Counts every exit notification, and separately those whose object is a KRThread, so the test can
// tell that both exits carried a thread object.
void Worker_exiting(Class, SEL, id notification) {
  exits++;
  if (kr::isKindOfClass_(kr::notificationObject(notification), KR_CLASS(KRThread))) exits_of_threads++;
}
// An observer of the announcement that is the first to use a class.
void Worker_useLateClass(Class, SEL, id) { kr::class_(KR_CLASS(TLateClass)); }

void Late_made(Class, SEL, id) { late_class_lock_made++; }
// Runs on the first message to the class, here while the announcement is still being delivered. It
// notes whether the process already counts as multi-threaded, then registers for that same
// announcement, which must still reach it once.
void Late_initialize(Class self, SEL) {
  late_class_saw_multi_threaded = kr::isMultiThreaded(KR_CLASS(KRThread));
  _KRObserveBecomingMultiThreaded(self, sel_registerName("lockMade:"));
}

}  // namespace

KR_DEFINE_CLASS(TWorker, KRObject, KR_METHOD("run:", Worker_run), KR_METHOD("raise:", Worker_raise),
                KR_METHOD("dealloc", Counted_dealloc), KR_CLASS_METHOD("announced:", Worker_announced),
                KR_CLASS_METHOD("exiting:", Worker_exiting), KR_CLASS_METHOD("useLateClass:", Worker_useLateClass));
KR_DEFINE_CLASS(TLateClass, KRObject, KR_CLASS_METHOD("initialize", Late_initialize),
                KR_CLASS_METHOD("lockMade:", Late_made));

namespace {

id center() { return kr::defaultCenter(KR_CLASS(KRNotificationCenter)); }
// The class object itself is the observer, so notifications arrive at class methods and no
// instance has to be kept alive.
id worker_class() { return reinterpret_cast<id>(KR_CLASS(TWorker)); }

// The object argument is nil, so the registration is not tied to one sender; the exit test counts
// on hearing from two different threads.
void observe(const char *name, const char *selector) {
  kr::addObserver_selector_notificationName_object_(center(), worker_class(), sel_registerName(selector),
                                                    KRStringWithCString(name), id(nil));
}

// Polls about once a millisecond, at most 5000 times, and gives up silently after some five
// seconds. Callers have to check the counter again afterwards.
void wait_for(const std::atomic<int> &counter, int value) {
  for (int i = 0; i < 5000 && counter.load() < value; i++) usleep(1000);
}

class Threads : public ttest::InThreadPool {};

TEST_F(Threads, TheCurrentThreadIsOneObjectPerThread) {
  id here = kr::currentThread(KR_CLASS(KRThread));
  EXPECT_EQ(kr::currentThread(KR_CLASS(KRThread)), here);
  id there = nil, there_again = nil;
  std::thread([&] {
    there = kr::currentThread(KR_CLASS(KRThread));
    there_again = kr::currentThread(KR_CLASS(KRThread));
  }).join();
  // The join above makes both variables readable here. The other thread has ended, so only the
  // pointers are compared and nothing is sent to them.
  EXPECT_NE(there, nil);
  EXPECT_EQ(there, there_again);
  EXPECT_NE(there, here);
}

TEST_F(Threads, DescriptionsNameThePthreadHandle) {
  id t = kr::currentThread(KR_CLASS(KRThread));
  // The expected text is the pthread_t value printed as an unsigned decimal number, which works
  // where pthread_t is an integer, as on Linux.
  EXPECT_EQ(std::string(kr::cString(kr::description(t))),
            "Thread " + std::to_string(static_cast<unsigned long>(pthread_self())));
}

TEST_F(Threads, TheDictionaryHoldsThePoolAndTheAssertionHandler) {
  id t = kr::currentThread(KR_CLASS(KRThread));
  id dictionary = kr::threadDictionary(t);
  EXPECT_EQ(objc_msgSend<id>(t, sel_registerName("data")), dictionary);
  // The dictionary stores a holder whose plain pointer names the pool, not the pool itself. The
  // test keeps this one holder and reads its pointer again after a second pool is made.
  auto *holder = static_cast<_KRUncountedReference *>(kr::objectForKey_(dictionary, KRSTR("KRCurrentAutoreleasePool")));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->pointer, pool);
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  EXPECT_EQ(holder->pointer, inner) << "the holder follows the current pool";
  kr::release(inner);
  id handler = kr::currentHandler(objc_getClass("KRAssertionHandler"));
  EXPECT_EQ(kr::objectForKey_(dictionary, KRSTR("KRAssertionHandler")), handler);
}

TEST_F(Threads, PrioritiesAreNotImplemented) {
  id t = kr::currentThread(KR_CLASS(KRThread));
  ::testing::internal::CaptureStderr();
  // The call is expected to print its notice and change nothing: 10 is passed in, yet the priority
  // read back below is 0.
  kr::setThreadPriority_(t, 10);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("-[KRThread setThreadPriority:] NYI\n"), std::string::npos) << err;
  EXPECT_EQ(kr::threadPriority(t), 0);
}

// The announcement, detaching, -exit: in a fresh, single-threaded process.
TEST(ThreadsDeathTest, TheFirstDetachAnnouncesOnceBeforeTheThreadRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Two detaches share one worker and one argument, so the expected totals are 2 messages, 2 exits
  // and 2 deallocs but a single announcement. The main thread drops its references right after
  // detaching, so both objects live on only through what the threads hold.
  EXPECT_EXIT(
      {
        id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
        observe("KRBecomingMultiThreaded", "announced:");
        observe("KRThreadExiting", "exiting:");
        bool before = kr::isMultiThreaded(KR_CLASS(KRThread));
        id worker = kr::new_(worker_class());
        id argument = kr::new_(worker_class());
        kr::detachNewThreadSelector_toTarget_withObject_(KR_CLASS(KRThread), sel_registerName("run:"), worker,
                                                         argument);
        bool after = kr::isMultiThreaded(KR_CLASS(KRThread));
        kr::detachNewThreadSelector_toTarget_withObject_(KR_CLASS(KRThread), sel_registerName("run:"), worker,
                                                         argument);
        kr::release(worker);
        kr::release(argument);
        wait_for(deallocs, 2);  // both go once the threads have exited and released what they held
        bool ok = !before && after && announcements.load() == 1 && runs_before_announcement.load() == 0 &&
                  messages.load() == 2 && exits.load() == 2 && deallocs.load() == 2 &&
                  exits_of_threads.load() == 2;
        if (!ok)
          fprintf(stderr, "before %d after %d announcements %d early %d messages %d exits %d deallocs %d\n", before,
                  after, announcements.load(), runs_before_announcement.load(), messages.load(), exits.load(),
                  deallocs.load());
        kr::release(pool);
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ThreadsDeathTest, AClassFirstUsedInAnObserverStillGetsItsLock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The switch comes from a raw std::thread, not from a detach. Its announcement calls
  // useLateClass:, which sends TLateClass its first message, so initialize runs in the middle of
  // the delivery.
  EXPECT_EXIT(
      {
        id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
        observe("KRBecomingMultiThreaded", "useLateClass:");
        std::thread([] { kr::release(kr::new_(KR_CLASS(KRObject))); }).join();  // a raw thread switches
        bool ok = late_class_saw_multi_threaded.load() && late_class_lock_made.load() == 1;
        kr::release(pool);
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ThreadsDeathTest, ARawThreadAnnouncesBeforeItGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // seen_in_thread starts at -1 so that a thread that never ran differs from one that saw no
  // announcement (0). The second raw thread is there to show that the count stays at 1.
  EXPECT_EXIT(
      {
        id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
        observe("KRBecomingMultiThreaded", "announced:");
        int seen_in_thread = -1;
        BOOL multi_in_thread = NO;
        std::thread([&] {
          id p = kr::new_(KR_CLASS(KRAutoreleasePool));  // its first pool
          // Read straight after the thread's first pool is made: a value of 1 shows that the
          // announcement was delivered before that call returned.
          seen_in_thread = announcements.load();
          multi_in_thread = kr::isMultiThreaded(KR_CLASS(KRThread));
          kr::release(p);
        }).join();
        std::thread([] { kr::release(kr::new_(KR_CLASS(KRAutoreleasePool))); }).join();
        bool ok = seen_in_thread == 1 && multi_in_thread && announcements.load() == 1 &&
                  kr::isMultiThreaded(KR_CLASS(KRThread));
        kr::release(pool);
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ThreadsDeathTest, AnUncaughtRaiseInADetachedThreadEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // If the raise did not end the process, the child would leave with status 0 after 20 seconds and
  // fail the expected 255, so the test cannot hang.
  EXPECT_EXIT(
      {
        kr::new_(KR_CLASS(KRAutoreleasePool));
        kr::detachNewThreadSelector_toTarget_withObject_(KR_CLASS(KRThread), sel_registerName("raise:"),
                                                         kr::new_(worker_class()), id(nil));
        sleep(20);
        exit(0);
      },
      ::testing::ExitedWithCode(255), "\\*\\*\\* Uncaught exception: .*worker gave up.*\nexiting!");
}

// Eight threads share objects, each inside pools of its own.
TEST_F(Threads, EightThreadsShareObjectsWithExactCounts) {
  // A tenth of the stress size, since each round makes a pool and an object: 10000 rounds by
  // default, 100 with KR_STRESS_ROUNDS=1000.
  const int rounds = ttest::stress_rounds(100000) / 10;
  // Needed because other tests in the same process may already have freed workers.
  deallocs = 0;
  std::vector<id> shared;
  for (int i = 0; i < 16; i++) shared.push_back(kr::new_(worker_class()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < rounds; i++) {
        id p = kr::new_(KR_CLASS(KRAutoreleasePool));
        // Each thread starts at its own offset, so in round 0 threads 0 to 7 take objects 0 to 7;
        // after that they collide as their speeds drift apart.
        id obj = shared[(t + i) % shared.size()];
        kr::retain(obj);
        // The two retains are balanced by the direct release and by the pool, so each round leaves
        // the shared object's count where it was.
        kr::autorelease(kr::retain(obj));
        kr::autorelease(kr::new_(worker_class()));  // one of its own, freed by the pool
        kr::release(obj);
        kr::release(p);
      }
    });
  for (auto &t : threads) t.join();
  // Only the threads' own objects may be gone by now, one per round: 8 * 10000 = 80000 by default.
  // A higher number would mean that a shared object was freed early.
  EXPECT_EQ(deallocs.load(), 8 * rounds);
  for (id obj : shared) EXPECT_EQ(kr::retainCount(obj), 1u);
  for (id obj : shared) kr::release(obj);
  // The last release of each of the 16 shared objects must free it, giving 80016 by default; fewer
  // would mean a leaked reference.
  EXPECT_EQ(deallocs.load(), 8 * rounds + 16);
}

}  // namespace
