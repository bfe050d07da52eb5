/*
 * Archives objects and checks what unarchiving gives back. round_trip() does both steps in memory,
 * and the tests compare its result with the original by class, value or pointer. Plain dates come
 * back as KRConcreteDate whatever their class was, calendar dates keep their zone and format, and
 * zones come back as the very objects already in use.
 */
#include <float.h>

#include "KRDatesTestSupport.h"

using namespace datetest;

namespace {

class DateCodingTest : public InPool {};

id round_trip(id object) {
  id data = kr::archivedDataWithRootObject_(KR_CLASS(KRArchiver), object);
  return kr::unarchiveObjectWithData_(KR_CLASS(KRUnarchiver), data);
}

TEST_F(DateCodingTest, DatesComeBackAsFixedDates) {
  id fixed = kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRDate), 12345.25);
  id back = round_trip(fixed);
  EXPECT_STREQ(object_getClassName(back), "KRConcreteDate");
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(back), 12345.25);
  id future = round_trip(kr::distantFuture(KR_CLASS(KRDate)));
  EXPECT_STREQ(object_getClassName(future), "KRConcreteDate");
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(future), DBL_MAX);
  // This date moves with the present, but the archive fixes it at one instant. The copy then falls
  // behind as time passes, hence the tolerance of a second.
  id moving = kr::autorelease(kr::initWithTimeIntervalSinceNow_(kr::alloc(KR_CLASS(KROffsetDate)), 3600.0));
  id movingBack = round_trip(moving);
  EXPECT_STREQ(object_getClassName(movingBack), "KRConcreteDate");
  EXPECT_NEAR(kr::timeIntervalSinceNow(movingBack), 3600.0, 1.0);
}

TEST_F(DateCodingTest, CalendarDatesKeepZoneAndFormat) {
  id berlin = zone("Europe/Berlin");
  id date = kr::dateWithYear_month_day_hour_minute_second_timeZone_(KR_CLASS(KRCalendarDate), 2021, 7u, 4u, 10u,
                                                                       11u, 12u, berlin);
  kr::setCalendarFormat_(date, S("%d.%m.%Y %H:%M:%S %Z"));
  id back = round_trip(date);
  EXPECT_STREQ(object_getClassName(back), "KRCalendarDate");
  EXPECT_EQ(text(kr::description(back)), "04.07.2021 10:11:12 CEST");
  EXPECT_TRUE(kr::isEqual_(kr::timeZoneDetail(back), kr::timeZoneDetail(date)));
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(back), kr::timeIntervalSinceReferenceDate(date));
}

TEST_F(DateCodingTest, ZonesAndDetailsComeBackAsTheSharedObjects) {
  id berlin = zone("Europe/Berlin");
  // Both sides are object pointers, so this asks for the same zone object and not just an equal
  // one.
  EXPECT_EQ(round_trip(berlin), berlin);
  id summer = kr::timeZoneDetailForDate_(
      berlin, kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRDate), 1625392272.0 - KRReferenceDateSince1970));
  id back = round_trip(summer);
  EXPECT_EQ(text(kr::timeZoneName(back)), "Europe/Berlin");
  EXPECT_EQ(kr::timeZoneSecondsFromGMT(back), 7200);
  EXPECT_TRUE(kr::isEqual_(back, summer));
  id fixed = kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), 19800);
  EXPECT_EQ(round_trip(fixed), fixed);
  id local = kr::localTimeZone(KR_CLASS(KRTimeZone));
  EXPECT_EQ(round_trip(local), local);
  // No zone has this name, so unarchiving falls back on the offset and answers the shared zone for
  // -7200 seconds.
  id madeUp = kr::autorelease(kr::initWithName_abbreviation_secondsFromGMT_(kr::alloc(KR_CLASS(KRTimeZoneDetail)),
                                                                           S("No/Such"), S("NSZ"), -7200));
  EXPECT_EQ(round_trip(madeUp), kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), -7200));
}

}  // namespace
