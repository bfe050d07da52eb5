// Invocations: a message turned into an object (a copy of its argument
// frame, its signature and storage for its result), sent again to any
// target with -invokeWithTarget:. The root object's and the proxy's
// forward:: pack every message without a method into one and hand it to
// -forwardInvocation:.
//
//   id inv = kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation), sig);
//   kr::setSelector_(inv, sel);
//   int n = 5;
//   kr::setArgumentAtIndex_to_(inv, 2, &n);
//   kr::invokeWithTarget_(inv, target);
//   int result;
//   kr::getReturnValue_(inv, &result);
//
// Messages written in ordinary syntax become invocations through a builder:
//   id inv = objc_msgSend(kr::builderForObject_(KR_CLASS(KRInvocationBuilder), obj),
//                         sel_registerName("addValue:times:"), 2, 3);
#pragma once
#include "ondrel/archiving/KRMethodSignature.h"
#include "ondrel/data/KRData.h"

// The result of an invocation and its kind: 'f', 'd', 'v', '{', 'l', 'q',
// 's', 'c', ':', '^' or '@'. A structure result lives in a buffer that
// `value.pointerValue` points at.
struct KRReturnValue {
  int type;
  union {
    char charValue;
    short shortValue;
    long longValue;
    long long longlongValue;
    float floatValue;
    double doubleValue;
    SEL selectorValue;
    id objectValue;
    void *pointerValue;
  } value;
};

struct KRInvocation : KRObject {
  char *argumentFrame;  // frameLength bytes, zero-filled when allocated
  KRReturnValue returnValue;
  KRMethodSignature *signature;
  id container;  // mutable array of buffers kept alive with the invocation
};
KR_DECLARE_CLASS(KRInvocation);

// Every message sent to a builder arrives at its forward:: and answers the
// builder turned into an autoreleased invocation of that message.
struct KRInvocationBuilder : objc_object {
  Class targetClass;
  id target;
};
KR_DECLARE_CLASS(KRInvocationBuilder);

template <> struct objc_struct_encoding<KRReturnValue> {
  static constexpr const char *value = "{?=i(cslqfd:@^v)}";
};

namespace kr {
KR_MESSAGE(id, invocationWithMethodSignature_, id);
KR_MESSAGE(id, initWithMethodSignature_, id);
KR_MESSAGE(void, setArgumentFrame_, marg_list);
KR_MESSAGE(id, target);
KR_MESSAGE(SEL, selector);
KR_MESSAGE(void, setTarget_, id);
KR_MESSAGE(void, setSelector_, SEL);
KR_MESSAGE(void, setArgumentAtIndex_to_, int, const void *);
KR_MESSAGE(void, getArgumentAtIndex_to_, int, void *);
KR_MESSAGE(void, setReturnValue_, const void *);
KR_MESSAGE(void, getReturnValue_, void *);
KR_MESSAGE(KRReturnValue, returnValue);
KR_MESSAGE(id, methodSignature);
KR_MESSAGE(void, invoke);
KR_MESSAGE(void, invokeWithTarget_, id);
KR_MESSAGE(void, encodeMethodRetWith_, id);
KR_MESSAGE(void, decodeMethodRetWith_, id);
KR_MESSAGE(void, _enableLogging_, BOOL);
KR_MESSAGE(BOOL, _isStructInRegisters_, const char *);
KR_MESSAGE(id, builderForClass_, Class);
KR_MESSAGE(id, builderForObject_, id);
KR_MESSAGE(id, methodSignatureForSelector_, SEL);
KR_MESSAGE(void, forwardInvocation_, id);
}  // namespace kr
