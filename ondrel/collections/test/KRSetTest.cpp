// Sets, mutable sets and counted sets: class choice, ownership of elements,
// the generic operations, counts, copies and enumerator recycling.
#include <set>

#include "KRTableTestSupport.h"
#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRSet.h"

using namespace ttables;

// A subclass of the abstract set that supplies nothing.
struct TBareSet : KRSet {};
KR_DEFINE_CLASS(TBareSet, KRSet);
struct TBareMutableSet : KRMutableSet {};
KR_DEFINE_CLASS(TBareMutableSet, KRMutableSet);

namespace {

std::string raised(const std::function<void()> &f) {
  std::string reason = "(nothing raised)";
  KR_DURING
    f();
  KR_HANDLER
    reason = text(kr::exceptionReason(localException));
  KR_ENDHANDLER
  return reason;
}

std::multiset<int> values_of(id set) {
  std::multiset<int> out;
  id e = kr::objectEnumerator(set);
  while (id o = kr::nextObject(e)) out.insert(static_cast<TKey *>(o)->value);
  return out;
}

id counted_set() { return kr::autorelease(kr::new_(KR_CLASS(KRCountedSet))); }

class Sets : public InTablePool {};

TEST_F(Sets, AllocationPicksTheConcreteClass) {
  struct Case {
    Class receiver;
    const char *made;
  } cases[] = {{KR_CLASS(KRSet), "KRConcreteSet"},
               {KR_CLASS(KRMutableSet), "KRConcreteMutableSet"},
               {KR_CLASS(KRCountedSet), "KRCountedSet"},
               {KR_CLASS(TBareSet), "TBareSet"}};
  for (const Case &c : cases) {
    id made = kr::alloc(c.receiver);
    EXPECT_STREQ(object_getClassName(made), c.made);
    KRDeallocateObject(made);
  }
  EXPECT_STREQ(object_getClassName(kr::set(KR_CLASS(KRSet))), "KRConcreteSet");
  EXPECT_STREQ(object_getClassName(kr::setWithCapacity_(KR_CLASS(KRMutableSet), 4u)), "KRConcreteMutableSet");
}

TEST_F(Sets, AbstractInitializersAndPrimitivesRaise) {
  const std::string abstract = "*** initialization method -initWithObjects:count: cannot be sent to an abstract "
                               "object of class KRCountedSet: Create an concrete instance!";
  EXPECT_EQ(raised([] {
              kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRCountedSet)), static_cast<id const *>(nullptr), 0u);
            }),
            abstract);
  EXPECT_EQ(raised([] { kr::set(KR_CLASS(KRCountedSet)); }), abstract) << "class operations end in it too";
  EXPECT_EQ(raised([] { kr::initWithCapacity_(kr::alloc(KR_CLASS(TBareMutableSet)), 3u); }),
            "*** initialization method -initWithCapacity: cannot be sent to an abstract object of class TBareMutableSet: "
            "Create an concrete instance!");
  id bare = kr::alloc(KR_CLASS(TBareSet));
  EXPECT_EQ(raised([&] { kr::count(bare); }), "*** -count only defined for abstract class.  Define -[TBareSet count]!");
  EXPECT_EQ(raised([&] { kr::member_(bare, bare); }),
            "*** -member: only defined for abstract class.  Define -[TBareSet member:]!");
  KRDeallocateObject(bare);
}

TEST_F(Sets, CreationFromListsArraysAndSets) {
  id a = kr::autorelease(key(1, 1)), b = kr::autorelease(key(2, 2)), b2 = kr::autorelease(key(2, 3));
  EXPECT_EQ(kr::count(kr::set(KR_CLASS(KRSet))), 0u);
  EXPECT_EQ(kr::member_(kr::setWithObject_(KR_CLASS(KRSet), a), a), a);
  id listed = kr::setWithObjects_(KR_CLASS(KRSet), a, b, b2, nil);
  EXPECT_EQ(values_of(listed), (std::multiset<int>{1, 2})) << "equal objects are kept once";
  id array = kr::arrayWithObjects_(KR_CLASS(KRArray), a, b, a, nil);
  EXPECT_EQ(values_of(kr::setWithArray_(KR_CLASS(KRMutableSet), array)), (std::multiset<int>{1, 2}));
  id fromList = kr::autorelease(kr::initWithObjects_(kr::alloc(KR_CLASS(KRSet)), b, a, nil));
  EXPECT_TRUE(kr::isEqual_(fromList, listed));
  id fromArray = kr::autorelease(kr::initWithArray_(kr::alloc(KR_CLASS(KRSet)), array));
  EXPECT_TRUE(kr::isEqual_(fromArray, listed));
  id fromSet = kr::autorelease(kr::initWithSet_(kr::alloc(KR_CLASS(KRMutableSet)), listed));
  EXPECT_TRUE(kr::isEqual_(fromSet, listed));
  log().clear();
  id copies = kr::autorelease(kr::initWithSet_copyItems_(kr::alloc(KR_CLASS(KRSet)), listed, YES));
  EXPECT_EQ(values_of(copies), (std::multiset<int>{1, 2}));
  EXPECT_EQ(kr::member_(copies, a) == a, false) << "the set holds copies";
}

TEST_F(Sets, AddingAnEqualObjectKeepsTheStoredOne) {
  id set = kr::autorelease(kr::new_(KR_CLASS(KRMutableSet)));
  id stored = key(5, 1), equal = key(5, 2);
  kr::addObject_(set, stored);
  log().clear();
  kr::addObject_(set, equal);
  EXPECT_TRUE(log().empty()) << "the argument is not retained";
  EXPECT_EQ(kr::count(set), 1u);
  EXPECT_EQ(kr::member_(set, equal), stored);
  kr::removeObject_(set, equal);  // the stored one goes
  EXPECT_EQ(log(), (std::vector<std::string>{"release 1"}));
  EXPECT_EQ(kr::count(set), 0u);
  kr::removeObject_(set, equal);
  EXPECT_EQ(kr::member_(set, stored), nil);
  kr::release(stored);
  kr::release(equal);
}

TEST_F(Sets, SetOperations) {
  std::vector<id> k;
  for (int i = 0; i < 6; i++) k.push_back(kr::autorelease(key(i, i)));
  id small = kr::setWithObjects_(KR_CLASS(KRSet), k[1], k[2], nil);
  id large = kr::setWithObjects_(KR_CLASS(KRSet), k[1], k[2], k[3], nil);
  id apart = kr::setWithObjects_(KR_CLASS(KRSet), k[4], k[5], nil);
  EXPECT_TRUE(kr::isSubsetOfSet_(small, large));
  EXPECT_FALSE(kr::isSubsetOfSet_(large, small));
  EXPECT_TRUE(kr::intersectsSet_(small, large));
  EXPECT_FALSE(kr::intersectsSet_(small, apart));
  EXPECT_FALSE(kr::isEqualToSet_(small, large));
  EXPECT_FALSE(kr::isEqual_(small, kr::arrayWithObjects_(KR_CLASS(KRArray), k[1], k[2], nil)));
  EXPECT_EQ(kr::hash(large), 3u);

  id m = kr::autorelease(kr::mutableCopy(small));
  EXPECT_STREQ(object_getClassName(m), "KRConcreteMutableSet");
  kr::unionSet_(m, apart);
  EXPECT_EQ(values_of(m), (std::multiset<int>{1, 2, 4, 5}));
  kr::minusSet_(m, small);
  EXPECT_EQ(values_of(m), (std::multiset<int>{4, 5}));
  kr::unionSet_(m, large);
  kr::intersectSet_(m, kr::setWithObjects_(KR_CLASS(KRSet), k[3], k[4], k[0], nil));
  EXPECT_EQ(values_of(m), (std::multiset<int>{3, 4}));
  kr::addObjectsFromArray_(m, kr::arrayWithObjects_(KR_CLASS(KRArray), k[0], k[3], nil));
  EXPECT_EQ(values_of(m), (std::multiset<int>{0, 3, 4}));
  kr::removeAllObjects(m);
  EXPECT_EQ(kr::count(m), 0u);
  EXPECT_EQ(kr::anyObject(m), nil);
}

TEST_F(Sets, AllObjectsAnyObjectAndPerformFollowTheEnumeration) {
  std::vector<id> k;
  for (int i = 0; i < 5; i++) k.push_back(kr::autorelease(key(i, i)));
  id set = kr::setWithObjects_(KR_CLASS(KRSet), k[0], k[1], k[2], k[3], k[4], nil);
  id all = kr::allObjects(set);
  ASSERT_EQ(kr::count(all), 5u);
  id e = kr::objectEnumerator(set);
  for (unsigned i = 0; i < 5; i++) EXPECT_EQ(kr::objectAtIndex_(all, i), kr::nextObject(e));
  EXPECT_EQ(kr::nextObject(e), nil);
  EXPECT_EQ(kr::nextObject(e), nil);
  EXPECT_EQ(kr::anyObject(set), kr::objectAtIndex_(all, 0));
  log().clear();
  kr::makeObjectsPerform_(set, KR_SEL("retain"));
  std::vector<std::string> expected;
  for (unsigned i = 0; i < 5; i++)
    expected.push_back("retain " + std::to_string(static_cast<TKey *>(kr::objectAtIndex_(all, i))->tag));
  EXPECT_EQ(log(), expected);
  kr::makeObjectsPerform_(set, KR_SEL("release"));
}

TEST_F(Sets, CopiesAndDescriptions) {
  id name = KRStringWithCString("hello");
  id set = kr::setWithObject_(KR_CLASS(KRSet), name);
  EXPECT_EQ(text(kr::description(set)), "KRConcreteSet(hello)");
  EXPECT_EQ(text(kr::description(kr::set(KR_CLASS(KRMutableSet)))), "KRConcreteMutableSet()");
  id copy = kr::copy(set);
  EXPECT_EQ(copy, set) << "an immutable set copies by retaining itself";
  kr::release(copy);
  id m = kr::autorelease(kr::mutableCopy(set));
  id frozen = kr::autorelease(kr::copy(m));
  EXPECT_STREQ(object_getClassName(frozen), "KRConcreteSet");
  EXPECT_NE(frozen, m);
  EXPECT_TRUE(kr::isEqual_(frozen, set));
  EXPECT_EQ(objc_msgSend<Class>(set, KR_SEL("classForCoder")), KR_CLASS(KRSet));
  EXPECT_EQ(objc_msgSend<Class>(m, KR_SEL("classForCoder")), KR_CLASS(KRMutableSet));
  EXPECT_EQ(objc_msgSend<id>(set, KR_SEL("replacementObjectForPortCoder:"), id(nil)), set);
}

TEST_F(Sets, ASetLivesInTheZoneItWasMadeIn) {
  KRZone *zone = KRCreateZone(0, 0, YES);
  id k = kr::autorelease(key(1, 1));
  id set = kr::initWithObjects_count_(kr::allocWithZone_(KR_CLASS(KRSet), zone), &k, 1u);
  EXPECT_EQ(kr::zone(set), zone);
  EXPECT_GE(_KXZoneBlockCount(zone), 3u) << "the set, its table record and its slots";
  kr::release(set);
  EXPECT_EQ(_KXZoneBlockCount(zone), 0u);
  KRRecycleZone(zone);
}

TEST_F(Sets, ACountedSetCountsOccurrences) {
  id set = counted_set();
  id k = key(3, 1), equal = key(3, 2);
  for (int i = 0; i < 3; i++) kr::addObject_(set, i == 1 ? equal : k);
  EXPECT_EQ(log(), (std::vector<std::string>{"retain 1"})) << "only the first occurrence is retained";
  EXPECT_EQ(kr::count(set), 1u);
  EXPECT_EQ(kr::countForObject_(set, equal), 3u);
  EXPECT_EQ(kr::member_(set, equal), k);
  kr::removeObject_(set, k);
  kr::removeObject_(set, equal);
  EXPECT_EQ(kr::member_(set, k), k) << "kept after two removals";
  EXPECT_EQ(kr::countForObject_(set, k), 1u);
  log().clear();
  kr::removeObject_(set, k);
  EXPECT_EQ(log(), (std::vector<std::string>{"release 1"}));
  EXPECT_EQ(kr::countForObject_(set, k), 0u);
  EXPECT_EQ(kr::member_(set, k), nil);
  kr::removeObject_(set, k);
  EXPECT_EQ(kr::count(set), 0u);
  kr::release(k);
  kr::release(equal);
}

TEST_F(Sets, RemoveAllObjectsEmptiesACountedSetWhateverTheCounts) {
  id set = counted_set();
  id once = key(1, 1), thrice = key(2, 2);
  kr::addObject_(set, once);
  for (int i = 0; i < 3; i++) kr::addObject_(set, thrice);
  log().clear();
  kr::removeAllObjects(set);
  EXPECT_EQ(kr::count(set), 0u);
  EXPECT_EQ(kr::countForObject_(set, thrice), 0u);
  EXPECT_EQ(kr::member_(set, thrice), nil);
  std::multiset<std::string> released(log().begin(), log().end());
  EXPECT_EQ(released, (std::multiset<std::string>{"release 1", "release 2"})) << "each element released once";
  kr::addObject_(set, once);
  EXPECT_EQ(kr::countForObject_(set, once), 1u) << "the set is usable afterwards";
  kr::release(once);
  kr::release(thrice);
}

TEST_F(Sets, CountedSetCreationCopiesAndEquality) {
  id a = kr::autorelease(key(1, 1)), b = kr::autorelease(key(2, 2));
  id fromArray = kr::autorelease(
      kr::initWithArray_(kr::alloc(KR_CLASS(KRCountedSet)), kr::arrayWithObjects_(KR_CLASS(KRArray), a, b, a, nil)));
  EXPECT_EQ(kr::countForObject_(fromArray, a), 2u);
  EXPECT_EQ(kr::countForObject_(fromArray, b), 1u);
  id plain = kr::setWithObjects_(KR_CLASS(KRSet), b, a, nil);
  EXPECT_TRUE(kr::isEqual_(plain, fromArray)) << "a set and a counted set with the same elements";
  EXPECT_TRUE(kr::isEqual_(fromArray, plain));
  EXPECT_EQ(kr::hash(fromArray), 2u);
  id fromSet = kr::autorelease(kr::initWithSet_(kr::alloc(KR_CLASS(KRCountedSet)), plain));
  EXPECT_EQ(kr::countForObject_(fromSet, a), 1u);
  EXPECT_EQ(kr::count(kr::autorelease(kr::init(kr::alloc(KR_CLASS(KRCountedSet))))), 0u);

  log().clear();
  id copy = kr::autorelease(kr::mutableCopy(fromArray));
  EXPECT_STREQ(object_getClassName(copy), "KRCountedSet");
  EXPECT_EQ(kr::countForObject_(copy, a), 2u) << "a mutable copy keeps the counts";
  EXPECT_NE(kr::member_(copy, a), a) << "of copied elements";
  id frozen = kr::autorelease(kr::copy(fromArray));
  EXPECT_STREQ(object_getClassName(frozen), "KRConcreteSet");
  EXPECT_TRUE(kr::isEqual_(frozen, fromArray));
  EXPECT_EQ(values_of(fromArray), (std::multiset<int>{1, 2})) << "each distinct element enumerated once";
  kr::removeObject_(fromArray, b);
  EXPECT_EQ(text(kr::description(fromArray)), "KRCountedSet(k1)");
}

TEST_F(Sets, CountedSetEnumeratorsAreRecycledThroughFourSlots) {
  Class cls = KR_CLASS(_KRCountedSetEnumerationState);
  id set = counted_set();
  kr::addObject_(set, KRSTR("x"));
  // Empty the cache, then make five enumerators and free them.
  std::vector<id> drain;
  for (int i = 0; i < 4; i++) drain.push_back(kr::retain(kr::objectEnumerator(set)));
  ASSERT_EQ(_KRSetEnumeratorCacheCount(cls), 0u);
  std::vector<id> five;
  for (int i = 0; i < 5; i++) five.push_back(kr::alloc(cls));
  for (id e : five) kr::release(kr::initWithSet_(e, set));
  EXPECT_EQ(_KRSetEnumeratorCacheCount(cls), 4u) << "the fifth was really freed";
  std::set<id> reused;
  for (int i = 0; i < 4; i++) reused.insert(kr::alloc(cls));
  EXPECT_EQ(reused, (std::set<id>(five.begin(), five.begin() + 4)));
  EXPECT_EQ(_KRSetEnumeratorCacheCount(cls), 0u);
  for (id e : reused) kr::release(kr::initWithSet_(e, set));
  for (id e : drain) kr::release(e);
}

TEST_F(Sets, EnumeratorsHoldTheirSet) {
  id set = kr::new_(KR_CLASS(KRMutableSet));
  id k = kr::autorelease(key(1, 1));
  kr::addObject_(set, k);
  id e = kr::retain(kr::objectEnumerator(set));
  kr::release(set);  // the enumerator still holds it
  EXPECT_EQ(kr::nextObject(e), k);
  EXPECT_EQ(kr::nextObject(e), nil);
  kr::release(e);
}

}  // namespace
