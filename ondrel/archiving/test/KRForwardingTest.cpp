#include <limits.h>

#include <string>

#include "KRInvocationTestSupport.h"
#include "ondrel/runtime/test/KRTestSupport.h"

namespace {

// Comparing bytes serves structures, which have no equality operator here, and also catches a
// changed bit pattern in numbers that would compare equal, such as 0.0 and -0.0.
template <class T> bool same_bytes(const T &a, const T &b) { return memcmp(&a, &b, sizeof a) == 0; }

// Sends echo<kind>: to `receiver` as a typed message and through a raw
// argument frame; both must answer `value` unchanged.
template <class T> void expect_echoed(id receiver, const char *kind, T value) {
  SCOPED_TRACE(kind);
  SEL sel = ttest::echoSelector(kind);
  T typed = objc_msgSend<T>(receiver, sel, value);
  EXPECT_TRUE(same_bytes(typed, value));
  // The frame is laid out as the method would find it, receiver and selector first and then the
  // value, with its size worked out from T.
  alignas(8) char frame[objc_detail::frame_size<T>()];
  objc_detail::pack_frame(frame, receiver, sel, value);
  // A result smaller than 8 bytes still gets an 8-byte buffer. Just sizeof(T) bytes are compared,
  // so whatever lands in the rest does not matter.
  alignas(8) unsigned char result[sizeof(T) < 8 ? 8 : sizeof(T)] = {};
  objc_msgSendvInto(receiver, sel, sizeof frame, frame, result);
  EXPECT_EQ(memcmp(result, &value, sizeof(T)), 0);
}

void expect_every_kind_passes(id receiver) {
  int local = 0;
  // The receiver is itself the argument, so a forwarder that swapped its own address for its
  // target's in the arguments would be caught.
  expect_echoed<id>(receiver, "Object", receiver);
  expect_echoed<Class>(receiver, "Class", KR_CLASS(TEcho));
  expect_echoed<char>(receiver, "Char", -7);
  // The integers sit near the ends of their ranges, so a wrong sign extension shows: 250 read as a
  // signed char would be -6. The long long values use both 32-bit halves, which catches a lost
  // upper half.
  expect_echoed<unsigned char>(receiver, "UnsignedChar", 250);
  expect_echoed<short>(receiver, "Short", -30000);
  expect_echoed<unsigned short>(receiver, "UnsignedShort", 65000);
  expect_echoed<int>(receiver, "Int", INT_MIN);
  expect_echoed<unsigned>(receiver, "Unsigned", 4000000000u);
  expect_echoed<long>(receiver, "Long", -123456789L);
  expect_echoed<long long>(receiver, "LongLong", -0x123456789abLL);
  expect_echoed<unsigned long long>(receiver, "UnsignedLongLong", 0xfedcba9876543210ULL);
  expect_echoed<float>(receiver, "Float", 1.25f);
  expect_echoed<double>(receiver, "Double", -2.5e300);
  expect_echoed<SEL>(receiver, "Selector", sel_registerName("count"));
  expect_echoed<const char *>(receiver, "CString", "text");
  expect_echoed<void *>(receiver, "Pointer", &local);
  expect_echoed<S1>(receiver, "S1", S1{'x'});
  expect_echoed<S2>(receiver, "S2", S2{-2});
  expect_echoed<S3>(receiver, "S3", S3{{1, 2, 3}});
  expect_echoed<S4>(receiver, "S4", S4{44});
  expect_echoed<S8>(receiver, "S8", S8{8, -8});
  expect_echoed<S12>(receiver, "S12", S12{1, 2, 3});
  expect_echoed<S16>(receiver, "S16", S16{0.5, -1.5});
  // One message mixes sizes and alignments, so an argument at a wrong offset spoils the sum. The
  // terms below follow the argument order: the selector counts as 1000, the text as its length 4
  // and the structure as its 9. All parts are exact in a double, so the comparison can be exact
  // too.
  double mixed = objc_msgSend<double>(receiver,
      sel_registerName("mix:short:float:longLong:double:unsignedChar:selector:text:three:"), char(-3), short(300),
      0.5f, 1LL << 40, 0.25, static_cast<unsigned char>(200), sel_registerName("count"), "four", S3{{0, 0, 9}});
  EXPECT_EQ(mixed, -3 + 300 + 0.5 + double(1LL << 40) + 0.25 + 200 + 1000 + 4 + 9);
}

using ForwardingTest = InvocationTest;

TEST_F(ForwardingTest, AStandInOnTheProxyRootPassesEveryKindUnchanged) {
  id echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  expect_every_kind_passes(ttest::standIn(echo));
  // 23 kinds sent twice each make 46 calls, and the mixed message makes 47; a lost or repeated
  // delivery changes the count.
  EXPECT_EQ(static_cast<TEcho *>(echo)->calls, 47);
}

TEST_F(ForwardingTest, ARelayOnTheRootObjectPassesEveryKindUnchanged) {
  id echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  expect_every_kind_passes(ttest::relay(echo));
  // Forwarding through two stand-ins in a row.
  expect_every_kind_passes(ttest::standIn(ttest::relay(echo)));
}

TEST_F(ForwardingTest, AMessageNobodyAnswersRaisesAsUnrecognized) {
  id obj = kr::autorelease(kr::new_(KR_CLASS(KRObject)));
  EXPECT_EQ(reason_of([&] { objc_msgSend<void>(obj, sel_registerName("noSuchMessage")); }),
            "*** KRObject doesNotRecognizeSelector: -noSuchMessage");
  // The relay passes the unknown message on, so the error names KRObject, the class of the object
  // behind it, and not the relay's own class.
  id relay = ttest::relay(obj);
  EXPECT_EQ(reason_of([&] { objc_msgSend<void>(relay, sel_registerName("noSuchMessage")); }),
            "*** KRObject doesNotRecognizeSelector: -noSuchMessage");
}

TEST_F(ForwardingTest, TheProxyRootRaisesItsOwnTexts) {
  id plain = kr::autorelease(kr::alloc(KR_CLASS(KRProxy)));
  // The signature is asked for before anything is forwarded, so an ordinary message to a bare
  // proxy fails there. The other two texts are reached by calling those methods directly.
  EXPECT_EQ(reason_of([&] { objc_msgSend<void>(plain, sel_registerName("count")); }),
            "*** -[KRProxy methodSignatureForSelector:] called!");
  EXPECT_EQ(reason_of([&] { kr::forwardInvocation_(plain, nil); }), "*** -[KRProxy forwardInvocation:] called!");
  EXPECT_EQ(reason_of([&] { kr::doesNotRecognizeSelector_(plain, sel_registerName("count")); }),
            "*** -[KRProxy doesNotRecognizeSelector:count] called!");
}

TEST_F(ForwardingTest, TheProxyRootAnswersIdentityCountingAndDescriptionItself) {
  id echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  // Allocated directly so that the test holds the one reference and can follow the count from 1 to
  // 2 and back.
  id p = kr::alloc(KR_CLASS(TStandIn));
  static_cast<TStandIn *>(p)->target = echo;
  EXPECT_EQ(kr::retainCount(p), 1u);
  kr::retain(p);
  EXPECT_EQ(kr::retainCount(p), 2u);
  kr::release(p);
  EXPECT_EQ(kr::retainCount(p), 1u);
  EXPECT_EQ(kr::class_(p), KR_CLASS(TStandIn));
  EXPECT_EQ(kr::superclass(p), KR_CLASS(KRProxy));
  EXPECT_EQ(kr::self(p), p);
  EXPECT_TRUE(kr::isEqual_(p, p));
  // Identity is decided by the proxy itself: it equals itself but not the object it stands in for.
  EXPECT_FALSE(kr::isEqual_(p, echo));
  // The hash comes from the proxy's own address without its two lowest bits; an address of 0x1000
  // gives 0x400.
  EXPECT_EQ(kr::hash(p), unsigned(uintptr_t(p)) >> 2);
  EXPECT_EQ(kr::zone(p), KRZoneFromPtr(p));
  EXPECT_TRUE(objc_msgSend<BOOL>(p, sel_registerName("isProxy")));
  char expected[64];
  snprintf(expected, sizeof expected, "<TStandIn: 0x%x>", unsigned(uintptr_t(p)));
  EXPECT_STREQ(kr::cString(kr::description(p)), expected);
  // perform goes on to the echo although the proxy answers the perform message itself.
  EXPECT_EQ(kr::perform_withObject_(p, ttest::echoSelector("Object"), echo), echo);
  EXPECT_EQ(kr::class_(KR_CLASS(TStandIn)), KR_CLASS(TStandIn));
  EXPECT_EQ(kr::retainCount(KR_CLASS(TStandIn)), 1u);
  kr::autorelease(p);  // freed with the pool
  KRZone *zone = KRCreateZone(4096, 4096, YES);
  id inZone = kr::allocWithZone_(KR_CLASS(TStandIn), zone);
  EXPECT_EQ(kr::zone(inZone), zone);
  // The object is given up before the zone it was allocated from.
  kr::release(inZone);
  KRRecycleZone(zone);
}

TEST_F(ForwardingTest, ClassTestsOfAProxyAreAnsweredByTheObjectStoodInFor) {
  id echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  id p = ttest::standIn(echo);
  EXPECT_TRUE(kr::isKindOfClass_(p, KR_CLASS(KRObject)));
  EXPECT_TRUE(kr::isKindOfClass_(p, KR_CLASS(TEcho)));
  // The proxy's real superclass is KRProxy, yet this is false, because the question is forwarded
  // and the echo descends from KRObject.
  EXPECT_FALSE(kr::isKindOfClass_(p, KR_CLASS(KRProxy)));
  EXPECT_TRUE(kr::isMemberOfClass_(p, KR_CLASS(TEcho)));
  EXPECT_FALSE(kr::isMemberOfClass_(p, KR_CLASS(TStandIn)));
  EXPECT_TRUE(kr::respondsToSelector_(p, ttest::echoSelector("Int")));
  EXPECT_FALSE(kr::respondsToSelector_(p, sel_registerName("noSuchMessage")));
  EXPECT_FALSE(kr::conformsToProtocol_(p, nil));
}

TEST_F(ForwardingTest, ABuilderTurnsAMessageIntoAnInvocation) {
  id echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  // The builder does not run the method: it records the message and returns an invocation, so the
  // result is read as an object and not as a double.
  id inv = objc_msgSend(kr::builderForObject_(KR_CLASS(KRInvocationBuilder), echo), ttest::echoSelector("Double"),
                        0.75);
  ASSERT_EQ(kr::class_(inv), KR_CLASS(KRInvocation));
  EXPECT_EQ(kr::target(inv), echo);
  EXPECT_EQ(kr::selector(inv), ttest::echoSelector("Double"));
  double arg = 0;
  // Indexes 0 and 1 are the receiver and the selector, so the first real argument is number 2.
  kr::getArgumentAtIndex_to_(inv, 2, &arg);
  EXPECT_EQ(arg, 0.75);
  kr::invoke(inv);
  double r = 0;
  kr::getReturnValue_(inv, &r);
  EXPECT_EQ(r, 0.75);

  id byClass = objc_msgSend(kr::builderForClass_(KR_CLASS(KRInvocationBuilder), KR_CLASS(KRObject)),
                            sel_registerName("isKindOfClass:"), KR_CLASS(TEcho));
  // A class gives just the signature, so the invocation has no target until one is set.
  EXPECT_EQ(kr::target(byClass), nil);
  EXPECT_EQ(reason_of([] {
              objc_msgSend(kr::builderForClass_(KR_CLASS(KRInvocationBuilder), KR_CLASS(KRObject)),
                           sel_registerName("noSuchMessage"));
            }),
            "target does not implement method");
}

}  // namespace

namespace {

TEST_F(ForwardingTest, ASenderThatDisagreesWithTheSignatureGetsNoBytesBeyondItsOwn) {
  id echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  id relay = ttest::relay(echo);
  // The method reads a double; the sender packed none.
  EXPECT_EQ(objc_msgSend<double>(relay, ttest::echoSelector("Double")), 0.0);
  // The result is a 16-byte structure; the sender has room for 8.
  S8 small = objc_msgSend<S8>(relay, ttest::echoSelector("S16"), S16{0.5, -1.5});
  double first;
  memcpy(&first, &small, 8);
  EXPECT_EQ(first, 0.5);
  // The same through a raw send with a frame shorter than the method's.
  alignas(8) char frame[8];
  // Starts at 7 so that the 0.0 expected below shows that a result was written.
  alignas(8) double result = 7;
  objc_msgSendvSized(echo, ttest::echoSelector("Double"), sizeof frame, frame, &result, sizeof result);
  EXPECT_EQ(result, 0.0);
}

}  // namespace
