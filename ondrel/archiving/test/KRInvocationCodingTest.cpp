/*
 * Sends invocations through a small coder and back, as a remote call would. Encoding appends typed
 * items to one shared wire and decoding takes them off at a shared cursor, so both must be reset
 * before the wire is used in the other direction. A request is encoded, decoded into a second
 * invocation and invoked there; the reply then travels the same way into the first invocation.
 * Other tests damage single items or pass types that do not fit, and expect an error.
 */
#include <functional>
#include <string>
#include <vector>

#include "KRInvocationTestSupport.h"
#include "platform/kx/KXHashTable.h"

namespace {

// The coding messages (declared here as well as with the coder classes).
KR_MESSAGE(void, encodeWithCoder_, id);
KR_MESSAGE(id, initWithCoder_, id);

// A transport coder as a remote-message connection has one: values go onto
// a wire of typed items; a C string comes back as a selector or an interned
// string when read with ":" or "%"; a pointer carries what it points at.
// Reading past the wire or a value of another size raises.
struct Item {
  char type;
  std::string bytes;
  // Tells a null string from an empty one, as both have no bytes.
  bool null;
};
std::vector<Item> wire;
size_t cursor;

struct TWireCoder : KRObject {};

// Steps over direction marks such as o, N and n, so N^i is handled as ^i.
const char *unqualified(const char *t) {
  while (kr_types::is_qualifier(*t)) t++;
  return t;
}
unsigned size_of(const char *t) {
  unsigned size = 0;
  // Advances the local copy of t past one type; the caller's pointer stays where it was.
  _KRSizeAndAlign(&t, &size, nullptr);
  return size;
}

void put(char type, const void *bytes, unsigned size) {
  wire.push_back({type, std::string(static_cast<const char *>(bytes), size), false});
}

void Wire_encode(TWireCoder *, SEL, const char *type, const void *at) {
  const char *t = unqualified(type);
  switch (*t) {
    // All three kinds go out as text under the one tag *, since a selector's address means nothing
    // to a receiver. The type used for reading decides what the text turns into.
    case '*': case '%': case ':': {
      const char *s;
      // Pointers are four bytes here, and memcpy avoids any assumption about the alignment of the
      // argument.
      memcpy(&s, at, 4);
      if (*t == ':' && s) s = sel_getName(reinterpret_cast<SEL>(const_cast<char *>(s)));
      wire.push_back({'*', s ? s : "", !s});
      return;
    }
    // Sends what the pointer refers to and not the address: for ^i, the four bytes of the int.
    case '^': {
      const void *p;
      memcpy(&p, at, 4);
      put('^', p, size_of(t + 1));
      return;
    }
    // Objects land here too and travel as their bare address, which works because both ends share
    // one process.
    default: put(*t, at, size_of(t));
  }
}

const Item &take() {
  // Checked before the cursor moves, so a failed read leaves it at the end of the wire and not
  // beyond.
  if (cursor >= wire.size()) KRRaise(KRInvalidArgumentException, KRSTR("*** wire exhausted"));
  return wire[cursor++];
}

void copy_checked(const Item &item, void *to, unsigned size) {
  // The size must match exactly. A short item would leave part of the target unset, and a long one
  // would write past it.
  if (item.bytes.size() != size)
    KRRaise(KRInvalidArgumentException, KRSTR("*** wire holds %u bytes where %u are read"),
            unsigned(item.bytes.size()), size);
  memcpy(to, item.bytes.data(), size);
}

void Wire_decode(TWireCoder *, SEL, const char *type, void *at) {
  const char *t = unqualified(type);
  const Item &item = take();
  switch (*t) {
    case '*': case '%': case ':': {
      if (item.type != '*') KRRaise(KRInvalidArgumentException, KRSTR("*** no string on the wire"));
      const void *v = nullptr;
      // A null item becomes a null pointer. Other text is registered or interned, so the result
      // does not point into the wire and outlives a clear.
      if (!item.null) {
        if (*t == ':') v = sel_registerName(item.bytes.c_str());
        else v = KXUniqueString(item.bytes.c_str());
      }
      memcpy(at, &v, 4);
      return;
    }
    case '^': {
      void *p;
      // The slot must already hold a pointer to usable memory: the value is written through it and
      // the pointer itself is left alone.
      memcpy(&p, at, 4);
      copy_checked(item, p, size_of(t + 1));
      // An object reached through a pointer is handed over owned, like one decoded directly.
      if (t[1] == '@') kr::retain(*static_cast<id *>(p));
      return;
    }
    case '@':
      copy_checked(item, at, 4);
      kr::retain(*static_cast<id *>(at));  // decoded objects come owned
      return;
    default: copy_checked(item, at, size_of(t));
  }
}
void Wire_setObjectBeingDecoded(TWireCoder *, SEL, id) {}

// The double is cut to an int and the object adds 100 when present, so each argument leaves its
// own mark on the sum: 5, 2.5, an object and "abc" give 5 + 2 + 100 + 3 = 110.
int add(TEcho *self, SEL, int a, double b, id c, const char *text) {
  self->calls++;
  return a + int(b) + (c ? 100 : 0) + int(strlen(text));
}
// Writes through in as well, so that a reply which wrongly carried it back would change the
// sender's value.
void fill(TEcho *, SEL, int *out, int *inout, double *in) { *out = 7, *inout += 1, *in = -1; }

}  // namespace

KR_DEFINE_CLASS(TWireCoder, KRObject,
    KR_METHOD("encodeValueOfObjCType:at:", Wire_encode),
    KR_METHOD("decodeValueOfObjCType:at:", Wire_decode),
    KR_METHOD("setObjectBeingDecoded:", Wire_setObjectBeingDecoded));
KR_DEFINE_CATEGORY(TEcho, Transported,
    KR_METHOD("add:to:with:text:", add),
    KR_METHOD("fill:inout:in:", fill));

namespace {

class InvocationCodingTest : public InvocationTest {
 protected:
  void SetUp() override {
    // The base comes first, as the autoreleased objects below need its pool.
    InvocationTest::SetUp();
    wire.clear();
    cursor = 0;
    coder = kr::autorelease(kr::new_(KR_CLASS(TWireCoder)));
    echo = kr::autorelease(kr::new_(KR_CLASS(TEcho)));
  }
  id received() { return kr::autorelease(initWithCoder_(kr::alloc(KR_CLASS(KRInvocation)), coder)); }
  // Takes the signature from written types and not from a method, which lets a test state
  // direction marks and mismatches freely.
  id request(const char *types, SEL sel) {
    id inv = kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation),
                                                kr::signatureWithObjCTypes_(KR_CLASS(KRMethodSignature), types));
    kr::setSelector_(inv, sel);
    return inv;
  }
  id coder = nil, echo = nil;
};

TEST_F(InvocationCodingTest, ARequestAndItsReplyTravelThroughTheCoder) {
  SEL sel = sel_registerName("add:to:with:text:");
  id inv = kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation), kr::methodSignatureForSelector_(echo, sel));
  kr::setSelector_(inv, sel);
  int a = 5;
  double b = 2.5;
  id c = echo;
  const char *text = "abc";
  kr::setArgumentAtIndex_to_(inv, 2, &a);
  kr::setArgumentAtIndex_to_(inv, 3, &b);
  kr::setArgumentAtIndex_to_(inv, 4, &c);
  kr::setArgumentAtIndex_to_(inv, 5, &text);
  encodeWithCoder_(inv, coder);
  ASSERT_EQ(wire.size(), 8u);  // count, selector, types, kind, four arguments
  EXPECT_EQ(wire[1].bytes, "add:to:with:text:");

  id there = received();
  EXPECT_EQ(kr::selector(there), sel);
  // Everything sent has been read; a leftover item would mean that the two sides disagree on the
  // format.
  EXPECT_EQ(cursor, wire.size());
  // The target is not among the eight items, so the receiving side has to name one.
  kr::invokeWithTarget_(there, echo);
  wire.clear();
  cursor = 0;
  kr::encodeMethodRetWith_(there, coder);
  kr::decodeMethodRetWith_(inv, coder);
  int r = 0;
  kr::getReturnValue_(inv, &r);
  EXPECT_EQ(r, 5 + 2 + 100 + 3);
  // The sender's invocation was never invoked: its result came over the wire.
  EXPECT_EQ(static_cast<TEcho *>(echo)->calls, 1);
}

TEST_F(InvocationCodingTest, ObjectsAndStructuresComeBackOwnedByTheInvocation) {
  id value = kr::new_(KR_CLASS(KRObject));
  for (const char *kind : {"Object", "S12"}) {
    SCOPED_TRACE(kind);
    SEL sel = ttest::echoSelector(kind);
    // Held by the test so that its release at the end of the round happens at a known point.
    id inv = kr::retain(
        kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation), kr::methodSignatureForSelector_(echo, sel)));
    kr::setSelector_(inv, sel);
    S12 s = {1, 2, 3};
    if (*kind == 'O') kr::setArgumentAtIndex_to_(inv, 2, &value);
    else kr::setArgumentAtIndex_to_(inv, 2, &s);
    wire.clear();
    cursor = 0;
    encodeWithCoder_(inv, coder);
    id there = received();
    kr::invokeWithTarget_(there, echo);
    wire.clear();
    cursor = 0;
    kr::encodeMethodRetWith_(there, coder);
    kr::decodeMethodRetWith_(inv, coder);
    if (*kind == 'O') {
      id back = nil;
      kr::getReturnValue_(inv, &back);
      EXPECT_EQ(back, value);
    } else {
      S12 back = {};
      kr::getReturnValue_(inv, &back);
      EXPECT_EQ(memcmp(&back, &s, sizeof s), 0);
    }
    kr::release(inv);
  }
  // Every reference the decoding made is given back with the pool.
  kr::release(pool);
  pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  // Just the reference from new_ is left; a missing release in the decoding would show as a higher
  // count.
  EXPECT_EQ(kr::retainCount(value), 1u);
  kr::release(value);
}

TEST_F(InvocationCodingTest, PointerArgumentsCarryWhatTheMethodWroteBack) {
  // The marks set the direction of each pointer: o is out, N is inout and n is in.
  id inv = request("v20@0:4o^i8N^i12n^d16", sel_registerName("fill:inout:in:"));
  int out = 0, inout = 10;
  double in = 3.5;
  int *pout = &out, *pinout = &inout;
  double *pin = &in;
  // Each argument is itself a pointer, so the address of the pointer variable is passed.
  kr::setArgumentAtIndex_to_(inv, 2, &pout);
  kr::setArgumentAtIndex_to_(inv, 3, &pinout);
  kr::setArgumentAtIndex_to_(inv, 4, &pin);
  encodeWithCoder_(inv, coder);
  // Four leading items, then the inout and in values.
  EXPECT_EQ(wire.size(), 6u);  // the out argument is not sent
  id there = received();
  kr::invokeWithTarget_(there, echo);
  wire.clear();
  cursor = 0;
  kr::encodeMethodRetWith_(there, coder);
  EXPECT_EQ(wire.size(), 2u);  // out and inout come back, in does not
  kr::decodeMethodRetWith_(inv, coder);
  EXPECT_EQ(out, 7);
  EXPECT_EQ(inout, 11);
  // The receiver wrote -1 to its own copy, and the sender's value is untouched.
  EXPECT_EQ(in, 3.5);
}

TEST_F(InvocationCodingTest, CountsKindsAndLengthsThatDoNotMatchRaise) {
  id inv = request("i16@0:4i8d12", sel_registerName("pair:"));
  int i = 1;
  double d = 2;
  kr::setArgumentAtIndex_to_(inv, 2, &i);
  kr::setArgumentAtIndex_to_(inv, 3, &d);
  encodeWithCoder_(inv, coder);
  // Each case starts again from this intact copy, so one damage cannot hide another. The items are
  // count, selector, types and kind at 0 to 3, the int at 4 and the double at 5.
  const std::vector<Item> good = wire;
  struct Case {
    const char *what;
    std::function<void()> spoil;
    const char *reason;
  };
  const Case cases[] = {
      {"count", [] { unsigned n = 5; wire[0].bytes.assign(reinterpret_cast<char *>(&n), 4); },
       "pair: incompatible method params: nargs 5 want 4\n"},
      {"kind", [] { int k = '{'; wire[3].bytes.assign(reinterpret_cast<char *>(&k), 4); },
       "*** return type '{' does not match method types i16@0:4i8d12\n"},
      {"types", [] { wire[2].bytes = "i16@0:4i8{?=i"; }, "*** incomplete type in method types i16@0:4i8{?=i"},
      {"short wire", [] { wire.pop_back(); }, "*** wire exhausted"},
      {"short value", [] { wire[5].bytes.resize(4); }, "*** wire holds 4 bytes where 8 are read"},
      {"no selector", [] { wire[1].null = true; }, "*** invocation without selector\n"},
  };
  for (const Case &c : cases) {
    wire = good;
    cursor = 0;
    c.spoil();
    EXPECT_EQ(reason_of([&] { received(); }), c.reason) << c.what;
    // Even a failing read must not have moved past the end of the wire.
    EXPECT_LE(cursor, wire.size());
  }
}

TEST_F(InvocationCodingTest, OutParametersMustBePointers) {
  // The out mark is checked while the request is encoded and the inout mark while the reply is;
  // each text quotes the types from the offending argument on.
  EXPECT_EQ(reason_of([&] { encodeWithCoder_(request("v12@0:4oi8", sel_registerName("x:")), coder); }),
            "bad out parameter (not a pointer) oi8\n");
  EXPECT_EQ(reason_of([&] { kr::encodeMethodRetWith_(request("v12@0:4Ni8", sel_registerName("x:")), coder); }),
            "bad out/inout parameter type: Ni8\n");
}

}  // namespace
