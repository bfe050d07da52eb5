// Arrays: KRArray, the ordered immutable collection of objects, and its
// mutable subclass KRMutableArray. Both are abstract; allocating them gives
// KRConcreteArray and KRConcreteMutableArray, which keep the elements in one
// block and their own reference count in the low bits of the count word.
//
//   id a = kr::arrayWithObjects_(KR_CLASS(KRArray), x, y, nil);  // autoreleased
//   id m = kr::new_(KR_CLASS(KRMutableArray));
//   kr::addObject_(m, x);                     // m retains x
//   id first = kr::objectAtIndex_(m, 0u);
//   kr::release(m);                           // and so releases x
#pragma once
#include "ondrel/collections/KRCollectionMessages.h"

struct KRArray : KRObject {};
struct KRConcreteArray : KRArray {
  unsigned _countAndRefCount;  // count << 2 | the 2-bit inline reference count
  id *_items;
};
struct KRMutableArray : KRArray {};
struct KRConcreteMutableArray : KRMutableArray {
  unsigned _countAndRefCount;
  id *_items;
  unsigned _maxItems;
};

struct _KRArrayEnumerator : KREnumerator {
  id target;
  unsigned counter;
};
struct _KRArrayUpEnumerator : _KRArrayEnumerator {};
struct _KRArrayDownEnumerator : _KRArrayEnumerator {};

KR_DECLARE_CLASS(KRArray);
KR_DECLARE_CLASS(KRConcreteArray);
KR_DECLARE_CLASS(KRMutableArray);
KR_DECLARE_CLASS(KRConcreteMutableArray);
KR_DECLARE_CLASS(_KRArrayEnumerator);
KR_DECLARE_CLASS(_KRArrayUpEnumerator);
KR_DECLARE_CLASS(_KRArrayDownEnumerator);

// The most elements an array holds: the count lives in 30 bits.
enum : unsigned { KRArrayMaximumCount = 0x3FFFFFFF };

// A sorting function: the sign of its answer orders a before b.
typedef int (*KRArraySortFunction)(id a, id b, void *context);

namespace kr {
// Creation (class operations; results autoreleased).
KR_MESSAGE(id, array);
KR_MESSAGE(id, arrayWithObject_, id);
KR_MESSAGE(id, arrayWithCapacity_, unsigned);
KR_MESSAGE(id, initWithArray_, id);
KR_MESSAGE(id, initWithArray_copyItems_, id, BOOL);
// +arrayWithObjects: and -initWithObjects: take a nil-terminated list:
// send them with arrayWithObjects_(cls, a, b, nil).
template <class... A> inline id arrayWithObjects_(id cls, A... objects) {
  return objc_msgSendVariadic<id>(cls, KR_SEL("arrayWithObjects:"), objects...);
}
template <class... A> inline id initWithObjects_(id receiver, A... objects) {
  return objc_msgSendVariadic<id>(receiver, KR_SEL("initWithObjects:"), objects...);
}
// Queries.
KR_MESSAGE(id, objectAtIndex_, unsigned);
KR_MESSAGE(id, lastObject);
KR_MESSAGE(unsigned, indexOfObject_, id);
KR_MESSAGE(unsigned, indexOfObjectIdenticalTo_, id);
KR_MESSAGE(BOOL, isEqualToArray_, id);
KR_MESSAGE(id, firstObjectCommonWithArray_, id);
KR_MESSAGE(id, subarrayWithRange_, KRRange);
KR_MESSAGE(id, componentsJoinedByString_, id);
KR_MESSAGE(id, reverseObjectEnumerator);
KR_MESSAGE(id, sortedArrayUsingFunction_context_, KRArraySortFunction, void *);
KR_MESSAGE(id, sortedArrayUsingSelector_, SEL);
// Mutation.
KR_MESSAGE(void, insertObject_atIndex_, id, unsigned);
KR_MESSAGE(void, replaceObjectAtIndex_withObject_, unsigned, id);
KR_MESSAGE(void, removeLastObject);
KR_MESSAGE(void, removeObjectAtIndex_, unsigned);
KR_MESSAGE(void, removeObjectIdenticalTo_, id);
KR_MESSAGE(void, addObjectsFromArray_, id);
KR_MESSAGE(void, removeObjectsFromIndices_numIndices_, const unsigned *, unsigned);
KR_MESSAGE(void, removeObjectsInArray_, id);
KR_MESSAGE(void, sortUsingFunction_context_, KRArraySortFunction, void *);
}  // namespace kr
