// Hash tables: bucket layout and growth, insertion modes, removal,
// enumeration order, text forms and call-back records.
#include <set>

#include "KRTableTestSupport.h"
#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRHashTable.h"
#include "ondrel/collections/KRTablePrivate.h"

using namespace ttables;

namespace {

std::vector<unsigned> items_of(KRHashTable *t) {
  // Items are integers carried in pointers. An item of 0 would look like the end of the
  // enumeration, so the tests store non-zero ones.
  std::vector<unsigned> out;
  KRHashEnumerator e = KREnumerateHashTable(t);
  while (void *item = KRNextHashEnumeratorItem(&e)) out.push_back(unsigned(uintptr_t(item)));
  return out;
}

// Integers whose bucket among `nbBuckets` is `bucket`, in increasing order.
std::vector<unsigned> ints_in_bucket(KRHashTable *t, unsigned bucket, unsigned how_many) {
  // Starts at 1 because a null item cannot be inserted. The answer holds for the table's present
  // bucket count only; once the table grows, these integers may spread over several buckets.
  std::vector<unsigned> out;
  for (unsigned v = 1; out.size() < how_many; v++)
    if (_KRHashTableBucketOf(t, ptr(v)) == bucket) out.push_back(v);
  return out;
}

std::string reason_of_raise(const std::function<void()> &f) {
  // This text survives when f returns normally, so a missing exception shows up as a failed
  // comparison with a readable value.
  std::string reason = "(nothing raised)";
  KR_DURING
    f();
  KR_HANDLER
    reason = text(kr::exceptionName(localException)) + ": " + text(kr::exceptionReason(localException));
  KR_ENDHANDLER
  return reason;
}

class HashTables : public InTablePool {};

TEST_F(HashTables, CapacityGivesTwoToAPowerMinusOneBuckets) {
  struct Case {
    unsigned capacity, buckets;
  } cases[] = {{0, 1}, {1, 1}, {2, 3}, {3, 3}, {4, 7}, {5, 7}, {7, 7}, {8, 15}, {15, 15}, {16, 31}, {1000, 1023}};
  for (const Case &c : cases) {
    KRHashTable *t = KRCreateHashTable(KRIntHashCallBacks, c.capacity);
    EXPECT_EQ(_KRHashTableBucketCount(t), c.buckets) << c.capacity;
    KRFreeHashTable(t);
  }
}

TEST(BucketIndex, RemainderWithoutDivisionMatchesTheDivision) {
  for (unsigned k = 1; k <= 28; k++) {
    // For m = 2^k - 1, 2^k leaves remainder 1, so a remainder can be had by adding up groups of k
    // bits. The delicate results are those around m: with k = 3, h = 7 must give 0, not 7, and h =
    // 8 must give 1. For k = 1 the divisor is 1 and each remainder is 0.
    unsigned m = (1u << k) - 1;
    for (unsigned h : {0u, 1u, m - 1, m, m + 1, 2 * m, 2 * m + 1, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu})
      ASSERT_EQ(kr_tables::modulo_all_ones(h, m, k), h % m) << k << " " << h;
    // A fixed unsigned sequence that wraps at 2^32, so each run and each k sees the same 20000
    // values.
    for (unsigned h = 12345, i = 0; i < 20000; i++, h = h * 1103515245u + 12345u)
      ASSERT_EQ(kr_tables::modulo_all_ones(h, m, k), h % m) << k << " " << h;
  }
}

TEST_F(HashTables, BucketIndexFoldsTheHighHalfIntoTheLow) {
  KRHashTable *three = KRCreateHashTable(KRIntHashCallBacks, 2);
  KRHashTable *seven = KRCreateHashTable(KRIntHashCallBacks, 4);
  // The values fit the remainder of h + 65521 * (high half XOR low half). Hash 1 becomes 65522,
  // which leaves 2 for both 3 and 7 buckets. In 65537 both halves are 1, so it stays 65537 and
  // leaves 2 for 3 buckets but 3 for 7.
  EXPECT_EQ(_KRHashTableBucketOf(three, ptr(1)), 2u);
  EXPECT_EQ(_KRHashTableBucketOf(three, ptr(65537)), 2u);
  EXPECT_EQ(_KRHashTableBucketOf(seven, ptr(1)), 2u);
  EXPECT_EQ(_KRHashTableBucketOf(seven, ptr(65537)), 3u);
  KRFreeHashTable(three);
  KRFreeHashTable(seven);
}

TEST_F(HashTables, TextFormAfterTheFirstRehash) {
  KRHashTable *t = KRCreateHashTable(KRIntHashCallBacks, 0);
  EXPECT_EQ(text(KRStringFromHashTable(t)), "()");
  KRHashInsert(t, ptr(10));
  // The single bucket is occupied and a second item would exceed the bucket count, so this
  // insertion grows the table to 3 buckets.
  KRHashInsert(t, ptr(255));
  EXPECT_EQ(_KRHashTableBucketCount(t), 3u);
  EXPECT_EQ(_KRHashTableBucketOf(t, ptr(10)), 2u);
  EXPECT_EQ(_KRHashTableBucketOf(t, ptr(255)), 0u);
  // Enumeration starts at the last bucket, so 10 from bucket 2 is listed before 255 from bucket 0.
  EXPECT_EQ(text(KRStringFromHashTable(t)), "(0xa, 0xff)");
  KRFreeHashTable(t);
}

TEST_F(HashTables, GrowsOnlyWhenAnOccupiedBucketTakesOneItemTooMany) {
  KRHashTable *t = KRCreateHashTable(KRIntHashCallBacks, 2);
  // Chosen for three buckets, so they must be picked before the insertion that grows the table.
  std::vector<unsigned> zero = ints_in_bucket(t, 0, 3), one = ints_in_bucket(t, 1, 1), two = ints_in_bucket(t, 2, 1);
  // zero[1] meets an occupied bucket, but two items are no more than three buckets. two[0] raises
  // the count to 4, beyond the bucket count, yet its own bucket is empty. Neither insertion meets
  // both conditions for growth.
  for (unsigned v : {zero[0], zero[1], one[0], two[0]}) KRHashInsert(t, ptr(v));
  EXPECT_EQ(KRCountHashTable(t), 4u);
  EXPECT_EQ(_KRHashTableBucketCount(t), 3u) << "the fourth item went into an empty bucket";
  // Both conditions hold here: bucket 0 is occupied and the count would be 5 with 3 buckets.
  KRHashInsert(t, ptr(zero[2]));
  EXPECT_EQ(_KRHashTableBucketCount(t), 7u);
  EXPECT_EQ(KRCountHashTable(t), 5u);
  for (unsigned v : {zero[0], zero[1], zero[2], one[0], two[0]}) EXPECT_EQ(KRHashGet(t, ptr(v)), ptr(v)) << v;
  KRFreeHashTable(t);
}

TEST_F(HashTables, EnumerationRunsFromTheLastBucketAndTheLastElement) {
  KRHashTable *t = KRCreateHashTable(KRIntHashCallBacks, 4);
  std::vector<unsigned> b2 = ints_in_bucket(t, 2, 3), b5 = ints_in_bucket(t, 5, 1);
  // Into a one-item bucket the new item goes first; later ones are appended.
  for (unsigned v : {b2[0], b5[0], b2[1], b2[2]}) KRHashInsert(t, ptr(v));
  // Bucket 2 holds b2[1], b2[0], b2[2] and is read backwards, after bucket 5 has given its one
  // item.
  EXPECT_EQ(items_of(t), (std::vector<unsigned>{b5[0], b2[2], b2[0], b2[1]}));
  KRHashEnumerator e = KREnumerateHashTable(t);
  while (KRNextHashEnumeratorItem(&e)) {
  }
  EXPECT_EQ(KRNextHashEnumeratorItem(&e), nullptr);
  EXPECT_EQ(KRNextHashEnumeratorItem(&e), nullptr) << "an exhausted enumerator stays exhausted";
  KRFreeHashTable(t);
}

TEST_F(HashTables, LookUpMovesTheFoundItemToTheFront) {
  KRHashTable *t = KRCreateHashTable(KRIntHashCallBacks, 4);
  std::vector<unsigned> b = ints_in_bucket(t, 3, 3);
  for (unsigned v : b) KRHashInsert(t, ptr(v));  // bucket: b1, b0, b2
  EXPECT_EQ(items_of(t), (std::vector<unsigned>{b[2], b[0], b[1]}));
  // The found item changes places with the first one; b0 in the middle does not move, as it would
  // if the others were shifted along.
  EXPECT_EQ(KRHashGet(t, ptr(b[2])), ptr(b[2]));  // now b2, b0, b1
  EXPECT_EQ(items_of(t), (std::vector<unsigned>{b[1], b[0], b[2]}));
  EXPECT_EQ(KRHashGet(t, ptr(12345)), nullptr);
  KRFreeHashTable(t);
}

TEST_F(HashTables, LookUpsDuringAnEnumerationNeitherSkipNorRepeat) {
  KRHashTable *t = KRCreateHashTable(KRIntHashCallBacks, 4);
  // Six items share bucket 3 and one goes to bucket 5. Seven items do not exceed seven buckets, so
  // the table does not grow and the long bucket stays together, which the assertion below makes
  // sure of.
  std::vector<unsigned> items = ints_in_bucket(t, 3, 6);
  for (unsigned v : ints_in_bucket(t, 5, 1)) items.push_back(v);
  for (unsigned v : items) KRHashInsert(t, ptr(v));
  ASSERT_EQ(_KRHashTableBucketCount(t), 7u);
  // Looking up each item just delivered would, if moved to the front, send
  // it to where the enumerator has yet to go.
  std::multiset<unsigned> seen;
  KRHashEnumerator e = KREnumerateHashTable(t);
  while (void *item = KRNextHashEnumeratorItem(&e)) {
    // A multiset keeps repeats, so an item delivered twice gives a count of 2 and a skipped one a
    // count of 0.
    seen.insert(unsigned(uintptr_t(item)));
    EXPECT_EQ(KRHashGet(t, item), item);
  }
  EXPECT_EQ(seen.size(), items.size());
  for (unsigned v : items) EXPECT_EQ(seen.count(v), 1u) << v;
  KRFreeHashTable(t);
}

TEST_F(HashTables, MovesResumeOnceEnumerationsEndOrTheTableChanges) {
  KRHashTable *t = KRCreateHashTable(KRIntHashCallBacks, 4);
  std::vector<unsigned> b = ints_in_bucket(t, 3, 3);
  for (unsigned v : b) KRHashInsert(t, ptr(v));  // bucket: b1, b0, b2
  // This enumerator is left unfinished on purpose. The calls to items_of below run enumerators of
  // their own to the end, and that must not count as the end of this one.
  KRHashEnumerator running = KREnumerateHashTable(t);
  KRNextHashEnumeratorItem(&running);
  KRHashGet(t, ptr(b[2]));
  EXPECT_EQ(items_of(t), (std::vector<unsigned>{b[2], b[0], b[1]})) << "held while an enumerator runs";
  while (KRNextHashEnumeratorItem(&running)) {
  }
  KRHashGet(t, ptr(b[2]));
  EXPECT_EQ(items_of(t), (std::vector<unsigned>{b[1], b[0], b[2]})) << "moved after it ran out";

  KRHashEnumerator abandoned = KREnumerateHashTable(t);
  KRNextHashEnumeratorItem(&abandoned);
  // The insertion and removal leave the items as they were, but the abandoned enumerator no longer
  // holds back moves. Without such a rule an enumerator that is never finished would stop them for
  // good.
  KRHashInsert(t, ptr(99999));  // a change ends every enumeration
  KRHashRemove(t, ptr(99999));
  // Bucket 3 holds b2, b0, b1 at this point; the exchange makes it b1, b0, b2, which reads
  // backwards as b2, b0, b1.
  KRHashGet(t, ptr(b[1]));
  EXPECT_EQ(items_of(t), (std::vector<unsigned>{b[2], b[0], b[1]}));
  KRFreeHashTable(t);
}

TEST_F(HashTables, InsertingTheIdenticalObjectTwiceRetainsItOnce) {
  KRHashTable *t = KRCreateHashTable(KRObjectHashCallBacks, 0);
  id k = key(5, 1);
  KRHashInsert(t, k);
  KRHashInsert(t, k);
  EXPECT_EQ(KRCountHashTable(t), 1u);
  // The log is compared whole and was not cleared in this test, so it has to be empty when the
  // test starts. The second insertion adds neither a retain nor a release.
  EXPECT_EQ(log(), (std::vector<std::string>{"retain 1"}));
  KRFreeHashTable(t);
  kr::release(k);
}

TEST_F(HashTables, InsertingAnEqualObjectReplacesTheStoredOne) {
  KRHashTable *t = KRCreateHashTable(KRObjectHashCallBacks, 0);
  id old = key(5, 1), fresh = key(5, 2);
  KRHashInsert(t, old);
  log().clear();
  // The new item is retained before the old one is released. In the other order, an item kept
  // alive only by the old one could be gone before the table took its reference.
  KRHashInsert(t, fresh);
  EXPECT_EQ(log(), (std::vector<std::string>{"retain 2", "release 1"}));
  EXPECT_EQ(KRCountHashTable(t), 1u);
  EXPECT_EQ(KRHashGet(t, old), fresh) << "the equal stored item is answered";
  KRFreeHashTable(t);
  kr::release(old);
  kr::release(fresh);
}

TEST_F(HashTables, InsertIfAbsentAnswersTheStoredItem) {
  KRHashTable *t = KRCreateHashTable(KRObjectHashCallBacks, 0);
  id stored = key(5, 1), equal = key(5, 2), other = key(6, 3);
  EXPECT_EQ(KRHashInsertIfAbsent(t, stored), nullptr);
  // Unlike KRHashInsert, this leaves the stored item in place. The answer tells the caller which
  // object to use, and null means that the argument itself went in.
  EXPECT_EQ(KRHashInsertIfAbsent(t, equal), stored);
  EXPECT_EQ(KRHashInsertIfAbsent(t, other), nullptr);
  EXPECT_EQ(KRCountHashTable(t), 2u);
  EXPECT_EQ(KRHashGet(t, equal), stored);
  EXPECT_EQ(log(), (std::vector<std::string>{"retain 1", "retain 3"}));
  KRFreeHashTable(t);
  for (id k : {stored, equal, other}) kr::release(k);
}

TEST_F(HashTables, RefusedInsertionsRaiseAndChangeNothing) {
  KRHashTable *t = KRCreateHashTable(KRObjectHashCallBacks, 0);
  KRHashTable *ints = KRCreateHashTable(KRIntHashCallBacks, 0);
  id stored = key(5, 1), equal = key(5, 2);
  KRHashInsert(t, stored);
  KRHashInsert(ints, ptr(0x2a));
  // Clears the retain from filling the table, so that anything logged afterwards comes from a
  // refused insertion.
  log().clear();
  struct Case {
    std::function<void()> insert;
    const char *reason;
  } cases[] = {
      {[&] { KRHashInsert(t, nullptr); }, "KRInvalidArgumentException: *** KRHashInsert: cannot insert nil"},
      {[&] { KRHashInsertKnownAbsent(t, nullptr); },
       "KRInvalidArgumentException: *** KRHashInsertKnownAbsent: cannot insert nil"},
      {[&] { KRHashInsertIfAbsent(t, nullptr); },
       "KRInvalidArgumentException: *** KRHashInsertIfAbsent: cannot insert nil"},
      {[&] { KRHashInsertKnownAbsent(t, equal); },
       "KRInvalidArgumentException: *** KRHashInsertKnownAbsent item already in table: k5"},
      {[&] { KRHashInsertKnownAbsent(ints, ptr(0x2a)); },
       "KRInvalidArgumentException: *** KRHashInsertKnownAbsent item already in table: 0x2a"},
  };
  // The reason for a duplicate shows the item in the table's own text form: k5 for an object, 0x2a
  // for an integer.
  for (const Case &c : cases) EXPECT_EQ(reason_of_raise(c.insert), c.reason);
  EXPECT_TRUE(log().empty()) << "no call-back ran";
  EXPECT_EQ(KRCountHashTable(t), 1u);
  EXPECT_EQ(KRHashGet(t, equal), stored);
  KRFreeHashTable(t);
  KRFreeHashTable(ints);
  kr::release(stored);
  kr::release(equal);
}

TEST_F(HashTables, RemovalKeepsTheRestOfTheBucketAndFreesSpentArrays) {
  KRZone *zone = KRCreateZone(0, 0, YES);
  KRHashTable *t = KRCreateHashTableWithZone(KRIntHashCallBacks, 4, zone);
  // Taken as the baseline, so the checks that follow depend on differences and not on how many
  // blocks an empty table uses.
  size_t blocks = _KXZoneBlockCount(zone);  // the record and the bucket array
  std::vector<unsigned> b = ints_in_bucket(t, 1, 4);
  // A single item sits in the bucket itself and needs no block of its own; the second one brings
  // in an array.
  KRHashInsert(t, ptr(b[0]));
  KRHashInsert(t, ptr(b[1]));
  EXPECT_EQ(_KXZoneBlockCount(zone), blocks + 1) << "two items share an array";
  KRHashRemove(t, ptr(b[0]));
  EXPECT_EQ(_KXZoneBlockCount(zone), blocks) << "the survivor is stored inline again";
  EXPECT_EQ(KRHashGet(t, ptr(b[1])), ptr(b[1]));
  KRHashRemove(t, ptr(b[0]));
  EXPECT_EQ(KRCountHashTable(t), 1u) << "removing an absent item changes nothing";

  // In a longer array the last element takes the removed one's place.
  for (unsigned v : {b[0], b[2], b[3]}) KRHashInsert(t, ptr(v));  // b0, b1, b2, b3
  EXPECT_EQ(items_of(t), (std::vector<unsigned>{b[3], b[2], b[1], b[0]}));
  KRHashRemove(t, ptr(b[1]));  // b0, b3, b2
  EXPECT_EQ(items_of(t), (std::vector<unsigned>{b[2], b[3], b[0]}));
  EXPECT_EQ(KRCountHashTable(t), 3u);
  KRFreeHashTable(t);
  // Zero shows that the record, the buckets and the last item array all came from this zone and
  // went back to it. The zone itself is recycled only after that.
  EXPECT_EQ(_KXZoneBlockCount(zone), 0u);
  KRRecycleZone(zone);
}

TEST_F(HashTables, ResetReleasesFromTheFirstBucketAndKeepsTheBuckets) {
  KRHashTable *t = KRCreateHashTable(KRObjectHashCallBacks, 2);
  // Hashes 0 and 1 pick buckets 0 and 2 of three.
  id a = key(1, 1, 0), b = key(2, 2, 0), c = key(3, 3, 1);
  for (id k : {a, b, c}) KRHashInsert(t, k);  // bucket 0: b, a
  // The table now holds the only references, so each release by the reset is followed by a
  // dealloc.
  for (id k : {a, b, c}) kr::release(k);
  log().clear();
  KRResetHashTable(t);
  // Here a bucket is walked from front to back and buckets upwards, the opposite of enumeration: b
  // and a from bucket 0, then c from bucket 2.
  EXPECT_EQ(log(), (std::vector<std::string>{"release 2", "dealloc 2", "release 1", "dealloc 1", "release 3",
                                             "dealloc 3"}));
  EXPECT_EQ(KRCountHashTable(t), 0u);
  EXPECT_EQ(_KRHashTableBucketCount(t), 3u);
  EXPECT_EQ(text(KRStringFromHashTable(t)), "()");
  KRFreeHashTable(t);
}

TEST_F(HashTables, CompareAndCopy) {
  KRHashTable *small = KRCreateHashTable(KRIntHashCallBacks, 0);
  KRHashTable *large = KRCreateHashTable(KRIntHashCallBacks, 100);
  // The same five integers go in, in opposite orders and with very different capacities, so
  // equality cannot depend on bucket layout.
  for (unsigned v = 1; v <= 5; v++) {
    KRHashInsert(small, ptr(v));
    KRHashInsert(large, ptr(6 - v));
  }
  EXPECT_NE(_KRHashTableBucketCount(small), _KRHashTableBucketCount(large));
  EXPECT_TRUE(KRCompareHashTables(small, large));
  EXPECT_TRUE(KRCompareHashTables(small, small));
  KRHashRemove(large, ptr(3));
  EXPECT_FALSE(KRCompareHashTables(small, large)) << "different counts";
  // 30 takes the place of 3, so the counts are equal again and only a look-up of the items can
  // tell the tables apart.
  KRHashInsert(large, ptr(30));
  EXPECT_FALSE(KRCompareHashTables(small, large)) << "same count, different items";

  KRHashTable *objects = KRCreateHashTable(KRObjectHashCallBacks, 0);
  id k = key(1, 7);
  KRHashInsert(objects, k);
  KRHashTable *copy = KRCopyHashTableWithZone(objects, nullptr);
  EXPECT_EQ(log(), (std::vector<std::string>{"retain 7", "retain 7"})) << "the copy retains its items";
  // One item needs one bucket.
  EXPECT_EQ(_KRHashTableBucketCount(copy), 1u) << "capacity is the source's count";
  EXPECT_TRUE(KRCompareHashTables(objects, copy));
  for (KRHashTable *table : {small, large, objects, copy}) KRFreeHashTable(table);
  kr::release(k);
}

TEST_F(HashTables, PredefinedCallBackRecords) {
  struct Pair {
    unsigned first, second;
  };
  KRHashTable *structs = KRCreateHashTable(KRPointerToStructHashCallBacks, 0);
  // The table takes over these blocks and frees them itself, so the test must not free p or q.
  auto *p = static_cast<Pair *>(malloc(sizeof(Pair)));
  auto *q = static_cast<Pair *>(malloc(sizeof(Pair)));
  *p = {7, 1};
  *q = {7, 2};
  KRHashInsert(structs, p);
  EXPECT_EQ(KRHashGet(structs, q), p) << "equal by the first word";
  // p is invalid from here on, which is why the next check uses q alone.
  KRHashInsert(structs, q);  // replaces p and frees it
  EXPECT_EQ(KRHashGet(structs, q), q);
  KRFreeHashTable(structs);  // frees q

  KRHashTable *owned = KRCreateHashTable(KROwnedPointerHashCallBacks, 0);
  // Two live blocks have different addresses, so both are stored; here equality does not look at
  // their contents.
  KRHashInsert(owned, malloc(16));
  KRHashInsert(owned, malloc(16));
  EXPECT_EQ(KRCountHashTable(owned), 2u);
  KRFreeHashTable(owned);

  KRHashTable *weak = KRCreateHashTable(KRNonRetainedObjectHashCallBacks, 0);
  // The table holds no reference to a, so the test keeps its own until the table has been freed.
  id a = key(4, 1), b = key(4, 2);
  KRHashInsert(weak, a);
  EXPECT_EQ(KRHashGet(weak, b), a);
  EXPECT_EQ(text(KRStringFromHashTable(weak)), "(k4)");
  KRFreeHashTable(weak);
  EXPECT_TRUE(log().empty()) << "neither retained nor released";
  kr::release(a);
  kr::release(b);
}

TEST_F(HashTables, AllObjectsInEnumerationOrder) {
  KRHashTable *t = KRCreateHashTable(KRNonRetainedObjectHashCallBacks, 0);
  id a = key(1, 1), b = key(2, 2), c = key(3, 3);
  for (id k : {a, b, c}) KRHashInsert(t, k);
  id all = KRAllHashTableObjects(t);
  ASSERT_EQ(kr::count(all), 3u);
  KRHashEnumerator e = KREnumerateHashTable(t);
  // Nothing is looked up or changed between building the array and this walk, since either could
  // reorder a bucket.
  for (unsigned i = 0; i < 3; i++) EXPECT_EQ(kr::objectAtIndex_(all, i), KRNextHashEnumeratorItem(&e)) << i;
  EXPECT_TRUE(kr::isKindOfClass_(all, KR_CLASS(KRMutableArray)));
  KRHashTable *empty = KRCreateHashTable(KRIntHashCallBacks, 0);
  EXPECT_EQ(kr::count(KRAllHashTableObjects(empty)), 0u);
  KRFreeHashTable(empty);
  KRFreeHashTable(t);
  for (id k : {a, b, c}) kr::release(k);
}

TEST_F(HashTables, ImpossibleCapacitiesAreRefused) {
  // The smallest 2^k - 1 that is at least 2^31 is 2^32 - 1, the largest 32-bit number. The reason
  // names the zone variant, which shows that the plain function passes the request on to it.
  EXPECT_EQ(reason_of_raise([] { KRCreateHashTable(KRIntHashCallBacks, 0x80000000u); }),
            "KRInvalidArgumentException: *** KRCreateHashTableWithZone: capacity 2147483648 is too large");
}

TEST_F(HashTables, ManyItemsSurviveGrowthAndRemoval) {
  KRHashTable *t = KRCreateHashTable(KRIntHashCallBacks, 0);
  // The multiplier is odd, so the products modulo 2^32 are all different, and none is 0 for v from
  // 1 to 5000. They spread over the whole 32-bit range, high half included.
  for (unsigned v = 1; v <= 5000; v++) KRHashInsert(t, ptr(v * 2654435761u));
  for (unsigned v = 1; v <= 5000; v += 2) KRHashRemove(t, ptr(v * 2654435761u));
  EXPECT_EQ(KRCountHashTable(t), 2500u);
  EXPECT_LE(KRCountHashTable(t), _KRHashTableBucketCount(t));
  // Odd v were removed and even v kept, so both hits and misses are checked in a table that has
  // grown many times.
  for (unsigned v = 1; v <= 5000; v++)
    EXPECT_EQ(KRHashGet(t, ptr(v * 2654435761u)) != nullptr, v % 2 == 0) << v;
  EXPECT_EQ(items_of(t).size(), 2500u);
  KRFreeHashTable(t);
}

}  // namespace
