// The older root class `Object`: allocation, freeing, and the response and
// method look-ups that the library's root class reuses.
#pragma once
#include "platform/objc/objc-class.h"
#include "platform/objc/objc-msg.h"

struct Object : objc_object {};
KR_DECLARE_CLASS(Object);
