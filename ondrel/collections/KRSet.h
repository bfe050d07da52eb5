// Sets: KRSet, the unordered collection of distinct objects, its mutable
// subclass KRMutableSet, and KRCountedSet, a mutable set that counts how
// many times each distinct object was added. Elements are compared with
// -isEqual: and -hash; a set retains what it holds.
//
//   id s = kr::setWithObjects_(KR_CLASS(KRSet), a, b, nil);  // autoreleased
//   id m = kr::new_(KR_CLASS(KRMutableSet));
//   kr::addObject_(m, a);
//   if (kr::member_(m, a)) ...
//   id e = kr::objectEnumerator(m);
//   while (id o = kr::nextObject(e)) ...;
//   kr::release(m);
#pragma once
#include "ondrel/collections/KRCollectionMessages.h"
#include "platform/kx/KXHashTable.h"

struct KRSet : KRObject {};
struct KRConcreteSet : KRSet {
  KXHashTable *impl;
};
struct KRMutableSet : KRSet {};
struct KRConcreteMutableSet : KRMutableSet {
  KXHashTable *impl;
};
struct KRCountedSet : KRMutableSet {
  KXMapTable *impl;  // element -> number of times added (at least 1)
};

struct _KRSetEnumerationState : KREnumerator {
  id target;
  KXHashState hashState;
};
struct _KRCountedSetEnumerationState : KREnumerator {
  id target;
  KXMapState mapState;
};

KR_DECLARE_CLASS(KRSet);
KR_DECLARE_CLASS(KRConcreteSet);
KR_DECLARE_CLASS(KRMutableSet);
KR_DECLARE_CLASS(KRConcreteMutableSet);
KR_DECLARE_CLASS(KRCountedSet);
KR_DECLARE_CLASS(_KRSetEnumerationState);
KR_DECLARE_CLASS(_KRCountedSetEnumerationState);

extern "C" {
// The counted set's map releases its keys with this function.
void KRCountedSetFreeFunction(KXMapTable *table, void *key, void *value);
// Number of spare enumerators kept for reuse, per class (for tests).
unsigned _KRSetEnumeratorCacheCount(Class enumeratorClass);
}

namespace kr {
// Creation (class operations; results autoreleased).
KR_MESSAGE(id, set);
KR_MESSAGE(id, setWithObject_, id);
KR_MESSAGE(id, setWithArray_, id);
KR_MESSAGE(id, setWithCapacity_, unsigned);
// +setWithObjects: and -initWithObjects: take a nil-terminated list.
template <class... A> inline id setWithObjects_(id cls, A... objects) {
  return objc_msgSendVariadic<id>(cls, KR_SEL("setWithObjects:"), objects...);
}
KR_MESSAGE(id, initWithSet_, id);
KR_MESSAGE(id, initWithSet_copyItems_, id, BOOL);
// Queries.
KR_MESSAGE(id, member_, id);
KR_MESSAGE(BOOL, isSubsetOfSet_, id);
KR_MESSAGE(BOOL, intersectsSet_, id);
KR_MESSAGE(BOOL, isEqualToSet_, id);
KR_MESSAGE(id, allObjects);
KR_MESSAGE(id, anyObject);
KR_MESSAGE(unsigned, countForObject_, id);
// Mutation.
KR_MESSAGE(void, unionSet_, id);
KR_MESSAGE(void, minusSet_, id);
KR_MESSAGE(void, intersectSet_, id);
}  // namespace kr
