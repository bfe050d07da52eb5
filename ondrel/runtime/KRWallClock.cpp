// The wall clock of lock time limits; see KRLock.h.
#include <time.h>

#include "ondrel/runtime/KRLock.h"

extern "C" {
double _KRSystemWallClock(void) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return double(now.tv_sec - 978307200) + double(now.tv_nsec) / 1e9;  // since 1 January 2001 UTC
}
double (*_KRLockWallClock)(void) = _KRSystemWallClock;
}
