// Per-thread state of the library, in thread-local storage: the holder of
// the current autorelease pool ("KRCurrentAutoreleasePool") and the
// assertion handler ("KRAssertionHandler"). The thread class keeps these in
// its thread dictionary under those keys once it exists.
#pragma once
#include "ondrel/runtime/objc.h"

struct KRThreadStateRecord {
  id currentPoolHolder;  // a _KRUncountedReference, owned
  id assertionHandler;   // owned
};

extern "C" KRThreadStateRecord &_KRThreadState(void);
