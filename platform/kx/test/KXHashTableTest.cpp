// Hash and map tables with their prototypes, and interned strings.
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "platform/kx/KXHashTable.h"

namespace {

// Stores the addresses of 1000 ints, then removes the even positions. That leaves 500 elements,
// and the last loop expects membership for odd k only. Removing the same element a second time
// answers null.
TEST(HashTables, PointerPrototypeStoresGetsAndRemoves) {
  KXHashTable *t = KXCreateHashTable(KXPtrPrototype, 0, nullptr);
  int items[1000];
  for (int &i : items) EXPECT_EQ(KXHashInsert(t, &i), nullptr);
  EXPECT_EQ(KXCountHashTable(t), 1000u);
  for (int &i : items) EXPECT_EQ(KXHashGet(t, &i), &i);
  // Only the address of this variable is used, never its value. It differs from the address of
  // every array item, so the look-up has to miss.
  int absent;
  EXPECT_EQ(KXHashGet(t, &absent), nullptr);
  EXPECT_FALSE(KXHashMember(t, &absent));
  for (int k = 0; k < 1000; k += 2) EXPECT_EQ(KXHashRemove(t, &items[k]), &items[k]);
  EXPECT_EQ(KXHashRemove(t, &items[0]), nullptr);
  EXPECT_EQ(KXCountHashTable(t), 500u);
  for (int k = 0; k < 1000; k++) EXPECT_EQ(KXHashMember(t, &items[k]), k % 2 == 1) << k;
  KXFreeHashTable(t);
}

// The two arrays hold the same text at different addresses, so comparing pointers would fail here.
// A look-up with a2 has to answer a, and inserting a2 hands back a as the displaced element while
// the count stays 1.
TEST(HashTables, StringPrototypeComparesContents) {
  KXHashTable *t = KXCreateHashTable(KXStrPrototype, 4, nullptr);
  char a[] = "alpha", a2[] = "alpha";
  KXHashInsert(t, a);
  EXPECT_EQ(KXHashGet(t, a2), a) << "the stored equal element is answered";
  EXPECT_EQ(KXHashInsert(t, a2), a) << "inserting an equal element replaces it";
  EXPECT_EQ(KXCountHashTable(t), 1u);
  KXFreeHashTable(t);
}

int freed_count;
void count_free(const void *, void *) { freed_count++; }

TEST(HashTables, ResetAndFreeApplyTheFreeFunction) {
  KXHashTablePrototype proto = KXPtrPrototype;
  proto.free = count_free;
  KXHashTable *t = KXCreateHashTable(proto, 0, nullptr);
  int items[5];
  for (int &i : items) KXHashInsert(t, &i);
  // Zeroed after the inserts, so the 5 calls counted next come from the reset alone.
  freed_count = 0;
  KXResetHashTable(t);
  EXPECT_EQ(freed_count, 5);
  EXPECT_EQ(KXCountHashTable(t), 0u);
  // The table stays usable after a reset. This one new element is released by KXFreeHashTable,
  // which takes the count from 5 to 6.
  KXHashInsert(t, &items[0]);
  KXFreeHashTable(t);
  EXPECT_EQ(freed_count, 6);
}

TEST(HashTables, IterationVisitsEveryElementOnce) {
  KXHashTable *t = KXCreateHashTable(KXPtrPrototype, 0, nullptr);
  int items[77];
  for (int &i : items) KXHashInsert(t, &i);
  // A repeated element makes the set's insert answer false, and a skipped one leaves the set short
  // of 77, so both ways a walk can go wrong are caught.
  std::set<void *> seen;
  KXHashState s = KXInitHashState(t);
  void *e;
  while (KXNextHashState(t, &s, &e)) EXPECT_TRUE(seen.insert(e).second);
  EXPECT_EQ(seen.size(), 77u);
  KXFreeHashTable(t);
}

TEST(HashTables, GetAndRemoveAnswerTheStoredElementAndLookUpsKeepTheWalk) {
  KXHashTable *t = KXCreateHashTable(KXStrPrototype, 0, nullptr);
  std::vector<std::string> stored, probes;
  for (int i = 0; i < 40; i++) stored.push_back("element " + std::to_string(i));
  probes = stored;  // equal contents at other addresses
  // The table keeps pointers into these strings, as the identity checks below show. The vector is
  // therefore filled completely first and left alone until the table is freed, since growing it
  // could move the characters.
  for (std::string &s : stored) KXHashInsert(t, s.c_str());
  std::set<void *> seen;
  KXHashState state = KXInitHashState(t);
  void *e;
  while (KXNextHashState(t, &state, &e)) {
    EXPECT_TRUE(seen.insert(e).second) << static_cast<char *>(e);
    for (std::string &p : probes) KXHashGet(t, p.c_str());  // look-ups between steps
  }
  EXPECT_EQ(seen.size(), 40u);
  EXPECT_EQ(KXHashGet(t, probes[7].c_str()), stored[7].c_str());
  EXPECT_EQ(KXHashRemove(t, probes[7].c_str()), stored[7].c_str());
  EXPECT_EQ(KXHashRemove(t, probes[7].c_str()), nullptr);
  EXPECT_EQ(KXCountHashTable(t), 39u);
  KXFreeHashTable(t);
}

// After the second insert the pair is k1 with the address of v2: the old value is handed back and
// the first key stays. A failed KXMapMember answers the marker KX_MAPNOTAKEY, while a failed
// KXMapGet answers null.
TEST(MapTables, InsertReplacesTheValueAndKeepsTheStoredKey) {
  KXMapTable *m = KXCreateMapTable(KXStrValueMapPrototype, 0);
  char k1[] = "key", k2[] = "key";
  int v1, v2;
  EXPECT_EQ(KXMapInsert(m, k1, &v1), nullptr);
  EXPECT_EQ(KXMapInsert(m, k2, &v2), &v1);
  void *value = nullptr;
  EXPECT_EQ(KXMapMember(m, k2, &value), k1);
  EXPECT_EQ(value, &v2);
  EXPECT_EQ(KXMapGet(m, "key"), &v2);
  EXPECT_EQ(KXMapMember(m, "nope", &value), KX_MAPNOTAKEY);
  EXPECT_EQ(uintptr_t(KX_MAPNOTAKEY), 0xFFFFFFFFu);
  EXPECT_EQ(KXMapGet(m, "nope"), nullptr);
  EXPECT_EQ(KXMapRemove(m, "key"), &v2);
  EXPECT_EQ(KXCountMapTable(m), 0u);
  KXFreeMapTable(m);
}

// Removing the multiples of 3 takes out 1667 of the 5000 keys and leaves 3333. Each key is four
// times its value, so the walk at the end can check every pair without a second table.
TEST(MapTables, ManyPairsSurviveGrowthAndRemoval) {
  KXMapTable *m = KXCreateMapTable(KXPtrValueMapPrototype, 0);
  for (uintptr_t k = 0; k < 5000; k++) KXMapInsert(m, reinterpret_cast<void *>(k * 4), reinterpret_cast<void *>(k));
  for (uintptr_t k = 0; k < 5000; k += 3) KXMapRemove(m, reinterpret_cast<void *>(k * 4));
  unsigned n = 0;
  for (uintptr_t k = 0; k < 5000; k++) {
    void *v = nullptr;
    void *key = KXMapMember(m, reinterpret_cast<void *>(k * 4), &v);
    if (k % 3 == 0) {
      EXPECT_EQ(key, KX_MAPNOTAKEY) << k;
    } else {
      ASSERT_EQ(key, reinterpret_cast<void *>(k * 4)) << k;
      EXPECT_EQ(v, reinterpret_cast<void *>(k));
      n++;
    }
  }
  EXPECT_EQ(KXCountMapTable(m), n);
  KXMapState s = KXInitMapState(m);
  const void *key, *value;
  unsigned seen = 0;
  while (KXNextMapState(m, &s, &key, &value)) {
    EXPECT_EQ(uintptr_t(key) / 4, uintptr_t(value));
    seen++;
  }
  EXPECT_EQ(seen, n);
  KXFreeMapTable(m);
}

// The interned pointer differs from the caller's buffer but has the same text, so equal strings
// can be compared by address. Null passes through as null.
TEST(UniqueStrings, EqualContentsGiveTheIdenticalPointer) {
  std::string a = "interned text", b = "interned text";
  const char *u1 = KXUniqueString(a.c_str());
  const char *u2 = KXUniqueString(b.c_str());
  EXPECT_EQ(u1, u2);
  EXPECT_NE(u1, a.c_str());
  EXPECT_STREQ(u1, "interned text");
  EXPECT_NE(KXUniqueString("other"), u1);
  EXPECT_EQ(KXUniqueString(nullptr), nullptr);
}

}  // namespace
