// The second root class, for objects that stand in for others: it answers
// the few messages a stand-in needs itself (counting, zone, identity,
// description) and forwards every other message. A subclass overrides
// -methodSignatureForSelector: and -forwardInvocation: (see docs/objects.md).
#pragma once
#include "ondrel/runtime/KRObject.h"

struct KRProxy : objc_object {};
KR_DECLARE_CLASS(KRProxy);
