// The root object's own operations and its failure texts.
#include "KRTestSupport.h"
#include "platform/kx/KXStream.h"

struct TShape : KRObject {};
// Adds no fields and has no declared tag, so the tests reach the class by name through
// objc_getClass.
struct TSquare : TShape {};
struct TAbstractText : KRString {};  // a string subclass missing the primitives
KR_DECLARE_CLASS(TShape);

namespace {
// The two classes answer 0 and 4, so a result of 4 shows that the subclass's method was found
// first.
int TShape_sides(TShape *, SEL) { return 0; }
int TSquare_sides(TSquare *, SEL) { return 4; }
id TShape_category_name(TShape *, SEL) { return KRSTR("shape"); }
}  // namespace

KR_DEFINE_CLASS(TShape, KRObject, KR_METHOD("sides", TShape_sides));
KR_DEFINE_CLASS(TSquare, TShape, KR_METHOD("sides", TSquare_sides));
// Defines no methods, so what KRString leaves abstract stays abstract here.
KR_DEFINE_CLASS(TAbstractText, KRString);
// Adds -name to TShape only; TSquare finds it through its superclass.
KR_DEFINE_CATEGORY(TShape, Naming, KR_METHOD("name", TShape_category_name));

KR_MESSAGE(int, sides);
KR_MESSAGE(id, name);
KR_MESSAGE(objc_method_description *, instanceMethodDescriptionForSelector_, SEL);

namespace {

// The reason of the exception raised by `f`, or "" when nothing was raised.
template <class F> std::string raised_reason(F f, id *name = nullptr) {
  // Copies the text into a std::string, which does not depend on the exception staying alive. The
  // name is written only when something was raised, so a caller's nil otherwise stays nil.
  std::string reason;
  KR_DURING
    f();
  KR_HANDLER
    reason = kr::cString(kr::exceptionReason(localException));
    if (name) *name = kr::exceptionName(localException);
  KR_ENDHANDLER
  return reason;
}

class RootObject : public InPool {};

// -isKindOfClass: accepts the class itself and its ancestors, -isMemberOfClass: only the exact
// class. -superclass gives the same answer whether an instance or its class is asked.
TEST_F(RootObject, ClassRelations) {
  id sq = kr::autorelease(kr::new_(objc_getClass("TSquare")));
  EXPECT_TRUE(kr::isKindOfClass_(sq, objc_getClass("TSquare")));
  EXPECT_TRUE(kr::isKindOfClass_(sq, objc_getClass("TShape")));
  EXPECT_TRUE(kr::isKindOfClass_(sq, KR_CLASS(KRObject)));
  EXPECT_FALSE(kr::isKindOfClass_(sq, KR_CLASS(KRString)));
  EXPECT_FALSE(kr::isMemberOfClass_(sq, objc_getClass("TShape")));
  EXPECT_TRUE(kr::isMemberOfClass_(sq, objc_getClass("TSquare")));
  EXPECT_EQ(kr::class_(sq), objc_getClass("TSquare"));
  EXPECT_EQ(kr::superclass(sq), objc_getClass("TShape"));
  EXPECT_EQ(kr::superclass(objc_getClass("TSquare")), objc_getClass("TShape"));
  EXPECT_EQ(kr::self(sq), sq);
  EXPECT_EQ(sides(sq), 4);
  EXPECT_STREQ(kr::cString(name(sq)), "shape") << "a category method reaches subclasses";
}

TEST_F(RootObject, HashIsTheAddressShiftedAndEqualityIdentity) {
  id a = kr::autorelease(kr::new_(KR_CLASS(KRObject)));
  id b = kr::autorelease(kr::new_(KR_CLASS(KRObject)));
  // The address is cut to 32 bits and then loses its two lowest bits, so 0x1000 hashes to 0x400.
  EXPECT_EQ(kr::hash(a), unsigned(uintptr_t(a)) >> 2);
  EXPECT_TRUE(kr::isEqual_(a, a));
  EXPECT_FALSE(kr::isEqual_(a, b));
  // -hash of an object at 0x1000 is 0x400: send it to a record made there.
  alignas(16) static char page[0x2000];
  // Rounds up to the next multiple of 0x1000; the array is twice that size, so the result lies
  // inside it. With the array at 0x5010 the sum is 0x600F and the result 0x6000.
  uintptr_t at = (uintptr_t(page) + 0xFFF) & ~uintptr_t(0xFFF);
  auto *fake = reinterpret_cast<KRObject *>(at);
  // The class pointer is what a message needs to find its method, and the hash comes from the
  // address, so the record needs no other setup.
  fake->isa = KR_CLASS(KRObject);
  EXPECT_EQ(kr::hash(fake), unsigned(at) >> 2);
}

TEST_F(RootObject, DescriptionNamesClassAndAddress) {
  id sq = kr::autorelease(kr::new_(objc_getClass("TSquare")));
  char want[64];
  // The description prints the low 32 bits of the address, so the expected text is cut the same
  // way.
  snprintf(want, sizeof want, "<TSquare: 0x%x>", unsigned(uintptr_t(sq)));
  EXPECT_STREQ(kr::cString(kr::description(sq)), want);
  EXPECT_STREQ(kr::cString(kr::description(objc_getClass("TSquare"))), "TSquare");
  EXPECT_STREQ(kr::cString(objc_msgSend(sq, sel_registerName("stringRepresentation"))), want);
}

TEST_F(RootObject, ZonesAndRetainingCopies) {
  KRZone *zone = KRCreateZone(4096, 4096, YES);
  KRSetZoneName(zone, KRSTR("scratch"));
  EXPECT_STREQ(kr::cString(KRZoneName(zone)), "scratch");
  id inZone = kr::allocWithZone_(KR_CLASS(KRObject), zone);
  EXPECT_EQ(kr::zone(inZone), zone);
  id plain = kr::autorelease(kr::new_(KR_CLASS(KRObject)));
  EXPECT_EQ(kr::zone(plain), KRDefaultMallocZone());
  EXPECT_EQ(kr::zone(KRSTR("literal")), KRDefaultMallocZone()) << "static objects answer the default zone";
  KRZone *other = KRCreateZone(0, 0, YES);
  // A null zone, the default zone and the object's own zone all allow a retain in place of a copy;
  // only the different zone refuses.
  EXPECT_TRUE(KRShouldRetainWithZone(inZone, nullptr));
  EXPECT_TRUE(KRShouldRetainWithZone(inZone, KRDefaultMallocZone()));
  EXPECT_TRUE(KRShouldRetainWithZone(inZone, zone));
  EXPECT_FALSE(KRShouldRetainWithZone(inZone, other));
  // The copy lives in the other zone, as a separate object with its own release. It goes before
  // that zone is destroyed below.
  id copy = KRCopyObject(inZone, 0, other);
  EXPECT_EQ(KRZoneFromPtr(copy), other);
  kr::release(copy);
  kr::release(inZone);
  void *block = KRZoneCalloc(zone, 4, 4);
  EXPECT_EQ(KRZoneFromPtr(block), zone);
  // Retires the zone while the block is still in use. The block then belongs to the default zone,
  // so it is freed there and not through the old zone pointer.
  KRRecycleZone(zone);
  EXPECT_EQ(KRZoneFromPtr(block), KRDefaultMallocZone()) << "recycling hands live blocks to the parent";
  KRZoneFree(KRDefaultMallocZone(), block);
  KXDestroyZone(other);
}

TEST_F(RootObject, ResponseAndMethodQueries) {
  Class square = objc_getClass("TSquare");
  id sq = kr::autorelease(kr::new_(square));
  SEL sidesSel = sel_registerName("sides");
  EXPECT_TRUE(kr::respondsToSelector_(sq, sidesSel));
  EXPECT_FALSE(kr::respondsToSelector_(sq, sel_registerName("fly")));
  EXPECT_TRUE(objc_msgSend<BOOL>(square, sel_registerName("instancesRespondToSelector:"), sidesSel));
  EXPECT_TRUE(kr::respondsToSelector_(square, sel_registerName("new"))) << "a class answers for class methods";
  // The size counts the two hidden arguments: 4 bytes for the receiver and 4 for the selector make
  // 8, and one object argument makes 12. An unknown selector answers 0.
  EXPECT_EQ(kr::methodArgSize_(sq, sidesSel), 8u);
  EXPECT_EQ(kr::methodArgSize_(sq, sel_registerName("isKindOfClass:")), 12u);
  EXPECT_EQ(kr::methodArgSize_(sq, sel_registerName("fly")), 0u);
  EXPECT_EQ(kr::methodForSelector_(sq, sidesSel), objc_fn_cast<IMP>(&TSquare_sides));
  auto *d = instanceMethodDescriptionForSelector_(square, sidesSel);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name, sidesSel);
  // The encoding reads: an int result, 8 bytes of arguments, the receiver at offset 0 and the
  // selector at offset 4.
  EXPECT_STREQ(d->types, "i8@0:4");
  EXPECT_EQ(instanceMethodDescriptionForSelector_(square, sel_registerName("fly")), nullptr);
  EXPECT_EQ(objc_msgSend<IMP>(square, sel_registerName("instanceMethodForSelector:"), sidesSel),
            objc_fn_cast<IMP>(&TSquare_sides));
}

TEST_F(RootObject, VersionsAndPerform) {
  Class shape = objc_getClass("TShape");
  objc_msgSend<void>(shape, sel_registerName("setVersion:"), 7);
  EXPECT_EQ(objc_msgSend<int>(shape, sel_registerName("version")), 7);
  id sq = kr::autorelease(kr::new_(objc_getClass("TSquare")));
  EXPECT_EQ(kr::perform_(sq, sel_registerName("self")), sq);
  EXPECT_EQ(kr::perform_withObject_(sq, sel_registerName("replacementObjectForCoder:"), id(nil)), sq);
  // The root object answers the receiver from -initWithCoder: even for a nil coder. The selector
  // has one colon, so the second object is an extra argument.
  EXPECT_EQ(kr::perform_withObject_withObject_(sq, sel_registerName("initWithCoder:"), id(nil), id(nil)), sq);
}

TEST_F(RootObject, PerformWithNullSelectorRaises) {
  id obj = kr::autorelease(kr::new_(KR_CLASS(KRObject)));
  id name = nil;
  // Each of the three forms names itself in its reason, so a copied check with the wrong text
  // would fail here.
  EXPECT_EQ(raised_reason([&] { kr::perform_(obj, nullptr); }, &name), "*** perform: null selector");
  EXPECT_TRUE(kr::isEqualToString_(name, KRInvalidArgumentException));
  EXPECT_EQ(raised_reason([&] { kr::perform_withObject_(obj, nullptr, obj); }), "*** perform:withObject: null selector");
  EXPECT_EQ(raised_reason([&] { kr::perform_withObject_withObject_(obj, nullptr, obj, obj); }),
            "*** perform:withObject:withObject: null selector");
}

TEST_F(RootObject, UnrecognisedSelectorsNameTheirKind) {
  id obj = kr::autorelease(kr::new_(objc_getClass("TSquare")));
  // The sign before the selector tells the kind of receiver: "-" for an instance, "+" for a class.
  EXPECT_EQ(raised_reason([&] { kr::doesNotRecognizeSelector_(obj, sel_registerName("fly")); }),
            "*** TSquare doesNotRecognizeSelector: -fly");
  EXPECT_EQ(raised_reason([&] { kr::doesNotRecognizeSelector_(objc_getClass("TSquare"), sel_registerName("fly")); }),
            "*** TSquare doesNotRecognizeSelector: +fly");
  // A message with no method is forwarded, and the root object's
  // -forwardInvocation: does not recognize it either.
  id name = nil;
  EXPECT_EQ(raised_reason([&] { objc_msgSend(obj, sel_registerName("fly")); }, &name),
            "*** TSquare doesNotRecognizeSelector: -fly");
  EXPECT_TRUE(kr::isEqualToString_(name, KRInvalidArgumentException));
  EXPECT_EQ(raised_reason([&] {
              // The frame stands for the arguments of the selector sent on. No method exists for
              // it, so the frame's contents play no part in the expected text.
              alignas(8) char frame[8];
              objc_msgSend(obj, sel_registerName("performv::"), sel_registerName("fly"), static_cast<char *>(frame));
            }),
            "*** TSquare doesNotRecognizeSelector: -fly");
}

TEST_F(RootObject, AbstractPrimitivesAskForAConcreteImplementation) {
  // +alloc of KRString answers the cluster's placeholder; an instance of the
  // abstract class itself comes only from the allocator.
  id abstract = KRAllocateObject(KR_CLASS(KRString), 0, nullptr);
  // The two texts tell apart an instance of the abstract class itself and an instance of a
  // subclass that lacks a primitive; the second names the method to define.
  EXPECT_EQ(raised_reason([&] { kr::length(abstract); }),
            "*** -length cannot be sent to an abstract object of class KRString: Create an concrete instance!");
  // Undoes KRAllocateObject directly, without a release message.
  KRDeallocateObject(abstract);
  id sub = kr::autorelease(kr::new_(objc_getClass("TAbstractText")));
  EXPECT_EQ(raised_reason([&] { kr::characterAtIndex_(sub, 0u); }),
            "*** -characterAtIndex: only defined for abstract class.  Define -[TAbstractText characterAtIndex:]!");
}

TEST_F(RootObject, IndentSpaces) {
  // Asking for level 5 first builds the levels below it in order.
  EXPECT_STREQ(kr::cString(_KRIndentSpace(5)), "\t\t    ");
  EXPECT_STREQ(kr::cString(_KRIndentSpace(0)), "");
  EXPECT_STREQ(kr::cString(_KRIndentSpace(1)), "    ");
  EXPECT_STREQ(kr::cString(_KRIndentSpace(2)), "\t");
  EXPECT_STREQ(kr::cString(_KRIndentSpace(3)), "\t    ");
  EXPECT_STREQ(kr::cString(_KRIndentSpace(4)), "\t\t");
  // Compares pointers, so an equal string built anew would fail.
  EXPECT_EQ(_KRIndentSpace(3), _KRIndentSpace(3)) << "levels are cached";
}

TEST_F(RootObject, UncountedReferenceDoesNotRetain) {
  id target = kr::autorelease(kr::new_(KR_CLASS(KRObject)));
  id holder = kr::autorelease(kr::new_(KR_CLASS(_KRUncountedReference)));
  objc_msgSend<void>(holder, sel_registerName("setPointer:"), static_cast<void *>(target));
  EXPECT_EQ(objc_msgSend(holder, sel_registerName("pointer")), target);
  // Still 1 after the holder took the pointer: the holder owns nothing, so the target has to
  // outlive its use through the holder.
  EXPECT_EQ(kr::retainCount(target), 1u);
}

// Conformance: asked twice, the answer comes from the cache the second time.
TEST_F(RootObject, ConformanceIsCachedBothWays) {
  // The protocols declare no methods; the array only gives objc_makeProtocol an address to go with
  // a count of 0.
  objc_method_description none[1] = {};
  Protocol *copying = objc_makeProtocol("TCopying", nullptr, 0, none, 0);
  Protocol *coding = objc_makeProtocol("TCoding", nullptr, 0, none, 0);
  // TBoth incorporates TCopying, and only TShape adopts TBoth. For a TSquare the answer therefore
  // lies one superclass and one protocol away.
  Protocol *both = objc_makeProtocol("TBoth", &copying, 1, none, 0);
  class_addProtocols(objc_getClass("TShape"), &both, 1);
  Class square = objc_getClass("TSquare");
  id sq = kr::autorelease(kr::new_(square));
  // The counter is compared by difference, since earlier questions may have raised it. Two new
  // questions add two walks; the repeated ones add none, whether the answer was YES or NO and
  // whether an instance or its class was asked.
  unsigned walks = _KRConformanceWalkCount();
  EXPECT_TRUE(kr::conformsToProtocol_(sq, copying)) << "through the superclass's incorporated protocol";
  EXPECT_FALSE(kr::conformsToProtocol_(sq, coding));
  EXPECT_EQ(_KRConformanceWalkCount(), walks + 2);
  EXPECT_TRUE(kr::conformsToProtocol_(square, copying));
  EXPECT_FALSE(kr::conformsToProtocol_(sq, coding));
  EXPECT_EQ(_KRConformanceWalkCount(), walks + 2) << "both answers came from the cache";
}

// The root class registers '@' with the stream formatter.
TEST_F(RootObject, StreamFormatterWritesObjects) {
  kr::class_(KR_CLASS(KRObject));  // the root class is initialised
  id obj = kr::autorelease(kr::new_(objc_getClass("TSquare")));
  KXStream *s = KXOpenMemory(nullptr, 0, KX_WRITEONLY);
  // Covers the three cases: an object prints its description, a null pointer prints *nil*, and a
  // string prints its own text.
  KXPrintf(s, "[%@] [%@] [%@]", obj, static_cast<void *>(nullptr), KRSTR("text"));
  char *p;
  int n, max;
  KXGetMemoryBuffer(s, &p, &n, &max);
  char want[96];
  snprintf(want, sizeof want, "[<TSquare: 0x%x>] [*nil*] [text]", unsigned(uintptr_t(obj)));
  // Built from pointer and length, because the stream reports a size and nothing here relies on a
  // terminator. It has to be read before the stream is closed, which frees the buffer.
  EXPECT_EQ(std::string(p, size_t(n)), want);
  KXCloseMemory(s, KX_FREEBUFFER);

  KXStream *debug = KXOpenMemory(nullptr, 0, KX_WRITEONLY);
  // The last character has code 1 and cannot be displayed, so it is printed as a backslash
  // followed by 001.
  objc_msgSend<void>(KRStringWithCString("odd\001"), sel_registerName("printForDebugger:"), debug);
  KXGetMemoryBuffer(debug, &p, &n, &max);
  EXPECT_EQ(std::string(p, size_t(n)), "odd\\001") << "the displayable form is printed";
  KXCloseMemory(debug, KX_FREEBUFFER);
}

// Stands in for an invocation by answering -selector alone, which is enough for the root object's
// failure text to name teleport.
struct TFakeInvocation : KRObject {};
SEL TFakeInvocation_selector(TFakeInvocation *, SEL) { return sel_registerName("teleport"); }

}  // namespace

KR_DEFINE_CLASS(TFakeInvocation, KRObject, KR_METHOD("selector", TFakeInvocation_selector));

namespace {

TEST_F(RootObject, SignaturesAndForwardedInvocations) {
  id sq = kr::autorelease(kr::new_(objc_getClass("TSquare")));
  SEL signature = sel_registerName("methodSignatureForSelector:");
  id sig = objc_msgSend(sq, signature, sel_registerName("sides"));
  ASSERT_NE(sig, nil);
  EXPECT_EQ(kr::isKindOfClass_(sig, objc_getClass("KRMethodSignature")), YES);
  // Asking for the signature of an unknown selector raises with the usual text instead of
  // answering nil.
  EXPECT_EQ(raised_reason([&] { objc_msgSend(sq, signature, sel_registerName("fly")); }),
            "*** TSquare doesNotRecognizeSelector: -fly");
  id invocation = kr::autorelease(kr::new_(objc_getClass("TFakeInvocation")));
  EXPECT_EQ(raised_reason([&] { objc_msgSend<void>(sq, sel_registerName("forwardInvocation:"), invocation); }),
            "*** TSquare doesNotRecognizeSelector: -teleport");
}

TEST_F(RootObject, PoolDescriptionsCoverTheWholeStack) {
  // Nested inside the fixture's pool, so the walk below passes more than one pool.
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  KRStringWithCString("one");
  unsigned total = 0, pools = 0;
  // Adds up the counts from the inner pool outward. The class's total is compared straight away,
  // before the descriptions below make strings that may land in a pool and change the numbers.
  for (id p = inner; p; p = kr::parent(p), pools++) total += kr::_numToBeReleased(p);
  EXPECT_EQ(kr::_numToBeReleased(KR_CLASS(KRAutoreleasePool)), total);
  std::string d = kr::cString(kr::description(KR_CLASS(KRAutoreleasePool)));
  std::string thread = kr::cString(kr::description(kr::currentThread(KR_CLASS(KRThread))));
  // rfind with position 0 matches only at the start, so this tests the opening text: the thread's
  // description, then the first pool.
  EXPECT_EQ(d.rfind("== " + thread + ":\nPool has ", 0), 0u) << d;
  EXPECT_NE(d.find(", one\n"), std::string::npos) << d;
  unsigned lines = 0;
  for (char c : d) lines += c == '\n';
  EXPECT_EQ(lines, pools) << "one line per pool of the thread";
  kr::release(inner);
}

}  // namespace
