#include <limits.h>

#include <string>

#include "KRInvocationTestSupport.h"
#include "ondrel/runtime/test/KRTestSupport.h"

namespace {

id signature(const char *types) { return kr::signatureWithObjCTypes_(KR_CLASS(KRMethodSignature), types); }
id invocation(const char *types) {
  return kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation), signature(types));
}

// Sends echo<kind>: with `value` through a fresh invocation and answers the
// result it holds afterwards.
template <class T> T invoke_echo(id target, const char *kind, T value) {
  SEL sel = ttest::echoSelector(kind);
  id inv = kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation), kr::methodSignatureForSelector_(target, sel));
  kr::setSelector_(inv, sel);
  kr::setArgumentAtIndex_to_(inv, 2, &value);
  kr::invokeWithTarget_(inv, target);
  T result;
  memset(&result, 0x55, sizeof result);
  kr::getReturnValue_(inv, &result);
  return result;
}

template <class T> bool same_bytes(const T &a, const T &b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST_F(InvocationTest, EveryReturnAndArgumentKindPassesThroughTheInvoker) {
  id echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  int local = 0;
  EXPECT_EQ(invoke_echo<id>(echo, "Object", echo), echo);
  EXPECT_EQ(invoke_echo<Class>(echo, "Class", KR_CLASS(TEcho)), KR_CLASS(TEcho));
  EXPECT_EQ(invoke_echo<char>(echo, "Char", -7), -7);
  EXPECT_EQ(invoke_echo<unsigned char>(echo, "UnsignedChar", 250), 250);
  EXPECT_EQ(invoke_echo<short>(echo, "Short", -30000), -30000);
  EXPECT_EQ(invoke_echo<unsigned short>(echo, "UnsignedShort", 65000), 65000);
  EXPECT_EQ(invoke_echo<int>(echo, "Int", INT_MIN), INT_MIN);
  EXPECT_EQ(invoke_echo<unsigned>(echo, "Unsigned", 4000000000u), 4000000000u);
  EXPECT_EQ(invoke_echo<long>(echo, "Long", -123456789L), -123456789L);
  EXPECT_EQ(invoke_echo<long long>(echo, "LongLong", -0x123456789abLL), -0x123456789abLL);
  EXPECT_EQ(invoke_echo<unsigned long long>(echo, "UnsignedLongLong", 0xfedcba9876543210ULL), 0xfedcba9876543210ULL);
  EXPECT_EQ(invoke_echo<float>(echo, "Float", 1.25f), 1.25f);
  EXPECT_EQ(invoke_echo<double>(echo, "Double", -2.5e300), -2.5e300);
  EXPECT_EQ(invoke_echo<SEL>(echo, "Selector", sel_registerName("count")), sel_registerName("count"));
  EXPECT_STREQ(invoke_echo<const char *>(echo, "CString", "text"), "text");
  EXPECT_EQ(invoke_echo<void *>(echo, "Pointer", &local), &local);
  EXPECT_TRUE(same_bytes(invoke_echo<S1>(echo, "S1", S1{'x'}), S1{'x'}));
  EXPECT_TRUE(same_bytes(invoke_echo<S2>(echo, "S2", S2{-2}), S2{-2}));
  EXPECT_TRUE(same_bytes(invoke_echo<S3>(echo, "S3", S3{{1, 2, 3}}), S3{{1, 2, 3}}));
  EXPECT_TRUE(same_bytes(invoke_echo<S4>(echo, "S4", S4{44}), S4{44}));
  EXPECT_TRUE(same_bytes(invoke_echo<S8>(echo, "S8", S8{8, -8}), (S8{8, -8})));
  EXPECT_TRUE(same_bytes(invoke_echo<S12>(echo, "S12", S12{1, 2, 3}), (S12{1, 2, 3})));
  EXPECT_TRUE(same_bytes(invoke_echo<S16>(echo, "S16", S16{0.5, -1.5}), (S16{0.5, -1.5})));
  EXPECT_EQ(static_cast<TEcho *>(echo)->calls, 23);
}

TEST_F(InvocationTest, ReturnKindsFollowTheFirstCharacterOfTheReturnType) {
  const std::pair<const char *, char> cases[] = {
      {"f8@0:4", 'f'}, {"d8@0:4", 'd'}, {"v8@0:4", 'v'}, {"Vv8@0:4", 'v'}, {"{?=ii}8@0:4", '{'},
      {"i8@0:4", 'l'}, {"I8@0:4", 'l'}, {"l8@0:4", 'l'}, {"L8@0:4", 'l'}, {"q8@0:4", 'q'}, {"Q8@0:4", 'q'},
      {"s8@0:4", 's'}, {"S8@0:4", 's'}, {"c8@0:4", 'c'}, {"C8@0:4", 'c'}, {"$8@0:4", 'c'}, {":8@0:4", ':'},
      {"*8@0:4", '^'}, {"%8@0:4", '^'}, {"^i8@0:4", '^'}, {"r*8@0:4", '^'}, {"@8@0:4", '@'}, {"#8@0:4", '@'},
      {"O@8@0:4", '@'},
  };
  for (auto [types, kind] : cases) EXPECT_EQ(kr::returnValue(invocation(types)).type, kind) << types;
  EXPECT_EQ(reason_of([] { invocation("[4i]8@0:4"); }), "*** unknown return type encoding '['");
  EXPECT_EQ(reason_of([] { kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation), nil); }), "need signature");
}

TEST_F(InvocationTest, AFreshFrameIsZeroFilled) {
  id inv = invocation("v40@0:4q8d16{?=iii}24@36");
  EXPECT_EQ(kr::target(inv), nil);
  EXPECT_EQ(kr::selector(inv), nullptr);
  char zero[16] = {}, bytes[16];
  for (int i = 2; i < 6; i++) {
    memset(bytes, 0x55, sizeof bytes);
    kr::getArgumentAtIndex_to_(inv, i, bytes);
    unsigned size = unsigned(kr::argumentInfoAtIndex_(kr::methodSignature(inv), unsigned(i)).size);
    EXPECT_EQ(memcmp(bytes, zero, size), 0) << i;
  }
}

TEST_F(InvocationTest, IndexChecksNeverWrap) {
  id inv = invocation("v12@0:4@8");
  int value = 0;
  for (int index : {-2, 3, 4, INT_MIN, INT_MAX}) {
    std::string expected = "parameter index " + std::to_string(index) + " not in range (-1,3)";
    EXPECT_EQ(reason_of([&] { kr::setArgumentAtIndex_to_(inv, index, &value); }), expected);
    EXPECT_EQ(reason_of([&] { kr::getArgumentAtIndex_to_(inv, index, &value); }), expected);
  }
  EXPECT_EQ(reason_of([&] { kr::getReturnValue_(inv, &value); }),
            "***invalid return type encoding in getArgumentAtIndex:to: 'v'");
  EXPECT_EQ(reason_of([&] { kr::setArgumentAtIndex_to_(inv, -1, &value); }),
            "***invalid return type encoding in setArgumentAtIndex:to: 'v'");
  id frameless = kr::autorelease(kr::alloc(KR_CLASS(KRInvocation)));
  EXPECT_EQ(reason_of([&] { kr::setTarget_(frameless, nil); }), "no frame yet");
  EXPECT_EQ(reason_of([&] { kr::setSelector_(frameless, nullptr); }), "no frame yet");
  EXPECT_EQ(reason_of([&] { kr::getArgumentAtIndex_to_(frameless, 0, &value); }), "no frame yet");
  char frame[12] = {};
  EXPECT_EQ(reason_of([&] { kr::setArgumentFrame_(inv, frame); }), "no selector in argument frame!");
}

TEST_F(InvocationTest, ArgumentsAndTheTargetAreNotRetainedButAnObjectResultIs) {
  id echo = kr::new_(KR_CLASS(TEcho));
  id value = kr::new_(KR_CLASS(KRObject));
  id inv = kr::retain(kr::invocationWithMethodSignature_(
      KR_CLASS(KRInvocation), kr::methodSignatureForSelector_(echo, ttest::echoSelector("Object"))));
  kr::setTarget_(inv, echo);
  kr::setSelector_(inv, ttest::echoSelector("Object"));
  kr::setArgumentAtIndex_to_(inv, 2, &value);
  EXPECT_EQ(kr::retainCount(value), 1u);
  EXPECT_EQ(kr::retainCount(echo), 1u);
  kr::invoke(inv);
  EXPECT_EQ(kr::retainCount(value), 2u);
  EXPECT_EQ(kr::target(inv), echo);
  kr::release(inv);
  kr::release(pool);
  pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  EXPECT_EQ(kr::retainCount(value), 1u);
  // Setting the result autoreleases the one held before.
  id inv2 = invocation("@8@0:4");
  kr::setReturnValue_(inv2, &value);
  kr::setReturnValue_(inv2, &echo);
  EXPECT_EQ(kr::retainCount(value), 2u);  // until the pool goes
  id back = nil;
  kr::getReturnValue_(inv2, &back);
  EXPECT_EQ(back, echo);
  kr::release(pool);
  pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  EXPECT_EQ(kr::retainCount(value), 1u);
  kr::release(value);
  kr::release(echo);
}

TEST_F(InvocationTest, MixedArgumentsKeepTheirWidths) {
  id echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  SEL sel = sel_registerName("mix:short:float:longLong:double:unsignedChar:selector:text:three:");
  id inv = kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation), kr::methodSignatureForSelector_(echo, sel));
  kr::setSelector_(inv, sel);
  char c = -3;
  short s = 300;
  float f = 0.5f;
  long long q = 1LL << 40;
  double d = 0.25;
  unsigned char uc = 200;
  SEL any = sel_registerName("count");
  const char *text = "four";
  S3 three = {{0, 0, 9}};
  const void *args[] = {&c, &s, &f, &q, &d, &uc, &any, &text, &three};
  for (int i = 0; i < 9; i++) kr::setArgumentAtIndex_to_(inv, i + 2, args[i]);
  kr::invokeWithTarget_(inv, echo);
  double r = 0;
  kr::getReturnValue_(inv, &r);
  EXPECT_EQ(r, -3 + 300 + 0.5 + double(1LL << 40) + 0.25 + 200 + 1000 + 4 + 9);
}

void raise_platform(TEcho *, SEL) { KRRaisePlatformError(123456, "gone", nullptr); }
int raise_library(TEcho *, SEL) { KRRaise(KRRangeException, KRSTR("*** out of range")); }
int answer(TEcho *, SEL) { return 42; }

TEST_F(InvocationTest, FailuresInsideTheMethodReachTheCallerAndLeaveTheInvocationAsItWas) {
  class_addMethod(KR_CLASS(TEcho), "failOnPlatform", raise_platform);
  class_addMethod(KR_CLASS(TEcho), "failInLibrary", raise_library);
  class_addMethod(KR_CLASS(TEcho), "answer", answer);
  id echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  id other = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  id inv = invocation("i8@0:4");
  kr::setTarget_(inv, echo);
  kr::setSelector_(inv, sel_registerName("answer"));
  kr::invokeWithTarget_(inv, other);
  int r = 0;
  kr::getReturnValue_(inv, &r);
  EXPECT_EQ(r, 42);

  kr::setSelector_(inv, sel_registerName("failOnPlatform"));
  int code = 0;
  const void *data = nullptr;
  KR_DURING
    kr::invokeWithTarget_(inv, other);
  KR_HANDLER
    code = localErrorCode;
    data = localErrorData1;
  KR_ENDHANDLER
  EXPECT_EQ(code, 123456);
  EXPECT_STREQ(static_cast<const char *>(data), "gone");
  EXPECT_EQ(kr::target(inv), echo);
  kr::getReturnValue_(inv, &r);
  EXPECT_EQ(r, 42);

  kr::setSelector_(inv, sel_registerName("failInLibrary"));
  EXPECT_EQ(reason_of([&] { kr::invoke(inv); }), "*** out of range");
  EXPECT_EQ(kr::target(inv), echo);
}

TEST_F(InvocationTest, ATargetWhoseMethodDiffersFromTheSignatureWritesNoFurtherThanItsOwnResult) {
  id echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  // The invocation expects an int and passes no argument; the method reads
  // a 16-byte structure and answers one.
  id inv = invocation("i8@0:4");
  kr::setSelector_(inv, ttest::echoSelector("S16"));
  kr::invokeWithTarget_(inv, echo);
  int r = -1;
  kr::getReturnValue_(inv, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(static_cast<TEcho *>(echo)->calls, 1);
}

TEST_F(InvocationTest, StructuresComeBackInRegistersOnlyAtOneTwoFourOrEightBytes) {
  const std::pair<const char *, BOOL> cases[] = {
      {"{S1=c}", YES}, {"{S2=s}", YES}, {"{S3=[3c]}", NO}, {"{S4=i}", YES}, {"{S8=ii}", YES},
      {"{S12=iii}", NO}, {"{S16=dd}", NO}, {"i", NO}, {"q", NO}, {"{?=cd}", NO}};
  for (auto [type, expected] : cases)
    EXPECT_EQ(kr::_isStructInRegisters_(KR_CLASS(KRInvocation), type), expected) << type;
}

TEST_F(InvocationTest, ACStringContainerLivesAsLongAsTheInvocation) {
  id data = kr::dataWithLength_(KR_CLASS(KRMutableData), 4u);
  kr::retain(data);
  id inv = kr::retain(invocation("v12@0:4*8"));
  kr::retainCStringContainer_(inv, data);
  kr::release(pool);
  pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  EXPECT_EQ(kr::retainCount(data), 2u);
  kr::release(inv);
  EXPECT_EQ(kr::retainCount(data), 1u);
  kr::release(data);
  id replaced = kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation), signature("v8@0:4"));
  EXPECT_EQ(objc_msgSend(replaced, sel_registerName("replacementObjectForPortCoder:"), nil), replaced);
}

TEST_F(InvocationTest, LoggingWritesEachStepWhileSwitchedOn) {
  id echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  id relay = ttest::relay(echo);
  kr::_enableLogging_(KR_CLASS(KRInvocation), YES);
  std::string log = ttest::stderr_of([&] { objc_msgSend<int>(relay, ttest::echoSelector("Int"), 0x2a); });
  kr::_enableLogging_(KR_CLASS(KRInvocation), NO);
  char address[16];
  snprintf(address, sizeof address, "0x%x", unsigned(uintptr_t(relay)));
  for (std::string line : {std::string("entering forward:: [") + address + " echoInt:...]",
                           std::string("dispatching forward::[") + address + " echoInt:...]",
                           std::string("dispatchToTarget: return type 'l' value 2a"),
                           std::string("returning forward::[") + address + " echoInt:...] value of type 'l' 2a"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
  std::string quiet = ttest::stderr_of([&] { objc_msgSend<int>(relay, ttest::echoSelector("Int"), 1); });
  EXPECT_EQ(quiet, "");
}

}  // namespace
