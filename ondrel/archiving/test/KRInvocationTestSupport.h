// Shared pieces of the invocation tests: a class with one echoing method
// for every argument and result kind, structures of 1 to 16 bytes, and two
// stand-ins that forward every message to a target, one on each root class.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include "ondrel/Ondrel.h"

struct S1 { char a; };
struct S2 { short a; };
struct S3 { char a[3]; };
struct S4 { int a; };
struct S8 { int a, b; };
struct S12 { int a, b, c; };
struct S16 { double a, b; };
template <> struct objc_struct_encoding<S1> { static constexpr const char *value = "{S1=c}"; };
template <> struct objc_struct_encoding<S2> { static constexpr const char *value = "{S2=s}"; };
template <> struct objc_struct_encoding<S3> { static constexpr const char *value = "{S3=[3c]}"; };
template <> struct objc_struct_encoding<S4> { static constexpr const char *value = "{S4=i}"; };
template <> struct objc_struct_encoding<S8> { static constexpr const char *value = "{S8=ii}"; };
template <> struct objc_struct_encoding<S12> { static constexpr const char *value = "{S12=iii}"; };
template <> struct objc_struct_encoding<S16> { static constexpr const char *value = "{S16=dd}"; };

struct TEcho : KRObject {
  int calls;
};
KR_DECLARE_CLASS(TEcho);

// Forwards to `target`: TStandIn on the proxy root, TRelay on the root object.
struct TStandIn : KRProxy {
  id target;
};
struct TRelay : KRObject {
  id target;
};
KR_DECLARE_CLASS(TStandIn);
KR_DECLARE_CLASS(TRelay);

namespace ttest {
id standIn(id target);  // autoreleased
id relay(id target);    // autoreleased
// The selector "echo<Name>:" of the echoing method for a kind.
SEL echoSelector(const char *kind);
}  // namespace ttest

class InvocationTest : public ::testing::Test {
 protected:
  void SetUp() override { pool = kr::new_(KR_CLASS(KRAutoreleasePool)); }
  void TearDown() override { kr::release(pool); }
  id pool = nil;
};

// The reason of the exception `f` raises, or "" when it raises none.
template <class F> std::string reason_of(F f) {
  std::string reason;
  KR_DURING
    f();
  KR_HANDLER
    reason = localException ? kr::cString(kr::exceptionReason(localException)) : "platform error";
  KR_ENDHANDLER
  return reason;
}
