// Calendar dates: a date with a time-zone detail and a calendar format,
// answering its fields in the proleptic Gregorian calendar, formatting
// itself with directives such as "%Y-%m-%d" and built from fields.
//
//   id d = kr::dateWithYear_month_day_hour_minute_second_timeZone_(
//       KR_CLASS(KRCalendarDate), 2001, 1u, 1u, 12u, 0u, 0u, zone);
//   id text = kr::descriptionWithCalendarFormat_(d, KRSTR("%A %d %B %Y"));
#pragma once
#include "ondrel/dates/KRDate.h"

// `_formatString` is the format of -description.
struct KRCalendarDate : KRDate {
  KRTimeInterval _timeIntervalSinceReferenceDate;
  id _timeZone;
  id _formatString;
};
KR_DECLARE_CLASS(KRCalendarDate);

// Day numbers: day 1 is 1 January of year 1; the reference date is 730486.
inline constexpr int KRReferenceDayNumber = 730486;
struct KRGregorianDate {
  unsigned char month;
  unsigned char day;
  short year;
};
extern "C" {
bool _KRLeapYear(int year);
int _KRLastDayOfGregorianMonth(int month, int year);
int _KRAbsoluteFromGregorian(KRGregorianDate date);
KRGregorianDate _KRGregorianFromAbsolute(int dayNumber);
}

namespace kr {
KR_MESSAGE(id, calendarDate);
KR_MESSAGE(id, dateWithYear_month_day_hour_minute_second_timeZone_, int, unsigned, unsigned, unsigned, unsigned,
           unsigned, id);
KR_MESSAGE(id, initWithYear_month_day_hour_minute_second_timeZone_, int, unsigned, unsigned, unsigned, unsigned,
           unsigned, id);
KR_MESSAGE(id, dateWithString_calendarFormat_, id, id);
KR_MESSAGE(id, initWithString_calendarFormat_, id, id);
KR_MESSAGE(id, timeZoneDetail);
KR_MESSAGE(void, setTimeZone_, id);
KR_MESSAGE(id, calendarFormat);
KR_MESSAGE(void, setCalendarFormat_, id);
KR_MESSAGE(int, yearOfCommonEra);
KR_MESSAGE(int, monthOfYear);
KR_MESSAGE(int, dayOfMonth);
KR_MESSAGE(int, dayOfWeek);
KR_MESSAGE(int, dayOfYear);
KR_MESSAGE(int, hourOfDay);
KR_MESSAGE(int, minuteOfHour);
KR_MESSAGE(int, secondOfMinute);
KR_MESSAGE(id, addYear_month_day_hour_minute_second_, int, int, int, int, int, int);
KR_MESSAGE(id, descriptionWithCalendarFormat_, id);
KR_MESSAGE(id, descriptionWithCalendarFormat_timeZone_, id, id);
KR_MESSAGE(id, dateWithCalendarFormat_timeZone_, id, id);
// The scanner operations the calendar parser adds (category KRRemainingString).
KR_MESSAGE(id, remainingString);
KR_MESSAGE(void, skipCharacters);
KR_MESSAGE(unsigned, scan02Decimal_, id);
}  // namespace kr
