// Threads. +currentThread answers the calling thread's object, made on its
// first request; +detachNewThreadSelector:toTarget:withObject: starts a
// thread that sends one message and exits. Each thread object carries a
// dictionary of per-thread values: the current autorelease pool's holder
// under "KRCurrentAutoreleasePool" and the assertion handler under
// "KRAssertionHandler" live there.
#pragma once
#include <pthread.h>

#include "ondrel/runtime/KRObject.h"

struct KRThread : KRObject {
  pthread_t cthread;
  unsigned lastStack;   // the stack page seen when this object was made
  id threadDictionary;  // a KRMutableDictionary, owned
};
KR_DECLARE_CLASS(KRThread);

extern "C" {
// Stores `value` under `key` in the calling thread's dictionary.
void _KRSetThreadValue(id key, id value);
}

namespace kr {
KR_MESSAGE(id, currentThread);
KR_MESSAGE(void, detachNewThreadSelector_toTarget_withObject_, SEL, id, id);
KR_MESSAGE(BOOL, isMultiThreaded);
KR_MESSAGE(void, _enableSetObjcMultiThread_, BOOL);
KR_MESSAGE(id, threadDictionary);
KR_MESSAGE_NAMED(void, exitThread, "exit");
KR_MESSAGE(void, setThreadPriority_, int);
KR_MESSAGE(int, threadPriority);
}  // namespace kr
