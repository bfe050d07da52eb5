// Helpers of the property-list tests: the trees of KRPropertyListTrees.h,
// the pool fixture and raise catcher of the data tests, and the log lines a
// piece of work writes.
#pragma once
#include <gtest/gtest.h>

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

}  // namespace plisttest
