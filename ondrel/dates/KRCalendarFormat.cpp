// Formatting calendar dates: each "%" and the character after it become a
// field of the date; every other character is copied.
#include <string>

#include "ondrel/collections/KRArray.h"
#include "ondrel/dates/KRCalendarFields.h"
#include "ondrel/dates/KRTimeZone.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRMessages.h"

namespace kr_dates {
namespace {

using Text = std::u16string;

void append_string(Text &out, id s, unsigned limit = ~0u) {
  unsigned n = kr::length(s);
  if (n > limit) n = limit;
  size_t at = out.size();
  out.resize(at + n);
  kr::getCharacters_range_(s, reinterpret_cast<unichar *>(&out[at]), KRMakeRange(0, n));
}
void append_ascii(Text &out, const char *s) {
  while (*s) out.push_back(char16_t(*s++));
}
// `value` in decimal with at least `width` digits ("%02d", "%03d", "%d").
void append_number(Text &out, int value, int width) {
  char digits[16];
  int n = 0;
  unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
  do digits[n++] = char('0' + magnitude % 10), magnitude /= 10;
  while (magnitude);
  if (value < 0) out.push_back(u'-');
  for (int i = n; i < width - (value < 0); i++) out.push_back(u'0');
  while (n) out.push_back(char16_t(digits[--n]));
}

struct Formatter {
  KRCalendarDate *date;
  CalendarFields f;
  int offset;
  Text out;

  void expand(const unichar *format, unsigned n) {
    for (unsigned i = 0; i < n; i++) {
      if (format[i] != '%') {
        out.push_back(char16_t(format[i]));
      } else if (++i < n) {
        directive(format[i]);
      } else {
        out.push_back(u'?');  // a lone "%" at the end has no directive
      }
    }
  }
  void expand(const char *format) {
    Text wide(format, format + strlen(format));
    expand(reinterpret_cast<const unichar *>(wide.data()), unsigned(wide.size()));
  }
  void directive(unichar c) {
    switch (c) {
      case '%': out.push_back(u'%'); break;
      case 'a': append_string(out, kr::objectAtIndex_(day_names(), unsigned(f.weekday)), 3); break;
      case 'A': append_string(out, kr::objectAtIndex_(day_names(), unsigned(f.weekday))); break;
      case 'b': append_string(out, kr::objectAtIndex_(month_names(), unsigned(f.month - 1)), 3); break;
      case 'B': append_string(out, kr::objectAtIndex_(month_names(), unsigned(f.month - 1))); break;
      case 'c': expand("%a %b %d %H:%M:%S %Z %Y"); break;
      case 'd': append_number(out, f.day, 2); break;
      case 'H': append_number(out, f.hour, 2); break;
      case 'I': append_number(out, f.hour % 12 == 0 ? 12 : f.hour % 12, 2); break;
      case 'j': append_number(out, f.yearDay, 3); break;
      case 'm': append_number(out, f.month, 2); break;
      case 'M': append_number(out, f.minute, 2); break;
      case 'p': append_ascii(out, f.hour >= 12 ? "PM" : "AM"); break;
      case 'S': append_number(out, f.second, 2); break;
      case 'w': append_number(out, f.weekday, 1); break;
      case 'x': expand("%a %b %d %Y"); break;
      case 'X': expand("%H:%M:%S %Z"); break;
      case 'y': append_number(out, f.year % 100, 2); break;
      case 'Y': append_number(out, f.year, 1); break;
      case 'Z':
        if (id abbreviation = kr::timeZoneAbbreviation(date->_timeZone)) append_string(out, abbreviation);
        break;
      case 'z': {
        unsigned magnitude = offset < 0 ? 0u - unsigned(offset) : unsigned(offset);
        out.push_back(offset >= 0 ? u'+' : u'-');
        append_number(out, int(magnitude / 3600), 2);
        append_number(out, int(magnitude / 60 % 60), 2);
        break;
      }
      default: out.push_back(u'?');
    }
  }
};

}  // namespace

id format_calendar_date(KRCalendarDate *date, id format) {
  Formatter fmt{date, {}, 0, {}};
  fmt.offset = kr::timeZoneSecondsFromGMT(date->_timeZone);
  fmt.f = fields_of(date->_timeIntervalSinceReferenceDate, fmt.offset);
  unsigned n = kr::length(format);
  Text chars(n, u'\0');
  if (n) kr::getCharacters_range_(format, reinterpret_cast<unichar *>(chars.data()), KRMakeRange(0, n));
  fmt.expand(reinterpret_cast<const unichar *>(chars.data()), n);
  id text = kr::initWithCharacters_length_(kr::alloc(KR_CLASS(KRMutableString)),
                                           reinterpret_cast<const unichar *>(fmt.out.data()), unsigned(fmt.out.size()));
  return kr::autorelease(text);
}

}  // namespace kr_dates
