// General values (type records, byte equality, descriptions) and ranges.
#include "KRCollectionTestSupport.h"

using namespace coltest;

namespace {

class Values : public InPool {};

id value_of(const void *bytes, const char *type) { return kr::value_withObjCType_(KR_CLASS(KRValue), bytes, type); }

TEST_F(Values, AValueKeepsItsBytesAndType) {
  KRRange r = {2, 3};
  id v = value_of(&r, "{_KRRange=II}");
  EXPECT_EQ(class_name(v), "KRConcreteValue");
  EXPECT_STREQ(kr::objCType(v), "{_KRRange=II}");
  KRRange back = {};
  kr::getValue_(v, &back);
  EXPECT_EQ(back.location, 2u);
  EXPECT_EQ(back.length, 3u);
  // The address just past the instance's own fields shows that the bytes live in the same
  // allocation as the object, not in a separate buffer.
  EXPECT_EQ(kr::_value(v), reinterpret_cast<char *>(v) + sizeof(KRConcreteValue)) << "the bytes follow the fields";
  id same = value_of(&r, "{_KRRange=II}");
  // EXPECT_EQ on two C strings compares the pointers, unlike EXPECT_STREQ above, so this holds
  // only when both values share one record.
  EXPECT_EQ(kr::objCType(same), kr::objCType(v)) << "one interned record per type";
  EXPECT_EQ(kr::copyWithZone_(v, KRDefaultMallocZone()), v);
  // Balances the copy above, which returned v itself; v stays usable below.
  kr::release(v);
  EXPECT_EQ(kr::hash(v), 0u);
  EXPECT_EQ(kr::classForCoder(v), KR_CLASS(KRValueDecoder));
  char expect[64];
  // The cast keeps the low 32 bits of the address, which is what %x can print.
  snprintf(expect, sizeof expect, "KRValue %x ({_KRRange=II})", unsigned(uintptr_t(v)));
  EXPECT_EQ(text(kr::description(v)), expect);
}

TEST_F(Values, LargeTypesRecomputeTheirSize) {
  struct Big {
    char bytes[200];
  } big;
  for (int i = 0; i < 200; i++) big.bytes[i] = char(i);
  id v = value_of(&big, "{Big=[200c]}");
  auto *record = static_cast<KRConcreteValue *>(static_cast<void *>(v))->objCSizeAndType;
  EXPECT_EQ(record[0], 127) << "size code for 126 bytes and more";
  Big back = {};
  kr::getValue_(v, &back);
  EXPECT_EQ(memcmp(&back, &big, 200), 0);
  char small = 'x';
  id c = value_of(&small, "c");
  // One byte gives code 2, while the 200-byte struct gives 127. That code cannot carry the real
  // size, so the full round trip above shows that it is found in another way.
  EXPECT_EQ(static_cast<KRConcreteValue *>(static_cast<void *>(c))->objCSizeAndType[0], 2);
}

TEST_F(Values, EqualityComparesRawBytes) {
  // The two compare equal as doubles but differ in the sign bit, so a numeric comparison would
  // fail the first check.
  double zero = 0.0, minus = -0.0;
  EXPECT_FALSE(kr::isEqual_(value_of(&zero, "d"), value_of(&minus, "d")));
  EXPECT_TRUE(kr::isEqual_(value_of(&zero, "d"), value_of(&zero, "d")));
  int five = 5;
  unsigned ufive = 5;
  // Both hold the same four bytes; only the type code differs.
  EXPECT_FALSE(kr::isEqual_(value_of(&five, "i"), value_of(&ufive, "I"))) << "types must match";
  id v = value_of(&five, "i");
  id n = kr::numberWithInt_(KR_CLASS(KRNumber), 5);
  EXPECT_TRUE(kr::isEqual_(v, n)) << "a value equals a number of its type and bytes";
  EXPECT_FALSE(kr::isEqual_(n, v)) << "but a number only equals numbers";
  EXPECT_FALSE(kr::isEqual_(v, S("5")));
}

TEST_F(Values, PointersAndObjectsAreWrappedUnretained) {
  id o = S("kept");
  unsigned count = kr::retainCount(o);
  id v = kr::valueWithNonretainedObject_(KR_CLASS(KRValue), o);
  EXPECT_EQ(kr::retainCount(o), count);
  EXPECT_EQ(kr::nonretainedObjectValue(v), o);
  EXPECT_STREQ(kr::objCType(v), "^v");
  int x;
  EXPECT_EQ(kr::pointerValue(kr::valueWithPointer_(KR_CLASS(KRValue), &x)), &x);
  double d = 1.0;
  id wide = value_of(&d, "d");
  void *first = kr::pointerValue(wide);  // fetches the whole 8 bytes without overrunning the word
  unsigned low;
  memcpy(&low, &d, 4);
  // 1.0 is 0x3FF0000000000000, so on a little-endian machine the first four bytes, and with them
  // low, are 0.
  EXPECT_EQ(unsigned(uintptr_t(first)), low);
}

TEST_F(Values, TheAbstractClassRefusesAndDecodingRaises) {
  EXPECT_NE(raised([] { kr::alloc(KR_CLASS(KRValue)); }), "");
  std::string name;
  int five = 5;
  EXPECT_EQ(raised([&] { objc_msgSend(value_of(&five, "i"), sel_registerName("initWithCoder:"), id(nil)); }, &name),
            "KRValue initWithCoder called!");
  EXPECT_EQ(name, "KRInternalInconsistencyException");
}

TEST_F(Values, RangesUniteIntersectAndPrint) {
  // Ranges that only touch give {0, 0}, yet an empty range inside a longer one keeps its location.
  // For {2, 6} and {4, 10} the spans 2 to 8 and 4 to 14 share 4 to 8, which is {4, 4}.
  struct Case {
    KRRange a, b, intersection;
  } cases[] = {
      {{0, 10}, {10, 5}, {0, 0}},
      {{5, 0}, {0, 10}, {5, 0}},
      {{5, 0}, {5, 0}, {0, 0}},
      {{2, 6}, {4, 10}, {4, 4}},
      {{4, 10}, {2, 6}, {4, 4}},
      {{3, 2}, {0, 100}, {3, 2}},
  };
  for (const Case &c : cases) {
    KRRange r = KRIntersectionRange(c.a, c.b);
    EXPECT_EQ(r.location, c.intersection.location) << c.a.location << "," << c.a.length;
    EXPECT_EQ(r.length, c.intersection.length) << c.a.location << "," << c.a.length;
  }
  // An empty range still counts towards a union: it pulls the start down to 0, and the end is 10 +
  // 5 = 15.
  KRRange u = KRUnionRange(KRMakeRange(0, 0), KRMakeRange(10, 5));
  EXPECT_EQ(u.location, 0u);
  EXPECT_EQ(u.length, 15u);
  // The gap is covered too: 7 to 8 and 3 to 5 give 3 to 8, so length 5.
  u = KRUnionRange(KRMakeRange(7, 1), KRMakeRange(3, 2));
  EXPECT_EQ(u.location, 3u);
  EXPECT_EQ(u.length, 5u);
  EXPECT_EQ(text(KRStringFromRange(KRMakeRange(3, 4))), "{location = 3; length = 4}");
}

}  // namespace
