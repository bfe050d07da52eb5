#include "ondrel/runtime/KRThreadState.h"

#include "ondrel/runtime/KRMultiThreading.h"

namespace {
__thread KRThreadStateRecord state __attribute__((tls_model("initial-exec"))) = {nil, nil};
}

// A thread's first touch of its state is where the library meets a thread it
// did not start.
extern "C" KRThreadStateRecord &_KRThreadState(void) {
  if (__builtin_expect(_KRThreadRole == _KRThreadUnseen, 0)) _KRNoticeThread();
  return state;
}
