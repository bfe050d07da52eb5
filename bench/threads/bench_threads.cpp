// Threads, locks and notifications against their C++ peers. The reference-
// counting comparison runs last: the switch to several threads is one-way.
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

// The struct adds its counter behind the fields of KRObject, so the method below can reach it
// directly through self. The count is a plain long, which is enough because the posts come from
// one thread.
struct BObserver : KRObject {
  long seen;
};
static void BObserver_seen(BObserver *self, SEL, id) { self->seen++; }
KR_DEFINE_CLASS(BObserver, KRObject, KR_METHOD("seen:", BObserver_seen));
KR_DECLARE_CLASS(BObserver);

namespace {

thread_local int peer_thread_word = 1;

void compare_current_thread() {
  Compare c("+[KRThread currentThread]", 10000000);
  c.ours([](size_t n) {
    for (size_t i = 0; i < n; i++) DoNotOptimize(kr::currentThread(KR_CLASS(KRThread)));
  });
  c.peer("reading a thread_local", [](size_t n) {
    for (size_t i = 0; i < n; i++) {
      // Both the address and the value are passed on, so the compiler has to produce each of them
      // on every turn and cannot move the access out of the loop.
      int *p = &peer_thread_word;
      DoNotOptimize(p);
      DoNotOptimize(*p);
    }
  });
  c.run();
}

// `threads` threads share n lock/unlock pairs.
template <class Pair> void split(size_t n, int threads, Pair pair) {
  // One thread means the calling one. Besides avoiding start-up costs, this creates no
  // std::thread, which main() depends on to keep the process single-threaded through its early
  // comparisons.
  if (threads == 1) {
    for (size_t i = 0; i < n; i++) pair();
    return;
  }
  std::vector<std::thread> running;
  for (int t = 0; t < threads; t++)
    running.emplace_back([&] {
      // Integer division: 2000000 pairs over 4 threads are 500000 each, and a remainder is
      // dropped, so 10 over 4 would run 8.
      for (size_t i = 0; i < n / threads; i++) pair();
    });
  // The threads refer to pair and n on this stack frame, so they must all have ended before the
  // function returns.
  for (auto &t : running) t.join();
}

void compare_lock(const char *name, Class cls, int threads, size_t n) {
  // A class is itself an object that takes messages, hence the cast for sending it +new.
  id lock = kr::new_(reinterpret_cast<id>(cls));
  std::mutex peer;
  // Deliberately not atomic: the lock being measured is what protects it, and it gives the
  // critical section something to do.
  long counter = 0;
  std::string title = std::string(name) + " -lock/-unlock, " + std::to_string(threads) + " thread(s)";
  Compare c(title, n);
  c.ours([&](size_t k) {
    split(k, threads, [&] {
      kr::lock(lock);
      counter++;
      kr::unlock(lock);
    });
  });
  c.peer("std::mutex", [&](size_t k) {
    split(k, threads, [&] {
      peer.lock();
      counter++;
      peer.unlock();
    });
  });
  c.run();
  DoNotOptimize(counter);
  kr::release(lock);
}

void compare_recursive_lock() {
  id lock = kr::new_(KR_CLASS(KRRecursiveLock));
  std::recursive_mutex peer;
  long counter = 0;
  Compare c("KRRecursiveLock twice in, twice out", 2000000);
  c.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      kr::lock(lock);
      // The same thread locks again while it holds the lock, which a plain lock would not allow.
      // It is free for others after the second unlock, so locks and unlocks must balance.
      kr::lock(lock);
      counter++;
      kr::unlock(lock);
      kr::unlock(lock);
    }
  });
  c.peer("std::recursive_mutex", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      peer.lock();
      peer.lock();
      counter++;
      peer.unlock();
      peer.unlock();
    }
  });
  c.run();
  DoNotOptimize(counter);
  kr::release(lock);
}

// Two threads hand a turn back and forth n times.
void compare_ping_pong() {
  // The condition says whose turn it is: 0 for the calling thread, 1 for the other. It starts at
  // 0, so the calling thread moves first.
  id lock = kr::initWithCondition_(kr::alloc(KR_CLASS(KRConditionLock)), 0);
  Compare c("KRConditionLock ping-pong between two threads", 20000, 7);
  c.ours([&](size_t n) {
    std::thread other([&] {
      for (size_t i = 0; i < n; i++) {
        // Each side waits for its own number and unlocks with the other's. For n = 2 the condition
        // goes 0, 1, 0, 1, 0, so a run ends in the state it began in.
        kr::lockWhenCondition_(lock, 1);
        kr::unlockWithCondition_(lock, 0);
      }
    });
    for (size_t i = 0; i < n; i++) {
      kr::lockWhenCondition_(lock, 0);
      kr::unlockWithCondition_(lock, 1);
    }
    other.join();
    // Takes the lock once more at condition 0 and unlocks without giving a new condition, so the
    // next call finds the lock free with the calling thread to move.
    kr::lockWhenCondition_(lock, 0);
    kr::unlock(lock);
  });
  std::mutex m;
  std::condition_variable cv;
  int turn = 0;
  c.peer("std::condition_variable", [&](size_t n) {
    auto play = [&](int mine, int next) {
      for (size_t i = 0; i < n; i++) {
        std::unique_lock<std::mutex> g(m);
        // The predicate is checked before waiting and after every wake-up, so a turn handed over
        // early is not missed and a spurious wake-up does no harm. Like the condition above, turn
        // is back at 0 after a run.
        cv.wait(g, [&] { return turn == mine; });
        turn = next;
        cv.notify_all();
      }
    };
    std::thread other([&] { play(1, 0); });
    play(0, 1);
    other.join();
  });
  c.run();
  kr::release(lock);
}

// A post to 10 observers of one name among `names` registered names.
void compare_post(unsigned names) {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  id center = kr::new_(KR_CLASS(KRNotificationCenter));
  std::vector<id> observers;
  for (int i = 0; i < 10; i++) observers.push_back(kr::new_(KR_CLASS(BObserver)));
  std::unordered_map<std::string, std::vector<std::function<void(const char *)>>> peer;
  long peer_seen = 0;
  SEL seen = sel_registerName("seen:");
  for (unsigned k = 0; k < names; k++) {
    id name = KRStringWithFormat(KRSTR("name %u"), k);
    // These registrations only fill the centre: their names are not posted. They are dealt out in
    // turn, so with 100 names each observer gets 10 of them.
    kr::addObserver_selector_notificationName_object_(center, observers[k % 10], seen, name, nil);
    peer[std::string("name ") + std::to_string(k)].push_back([&](const char *) { peer_seen++; });
  }
  id posted = KRSTR("posted");
  for (id o : observers) kr::addObserver_selector_notificationName_object_(center, o, seen, posted, nil);
  for (int i = 0; i < 10; i++) peer["posted"].push_back([&](const char *) { peer_seen++; });
  // Clears away the name strings made during set-up, before the timed posts begin.
  kr::release(pool);

  Compare c("post to 10 observers among " + std::to_string(names) + " names", 20000);
  c.ours([&](size_t n) {
    id p = kr::new_(KR_CLASS(KRAutoreleasePool));
    for (size_t i = 0; i < n; i++) {
      kr::postNotificationName_object_(center, posted, nil);
      // True after the 256th post, the 512th and so on. 20000 posts fill 78 pools and leave 32
      // posts for the last one, which is released after the loop.
      if (i % 256 == 255) {  // a program drains its pools now and then
        kr::release(p);
        p = kr::new_(KR_CLASS(KRAutoreleasePool));
      }
    }
    kr::release(p);
  });
  std::string peer_name = "posted";
  c.peer("unordered_map<string, vector<function>>", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      // Looked up again for each post, as the centre is given only a name each time. The entry was
      // added above, so the result needs no check.
      auto found = peer.find(peer_name);
      for (auto &f : found->second) f(peer_name.c_str());
    }
  });
  c.run();
  DoNotOptimize(peer_seen);
  for (id o : observers) kr::release(o);
  kr::release(center);
}

// Retain/release while the process has one thread, then after the switch to
// several: not a peer comparison, so it prints the two medians and their
// ratio in the harness's manner.
void compare_counting_before_and_after_the_switch() {
  id obj = kr::new_(KR_CLASS(KRObject));
  // Each retain is paired with a release, so the count returns to where it was and the object
  // survives both series.
  auto work = [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      kr::retain(obj);
      kr::release(obj);
    }
  };
  const size_t n = 2000000;
  const int rounds = kr::bench::rounds_from_environment(11);
  std::vector<double> before, after;
  // This whole series has to finish before the next thread is started, as the single-threaded
  // state cannot be brought back. Dividing by n gives the time of one retain/release pair.
  for (int r = 0; r < rounds; r++) before.push_back(kr::bench::seconds_for(work, n) / n);
  // Joined at once, so the second series runs with no other thread active and shows the cost of
  // the switch itself, not of contention.
  std::thread([] { kr::release(kr::new_(KR_CLASS(KRObject))); }).join();  // the process switches
  for (int r = 0; r < rounds; r++) after.push_back(kr::bench::seconds_for(work, n) / n);
  double b = kr::bench::median_of(before), a = kr::bench::median_of(after);
  // The ratio is after divided by before, so a value above 1 means that counting became slower.
  std::printf("%-46s ours %10s | %-34s %10s | ratio %6.2f (%d rounds each)\n", "retain/release, several threads",
              kr::bench::time_text(a).c_str(), "the same while single-threaded", kr::bench::time_text(b).c_str(), a / b,
              rounds);
  std::fflush(stdout);
  kr::release(obj);
}

}  // namespace

int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  compare_current_thread();
  compare_lock("KRLock", KR_CLASS(KRLock), 1, 5000000);
  compare_lock("KRSpinLock", KR_CLASS(KRSpinLock), 1, 5000000);
  compare_recursive_lock();
  for (unsigned names : {100u, 10000u, 100000u}) compare_post(names);
  // The first half needs a process that has not yet started a second thread. Whatever starts
  // threads, such as the four-thread lock and the ping-pong, must therefore stay below this call,
  // and what is to be measured single-threaded above it.
  compare_counting_before_and_after_the_switch();
  compare_lock("KRLock", KR_CLASS(KRLock), 4, 2000000);
  compare_ping_pong();
  kr::release(pool);
  return 0;
}
