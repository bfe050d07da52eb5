// The proxy root class. Its forward:: is the root object's working one,
// installed by +initialize; class tests (-isKindOfClass: and the like) are
// asked of the object stood in for through -forwardInvocation:.
#include "ondrel/runtime/KRProxy.h"

#include <stdlib.h>
#include <string.h>

#include "ondrel/archiving/KRInvocation.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"
#include "platform/kx/KXStream.h"

namespace {

SEL forward_selector() { return _objc_forwardSelector(); }

// A subclass without its own +initialize inherits this one, so the guard limits the patching to
// the root class itself. Until it has run, forward:: on a proxy is KRProxy_forward, which raises.
void KRProxy_initialize(Class self, SEL) {
  if (self != KR_CLASS(KRProxy)) return;
  objc_method *own = class_getInstanceMethod(KR_CLASS(KRProxy), forward_selector());
  objc_method *root = class_getInstanceMethod(KR_CLASS(KRObject), forward_selector());
  // The invoker is written before the release store of the implementation, so a thread that loads
  // the new implementation with acquire order also sees the invoker that belongs to it. Swapping
  // the two lines would lose that.
  own->method_invoker = root->method_invoker;
  __atomic_store_n(&own->method_imp, root->method_imp, __ATOMIC_RELEASE);
}

id KRProxy_allocWithZone(Class self, SEL, void *zone) {
  return KRAllocateObject(self, 0, static_cast<KRZone *>(zone));
}
id KRProxy_alloc(Class self, SEL) { return KRAllocateObject(self, 0, nullptr); }
id KRProxy_class_self(Class self, SEL) { return self; }
// Class objects are not counted: retain and autorelease answer the class, release does nothing,
// and the count stays 1.
void KRProxy_class_release(Class, SEL) {}
unsigned KRProxy_class_retainCount(Class, SEL) { return 1; }

// The external table holds only references beyond the first, so a new proxy needs no entry.
// Example: after alloc the extra count is 0 and -retainCount answers 1; a retain makes them 1 and
// 2; one release returns to 0 and 1, and the next finds 0 and deallocates.
id KRProxy_retain(KRProxy *self, SEL) {
  KRIncrementExtraRefCount(self);
  return self;
}
void KRProxy_release(KRProxy *self, SEL) {
  if (KRDecrementExtraRefCountWasZero(self)) kr::dealloc(self);
}
unsigned KRProxy_retainCount(KRProxy *self, SEL) { return _KRExtraRefCount(self) + 1; }
id KRProxy_autorelease(KRProxy *self, SEL) {
  id pool = kr::currentPool(KR_CLASS(KRAutoreleasePool));
  // Without a pool nothing will release the proxy later: the message is logged and the caller's
  // reference stays outstanding.
  if (!pool) KRLog(KRSTR("*** autorelease for %@ [0x%x]: No pool in place"), self, self);
  else kr::addObject_(pool, self);
  return self;
}
void KRProxy_dealloc(KRProxy *self, SEL) { KRDeallocateObject(self); }
// Answers the proxy's own class, unlike -isKindOfClass:, which is answered for the object stood in
// for.
Class KRProxy_class(KRProxy *self, SEL) { return self->isa; }
Class KRProxy_superclass(KRProxy *self, SEL) { return self->isa->super_class; }
id KRProxy_self(KRProxy *self, SEL) { return self; }
void *KRProxy_zone(KRProxy *self, SEL) { return KRZoneFromPtr(self); }
BOOL KRProxy_isEqual(KRProxy *self, SEL, id other) { return self == other; }
// Equality is identity, so hashing the address keeps equal objects on equal hashes. The address is
// cut to the width of unsigned before the shift: 0x1000 gives 0x400.
unsigned KRProxy_hash(KRProxy *self, SEL) { return unsigned(uintptr_t(self)) >> 2; }
id KRProxy_description(KRProxy *self, SEL) {
  return KRStringWithFormat(KRSTR("<%s: 0x%x>"), kr::class_(self)->name, self);
}
void KRProxy_printForDebugger(KRProxy *self, SEL, KXStream *stream) {
  const char *c = kr::cString(kr::description(self));
  char *copy = strdup(c ? c : "");
  // The text goes through "%s" so that percent signs in a description are not taken as format
  // directives. A null C string prints as nothing.
  KXPrintf(stream, "%s", copy);
  KXFlush(stream);
  free(copy);
}
// The message goes to the proxy itself, so a selector it does not implement takes the forward::
// path like a direct send.
id KRProxy_perform(KRProxy *self, SEL, SEL sel) { return objc_msgSend(self, sel); }
id KRProxy_performWith(KRProxy *self, SEL, SEL sel, id a) { return objc_msgSend(self, sel, a); }
id KRProxy_performWithWith(KRProxy *self, SEL, SEL sel, id a, id b) { return objc_msgSend(self, sel, a, b); }
BOOL KRProxy_isProxy(KRProxy *, SEL) { return YES; }

// Asks the object stood in for: an invocation of the root object's own
// operation, sent through -forwardInvocation:.
template <class A> BOOL ask_stood_in_for(KRProxy *self, SEL op, A argument) {
  // By name: the object core links without the invocation classes.
  static Class builderClass = objc_getClass("KRInvocationBuilder");
  // The builder is given the root class, so the invocation is made without asking the proxy's
  // -methodSignatureForSelector:.
  id builder = kr::builderForClass_(builderClass, KR_CLASS(KRObject));
  id inv = objc_msgSend(builder, op, argument);
  // The target must be set before forwarding, since the builder was given only a class. The
  // subclass's -forwardInvocation: must have the invocation carried out before it returns, because
  // the result is read straight afterwards.
  kr::setTarget_(inv, self);
  kr::forwardInvocation_(self, inv);
  BOOL answer = NO;
  // The result is written through a BOOL pointer, so this helper suits only operations that return
  // BOOL.
  kr::getReturnValue_(inv, &answer);
  return answer;
}
BOOL KRProxy_isKindOfClass(KRProxy *self, SEL op, Class cls) { return ask_stood_in_for(self, op, cls); }
BOOL KRProxy_isMemberOfClass(KRProxy *self, SEL op, Class cls) { return ask_stood_in_for(self, op, cls); }
BOOL KRProxy_conformsToProtocol(KRProxy *self, SEL op, id p) { return ask_stood_in_for(self, op, p); }
// Reports on the object stood in for, even for selectors the proxy implements itself.
BOOL KRProxy_respondsToSelector(KRProxy *self, SEL op, SEL sel) { return ask_stood_in_for(self, op, sel); }

// A subclass that does not override this raises here for the four class tests too, as they end in
// this method.
void KRProxy_forwardInvocation(KRProxy *, SEL, id) {
  KRRaise(KRInvalidArgumentException, KRSTR("*** -[KRProxy forwardInvocation:] called!"));
}
id KRProxy_methodSignatureForSelector(KRProxy *, SEL, SEL) {
  KRRaise(KRInvalidArgumentException, KRSTR("*** -[KRProxy methodSignatureForSelector:] called!"));
}
void KRProxy_doesNotRecognizeSelector(KRProxy *, SEL, SEL sel) {
  KRRaise(KRInvalidArgumentException, KRSTR("*** -[KRProxy doesNotRecognizeSelector:%s] called!"), sel_getName(sel));
}
// Gives the class its own forward:: entry for KRProxy_initialize to overwrite; a root class has no
// superclass to find one in.
id KRProxy_forward(KRProxy *, SEL, SEL, marg_list) {
  KRRaise(KRInvalidArgumentException, KRSTR("*** -[KRProxy forward] not overridden!"));
}

}  // namespace

// With no superclass behind it, any instance message missing from this table goes to forward::, so
// adding an entry stops that message from reaching the object stood in for.
KR_DEFINE_ROOT_CLASS(KRProxy,
    KR_CLASS_METHOD("initialize", KRProxy_initialize),
    KR_CLASS_METHOD("alloc", KRProxy_alloc),
    KR_CLASS_METHOD("allocWithZone:", KRProxy_allocWithZone),
    KR_CLASS_METHOD("class", KRProxy_class_self),
    KR_CLASS_METHOD("self", KRProxy_class_self),
    KR_CLASS_METHOD("retain", KRProxy_class_self),
    KR_CLASS_METHOD("autorelease", KRProxy_class_self),
    KR_CLASS_METHOD("release", KRProxy_class_release),
    KR_CLASS_METHOD("retainCount", KRProxy_class_retainCount),
    KR_METHOD("retain", KRProxy_retain),
    KR_METHOD("release", KRProxy_release),
    KR_METHOD("retainCount", KRProxy_retainCount),
    KR_METHOD("autorelease", KRProxy_autorelease),
    KR_METHOD("dealloc", KRProxy_dealloc),
    KR_METHOD("class", KRProxy_class),
    KR_METHOD("superclass", KRProxy_superclass),
    KR_METHOD("self", KRProxy_self),
    KR_METHOD("zone", KRProxy_zone),
    KR_METHOD("isEqual:", KRProxy_isEqual),
    KR_METHOD("hash", KRProxy_hash),
    KR_METHOD("description", KRProxy_description),
    KR_METHOD("printForDebugger:", KRProxy_printForDebugger),
    KR_METHOD("perform:", KRProxy_perform),
    KR_METHOD("perform:withObject:", KRProxy_performWith),
    KR_METHOD("perform:withObject:withObject:", KRProxy_performWithWith),
    KR_METHOD("isProxy", KRProxy_isProxy),
    KR_METHOD("isKindOfClass:", KRProxy_isKindOfClass),
    KR_METHOD("isMemberOfClass:", KRProxy_isMemberOfClass),
    KR_METHOD("conformsToProtocol:", KRProxy_conformsToProtocol),
    KR_METHOD("respondsToSelector:", KRProxy_respondsToSelector),
    KR_METHOD("forwardInvocation:", KRProxy_forwardInvocation),
    KR_METHOD("methodSignatureForSelector:", KRProxy_methodSignatureForSelector),
    KR_METHOD("doesNotRecognizeSelector:", KRProxy_doesNotRecognizeSelector),
    KR_METHOD("forward::", KRProxy_forward));
