/*
 * Gives each thread its own record, starting with both fields nil.
 */
#include "ondrel/runtime/KRThreadState.h"

namespace {
__thread KRThreadStateRecord state __attribute__((tls_model("initial-exec"))) = {nil, nil};
}

extern "C" KRThreadStateRecord &_KRThreadState(void) { return state; }
