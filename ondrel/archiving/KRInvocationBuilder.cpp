// The invocation builder: a root object with nothing but forward::, so that
// every message sent to it arrives there and becomes an invocation. It is
// allocated with the size of an invocation and becomes one in place.
#include <string.h>

#include "ondrel/archiving/KRInvocationPrivate.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"

namespace {

static_assert(sizeof(KRInvocationBuilder) <= sizeof(KRInvocation), "a builder becomes an invocation in place");

id KRInvocationBuilder_builderForClass(Class cls, SEL, Class targetClass) {
  KRInvocationBuilder *b = static_cast<KRInvocationBuilder *>(
      KRAllocateObject(cls, unsigned(sizeof(KRInvocation) - sizeof(KRInvocationBuilder)), nullptr));
  b->targetClass = targetClass;
  return b;
}

id KRInvocationBuilder_builderForObject(Class cls, SEL op, id target) {
  KRInvocationBuilder *b =
      static_cast<KRInvocationBuilder *>(KRInvocationBuilder_builderForClass(cls, op, object_getClass(target)));
  b->target = target;
  return b;
}

const char *method_types_of(Class cls, SEL sel) {
  static SEL describe = sel_registerName("instanceMethodDescriptionForSelector:");
  if (!cls) return nullptr;
  if (class_getClassMethod(cls, describe)) {
    auto *d = objc_msgSend<objc_method_description *>(cls, describe, sel);
    return d ? d->types : nullptr;
  }
  objc_method *m = class_getInstanceMethod(cls, sel);
  return m ? m->method_types : nullptr;
}

id KRInvocationBuilder_forward(KRInvocationBuilder *self, SEL, SEL sel, marg_list frame) {
  const char *types = method_types_of(self->targetClass, sel);
  if (!types) {
    // A builder that cannot become an invocation is of no further use.
    KRDeallocateObject(self);
    KRRaise(KRInvalidArgumentException, KRSTR("target does not implement method"));
  }
  unsigned frameSize = objc_forwardFrameSize();
  id target = self->target;
  self->targetClass = nullptr;
  self->target = nil;
  id sig = nil;
  KR_DURING
    sig = kr::signatureWithObjCTypes_(KR_CLASS(KRMethodSignature), types);
  KR_HANDLER
    KRDeallocateObject(self);
    kr_invocation::reraise(localException, localErrorCode, localErrorData1, localErrorData2);
  KR_ENDHANDLER
  self->isa = KR_CLASS(KRInvocation);
  KRInvocation *inv = static_cast<KRInvocation *>(kr::initWithMethodSignature_(self, sig));
  kr_invocation::copy_frame(inv, frame, frameSize);
  kr::setTarget_(inv, target);
  return kr::autorelease(inv);
}

}  // namespace

KR_DEFINE_ROOT_CLASS(KRInvocationBuilder,
    KR_CLASS_METHOD("builderForClass:", KRInvocationBuilder_builderForClass),
    KR_CLASS_METHOD("builderForObject:", KRInvocationBuilder_builderForObject),
    KR_METHOD("forward::", KRInvocationBuilder_forward));
