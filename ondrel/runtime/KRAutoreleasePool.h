// Autorelease pools: each thread has a stack of pools; releasing a pool sends
// one -release for every time an object was added to it.
#pragma once
#include "ondrel/runtime/KRObject.h"

struct KRAutoreleasePool : KRObject {
  unsigned lastStack;  // page of a local variable of the thread that last made or found it
  KRAutoreleasePool *parentPool;
  unsigned countToBeReleased;
  unsigned maxToBeReleased;
  id *toBeFreed;
};
KR_DECLARE_CLASS(KRAutoreleasePool);

extern "C" {
// +[KRAutoreleasePool addObject:] without a message send.
void KRAutoreleasePoolAddObject(id object);
void _KRDoubleFreeError(id message, id object);
// Number of recycled pool objects waiting in the four-slot cache.
unsigned _KRRecycledPoolCount(void);
}

namespace kr {
KR_MESSAGE(id, currentPool);
KR_MESSAGE(void, addObject_, id);
KR_MESSAGE(void, pushPool_, id);
KR_MESSAGE(BOOL, topPool_, id);
KR_MESSAGE(id, parent);
KR_MESSAGE(void, setParent_, id);
KR_MESSAGE(void, enableDoubleReleaseCheck_, BOOL);
KR_MESSAGE(void, enableRelease_, BOOL);
KR_MESSAGE(void, _enableClassNameLogging_, BOOL);
KR_MESSAGE(void, setPoolCountThreshhold_, unsigned);
KR_MESSAGE(unsigned, _numToBeReleased);
KR_MESSAGE(BOOL, _containsObjectIdenticalTo_, id);
KR_MESSAGE(unsigned, _numberOfObjectsIdenticalTo_, id);
KR_MESSAGE(void, _thresholdReached);
}  // namespace kr
