// The calling thread's stack bounds come from the thread library once per
// thread; each question is then one comparison with the frame address.
#include "ondrel/data/KRStackRoom.h"

#include <pthread.h>
#include <stdint.h>

namespace {

// The lowest usable address of this thread's stack, 0 when unknown.
uintptr_t stack_low_end() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void *low = nullptr;
  size_t size = 0;
  int status = pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  return status == 0 ? reinterpret_cast<uintptr_t>(low) : 0;
}

thread_local uintptr_t t_low = 0;
thread_local bool t_known = false;

}  // namespace

extern "C" BOOL _KRStackHasRoom(void) {
  if (!t_known) {
    t_low = stack_low_end();
    t_known = true;
  }
  if (!t_low) return YES;
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here > t_low && here - t_low > KRStackReserve ? YES : NO;
}
