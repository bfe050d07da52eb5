// Format expansion: the text of the format with each directive replaced.
// C directives go through the C library's formatter one at a time, with the
// argument taken from the list by its kind; %@ writes the argument's
// -description ("*nil*" for nil; a width is ignored).
#include <stdio.h>
#include <string.h>

#include <string>

#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"

namespace {

constexpr size_t kMaxDirective = 31;
constexpr const char *kConversions = "diouxXDOUcCsSpeEfgGaA%@";

enum class Kind { None, Int, LongLong, Double, LongDouble, Pointer, Object };

Kind kind_of(char conversion, const std::string &directive) {
  bool ll = directive.find("ll") != std::string::npos || directive.find('q') != std::string::npos ||
            directive.find('j') != std::string::npos;
  switch (conversion) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c': case 'C':
    case 'D': case 'O': case 'U':
      return ll ? Kind::LongLong : Kind::Int;
    case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A':
      return directive.find('L') != std::string::npos ? Kind::LongDouble : Kind::Double;
    case 's': case 'S': case 'p':
      return Kind::Pointer;
    case '@':
      return Kind::Object;
    default:
      return Kind::None;
  }
}

template <class T> void append_formatted(std::string &out, const std::string &directive, const int *stars, int nstars,
                                         T value) {
  char small[256];
  int n;
  switch (nstars) {
    case 0: n = snprintf(small, sizeof small, directive.c_str(), value); break;
    case 1: n = snprintf(small, sizeof small, directive.c_str(), stars[0], value); break;
    default: n = snprintf(small, sizeof small, directive.c_str(), stars[0], stars[1], value); break;
  }
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    out.append(small, size_t(n));
    return;
  }
  std::string big(size_t(n) + 1, '\0');
  switch (nstars) {
    case 0: snprintf(big.data(), big.size(), directive.c_str(), value); break;
    case 1: snprintf(big.data(), big.size(), directive.c_str(), stars[0], value); break;
    default: snprintf(big.data(), big.size(), directive.c_str(), stars[0], stars[1], value); break;
  }
  out.append(big.data(), size_t(n));
}

void append_description(std::string &out, id object) {
  if (!object) {
    out += "*nil*";
    return;
  }
  id d = kr::description(object);
  const char *c = kr::cString(d);
  out.append(c ? c : "", c ? kr::cStringLength(d) : 0);
}

// Expands one directive (its text ends with the conversion character).
void expand(std::string &out, std::string directive, va_list *ap) {
  char conversion = directive.back();
  if (conversion == '%') {
    out += '%';
    return;
  }
  int stars[2] = {0, 0};
  int nstars = 0;
  for (char c : directive)
    if (c == '*' && nstars < 2) stars[nstars++] = va_arg(*ap, int);
  switch (kind_of(conversion, directive)) {
    case Kind::Int: append_formatted(out, directive, stars, nstars, va_arg(*ap, int)); break;
    case Kind::LongLong: append_formatted(out, directive, stars, nstars, va_arg(*ap, long long)); break;
    case Kind::Double: append_formatted(out, directive, stars, nstars, va_arg(*ap, double)); break;
    case Kind::LongDouble: append_formatted(out, directive, stars, nstars, va_arg(*ap, long double)); break;
    case Kind::Pointer: append_formatted(out, directive, stars, nstars, va_arg(*ap, void *)); break;
    case Kind::Object: append_description(out, va_arg(*ap, id)); break;
    case Kind::None: out += directive; break;
  }
}

std::string expand_format(const char *f, size_t length, va_list *ap) {
  std::string out;
  size_t i = 0;
  while (i < length) {
    if (f[i] != '%') {
      out += f[i++];
      continue;
    }
    std::string directive = "%";
    size_t j = i + 1;
    bool complete = false;
    while (j < length && directive.size() < kMaxDirective && static_cast<unsigned char>(f[j]) <= 0x7F) {
      char c = f[j++];
      directive += c;
      if (strchr(kConversions, c) && c) {
        complete = true;
        break;
      }
      if (c == 'n') break;  // never let a format write through an argument
    }
    if (complete) expand(out, directive, ap);
    else out += directive;  // an unfinished directive stays as text
    i = j;
  }
  return out;
}

}  // namespace

extern "C" {

id _KRNewStringWithFormatArguments(id format, va_list arguments) {
  const char *f = kr::cString(format);
  va_list ap;
  va_copy(ap, arguments);
  std::string text = f ? expand_format(f, kr::cStringLength(format), &ap) : std::string();
  va_end(ap);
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
