// Shared pieces of the object-core tests: a class that records what happens
// to its instances, and a fixture that runs each test inside its own pool.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ondrel/Ondrel.h"

struct TTracked : KRObject {
  int tag;
};
KR_DECLARE_CLASS(TTracked);

namespace ttest {
// "release N" and "dealloc N" for every message a tracked object receives.
std::vector<std::string> &log();
id tracked(int tag);  // a new tracked object (retain count 1), not autoreleased
// Everything written to standard error while `f` runs.
template <class F> std::string stderr_of(F f) {
  ::testing::internal::CaptureStderr();
  f();
  return ::testing::internal::GetCapturedStderr();
}
}  // namespace ttest

class InPool : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    ttest::log().clear();
  }
  void TearDown() override { kr::release(pool); }
  id pool = nil;
};
