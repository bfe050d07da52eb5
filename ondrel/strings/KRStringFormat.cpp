// Format expansion: the text of the format with each directive replaced.
// C directives go through the C library's formatter one at a time (the
// older system library's directive engine); %@ writes the argument's
// -description ("*nil*" for nil; a width is ignored).
#include <string>

#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"
#include "platform/kx/KXStream.h"

namespace {

void append_description(std::string &out, id object) {
  if (!object) {
    out += "*nil*";
    return;
  }
  id d = kr::description(object);
  const char *c = kr::cString(d);
  if (c) out.append(c, kr::cStringLength(d));
}

}  // namespace

extern "C" {

id _KRNewStringWithFormatArguments(id format, va_list arguments) {
  std::string text;
  if (const char *f = kr::cString(format)) {
    va_list ap;
    va_copy(ap, arguments);
    KXFormatSink sink;
    sink.custom_conversions = "@";
    sink.text = [&text](const char *p, size_t n) { text.append(p, n); };
    sink.custom = [&text](const std::string &, va_list *args) { append_description(text, va_arg(*args, id)); };
    _KXExpandFormat(f, kr::cStringLength(format), &ap, sink);
    va_end(ap);
  }
  return _KRNewStringWithCStringLength(text.data(), unsigned(text.size()));
}

id KRStringWithFormatArguments(id format, va_list arguments) {
  return kr::autorelease(_KRNewStringWithFormatArguments(format, arguments));
}

id KRStringWithFormat(id format, ...) {
  va_list ap;
  va_start(ap, format);
  id s = KRStringWithFormatArguments(format, ap);
  va_end(ap);
  return s;
}

}  // extern "C"
