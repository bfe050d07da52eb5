// Messages without a method become forward:: with an i386 argument frame;
// argument frames can also be sent directly.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "platform/objc/objc-class.h"
#include "platform/objc/objc-msg.h"

// Checks both ways a message travels as raw argument bytes: a typed send that finds no method is
// packed into a frame and handed to `forward::`, and a hand-packed frame is sent through
// `objc_msgSendv`. The fixture allocates one forwarder per test; its `forward::` saves the
// selector and leading frame bytes in the object, then answers according to the selector's name.
// The tests read those saved fields after the send, or compare the result that came back.
struct TForwarder : objc_object {
  SEL lastSelector;
  // A copy, because a typed send builds its frame in a local buffer that is gone once the send
  // returns.
  char frame[64];
};
struct TPair {
  double a;
  int b;
};
// Must come before the class definition below, whose type string for `makePair:` needs it:
// "{TPair=di}12@0:4i8".
template <> struct objc_struct_encoding<TPair> {
  static constexpr const char *value = "{TPair=di}";
};

namespace {

id TForwarder_alloc(Class self, SEL) { return _zoneAlloc(self, 0, nullptr); }

// Records the frame; answers by the selector's name, using the result
// storage for results that are not objects.
id TForwarder_forward(TForwarder *self, SEL, SEL sel, marg_list frame) {
  self->lastSelector = sel;
  std::string name = sel_getName(sel);
  // The forwarder knows the frame's size from the message it expects.
  memcpy(self->frame, frame, name == "note:flag:ratio:" ? 20 : 8);
  unsigned size = 0;
  // Null for void and for integer or pointer results of up to four bytes; those that fit travel
  // back as the returned id instead.
  void *result = objc_forwardResult(&size);
  if (name == "twice:") {
    int v;
    memcpy(&v, frame + 8, 4);
    return reinterpret_cast<id>(uintptr_t(v * 2));
  }
  if (name == "ratio:over:" && result && size == sizeof(double)) {
    double a, b;
    memcpy(&a, frame + 8, 8);
    memcpy(&b, frame + 16, 8);
    double r = a / b;
    memcpy(result, &r, sizeof r);
  }
  if (name == "pair" && result && size == sizeof(TPair)) {
    TPair p = {2.5, 7};
    memcpy(result, &p, sizeof p);
  }
  return nullptr;
}

// The mixed widths give slots at 8, 12, 16, 20 and 28, so the frame ends at 32.
int TForwarder_sum(TForwarder *, SEL, char a, short b, int c, double d, float e) {
  return a + b + c + int(d) + int(e);
}
TPair TForwarder_makePair(TForwarder *, SEL, int b) { return {b / 2.0, b}; }

}  // namespace

KR_DEFINE_ROOT_CLASS(TForwarder, KR_CLASS_METHOD("alloc", TForwarder_alloc),
                     KR_METHOD("forward::", TForwarder_forward), KR_METHOD("sum:::::", TForwarder_sum),
                     KR_METHOD("makePair:", TForwarder_makePair));

namespace {

class Forwarding : public ::testing::Test {
 protected:
  void SetUp() override { obj = reinterpret_cast<TForwarder *>(objc_msgSend(objc_getClass("TForwarder"), sel_registerName("alloc"))); }
  void TearDown() override { _dealloc(obj); }
  TForwarder *obj = nullptr;
};

TEST_F(Forwarding, UnknownMessageArrivesWithAnI386Frame) {
  SEL sel = sel_registerName("note:flag:ratio:");
  // The casts choose the packed types: a plain 0.25 would be a double and take eight bytes instead
  // of four.
  objc_msgSend<void>(obj, sel, 0x11223344, char(-2), 0.25f);
  EXPECT_EQ(obj->lastSelector, sel);
  id self;
  SEL op;
  memcpy(&self, obj->frame, 4);
  memcpy(&op, obj->frame + 4, 4);
  EXPECT_EQ(self, obj);
  EXPECT_EQ(op, sel) << "the selector sits at offset 4";
  int i;
  memcpy(&i, obj->frame + 8, 4);
  EXPECT_EQ(i, 0x11223344);
  int c;
  memcpy(&c, obj->frame + 12, 4);
  EXPECT_EQ(c, -2) << "a char argument fills its slot as an i386 caller pushes it";
  float f;
  memcpy(&f, obj->frame + 16, 4);
  EXPECT_EQ(f, 0.25f) << "a float stays a float in its slot";
}

TEST_F(Forwarding, ResultsOfEveryKindComeBack) {
  EXPECT_EQ(objc_msgSend<int>(obj, sel_registerName("twice:"), 21), 42);
  EXPECT_DOUBLE_EQ(objc_msgSend<double>(obj, sel_registerName("ratio:over:"), 3.0, 4.0), 0.75);
  TPair p = objc_msgSend<TPair>(obj, sel_registerName("pair"));
  EXPECT_EQ(p.a, 2.5);
  EXPECT_EQ(p.b, 7);
}

TEST_F(Forwarding, FrameSendReachesTheMethod) {
  SEL sel = sel_registerName("sum:::::");
  objc_method *m = class_getInstanceMethod(obj->isa, sel);
  ASSERT_NE(m, nullptr);
  alignas(8) char frame[64];
  // Each argument fills a different decimal digit of 54321, so a misread slot shows in the sum.
  objc_detail::pack_frame(frame, obj, sel, char(1), short(20), 300, 4000.0, 50000.0f);
  ASSERT_EQ(method_getSizeOfArguments(m), 32u);
  id r = objc_msgSendv(obj, sel, method_getSizeOfArguments(m), frame);
  EXPECT_EQ(int(uintptr_t(r)), 54321);

  SEL make = sel_registerName("makePair:");
  objc_detail::pack_frame(frame, obj, make, 9);
  TPair p = {};
  // A structure does not fit the id that `objc_msgSendv` answers, so the result goes to a buffer.
  // The size 12 is 8 for receiver and selector plus one int.
  objc_msgSendvInto(obj, make, 12, frame, &p);
  EXPECT_EQ(p.a, 4.5);
  EXPECT_EQ(p.b, 9);
}

TEST_F(Forwarding, FrameSendWithoutMethodForwardsTheSameFrame) {
  SEL sel = sel_registerName("twice:");
  alignas(8) char frame[12];
  objc_detail::pack_frame(frame, obj, sel, 8);
  EXPECT_EQ(int(uintptr_t(objc_msgSendv(obj, sel, 12, frame))), 16);
  EXPECT_EQ(obj->lastSelector, sel);
}

}  // namespace
