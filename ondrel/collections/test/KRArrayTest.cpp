// Arrays: creation, the concrete classes' storage, growth, reference
// counting, queries, editing, enumeration, sorting and copying.
#include <algorithm>

#include "KRCollectionTestSupport.h"

using namespace coltest;
using Strings = std::vector<std::string>;

// The fixture's tests run arrays inside a per-test autorelease pool and check results as texts,
// raised reasons, raw fields and retain counts. Some operations run twice, on the concrete mutable
// class and on this one, which forwards the primitives to an inner array and so exercises the
// inherited generic code. Markers with integer tags stand in as elements where the order of visits
// or comparisons has to be observed. The type is declared at global scope because its definition
// and class macro sit outside the unnamed namespaces.
struct TPlainArray;
KR_DECLARE_CLASS(TPlainArray);
// Declared at global scope, so the copy test calls it without the kr prefix.
KR_MESSAGE(Class, classForCoder);

namespace {

// The base class opens a pool before a test and releases it afterwards, so autoreleased arrays and
// strings stay valid for the whole test body. Only objects obtained by alloc, new, copy or an
// extra retain need balancing by hand.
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
  // alloc followed by an initialiser leaves the caller owning the result, hence the autorelease;
  // the factory calls above hand back objects that need none. The variadic argument list ends at
  // nil.
  id viaInit = kr::autorelease(kr::initWithObjects_(kr::alloc(KR_CLASS(KRArray)), S("p"), S("q"), nil));
  EXPECT_EQ(texts(viaInit), (Strings{"p", "q"}));
}

TEST_F(Array, EmptyArray) {
  id a = kr::array(KR_CLASS(KRArray));
  EXPECT_EQ(kr::count(a), 0u);
  EXPECT_EQ(kr::lastObject(a), nil);
  // This compares pointers, not texts: joining no elements must give the shared empty string
  // object itself.
  EXPECT_EQ(kr::componentsJoinedByString_(a, S(", ")), _KREmptyString);
  EXPECT_EQ(static_cast<KRConcreteArray *>(a)->_items, nullptr) << "an empty immutable array has no block";
}

// The low two bits hold the references beyond the first and the bits above them hold the count.
// Three elements give 3 << 2 = 12, and one retain makes the word 13, while count must still answer
// 3.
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
  // Both concrete classes pack the word the same way, so both go through the same steps, starting
  // from an empty array with one reference.
  for (Class cls : {KR_CLASS(KRArray), KR_CLASS(KRMutableArray)}) {
    id a = kr::initWithObjects_count_(kr::alloc(cls), static_cast<id const *>(nullptr), 0u);
    for (unsigned i = 0; i < 3; i++) kr::retain(a);
    EXPECT_EQ(kr::retainCount(a), 4u);
    // Three extra references are the largest value two bits can hold, so nothing has gone to the
    // external table yet.
    EXPECT_FALSE(_KRInExtraRefCountSet(a));
    kr::retain(a);
    EXPECT_EQ(kr::retainCount(a), 5u);
    EXPECT_TRUE(_KRInExtraRefCountSet(a));
    if (cls == KR_CLASS(KRMutableArray)) {
      // Nine additions to an empty array force its block to grow several times while an external
      // reference is outstanding. One removal then leaves eight elements, and neither kind of edit
      // may carry into the reference bits.
      for (int i = 0; i < 9; i++) kr::addObject_(a, S("x"));
      kr::removeObjectAtIndex_(a, 2u);
      EXPECT_EQ(kr::retainCount(a), 5u);
      EXPECT_EQ(kr::count(a), 8u);
    }
    // Counts down 4, 3, 2, 1, which crosses back from the external table to the inline field. The
    // loop stops with one reference left, because asking for the retain count after the last
    // release would read freed memory.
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
  // Index 3 is the first invalid one for three elements. The immutable class words the reason
  // without a dash before the method name and the mutable class with one, so callers matching the
  // text see two forms.
  EXPECT_EQ(raised([&] { kr::objectAtIndex_(a, 3u); }, &name), "*** objectAtIndex:: index (3) beyond bounds (3)");
  EXPECT_EQ(name, "KRRangeException");
  id m = strings({"a", "b", "c"}, KR_CLASS(KRMutableArray));
  EXPECT_EQ(raised([&] { kr::objectAtIndex_(m, 3u); }), "*** -objectAtIndex:: index (3) beyond bounds (3)");
}

TEST_F(Array, MutableGrowsByDoublingPlusOne) {
  id m = kr::autorelease(kr::new_(KR_CLASS(KRMutableArray)));
  auto *cm = static_cast<KRConcreteMutableArray *>(m);
  // Starts with the capacity of a fresh array and gains an entry only when an addition changes it.
  // Additions 1, 2, 4 and 8 find the block full, giving 1, 3, 7 and 15 by 2n + 1.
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
  // A mutable string made with alloc starts at exactly one reference owned by the test, so each
  // change in its retain count comes from the array.
  id s = kr::initWithString_(kr::alloc(KR_CLASS(KRMutableString)), S("kept"));
  kr::addObject_(m, s);
  EXPECT_EQ(kr::retainCount(s), 2u);
  // The same object now fills two slots and is retained once for each: one reference for the test
  // plus two for the array makes 3.
  kr::insertObject_atIndex_(m, s, 0u);
  EXPECT_EQ(kr::retainCount(s), 3u);
  kr::removeLastObject(m);
  EXPECT_EQ(kr::retainCount(s), 2u);
  // Retain and release must balance here even though the old and the new element are the same
  // object.
  kr::replaceObjectAtIndex_withObject_(m, 0u, s);
  EXPECT_EQ(kr::retainCount(s), 2u) << "replacing an element by itself changes nothing";
  kr::replaceObjectAtIndex_withObject_(m, 0u, S("other"));
  EXPECT_EQ(kr::retainCount(s), 1u);
  kr::release(s);
}


TEST_F(Array, Refusals) {
  // One array is shared by the cases, so an edit made by any refused call would show up in the
  // comparison at the end of that round. The case for removeLastObject uses its own empty array
  // instead, since this one has elements to remove.
  id m = strings({"a", "b", "c"}, KR_CLASS(KRMutableArray));
  struct Case {
    std::function<void()> work;
    const char *name, *reason;
  } cases[] = {
      {[&] { kr::addObject_(m, id(nil)); }, "KRInvalidArgumentException", "*** addObject:: nil object"},
      {[&] { kr::insertObject_atIndex_(m, id(nil), 0u); }, "KRInvalidArgumentException", "*** insertObject:atIndex:: nil object"},
      {[&] { kr::replaceObjectAtIndex_withObject_(m, 0u, id(nil)); }, "KRInvalidArgumentException",
       "*** replaceObjectAtIndex:withObject:: nil object"},
      {[&] { kr::insertObject_atIndex_(m, S("x"), 4u); }, "KRRangeException",
       "*** insertObject:atIndex:: index (4) beyond bounds (3)"},
      {[&] { kr::replaceObjectAtIndex_withObject_(m, 3u, S("x")); }, "KRRangeException",
       "*** replaceObjectAtIndex:withObject:: index (3) beyond bounds (3)"},
      {[&] { kr::removeObjectAtIndex_(m, 3u); }, "KRRangeException", "*** removeObjectAtIndex:: index (3) beyond bounds (3)"},
      {[&] { kr::removeLastObject(kr::array(KR_CLASS(KRMutableArray))); }, "KRRangeException",
       "*** removeLastObject: nothing to remove"},
  };
  for (const Case &c : cases) {
    std::string name;
    EXPECT_EQ(raised(c.work, &name), c.reason);
    EXPECT_EQ(name, c.name) << c.reason;
    EXPECT_EQ(texts(m), (Strings{"a", "b", "c"})) << "a refusal leaves the array unchanged";
  }
}

// An insertion index equal to the count is valid, unlike for replacing or removing. The steps give
// a b c, then z a b c, then z a m b c, so appending, shifting everything and shifting a tail are
// all covered.
TEST_F(Array, InsertAtTheCountAppends) {
  id m = strings({"a", "b"}, KR_CLASS(KRMutableArray));
  kr::insertObject_atIndex_(m, S("c"), 2u);
  kr::insertObject_atIndex_(m, S("z"), 0u);
  kr::insertObject_atIndex_(m, S("m"), 2u);
  EXPECT_EQ(texts(m), (Strings{"z", "a", "m", "b", "c"}));
}

TEST_F(Array, SearchesFindTheHighestIndex) {
  // These two objects are kept in variables because a later S("A") makes another string with equal
  // text, which the identity searches must not match.
  id A = S("A"), B = S("B");
  id a = kr::arrayWithObjects_(KR_CLASS(KRArray), A, B, A, nil);
  EXPECT_EQ(kr::indexOfObject_(a, A), 2u);
  EXPECT_EQ(kr::indexOfObjectIdenticalTo_(a, A), 2u);
  EXPECT_EQ(kr::indexOfObject_(a, S("A")), 2u) << "equal, not identical";
  EXPECT_EQ(kr::indexOfObjectIdenticalTo_(a, S("A")), unsigned(KRNotFound));
  EXPECT_EQ(kr::indexOfObject_(a, S("C")), unsigned(KRNotFound));
  EXPECT_TRUE(kr::containsObject_(a, S("B")));
  id m = kr::autorelease(kr::mutableCopy(a));
  // Removal takes out every match, not just the one at the highest index: A, B, A becomes B both
  // by equality and by identity.
  kr::removeObject_(m, S("A"));
  EXPECT_EQ(texts(m), Strings{"B"});
  id m2 = kr::autorelease(kr::mutableCopy(a));
  kr::removeObjectIdenticalTo_(m2, A);
  EXPECT_EQ(texts(m2), Strings{"B"});
}

TEST_F(Array, Queries) {
  id a = strings({"x", "y", "z"});
  EXPECT_EQ(text(kr::lastObject(a)), "z");
  // The hash of this three-element array is 3, whatever the elements are; arrays that compare
  // equal have equal counts, so this keeps equal arrays on equal hashes.
  EXPECT_EQ(kr::hash(a), 3u);
  EXPECT_TRUE(kr::isEqual_(a, strings({"x", "y", "z"}, KR_CLASS(KRMutableArray))));
  EXPECT_FALSE(kr::isEqual_(a, strings({"x", "y"})));
  EXPECT_FALSE(kr::isEqual_(a, strings({"x", "y", "q"})));
  EXPECT_FALSE(kr::isEqual_(a, S("x")));
  // The other array lists z before y, yet y wins because the receiver is walked first to last: x
  // is not shared, y is.
  EXPECT_EQ(text(kr::firstObjectCommonWithArray_(a, strings({"q", "z", "y"}))), "y") << "in the receiver's order";
  EXPECT_EQ(kr::firstObjectCommonWithArray_(a, strings({"q"})), nil);
  EXPECT_EQ(text(kr::componentsJoinedByString_(a, S(", "))), "x, y, z");
  EXPECT_EQ(text(kr::componentsJoinedByString_(strings({"solo"}), S("-"))), "solo");
}

TEST_F(Array, Subarrays) {
  id a = strings({"a", "b", "c", "d"});
  id sub = kr::subarrayWithRange_(a, KRMakeRange(1, 2));
  EXPECT_EQ(class_name(sub), "KRConcreteMutableArray");
  EXPECT_EQ(texts(sub), (Strings{"b", "c"}));
  // An empty range may start exactly at the count; starting one further, as in the {5, 0} case
  // below, is refused even though it covers no element.
  EXPECT_EQ(kr::count(kr::subarrayWithRange_(a, KRMakeRange(4, 0))), 0u);
  // Ranges reaching past the end fail at the first index beyond it, also
  // when location + length wraps in 32 bits.
  struct {
    KRRange r;
    const char *reason;
  } cases[] = {
      {{3, 2}, "*** objectAtIndex:: index (4) beyond bounds (4)"},
      {{5, 0}, "*** objectAtIndex:: index (5) beyond bounds (4)"},
      {{1, 0xFFFFFFFFu}, "*** objectAtIndex:: index (4) beyond bounds (4)"},
      {{0xFFFFFFF0u, 0x20u}, "*** objectAtIndex:: index (-16) beyond bounds (4)"},
  };
  // In the third case 1 + 0xFFFFFFFF wraps to 0 and in the fourth 0xFFFFFFF0 + 0x20 wraps to 0x10,
  // so a check on the sum alone would let both through. The reason prints the index as signed,
  // which turns 0xFFFFFFF0 into -16.
  for (auto &c : cases) EXPECT_EQ(raised([&] { kr::subarrayWithRange_(a, c.r); }), c.reason);
}

TEST_F(Array, CountsBeyondTheCountFieldAreRefused) {
  std::string name;
  // Only one element exists behind this pointer, so the count must be refused before anything is
  // read through it.
  id fake[1] = {S("x")};
  id shell = kr::alloc(KR_CLASS(KRArray));
  // With two bits of the 32-bit word used for references, 30 remain for the count, so 2^30 - 1 =
  // 1073741823 is the largest and 0x40000000 is the first value refused.
  EXPECT_EQ(raised([&] { kr::initWithObjects_count_(shell, fake, 0x40000000u); }, &name),
            "*** initWithObjects:count:: count (1073741824) beyond the maximum (1073741823)");
  EXPECT_EQ(name, "KRRangeException");
  // After the refusal the allocated object still belongs to the test, which has to release it.
  kr::release(shell);
  id mshell = kr::alloc(KR_CLASS(KRMutableArray));
  EXPECT_EQ(raised([&] { kr::initWithCapacity_(mshell, 0xFFFFFFFFu); }),
            "*** initWithCapacity:: count (4294967295) beyond the maximum (1073741823)");
  kr::release(mshell);
}

TEST_F(Array, AbstractClassesRequestTheirPrimitives) {
  // KRAllocateObject makes an instance of the abstract class itself, whereas alloc on KRArray
  // leads to a concrete one. The primitives then have no implementation to run and raise, with a
  // separate wording for initialisers.
  id bare = kr::autorelease(KRAllocateObject(KR_CLASS(KRArray), 0, nullptr));
  EXPECT_EQ(raised([&] { kr::count(bare); }),
            "*** -count cannot be sent to an abstract object of class KRArray: Create an concrete instance!");
  EXPECT_EQ(raised([&] { kr::initWithObjects_count_(bare, static_cast<id const *>(nullptr), 0u); }),
            "*** initialization method -initWithObjects:count: cannot be sent to an abstract object of class KRArray: "
            "Create an concrete instance!");
  id mbare = kr::autorelease(KRAllocateObject(KR_CLASS(KRMutableArray), 0, nullptr));
  EXPECT_EQ(raised([&] { kr::addObject_(mbare, S("x")); }),
            "*** -addObject: cannot be sent to an abstract object of class KRMutableArray: Create an concrete instance!");
  EXPECT_EQ(raised([&] { kr::initWithCapacity_(mbare, 1u); }),
            "*** initialization method -initWithCapacity: cannot be sent to an abstract object of class KRMutableArray: "
            "Create an concrete instance!");
  id e = kr::autorelease(KRAllocateObject(KR_CLASS(KREnumerator), 0, nullptr));
  EXPECT_EQ(raised([&] { kr::nextObject(e); }),
            "*** -nextObject cannot be sent to an abstract object of class KREnumerator: Create an concrete instance!");
  id ae = kr::autorelease(kr::initWithArray_(kr::alloc(KR_CLASS(_KRArrayEnumerator)), strings({"a"})));
  std::string name;
  EXPECT_EQ(raised([&] { kr::nextObject(ae); }, &name), "*** _KRArrayUpEnumerator cannot be instantiated");
  EXPECT_EQ(name, "KRInternalInconsistencyException");
}

// ------------------------------------------------------- removing by index

struct IndexCase {
  // Positions refer to the array as it was before the call. {1, 3} takes b and d; removing 1 and
  // then 3 one after the other would take b and e instead.
  std::vector<unsigned> indices;
  // What must remain of a, b, c, d, e, so a case only fits an array that starts with those five.
  Strings left;
};

void check_index_removal(id m, const IndexCase &c) {
  kr::removeObjectsFromIndices_numIndices_(m, c.indices.data(), unsigned(c.indices.size()));
  EXPECT_EQ(texts(m), c.left);
}

const IndexCase kIndexCases[] = {
    {{1, 3}, {"a", "c", "e"}},
    {{3, 1}, {"a", "c", "e"}},          // unsorted
    {{2, 2, 0, 2}, {"b", "d", "e"}},    // an index listed three times names one element
    {{}, {"a", "b", "c", "d", "e"}},
    {{4, 3, 2, 1, 0}, {}},
};

// A subclass that supplies only the primitives, so every derived operation
// runs in its generic form.
}  // namespace

// A subclass that supplies only the primitives (see below).
struct TPlainArray : KRMutableArray {
  // Holds the elements. The initialisers create it with alloc, so this object owns it and dealloc
  // releases it; the forwarding functions rely on one of the two initialisers having run.
  id inner;
};

namespace {

id Plain_initWithCapacity(TPlainArray *self, SEL, unsigned c) {
  self->inner = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableArray)), c);
  return self;
}
id Plain_initWithObjectsCount(TPlainArray *self, SEL, id const *o, unsigned n) {
  self->inner = kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRMutableArray)), o, n);
  return self;
}
unsigned Plain_count(TPlainArray *self, SEL) { return kr::count(self->inner); }
id Plain_objectAtIndex(TPlainArray *self, SEL, unsigned i) { return kr::objectAtIndex_(self->inner, i); }
void Plain_addObject(TPlainArray *self, SEL, id o) { kr::addObject_(self->inner, o); }
void Plain_replace(TPlainArray *self, SEL, unsigned i, id o) { kr::replaceObjectAtIndex_withObject_(self->inner, i, o); }
void Plain_removeLastObject(TPlainArray *self, SEL) { kr::removeLastObject(self->inner); }
void Plain_insert(TPlainArray *self, SEL, id o, unsigned i) { kr::insertObject_atIndex_(self->inner, o, i); }
void Plain_removeObjectAtIndex(TPlainArray *self, SEL, unsigned i) { kr::removeObjectAtIndex_(self->inner, i); }
void Plain_dealloc(TPlainArray *self, SEL cmd) {
  // The inner array goes first, because self may no longer be readable once the super call has
  // returned.
  kr::release(self->inner);
  objc_super s = {self, KR_CLASS(TPlainArray)};
  objc_msgSendSuper<void>(&s, cmd);
}

}  // namespace

// An operation missing from this table, such as sorting, searching or removeAllObjects, is
// inherited and reaches the elements only through the methods listed. Adding an entry here would
// take the inherited version of it out of the tests.
KR_DEFINE_CLASS(TPlainArray, KRMutableArray,
    KR_METHOD("initWithCapacity:", Plain_initWithCapacity),
    KR_METHOD("initWithObjects:count:", Plain_initWithObjectsCount),
    KR_METHOD("count", Plain_count),
    KR_METHOD("objectAtIndex:", Plain_objectAtIndex),
    KR_METHOD("addObject:", Plain_addObject),
    KR_METHOD("replaceObjectAtIndex:withObject:", Plain_replace),
    KR_METHOD("removeLastObject", Plain_removeLastObject),
    KR_METHOD("insertObject:atIndex:", Plain_insert),
    KR_METHOD("removeObjectAtIndex:", Plain_removeObjectAtIndex),
    KR_METHOD("dealloc", Plain_dealloc));

namespace {

TEST_F(Array, RemovingByIndicesChecksEveryIndexFirst) {
  for (Class cls : {KR_CLASS(KRMutableArray), KR_CLASS(TPlainArray)}) {
    for (const IndexCase &c : kIndexCases) check_index_removal(strings({"a", "b", "c", "d", "e"}, cls), c);
    id m = strings({"a", "b", "c", "d", "e"}, cls);
    // The bad index 5 comes third, after the valid 0 and 2. Code that removed elements while still
    // checking would already have lost a and c by then.
    unsigned bad[] = {0, 2, 5, 1};
    std::string name;
    EXPECT_EQ(raised([&] { kr::removeObjectsFromIndices_numIndices_(m, bad, 4u); }, &name),
              "*** removeObjectsFromIndices:numIndices:: index (5) beyond bounds (5)");
    EXPECT_EQ(name, "KRRangeException");
    EXPECT_EQ(texts(m), (Strings{"a", "b", "c", "d", "e"})) << "nothing removed before the bad index";
  }
}

TEST_F(Array, GenericOperationsOverThePrimitives) {
  // The text "a" appears twice, so the search must answer 3 rather than 1, and the removal must
  // take both, leaving b and c.
  id p = strings({"b", "a", "c", "a"}, KR_CLASS(TPlainArray));
  EXPECT_EQ(kr::indexOfObject_(p, S("a")), 3u);
  EXPECT_EQ(text(kr::lastObject(p)), "a");
  kr::removeObject_(p, S("a"));
  EXPECT_EQ(texts(p), (Strings{"b", "c"}));
  kr::addObjectsFromArray_(p, strings({"e", "d"}));
  EXPECT_EQ(texts(p), (Strings{"b", "c", "e", "d"}));
  kr::sortUsingFunction_context_(p, [](id a, id b, void *) { return kr::compare_(a, b); }, nullptr);
  EXPECT_EQ(texts(p), (Strings{"b", "c", "d", "e"}));
  // The argument may hold elements the receiver lacks: "zz" is ignored while c and e go.
  kr::removeObjectsInArray_(p, strings({"c", "e", "zz"}));
  EXPECT_EQ(texts(p), (Strings{"b", "d"}));
  id copy = kr::autorelease(kr::copy(p));
  // Copying yields the immutable concrete class even though the source is a custom mutable
  // subclass.
  EXPECT_EQ(class_name(copy), "KRConcreteArray");
  EXPECT_EQ(texts(copy), (Strings{"b", "d"}));
  kr::removeAllObjects(p);
  EXPECT_EQ(kr::count(p), 0u);
}

TEST_F(Array, RemoveObjectsInArrayUsesEquality) {
  id m = strings({"a", "b", "a", "c"}, KR_CLASS(KRMutableArray));
  kr::removeObjectsInArray_(m, strings({"a", "c"}));  // equal, not identical
  EXPECT_EQ(texts(m), Strings{"b"});
  kr::removeObjectsInArray_(m, kr::array(KR_CLASS(KRArray)));
  EXPECT_EQ(texts(m), Strings{"b"});
}

// ------------------------------------------------------- enumeration

std::vector<std::string> drain(id e) {
  // Reading stops at the first nil, so the caller's enumerator is left exhausted, and one already
  // advanced gives only its remaining elements.
  std::vector<std::string> out;
  while (id o = kr::nextObject(e)) out.push_back(text(o));
  return out;
}

TEST_F(Array, Enumerators) {
  id a = strings({"a", "b", "c"});
  EXPECT_EQ(drain(kr::objectEnumerator(a)), (Strings{"a", "b", "c"}));
  EXPECT_EQ(drain(kr::reverseObjectEnumerator(a)), (Strings{"c", "b", "a"}));
  id e = kr::objectEnumerator(a);
  EXPECT_EQ(class_name(e), "_KRArrayUpEnumerator");
  drain(e);
  EXPECT_EQ(kr::nextObject(e), nil) << "stays exhausted";
  EXPECT_EQ(drain(kr::objectEnumerator(kr::array(KR_CLASS(KRArray)))), Strings{});
  EXPECT_EQ(drain(kr::reverseObjectEnumerator(kr::array(KR_CLASS(KRArray)))), Strings{});
}

TEST_F(Array, UpEnumeratorReadsTheCountEveryTime) {
  id m = strings({"a", "b"}, KR_CLASS(KRMutableArray));
  id e = kr::objectEnumerator(m);
  EXPECT_EQ(text(kr::nextObject(e)), "a");
  // The enumerator has already stepped past a when c is added. An end fixed at creation would stop
  // after b.
  kr::addObject_(m, S("c"));
  EXPECT_EQ(drain(e), (Strings{"b", "c"}));
}

TEST_F(Array, EnumeratorKeepsItsArray) {
  id m = kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRMutableArray)), static_cast<id const *>(nullptr), 0u);
  id e = kr::retain(kr::objectEnumerator(m));
  EXPECT_EQ(kr::retainCount(m), 2u);
  // This drops the test's own reference, leaving the enumerator's as the one that keeps the array
  // alive when target is read next.
  kr::release(m);
  EXPECT_EQ(kr::count(static_cast<_KRArrayEnumerator *>(e)->target), 0u) << "still alive";
  kr::release(e);
}

// Records which elements ran a message, in order.
std::vector<int> &performed() {
  // The log is static and outlives a single test, so it has to be cleared before each sequence
  // whose order is checked.
  static std::vector<int> log;
  return log;
}
struct TMarker : KRObject {
  int tag;
};
void Marker_mark(TMarker *self, SEL) { performed().push_back(self->tag); }
// Packs receiver and argument into one number: tag 3 with a two-element array logs 32. This is
// readable only while the argument has fewer than ten elements.
void Marker_markWith(TMarker *self, SEL, id extra) { performed().push_back(self->tag * 10 + int(kr::count(extra))); }

}  // namespace

KR_DEFINE_CLASS(TMarker, KRObject,
    KR_METHOD("mark", Marker_mark),
    KR_METHOD("markWith:", Marker_markWith));

namespace {

id marker(int tag) {
  // The pool takes over the reference from new, so a marker can be passed straight into an array
  // without a release.
  auto *m = static_cast<TMarker *>(kr::autorelease(kr::new_(KR_CLASS(TMarker))));
  m->tag = tag;
  return m;
}

TEST_F(Array, MakeObjectsPerformVisitsTheLastFirst) {
  id a = kr::arrayWithObjects_(KR_CLASS(KRArray), marker(1), marker(2), marker(3), nil);
  performed().clear();
  kr::makeObjectsPerform_(a, KR_SEL("mark"));
  EXPECT_EQ(performed(), (std::vector<int>{3, 2, 1}));
  performed().clear();
  kr::makeObjectsPerform_withObject_(a, KR_SEL("markWith:"), strings({"x", "y"}));
  EXPECT_EQ(performed(), (std::vector<int>{32, 22, 12}));
}

// ------------------------------------------------------- sorting

// Elements are markers whose tag is key * 1000 + original position.
int by_key(id a, id b, void *calls) {
  // The context must point to an unsigned, which counts the comparisons made by the sort.
  ++*static_cast<unsigned *>(calls);
  // Integer division drops the position, so 1001 and 1002 compare equal and only their tags reveal
  // whether the sort swapped them.
  int ka = static_cast<TMarker *>(a)->tag / 1000, kb = static_cast<TMarker *>(b)->tag / 1000;
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

int tag_of(id marker) { return static_cast<TMarker *>(marker)->tag; }

// Against the standard library's stable sort of the same keys.
void check_stable_sort(unsigned n) {
  id m = kr::autorelease(kr::new_(KR_CLASS(KRMutableArray)));
  std::vector<int> tags;
  for (unsigned i = 0; i < n; i++) {
    // 7919 leaves 2 when divided by 13, so the keys run 0, 2, 4 and so on and repeat after 13
    // elements: i = 1 gives tag 2001 and i = 14 gives 2014, a tie. Since i fills the last three
    // digits, n must not exceed 1000 or positions would spill into the key.
    tags.push_back(int((i * 7919u) % 13) * 1000 + int(i));
    kr::addObject_(m, marker(tags.back()));
  }
  std::stable_sort(tags.begin(), tags.end(), [](int a, int b) { return a / 1000 < b / 1000; });
  unsigned calls = 0;
  id sorted = kr::sortedArrayUsingFunction_context_(m, by_key, &calls);
  std::vector<int> got;
  for (unsigned i = 0; i < kr::count(sorted); i++) got.push_back(tag_of(kr::objectAtIndex_(sorted, i)));
  EXPECT_EQ(got, tags) << "n " << n << ": equal keys keep their order";
  // Merging n elements takes fewer than n comparisons per level, and 999 elements need ten levels,
  // so 9990 is enough. Comparing every pair would take about 499,000.
  EXPECT_LE(calls, n * 10) << "a merge sort, not a quadratic one";
}

TEST_F(Array, SortingIsStable) {
  // Sizes 0 and 1 need no comparison, 2 and 3 are the smallest real sorts, and the odd sizes split
  // into unequal halves. From 17 up, keys repeat and stability is really tested.
  for (unsigned n : {0u, 1u, 2u, 3u, 17u, 400u, 401u, 999u}) check_stable_sort(n);
}

// Two equal heads go left then right; the pair case compares once.
TEST_F(Array, SortTracedByHand) {
  id m = strings({"d", "a", "c", "b", "a"}, KR_CLASS(KRMutableArray));
  id sorted = kr::sortedArrayUsingSelector_(m, KR_SEL("compare:"));
  EXPECT_EQ(texts(sorted), (Strings{"a", "a", "b", "c", "d"}));
  EXPECT_EQ(class_name(sorted), "KRConcreteMutableArray");
  unsigned calls = 0;
  // The two keys are in the wrong order, so the single comparison must also lead to a swap.
  id pair = kr::arrayWithObjects_(KR_CLASS(KRArray), marker(2000), marker(1000), nil);
  id two = kr::sortedArrayUsingFunction_context_(pair, by_key, &calls);
  EXPECT_EQ(static_cast<TMarker *>(kr::objectAtIndex_(two, 0))->tag, 1000);
  EXPECT_EQ(calls, 1u);
  // Three elements: the right half {b, c} is one comparison, the merge of
  // {a} with it at most two more.
  calls = 0;
  id three = kr::arrayWithObjects_(KR_CLASS(KRArray), marker(1000), marker(3000), marker(2000), nil);
  kr::sortedArrayUsingFunction_context_(three, by_key, &calls);
  EXPECT_EQ(calls, 2u) << "one for the pair, one merge step (1 < 2), then the rest is copied";
}

// Four elements with keys 1, 1, 1, 0: the halves sort to {x1, x2} and
// {y, x3}; merging must give y, x1, x2, x3.
TEST_F(Array, EqualHeadsTakeTheLeftOnly) {
  // The markers are x1, x2, x3 and y, the last with key 0. Once y is taken, x1 and x2 each tie
  // with x3 and go first, and x3 is then copied without a comparison because the left half is used
  // up.
  id a = kr::arrayWithObjects_(KR_CLASS(KRArray), marker(1001), marker(1002), marker(1003), marker(4), nil);
  unsigned calls = 0;
  id sorted = kr::sortedArrayUsingFunction_context_(a, by_key, &calls);
  std::vector<int> got;
  for (unsigned i = 0; i < 4; i++) got.push_back(tag_of(kr::objectAtIndex_(sorted, i)));
  EXPECT_EQ(got, (std::vector<int>{4, 1001, 1002, 1003}));
  EXPECT_EQ(calls, 5u) << "two pairs, then x1:y, x1:x3, x2:x3";
}

TEST_F(Array, SortUsingFunctionSortsInPlace) {
  id m = strings({"b", "c", "a"}, KR_CLASS(KRMutableArray));
  kr::sortUsingFunction_context_(m, [](id a, id b, void *) { return kr::compare_(a, b); }, nullptr);
  EXPECT_EQ(texts(m), (Strings{"a", "b", "c"}));
}

// ------------------------------------------------------- copies

TEST_F(Array, Copies) {
  id a = strings({"a", "b"});
  unsigned before = kr::retainCount(a);
  // The copy is the same object with one more reference, so the caller still owes it a release,
  // exactly as for a real copy.
  id same = kr::copy(a);
  EXPECT_EQ(same, a) << "an immutable concrete array is its own copy";
  EXPECT_EQ(kr::retainCount(a), before + 1);
  kr::release(same);

  // A mutable string is used because its copy has to be a separate object, and because editing it
  // afterwards shows whether the array's copy still shares it.
  id ms = kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRMutableString)), S("edit")));
  id m = kr::arrayWithObjects_(KR_CLASS(KRMutableArray), ms, nil);
  id c = kr::autorelease(kr::copy(m));
  EXPECT_EQ(class_name(c), "KRConcreteArray");
  EXPECT_NE(kr::objectAtIndex_(c, 0), ms) << "the elements of the copy are copies";
  kr::appendString_(ms, S("ed"));
  EXPECT_EQ(text(kr::objectAtIndex_(c, 0)), "edit");

  id mc = kr::autorelease(kr::mutableCopy(a));
  EXPECT_EQ(class_name(mc), "KRConcreteMutableArray");
  EXPECT_EQ(kr::objectAtIndex_(mc, 0), kr::objectAtIndex_(a, 0)) << "a mutable copy shares the elements";

  // Passing YES copies the elements, as copying the mutable array did above; the plain
  // initWithArray: below keeps the same element objects.
  id deep = kr::autorelease(kr::initWithArray_copyItems_(kr::alloc(KR_CLASS(KRArray)), m, YES));
  EXPECT_NE(kr::objectAtIndex_(deep, 0), ms);
  id shallow = kr::autorelease(kr::initWithArray_(kr::alloc(KR_CLASS(KRArray)), m));
  EXPECT_EQ(kr::objectAtIndex_(shallow, 0), ms);
  // For coding, the arrays report the public classes rather than the concrete ones that class_name
  // shows.
  EXPECT_EQ(classForCoder(a), KR_CLASS(KRArray));
  EXPECT_EQ(classForCoder(m), KR_CLASS(KRMutableArray));
}

}  // namespace
