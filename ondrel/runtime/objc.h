// The object runtime interface of the library: types, records, runtime
// operations, message sending (objc_msgSend<R>, objc_msgSendSuper<R>), the
// typed veneer (KR_MESSAGE) and class and category definition from C++.
// docs/objects.md shows how to use them.
#pragma once
#include "platform/objc/objc.h"
#include "platform/objc/objc-msg.h"
#include "platform/objc/objc-class.h"
