// Messages that several collection classes answer (arrays, dictionaries,
// sets), declared once for all of them.
#pragma once
#include "ondrel/collections/KREnumerator.h"
#include "ondrel/runtime/KRAutoreleasePool.h"  // -addObject:
#include "ondrel/strings/KRString.h"

namespace kr {
KR_MESSAGE(unsigned, count);
KR_MESSAGE(id, objectEnumerator);
KR_MESSAGE(BOOL, containsObject_, id);
KR_MESSAGE(void, removeObject_, id);
KR_MESSAGE(void, removeAllObjects);
KR_MESSAGE(id, initWithObjects_count_, id const *, unsigned);
KR_MESSAGE(id, descriptionWithIndent_, unsigned);
KR_MESSAGE(id, stringRepresentation);
KR_MESSAGE(void, makeObjectsPerform_, SEL);
KR_MESSAGE(void, makeObjectsPerform_withObject_, SEL, id);
}  // namespace kr
