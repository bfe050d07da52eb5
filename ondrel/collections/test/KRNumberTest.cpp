// Numbers: the class chosen for each type, conversions, ordering across
// types, text, inline counts and the per-zone placeholder.
#include <math.h>

#include "KRCollectionTestSupport.h"

using namespace coltest;

// A number that reports a type outside the twelve.
struct TOddNumber : KRNumber {};
KR_DECLARE_CLASS(TOddNumber);
namespace {
const char *Odd_objCType(TOddNumber *, SEL) { return "x"; }
}  // namespace
KR_DEFINE_CLASS(TOddNumber, KRNumber, KR_METHOD("objCType", Odd_objCType));

namespace {

class Numbers : public InPool {};

Class N = KR_CLASS(KRNumber);

TEST_F(Numbers, EachCreatorPicksTheClassOfItsType) {
  struct Case {
    id number;
    const char *cls, *type;
  } cases[] = {
      {kr::numberWithChar_(N, 'a'), "KRcharNumber", "c"},
      {kr::numberWithBool_(N, YES), "KRcharNumber", "c"},
      {kr::numberWithUnsignedChar_(N, 200), "KRunsignedCharNumber", "C"},
      {kr::numberWithShort_(N, -3), "KRshortNumber", "s"},
      {kr::numberWithUnsignedShort_(N, 3), "KRunsignedShortNumber", "S"},
      {kr::numberWithInt_(N, -7), "KRintNumber", "i"},
      {kr::numberWithLong_(N, -7L), "KRintNumber", "i"},
      {kr::numberWithUnsignedInt_(N, 7u), "KRunsignedIntNumber", "I"},
      {kr::numberWithUnsignedLong_(N, 7UL), "KRunsignedIntNumber", "I"},
      {kr::numberWithLongLong_(N, 1LL << 40), "KRlongLongNumber", "q"},
      {kr::numberWithUnsignedLongLong_(N, 1ULL << 63), "KRunsignedLongLongNumber", "Q"},
      {kr::numberWithFloat_(N, 0.5f), "KRfloatNumber", "f"},
      {kr::numberWithDouble_(N, 0.25), "KRdoubleNumber", "d"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(class_name(c.number), c.cls);
    EXPECT_STREQ(kr::objCType(c.number), c.type) << c.cls;
  }
  unsigned long long big = 0;
  kr::getValue_(cases[10].number, &big);
  EXPECT_EQ(big, 1ULL << 63);
  short s = 0;
  kr::getValue_(cases[3].number, &s);
  EXPECT_EQ(s, -3);
}

TEST_F(Numbers, ConversionsFollowTheTypeRules) {
  EXPECT_EQ(kr::boolValue(kr::numberWithInt_(N, 256)), NO);
  EXPECT_EQ(kr::boolValue(kr::numberWithDouble_(N, 0.5)), NO);
  EXPECT_NE(kr::boolValue(kr::numberWithInt_(N, -1)), NO);
  EXPECT_NE(kr::boolValue(kr::numberWithInt_(N, 255)), NO);
  EXPECT_EQ(kr::unsignedIntValue(kr::numberWithDouble_(N, -1.0)), 4294967295u);
  EXPECT_EQ(kr::unsignedCharValue(kr::numberWithDouble_(N, -1.0)), 255);
  EXPECT_EQ(kr::unsignedShortValue(kr::numberWithFloat_(N, -1.0f)), 65535);
  EXPECT_EQ(kr::charValue(kr::numberWithDouble_(N, 300.7)), 44);
  EXPECT_EQ(kr::intValue(kr::numberWithDouble_(N, -2.9)), -2);
  EXPECT_EQ(kr::intValue(kr::numberWithUnsignedInt_(N, 4294967295u)), -1) << "low bits";
  EXPECT_EQ(kr::longLongValue(kr::numberWithInt_(N, -1)), -1LL) << "sign extension";
  EXPECT_EQ(kr::longLongValue(kr::numberWithUnsignedInt_(N, 4294967295u)), 4294967295LL);
  EXPECT_EQ(kr::doubleValue(kr::numberWithUnsignedLongLong_(N, 1ULL << 63)), 9223372036854775808.0) << "stays positive";
  EXPECT_EQ(kr::doubleValue(kr::numberWithUnsignedInt_(N, 3000000000u)), 3000000000.0);
  EXPECT_EQ(kr::longLongValue(kr::numberWithDouble_(N, 1e15)), 1000000000000000LL);
  EXPECT_EQ(kr::unsignedLongLongValue(kr::numberWithDouble_(N, 1.5e19)), 15000000000000000000ULL);
  EXPECT_EQ(kr::floatValue(kr::numberWithDouble_(N, 1.0 / 3)), float(1.0 / 3));
  EXPECT_EQ(kr::doubleValue(kr::numberWithFloat_(N, 0.1f)), double(0.1f));
  EXPECT_EQ(kr::intValue(kr::numberWithDouble_(N, NAN)), INT32_MIN) << "the truncating instruction's answer";
}

TEST_F(Numbers, MixedTypesCompareInTheListedType) {
  struct Case {
    id r, o;
    KRComparisonResult result;
  } cases[] = {
      {kr::numberWithInt_(N, -1), kr::numberWithUnsignedInt_(N, 0u), KROrderedDescending},  // as unsigned
      {kr::numberWithChar_(N, -1), kr::numberWithUnsignedChar_(N, 255), KROrderedSame},
      {kr::numberWithInt_(N, 3), kr::numberWithDouble_(N, 3.0), KROrderedSame},
      {kr::numberWithInt_(N, 3), kr::numberWithDouble_(N, 3.5), KROrderedAscending},
      {kr::numberWithLongLong_(N, -1), kr::numberWithInt_(N, 5), KROrderedAscending},        // 64-bit signed
      {kr::numberWithUnsignedLongLong_(N, 1ULL << 63), kr::numberWithLongLong_(N, 1), KROrderedDescending},
      {kr::numberWithFloat_(N, 0.5f), kr::numberWithInt_(N, 0), KROrderedSame},             // as float: 0.5 vs 0.0? no
      {kr::numberWithDouble_(N, NAN), kr::numberWithInt_(N, 9), KROrderedSame},
      {kr::numberWithShort_(N, -5), kr::numberWithShort_(N, 4), KROrderedAscending},
  };
  cases[6].result = KROrderedDescending;  // an int with a float compares as float: 0.5 > 0
  for (const Case &c : cases)
    EXPECT_EQ(kr::compare_(c.r, c.o), c.result) << kr::objCType(c.r) << " vs " << kr::objCType(c.o);
  EXPECT_TRUE(kr::isEqual_(kr::numberWithDouble_(N, NAN), kr::numberWithInt_(N, 1)));
  EXPECT_TRUE(kr::isEqual_(kr::numberWithDouble_(N, 0.0), kr::numberWithDouble_(N, -0.0)));
  EXPECT_FALSE(kr::isEqual_(kr::numberWithInt_(N, 1), S("1")));
  EXPECT_FALSE(kr::isEqual_(kr::numberWithInt_(N, 1), nil));
  std::string name;
  EXPECT_EQ(raised([] { kr::compare_(kr::numberWithInt_(N, 1), id(nil)); }, &name),
            "*** -[KRintNumber compare:]: nil argument");
  EXPECT_EQ(name, "KRInvalidArgumentException");
}

TEST_F(Numbers, TextDependsOnTheType) {
  id yes = kr::stringValue(kr::numberWithBool_(N, YES));
  ASSERT_EQ(kr::length(yes), 1u);
  EXPECT_EQ(kr::characterAtIndex_(yes, 0), 1) << "a char prints as its character";
  EXPECT_EQ(text(kr::stringValue(kr::numberWithChar_(N, 'A'))), "A");
  EXPECT_EQ(text(kr::stringValue(kr::numberWithShort_(N, -12))), "-12");
  EXPECT_EQ(text(kr::stringValue(kr::numberWithUnsignedShort_(N, 65535))), "65535");
  EXPECT_EQ(text(kr::stringValue(kr::numberWithInt_(N, -2147483647 - 1))), "-2147483648");
  EXPECT_EQ(text(kr::stringValue(kr::numberWithUnsignedInt_(N, 4294967295u))), "4294967295");
  EXPECT_EQ(text(kr::description(kr::numberWithFloat_(N, 1.0f / 3))), "0.3333333");
  EXPECT_EQ(text(kr::description(kr::numberWithDouble_(N, 1.0 / 3))), "0.3333333333333333");
  std::string log;
  std::string reason;
  ::testing::internal::CaptureStderr();
  reason = raised([] { kr::stringValue(kr::numberWithLongLong_(N, 5)); });
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(reason, "*** -[KRlongLongNumber stringValue] bad objCType: \"q\"");
  EXPECT_NE(log.find("Can't create stringValue for type q (yet)"), std::string::npos) << log;
}

TEST_F(Numbers, InlineCountsOverflowIntoTheTable) {
  id n = kr::retain(kr::numberWithInt_(N, 1));
  auto *c = static_cast<KRRefCountingNumber *>(static_cast<void *>(n));
  EXPECT_EQ(c->refs, 1);
  kr::release(n);
  for (unsigned i = 0; i < 65535; i++) kr::retain(n);
  EXPECT_EQ(kr::retainCount(n), 65536u);
  kr::retain(n);
  EXPECT_EQ(kr::retainCount(n), 65537u);
  EXPECT_EQ(_KRExtraRefCount(n), 1u);
  for (unsigned i = 0; i < 65536; i++) kr::release(n);
  EXPECT_EQ(kr::retainCount(n), 1u);
  EXPECT_EQ(kr::copyWithZone_(n, nullptr), n);
  kr::release(n);
}

TEST_F(Numbers, ThePlaceholderOfAZoneMakesNumbersInIt) {
  KRZone *z = KRCreateZone(4096, 4096, YES);
  id p1 = kr::allocWithZone_(N, z);
  id a = kr::initWithInt_(p1, 5);
  id p2 = kr::allocWithZone_(N, z);
  id b = kr::initWithInt_(p2, 5);
  EXPECT_EQ(p1, p2) << "one placeholder per zone";
  EXPECT_EQ(class_name(p1), "KRTemporaryPlaceholderNumber");
  EXPECT_NE(a, b);
  EXPECT_EQ(KRZoneFromPtr(a), z);
  EXPECT_EQ(KRZoneFromPtr(b), z);
  EXPECT_EQ(kr::intValue(a), 5);
  EXPECT_EQ(kr::retainCount(a), 1u);
  EXPECT_NE(kr::allocWithZone_(N, nullptr), p1);
  EXPECT_EQ(kr::allocWithZone_(N, nullptr), kr::allocWithZone_(N, KRDefaultMallocZone()));
  id p = kr::alloc(N);
  kr::release(p);
  kr::release(p);
  EXPECT_EQ(kr::alloc(N), p) << "a placeholder survives releases";
  struct Made {
    id number;
    const char *cls;
  } made[] = {
      {kr::initWithBool_(kr::alloc(N), YES), "KRcharNumber"},
      {kr::initWithLong_(kr::alloc(N), 3L), "KRintNumber"},
      {kr::initWithUnsignedLong_(kr::alloc(N), 3UL), "KRunsignedIntNumber"},
      {kr::initWithDouble_(kr::alloc(N), 2.5), "KRdoubleNumber"},
      {kr::initWithUnsignedLongLong_(kr::alloc(N), 9ULL), "KRunsignedLongLongNumber"},
  };
  for (const Made &m : made) {
    EXPECT_EQ(class_name(m.number), m.cls);
    kr::release(m.number);
  }
  kr::release(a);
  kr::release(b);
  KRRecycleZone(z);
}

TEST_F(Numbers, ABadTypeRaises) {
  id odd = KRAllocateObject(KR_CLASS(TOddNumber), 0, nullptr);
  std::string name;
  EXPECT_EQ(raised([&] { kr::intValue(odd); }, &name), "*** -[TOddNumber intValue] bad objCType: \"x\"");
  EXPECT_EQ(name, "KRInternalInconsistencyException");
  // With an int number the comparison type is "i": fetching its own value
  // through the generic accessor is what fails.
  EXPECT_EQ(raised([&] { kr::compare_(odd, kr::numberWithInt_(N, 1)); }), "*** -[TOddNumber intValue] bad objCType: \"x\"");
  EXPECT_EQ(raised([&] { kr::compare_(odd, odd); }), "*** -[TOddNumber compare:] bad objCType: \"x\"");
  EXPECT_EQ(raised([&] { kr::stringValue(odd); }), "*** -[TOddNumber stringValue] bad objCType: \"x\"");
  KRDeallocateObject(odd);
}

}  // namespace
