// The calendar fields of an instant, shared by the calendar date class,
// its formatting and its parsing.
#pragma once
#include "ondrel/dates/KRCalendarDate.h"

namespace kr_dates {

struct CalendarFields {
  int year, month, day, weekday, yearDay, hour, minute, second;
};

// The last day number that has a calendar year (31 December 32767).
int last_day_number();
double local_seconds(KRTimeInterval interval, int offset);
CalendarFields fields_of(KRTimeInterval interval, int offset);
// The twelve English month names and the seven day names, Sunday first.
id month_names();
id day_names();

// The default calendar format.
inline const char kDefaultCalendarFormat[] = "%Y-%m-%d %H:%M:%S %z";

// The text of `format` with the date's fields (see KRCalendarFormat.cpp).
id format_calendar_date(KRCalendarDate *date, id format);

// -[KRDate initWithString:] (see KRCalendarParser.cpp).
id date_from_string(id self, id string);

}  // namespace kr_dates
