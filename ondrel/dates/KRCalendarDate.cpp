// Calendar dates: day numbers of the proleptic Gregorian calendar, the
// fields of an instant in a zone, formatting with calendar directives,
// dates built from fields and by adding fields; the calendar operations of
// every date.
#include "ondrel/dates/KRCalendarDate.h"

#include <math.h>

#include <string>

#include "ondrel/collections/KRArray.h"
#include "ondrel/data/KRPropertyList.h"
#include "ondrel/dates/KRCalendarFields.h"
#include "ondrel/dates/KRTimeZone.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"

namespace {

// Lengths for a common year; _KRLastDayOfGregorianMonth supplies the 29 of a leap February.
const signed char kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr double kSecondsPerDay = 86400;

// Filled together on first use by init_default_names and kept from then on.
id monthNames = nil, dayNames = nil;

}  // namespace

extern "C" {

bool _KRLeapYear(int year) {
  // One remainder covers both century rules: 1900 leaves 300 and is a common year, while 2000
  // leaves 0 and is a leap year.
  int r = year % 400;
  return year % 4 == 0 && r != 100 && r != 200 && r != 300;
}
int _KRLastDayOfGregorianMonth(int month, int year) {
  if (month == 2 && _KRLeapYear(year)) return 29;
  // A month outside 1 to 12 answers 0 instead of reading past the table.
  return month >= 1 && month <= 12 ? kDays[month - 1] : 0;
}
int _KRAbsoluteFromGregorian(KRGregorianDate date) {
  // The day is added as it stands, so one beyond the end of its month counts on into the next: 31
  // February 2001 gets the number of 3 March.
  int y = date.year, n = date.day;
  for (int k = 1; k < date.month; k++) n += _KRLastDayOfGregorianMonth(k, y);
  // Adds the days of all earlier years, with their leap days. For 1 January 2001 that is 1 +
  // 730000 + 500 - 20 + 5 = 730486, the reference day number.
  return n + 365 * (y - 1) + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400;
}
// The year is estimated from the mean length of a year and then stepped to
// the one whose 1 January is the last at or before the day.
KRGregorianDate _KRGregorianFromAbsolute(int n) {
  auto january_first = [](int year) { return _KRAbsoluteFromGregorian(KRGregorianDate{1, 1, short(year)}); };
  // 400 Gregorian years have 146097 days. The product is taken in 64 bits because day numbers near
  // year 32767 would overflow an int. For day 730486 the estimate is 2000, and the second loop
  // steps it to 2001. Both loops stop at the limits of a short.
  int year = int(int64_t(n) * 400 / 146097);
  while (year > -32768 && n < january_first(year)) year--;
  while (year < 32767 && n >= january_first(year + 1)) year++;
  int month = 1;
  // Moves on while the day lies after the last day of the month. Day 730545 passes 31 January
  // (730516) and 28 February (730544) of 2001, which makes it 1 March.
  while (month < 12 && n > _KRAbsoluteFromGregorian(KRGregorianDate{
                              (unsigned char)month, (unsigned char)_KRLastDayOfGregorianMonth(month, year), short(year)}))
    month++;
  int day = n - _KRAbsoluteFromGregorian(KRGregorianDate{(unsigned char)month, 1, short(year)}) + 1;
  return KRGregorianDate{(unsigned char)month, (unsigned char)day, short(year)};
}

}  // extern "C"

// ------------------------------------------------------------ fields

namespace kr_dates {

int last_day_number() {
  // The last day of the largest year a short can hold, worked out once.
  static const int last = _KRAbsoluteFromGregorian(KRGregorianDate{12, 31, 32767});
  return last;
}

// Local seconds are rounded to microseconds, so a whole second that came
// back a fraction low from floating point still shows as itself. Instants
// outside the day numbers that have a calendar year are taken at the
// nearest clamp day (2 January 4001 above, 1 January of year 1 below), and
// all fields come from that clamped instant.
double local_seconds(KRTimeInterval interval, int offset) {
  double t = interval + double(offset);
  double day = t / kSecondsPerDay + KRReferenceDayNumber;
  // The comparison is negated so that a NaN, which fails every comparison, also goes to the upper
  // clamp day. The + 1 lets in the whole of the last day.
  if (!(day <= double(last_day_number()) + 1) || t != t) return (1460972.0 - KRReferenceDayNumber) * kSecondsPerDay;
  if (day < 1) return (1.0 - KRReferenceDayNumber) * kSecondsPerDay;
  return nearbyint(t * 1e6) / 1e6;
}

CalendarFields fields_of(KRTimeInterval interval, int offset) {
  CalendarFields f;
  double t = local_seconds(interval, offset);
  // The value is positive here, so the cast drops only the time of day.
  int n = int(t / kSecondsPerDay + KRReferenceDayNumber);
  if (n < 1) n = 1;
  // An instant exactly at the end of the last day passes the check in local_seconds and would give
  // a number one too high.
  if (n > last_day_number()) n = last_day_number();
  KRGregorianDate g = _KRGregorianFromAbsolute(n);
  f.year = g.year;
  f.month = g.month;
  f.day = g.day;
  // Day 1 is a Monday, so the remainder runs from 0 for Sunday to 6 for Saturday, the order of the
  // day names.
  f.weekday = n % 7;
  f.yearDay = n - _KRAbsoluteFromGregorian(KRGregorianDate{1, 1, g.year}) + 1;
  // Instants before the reference date are negative, so floor is used to keep each field in range.
  // For t = -1 the fields come out as 23, 59 and 59, and the day number above is 730485, 31
  // December 2000.
  double h = t / 3600, u = t / 60;
  f.hour = int(h - floor(h / 24) * 24);
  f.minute = int(u - floor(u / 60) * 60);
  f.second = int(t - floor(t / 60) * 60);
  return f;
}

void init_default_names() {
  // The month names stand for both arrays, since the two are always set together.
  if (monthNames) return;
  monthNames = kr::retain(kr::propertyList(
      KRSTR("(January, February, March, April, May, June, July, August, September, October, November, December)")));
  dayNames = kr::retain(kr::propertyList(KRSTR("(Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday)")));
}
id month_names() {
  init_default_names();
  return monthNames;
}
id day_names() {
  init_default_names();
  return dayNames;
}

}  // namespace kr_dates

using namespace kr_dates;

namespace {

id default_format() { return KRSTR("%Y-%m-%d %H:%M:%S %z"); }

CalendarFields fields(KRCalendarDate *self) {
  // The stored instant does not depend on the zone; the offset is applied here, each time a field
  // is asked for.
  return fields_of(self->_timeIntervalSinceReferenceDate, kr::timeZoneSecondsFromGMT(self->_timeZone));
}

void store_detail(KRCalendarDate *self, id detail) {
  // Retained before the old detail is released, so storing the detail already held cannot free it.
  kr::retain(detail);
  kr::release(self->_timeZone);
  self->_timeZone = detail;
}

// ------------------------------------------------------------ class operations

id Calendar_calendarDate(Class self, SEL) { return kr::autorelease(kr::init(kr::alloc(self))); }
id Calendar_dateWithYear(Class self, SEL, int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                         unsigned second, id zone) {
  return kr::autorelease(
      kr::initWithYear_month_day_hour_minute_second_timeZone_(kr::alloc(self), year, month, day, hour, minute, second, zone));
}

// ------------------------------------------------------------ initialisers

id Calendar_initWithTimeIntervalSinceReferenceDate(KRCalendarDate *self, SEL, KRTimeInterval t) {
  self->_timeIntervalSinceReferenceDate = t;
  // Retained because store_detail and dealloc release whatever the field holds.
  self->_timeZone = kr::retain(kr::defaultTimeZone(KR_CLASS(KRTimeZone)));
  self->_formatString = default_format();
  return self;
}
id Calendar_init(KRCalendarDate *self, SEL cmd) {
  // Calls the initialiser as a plain function, so an override in a subclass is not reached from
  // here.
  return Calendar_initWithTimeIntervalSinceReferenceDate(self, cmd,
                                                         kr::timeIntervalSinceReferenceDate(KR_CLASS(KRDate)));
}

// Fields outside what a day number can hold are refused rather than read
// past the month table or cut to other values.
void check_field_ranges(int year, unsigned month, unsigned day) {
  // The limits are those of the fields of KRGregorianDate, not of the calendar. Day 0 and days
  // past the end of the month pass and count back or on.
  if (year < -32768 || year > 32767 || month < 1 || month > 12 || day > 255)
    KRRaise(KRInvalidArgumentException, KRSTR("*** date fields out of range: year %d, month %u, day %u"), year, month, day);
}

// The local time is first taken as universal time; the offset of the zone
// at that provisional instant is taken off, and when the corrected instant
// lies on the other side of a change of offset, the difference is put back
// so the date shows the wall-clock time asked for.
id Calendar_initWithYear(KRCalendarDate *self, SEL, int year, unsigned month, unsigned day, unsigned hour,
                         unsigned minute, unsigned second, id zone) {
  check_field_ranges(year, month, day);
  KRGregorianDate g{(unsigned char)month, (unsigned char)day, short(year)};
  // The time of day has no range check: hour 25 simply lands at 01:00 on the next day.
  unsigned timeOfDay = hour * 3600 + minute * 60 + second;
  // Must be set before the zone is asked, because the zone looks up its detail for the instant
  // this object holds.
  self->_timeIntervalSinceReferenceDate =
      double(_KRAbsoluteFromGregorian(g) - KRReferenceDayNumber) * kSecondsPerDay + double(timeOfDay);
  self->_formatString = default_format();
  if (!zone) KRRaise(KRDateMissingTimeZone, KRSTR("Missing time zone"));
  // A caller may pass a whole zone or a detail; a whole zone is narrowed to the detail in force at
  // the provisional instant.
  if (!kr::isKindOfClass_(zone, KR_CLASS(KRTimeZoneDetail))) zone = kr::timeZoneDetailForDate_(zone, self);
  int firstOffset = kr::timeZoneSecondsFromGMT(zone);
  self->_timeIntervalSinceReferenceDate -= firstOffset;
  id second_detail = kr::timeZoneDetailForDate_(zone, self);
  // Say 12:00 is wanted, the first offset is -18000 and the second -14400. The provisional 43200
  // became 61200; adding -3600 gives 57600, which shows as 12:00 under the second offset. A
  // different detail with the same offset adds 0.
  if (second_detail != zone)
    self->_timeIntervalSinceReferenceDate += double(firstOffset - kr::timeZoneSecondsFromGMT(second_detail));
  self->_timeZone = kr::retain(second_detail);
  return self;
}

// ------------------------------------------------------------ accessors

KRTimeInterval Calendar_timeIntervalSinceReferenceDate(KRCalendarDate *self, SEL) {
  return self->_timeIntervalSinceReferenceDate;
}
id Calendar_timeZoneDetail(KRCalendarDate *self, SEL) { return self->_timeZone; }
// Only the detail changes, chosen for the instant held; the instant stays, so the date shows other
// fields for the same moment.
void Calendar_setTimeZone(KRCalendarDate *self, SEL, id zone) { store_detail(self, kr::timeZoneDetailForDate_(zone, self)); }
id Calendar_calendarFormat(KRCalendarDate *self, SEL) { return self->_formatString; }
void Calendar_setCalendarFormat(KRCalendarDate *self, SEL, id format) {
  // Autoreleased rather than released, so a format handed out earlier by calendarFormat stays
  // valid for now, and the date's own format can be passed back in.
  kr::autorelease(self->_formatString);
  self->_formatString = kr::copy(format);
}
int Calendar_yearOfCommonEra(KRCalendarDate *self, SEL) { return fields(self).year; }
int Calendar_monthOfYear(KRCalendarDate *self, SEL) { return fields(self).month; }
int Calendar_dayOfMonth(KRCalendarDate *self, SEL) { return fields(self).day; }
int Calendar_dayOfWeek(KRCalendarDate *self, SEL) { return fields(self).weekday; }
// Counts from 1, so 31 December is 365 or 366.
int Calendar_dayOfYear(KRCalendarDate *self, SEL) { return fields(self).yearDay; }
int Calendar_hourOfDay(KRCalendarDate *self, SEL) { return fields(self).hour; }
int Calendar_minuteOfHour(KRCalendarDate *self, SEL) { return fields(self).minute; }
int Calendar_secondOfMinute(KRCalendarDate *self, SEL) { return fields(self).second; }

// ------------------------------------------------------------ adding fields

int floor_div(int a, int b) { return a / b - (a % b != 0 && (a % b < 0) != (b < 0)); }

void normalise_days(int &year, int &month, int &day) {
  // Expects a month from 1 to 12. One month is taken off per pass: 31 February 2001 becomes 3
  // March.
  while (day > _KRLastDayOfGregorianMonth(month, year)) {
    day -= _KRLastDayOfGregorianMonth(month, year);
    if (++month > 12) month = 1, year++;
  }
  while (day <= 0) {
    // The month steps back first, because it is the length of the earlier month that is added: day
    // 0 of March 2001 becomes 28 February.
    if (--month < 1) month = 12, year--;
    day += _KRLastDayOfGregorianMonth(month, year);
  }
}
// Brings `value` into 0 ... unit-1, carrying the quotient into `larger`.
void carry(int &value, int unit, int &larger) {
  // Floor division makes negative values borrow: -1 second gives a quotient of -1, leaving 59 and
  // taking one minute away.
  int q = floor_div(value, unit);
  value -= q * unit;
  larger += q;
}

id Calendar_addYear(KRCalendarDate *self, SEL, int years, int months, int days, int hours, int minutes, int seconds) {
  // Works on local fields, so adding a day across a change of offset keeps the hour on the clock.
  // Fractions of a second are dropped, as the fields are whole numbers.
  CalendarFields f = fields(self);
  int year = f.year + years, month = f.month + months, day = f.day + days;
  int hour = f.hour + hours, minute = f.minute + minutes, second = f.second + seconds;
  // Counted from 0 for the division: one month before January gives m = -1, so the year drops by
  // one and the month becomes 12.
  int m = month - 1;
  year += floor_div(m, 12);
  month = m - floor_div(m, 12) * 12 + 1;
  // Days are settled after years and months, since the length of the month depends on both.
  normalise_days(year, month, day);
  carry(second, 60, minute);
  carry(minute, 60, hour);
  carry(hour, 24, day);
  // The carry from the hours can push the day to 0 or past the end of the month again.
  normalise_days(year, month, day);
  // Goes through the initialiser with the wall-clock fields, so the detail is looked up afresh for
  // the new instant, the default format applies, and a year outside the range of a short raises.
  return kr::autorelease(kr::initWithYear_month_day_hour_minute_second_timeZone_(
      kr::alloc(self->isa), year, unsigned(month), unsigned(day), unsigned(hour), unsigned(minute), unsigned(second),
      self->_timeZone));
}

// ------------------------------------------------------------ descriptions and copies

id Calendar_description(KRCalendarDate *self, SEL) { return format_calendar_date(self, self->_formatString); }
id Calendar_descriptionWithCalendarFormat(KRCalendarDate *self, SEL, id format) {
  return format_calendar_date(self, format);
}
id Calendar_descriptionWithCalendarFormatTimeZone(KRCalendarDate *self, SEL, id format, id zone) {
  // With an equal zone no second date is needed. Otherwise a new date is made with that zone and
  // format, and this one stays as it is.
  if (kr::isEqual_(zone, self->_timeZone)) return format_calendar_date(self, format);
  return kr::description(kr::dateWithCalendarFormat_timeZone_(self, format, zone));
}
id Calendar_copyWithZone(KRCalendarDate *self, SEL, void *zone) {
  id copy = KRAllocateObject(KR_CLASS(KRCalendarDate), 0, static_cast<KRZone *>(zone));
  // The instant has to come first, because setTimeZone_ picks the detail for the instant the copy
  // holds. The two setters then replace the defaults that the initialiser put in.
  copy = kr::initWithTimeIntervalSinceReferenceDate_(copy, self->_timeIntervalSinceReferenceDate);
  kr::setTimeZone_(copy, self->_timeZone);
  kr::setCalendarFormat_(copy, self->_formatString);
  return copy;
}
id Calendar_copy(KRCalendarDate *self, SEL) { return Calendar_copyWithZone(self, nullptr, nullptr); }
// A subclass that does not override this is also coded as KRCalendarDate.
Class Calendar_classForCoder(KRCalendarDate *, SEL) { return KR_CLASS(KRCalendarDate); }
void Calendar_dealloc(KRCalendarDate *self, SEL cmd) {
  kr::release(self->_timeZone);
  kr::release(self->_formatString);
  objc_super s = {self, KR_CLASS(KRCalendarDate)};
  // Comes last, after both fields have been released, because the object must not be touched once
  // it is deallocated.
  objc_msgSendSuper<void>(&s, cmd);
}

// ------------------------------------------------------------ every date

id calendar_date_at(id date) {
  return kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRCalendarDate), kr::timeIntervalSinceReferenceDate(date));
}
id Extras_dateWithCalendarFormatTimeZone(KRDate *self, SEL, id format, id zone) {
  id date = calendar_date_at(self);
  kr::setTimeZone_(date, zone);
  kr::setCalendarFormat_(date, format);
  return date;
}
// This does not call itself again: the date made here is a KRCalendarDate, whose own description
// formats the text.
id Extras_description(KRDate *self, SEL) { return kr::description(calendar_date_at(self)); }
id Extras_initWithString(KRDate *self, SEL, id string) { return date_from_string(self, string); }
id Extras_descriptionWithCalendarFormatTimeZone(KRDate *self, SEL, id format, id zone) {
  return kr::description(Extras_dateWithCalendarFormatTimeZone(self, nullptr, format, zone));
}

}  // namespace

KR_DEFINE_CLASS(KRCalendarDate, KRDate,
    KR_CLASS_METHOD("calendarDate", Calendar_calendarDate),
    KR_CLASS_METHOD("dateWithYear:month:day:hour:minute:second:timeZone:", Calendar_dateWithYear),
    KR_METHOD("initWithTimeIntervalSinceReferenceDate:", Calendar_initWithTimeIntervalSinceReferenceDate),
    KR_METHOD("init", Calendar_init),
    KR_METHOD("initWithYear:month:day:hour:minute:second:timeZone:", Calendar_initWithYear),
    KR_METHOD("timeIntervalSinceReferenceDate", Calendar_timeIntervalSinceReferenceDate),
    KR_METHOD("timeZoneDetail", Calendar_timeZoneDetail),
    KR_METHOD("setTimeZone:", Calendar_setTimeZone),
    KR_METHOD("calendarFormat", Calendar_calendarFormat),
    KR_METHOD("setCalendarFormat:", Calendar_setCalendarFormat),
    KR_METHOD("yearOfCommonEra", Calendar_yearOfCommonEra),
    KR_METHOD("monthOfYear", Calendar_monthOfYear),
    KR_METHOD("dayOfMonth", Calendar_dayOfMonth),
    KR_METHOD("dayOfWeek", Calendar_dayOfWeek),
    KR_METHOD("dayOfYear", Calendar_dayOfYear),
    KR_METHOD("hourOfDay", Calendar_hourOfDay),
    KR_METHOD("minuteOfHour", Calendar_minuteOfHour),
    KR_METHOD("secondOfMinute", Calendar_secondOfMinute),
    KR_METHOD("addYear:month:day:hour:minute:second:", Calendar_addYear),
    KR_METHOD("description", Calendar_description),
    KR_METHOD("descriptionWithCalendarFormat:", Calendar_descriptionWithCalendarFormat),
    KR_METHOD("descriptionWithCalendarFormat:timeZone:", Calendar_descriptionWithCalendarFormatTimeZone),
    KR_METHOD("copyWithZone:", Calendar_copyWithZone),
    KR_METHOD("copy", Calendar_copy),
    KR_METHOD("classForCoder", Calendar_classForCoder),
    KR_METHOD("dealloc", Calendar_dealloc));

// KRCalendarDate replaces both description methods with its own but inherits
// dateWithCalendarFormat:timeZone:, which it uses to show itself in another zone.
KR_DEFINE_CATEGORY(KRDate, KRCalendarDateExtras,
    KR_METHOD("dateWithCalendarFormat:timeZone:", Extras_dateWithCalendarFormatTimeZone),
    KR_METHOD("description", Extras_description),
    KR_METHOD("initWithString:", Extras_initWithString),
    KR_METHOD("descriptionWithCalendarFormat:timeZone:", Extras_descriptionWithCalendarFormatTimeZone));
