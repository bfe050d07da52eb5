// The abstract enumerator: -nextObject answers the next object of a
// collection, then nil once every object has been given out.
//
//   id e = kr::objectEnumerator(array);
//   while (id obj = kr::nextObject(e)) use(obj);
#pragma once
#include "ondrel/runtime/KRObject.h"

struct KREnumerator : KRObject {};
KR_DECLARE_CLASS(KREnumerator);

namespace kr {
KR_MESSAGE(id, nextObject);
}  // namespace kr
