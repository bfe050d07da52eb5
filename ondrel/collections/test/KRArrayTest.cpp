// Arrays: creation, the concrete classes' storage, growth, reference
// counting, queries, editing, enumeration, sorting and copying.
#include "KRCollectionTestSupport.h"

using namespace coltest;
using Strings = std::vector<std::string>;

namespace {

class Array : public InPool {};

TEST_F(Array, ClusterAllocatesTheConcreteClasses) {
  EXPECT_EQ(class_name(kr::array(KR_CLASS(KRArray))), "KRConcreteArray");
  EXPECT_EQ(class_name(kr::array(KR_CLASS(KRMutableArray))), "KRConcreteMutableArray");
  EXPECT_EQ(class_name(kr::arrayWithCapacity_(KR_CLASS(KRMutableArray), 4u)), "KRConcreteMutableArray");
  id a = kr::arrayWithObjects_(KR_CLASS(KRArray), S("a"), S("b"), S("c"), nil);
  EXPECT_EQ(texts(a), (Strings{"a", "b", "c"}));
  id one = kr::arrayWithObject_(KR_CLASS(KRMutableArray), S("x"));
  EXPECT_EQ(class_name(one), "KRConcreteMutableArray");
  EXPECT_EQ(texts(one), Strings{"x"});
  id viaInit = kr::autorelease(kr::initWithObjects_(kr::alloc(KR_CLASS(KRArray)), S("p"), S("q"), nil));
  EXPECT_EQ(texts(viaInit), (Strings{"p", "q"}));
}

TEST_F(Array, EmptyArray) {
  id a = kr::array(KR_CLASS(KRArray));
  EXPECT_EQ(kr::count(a), 0u);
  EXPECT_EQ(kr::lastObject(a), nil);
  EXPECT_EQ(kr::componentsJoinedByString_(a, S(", ")), _KREmptyString);
  EXPECT_EQ(static_cast<KRConcreteArray *>(a)->_items, nullptr) << "an empty immutable array has no block";
}

TEST_F(Array, CountSharesItsWordWithTheReferenceCount) {
  id a = strings({"a", "b", "c"});
  auto *ca = static_cast<KRConcreteArray *>(a);
  EXPECT_EQ(ca->_countAndRefCount, 3u << 2);
  kr::retain(a);
  EXPECT_EQ(ca->_countAndRefCount, (3u << 2) | 1);
  EXPECT_EQ(kr::count(a), 3u);
  kr::release(a);
}

// Three retains fill the 2-bit field, the fourth goes to the external
// table; edits in between leave the count alone.
TEST_F(Array, InlineReferenceCount) {
  for (Class cls : {KR_CLASS(KRArray), KR_CLASS(KRMutableArray)}) {
    id a = kr::initWithObjects_count_(kr::alloc(cls), static_cast<id const *>(nullptr), 0u);
    for (unsigned i = 0; i < 3; i++) kr::retain(a);
    EXPECT_EQ(kr::retainCount(a), 4u);
    EXPECT_FALSE(_KRInExtraRefCountSet(a));
    kr::retain(a);
    EXPECT_EQ(kr::retainCount(a), 5u);
    EXPECT_TRUE(_KRInExtraRefCountSet(a));
    if (cls == KR_CLASS(KRMutableArray)) {
      for (int i = 0; i < 9; i++) kr::addObject_(a, S("x"));
      kr::removeObjectAtIndex_(a, 2u);
      EXPECT_EQ(kr::retainCount(a), 5u);
      EXPECT_EQ(kr::count(a), 8u);
    }
    for (unsigned expected = 4; expected >= 1; expected--) {
      kr::release(a);
      EXPECT_EQ(kr::retainCount(a), expected);
    }
    kr::release(a);  // frees it: the sanitizer build sees any slip
  }
}

TEST_F(Array, ImmutableIndexErrorsHaveNoDash) {
  id a = strings({"a", "b", "c"});
  std::string name;
  EXPECT_EQ(raised([&] { kr::objectAtIndex_(a, 3u); }, &name), "*** objectAtIndex:: index (3) beyond bounds (3)");
  EXPECT_EQ(name, "KRRangeException");
  id m = strings({"a", "b", "c"}, KR_CLASS(KRMutableArray));
  EXPECT_EQ(raised([&] { kr::objectAtIndex_(m, 3u); }), "*** -objectAtIndex:: index (3) beyond bounds (3)");
}

TEST_F(Array, MutableGrowsByDoublingPlusOne) {
  id m = kr::autorelease(kr::new_(KR_CLASS(KRMutableArray)));
  auto *cm = static_cast<KRConcreteMutableArray *>(m);
  std::vector<unsigned> capacities{cm->_maxItems};
  for (int i = 0; i < 8; i++) {
    kr::addObject_(m, S("x"));
    if (capacities.back() != cm->_maxItems) capacities.push_back(cm->_maxItems);
  }
  EXPECT_EQ(capacities, (std::vector<unsigned>{0, 1, 3, 7, 15}));
  kr::removeAllObjects(m);
  EXPECT_EQ(cm->_maxItems, 15u) << "the block never shrinks";
}

TEST_F(Array, AddingRetainsAndRemovingReleases) {
  id m = kr::autorelease(kr::new_(KR_CLASS(KRMutableArray)));
  id s = kr::initWithString_(kr::alloc(KR_CLASS(KRMutableString)), S("kept"));
  kr::addObject_(m, s);
  EXPECT_EQ(kr::retainCount(s), 2u);
  kr::insertObject_atIndex_(m, s, 0u);
  EXPECT_EQ(kr::retainCount(s), 3u);
  kr::removeLastObject(m);
  EXPECT_EQ(kr::retainCount(s), 2u);
  kr::replaceObjectAtIndex_withObject_(m, 0u, s);
  EXPECT_EQ(kr::retainCount(s), 2u) << "replacing an element by itself changes nothing";
  kr::replaceObjectAtIndex_withObject_(m, 0u, S("other"));
  EXPECT_EQ(kr::retainCount(s), 1u);
  kr::release(s);
}

}  // namespace
