// What strings do with arrays: splitting into components, the registry of
// placeholders, and the class of formatted strings.
#include "KRStringTestSupport.h"

using namespace strtest;

namespace {

std::vector<std::string> pieces(id array) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < kr::count(array); i++) out.push_back(text(kr::objectAtIndex_(array, i)));
  return out;
}

class StringArrays : public InPool {};

TEST_F(StringArrays, ComponentsSeparatedByString) {
  struct {
    const char *text, *separator;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,b,", ",", {"a", "b", ""}},
      {",a,,b", ",", {"", "a", "", "b"}},
      {"a--b--c", "--", {"a", "b", "c"}},
      {"", ",", {""}},
      {",", ",", {"", ""}},
  };
  for (auto &c : cases) {
    id parts = kr::componentsSeparatedByString_(C(c.text), C(c.separator));
    EXPECT_EQ(pieces(parts), c.pieces) << c.text;
    EXPECT_STREQ(object_getClassName(parts), "KRConcreteMutableArray");
  }
  id abc = C("abc");
  id whole = kr::componentsSeparatedByString_(abc, C(","));
  ASSERT_EQ(kr::count(whole), 1u);
  EXPECT_EQ(kr::objectAtIndex_(whole, 0), abc) << "the receiver itself";
  EXPECT_EQ(kr::objectAtIndex_(kr::componentsSeparatedByString_(abc, C("")), 0), abc) << "an empty separator";
  EXPECT_EQ(pieces(kr::componentsSeparatedByString_(U(u"x\u00e9y\u00e9"), U(u"\u00e9"))),
            (std::vector<std::string>{"x", "y", ""}));
}

// One placeholder per zone, kept by the registry; the same zone gives the
// same placeholder again, also after another zone was asked for.
TEST_F(StringArrays, PlaceholdersPerZone) {
  KRZone *zone = KRCreateZone(4096, 4096, YES);
  id p1 = kr::allocWithZone_(KR_CLASS(KRString), zone);
  id p0 = kr::allocWithZone_(KR_CLASS(KRString), nullptr);
  EXPECT_NE(p1, p0);
  EXPECT_EQ(kr::allocWithZone_(KR_CLASS(KRString), zone), p1);
  EXPECT_EQ(kr::alloc(KR_CLASS(KRString)), p0);
  EXPECT_EQ(static_cast<KRTemporaryPlaceholderString *>(p1)->zoneForString, zone);
  kr::release(p1);
  EXPECT_EQ(kr::allocWithZone_(KR_CLASS(KRString), zone), p1) << "placeholders live on";
  id s = kr::initWithCString_(p1, "in the zone");
  EXPECT_EQ(KRZoneFromPtr(s), zone);
  kr::release(s);
}

// A formatted immutable string is the gap string of the mutable string
// that expanded the format, its gap moved to the end.
TEST_F(StringArrays, FormattedStringsAreGapStrings) {
  id eight = KRStringWithFormat(KRSTR("%d items in %s"), 3, "stock");
  EXPECT_STREQ(object_getClassName(eight), "KRCStringWithGap");
  EXPECT_EQ(text(eight), "3 items in stock");
  auto *g = static_cast<KRCStringWithGap *>(eight);
  EXPECT_EQ(g->gapBegin, g->numBytes) << "the gap sits at the end";
  id wide = KRStringWithFormat(KRSTR("%@!"), U(u"\u4e00"));
  EXPECT_STREQ(object_getClassName(wide), "KRUnicodeStringWithGap");
}

}  // namespace
