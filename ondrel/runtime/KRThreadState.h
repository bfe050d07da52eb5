// Per-thread state of the library, in thread-local storage: the holder of
// the current autorelease pool and the assertion handler. Each is also
// stored in the thread's dictionary, under "KRCurrentAutoreleasePool" and
// "KRAssertionHandler"; this copy is the fast path that every autorelease
// takes.
#pragma once
#include "ondrel/runtime/objc.h"

struct KRThreadStateRecord {
  id currentPoolHolder;  // a _KRUncountedReference, owned
  id assertionHandler;   // owned
};

extern "C" KRThreadStateRecord &_KRThreadState(void);
