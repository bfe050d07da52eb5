/*
 * Checks calendar dates from the day-number arithmetic up to their printed form. Dates are built
 * either from wall-clock fields and a zone with make(), or from seconds since 2001-01-01 00:00 UTC
 * with calendar(), and are mostly compared as the text fmt() gives. The fixture makes offset zero
 * the default zone for the length of a test, so dates built without a zone print the same on every
 * machine. The last test writes random samples to a file and has a Python script judge them.
 */
#include <float.h>
#include <time.h>

#include <random>

#include "KRDatesTestSupport.h"

using namespace datetest;

namespace {

class CalendarDateTest : public InPool {
 protected:
  void SetUp() override {
    InPool::SetUp();
    // The retain keeps the former default alive while another zone takes its place. TearDown puts
    // it back and gives up this reference before the base fixture is torn down.
    original = kr::retain(kr::defaultTimeZone(KR_CLASS(KRTimeZone)));
    kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), utc());
  }
  void TearDown() override {
    kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), original);
    kr::release(original);
    InPool::TearDown();
  }
  static id utc() { return kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), 0); }
  id original = nil;
};

// Answers seconds since 1970 for fields read as UTC. timegm ignores the machine's own zone, which
// mktime would not. Years count from 1900 and months from 0 in a `tm`, hence the two subtractions.
// Callers take KRReferenceDateSince1970 off the result to compare it with a date's interval.
long long utc_seconds(int y, int mo, int d, int h, int mi, int s) {
  struct tm tm = {};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  return timegm(&tm);
}
// No zone is passed, so the date takes the default one, which the fixture has set to offset zero.
id calendar(double interval) {
  return kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRCalendarDate), interval);
}
id make(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s, id zone) {
  return kr::dateWithYear_month_day_hour_minute_second_timeZone_(KR_CLASS(KRCalendarDate), y, mo, d, h, mi, s, zone);
}
std::string fmt(id date, const char *format) { return text(kr::descriptionWithCalendarFormat_(date, S(format))); }

// Walks the days of years 1 to 9999 in order while `n` counts along from 1, so a single skipped or
// repeated day breaks all that follow. The first expectation can be worked out by hand: the 2000
// years before 2001 have 730000 days plus 500 - 20 + 5 = 485 leap days, and the next day is
// 730486.
TEST_F(CalendarDateTest, DayNumbersInvertForEveryDay) {
  EXPECT_EQ(_KRAbsoluteFromGregorian(KRGregorianDate{1, 1, 2001}), 730486);
  EXPECT_EQ(_KRAbsoluteFromGregorian(KRGregorianDate{1, 1, 1}), 1);
  int n = 1;
  for (int y = 1; y <= 9999; y++)
    for (int m = 1; m <= 12; m++)
      for (int d = 1; d <= _KRLastDayOfGregorianMonth(m, y); d++, n++) {
        // The fields stand in the order month, day, year and are narrower than int; without the
        // casts the braces would not accept these variables.
        KRGregorianDate g{(unsigned char)m, (unsigned char)d, short(y)};
        ASSERT_EQ(_KRAbsoluteFromGregorian(g), n) << y << "-" << m << "-" << d;
        KRGregorianDate back = _KRGregorianFromAbsolute(n);
        ASSERT_TRUE(back.year == y && back.month == m && back.day == d) << n;
      }
}

// Covers each branch of the Gregorian rule: 1996 divides by 4, 1900 and 2100 divide by 100 but not
// by 400, and 2000 and 2400 divide by 400. February's length must agree with the answer.
TEST_F(CalendarDateTest, LeapYears) {
  struct Case { int year; bool leap; };
  for (Case c : {Case{2000, true}, Case{1996, true}, Case{1900, false}, Case{2001, false}, Case{2400, true},
                 Case{2100, false}, Case{4, true}}) {
    EXPECT_EQ(_KRLeapYear(c.year), c.leap) << c.year;
    EXPECT_EQ(_KRLastDayOfGregorianMonth(2, c.year), c.leap ? 29 : 28) << c.year;
  }
}

TEST_F(CalendarDateTest, TheReferenceDateAndItsNeighbours) {
  id zero = make(2001, 1, 1, 0, 0, 0, utc());
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(zero), 0.0);
  EXPECT_EQ(text(kr::description(zero)), "2001-01-01 00:00:00 +0000");
  // Weekdays count from Sunday as 0, so this Monday is 1.
  EXPECT_EQ(kr::dayOfWeek(zero), 1);
  EXPECT_EQ(kr::dayOfYear(zero), 1);
  // A negative interval must borrow from the day before instead of giving negative fields. One
  // second before the reference date is 23:59:59 on 31 December 2000, day 366 because 2000 is a
  // leap year.
  id before = calendar(-1);
  EXPECT_EQ(kr::hourOfDay(before), 23);
  EXPECT_EQ(kr::minuteOfHour(before), 59);
  EXPECT_EQ(kr::secondOfMinute(before), 59);
  EXPECT_EQ(kr::yearOfCommonEra(before), 2000);
  EXPECT_EQ(kr::dayOfYear(before), 366);
  EXPECT_EQ(text(kr::description(kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRDate), 0.0))),
            "2001-01-01 00:00:00 +0000");
}

TEST_F(CalendarDateTest, EveryFormatDirective) {
  // The offset of -19800 seconds is five and a half hours behind GMT. %z writes it as -0530, while
  // %Z writes the zone's abbreviation, which for a fixed offset is expected with the opposite
  // sign. %c and %X use the abbreviation.
  id d = make(2001, 2, 3, 16, 5, 6, kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), -19800));
  struct Case { const char *format, *out; };
  // The day of the year is 31 + 3 = 34, padded to three digits. An unknown directive such as %Q
  // gives "?", and so does a lone "%" at the end of the format.
  for (Case c : {Case{"%%", "%"}, Case{"%a", "Sat"}, Case{"%A", "Saturday"}, Case{"%b", "Feb"}, Case{"%B", "February"},
                 Case{"%c", "Sat Feb 03 16:05:06 +0530 2001"}, Case{"%d", "03"}, Case{"%H", "16"}, Case{"%I", "04"},
                 Case{"%j", "034"}, Case{"%m", "02"}, Case{"%M", "05"}, Case{"%p", "PM"}, Case{"%S", "06"},
                 Case{"%w", "6"}, Case{"%x", "Sat Feb 03 2001"}, Case{"%X", "16:05:06 +0530"}, Case{"%y", "01"},
                 Case{"%Y", "2001"}, Case{"%Z", "+0530"}, Case{"%z", "-0530"}, Case{"%Q", "?"},
                 Case{"at %H:%M on %d.%m.", "at 16:05 on 03.02."}, Case{"100%", "100?"}, Case{"", ""}}) {
    EXPECT_EQ(fmt(d, c.format), c.out) << c.format;
  }
}

// Hours 0 and 12 both print as 12 and differ in the AM or PM alone; 13 to 23 print 12 lower.
TEST_F(CalendarDateTest, TwelveHourClock) {
  struct Case { unsigned hour; const char *out; };
  for (Case c : {Case{0, "12 AM"}, Case{1, "01 AM"}, Case{11, "11 AM"}, Case{12, "12 PM"}, Case{13, "01 PM"},
                 Case{23, "11 PM"}})
    EXPECT_EQ(fmt(make(2020, 5, 5, c.hour, 0, 0, utc()), "%I %p"), c.out) << c.hour;
}

TEST_F(CalendarDateTest, AddingFieldsOverflowsMonthsAndBorrows) {
  struct Case { int y, mo, d, h, mi, s; int ay, amo, ad, ah, ami, as; const char *out; };
  // A day past the end of the new month runs on into the next one: 31 January plus a month is 31
  // February, which is 2 March in 2004 (29 days) and 3 March in 2001 (28 days).
  for (Case c : {Case{2004, 1, 31, 0, 0, 0, 0, 1, 0, 0, 0, 0, "2004-03-02 00:00:00"},
                 Case{2001, 1, 31, 0, 0, 0, 0, 1, 0, 0, 0, 0, "2001-03-03 00:00:00"},
                 Case{2001, 1, 15, 0, 0, 0, 0, -1, 0, 0, 0, 0, "2000-12-15 00:00:00"},
                 Case{2001, 1, 15, 0, 0, 0, 0, -12, 0, 0, 0, 0, "2000-01-15 00:00:00"},
                 Case{2001, 1, 1, 0, 0, 10, 0, 0, 0, 0, 0, -30, "2000-12-31 23:59:40"},
                 Case{2000, 12, 31, 23, 59, 59, 0, 0, 0, 0, 0, 1, "2001-01-01 00:00:00"},
                 Case{2001, 3, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, "2001-02-28 00:00:00"},
                 Case{2001, 1, 1, 0, 0, 0, 0, 25, 0, 0, 0, 0, "2003-02-01 00:00:00"},
                 Case{2001, 1, 1, 12, 0, 0, 0, 0, 0, -36, 0, 0, "2000-12-31 00:00:00"},
                 Case{2001, 1, 1, 0, 0, 0, -1, 0, 400, 0, 0, 0, "2001-02-04 00:00:00"}}) {
    id start = make(c.y, unsigned(c.mo), unsigned(c.d), unsigned(c.h), unsigned(c.mi), unsigned(c.s), utc());
    // The start date gets a format of its own to show that the sum does not take it over: the
    // result has the default format again.
    kr::setCalendarFormat_(start, S("%d"));
    id sum = kr::addYear_month_day_hour_minute_second_(start, c.ay, c.amo, c.ad, c.ah, c.ami, c.as);
    EXPECT_EQ(fmt(sum, "%Y-%m-%d %H:%M:%S"), c.out);
    EXPECT_EQ(text(kr::calendarFormat(sum)), "%Y-%m-%d %H:%M:%S %z");
  }
}

// Wall-clock times that do not exist or exist twice at daylight-saving
// changes: the date keeps the wall-clock time asked for, shown with the
// detail found for the corrected instant.
TEST_F(CalendarDateTest, DaylightSavingChanges) {
  // `instant` is in seconds since 1970. For times that are skipped or repeated, the Berlin and
  // Lord Howe rows expect the standard offset and the New York rows the daylight one. Berlin's
  // 02:30 on 28 March is skipped; read at +0100 it is 01:30 UTC, the same instant as 03:30 CEST in
  // the next row. New York's 01:30 on 7 November occurs twice, and the earlier one, 05:30 UTC, is
  // meant.
  struct Case { const char *zone; int y, mo, d, h, mi; long long instant; const char *shown; };
  for (Case c : {
           Case{"Europe/Berlin", 2021, 3, 28, 1, 30, utc_seconds(2021, 3, 28, 0, 30, 0), "2021-03-28 01:30:00 +0100 CET"},
           Case{"Europe/Berlin", 2021, 3, 28, 2, 30, utc_seconds(2021, 3, 28, 1, 30, 0), "2021-03-28 02:30:00 +0100 CET"},
           Case{"Europe/Berlin", 2021, 3, 28, 3, 30, utc_seconds(2021, 3, 28, 1, 30, 0), "2021-03-28 03:30:00 +0200 CEST"},
           Case{"Europe/Berlin", 2021, 10, 31, 2, 30, utc_seconds(2021, 10, 31, 1, 30, 0), "2021-10-31 02:30:00 +0100 CET"},
           Case{"Europe/Berlin", 2021, 7, 1, 12, 0, utc_seconds(2021, 7, 1, 10, 0, 0), "2021-07-01 12:00:00 +0200 CEST"},
           Case{"America/New_York", 2021, 3, 14, 2, 30, utc_seconds(2021, 3, 14, 6, 30, 0), "2021-03-14 02:30:00 -0400 EDT"},
           Case{"America/New_York", 2021, 11, 7, 1, 30, utc_seconds(2021, 11, 7, 5, 30, 0), "2021-11-07 01:30:00 -0400 EDT"},
           Case{"America/New_York", 2021, 1, 15, 9, 0, utc_seconds(2021, 1, 15, 14, 0, 0), "2021-01-15 09:00:00 -0500 EST"},
           Case{"Australia/Lord_Howe", 2021, 10, 3, 2, 15, utc_seconds(2021, 10, 2, 15, 45, 0), "2021-10-03 02:15:00 +1030 +1030"},
           Case{"Australia/Lord_Howe", 2021, 4, 4, 1, 45, utc_seconds(2021, 4, 3, 15, 15, 0), "2021-04-04 01:45:00 +1030 +1030"},
           Case{"Australia/Lord_Howe", 2021, 12, 25, 12, 0, utc_seconds(2021, 12, 25, 1, 0, 0), "2021-12-25 12:00:00 +1100 +11"},
           Case{"Asia/Kolkata", 2021, 6, 1, 12, 0, utc_seconds(2021, 6, 1, 6, 30, 0), "2021-06-01 12:00:00 +0530 IST"}}) {
    id z = zone(c.zone);
    ASSERT_NE(z, nil) << c.zone;
    id date = make(c.y, unsigned(c.mo), unsigned(c.d), unsigned(c.h), unsigned(c.mi), 0, z);
    EXPECT_EQ(kr::timeIntervalSinceReferenceDate(date), double(c.instant - KRReferenceDateSince1970)) << c.shown;
    EXPECT_EQ(fmt(date, "%Y-%m-%d %H:%M:%S %z %Z"), c.shown);
  }
}

// Whole seconds that arrive a fraction low still show as themselves, and
// the distant dates show the real fields of the instant they are clamped to.
TEST_F(CalendarDateTest, FieldsOfWholeSecondsAndOfClampedInstants) {
  // The fixed seed gives the same days on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> days(-700000, 2900000);
  for (int i = 0; i < 2000; i++) {
    double t = double(days(random)) * 86400;
    ASSERT_EQ(fmt(calendar(t - 1e-9), "%H:%M:%S"), "00:00:00") << t;
    // A plain KRDate takes its fields from the zone passed in, so it is checked beside the
    // calendar date.
    ASSERT_EQ(text(kr::descriptionWithCalendarFormat_timeZone_(
                  kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRDate), t), S("%H:%M:%S"), utc())),
              "00:00:00")
        << t;
  }
  // These two dates stand in for instants that cannot be shown; they do not bound the dates that
  // can. The last expectation still prints year 32767, the largest a 16-bit year holds. NaN is
  // treated like the far future.
  EXPECT_EQ(text(kr::description(kr::distantFuture(KR_CLASS(KRDate)))), "4001-01-02 00:00:00 +0000");
  EXPECT_EQ(text(kr::description(kr::distantPast(KR_CLASS(KRDate)))), "1-01-01 00:00:00 +0000");
  EXPECT_EQ(fmt(calendar(DBL_MAX), "%Y-%m-%d %H:%M:%S %j %w"), "4001-01-02 00:00:00 002 2");
  EXPECT_EQ(fmt(calendar(-1e15), "%Y-%m-%d %H:%M:%S"), "1-01-01 00:00:00");
  EXPECT_EQ(fmt(calendar(NAN), "%Y-%m-%d %H:%M:%S"), "4001-01-02 00:00:00");
  EXPECT_EQ(fmt(make(32767, 12, 31, 23, 59, 59, utc()), "%Y-%m-%d %H:%M:%S"), "32767-12-31 23:59:59");
}

TEST_F(CalendarDateTest, BuildingRefusesWhatADayNumberCannotHold) {
  std::string name;
  EXPECT_EQ(raised([] { make(2001, 1, 1, 0, 0, 0, nil); }, &name), "Missing time zone");
  EXPECT_EQ(name, "KRDateMissingTimeZone");
  // Besides months 13 and 0, the table has values too wide for the fields of a KRGregorianDate:
  // narrowed without a check, year 40000 would become -25536 in 16 bits and day 256 would become 0
  // in a byte.
  for (auto bad : {std::tuple<int, unsigned, unsigned>{2001, 13, 1}, {2001, 0, 1}, {40000, 1, 1}, {2001, 1, 256}}) {
    EXPECT_NE(raised([&] { make(std::get<0>(bad), std::get<1>(bad), std::get<2>(bad), 0, 0, 0, utc()); }, &name), "");
    EXPECT_EQ(name, "KRInvalidArgumentException");
  }
}

TEST_F(CalendarDateTest, ZonesFormatsAndCopies) {
  id d = make(2001, 6, 1, 12, 0, 0, utc());
  id berlin = zone("Europe/Berlin");
  // Passing a zone affects this one text: the date still prints 12 in its own zone on the next
  // line.
  EXPECT_EQ(text(kr::descriptionWithCalendarFormat_timeZone_(d, S("%H %Z"), berlin)), "14 CEST");
  EXPECT_EQ(text(kr::descriptionWithCalendarFormat_timeZone_(d, S("%H %Z"), utc())), "12 -0000");
  kr::setCalendarFormat_(d, S("%d.%m.%Y"));
  EXPECT_EQ(text(kr::description(d)), "01.06.2001");
  // Setting the zone keeps the instant and moves the fields, so noon UTC becomes hour 14 in
  // Berlin's summer time.
  kr::setTimeZone_(d, berlin);
  EXPECT_EQ(text(kr::timeZoneName(kr::timeZoneDetail(d))), "Europe/Berlin");
  EXPECT_EQ(kr::hourOfDay(d), 14);
  // A calendar date's format and zone can be changed, so a copy has to be a separate object. The
  // two share the zone detail, which is compared by pointer here.
  id c = kr::autorelease(kr::copy(d));
  EXPECT_NE(c, d);
  EXPECT_STREQ(object_getClassName(c), "KRCalendarDate");
  EXPECT_EQ(text(kr::description(c)), "01.06.2001");
  EXPECT_EQ(kr::timeZoneDetail(c), kr::timeZoneDetail(d));
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(c), kr::timeIntervalSinceReferenceDate(d));
  id plain = kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRDate), 0.0);
  id converted = kr::dateWithCalendarFormat_timeZone_(plain, S("%H:%M %Z"), berlin);
  EXPECT_EQ(text(kr::description(converted)), "01:00 CET");
  // Two requests for offset zero answer the same object, and that zone serves as its own detail,
  // so comparing pointers is enough.
  EXPECT_EQ(kr::timeZoneDetail(calendar(5)), utc());
  id now = kr::calendarDate(KR_CLASS(KRCalendarDate));
  EXPECT_NEAR(kr::timeIntervalSinceNow(now), 0.0, 1.0);
}

// Fields, weekdays and day of year of random instants in years 1 to 9999,
// in random whole-minute offsets, against Python's datetime.
TEST_F(CalendarDateTest, AgreesWithPythonDatetime) {
  std::string out = test_root() + "/calendar-samples.txt";
  FILE *f = fopen(out.c_str(), "w");
  std::mt19937_64 random(99991);
  // The range stops a day short at each end. Offsets reach 14 hours, and without that margin a
  // local time could leave years 1 to 9999, which Python's datetime cannot hold. Day 3652059 is
  // 9999-12-31.
  double first = (1.0 - KRReferenceDayNumber) * 86400 + 86400, last = (3652059.0 - KRReferenceDayNumber) * 86400 - 86400;
  std::uniform_real_distribution<double> instant(first, last);
  std::uniform_int_distribution<int> minutes(-14 * 60, 14 * 60);
  for (int i = 0; i < 100000; i++) {
    long long t = (long long)instant(random);
    int offset = minutes(random) * 60;
    id d = calendar(double(t));
    kr::setTimeZone_(d, kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), offset));
    fprintf(f, "%lld %d %d %d %d %d %d %d %d %s\n", t, offset, kr::yearOfCommonEra(d), kr::monthOfYear(d),
            kr::dayOfMonth(d), kr::hourOfDay(d), kr::minuteOfHour(d), kr::secondOfMinute(d), kr::dayOfWeek(d),
            fmt(d, "%j").c_str());
    // The pool is emptied after each 1000 samples so that the temporary objects do not pile up.
    // The new pool must go into the fixture's `pool`, and nothing autoreleased in an earlier round
    // may be used afterwards.
    if (i % 1000 == 999) {
      kr::release(pool);
      pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    }
  }
  // Closing writes out the buffered lines, so it has to come before the script reads the file.
  fclose(f);
  std::string output;
  int status = run(std::string("/usr/bin/python3 ") + KR_DATES_TEST_DIR + "/check_datetime.py " + out, output);
  EXPECT_EQ(status, 0) << output;
  std::cout << output;
}

}  // namespace
