// The external reference-count table, its saturation, inline counts, and the
// switch to locking when the process becomes multi-threaded.
#include <thread>

#include "KRTestSupport.h"
#include "ondrel/runtime/KRMultiThreading.h"

namespace {

// The first reference is implied and stored nowhere. Count 2 puts the object in the set, which
// stands for one extra reference; count 3 moves it to the map with the number 2; releasing walks
// the same way back.
TEST(RefCount, SetForOneMapForMoreAndDeallocOnTheLastRelease) {
  ttest::log().clear();
  id obj = ttest::tracked(1);
  EXPECT_EQ(kr::retainCount(obj), 1u);
  EXPECT_FALSE(_KRInExtraRefCountSet(obj));
  EXPECT_FALSE(_KRInExtraRefCountMap(obj));
  kr::retain(obj);
  EXPECT_EQ(kr::retainCount(obj), 2u);
  EXPECT_TRUE(_KRInExtraRefCountSet(obj));
  EXPECT_FALSE(_KRInExtraRefCountMap(obj));
  kr::retain(obj);
  EXPECT_EQ(kr::retainCount(obj), 3u);
  EXPECT_FALSE(_KRInExtraRefCountSet(obj));
  EXPECT_TRUE(_KRInExtraRefCountMap(obj));
  EXPECT_EQ(_KRExtraRefCount(obj), 2u);
  kr::release(obj);
  EXPECT_TRUE(_KRInExtraRefCountSet(obj));
  kr::release(obj);
  EXPECT_FALSE(_KRInExtraRefCountSet(obj));
  EXPECT_FALSE(_KRInExtraRefCountMap(obj));
  // Retains leave no entry in the log, and two releases have not deallocated yet. The third logs
  // its own "release 1" before the dealloc, which is why the next check looks only at the last
  // entry.
  EXPECT_EQ(ttest::log(), (std::vector<std::string>{"release 1", "release 1"}));
  kr::release(obj);
  EXPECT_EQ(ttest::log().back(), "dealloc 1");
}

TEST(RefCount, NilIsIgnored) {
  KRIncrementExtraRefCount(nil);
  // The answer true would tell a caller to deallocate, so nil has to give false.
  EXPECT_FALSE(KRDecrementExtraRefCountWasZero(nil));
  EXPECT_EQ(_KRExtraRefCount(nil), 0u);
}

TEST(RefCount, ClassesAreNotCounted) {
  Class c = KR_CLASS(TTracked);
  EXPECT_EQ(kr::retain(c), c);
  kr::release(c);
  kr::release(c);
  EXPECT_EQ(kr::retainCount(c), 1u);
  EXPECT_EQ(kr::autorelease(c), c);
}

// The extra count starts at the largest 32-bit value, where one more increment would wrap to 0 and
// make a much-used object look unreferenced. It must stay at the maximum and log instead.
TEST(RefCount, OverflowSaturatesAndIsLogged) {
  id obj = kr::new_(KR_CLASS(KRObject));
  _KRSetExtraRefCount(obj, 4294967295u);
  std::string err = ttest::stderr_of([&] { KRIncrementExtraRefCount(obj); });
  EXPECT_NE(err.find("*** Reference count overflow for '<KRObject: 0x"), std::string::npos) << err;
  EXPECT_NE(err.find("': probably implies a leak!\n"), std::string::npos) << err;
  EXPECT_EQ(_KRExtraRefCount(obj), 4294967295u);
  // With the extra count back at 0, the release below is the last one and frees the object.
  _KRSetExtraRefCount(obj, 0);
  kr::release(obj);
}

TEST(RefCount, PrintListsEveryCountedObject) {
  id a = kr::new_(KR_CLASS(KRObject)), b = kr::new_(KR_CLASS(KRObject));
  kr::retain(a);
  _KRSetExtraRefCount(b, 7);
  std::string err = ttest::stderr_of([] { _KRPrintExtraRefCount(); });
  char line[96];
  snprintf(line, sizeof line, "Object 0x%x of class KRObject: extra RefCount = 1\n", unsigned(uintptr_t(a)));
  EXPECT_NE(err.find(line), std::string::npos) << err;
  snprintf(line, sizeof line, "Object 0x%x of class KRObject: extra RefCount = 7\n", unsigned(uintptr_t(b)));
  EXPECT_NE(err.find(line), std::string::npos) << err;
  _KRSetExtraRefCount(a, 0);
  _KRSetExtraRefCount(b, 0);
  kr::release(a);
  kr::release(b);
}

struct InlineCase {
  unsigned max;  // 3 for a 2-bit field, 255 for an 8-bit field
};

// With max 3, three retains fill the field, for a count of 4, and two more go to the table, for a
// count of 6. Two releases then empty the table, and the third takes the field from 3 to 2.
TEST(InlineCounts, FieldThenExternalTable) {
  for (InlineCase c : {InlineCase{3}, InlineCase{255}}) {
    id obj = kr::new_(KR_CLASS(KRObject));
    unsigned field = 0;
    for (unsigned i = 0; i < c.max; i++) _KRInlineRetain(obj, &field, c.max);
    EXPECT_EQ(field, c.max);
    EXPECT_EQ(_KRInlineRetainCount(obj, field, c.max), c.max + 1);
    EXPECT_FALSE(_KRInExtraRefCountSet(obj)) << "the table is not used until the field is full";
    _KRInlineRetain(obj, &field, c.max);
    _KRInlineRetain(obj, &field, c.max);
    EXPECT_EQ(_KRExtraRefCount(obj), 2u);
    EXPECT_EQ(_KRInlineRetainCount(obj, field, c.max), c.max + 1 + 2);
    // Releases drain the table first; the field drops only when it answers YES.
    EXPECT_FALSE(_KRInlineReleaseWasZero(obj, &field, c.max));
    EXPECT_FALSE(_KRInlineReleaseWasZero(obj, &field, c.max));
    EXPECT_EQ(field, c.max);
    EXPECT_FALSE(_KRInlineReleaseWasZero(obj, &field, c.max));
    EXPECT_EQ(field, c.max - 1);
    while (field) EXPECT_FALSE(_KRInlineReleaseWasZero(obj, &field, c.max));
    EXPECT_TRUE(_KRInlineReleaseWasZero(obj, &field, c.max)) << "the caller now deallocates";
    // The field is a local variable, so the object's own count never changed and is still 1.
    kr::release(obj);
  }
}

// Runs last in this file: afterwards the process has its locks.
TEST(RefCountZMultiThreaded, LocksAppearAndCountsStayExact) {
  // The switch may already have happened earlier in the process, so the locks are checked for nil
  // only while it has not.
  if (!_KRIsMultiThreaded()) {
    EXPECT_EQ(_KRSpinLock, nil) << "single-threaded processes take no locks";
    EXPECT_EQ(_KRGlobalRetainLock, nil);
  }
  _KRBecomeMultiThreaded();
  ASSERT_NE(_KRSpinLock, nil);
  ASSERT_NE(_KRGlobalRetainLock, nil);
  EXPECT_TRUE(objc_isMultithreaded());
  id obj = kr::new_(KR_CLASS(KRObject));
  // Each thread retains once more than it releases, so three threads add 3 to the initial count of
  // 1. A lost update would show up as a result other than 4.
  auto work = [obj] {
    for (int i = 0; i < 20000; i++) kr::retain(obj);
    for (int i = 0; i < 19999; i++) kr::release(obj);
  };
  std::thread t1(work), t2(work), t3(work);
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(kr::retainCount(obj), 4u);
  // Drops the three extra references at once so that a single release is enough.
  _KRSetExtraRefCount(obj, 0);
  kr::release(obj);
}

}  // namespace
