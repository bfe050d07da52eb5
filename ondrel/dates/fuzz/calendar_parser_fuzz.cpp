// The calendar parser with a fuzzed format and a fuzzed text (split at the
// first zero byte): it answers a date or raises one of its refusals, and
// never reads past either. The fixed-layout reader gets the text too, and
// the format is also used for writing.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ondrel/Ondrel.h"

namespace {
bool known_refusal(id exception) {
  std::string name = kr::cString(kr::exceptionName(exception));
  return name == "KRInvalidArgumentException" || name == "KRDateMissingTimeZone";
}
id string_of(const uint8_t *bytes, size_t n) {
  return KRStringWithCStringLength(reinterpret_cast<const char *>(bytes), unsigned(n));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  const uint8_t *split = static_cast<const uint8_t *>(memchr(data, 0, size));
  size_t formatLength = split ? size_t(split - data) : size;
  id format = string_of(data, formatLength);
  id text = split ? string_of(split + 1, size - formatLength - 1) : KRSTR("");
  KR_DURING
    id date = kr::dateWithString_calendarFormat_(KR_CLASS(KRCalendarDate), text, format);
    kr::description(date);
  KR_HANDLER
    if (!localException || !known_refusal(localException)) {
      fprintf(stderr, "calendar parser raised an unexpected exception\n");
      abort();
    }
  KR_ENDHANDLER
  KR_DURING
    kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRCalendarDate)), text));
  KR_HANDLER
    if (!localException || !known_refusal(localException)) abort();
  KR_ENDHANDLER
  id now = kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRCalendarDate), double(size) * 1e7 - 5e9);
  kr::descriptionWithCalendarFormat_(now, format);
  kr::release(pool);
  return 0;
}
