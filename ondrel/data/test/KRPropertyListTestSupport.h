// Helpers of the property-list tests: the trees of KRPropertyListTrees.h,
// the pool fixture and raise catcher of the data tests, and the log lines a
// piece of work writes.
#pragma once
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "ondrel/data/test/KRDataTestSupport.h"
#include "ondrel/data/test/KRPropertyListTrees.h"

namespace plisttest {

using datatest::raised;

// Everything written to standard error while `work` runs.
template <class F> std::string stderr_of(F work) {
  ::testing::internal::CaptureStderr();
  work();
  return ::testing::internal::GetCapturedStderr();
}

// Runs the work on a thread of its own with a stack of `bytes` bytes (and
// an autorelease pool), and waits for it: deep trees are read, compared
// and freed there whatever the test runner's own stack is.
template <class F> void on_stack_of(size_t bytes, F work) {
  struct Call {
    F *work;
    static void *run(void *p) {
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      (*static_cast<Call *>(p)->work)();
      kr::release(pool);
      return nullptr;
    }
  } call{&work};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, &Call::run, &call), 0);
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
}
constexpr size_t kDeepStack = 512u << 20;   // room for 10000 levels, sanitizers included
constexpr size_t kShortStack = 1u << 20;

}  // namespace plisttest
