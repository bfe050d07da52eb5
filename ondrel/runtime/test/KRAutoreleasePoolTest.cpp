// Autorelease pools: draining order, nesting, growth, the debugging switches,
// recycling, and per-thread stacks.
#include <thread>

#include "KRTestSupport.h"
#include "ondrel/runtime/KRMultiThreading.h"

// Owns one reference in `other`, which its dealloc hands to the current pool instead of releasing.
struct TAutoreleasingOnDealloc : KRObject {
  id other;
};
struct TRaisingOnRelease : KRObject {};

namespace {
// The super call comes last because it ends the life of self, and self->other has to be read
// before that.
void Autoreleasing_dealloc(TAutoreleasingOnDealloc *self, SEL _cmd) {
  kr::autorelease(self->other);  // during a drain: joins the same pool
  objc_super s = {self, objc_getClass("TAutoreleasingOnDealloc")};
  objc_msgSendSuper<void>(&s, _cmd);
}
// Raises before any count is lowered, so an object of this class survives its own release and the
// test that made it has to deallocate it directly.
void Raising_release(TRaisingOnRelease *self, SEL) {
  KRRaise(KRGenericException, KRSTR("release refused"));
}
}  // namespace

KR_DEFINE_CLASS(TAutoreleasingOnDealloc, KRObject, KR_METHOD("dealloc", Autoreleasing_dealloc));
KR_DEFINE_CLASS(TRaisingOnRelease, KRObject, KR_METHOD("release", Raising_release));

namespace {

using ttest::log;
using ttest::stderr_of;
using Log = std::vector<std::string>;

// Opens up the pool's fields, such as its capacity and entry count. The cast is unchecked, so p
// must really be a pool.
KRAutoreleasePool *as_pool(id p) { return static_cast<KRAutoreleasePool *>(p); }

class Pools : public InPool {};

TEST_F(Pools, DrainReleasesEachEntryNewestFirst) {
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  id a = ttest::tracked(1), b = ttest::tracked(2);
  // Two retains on top of the initial reference make three, one for each time `a` is autoreleased
  // below, so the last of those releases deallocates it.
  kr::retain(a);
  kr::retain(a);
  kr::autorelease(a);
  kr::autorelease(b);
  kr::autorelease(a);
  kr::autorelease(a);
  EXPECT_EQ(kr::_numToBeReleased(inner), 4u);
  kr::release(inner);
  // The entries went in as a, b, a, a. Taken newest first, that is two releases of a, then b with
  // its only reference, then the last release of a.
  EXPECT_EQ(log(), (Log{"release 1", "release 1", "release 2", "dealloc 2", "release 1", "dealloc 1"}));
}

TEST_F(Pools, ReleasingAnOuterPoolReleasesInnerPoolsFirst) {
  id outer = kr::new_(KR_CLASS(KRAutoreleasePool));
  kr::autorelease(ttest::tracked(1));
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  kr::autorelease(ttest::tracked(2));
  EXPECT_EQ(kr::currentPool(KR_CLASS(KRAutoreleasePool)), inner);
  EXPECT_EQ(kr::parent(inner), outer);
  // Only the outer pool is released here. The inner one lies above it on the stack and has to be
  // drained and popped first, so object 2 goes before object 1.
  kr::release(outer);
  EXPECT_EQ(log(), (Log{"release 2", "dealloc 2", "release 1", "dealloc 1"}));
  EXPECT_EQ(kr::currentPool(KR_CLASS(KRAutoreleasePool)), pool) << "the fixture's pool is current again";
}

TEST_F(Pools, ObjectsAutoreleasedDuringTheDrainAreReleasedByIt) {
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  auto *holder = static_cast<TAutoreleasingOnDealloc *>(kr::new_(objc_getClass("TAutoreleasingOnDealloc")));
  holder->other = ttest::tracked(7);
  // The drain deallocates holder, whose dealloc adds object 7 to the very pool being emptied. The
  // drain therefore has to notice entries added while it runs; one that stopped at the count it
  // started with would leave 7 out of the log.
  kr::autorelease(holder);
  kr::release(inner);
  EXPECT_EQ(log(), (Log{"release 7", "dealloc 7"}));
}

TEST_F(Pools, CapacityDoublesFromFour) {
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  id obj = kr::new_(KR_CLASS(KRObject));
  // Six retains and the initial reference make seven: the drain uses up five, one per autorelease,
  // and the two releases at the end use up the others.
  for (int i = 0; i < 6; i++) kr::retain(obj);
  kr::autorelease(obj);
  EXPECT_EQ(as_pool(inner)->maxToBeReleased, 4u);
  for (int i = 0; i < 3; i++) kr::autorelease(obj);
  EXPECT_EQ(as_pool(inner)->maxToBeReleased, 4u);
  // The fifth entry does not fit into four slots, so the capacity goes from 4 to 8.
  kr::autorelease(obj);
  EXPECT_EQ(as_pool(inner)->maxToBeReleased, 8u);
  kr::release(inner);
  kr::release(obj);
  kr::release(obj);
}

// Kept outside the test because count_threshold is installed as a method implementation, a plain
// function that cannot capture locals.
unsigned threshold_hits;
void count_threshold(id, SEL) { threshold_hits++; }

TEST_F(Pools, ThresholdHookEveryMultiple) {
  objc_method *m = class_getInstanceMethod(KR_CLASS(KRAutoreleasePool), sel_registerName("_thresholdReached"));
  ASSERT_NE(m, nullptr);
  // The implementation is swapped inside the class's own method record, so the pool's call lands
  // in the counter. The class is shared by the whole process, which is why the old pointer is kept
  // and put back at the end.
  IMP saved = m->method_imp;
  m->method_imp = objc_fn_cast<IMP>(&count_threshold);
  std::string err = stderr_of([] { kr::setPoolCountThreshhold_(KR_CLASS(KRAutoreleasePool), 3u); });
  EXPECT_NE(err.find("Threshold for pools now set to 3; When pool reaches a multiple of 3 it will call "
                     "-[KRAutoreleasePool _thresholdReached]; break on that method if you want to investigate why so "
                     "many things are autoreleased; use 0 to disable\n"),
            std::string::npos)
      << err;
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  // Zeroed once the new pool is in place, so that only the ten additions below are counted.
  threshold_hits = 0;
  unsigned at_addition[10];
  for (unsigned i = 0; i < 10; i++) {
    kr::autorelease(kr::new_(KR_CLASS(KRObject)));
    // Index i holds the hits after i + 1 additions: at_addition[2] is read after the third one,
    // the first multiple of 3, and at_addition[9] after the tenth, which adds no hit to the three
    // before it.
    at_addition[i] = threshold_hits;
  }
  EXPECT_EQ(at_addition[1], 0u);
  EXPECT_EQ(at_addition[2], 1u) << "third addition";
  EXPECT_EQ(at_addition[5], 2u) << "sixth addition";
  EXPECT_EQ(at_addition[8], 3u) << "ninth addition";
  EXPECT_EQ(at_addition[9], 3u);
  kr::release(inner);
  // The threshold belongs to the class and not to one pool, so it would stay at 3 for later tests
  // if it were not set to 0 here.
  stderr_of([] { kr::setPoolCountThreshhold_(KR_CLASS(KRAutoreleasePool), 0u); });
  m->method_imp = saved;
}

TEST_F(Pools, DisabledPoolsSendNoRelease) {
  // A switch for the whole class, so it also governs the fixture's pool until it is turned back on
  // below.
  std::string err = stderr_of([] { kr::enableRelease_(KR_CLASS(KRAutoreleasePool), NO); });
  EXPECT_NE(err.find("AutoreleasePool disabled; autoreleased objects will never be freed!\n"), std::string::npos);
  EXPECT_EQ(stderr_of([] { kr::enableRelease_(KR_CLASS(KRAutoreleasePool), NO); }), "") << "unchanged: no log";
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  id obj = ttest::tracked(3);
  // The drain will drop this entry without sending release, so the reference stays with the test,
  // which gives it up itself after the pools are enabled again.
  kr::autorelease(obj);
  kr::release(inner);
  EXPECT_TRUE(log().empty());
  err = stderr_of([] { kr::enableRelease_(KR_CLASS(KRAutoreleasePool), YES); });
  EXPECT_NE(err.find("AutoreleasePool re-enabled\n"), std::string::npos);
  kr::release(obj);
}

TEST_F(Pools, FivePoolsReleasedLeaveFourInTheCache) {
  while (_KRRecycledPoolCount()) kr::new_(KR_CLASS(KRAutoreleasePool));  // empty the cache into the fixture's pool
  // With the cache empty, this pool and the four stacked on it are all new. Releasing the lowest
  // one releases the four above it as well, so five pools come back and the cache keeps four of
  // them.
  id first = kr::new_(KR_CLASS(KRAutoreleasePool));
  for (int i = 0; i < 4; i++) kr::new_(KR_CLASS(KRAutoreleasePool));
  EXPECT_EQ(_KRRecycledPoolCount(), 0u);
  kr::release(first);
  EXPECT_EQ(_KRRecycledPoolCount(), 4u);
  id reused = kr::new_(KR_CLASS(KRAutoreleasePool));
  EXPECT_EQ(_KRRecycledPoolCount(), 3u) << "a new pool comes from the cache";
  // A pool taken from the cache must start without entries from its earlier use, or its next drain
  // would release objects a second time.
  EXPECT_EQ(as_pool(reused)->countToBeReleased, 0u);
  kr::release(reused);
}

TEST_F(Pools, ParentMustBeAnotherPool) {
  // Runs f and gives back the reason of the exception it raised, or an empty string if it raised
  // nothing. The exception's name is checked on the way, so both calls below also verify that.
  auto reason = [](auto f) {
    std::string r;
    KR_DURING
      f();
    KR_HANDLER
      r = kr::cString(kr::exceptionReason(localException));
      EXPECT_TRUE(kr::isEqualToString_(kr::exceptionName(localException), KRInternalInconsistencyException));
    KR_ENDHANDLER
    return r;
  };
  EXPECT_EQ(reason([&] { kr::setParent_(pool, pool); }), "KRAutoreleasePool: setting parent to self!");
  // Owned by the fixture's pool, so the test has nothing to release after the refused call.
  id notPool = kr::autorelease(kr::new_(KR_CLASS(KRObject)));
  EXPECT_EQ(reason([&] { kr::setParent_(pool, notPool); }), "KRAutoreleasePool: setting parent to a non-pool!");
}

TEST_F(Pools, PoppingToAPoolNotOnTheStackDoesNothing) {
  id stranger = kr::alloc(KR_CLASS(KRAutoreleasePool));  // never pushed
  char want[96];
  // The message prints the address with %x, so the expected text is built from the address cut
  // down to an unsigned in the same way.
  snprintf(want, sizeof want, "**KRAutoreleasePool: %x not in current thread's stack of pools\n",
           unsigned(uintptr_t(stranger)));
  // Starts as YES so that the check for a false answer passes only if the call really stored NO.
  BOOL answer = YES;
  std::string err = stderr_of([&] { answer = kr::topPool_(KR_CLASS(KRAutoreleasePool), stranger); });
  EXPECT_FALSE(answer);
  EXPECT_NE(err.find(want), std::string::npos) << err;
  EXPECT_EQ(kr::currentPool(KR_CLASS(KRAutoreleasePool)), pool);
  KRDeallocateObject(stranger);
}

TEST_F(Pools, ReleaseThatRaisesIsLoggedAndTheDrainGoesOn) {
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  // The raising objects sit between the tracked ones: the drain meets 3, bad[1], 2, bad[0], 1.
  // Objects 2 and 1 show up in the log only if the drain carries on after each raise.
  id bad[2] = {kr::new_(objc_getClass("TRaisingOnRelease")), kr::new_(objc_getClass("TRaisingOnRelease"))};
  kr::autorelease(ttest::tracked(1));
  kr::autorelease(bad[0]);
  kr::autorelease(ttest::tracked(2));
  kr::autorelease(bad[1]);  // the drain goes on after a second raise too
  kr::autorelease(ttest::tracked(3));
  std::string err = stderr_of([&] { kr::release(inner); });
  for (id b : bad) {
    char want[96];
    snprintf(want, sizeof want, "*** Exception with releasing object 0x%x in the autorelease pool: ignored\n",
             unsigned(uintptr_t(b)));
    EXPECT_NE(err.find(want), std::string::npos) << err;
  }
  EXPECT_EQ(log(), (Log{"release 3", "dealloc 3", "release 2", "dealloc 2", "release 1", "dealloc 1"}));
  // Their release raised without giving up the reference, so both are still allocated. Another
  // release would raise again, hence the direct deallocation.
  for (id b : bad) KRDeallocateObject(b);
}

TEST_F(Pools, DescriptionListsEntriesNewestFirst) {
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  KRStringWithCString("first");  // autoreleased
  KRStringWithCString("second");
  std::string d = kr::cString(kr::description(inner));
  EXPECT_EQ(d, "Pool has 2 objects: second, first");
  kr::release(inner);
}

TEST_F(Pools, ClassNameLoggingNamesEachAutorelease) {
  // The switch is class-wide, so it is turned on just before the one autorelease under test and
  // off right after it.
  kr::_enableClassNameLogging_(KR_CLASS(KRAutoreleasePool), YES);
  id obj = kr::new_(KR_CLASS(KRObject));
  std::string err = stderr_of([&] { kr::autorelease(obj); });
  kr::_enableClassNameLogging_(KR_CLASS(KRAutoreleasePool), NO);
  char want[64];
  snprintf(want, sizeof want, "autorelease called for %x of KRObject\n", unsigned(uintptr_t(obj)));
  EXPECT_NE(err.find(want), std::string::npos) << err;
}

// Keeps the double release check on for the length of one test. It is enabled after the base
// set-up and disabled before the base tear-down, so both of those run with the check off.
// stderr_of takes up the messages that switching writes.
class DoubleReleaseCheck : public InPool {
 protected:
  void SetUp() override {
    InPool::SetUp();
    stderr_of([] { kr::enableDoubleReleaseCheck_(KR_CLASS(KRAutoreleasePool), YES); });
  }
  void TearDown() override {
    stderr_of([] { kr::enableDoubleReleaseCheck_(KR_CLASS(KRAutoreleasePool), NO); });
    InPool::TearDown();
  }
};

TEST(DoubleReleaseSwitch, EnablingAndDisablingAreLogged) {
  std::string on = stderr_of([] { kr::enableDoubleReleaseCheck_(KR_CLASS(KRAutoreleasePool), YES); });
  EXPECT_NE(on.find("] Double free check enabled; break on _KRDoubleFreeError\n"), std::string::npos) << on;
  EXPECT_NE(_dealloc, nullptr);
  std::string off = stderr_of([] { kr::enableDoubleReleaseCheck_(KR_CLASS(KRAutoreleasePool), NO); });
  EXPECT_NE(off.find("] Double free check disabled\n"), std::string::npos) << off;
}

TEST_F(DoubleReleaseCheck, AutoreleasingMoreThanTheRetainCountIsRefused) {
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  id obj = kr::new_(KR_CLASS(KRObject));
  kr::autorelease(obj);
  // The object has one reference and inner already holds one entry for it. A second entry would
  // promise two releases for a count of 1, so it is refused and reported with both numbers.
  std::string err = stderr_of([&] { kr::autorelease(obj); });
  char want[200];
  snprintf(want, sizeof want,
           "*** _KRDoubleFreeError: autorelease called 2 times, but object's retainCount is only 1, for object: "
           "<KRObject: 0x%x>\n",
           unsigned(uintptr_t(obj)));
  EXPECT_NE(err.find(want), std::string::npos) << err;
  EXPECT_EQ(kr::_numberOfObjectsIdenticalTo_(inner, obj), 1u) << "the second addition was refused";
  // One entry against one reference: this drain releases obj exactly as often as it is owned.
  kr::release(inner);
}

TEST_F(DoubleReleaseCheck, FreeingAnObjectAPoolStillHoldsIsRefused) {
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  id obj = kr::new_(KR_CLASS(KRObject));
  kr::autorelease(obj);
  // Takes the count to zero while inner still lists the object. Freeing it now would leave a
  // dangling entry in the pool, so the check reports the attempt and keeps the object.
  std::string err = stderr_of([&] { kr::release(obj); });  // one release too many
  char want[160];
  snprintf(want, sizeof want, "*** _KRDoubleFreeError: Attempt made to free autoreleased object: <KRObject: 0x%x>\n",
           unsigned(uintptr_t(obj)));
  EXPECT_NE(err.find(want), std::string::npos) << err;
  snprintf(want, sizeof want, "*** Freeing of: <KRObject: 0x%x> ignored\n", unsigned(uintptr_t(obj)));
  EXPECT_NE(err.find(want), std::string::npos) << err;
  EXPECT_EQ(kr::class_(obj), KR_CLASS(KRObject)) << "the object was not freed";
  kr::release(inner);
}

TEST_F(DoubleReleaseCheck, MessagesToFreedObjectsAreCaught) {
  id obj = kr::new_(KR_CLASS(KRObject));
  kr::release(obj);
  // Freeing replaces the object's class pointer with the freed-object class. A later message is
  // looked up in that class, which is how retainCount below gets reported instead of running on a
  // dead object.
  EXPECT_EQ(obj->isa, _objc_freedObjectClass()) << "freed blocks are kept from reuse while the check is on";
  std::string err = stderr_of([&] { kr::retainCount(obj); });
  char want[160];
  snprintf(want, sizeof want, "*** _KRDoubleFreeError: message retainCount sent to freed object: <_objc_FreedObject: 0x%x>\n",
           unsigned(uintptr_t(obj)));
  EXPECT_NE(err.find(want), std::string::npos) << err;
}

TEST_F(Pools, FreedObjectInAPoolIsSkippedOnDrain) {
  // The drain can recognise the freed object only while its memory has not been used again, so the
  // quarantine has to be on before the deallocation and stay on until the drain is over. The
  // double release check is off in this fixture, so the free itself goes through.
  _objc_setFreedObjectQuarantine(YES);
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  id obj = kr::new_(KR_CLASS(KRObject));
  kr::autorelease(obj);
  KRDeallocateObject(obj);  // freed behind the pool's back
  std::string err = stderr_of([&] { kr::release(inner); });
  _objc_setFreedObjectQuarantine(NO);
  char want[160];
  snprintf(want, sizeof want,
           "*** Freeing freed object [0x%x] ignored; [KRAutoreleasePool enableDoubleReleaseCheck:YES] to debug!\n",
           unsigned(uintptr_t(obj)));
  EXPECT_NE(err.find(want), std::string::npos) << err;
}

TEST(PoolsPerThread, NoPoolInPlaceIsLoggedAndTheObjectLeaks) {
  // Called before the second thread is started, so the runtime already knows about threads when
  // that thread asks for its pool.
  _KRBecomeMultiThreaded();
  std::string err;
  id obj = kr::new_(KR_CLASS(KRObject));
  std::thread t([&] {
    EXPECT_EQ(kr::currentPool(KR_CLASS(KRAutoreleasePool)), nil);
    err = stderr_of([&] { kr::autorelease(obj); });
  });
  // The lambda writes err by reference, so the thread has to be joined before the text is read.
  t.join();
  char want[128];
  snprintf(want, sizeof want, "*** autorelease for <KRObject: 0x%x> [0x%x]: No pool in place\n",
           unsigned(uintptr_t(obj)), unsigned(uintptr_t(obj)));
  EXPECT_NE(err.find(want), std::string::npos) << err;
  // No pool took the object, so its single reference still belongs to the test and is released
  // here.
  EXPECT_EQ(kr::retainCount(obj), 1u);
  kr::release(obj);
}

// Thread stacks are reused: a pool left behind by an exited thread must not
// become the current pool of a thread that gets the same stack.
TEST(PoolsPerThread, AnExitedThreadsPoolIsNeverAnotherThreadsPool) {
  _KRBecomeMultiThreaded();
  id left_behind = nil;
  unsigned page_of_first = 0;
  std::thread first([&] {
    // Left unreleased on purpose: the thread ends with this pool still on its stack of pools.
    left_behind = kr::new_(KR_CLASS(KRAutoreleasePool));
    EXPECT_EQ(kr::currentPool(KR_CLASS(KRAutoreleasePool)), left_behind);
    page_of_first = as_pool(left_behind)->lastStack;
  });
  first.join();
  // The threads run one after another, so each may be given the stack that the first one used. The
  // test does not check whether that happens; the expectations hold either way.
  for (int i = 0; i < 4; i++) {
    std::thread next([&] {
      // Has to be asked before the thread makes a pool of its own, since afterwards a leftover
      // would be hidden beneath it.
      EXPECT_EQ(kr::currentPool(KR_CLASS(KRAutoreleasePool)), nil);
      id own = kr::new_(KR_CLASS(KRAutoreleasePool));
      EXPECT_EQ(kr::currentPool(KR_CLASS(KRAutoreleasePool)), own);
      // A nil parent shows that the new pool is the lowest of its thread and was not linked to the
      // one left behind.
      EXPECT_EQ(kr::parent(own), nil);
      kr::release(own);
    });
    next.join();
  }
  EXPECT_NE(page_of_first, 0u);
}

TEST(PoolsPerThread, EachThreadDrainsItsOwnStack) {
  _KRBecomeMultiThreaded();
  // Each thread makes 200 pools with 50 objects each, 10000 objects in all. An addition that
  // landed in another thread's pool would push a count above or below 50.
  auto work = [] {
    for (int round = 0; round < 200; round++) {
      id p = kr::new_(KR_CLASS(KRAutoreleasePool));
      for (int i = 0; i < 50; i++) kr::autorelease(kr::new_(KR_CLASS(KRObject)));
      EXPECT_EQ(kr::_numToBeReleased(p), 50u);
      kr::release(p);
    }
  };
  // All three run at the same time, which is what gives additions a chance to mix if the stacks
  // were shared.
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
}

}  // namespace
