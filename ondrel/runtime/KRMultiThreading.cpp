/*
 * Keeps a list of observers and a one-way flag under one mutex. Each observer is sent its selector
 * when the flag turns on, or at once if it registers later.
 */
#include "ondrel/runtime/KRMultiThreading.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {
std::mutex &observer_lock() {
  static std::mutex m;
  return m;
}
std::vector<std::pair<id, SEL>> &observers() {
  static auto *v = new std::vector<std::pair<id, SEL>>;
  return *v;
}
bool multi_threaded = false;
}  // namespace

extern "C" {

void _KRObserveBecomingMultiThreaded(id observer, SEL selector) {
  bool now = false;
  {
    std::lock_guard<std::mutex> g(observer_lock());
    observers().emplace_back(observer, selector);
    now = multi_threaded;
  }
  if (now) objc_msgSend<void>(observer, selector, id(nil));
}

void _KRBecomeMultiThreaded(void) {
  std::vector<std::pair<id, SEL>> to_notify;
  {
    std::lock_guard<std::mutex> g(observer_lock());
    if (multi_threaded) return;
    multi_threaded = true;
    // Copied under the lock and notified after it is released, so an observer may register another
    // one without deadlocking.
    to_notify = observers();
  }
  objc_setMultithreaded(YES);
  for (auto &[observer, selector] : to_notify) objc_msgSend<void>(observer, selector, id(nil));
}

BOOL _KRIsMultiThreaded(void) {
  std::lock_guard<std::mutex> g(observer_lock());
  return multi_threaded ? YES : NO;
}

}  // extern "C"
