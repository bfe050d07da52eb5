#include "KRInvocationTestSupport.h"

#include <string>

namespace {

template <class T> T echo(TEcho *self, SEL, T v) {
  self->calls++;
  return v;
}
// Every argument kind in one frame; answers them folded into one number.
double mix(TEcho *self, SEL, char c, short s, float f, long long q, double d, unsigned char uc, SEL sel,
           const char *text, S3 three) {
  self->calls++;
  return c + s + f + double(q) + d + uc + (sel ? 1000 : 0) + double(strlen(text)) + three.a[2];
}

id StandIn_methodSignatureForSelector(TStandIn *self, SEL, SEL sel) {
  return kr::methodSignatureForSelector_(self->target, sel);
}
void StandIn_forwardInvocation(TStandIn *self, SEL, id inv) { kr::invokeWithTarget_(inv, self->target); }
id Relay_methodSignatureForSelector(TRelay *self, SEL, SEL sel) {
  return kr::methodSignatureForSelector_(self->target, sel);
}
void Relay_forwardInvocation(TRelay *self, SEL, id inv) { kr::invokeWithTarget_(inv, self->target); }

}  // namespace

KR_DEFINE_CLASS(TEcho, KRObject,
    KR_METHOD("echoObject:", echo<id>),
    KR_METHOD("echoClass:", echo<Class>),
    KR_METHOD("echoChar:", echo<char>),
    KR_METHOD("echoUnsignedChar:", echo<unsigned char>),
    KR_METHOD("echoShort:", echo<short>),
    KR_METHOD("echoUnsignedShort:", echo<unsigned short>),
    KR_METHOD("echoInt:", echo<int>),
    KR_METHOD("echoUnsigned:", echo<unsigned>),
    KR_METHOD("echoLong:", echo<long>),
    KR_METHOD("echoLongLong:", echo<long long>),
    KR_METHOD("echoUnsignedLongLong:", echo<unsigned long long>),
    KR_METHOD("echoFloat:", echo<float>),
    KR_METHOD("echoDouble:", echo<double>),
    KR_METHOD("echoSelector:", echo<SEL>),
    KR_METHOD("echoCString:", echo<const char *>),
    KR_METHOD("echoPointer:", echo<void *>),
    KR_METHOD("echoS1:", echo<S1>),
    KR_METHOD("echoS2:", echo<S2>),
    KR_METHOD("echoS3:", echo<S3>),
    KR_METHOD("echoS4:", echo<S4>),
    KR_METHOD("echoS8:", echo<S8>),
    KR_METHOD("echoS12:", echo<S12>),
    KR_METHOD("echoS16:", echo<S16>),
    KR_METHOD("mix:short:float:longLong:double:unsignedChar:selector:text:three:", mix));

KR_DEFINE_CLASS(TStandIn, KRProxy,
    KR_METHOD("methodSignatureForSelector:", StandIn_methodSignatureForSelector),
    KR_METHOD("forwardInvocation:", StandIn_forwardInvocation));
KR_DEFINE_CLASS(TRelay, KRObject,
    KR_METHOD("methodSignatureForSelector:", Relay_methodSignatureForSelector),
    KR_METHOD("forwardInvocation:", Relay_forwardInvocation));

namespace ttest {
id standIn(id target) {
  TStandIn *p = static_cast<TStandIn *>(kr::alloc(KR_CLASS(TStandIn)));
  p->target = target;
  return kr::autorelease(p);
}
id relay(id target) {
  TRelay *p = static_cast<TRelay *>(kr::alloc(KR_CLASS(TRelay)));
  p->target = target;
  return kr::autorelease(p);
}
SEL echoSelector(const char *kind) { return sel_registerName((std::string("echo") + kind + ":").c_str()); }
}  // namespace ttest
