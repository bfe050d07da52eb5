// Typed messages of the root object, pools and exceptions, for C++ code:
//   kr::retain(obj); unsigned n = kr::retainCount(obj);
#pragma once
#include "ondrel/runtime/objc.h"

namespace kr {
KR_MESSAGE(id, alloc);
KR_MESSAGE(id, allocWithZone_, void *);
KR_MESSAGE_NAMED(id, new_, "new");
KR_MESSAGE(id, init);
KR_MESSAGE(id, retain);
KR_MESSAGE(void, release);
KR_MESSAGE(id, autorelease);
KR_MESSAGE(unsigned, retainCount);
KR_MESSAGE(void, dealloc);
KR_MESSAGE(void *, zone);
KR_MESSAGE_NAMED(Class, class_, "class");
KR_MESSAGE(Class, superclass);
KR_MESSAGE(id, self);
KR_MESSAGE(BOOL, isKindOfClass_, Class);
KR_MESSAGE(BOOL, isMemberOfClass_, Class);
KR_MESSAGE(BOOL, respondsToSelector_, SEL);
KR_MESSAGE(BOOL, conformsToProtocol_, id);
KR_MESSAGE(BOOL, isEqual_, id);
KR_MESSAGE(unsigned, hash);
KR_MESSAGE(id, description);
KR_MESSAGE(id, copy);
KR_MESSAGE(id, copyWithZone_, void *);
KR_MESSAGE(id, perform_, SEL);
KR_MESSAGE(id, perform_withObject_, SEL, id);
KR_MESSAGE(id, perform_withObject_withObject_, SEL, id, id);
KR_MESSAGE(void, doesNotRecognizeSelector_, SEL);
KR_MESSAGE(unsigned, methodArgSize_, SEL);
KR_MESSAGE(IMP, methodForSelector_, SEL);
// -isAtEnd of scanners and of coders reading an archive.
KR_MESSAGE(BOOL, isAtEnd);
KR_MESSAGE(void, raise);
KR_MESSAGE(id, exceptionName);
KR_MESSAGE(id, exceptionReason);
KR_MESSAGE(id, exceptionUserInfo);
KR_MESSAGE(void, lock);
KR_MESSAGE(void, unlock);
}  // namespace kr
