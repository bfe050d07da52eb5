#include "ondrel/runtime/KRThreadState.h"

extern "C" KRThreadStateRecord &_KRThreadState(void) {
  static thread_local KRThreadStateRecord state = {nil, nil};
  return state;
}
