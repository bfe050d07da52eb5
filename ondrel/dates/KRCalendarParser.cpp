// Reading calendar dates from text: the fixed layout of the default format,
// and any calendar format, read directive by directive with two scanners
// (one on the text, one on the format); the scanner category the parser
// uses.
#include <string>

#include "ondrel/collections/KRArray.h"
#include "ondrel/dates/KRCalendarFields.h"
#include "ondrel/dates/KRTimeZone.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/text/KRScanner.h"

namespace {

// ------------------------------------------------------------ scanner category

id Remaining_remainingString(id self, SEL) {
  id s = kr::string(self);
  unsigned at = kr::scanLocation(self), n = kr::length(s);
  return kr::substringFromIndex_(s, at < n ? at : n);
}
void Remaining_skipCharacters(id self, SEL) {
  id skip = kr::charactersToBeSkipped(self);
  if (!skip) return;
  kr::retain(skip);
  kr::setCharactersToBeSkipped_(self, nil);
  kr::scanCharactersFromSet_intoString_(self, skip, nullptr);
  kr::setCharactersToBeSkipped_(self, skip);
  kr::release(skip);
}

[[noreturn]] void mismatch(id format, id input) {
  KRRaise(KRInvalidArgumentException, KRSTR("format mismatches string; format at '%@', string at '%@'"),
          kr::remainingString(format), kr::remainingString(input));
}

// The character at the scan location, or -1 at the end.
int current_character(id scanner) {
  id s = kr::string(scanner);
  unsigned at = kr::scanLocation(scanner);
  return at < kr::length(s) ? int(kr::characterAtIndex_(s, at)) : -1;
}
void advance(id scanner) { kr::setScanLocation_(scanner, kr::scanLocation(scanner) + 1); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

unsigned Remaining_scan02Decimal(id self, SEL, id format) {
  int c = current_character(self);
  if (!is_digit(c)) mismatch(format, self);
  advance(self);
  unsigned value = unsigned(c - '0');
  if (is_digit(c = current_character(self))) {
    advance(self);
    value = value * 10 + unsigned(c - '0');
  }
  return value;
}

id new_scanner(id text) {
  id s = kr::scannerWithString_(KR_CLASS(KRScanner), text);
  kr::setCaseSensitive_(s, NO);
  return s;
}

// ------------------------------------------------------------ fixed layout

// Fields a date can be built from: a year with a day number, a month, a
// day and a time of day that cannot wrap, and an offset of four digits.
bool fields_fit(const int32_t values[7]) {
  if (values[0] < -32768 || values[0] > 32767 || values[1] < 1 || values[1] > 12 || values[2] < 0 || values[2] > 255)
    return false;
  for (int i = 3; i < 6; i++)
    if (values[i] < 0 || values[i] > 100000) return false;
  return values[6] >= 0 && values[6] <= 9999;
}

// The layout the default format writes: "2001-01-01 12:00:00 +0100".
id Calendar_initWithString(KRCalendarDate *self, SEL, id string) {
  const unsigned positions[] = {0, 5, 8, 11, 14, 17, 21};
  int32_t values[7];
  bool sound = string && kr::length(string) >= 25;
  if (sound) {
    id scanner = new_scanner(string);
    for (unsigned i = 0; i < 7 && sound; i++) {
      kr::setScanLocation_(scanner, positions[i]);
      sound = kr::scanInt_(scanner, &values[i]);
    }
    unichar sign = sound ? kr::characterAtIndex_(string, 20) : 0;
    sound = sound && (sign == '+' || sign == '-') && fields_fit(values);
    if (sound) {
      int offset = 3600 * (values[6] / 100) + 60 * (values[6] % 100);
      if (sign == '-') offset = -offset;
      return kr::initWithYear_month_day_hour_minute_second_timeZone_(
          self, values[0], unsigned(values[1]), unsigned(values[2]), unsigned(values[3]), unsigned(values[4]),
          unsigned(values[5]), kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), offset));
    }
  }
  objc_super s = {self, KR_CLASS(KRCalendarDate)};
  objc_msgSendSuper<void>(&s, sel_registerName("dealloc"));
  return nil;
}

// ------------------------------------------------------------ any format

struct ParsedFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  id zoneName = nil;
  bool hasOffset = false;
  int offset = 0;
};

class CalendarParser {
 public:
  CalendarParser(id text, id format) : input(new_scanner(text)), format(new_scanner(format)) {}

  ParsedFields run() {
    while (!kr::isAtEnd(format)) {
      kr::skipCharacters(input);
      if (!kr::scanString_intoString_(format, KRSTR("%"), nullptr)) {
        literal();
        continue;
      }
      if (kr::isAtEnd(format))
        KRRaise(KRInvalidArgumentException, KRSTR("expecting format character but encountered end-of-format-string"));
      directive(unichar(current_character(format)));
    }
    return fields;
  }

 private:
  id input, format;
  ParsedFields fields;

  // Blanks of the format match the blanks of the text, already skipped.
  void literal() {
    kr::skipCharacters(format);
    int expected = current_character(format);
    if (expected < 0 || current_character(input) != expected) mismatch(format, input);
    advance(format);
    advance(input);
  }
  unsigned two_digits() { return kr::scan02Decimal_(input, format); }
  int integer() {
    int32_t value;
    if (!kr::scanInt_(input, &value)) mismatch(format, input);
    return value;
  }
  // The position in `names` of the first name whose first `prefix`
  // characters (all when 0) come next in the text.
  unsigned name(id names, unsigned prefix) {
    for (unsigned i = 0, n = kr::count(names); i < n; i++) {
      id candidate = kr::objectAtIndex_(names, i);
      if (prefix) candidate = kr::substringToIndex_(candidate, prefix);
      if (kr::scanString_intoString_(input, candidate, nullptr)) return i;
    }
    mismatch(format, input);
  }
  void one_character(int low, int high) {
    int c = current_character(input);
    if (c < low || c > high) mismatch(format, input);
    advance(input);
  }
  void am_pm() {
    if (kr::scanString_intoString_(input, KRSTR("PM"), nullptr)) {
      if (fields.hour <= 11) fields.hour += 12;
    } else if (kr::scanString_intoString_(input, KRSTR("AM"), nullptr)) {
      if (fields.hour == 12) fields.hour = 0;
    } else {
      mismatch(format, input);
    }
  }
  void zone_name() {
    kr::skipCharacters(input);
    id name = nil;
    if (!kr::scanUpToCharactersFromSet_intoString_(
            input, kr::whitespaceAndNewlineCharacterSet(KR_CLASS(KRCharacterSet)), &name))
      mismatch(format, input);
    fields.zoneName = name;
  }
  // At most four digits: anything longer is no offset.
  void zone_offset() {
    int value = integer();
    if (value < -9999 || value > 9999) mismatch(format, input);
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    fields.offset = int(3600 * (magnitude / 100) + 60 * (magnitude % 100));
    if (value < 0) fields.offset = -fields.offset;
    fields.hasOffset = true;
  }
  // %c, %x and %X stand for their expansion followed by the rest of the
  // format; the new format scanner starts at the expansion's first "%".
  void expand(const char *expansion) {
    advance(format);
    id rest = kr::remainingString(format);
    format = new_scanner(kr::stringByAppendingString_(KRStringWithCString(expansion), rest));
  }
  void directive(unichar c) {
    switch (c) {
      case '%': one_character('%', '%'); break;
      case 'a': name(kr_dates::day_names(), 3); break;
      case 'A': name(kr_dates::day_names(), 0); break;
      case 'b': fields.month = int(name(kr_dates::month_names(), 3)) + 1; break;
      case 'B': fields.month = int(name(kr_dates::month_names(), 0)) + 1; break;
      case 'd': fields.day = int(two_digits()); break;
      case 'H': case 'I': fields.hour = int(two_digits()); break;
      case 'j': kr::scanInt_(input, nullptr); break;
      case 'm': fields.month = int(two_digits()); break;
      case 'M': fields.minute = int(two_digits()); break;
      case 'p': am_pm(); break;
      case 'S': fields.second = int(two_digits()); break;
      case 'w': one_character('0', '6'); break;
      case 'y': {
        int value = int(two_digits());
        fields.year = value <= 29 ? value + 2000 : value + 1900;
        break;
      }
      case 'Y': fields.year = integer(); break;
      case 'Z': zone_name(); break;
      case 'z': zone_offset(); break;
      case 'c': expand("%a %b %d %H:%M:%S %Z %Y"); return;
      case 'x': expand("%a %b %d %Y"); return;
      case 'X': expand("%H:%M:%S %Z"); return;
      default: mismatch(format, input);
    }
    advance(format);
  }
};

id zone_of(const ParsedFields &f) {
  if (f.zoneName) return kr::timeZoneWithAbbreviation_(KR_CLASS(KRTimeZone), f.zoneName);
  if (f.hasOffset) return kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), f.offset);
  return kr::defaultTimeZone(KR_CLASS(KRTimeZone));
}

// The fields read so far go with the receiver when the text does not fit.
id Calendar_initWithStringCalendarFormat(KRCalendarDate *self, SEL, id string, id format) {
  ParsedFields fields;
  id zone = nil, pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  KR_DURING
    fields = CalendarParser(string ? string : KRSTR(""), format ? format : KRSTR("")).run();
    zone = kr::retain(zone_of(fields));
    kr::release(pool);
  KR_HANDLER
    // The temporary pool goes too; the exception moves to the caller's pool.
    kr::retain(localException);
    kr::release(pool);
    kr::autorelease(localException);
    kr::dealloc(self);
    kr::raise(localException);
  KR_ENDHANDLER
  kr::autorelease(zone);
  if (fields.year == 0 || fields.month == 0 || fields.day == 0) {
    kr::dealloc(self);
    KRRaise(KRInvalidArgumentException, KRSTR("incomplete date specification; missing year, month, or day"));
  }
  id date = kr::initWithYear_month_day_hour_minute_second_timeZone_(
      self, fields.year, unsigned(fields.month), unsigned(fields.day), unsigned(fields.hour), unsigned(fields.minute),
      unsigned(fields.second), zone);
  kr::setCalendarFormat_(date, format);
  return date;
}
id Calendar_dateWithStringCalendarFormat(Class self, SEL, id string, id format) {
  return kr::autorelease(kr::initWithString_calendarFormat_(kr::alloc(self), string, format));
}

}  // namespace

namespace kr_dates {
// -[KRDate initWithString:]: the text becomes a calendar date.
id date_from_string(id self, id string) {
  KRDeallocateObject(self);
  return kr::initWithString_(kr::alloc(KR_CLASS(KRCalendarDate)), string);
}
}  // namespace kr_dates

KR_DEFINE_CATEGORY(KRScanner, KRRemainingString,
    KR_METHOD("remainingString", Remaining_remainingString),
    KR_METHOD("skipCharacters", Remaining_skipCharacters),
    KR_METHOD("scan02Decimal:", Remaining_scan02Decimal));

KR_DEFINE_CATEGORY(KRCalendarDate, KRCalendarDateParsing,
    KR_CLASS_METHOD("dateWithString:calendarFormat:", Calendar_dateWithStringCalendarFormat),
    KR_METHOD("initWithString:", Calendar_initWithString),
    KR_METHOD("initWithString:calendarFormat:", Calendar_initWithStringCalendarFormat));
