// Shared pieces of the property-list fuzz targets: one pool per input, and
// a check that stops the run with the input that broke it.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include "ondrel/Ondrel.h"

namespace plistfuzz {

class Pool {
 public:
  Pool() : pool_(kr::new_(KR_CLASS(KRAutoreleasePool))) {}
  ~Pool() { kr::release(pool_); }
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;

 private:
  id pool_;
};

inline void require(bool ok, const char *what) {
  if (ok) return;
  fprintf(stderr, "property-list fuzz check failed: %s\n", what);
  abort();
}

// The work, with any library exception caught (a refusal is a result).
template <class F> bool without_raise(F work) {
  bool ok = true;
  KR_DURING
    work();
  KR_HANDLER
    ok = false;
  KR_ENDHANDLER
  return ok;
}

}  // namespace plistfuzz
