// Dictionaries: the table's sizes, slots and runs traced by hand, key
// copying and matching, the reference count in the header, enumeration,
// the generic operations and the refusals.
#include "KRCollectionTestSupport.h"

using namespace coltest;
using Strings = std::vector<std::string>;

// A key whose -hash is chosen by the test and counted; it is its own copy
// and equal to keys of the same name.
struct TKey : KRObject {
  // Key_hash answers this value unchanged, so a test decides where a key's search begins. Keys of
  // the same name should be given the same value, since a match needs the search to start at the
  // right home slot before names are compared.
  unsigned h;
  // Kept as a bare pointer, so the characters must outlive the key. Callers pass literals or, for
  // generated names, a static array.
  const char *name;
};
KR_DECLARE_CLASS(TKey);

namespace {

// Grows with each -hash sent to a TKey, insertions included, so a test that reads it sets it to 0
// after filling its table.
unsigned hash_calls = 0;
unsigned Key_hash(TKey *self, SEL) {
  hash_calls++;
  return self->h;
}
// TKey adds no -isEqual: of its own, so the look-ups below that use a fresh key of the same name
// depend on this method. The class test must come first: the cast after it is unchecked, and &&
// skips it for other kinds of object.
BOOL Key_isEqualToString(TKey *self, SEL, id other) {
  return kr::isKindOfClass_(other, KR_CLASS(TKey)) && strcmp(self->name, static_cast<TKey *>(other)->name) == 0;
}
// The extra reference belongs to whoever asked for the copy. Because the copy is the same object,
// a table holds the very key the test passed in, and a test can tell a match by identity from a
// match by equality.
id Key_copy(TKey *self, SEL) { return kr::retain(self); }
id Key_description(TKey *self, SEL) { return KRStringWithCString(self->name); }

}  // namespace

KR_DEFINE_CLASS(TKey, KRObject,
    KR_METHOD("hash", Key_hash),
    KR_METHOD("isEqualToString:", Key_isEqualToString),
    KR_METHOD("copy", Key_copy),
    KR_METHOD("description", Key_description));

namespace {

// The key is autoreleased: a pool must be in place, and the caller owes no release unless it
// retains the key itself.
id key(const char *name, unsigned h) {
  auto *k = static_cast<TKey *>(kr::autorelease(kr::new_(KR_CLASS(TKey))));
  k->h = h;
  k->name = name;
  return k;
}

// A -hash whose stored hash has the given home slot in a table of n slots.
unsigned hash_with_home(unsigned home, unsigned n, unsigned from = 100) {
  // Starting at 100 avoids hash 0, whose stored form is a special case. Passing an earlier result
  // plus one as `from` finds another hash with the same home. The search has no upper limit, so
  // home must be less than n or it does not end.
  for (unsigned h = from;; h++)
    if (_KRDictionaryStoredHash(h) % n == home) return h;
}

// The cast is unchecked, so d must be one of the concrete dictionaries; the mutable one is read
// through the same type. Tests call this again after each insertion, which may have changed the
// table.
_KRDictionaryTable *table(id d) { return static_cast<KRConcreteDictionary *>(d)->table; }

// The names of the keys in slots 0 .. n-1 ("" for an empty slot).
Strings slots(id d) {
  Strings out;
  // Whether a slot is in use is decided by its stored hash alone, and the key is read only where
  // that is non-zero.
  _KRDictionaryTable *t = table(d);
  for (unsigned i = 0; i < t->slotCount; i++)
    out.push_back(t->slots[i].hash ? text(kr::description(t->slots[i].key)) : "");
  return out;
}

Strings keys_enumerated(id d) {
  Strings out;
  id e = kr::keyEnumerator(d);
  while (id k = kr::nextObject(e)) out.push_back(text(kr::description(k)));
  return out;
}

id mutable_dictionary(unsigned capacity = 0) {
  return kr::dictionaryWithCapacity_(KR_CLASS(KRMutableDictionary), capacity);
}

class Dictionary : public InPool {};

TEST_F(Dictionary, StoredHash) {
  // The rows with a non-zero hash fit hash + 65521 * (high half XOR low half). For 0x00020000 the
  // halves are 2 and 0, giving 131072 + 2 * 65521 = 262114; for 0x00010001 the halves are equal,
  // nothing is added and the hash stays as it was.
  struct {
    unsigned hash, stored;
  } cases[] = {
      {0, 1},  // 0 marks an empty slot
      {1, 65522},
      {0x00010001u, 0x00010001u},
      {0x00020000u, 262114},
      {0x0000FFFFu, 4293984270u},
      {0x12345678u, 1450989060u},
      {0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (auto &c : cases) EXPECT_EQ(_KRDictionaryStoredHash(c.hash), c.stored) << c.hash;
}

TEST_F(Dictionary, ClusterAndTableSizes) {
  EXPECT_EQ(class_name(kr::dictionary(KR_CLASS(KRDictionary))), "KRConcreteDictionary");
  EXPECT_EQ(class_name(kr::dictionary(KR_CLASS(KRMutableDictionary))), "KRConcreteMutableDictionary");
  // The slot count is the smallest 2^k - 1 that is at least the capacity, and at least 1: capacity
  // 7 still fits 7 slots, while 8 needs 15.
  struct {
    unsigned capacity, slots;
  } sizes[] = {{0, 1}, {1, 1}, {2, 3}, {3, 3}, {4, 7}, {7, 7}, {8, 15}, {100, 127}};
  for (auto &s : sizes) EXPECT_EQ(table(mutable_dictionary(s.capacity))->slotCount, s.slots) << s.capacity;
  EXPECT_EQ(table(kr::autorelease(kr::new_(KR_CLASS(KRDictionary))))->slotCount, 1u);
}

TEST_F(Dictionary, GrowsAtThreeQuarters) {
  id d = kr::dictionary(KR_CLASS(KRMutableDictionary));
  // The first element is the size before any insertion, so sizes[i] is the size with i keys
  // stored.
  std::vector<unsigned> sizes{table(d)->slotCount};
  const char *names[] = {"a", "b", "c", "d", "e", "f"};
  for (const char *n : names) {
    kr::setObject_forKey_(d, S("v"), S(n));
    sizes.push_back(table(d)->slotCount);
  }
  // A table grows when 4 * count would exceed 3 * slots. The second key gives 8 <= 9 and keeps 3
  // slots, the third gives 12 > 9 and moves to 7, the fifth gives 20 <= 21, and the sixth gives 24
  // > 21 and moves to 15.
  EXPECT_EQ(sizes, (std::vector<unsigned>{1, 3, 3, 7, 7, 7, 15}));
  EXPECT_EQ(kr::count(d), 6u);
  for (const char *n : names) EXPECT_EQ(text(kr::objectForKey_(d, S(n))), "v");
}

// n = 7: k1 and k2 share home 3, k3 has home 4. The newest entry of a run
// takes its home slot and pushes the run on; keys enumerate from the
// highest slot down; removing k2 re-inserts the rest of its run.
TEST_F(Dictionary, RunsTracedByHand) {
  id d = mutable_dictionary(4);
  ASSERT_EQ(table(d)->slotCount, 7u);
  // The search for h3b starts one past h3, so k1 and k2 have different hashes and meet only
  // because both leave remainder 3.
  unsigned h3 = hash_with_home(3, 7), h3b = hash_with_home(3, 7, h3 + 1), h4 = hash_with_home(4, 7);
  id k1 = key("k1", h3), k2 = key("k2", h3b), k3 = key("k3", h4);
  kr::setObject_forKey_(d, S("1"), k1);
  EXPECT_EQ(slots(d), (Strings{"", "", "", "k1", "", "", ""}));
  kr::setObject_forKey_(d, S("2"), k2);
  EXPECT_EQ(slots(d), (Strings{"", "", "", "k2", "k1", "", ""}));
  // Home slot 4 is held by k1, which was pushed there from slot 3. k3 takes it all the same and k1
  // moves on to slot 5, two past its home.
  kr::setObject_forKey_(d, S("3"), k3);
  EXPECT_EQ(slots(d), (Strings{"", "", "", "k2", "k3", "k1", ""}));
  EXPECT_EQ(keys_enumerated(d), (Strings{"k1", "k3", "k2"}));
  // Emptying slot 3 alone would hide k1, because a search from home 3 stops at the first empty
  // slot. Putting the rest of the run back lets k1 return to its home, while k3 ends in slot 4
  // again.
  kr::removeObjectForKey_(d, k2);
  EXPECT_EQ(slots(d), (Strings{"", "", "", "k1", "k3", "", ""}));
  EXPECT_EQ(kr::count(d), 2u);
  EXPECT_EQ(text(kr::objectForKey_(d, k1)), "1");
  EXPECT_EQ(text(kr::objectForKey_(d, k3)), "3");
  EXPECT_EQ(kr::objectForKey_(d, k2), nil);
  // The search passes k1 and k3 and ends at empty slot 5, so an absent key that shares a home
  // removes nothing.
  kr::removeObjectForKey_(d, key("absent", h3));
  EXPECT_EQ(kr::count(d), 2u);
}

// Twenty keys with one hash make one run of twenty slots: removal goes
// through the heap area; every other key stays findable.
TEST_F(Dictionary, RemovingFromALongRun) {
  id d = mutable_dictionary();
  // Static because the keys keep pointers into it. Four bytes hold the longest name, "k19", with
  // its terminator.
  static char names[20][4];
  std::vector<id> keys;
  // By the three-quarters rule the table ends with 31 slots: the twelfth key gives 48 > 45 and
  // leaves 15 slots behind, and twenty keys give 80 <= 93.
  for (int i = 0; i < 20; i++) {
    snprintf(names[i], sizeof names[i], "k%d", i);
    keys.push_back(key(names[i], 77));
    kr::setObject_forKey_(d, S(names[i]), keys.back());
  }
  for (int removed : {0, 10, 19, 5}) {
    kr::removeObjectForKey_(d, keys[removed]);
    // A nil entry marks the key as removed, and the checking loop skips it.
    keys[removed] = nil;
  }
  EXPECT_EQ(kr::count(d), 16u);
  for (int i = 0; i < 20; i++) {
    if (!keys[i]) continue;
    EXPECT_EQ(text(kr::objectForKey_(d, keys[i])), names[i]);
    EXPECT_EQ(text(kr::objectForKey_(d, key(names[i], 77))), names[i]) << "found by equality too";
  }
}

TEST_F(Dictionary, SmallTablesFindTheStoredKeyWithoutHashing) {
  id d = mutable_dictionary(2);
  id k = key("k", 5);
  kr::setObject_forKey_(d, S("v"), k);
  // Reset only now, because storing the key may have asked for its hash.
  hash_calls = 0;
  EXPECT_EQ(text(kr::objectForKey_(d, k)), "v");
  EXPECT_EQ(hash_calls, 0u);
  // This key is a different object, so comparing pointers cannot find it and its hash is needed.
  EXPECT_EQ(text(kr::objectForKey_(d, key("k", 5))), "v");
  EXPECT_EQ(hash_calls, 1u) << "an equal key is hashed";
}

TEST_F(Dictionary, KeysAreCopiedAndKept) {
  id d = mutable_dictionary();
  id mk = kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRMutableString)), S("key")));
  kr::setObject_forKey_(d, S("v"), mk);
  // Were mk itself stored, the entry would now read "key-changed" while still sitting where the
  // hash of "key" had put it.
  kr::appendString_(mk, S("-changed"));
  EXPECT_EQ(text(kr::objectForKey_(d, S("key"))), "v") << "the stored key is a copy";
  EXPECT_EQ(kr::objectForKey_(d, S("key-changed")), nil);

  // The format call builds a second string with the same characters, so the two keys are equal
  // without being the same object.
  id first = S("same"), second = KRStringWithFormat(KRSTR("%s"), "same");
  kr::setObject_forKey_(d, S("1"), first);
  kr::setObject_forKey_(d, S("2"), second);
  EXPECT_EQ(kr::count(d), 2u);
  EXPECT_EQ(text(kr::objectForKey_(d, first)), "2") << "an equal key replaces the value";
  id stored = nil;
  // A look-up answers only values, so the stored key has to be fished out of the enumeration to
  // compare its address.
  for (id e = kr::keyEnumerator(d), k; (k = kr::nextObject(e));)
    if (kr::isEqual_(k, first)) stored = k;
  EXPECT_EQ(stored, first) << "and the stored key stays";
}

TEST_F(Dictionary, InitializersAndRefusals) {
  id objects[] = {S("1"), S("2"), S("3")};
  id keys[] = {S("a"), S("b"), S("a")};
  id d = kr::dictionaryWithObjects_forKeys_count_(KR_CLASS(KRDictionary), objects, keys, 3u);
  EXPECT_EQ(kr::count(d), 2u);
  EXPECT_EQ(text(kr::objectForKey_(d, S("a"))), "3") << "a later duplicate wins";
  id fromArrays = kr::dictionaryWithObjects_forKeys_(KR_CLASS(KRDictionary), strings({"x", "y"}), strings({"p", "q"}));
  EXPECT_EQ(text(kr::objectForKey_(fromArrays, S("q"))), "y");

  // The nil stands at index 1, behind a valid pair, so the check has to reach past the first
  // element.
  id nilKey[] = {S("a"), nil}, nilObject[] = {S("1"), nil};
  struct Case {
    std::function<void()> work;
    const char *reason;
  } cases[] = {
      {[&] { kr::dictionaryWithObjects_forKeys_(KR_CLASS(KRDictionary), strings({"1", "2"}), strings({"a", "b", "c"})); },
       "*** dictionaryWithObjects:forKeys: assumes # of objects (2) same as # of keys (3)"},
      {[&] { kr::dictionaryWithObjects_forKeys_count_(KR_CLASS(KRDictionary), objects, nilKey, 2u); },
       "*** initWithObjects:forKeys:count:: nil key"},
      {[&] { kr::dictionaryWithObjects_forKeys_count_(KR_CLASS(KRMutableDictionary), nilObject, keys, 2u); },
       "*** initWithObjects:forKeys:count:: nil object"},
      {[&] { kr::setObject_forKey_(mutable_dictionary(), S("v"), id(nil)); },
       "*** -[KRMutableDictionary setObject:forKey:]: nil key"},
      {[&] { kr::setObject_forKey_(mutable_dictionary(), id(nil), S("k")); },
       "*** -[KRMutableDictionary setObject:forKey:]: nil object for key 'k'"},
      {[&] { kr::removeObjectForKey_(mutable_dictionary(), id(nil)); },
       "*** -[KRMutableDictionary removeObjectForKey:]: nil key"},
      {[&] { mutable_dictionary(0x10000000u); }, "*** initWithCapacity:: count (268435456) beyond the maximum (268435455)"},
  };
  for (const Case &c : cases) {
    std::string name;
    EXPECT_EQ(raised(c.work, &name), c.reason);
    // Only the capacity case has "count (268" in its reason, so it alone is expected to raise
    // KRRangeException. Its capacity is 2^28, one more than the stated maximum.
    EXPECT_EQ(name, std::string(c.reason).find("count (268") != std::string::npos ? "KRRangeException"
                                                                                   : "KRInvalidArgumentException");
  }
  // Allocating directly yields an instance of the abstract class itself, as the class name in both
  // messages shows, instead of a concrete dictionary.
  id bare = kr::autorelease(KRAllocateObject(KR_CLASS(KRMutableDictionary), 0, nullptr));
  EXPECT_EQ(raised([&] { kr::initWithCapacity_(bare, 1u); }),
            "*** initialization method -initWithCapacity: cannot be sent to an abstract object of class "
            "KRMutableDictionary: Create an concrete instance!");
  EXPECT_EQ(raised([&] { kr::objectForKey_(bare, S("k")); }),
            "*** -objectForKey: only defined for abstract class.  Define -[KRMutableDictionary objectForKey:]!")
      << "a primitive of the superclass";
}

TEST_F(Dictionary, ReferenceCountLivesInTheHeaderAndSurvivesGrowth) {
  // Not autoreleased, because the test balances each reference by hand.
  id d = kr::new_(KR_CLASS(KRMutableDictionary));
  kr::retain(d);
  kr::retain(d);
  // The low two bits count the references beyond the first: one from new_ and two retains leave 2.
  EXPECT_EQ(table(d)->header & 3, 2u);
  for (const char *n : {"a", "b", "c", "d", "e"}) kr::setObject_forKey_(d, S("v"), S(n));
  EXPECT_EQ(table(d)->slotCount, 7u);
  EXPECT_EQ(kr::retainCount(d), 3u);
  EXPECT_EQ(kr::count(d), 5u);
  // Two bits reach no further than 3, so the first of these retains still fits and the second does
  // not.
  kr::retain(d);
  kr::retain(d);
  EXPECT_EQ(kr::retainCount(d), 5u) << "the fourth extra reference goes to the external table";
  EXPECT_TRUE(_KRInExtraRefCountSet(d));
  // Four releases take the count from 5 to 1, back across the border between external table and
  // header; the last release below gives up the object.
  for (int i = 0; i < 4; i++) kr::release(d);
  EXPECT_EQ(kr::retainCount(d), 1u);
  kr::release(d);
}

TEST_F(Dictionary, EnumerationAndDerivedQueries) {
  id d = mutable_dictionary();
  kr::setObject_forKey_(d, S("1"), S("one"));
  kr::setObject_forKey_(d, S("2"), S("two"));
  kr::setObject_forKey_(d, S("1"), S("uno"));
  // The order follows from string hashes and is not predicted here; the other queries are only
  // required to agree with it.
  Strings keys = keys_enumerated(d);
  EXPECT_EQ(texts(kr::allKeys(d)), keys);
  Strings values;
  for (const std::string &k : keys) values.push_back(text(kr::objectForKey_(d, S(k.c_str()))));
  EXPECT_EQ(texts(kr::allValues(d)), values);
  Strings viaObjectEnumerator;
  for (id e = kr::objectEnumerator(d), v; (v = kr::nextObject(e));) viaObjectEnumerator.push_back(text(v));
  EXPECT_EQ(viaObjectEnumerator, values);
  Strings ones = texts(kr::allKeysForObject_(d, S("1")));
  std::sort(ones.begin(), ones.end());
  EXPECT_EQ(ones, (Strings{"one", "uno"}));
  EXPECT_EQ(kr::allKeysForObject_(d, S("3")), nil) << "nil, not an empty array";
  id e = kr::keyEnumerator(d);
  while (kr::nextObject(e)) {
  }
  EXPECT_EQ(kr::nextObject(e), nil);
  EXPECT_EQ(kr::nextObject(e), nil) << "stays exhausted";
}

TEST_F(Dictionary, EqualityAndCopies) {
  id d = mutable_dictionary();
  // A mutable value can be changed later, which shows whether the copy shares it.
  id value = kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRMutableString)), S("v")));
  kr::setObject_forKey_(d, value, S("k"));
  id c = kr::autorelease(kr::copy(d));
  EXPECT_EQ(class_name(c), "KRConcreteDictionary");
  EXPECT_NE(kr::objectForKey_(c, S("k")), value) << "the values of the copy are copies";
  EXPECT_TRUE(kr::isEqual_(c, d));
  EXPECT_EQ(kr::hash(c), 1u);
  id same = kr::copy(c);
  EXPECT_EQ(same, c) << "an immutable concrete dictionary is its own copy";
  kr::release(same);
  id mc = kr::autorelease(kr::mutableCopy(c));
  EXPECT_EQ(class_name(mc), "KRConcreteMutableDictionary");
  // d now holds "v!" and c still "v", so the dictionaries that were equal above differ.
  kr::appendString_(value, S("!"));
  EXPECT_FALSE(kr::isEqual_(c, d));
  EXPECT_FALSE(kr::isEqualToDictionary_(c, kr::dictionary(KR_CLASS(KRDictionary))));
  kr::setObject_forKey_(mc, S("v"), S("other"));
  EXPECT_FALSE(kr::isEqualToDictionary_(c, mc));
  EXPECT_FALSE(kr::isEqual_(c, strings({"k"})));
}

TEST_F(Dictionary, GenericMutations) {
  id d = mutable_dictionary();
  for (const char *k : {"a", "b", "c", "d"}) kr::setObject_forKey_(d, S(k), S(k));
  // "zz" is not in the dictionary and is passed over, which leaves b and d.
  kr::removeObjectsForKeys_(d, strings({"a", "c", "zz"}));
  EXPECT_EQ(kr::count(d), 2u);
  id other = kr::dictionaryWithObjects_forKeys_(KR_CLASS(KRDictionary), strings({"X", "Y"}), strings({"b", "e"}));
  // b is present and gets the new value, e is added: 2 keys become 3.
  kr::addEntriesFromDictionary_(d, other);
  EXPECT_EQ(kr::count(d), 3u);
  EXPECT_EQ(text(kr::objectForKey_(d, S("b"))), "X");
  unsigned slotsBefore = table(d)->slotCount;
  kr::removeAllObjects(d);
  EXPECT_EQ(kr::count(d), 0u);
  EXPECT_EQ(table(d)->slotCount, slotsBefore) << "the table keeps its size";
  EXPECT_EQ(kr::objectForKey_(d, S("b")), nil);
  id fromDictionary = kr::autorelease(kr::initWithDictionary_(kr::alloc(KR_CLASS(KRDictionary)), other));
  EXPECT_TRUE(kr::isEqual_(fromDictionary, other));
}

}  // namespace
