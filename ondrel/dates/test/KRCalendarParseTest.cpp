/*
 * Checks how calendar dates are read from text, both through a format and through the fixed layout
 * of the default description, along with the scanner methods for skipping blanks and reading short
 * numbers. parse() reads a text and shown() writes the date back, so a table row is a text, a
 * format and the expected result; for failures the raised reason is compared instead. The default
 * zone is set to offset zero during each test because a format without a zone directive falls back
 * on it, which is the +0000 in many results.
 */
#include "KRDatesTestSupport.h"

using namespace datetest;

namespace {

class CalendarParseTest : public InPool {
 protected:
  void SetUp() override {
    InPool::SetUp();
    original = kr::retain(kr::defaultTimeZone(KR_CLASS(KRTimeZone)));
    kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), 0));
  }
  void TearDown() override {
    kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), original);
    kr::release(original);
    InPool::TearDown();
  }
  id original = nil;
};

// A text that does not fit the format raises an exception, so callers wrap the call in raised()
// where they need to see the reason.
id parse(const char *text, const char *format) {
  return kr::dateWithString_calendarFormat_(KR_CLASS(KRCalendarDate), S(text), S(format));
}
std::string shown(id date, const char *format = "%Y-%m-%d %H:%M:%S %z") {
  return text(kr::descriptionWithCalendarFormat_(date, S(format)));
}

TEST_F(CalendarParseTest, FormatsReadTheirFields) {
  struct Case { const char *text, *format, *out; };
  // Names match in either case, and one space in the format takes a run of them in the text. With
  // %p the hour is adjusted even when it was read by %H: 07:30 PM gives 19:30, 12:15 AM gives
  // 00:15 and 12:15 PM stays. Text left over after the format is ignored.
  for (Case c : {Case{"5 march 1995", "%d %B %Y", "1995-03-05 00:00:00 +0000"},
                 Case{"05   March     1995", "%d %B %Y", "1995-03-05 00:00:00 +0000"},
                 Case{"2001-01-01 07:30 PM", "%Y-%m-%d %H:%M %p", "2001-01-01 19:30:00 +0000"},
                 Case{"2001-01-01 12:15 AM", "%Y-%m-%d %I:%M %p", "2001-01-01 00:15:00 +0000"},
                 Case{"2001-01-01 12:15 pm", "%Y-%m-%d %I:%M %p", "2001-01-01 12:15:00 +0000"},
                 Case{"1995-01-31 and further words", "%Y-%m-%d", "1995-01-31 00:00:00 +0000"},
                 Case{"29/1/1", "%y/%m/%d", "2029-01-01 00:00:00 +0000"},
                 Case{"30/1/1", "%y/%m/%d", "1930-01-01 00:00:00 +0000"},
                 Case{"Tue Feb 13 2001 100% 044 2", "%a %b %d %Y 100%% %j %w", "2001-02-13 00:00:00 +0000"},
                 Case{"Tuesday, 13 FEB 2001 10:11:12 +0530", "%A, %d %b %Y %H:%M:%S %z", "2001-02-13 10:11:12 +0530"},
                 Case{"2001-02-13 10:11 -0800", "%Y-%m-%d %H:%M %z", "2001-02-13 10:11:00 -0800"},
                 Case{"2001-07-04 10:00 PDT", "%Y-%m-%d %H:%M %Z", "2001-07-04 10:00:00 -0700"},
                 Case{"5 of March 1995", "%d of %B %Y", "1995-03-05 00:00:00 +0000"}}) {
    // Starts as nil so that a raise inside the block leaves a defined value behind.
    id date = nil;
    EXPECT_EQ(raised([&] { date = parse(c.text, c.format); }), "") << c.text;
    EXPECT_EQ(shown(date), c.out) << c.text;
  }
}

// The format used for reading becomes the date's own, so its description gives the same text
// again.
TEST_F(CalendarParseTest, AParsedDateKeepsItsFormat) {
  id date = parse("13.02.2001", "%d.%m.%Y");
  EXPECT_EQ(text(kr::calendarFormat(date)), "%d.%m.%Y");
  EXPECT_EQ(text(kr::description(date)), "13.02.2001");
}

// The composite directives read their own output: their expansion is
// parsed from its first "%".
TEST_F(CalendarParseTest, CompositeDirectivesReadTheirOwnOutput) {
  // A summer date in Berlin shows whether the zone survives: were the written abbreviation not
  // read back, the default zone would take over and the CEST expected below would be missing.
  id berlin = zone("Europe/Berlin");
  id date = kr::dateWithYear_month_day_hour_minute_second_timeZone_(KR_CLASS(KRCalendarDate), 2001, 7u, 4u, 9u, 8u,
                                                                       7u, berlin);
  for (const char *format : {"%c", "%x %X", "[%c]"}) {
    std::string written = shown(date, format);
    id back = nil;
    EXPECT_EQ(raised([&] { back = parse(written.c_str(), format); }), "") << written;
    EXPECT_EQ(shown(back, "%Y-%m-%d %H:%M:%S %Z"), "2001-07-04 09:08:07 CEST") << written;
  }
}

TEST_F(CalendarParseTest, MismatchesNameWhereTheyHappen) {
  struct Case { const char *text, *format, *reason; };
  // The reason quotes what remains of the format and of the text. When a literal fails, the format
  // part starts at that literal, as in '-%m-%d'; when a directive fails, it starts at the letter
  // after the "%".
  for (Case c : {Case{"1995/01/31", "%Y-%m-%d", "format mismatches string; format at '-%m-%d', string at '/01/31'"},
                 Case{"1995-01", "%Y-%m-%d", "format mismatches string; format at '-%d', string at ''"},
                 Case{"1995-01-3x", "%Y-%m-%Q", "format mismatches string; format at 'Q', string at '3x'"},
                 // %Y reads a whole integer, so the month has no digits left.
                 Case{"20010213", "%Y%m%d", "format mismatches string; format at 'm%d', string at ''"},
                 Case{"2001-01-01 +12345", "%Y-%m-%d %z", "format mismatches string; format at 'z', string at ''"},
                 Case{"x", "%d", "format mismatches string; format at 'd', string at 'x'"},
                 Case{"7 Smarch 1995", "%d %B %Y", "format mismatches string; format at 'B %Y', string at 'Smarch 1995'"},
                 Case{"2001-01-01 07:30 XM", "%Y-%m-%d %H:%M %p", "format mismatches string; format at 'p', string at 'XM'"},
                 Case{"2001-01-01 7", "%Y-%m-%d %w", "format mismatches string; format at 'w', string at '7'"},
                 Case{"1995-01-31", "%Y-%m-%d %", "expecting format character but encountered end-of-format-string"},
                 Case{"1995-01", "%Y-%m", "incomplete date specification; missing year, month, or day"},
                 Case{"", "", "incomplete date specification; missing year, month, or day"},
                 Case{"2001-01-01 QQQ", "%Y-%m-%d %Z", "Missing time zone"}}) {
    std::string name;
    EXPECT_EQ(raised([&] { parse(c.text, c.format); }, &name), c.reason) << c.text << " / " << c.format;
    // `reason` is a C string; wrapping one side in std::string compares the characters and not the
    // pointers.
    EXPECT_EQ(name, c.reason == std::string("Missing time zone") ? "KRDateMissingTimeZone" : "KRInvalidArgumentException");
  }
}

TEST_F(CalendarParseTest, TheFixedLayoutReadsTheDefaultDescription) {
  // An offset of -34200 seconds is nine and a half hours behind, which tests the minutes of a
  // negative offset: they must be subtracted together with the hours.
  id date = kr::dateWithYear_month_day_hour_minute_second_timeZone_(
      KR_CLASS(KRCalendarDate), 1999, 12u, 31u, 23u, 59u, 58u, kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), -34200));
  id description = kr::description(date);
  EXPECT_EQ(text(description), "1999-12-31 23:59:58 -0930");
  id back = kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRCalendarDate)), description));
  ASSERT_NE(back, nil);
  EXPECT_TRUE(kr::isEqual_(back, date));
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(back), kr::timeIntervalSinceReferenceDate(date));
  EXPECT_EQ(text(kr::description(back)), "1999-12-31 23:59:58 -0930");
  // The initialiser may answer an object of another class than the one allocated, so its result
  // must be used. Noon at +0100 is 11:00 UTC, 11 * 3600 = 39600 seconds into the reference day.
  id plain = kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRDate)), S("2001-01-01 12:00:00 +0100")));
  EXPECT_STREQ(object_getClassName(plain), "KRCalendarDate");
  EXPECT_EQ(kr::timeIntervalSinceReferenceDate(plain), 39600.0);
  // Unlike the mismatches of a format, these texts answer nil. They cover a short, overlong or
  // unsigned offset, letters in place of digits, an empty text, and a month, year or hour out of
  // range.
  for (const char *bad : {"2001-01-01 12:00:00 +010", "2001-01-01 12:00:00 *0100", "2001-xx-01 12:00:00 +0100",
                          "2001-01-01 12:00:00 +abcd", "", "2001-13-01 12:00:00 +0100", "99999-01-01 12:00:00 +0100",
                          "2001-01-01 12:00:00 +05555555555555", "2001-01-01 -1:00:00 +0100"})
    EXPECT_EQ(kr::initWithString_(kr::alloc(KR_CLASS(KRCalendarDate)), S(bad)), nil) << bad;
}

TEST_F(CalendarParseTest, TheScannerCategory) {
  // Four blanks, one of them a newline, come before the digit, so skipping stops at location 4.
  // The scanner's own set of skipped characters must be the same before and after.
  id s = kr::scannerWithString_(KR_CLASS(KRScanner), S("  \n 7x42"));
  kr::skipCharacters(s);
  EXPECT_EQ(kr::scanLocation(s), 4u);
  EXPECT_EQ(kr::charactersToBeSkipped(s), kr::whitespaceAndNewlineCharacterSet(KR_CLASS(KRCharacterSet)));
  EXPECT_EQ(text(kr::remainingString(s)), "7x42");
  EXPECT_EQ(kr::scan02Decimal_(s, s), 7u);
  // The scanner now stands at the "x", which is no digit, so reading raises. Location 6 is just
  // past it, at "42".
  EXPECT_NE(raised([&] { kr::scan02Decimal_(s, s); }), "");
  kr::setScanLocation_(s, 6);
  EXPECT_EQ(kr::scan02Decimal_(s, s), 42u);
  EXPECT_EQ(text(kr::remainingString(s)), "");
  EXPECT_EQ(kr::charactersToBeSkipped(s), kr::whitespaceAndNewlineCharacterSet(KR_CLASS(KRCharacterSet)));
}

}  // namespace
