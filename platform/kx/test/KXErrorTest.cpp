// The handler chain: raising into the innermost record, removal, nesting.
#include <gtest/gtest.h>

#include "platform/kx/KXError.h"

namespace {

// Raises errors with and without a registered record, checking what the record receives and what
// the chain holds afterwards.
int raised_code(int code) {
  // Declared outside the try block because the catch body reads it after unwinding has already
  // destroyed the scope.
  KXHandler h;
  try {
    KXHandlerScope scope(&h);
    _KXRaiseError(code, &h, nullptr);
  } catch (const KXRaiseToken &t) {
    EXPECT_EQ(t.handler, &h);
    EXPECT_EQ(h.data1, &h);
    return h.code;
  }
  return -1;
}

TEST(ErrorFacility, RaiseFillsAndRemovesTheInnermostRecord) {
  EXPECT_EQ(raised_code(123456), 123456);
  EXPECT_EQ(_KXHandlerChain(), nullptr);
}

TEST(ErrorFacility, RemovedRecordNoLongerReceivesRaises) {
  KXHandler outer, inner;
  try {
    // The inner scope ends first, so the raise below must land in the outer record.
    KXHandlerScope o(&outer);
    { KXHandlerScope i(&inner); }
    EXPECT_EQ(_KXHandlerChain(), &outer);
    _KXRaiseError(7, nullptr, nullptr);
  } catch (const KXRaiseToken &t) {
    EXPECT_EQ(t.handler, &outer);
    EXPECT_EQ(outer.code, 7);
  }
  EXPECT_EQ(_KXHandlerChain(), nullptr);
}

TEST(ErrorFacility, UncaughtErrorCallsTheHookWithoutUnwinding) {
  // The statement runs in a child process, so installing the hook and exiting with 255 leave the
  // other tests alone.
  EXPECT_EXIT(
      {
        _KXUncaughtExceptionHandler = [](int code, const void *, const void *) {
          fprintf(stderr, "hook %d\n", code);
        };
        _KXRaiseError(42, nullptr, nullptr);
      },
      ::testing::ExitedWithCode(255), "hook 42");
}

}  // namespace
