/*
 * Checks plain dates: creation, comparison, arithmetic, reference counts and the distant dates.
 * at() makes a fixed date from seconds since 2001-01-01 00:00 UTC, while the tests that need a
 * moving one allocate KROffsetDate directly. The two differ in what stays constant: a fixed date
 * keeps its interval since the reference date and a KROffsetDate keeps its interval since now.
 * Tests that read the clock therefore use ranges or tolerances where time passing between two
 * calls would matter.
 */
#include <float.h>
#include <unistd.h>

#include "KRDatesTestSupport.h"

using namespace datetest;

namespace {

class DateTest : public InPool {};

id at(double interval) { return kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRDate), interval); }

TEST_F(DateTest, AllocatingTheAbstractClassGivesAConcreteDateOfNow) {
  // KRDate is abstract, so what comes back is an instance of KRConcreteDate.
  id d = kr::init(kr::alloc(KR_CLASS(KRDate)));
  EXPECT_STREQ(object_getClassName(d), "KRConcreteDate");
  // The date was taken a moment before this call, so the interval is zero or slightly negative.
  double since = kr::timeIntervalSinceNow(d);
  EXPECT_LE(since, 0.0);
  EXPECT_GT(since, -1.0);
  double now = kr::timeIntervalSinceReferenceDate(KR_CLASS(KRDate));
  EXPECT_NEAR(kr::timeIntervalSinceReferenceDate(d), now, 1.0);
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(KR_CLASS(KRConcreteDate)) >= now, true);
  kr::release(d);
  EXPECT_STREQ(object_getClassName(kr::date(KR_CLASS(KRDate))), "KRConcreteDate");
}

// Whole seconds go through the internal reference and come back exactly,
// so their calendar fields never fall a second short.
TEST_F(DateTest, IntervalsComeBackExactly) {
  for (double t : {0.0, 1.0, -1.0, 86400.0, 86399.0, 1e9, -1e9, 123456789.0, -978307200.0, 0.5, 3e10}) {
    EXPECT_EQ(kr::timeIntervalSinceReferenceDate(at(t)), t) << t;
  }
}

TEST_F(DateTest, CompareAndEqualityAllowUpToASecond) {
  struct Case { double apart; int compare; BOOL equal; };
  // The two limits differ at exactly one second: compare_ still answers 0 for dates 1.0 apart,
  // while isEqual_ needs them closer than that. Code that mixes the two can see dates that sort as
  // the same yet are unequal.
  for (Case c : {Case{0.5, 0, YES}, Case{1.0, 0, NO}, Case{1.5, -1, NO}}) {
    id early = at(100), late = at(100 + c.apart);
    EXPECT_EQ(kr::compare_(early, late), c.compare) << c.apart;
    EXPECT_EQ(kr::compare_(late, early), -c.compare) << c.apart;
    EXPECT_EQ(kr::isEqual_(early, late), c.equal) << c.apart;
  }
  id d = at(5);
  EXPECT_FALSE(kr::isEqual_(d, S("5")));
  EXPECT_TRUE(kr::isEqual_(d, d));
}

TEST_F(DateTest, EarlierAndLaterAnswerTheArgumentWhenEqual) {
  // `a` and `b` are separate objects with one instant, so the pointer that comes back shows which
  // side wins a tie.
  id a = at(10), b = at(10), c = at(20);
  EXPECT_EQ(kr::earlierDate_(a, b), b);
  EXPECT_EQ(kr::laterDate_(a, b), b);
  EXPECT_EQ(kr::earlierDate_(a, c), a);
  EXPECT_EQ(kr::laterDate_(a, c), c);
  EXPECT_EQ(kr::earlierDate_(c, a), a);
}

TEST_F(DateTest, DistantDatesAreSharedAndFixed) {
  id future = kr::distantFuture(KR_CLASS(KRDate)), past = kr::distantPast(KR_CLASS(KRDate));
  EXPECT_STREQ(object_getClassName(future), "KROffsetDate");
  // The distant dates are offset dates, yet they stand still: the seconds between now and 2001 are
  // far below the precision of a double near DBL_MAX, so adding them changes nothing.
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(future), DBL_MAX);
  EXPECT_EQ(kr::timeIntervalSinceNow(future), DBL_MAX);
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(past), -DBL_MAX);
  EXPECT_EQ(kr::distantFuture(KR_CLASS(KRDate)), future);
  EXPECT_EQ(kr::distantPast(KR_CLASS(KRConcreteDate)), past);
}

TEST_F(DateTest, OffsetDatesMoveWithThePresent) {
  id moving = kr::autorelease(kr::initWithTimeIntervalSinceNow_(kr::alloc(KR_CLASS(KROffsetDate)), 60.0));
  id fixed = kr::dateWithTimeIntervalSinceNow_(KR_CLASS(KRDate), 60.0);
  double first = kr::timeIntervalSinceNow(fixed), startOfMoving = kr::timeIntervalSinceReferenceDate(moving);
  // The pause makes the passing of time large enough to measure; after it the fixed date is nearer
  // and the moving one has advanced.
  usleep(20000);
  EXPECT_EQ(kr::timeIntervalSinceNow(moving), 60.0);
  EXPECT_LT(kr::timeIntervalSinceNow(fixed), first);
  EXPECT_GT(kr::timeIntervalSinceReferenceDate(moving), startOfMoving);
  id fromReference =
      kr::autorelease(kr::initWithTimeIntervalSinceReferenceDate_(kr::alloc(KR_CLASS(KROffsetDate)), 1000.0));
  // The interval given is turned into one from now, and the date moves on from there, so 1000 is
  // met closely but not exactly.
  EXPECT_NEAR(kr::timeIntervalSinceReferenceDate(fromReference), 1000.0, 0.01);
}

TEST_F(DateTest, OffsetDatesCountTheirOwnReferences) {
  id d = kr::init(kr::alloc(KR_CLASS(KROffsetDate)));
  EXPECT_EQ(kr::retainCount(d), 1u);
  EXPECT_EQ(kr::retain(d), d);
  EXPECT_EQ(kr::retainCount(d), 2u);
  // The field counts the references beyond the first, so it is one less than retainCount.
  EXPECT_EQ(static_cast<KROffsetDate *>(d)->refCount, 1u);
  kr::release(d);
  EXPECT_EQ(kr::retainCount(d), 1u);
  // Copying answers the same object with one more reference, which is why two releases follow at
  // the end.
  EXPECT_EQ(kr::copy(d), d);
  EXPECT_EQ(kr::retainCount(d), 2u);
  kr::release(d);
  kr::release(d);
}

TEST_F(DateTest, CopiesOfFixedDatesAreTheDateRetained) {
  id d = at(42);
  // The count is compared with its earlier value, so the test does not depend on how many
  // references a new date starts with.
  unsigned before = kr::retainCount(d);
  id c = kr::copy(d);
  EXPECT_EQ(c, d);
  EXPECT_EQ(kr::retainCount(d), before + 1);
  kr::release(c);
}

TEST_F(DateTest, ArithmeticKeepsTheClass) {
  id d = at(100);
  id later = kr::addTimeInterval_(d, 50.5);
  EXPECT_STREQ(object_getClassName(later), "KRConcreteDate");
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(later), 150.5);
  EXPECT_EQ(kr::timeIntervalSinceDate_(later, d), 50.5);
  id since = kr::autorelease(kr::initWithTimeInterval_sinceDate_(kr::alloc(KR_CLASS(KRDate)), -10.0, d));
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(since), 90.0);
  id calendar = kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRCalendarDate), 0.0);
  EXPECT_STREQ(object_getClassName(kr::addTimeInterval_(calendar, 3600.0)), "KRCalendarDate");
}

// A subclass that implements nothing, to reach the refusals of KRDate itself.
struct AbstractDate : KRDate {};
KR_DEFINE_CLASS(AbstractDate, KRDate);

TEST_F(DateTest, AbstractInstancesRefuseInitialisation) {
  // Allocated directly, because alloc on KRDate would give a KRConcreteDate that accepts these
  // messages.
  id d = KRAllocateObject(KR_CLASS(AbstractDate), 0, nullptr);
  std::string name;
  EXPECT_EQ(raised([&] { kr::init(d); }, &name),
            "*** initialization method -init cannot be sent to an abstract object of class AbstractDate: Create an "
            "concrete instance!");
  EXPECT_EQ(name, "KRInvalidArgumentException");
  EXPECT_NE(raised([&] { kr::initWithTimeIntervalSinceReferenceDate_(d, 1.0); }).find("initWithTimeIntervalSinceReferenceDate:"),
            std::string::npos);
  EXPECT_NE(raised([&] { kr::timeIntervalSinceReferenceDate(d); }), "");
  EXPECT_NE(raised([&] { kr::copy(d); }), "");
  KRDeallocateObject(d);
}

TEST_F(DateTest, ObsoleteInitialisersWarnOncePerClassAndOperation) {
  // Warnings go to stderr, so it is captured around the calls. None of these pairs of class and
  // method may have been used earlier in the process, or its single warning would already be gone.
  testing::internal::CaptureStderr();
  id a = kr::initWithTimeInterval_(kr::alloc(KR_CLASS(KROffsetDate)), 5.0);
  id b = kr::initWithTimeInterval_(kr::alloc(KR_CLASS(KROffsetDate)), 6.0);
  // Allocated through KRDate, these dates are reported under KRConcreteDate, the class they really
  // have. `f` repeats the method used for `a` and `b`, but with another class, and so gets a
  // warning of its own.
  id c = kr::initWithReferenceDatePlusTimeInterval_(kr::alloc(KR_CLASS(KRDate)), 7.0);
  id e = kr::initWithReferenceDatePlusTimeInterval_(kr::alloc(KR_CLASS(KRDate)), 8.0);
  id f = kr::initWithTimeInterval_(kr::alloc(KR_CLASS(KRDate)), 9.0);
  std::string log = testing::internal::GetCapturedStderr();
  // `b` is an offset date and keeps exactly 6 seconds from now; `f` is fixed and has drifted a
  // little by this time.
  EXPECT_EQ(kr::timeIntervalSinceNow(b), 6.0);
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(e), 8.0);
  EXPECT_NEAR(kr::timeIntervalSinceNow(f), 9.0, 0.5);
  auto occurrences = [&](const std::string &line) {
    size_t n = 0;
    // The search resumes one character after each hit, so a second warning would be found and
    // counted.
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(occurrences("***warning: method initWithTimeInterval: in class KROffsetDate is obsolete"), 1u);
  EXPECT_EQ(occurrences("***warning: method initWithReferenceDatePlusTimeInterval: in class KRConcreteDate is obsolete"), 1u);
  EXPECT_EQ(occurrences("***warning: method initWithTimeInterval: in class KRConcreteDate is obsolete"), 1u);
  for (id x : {a, b, c, e, f}) kr::release(x);
}

TEST_F(DateTest, TheInternalReferenceDateIsFixed) {
  id r = kr::internalReferenceDate(KR_CLASS(KRConcreteDate));
  // Repeated calls must answer one object, since intervals measured from differing references
  // would not agree.
  EXPECT_EQ(kr::internalReferenceDate(KR_CLASS(KRConcreteDate)), r);
  EXPECT_LE(kr::timeIntervalSinceNow(r), 0.0);
}

}  // namespace
