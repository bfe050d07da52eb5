// Shared pieces of the thread and lock tests: a date stand-in that answers
// -timeIntervalSinceReferenceDate, timing, and the stress size.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "ondrel/Ondrel.h"

namespace ttest {

// An autoreleased date `seconds` from now.
id date_after(double seconds);

template <class F> double seconds_taken(F f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The stress tests' round count; KR_STRESS_ROUNDS makes it smaller under the
// thread checkers, which run each thread many times slower.
inline int stress_rounds(int normal) {
  const char *v = getenv("KR_STRESS_ROUNDS");
  return v && atoi(v) > 0 ? atoi(v) : normal;
}

class InThreadPool : public ::testing::Test {
 protected:
  void SetUp() override { pool = kr::new_(KR_CLASS(KRAutoreleasePool)); }
  void TearDown() override { kr::release(pool); }
  id pool = nil;
};

}  // namespace ttest
