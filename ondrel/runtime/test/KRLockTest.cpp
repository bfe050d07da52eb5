// The lock classes: taking and giving up, time limits, conditions, the
// order of waiters, and counters shared by eight threads.
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ondrel/Ondrel.h"
#include "ondrel/runtime/test/KRThreadTestSupport.h"

namespace {

using ttest::date_after;
using ttest::seconds_taken;

struct LockKind {
  const char *name;
  Class cls;
};
const LockKind kAllLocks[] = {{"KRSpinLock", KR_CLASS(KRSpinLock)},
                              {"KRLock", KR_CLASS(KRLock)},
                              {"KRConditionLock", KR_CLASS(KRConditionLock)},
                              {"KRRecursiveLock", KR_CLASS(KRRecursiveLock)}};
// The kinds used by the tests of -tryLock and of time limits; the spin lock is not among them.
const LockKind kWaitingLocks[] = {{"KRLock", KR_CLASS(KRLock)},
                                  {"KRConditionLock", KR_CLASS(KRConditionLock)},
                                  {"KRRecursiveLock", KR_CLASS(KRRecursiveLock)}};

class Locks : public ttest::InThreadPool {};

// Runs `f` on another thread and waits for it.
template <class F> void on_other_thread(F f) { std::thread(f).join(); }

TEST_F(Locks, EveryKindAdoptsTheLockingProtocol) {
  for (const LockKind &k : kAllLocks) {
    id lock = kr::autorelease(kr::new_(reinterpret_cast<id>(k.cls)));
    EXPECT_TRUE(kr::conformsToProtocol_(lock, reinterpret_cast<id>(KRLockingProtocol()))) << k.name;
    kr::lock(lock);
    kr::unlock(lock);
  }
}

// The second attempt comes from another thread, which must fail while the lock is held and succeed
// once it is free. A thread that gets the lock gives it back itself, because a recursive lock
// belongs to the thread that took it.
TEST_F(Locks, TryLockTakesOnlyAFreeLock) {
  for (const LockKind &k : kWaitingLocks) {
    id lock = kr::autorelease(kr::new_(reinterpret_cast<id>(k.cls)));
    EXPECT_TRUE(kr::tryLock(lock)) << k.name;
    // Starts as YES, so the NO expected below can come only from the other thread's attempt.
    BOOL second = YES;
    on_other_thread([&] { second = kr::tryLock(lock); });
    EXPECT_FALSE(second) << k.name;
    kr::unlock(lock);
    on_other_thread([&] {
      second = kr::tryLock(lock);
      if (second) kr::unlock(lock);
    });
    EXPECT_TRUE(second) << k.name;
  }
}

TEST_F(Locks, APastDateAnswersAtOnce) {
  for (const LockKind &k : kWaitingLocks) {
    id lock = kr::autorelease(kr::new_(reinterpret_cast<id>(k.cls)));
    // The date limits the waiting, not the taking: a free lock is taken even when the limit has
    // passed.
    EXPECT_TRUE(kr::lockBeforeDate_(lock, date_after(-10))) << k.name << ": a free lock is taken";
    BOOL got = YES;
    // Made on this thread, because the lambda below sets up no pool on the other one.
    id past = date_after(-10);
    double took = seconds_taken([&] { on_other_thread([&] { got = kr::lockBeforeDate_(lock, past); }); });
    EXPECT_FALSE(got) << k.name;
    // The measured time includes starting and joining a thread, hence half a second instead of
    // nearly zero.
    EXPECT_LT(took, 0.5) << k.name;
    kr::unlock(lock);
  }
}

TEST_F(Locks, AFutureDateWaitsForItThenGivesUp) {
  for (const LockKind &k : kWaitingLocks) {
    id lock = kr::autorelease(kr::new_(reinterpret_cast<id>(k.cls)));
    kr::lock(lock);
    BOOL got = YES;
    id soon = date_after(0.2);
    double took = seconds_taken([&] { on_other_thread([&] { got = kr::lockBeforeDate_(lock, soon); }); });
    EXPECT_FALSE(got) << k.name;
    // The limit is 0.2 seconds from when the date was made, a little before timing starts, so the
    // lower bound is 0.19. The upper bound leaves room for a slow machine.
    EXPECT_GE(took, 0.19) << k.name;
    EXPECT_LT(took, 2.0) << k.name;
    kr::unlock(lock);
  }
}

// The limit of 30 seconds is far beyond the wait, so success means the unlock woke the waiter. The
// pause gives the waiter time to start waiting; should it come late, it finds a free lock and the
// result is the same.
TEST_F(Locks, AnUnlockWithinTheLimitHandsTheLockOver) {
  for (const LockKind &k : kWaitingLocks) {
    id lock = kr::autorelease(kr::new_(reinterpret_cast<id>(k.cls)));
    kr::lock(lock);
    std::atomic<int> got{-1};
    id later = date_after(30);
    std::thread waiter([&] {
      got = kr::lockBeforeDate_(lock, later);
      if (got) kr::unlock(lock);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kr::unlock(lock);
    waiter.join();
    EXPECT_EQ(got.load(), 1) << k.name;
  }
}

// The wall clock moves by an hour once a wait has begun: every reading
// after the first is off by `moved_by`.
double moved_by = 0;
int wall_clock_readings = 0;
// The counter is read before it is raised, so the first reading is true and later ones are
// shifted.
double moved_wall_clock() { return _KRSystemWallClock() + (wall_clock_readings++ ? moved_by : 0); }

// A wait that kept reading the wall clock would end at once when moved by +3600 and last an hour
// longer when moved by -3600. Both must take about the 0.3 seconds measured from the first
// reading.
TEST_F(Locks, MovingTheWallClockNeitherEndsNorLengthensAWait) {
  for (double move : {3600.0, -3600.0}) {
    id lock = kr::autorelease(kr::new_(KR_CLASS(KRLock)));
    kr::lock(lock);
    moved_by = move;
    wall_clock_readings = 0;
    // Made before the clock is replaced, so making the date does not use up the one unshifted
    // reading.
    id limit = date_after(0.3);
    _KRLockWallClock = moved_wall_clock;
    BOOL got = YES;
    double took = seconds_taken([&] { on_other_thread([&] { got = kr::lockBeforeDate_(lock, limit); }); });
    _KRLockWallClock = _KRSystemWallClock;
    EXPECT_FALSE(got);
    EXPECT_GE(took, 0.29) << "moved by " << move;
    EXPECT_LT(took, 3.0) << "moved by " << move;
    kr::unlock(lock);
  }
}

// Three locks succeed, two plain and one with a past date, while the refused -tryLock adds
// nothing. Two unlocks therefore leave one hold, and the third frees the lock for other threads.
TEST_F(Locks, TheRecursiveLockCountsItsOwnersLocks) {
  id lock = kr::autorelease(kr::new_(KR_CLASS(KRRecursiveLock)));
  kr::lock(lock);
  kr::lock(lock);
  EXPECT_TRUE(kr::lockBeforeDate_(lock, date_after(-1))) << "the owner never waits";
  EXPECT_FALSE(kr::tryLock(lock)) << "-tryLock by the owner answers NO";
  auto others_try = [&] {
    BOOL got = NO;
    on_other_thread([&] {
      got = kr::tryLock(lock);
      if (got) kr::unlock(lock);
    });
    return got;
  };
  kr::unlock(lock);
  kr::unlock(lock);
  EXPECT_FALSE(others_try()) << "still held once";
  kr::unlock(lock);
  EXPECT_TRUE(others_try());
}

// An unlock too many must not push the count below zero, or the lock and unlock that follow would
// no longer bring it back to free.
TEST_F(Locks, UnlockingAFreeRecursiveLockLeavesItUsable) {
  id lock = kr::autorelease(kr::new_(KR_CLASS(KRRecursiveLock)));
  kr::unlock(lock);
  kr::lock(lock);
  kr::unlock(lock);
  BOOL got = NO;
  id soon = date_after(1);
  on_other_thread([&] {
    got = kr::lockBeforeDate_(lock, soon);
    if (got) kr::unlock(lock);
  });
  EXPECT_TRUE(got) << "one unlock frees a lock taken once, whatever came before";
}

// The lock starts at 3, so waiting for 4 fails at once or at the limit. The waiter wants 7:
// unlocking with 5 and 6 must leave it waiting, 7 lets it in, and it leaves 8 behind.
TEST_F(Locks, TheConditionLockWaitsForItsValue) {
  id lock = kr::autorelease(kr::initWithCondition_(kr::alloc(KR_CLASS(KRConditionLock)), 3));
  EXPECT_EQ(kr::condition(lock), 3);
  EXPECT_FALSE(kr::tryLockWhenCondition_(lock, 4));
  EXPECT_FALSE(kr::lockWhenCondition_beforeDate_(lock, 4, date_after(0.05)));
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    kr::lockWhenCondition_(lock, 7);
    taken = true;
    kr::unlockWithCondition_(lock, 8);
  });
  for (int value : {5, 6}) {
    // The plain lock ignores the condition, which is how this thread can change the value while
    // another waits for 7.
    kr::lock(lock);
    kr::unlockWithCondition_(lock, value);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken.load()) << "woken by " << value;
  }
  kr::lock(lock);
  kr::unlockWithCondition_(lock, 7);
  waiter.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(kr::condition(lock), 8);
  EXPECT_TRUE(kr::tryLockWhenCondition_(lock, 8));
  kr::unlock(lock);
}

TEST_F(Locks, WaitersAreServedInTheOrderTheyCame) {
  // Takes KRLock and KRRecursiveLock by index and leaves out the condition lock, so reordering
  // kWaitingLocks changes what is tested.
  for (const LockKind &k : {kWaitingLocks[0], kWaitingLocks[2]}) {
    id lock = kr::autorelease(kr::new_(reinterpret_cast<id>(k.cls)));
    kr::lock(lock);
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; i++) {
      waiters.emplace_back([&, i] {
        kr::lock(lock);
        // The vector has no guard but the lock under test.
        order.push_back(i);
        kr::unlock(lock);
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // queued one after another
    }
    kr::unlock(lock);
    for (auto &t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3})) << k.name;
  }
}

// 8 threads x N lock/unlock around a shared counter, for every kind.
TEST_F(Locks, EightThreadsCountExactlyUnderEveryKind) {
  const int rounds = ttest::stress_rounds(100000);
  for (const LockKind &k : kAllLocks) {
    id lock = kr::autorelease(kr::new_(reinterpret_cast<id>(k.cls)));
    // A plain long, so only the lock keeps the increments exact. Two threads inside at once can
    // lose an update and end below the total, which is 800000 for 100000 rounds.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
      threads.emplace_back([&] {
        for (int i = 0; i < rounds; i++) {
          kr::lock(lock);
          counter++;
          kr::unlock(lock);
        }
      });
    for (auto &t : threads) t.join();
    EXPECT_EQ(counter, 8L * rounds) << k.name;
  }
}

}  // namespace
