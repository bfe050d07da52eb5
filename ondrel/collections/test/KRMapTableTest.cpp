// Map tables: home slots and runs, growth, the insertion modes, removal
// from a run, full tables, enumeration order and text forms.
#include <map>

#include "KRTableTestSupport.h"
#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRHashTable.h"
#include "ondrel/collections/KRMapTable.h"

using namespace ttables;

namespace {

// The home slot of a hash among `slots` slots: the same choice as a hash
// table's bucket among as many buckets.
unsigned home(unsigned hash, unsigned slots) {
  // Capacity (slots + 1) / 2 gives exactly `slots` buckets when slots is 2^k - 1: for 7 it is 4,
  // which yields 7, and for 15 it is 8, which yields 15. Other slot counts would give a table of
  // the wrong size.
  KRHashTable *t = KRCreateHashTable(KRIntHashCallBacks, (slots + 1) / 2);
  unsigned h = _KRHashTableBucketOf(t, ptr(hash));
  KRFreeHashTable(t);
  return h;
}
// Integers (not 0) whose home among `slots` is `slot`.
std::vector<unsigned> ints_at_home(unsigned slot, unsigned slots, unsigned how_many) {
  // The values come in increasing order, so elements 0 and 1 are different keys with the same
  // home. A slot not below `slots` would keep the loop going without end.
  std::vector<unsigned> out;
  for (unsigned v = 1; out.size() < how_many; v++)
    if (home(v, slots) == slot) out.push_back(v);
  return out;
}

std::vector<std::pair<unsigned, unsigned>> pairs_of(KRMapTable *t) {
  std::vector<std::pair<unsigned, unsigned>> out;
  KRMapEnumerator e = KREnumerateMapTable(t);
  void *k, *v;
  while (KRNextMapEnumeratorPair(&e, &k, &v)) out.emplace_back(unsigned(uintptr_t(k)), unsigned(uintptr_t(v)));
  return out;
}

template <class F> std::string capture_stderr(F f) {
  ::testing::internal::CaptureStderr();
  f();
  return ::testing::internal::GetCapturedStderr();
}

std::string reason_of_raise(const std::function<void()> &f) {
  std::string reason = "(nothing raised)";
  KR_DURING
    f();
  KR_HANDLER
    reason = text(kr::exceptionName(localException)) + ": " + text(kr::exceptionReason(localException));
  KR_ENDHANDLER
  return reason;
}

KRMapTable *int_map(unsigned capacity) { return KRCreateMapTable(KRIntMapKeyCallBacks, KRIntMapValueCallBacks, capacity); }

class MapTables : public InTablePool {};

TEST_F(MapTables, KeysEqualToTheMarkerAreRefused) {
  KRMapTable *ints = int_map(0);
  KRMapTable *objects = KRCreateMapTable(KRObjectMapKeyCallBacks, KRObjectMapValueCallBacks, 0);
  KRMapTable *orNull = KRCreateMapTable(KRNonOwnedPointerOrNullMapKeyCallBacks, KRIntMapValueCallBacks, 0);
  // Each kind of key reserves one value to mark an empty slot. For integers that is 0x80000000 and
  // for the or-null keys 0xffffffff, which leaves 0 and null free as real keys; object keys give
  // up nil instead.
  KRMapInsert(ints, ptr(0), ptr(9));
  EXPECT_EQ(KRMapGet(ints, ptr(0)), ptr(9)) << "0 is a valid integer key";
  KRMapInsert(orNull, nullptr, ptr(4));
  EXPECT_EQ(KRMapGet(orNull, nullptr), ptr(4));
  const std::string invalid = "KRInvalidArgumentException: *** KRMapInsert: invalid key: 0x";
  struct Case {
    std::function<void()> insert;
    std::string reason;
  } cases[] = {
      {[&] { KRMapInsert(ints, ptr(0x80000000u), ptr(1)); }, invalid + "80000000, equal to notAKeyMarker"},
      {[&] { KRMapInsertKnownAbsent(ints, ptr(0x80000000u), ptr(1)); }, invalid + "80000000, equal to notAKeyMarker"},
      {[&] { KRMapInsertIfAbsent(ints, ptr(0x80000000u), ptr(1)); }, invalid + "80000000, equal to notAKeyMarker"},
      {[&] { KRMapInsert(objects, nil, KRSTR("v")); }, invalid + "0, equal to notAKeyMarker"},
      {[&] { KRMapInsert(orNull, ptr(0xFFFFFFFFu), ptr(1)); }, invalid + "ffffffff, equal to notAKeyMarker"},
  };
  // The three insertion functions share one check, and the reason names KRMapInsert for each of
  // them.
  for (const Case &c : cases) EXPECT_EQ(reason_of_raise(c.insert), c.reason);
  EXPECT_EQ(KRCountMapTable(ints), 1u);
  EXPECT_EQ(KRCountMapTable(objects), 0u);
  for (KRMapTable *t : {ints, objects, orNull}) KRFreeMapTable(t);
}

TEST_F(MapTables, GrowthRules) {
  KRMapTable *t = int_map(0);
  EXPECT_EQ(_KRMapTableSlotCount(t), 1u);
  // The first pair fills the only slot without growth. The second finds no free slot at all, so
  // the table must grow before it looks for a place.
  KRMapInsert(t, ptr(1), ptr(1));
  KRMapInsert(t, ptr(2), ptr(2));
  EXPECT_EQ(_KRMapTableSlotCount(t), 3u) << "a full table grows before probing";
  KRFreeMapTable(t);

  // Seven pairs at seven different homes fill seven slots without growth.
  t = int_map(4);
  ASSERT_EQ(_KRMapTableSlotCount(t), 7u);
  std::vector<unsigned> keys;
  // Different homes mean that no insertion collides, and without a collision the three-quarters
  // limit is not applied.
  for (unsigned s = 0; s < 7; s++) keys.push_back(ints_at_home(s, 7, 1)[0]);
  for (unsigned k : keys) KRMapInsert(t, ptr(k), ptr(k + 1));
  EXPECT_EQ(KRCountMapTable(t), 7u);
  EXPECT_EQ(_KRMapTableSlotCount(t), 7u);
  KRFreeMapTable(t);

  // A colliding insertion that brings the count to 5 keeps 7 slots
  // (20 <= 21); one that brings it to 6 grows to 15 (24 > 21).
  t = int_map(4);
  std::vector<unsigned> at0 = ints_at_home(0, 7, 3);
  // Homes 1 to 3 are filled first. at0[0] then finds slot 0 empty and makes the count 4 without a
  // collision, so the next two keys test the limit.
  for (unsigned s = 1; s <= 3; s++) KRMapInsert(t, ptr(ints_at_home(s, 7, 1)[0]), ptr(s));
  KRMapInsert(t, ptr(at0[0]), ptr(0));
  KRMapInsert(t, ptr(at0[1]), ptr(0));  // collides: count 5
  EXPECT_EQ(_KRMapTableSlotCount(t), 7u);
  KRMapInsert(t, ptr(at0[2]), ptr(0));  // collides: count 6
  EXPECT_EQ(_KRMapTableSlotCount(t), 15u);
  EXPECT_EQ(KRCountMapTable(t), 6u);
  // Growth gives the pairs new homes, so the three colliding keys are looked up again among 15
  // slots.
  for (unsigned k : at0) EXPECT_TRUE(KRMapMember(t, ptr(k), nullptr, nullptr)) << k;
  KRFreeMapTable(t);
}

TEST_F(MapTables, TheNewestKeyOfARunTakesTheHomeSlot) {
  KRMapTable *t = int_map(4);
  std::vector<unsigned> at5 = ints_at_home(5, 7, 3);
  KRMapInsert(t, ptr(at5[0]), ptr(1));  // A
  KRMapInsert(t, ptr(at5[1]), ptr(2));  // B
  EXPECT_EQ(_KRMapTableSlotOf(t, ptr(at5[1])), 5u);
  EXPECT_EQ(_KRMapTableSlotOf(t, ptr(at5[0])), 6u);
  // B moves from slot 5 to 6 and A from 6 to 0, since slot 6 is the last of seven and the run goes
  // on at the start.
  KRMapInsert(t, ptr(at5[2]), ptr(3));  // C pushes B and A on, wrapping
  EXPECT_EQ(_KRMapTableSlotOf(t, ptr(at5[2])), 5u);
  EXPECT_EQ(_KRMapTableSlotOf(t, ptr(at5[1])), 6u);
  EXPECT_EQ(_KRMapTableSlotOf(t, ptr(at5[0])), 0u);
  // Enumeration runs from the last slot to the first.
  EXPECT_EQ(pairs_of(t), (std::vector<std::pair<unsigned, unsigned>>{{at5[1], 2}, {at5[2], 3}, {at5[0], 1}}));
  KRMapEnumerator e = KREnumerateMapTable(t);
  // Null is accepted for both results, for callers that only want to step forward.
  while (KRNextMapEnumeratorPair(&e, nullptr, nullptr)) {
  }
  EXPECT_FALSE(KRNextMapEnumeratorPair(&e, nullptr, nullptr)) << "stays exhausted";
  KRFreeMapTable(t);
}

TEST_F(MapTables, RemovingFromTheMiddleOfARunKeepsTheRestFindable) {
  KRMapTable *t = int_map(8);  // 15 slots
  std::vector<unsigned> run = ints_at_home(3, 15, 4);
  unsigned neighbour = ints_at_home(4, 15, 1)[0];
  // Inserted before the others, so that the run from home 3 pushes it away from its own home 4.
  KRMapInsert(t, ptr(neighbour), ptr(40));
  // Each key takes slot 3 and pushes the rest on. Slots 3 to 7 end up holding run[3], run[2],
  // run[1], run[0] and the neighbour.
  for (unsigned k : run) KRMapInsert(t, ptr(k), ptr(k));
  unsigned before = KRCountMapTable(t);
  // This empties slot 4, in the middle of the run. If the entries behind it were left alone,
  // searches from homes 3 and 4 would stop at the gap and miss run[1], run[0] and the neighbour.
  KRMapRemove(t, ptr(run[2]));
  EXPECT_EQ(KRCountMapTable(t), before - 1);
  for (unsigned k : run) EXPECT_EQ(KRMapGet(t, ptr(k)), k == run[2] ? nullptr : ptr(k)) << k;
  EXPECT_EQ(KRMapGet(t, ptr(neighbour)), ptr(40));
  KRMapRemove(t, ptr(run[2]));
  KRMapRemove(t, ptr(987654));
  EXPECT_EQ(KRCountMapTable(t), before - 1) << "absent keys change nothing";
  KRFreeMapTable(t);
}

TEST_F(MapTables, AFullTableAnswersAMissAndRemovesNothing) {
  KRMapTable *t = int_map(4);
  std::vector<unsigned> keys;
  for (unsigned s = 0; s < 7; s++) keys.push_back(ints_at_home(s, 7, 2)[0]);
  for (unsigned k : keys) KRMapInsert(t, ptr(k), ptr(k));
  ASSERT_EQ(KRCountMapTable(t), _KRMapTableSlotCount(t));
  for (unsigned s = 0; s < 7; s++) {
    // Element 1 has the same home as the stored key but is not in the table. With no empty slot to
    // end the search, it has to stop after going round once; each home is tried, so the search
    // also wraps from each starting point.
    unsigned absent = ints_at_home(s, 7, 2)[1];
    EXPECT_EQ(KRMapGet(t, ptr(absent)), nullptr) << absent;
    EXPECT_FALSE(KRMapMember(t, ptr(absent), nullptr, nullptr));
    KRMapRemove(t, ptr(absent));
  }
  EXPECT_EQ(KRCountMapTable(t), 7u);
  // With no gap to end the run, the removal must treat the other six pairs as its rest, wrapping
  // past the last slot, and still stop.
  KRMapRemove(t, ptr(keys[3]));  // the whole table is one run
  EXPECT_EQ(KRCountMapTable(t), 6u);
  for (unsigned k : keys) EXPECT_EQ(KRMapGet(t, ptr(k)), k == keys[3] ? nullptr : ptr(k));
  KRFreeMapTable(t);

  // The smallest full table: one slot, which is the home of each key.
  KRMapTable *one = int_map(0);
  KRMapInsert(one, ptr(5), ptr(5));
  EXPECT_EQ(KRMapGet(one, ptr(6)), nullptr);
  KRFreeMapTable(one);
}

TEST_F(MapTables, InsertionModesOnAPresentKey) {
  KRMapTable *t = KRCreateMapTable(KRObjectMapKeyCallBacks, KRObjectMapValueCallBacks, 0);
  id k1 = key(1, 1), k1b = key(1, 2), v1 = key(100, 3), v2 = key(200, 4);
  KRMapInsert(t, k1, v1);
  EXPECT_EQ(log(), (std::vector<std::string>{"retain 1", "retain 3"}));
  log().clear();
  // k1b is equal to the stored key but another object. The value decides: being the same pointer,
  // it makes the whole call a no-op, without even a passing retain.
  KRMapInsert(t, k1b, v1);
  EXPECT_TRUE(log().empty()) << "the identical value: nothing happens";
  KRMapInsert(t, k1b, v2);
  // The new value is retained before the old one is released, and k1b is not retained because the
  // stored key is kept. A hash table differs here: it replaces the equal item.
  EXPECT_EQ(log(), (std::vector<std::string>{"retain 4", "release 3"}));
  void *storedKey = nullptr, *value = nullptr;
  EXPECT_TRUE(KRMapMember(t, k1b, &storedKey, &value));
  EXPECT_EQ(storedKey, k1) << "the key stored first stays";
  EXPECT_EQ(value, v2);
  log().clear();
  // The answer is the stored key, not its value, and v1 is dropped without being retained.
  EXPECT_EQ(KRMapInsertIfAbsent(t, k1b, v1), k1);
  EXPECT_EQ(KRMapGet(t, k1), v2);
  EXPECT_EQ(reason_of_raise([&] { KRMapInsertKnownAbsent(t, k1b, v1); }),
            "KRInvalidArgumentException: *** KRMapInsertKnownAbsent item already in table: {key = k1; value = k200}");
  EXPECT_TRUE(log().empty());
  // The argument only serves to find the pair; the references given up are those of the stored k1
  // and v2.
  KRMapRemove(t, k1b);
  EXPECT_EQ(log(), (std::vector<std::string>{"release 1", "release 4"})) << "key, then value";
  EXPECT_EQ(KRCountMapTable(t), 0u);
  KRFreeMapTable(t);
  for (id o : {k1, k1b, v1, v2}) kr::release(o);
}

TEST_F(MapTables, KnownAbsentOfIntegersShowsHexadecimal) {
  KRMapTable *t = int_map(0);
  KRMapInsert(t, ptr(0x1f), ptr(0x20));
  EXPECT_EQ(reason_of_raise([&] { KRMapInsertKnownAbsent(t, ptr(0x1f), ptr(1)); }),
            "KRInvalidArgumentException: *** KRMapInsertKnownAbsent item already in table: {key = 0x1f; value = 0x20}");
  // Null means that the key was absent and has been inserted.
  EXPECT_EQ(KRMapInsertIfAbsent(t, ptr(0x21), ptr(1)), nullptr);
  EXPECT_EQ(KRCountMapTable(t), 2u);
  KRFreeMapTable(t);
}

TEST_F(MapTables, TextCompareCopyAndReset) {
  KRMapTable *a = int_map(0);
  EXPECT_EQ(text(KRStringFromMapTable(a)), "{}");
  KRMapInsert(a, ptr(0xa), ptr(1));
  EXPECT_EQ(text(KRStringFromMapTable(a)), "{0xa = 0x1;\n}");
  KRMapInsert(a, ptr(0xb), ptr(2));
  // A larger capacity and the opposite insertion order give b another layout than a, which the
  // comparison must not notice.
  KRMapTable *b = int_map(50);
  KRMapInsert(b, ptr(0xb), ptr(7));
  KRMapInsert(b, ptr(0xa), ptr(8));
  EXPECT_TRUE(KRCompareMapTables(a, b)) << "values are not compared";
  KRMapRemove(b, ptr(0xa));
  EXPECT_FALSE(KRCompareMapTables(a, b));
  // Both tables have two keys again, so the counts agree and the difference between 0xb and 0xc
  // has to be found by looking up keys.
  KRMapInsert(b, ptr(0xc), ptr(8));
  EXPECT_FALSE(KRCompareMapTables(a, b));

  KRMapTable *objects = KRCreateMapTable(KRObjectMapKeyCallBacks, KRObjectMapValueCallBacks, 0);
  id k = key(1, 1), v = key(2, 2);
  KRMapInsert(objects, k, v);
  KRMapTable *copy = KRCopyMapTableWithZone(objects, nullptr);
  EXPECT_EQ(text(KRStringFromMapTable(copy)), "{k1 = k2;\n}");
  EXPECT_TRUE(KRCompareMapTables(objects, copy));
  log().clear();
  // Only the copy's own references are given up; the source keeps its pair, and the test still
  // holds k and v.
  KRResetMapTable(copy);
  EXPECT_EQ(log(), (std::vector<std::string>{"release 1", "release 2"}));
  EXPECT_EQ(KRCountMapTable(copy), 0u);
  for (KRMapTable *t : {a, b, objects, copy}) KRFreeMapTable(t);
  kr::release(k);
  kr::release(v);
}

TEST_F(MapTables, AllKeysAndValuesInEnumerationOrder) {
  KRMapTable *t = KRCreateMapTable(KRObjectMapKeyCallBacks, KRObjectMapValueCallBacks, 0);
  id k1 = key(1, 1), k2 = key(2, 2), v1 = key(10, 3), v2 = key(20, 4);
  KRMapInsert(t, k1, v1);
  KRMapInsert(t, k2, v2);
  id keys = KRAllMapTableKeys(t), values = KRAllMapTableValues(t);
  ASSERT_EQ(kr::count(keys), 2u);
  ASSERT_EQ(kr::count(values), 2u);
  KRMapEnumerator e = KREnumerateMapTable(t);
  void *k, *v;
  // Keys and values match by index: entry i of both arrays belongs to the pair the enumerator
  // delivers at step i.
  for (unsigned i = 0; KRNextMapEnumeratorPair(&e, &k, &v); i++) {
    EXPECT_EQ(kr::objectAtIndex_(keys, i), k);
    EXPECT_EQ(kr::objectAtIndex_(values, i), v);
  }
  KRFreeMapTable(t);
  for (id o : {k1, k2, v1, v2}) kr::release(o);
}

TEST_F(MapTables, BrokenInvariantsAreReported) {
  KRMapTable *t = KRCreateMapTable(KRObjectMapKeyCallBacks, KRIntMapValueCallBacks, 4);
  // Two equal keys whose hashes differ, at neighbouring homes of one run.
  unsigned h0 = ints_at_home(2, 7, 1)[0], h1 = ints_at_home(3, 7, 1)[0];
  // Both keys print as k1 and are equal, against the rule that equal keys have equal hashes.
  id a = key(1, 1, h0), b = key(1, 2, h1);
  KRMapInsert(t, a, ptr(1));
  // Home 3 is empty, so b is stored without being compared with a, and the table now holds two
  // equal keys side by side.
  KRMapInsert(t, b, ptr(2));
  EXPECT_EQ(KRCountMapTable(t), 2u);
  // a is found in slot 2, and going through the rest of its run meets b, which matches too. The
  // listing runs from the last slot down, so b with 0x2 comes before a with 0x1.
  EXPECT_EQ(reason_of_raise([&] { KRMapRemove(t, a); }),
            "KRInternalInconsistencyException: *** KRMapRemove found multiple keys matching: {k1 = 0x2;\nk1 = 0x1;\n}");
  KRFreeMapTable(t);
  kr::release(a);
  kr::release(b);
}

TEST_F(MapTables, ARehashThatMeetsTwoEqualKeysLogsAndDropsOne) {
  // Equal keys whose hashes pick different slots among 7 but the same
  // among 15: both are stored until the table grows.
  unsigned h0 = 0, h1 = 0;
  // Both loops end as soon as h1 is set. b starts at a + 1, so a found h1 is at least 2 and 0 can
  // stand for "not found yet".
  for (unsigned a = 1; !h1; a++)
    for (unsigned b = a + 1; b < a + 64 && !h1; b++)
      if (home(a, 7) != home(b, 7) && home(a, 15) == home(b, 15)) h0 = a, h1 = b;
  KRMapTable *t = KRCreateMapTable(KRObjectMapKeyCallBacks, KRIntMapValueCallBacks, 4);
  id a = key(1, 1, h0), b = key(1, 2, h1);
  KRMapInsert(t, a, ptr(1));
  KRMapInsert(t, b, ptr(2));
  std::vector<id> others;
  // With a and b stored, these four bring the count to 6. The last one collides and gives 24 > 21,
  // which is what makes the table grow.
  for (int i = 0; i < 4; i++) others.push_back(key(10 + i, 10 + i, h0));  // collide with a
  log().clear();
  std::string logged = capture_stderr([&] {
    for (id o : others) KRMapInsert(t, o, ptr(3));
  });
  EXPECT_EQ(_KRMapTableSlotCount(t), 15u);
  // The text searched for ends at the opening brace, so the order of the pairs listed behind it
  // does not matter.
  EXPECT_NE(logged.find("*** maptable: count differs after rehashing; probably indicates a broken invariant: there "
                        "are x and y such as isEqual(x, y) is TRUE but hash(x) != hash (y); Table: {"),
            std::string::npos)
      << logged;
  EXPECT_EQ(KRCountMapTable(t), 5u) << "one of the equal keys is gone";
  std::vector<std::string> released;
  for (const std::string &line : log())
    if (line.rfind("release", 0) == 0) released.push_back(line);
  EXPECT_EQ(released.size(), 1u) << "the dropped key is released";
  KRFreeMapTable(t);
  for (id o : others) kr::release(o);
  kr::release(a);
  kr::release(b);
}

TEST_F(MapTables, ManyPairsWithChurn) {
  KRMapTable *t = int_map(0);
  // A standard map receives the same operations and serves as the expected result.
  std::map<unsigned, unsigned> peer;
  unsigned x = 12345;
  for (int step = 0; step < 20000; step++) {
    // Multiplier and increment are both odd, so the lowest bit of x flips at each step and
    // insertions alternate with removals. The first x is even, so the first step removes from an
    // empty table.
    x = x * 1103515245u + 12345u;
    // The key comes from bits 8 upwards, away from the lowest bit, which chooses the operation.
    // Key 0 can occur and is valid for integer keys.
    unsigned k = (x >> 8) % 3000;
    if (x & 1) {
      KRMapInsert(t, ptr(k), ptr(step));
      peer[k] = unsigned(step);
    } else {
      KRMapRemove(t, ptr(k));
      peer.erase(k);
    }
  }
  EXPECT_EQ(KRCountMapTable(t), peer.size());
  for (unsigned k = 0; k < 3000; k++) {
    void *v = nullptr;
    // KRMapMember is used because KRMapGet answers null both for an absent key and for a stored
    // value of 0.
    bool present = KRMapMember(t, ptr(k), nullptr, &v);
    ASSERT_EQ(present, peer.count(k) == 1) << k;
    if (present) {
      EXPECT_EQ(v, ptr(peer[k]));
    }
  }
  // A walk over all slots must find as many pairs as the count says, so neither lost nor doubled
  // entries go unnoticed.
  EXPECT_EQ(pairs_of(t).size(), peer.size());
  KRFreeMapTable(t);
}

}  // namespace
