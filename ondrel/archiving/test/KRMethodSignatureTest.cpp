#include <limits.h>

#include <string>

#include "KRInvocationTestSupport.h"

namespace {

using MethodSignatureTest = InvocationTest;

KRMethodSignature *signature(const char *types) {
  return static_cast<KRMethodSignature *>(kr::signatureWithObjCTypes_(KR_CLASS(KRMethodSignature), types));
}

struct Layout {
  const char *types;
  unsigned nargs, frame, returnLength;
  std::vector<int> offsets, sizes;
};

TEST_F(MethodSignatureTest, LaysOutTheFrameIgnoringTheWrittenOffsets) {
  const Layout cases[] = {
      {"v12@8:12@16", 3, 12, 0, {0, 4, 8}, {4, 4, 4}},
      {"v16@0:4d8", 3, 16, 0, {0, 4, 8}, {4, 4, 8}},
      {"c16@0:4c8s12", 4, 16, 1, {0, 4, 8, 12}, {4, 4, 1, 2}},
      {"{?=cd}24@0:4{?=ccc}8q12", 4, 20, 12, {0, 4, 8, 12}, {4, 4, 3, 8}},
      {"r*8@0:4", 2, 8, 4, {0, 4}, {4, 4}},
      {"Vv16@0:4n^i8O@12", 4, 16, 0, {0, 4, 8, 12}, {4, 4, 4, 4}},
  };
  for (const Layout &c : cases) {
    SCOPED_TRACE(c.types);
    KRMethodSignature *sig = signature(c.types);
    EXPECT_EQ(kr::numberOfArguments(sig), c.nargs);
    EXPECT_EQ(kr::frameLength(sig), c.frame);
    EXPECT_EQ(kr::methodReturnLength(sig), c.returnLength);
    EXPECT_STREQ(kr::methodReturnType(sig), c.types);
    for (unsigned i = 0; i < c.nargs; i++) {
      KRArgumentInfo info = kr::argumentInfoAtIndex_(sig, i);
      EXPECT_EQ(info.offset, c.offsets[i]) << i;
      EXPECT_EQ(info.size, c.sizes[i]) << i;
    }
  }
  EXPECT_STREQ(kr::argumentInfoAtIndex_(signature("Vv16@0:4n^i8O@12"), 2u).type, "n^i8O@12");
}

TEST_F(MethodSignatureTest, OnewayAndDescription) {
  EXPECT_TRUE(kr::isOneway(signature("Vv8@0:4")));
  EXPECT_FALSE(kr::isOneway(signature("v8@0:4")));
  EXPECT_STREQ(kr::cString(kr::description(signature("d16@0:4i8f12"))),
               "KRMethodSignature: types=d16@0:4i8f12 nargs=4 sizeOfParams=16 returnValueLength=8; ");
}

TEST_F(MethodSignatureTest, ArgumentIndexAtOrPastTheCountRaises) {
  KRMethodSignature *sig = signature("v12@0:4@8");
  for (unsigned index : {3u, 4u, unsigned(INT_MAX), UINT_MAX})
    EXPECT_EQ(reason_of([&] { kr::argumentInfoAtIndex_(sig, index); }), "index out of bounds") << index;
}

TEST_F(MethodSignatureTest, TypesThatCannotBeLaidOutRaiseWhenTheSignatureIsMade) {
  const std::pair<const char *, const char *> cases[] = {
      {"X8@0:4", "*** unknown type encoding 'X' in method types X8@0:4"},
      {"v12@0:4X8", "*** unknown type encoding 'X' in method types v12@0:4X8"},
      {"v12@0:4v8", "*** unknown type encoding 'v' in method types v12@0:4v8"},
      {"v12@0:4{?=iX}8", "*** unknown type encoding 'X' in method types v12@0:4{?=iX}8"},
      {"v12@0:4{?=ii", "*** incomplete type in method types v12@0:4{?=ii"},
      {"v12@0:4[3i", "*** incomplete type in method types v12@0:4[3i"},
      {"v12@0:4^", "*** incomplete type in method types v12@0:4^"},
      {"v4@0", "*** method types v4@0 lack a receiver and selector"},
      {"", "*** incomplete type in method types "},
      {"v12@0:4{?=}8", "*** argument 2 has no size in method types v12@0:4{?=}8"},
      {"v12@0:4[0i]8", "*** argument 2 has no size in method types v12@0:4[0i]8"},
  };
  for (auto [types, reason] : cases) EXPECT_EQ(reason_of([&] { signature(types); }), reason) << types;
  // Nesting as deep as the runtime reads is laid out; deeper is refused.
  std::string deep = std::string(64, '^') + "v8@0:4", deeper = "^" + deep;
  EXPECT_EQ(kr::methodReturnLength(signature(deep.c_str())), 4u);
  EXPECT_EQ(reason_of([&] { signature(deeper.c_str()); }), "*** types nested too deeply in method types " + deeper);
  // An opaque structure has no size to lay out.
  std::string opaque = reason_of([] { signature("v12@0:4{Hidden}8"); });
  EXPECT_NE(opaque.find("can't determine size of struct/union"), std::string::npos) << opaque;
}

TEST_F(MethodSignatureTest, EveryRegisteredMethodOfTheRootAndTheTestClassHasASignature) {
  for (Class cls : {KR_CLASS(KRObject), KR_CLASS(TEcho), KR_CLASS(KRInvocation), KR_CLASS(KRProxy)}) {
    objc_realizeClasses();
    for (objc_method_list *list = cls->methods; list; list = list->method_next)
      for (int i = 0; i < list->method_count; i++) {
        objc_method &m = list->method_list[i];
        KRMethodSignature *sig = signature(m.method_types);
        EXPECT_EQ(kr::frameLength(sig), method_getSizeOfArguments(&m)) << m.method_types;
      }
  }
}

TEST_F(MethodSignatureTest, TheRootObjectAnswersRealSignatures) {
  id obj = kr::autorelease(kr::new_(KR_CLASS(KRObject)));
  id sig = kr::methodSignatureForSelector_(obj, sel_registerName("isKindOfClass:"));
  ASSERT_NE(sig, nil);
  EXPECT_EQ(kr::numberOfArguments(sig), 3u);
  EXPECT_EQ(kr::methodReturnLength(sig), 1u);
}

}  // namespace
