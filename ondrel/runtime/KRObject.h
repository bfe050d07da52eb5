// The root class of the library, allocation of objects in zones, and the
// process-wide reference-count table.
#pragma once
#include <stdio.h>

#include "ondrel/runtime/KRZone.h"
#include "ondrel/runtime/objc.h"

struct KRObject : objc_object {};
KR_DECLARE_CLASS(KRObject);

// A tiny object holding a pointer that it does not retain.
struct _KRUncountedReference : KRObject {
  void *pointer;
};
KR_DECLARE_CLASS(_KRUncountedReference);

extern "C" {
id KRAllocateObject(Class cls, unsigned extraBytes, KRZone *zone);
void KRDeallocateObject(id object);
id KRCopyObject(id object, unsigned extraBytes, KRZone *zone);
BOOL KRShouldRetainWithZone(id object, KRZone *requestedZone);

void KRIncrementExtraRefCount(id object);
// YES when the extra count was already 0: the caller must free the object.
BOOL KRDecrementExtraRefCountWasZero(id object);
unsigned _KRExtraRefCount(id object);
void _KRPrintExtraRefCount(void);
// Whether the object has an entry in the set of objects with extra count 1
// or in the map of larger counts (for tests and debugging).
BOOL _KRInExtraRefCountSet(id object);
BOOL _KRInExtraRefCountMap(id object);
// Sets an object's extra count directly (for tests and debugging).
void _KRSetExtraRefCount(id object, unsigned count);

// Raises for a primitive of an abstract class; see the reasons in KRObject.cpp.
void KRRequestConcreteImplementation(id object, SEL selector, Class abstractClass);

BOOL _KRCachedDoesClassConformToProtocol(Class cls, id protocol);
// Number of (class, protocol) questions answered by walking protocol lists
// rather than from the cache (for tests and debugging).
unsigned _KRConformanceWalkCount(void);

// Indentation of nested descriptions: level 1 four spaces, 2 a tab, ...
id _KRIndentSpace(unsigned level);

// Debugging records (the recording facility fills the hook in).
extern BOOL _KRDBGEnabled;
extern void (*_KRDBGRecordSelfAndStackHook)(id object);

// The locks of the reference counting: nil until the process becomes
// multi-threaded.
extern id _KRGlobalRetainLock;
extern id _KRSpinLock;

// Inline reference counts of concrete classes: a field of `bits` width
// (2 to 31) counts references beyond the first; once full, further counts go
// to the external table. Callers keep the field in their own layout.
id _KRInlineRetain(id self, unsigned *field, unsigned max);
// Answers YES when the caller must now send -dealloc.
BOOL _KRInlineReleaseWasZero(id self, unsigned *field, unsigned max);
unsigned _KRInlineRetainCount(id self, unsigned field, unsigned max);
}
