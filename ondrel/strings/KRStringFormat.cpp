// Format expansion inside a mutable string: the receiver's text becomes the
// format, then each directive is replaced in place, left to right. C
// directives go through the C library's formatter one at a time with the
// argument list positioned at their argument; %@ writes the argument's
// -description. Numbered arguments ("%2$d", "%1$*2$d") are located by
// stepping over the arguments before them by their real sizes.
#include <stdio.h>

#include <string>
#include <type_traits>
#include <vector>

#include "ondrel/strings/KRStringPrivate.h"

using namespace kr_strings;

// On i386 an argument list is a plain pointer into the caller's frame, so a
// list can be started at any argument.
static_assert(std::is_same_v<va_list, char *>, "argument lists are stack pointers");

namespace {

constexpr unsigned kMaxDirective = 31;
constexpr unsigned kMaxNumbered = 9;
constexpr char kStarMark = '\x01';  // where a numbered '*' reference's value goes

bool is_conversion(unichar c) {
  return c < 0x80 && c && strchr("cdiouxXseEfgGpn@%", int(c)) != nullptr;
}
// Flags, digits, precision and length modifiers the C formatter is given.
bool is_modifier(char c) { return c == kStarMark || (c && strchr("-+ #0'123456789.*hlqLjzt", c)); }

struct Directive {
  unsigned start = 0, end = 0;    // span in the format
  std::string text;               // text for the C formatter
  char conversion = 0;            // 0: the directive never ended
  unsigned number = 0;            // numbered argument of the value
  std::vector<unsigned> stars;    // numbered arguments of '*' references
  unsigned sequentialStars = 0;   // '*' read from the list in order
};

// Bytes the directive's value takes in the argument list.
unsigned argument_size(const Directive &d) {
  const std::string &t = d.text;
  switch (d.conversion) {
    case '%': return 0;
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      return t.find("ll") != std::string::npos || t.find_first_of("qjL") != std::string::npos ? 8 : 4;
    case 'e': case 'E': case 'f': case 'g': case 'G':
      return t.find('L') != std::string::npos ? sizeof(long double) : 8;
    default: return 4;  // c s p n @
  }
}

// Reads one directive starting at the '%' at f[i].
Directive read_directive(const std::vector<unichar> &f, unsigned i, bool numbered, bool first, bool *numberedOut) {
  Directive d;
  d.start = i;
  d.text = "%";
  unsigned n = unsigned(f.size()), j = i + 1;
  if (j + 1 < n && f[j] >= '1' && f[j] <= '9' && f[j + 1] == '$') {
    d.number = f[j] - '0';
    j += 2;
  }
  if (first) numbered = d.number != 0;
  *numberedOut = numbered;
  if (!numbered) d.number = 0;
  while (j < n && d.text.size() < kMaxDirective) {
    unichar c = f[j];
    if (c > 0x7F) break;
    if (c == '*') {
      if (numbered && j + 2 < n && f[j + 1] >= '1' && f[j + 1] <= '9' && f[j + 2] == '$') {
        d.stars.push_back(f[j + 1] - '0');
        d.text += kStarMark;
        j += 3;
      } else {
        // A '*' without a number has no argument in numbered mode: dropped.
        if (!numbered) {
          d.text += '*';
          d.sequentialStars++;
        }
        j++;
      }
      continue;
    }
    d.text += char(c);
    j++;
    if (is_conversion(c)) {
      d.conversion = char(c);
      break;
    }
  }
  d.end = j;
  return d;
}

bool well_formed(const Directive &d) {
  for (size_t k = 1; k + 1 < d.text.size(); k++)
    if (!is_modifier(d.text[k])) return false;
  return true;
}

// The C formatter's output for one directive with its value at `at`.
std::string c_format(const std::string &text, char *at) {
  char local[256];
  va_list v = at;
  int got = vsnprintf(local, sizeof local, text.c_str(), v);
  if (got < 0) return std::string();
  if (size_t(got) < sizeof local) return std::string(local, size_t(got));
  std::string out(size_t(got) + 1, '\0');
  v = at;
  vsnprintf(out.data(), out.size(), text.c_str(), v);
  out.resize(size_t(got));
  return out;
}

id describe(id object) {
  if (!object) return kr::retain(KRSTR("*nil*"));
  if (kr::respondsToSelector_(object, KR_SEL("description"))) return kr::retain(kr::description(object));
  char text[16];
  int n = snprintf(text, sizeof text, "0x%x", unsigned(uintptr_t(object)));
  return _KRNewStringWithCStringLength(text, unsigned(n));
}

class Expansion {
 public:
  Expansion(id receiver) : receiver_(receiver) {}

  // Replaces the directive's characters with its expansion, the value at
  // `value` and star references read from `starValues`.
  void expand(const Directive &d, char *value, const std::vector<int> &starValues) {
    if (!d.conversion || d.conversion == 'n' || !well_formed(d)) return;  // stays as text
    id result;
    if (d.conversion == '@') {
      result = describe(*reinterpret_cast<id *>(value + 4 * d.sequentialStars));
    } else {
      std::string text;
      size_t star = 0;
      for (char c : d.text) {
        if (c != kStarMark) {
          text += c;
          continue;
        }
        int v = star < starValues.size() ? starValues[star++] : 0;
        if (v < 0) v = 0;
        if (v > 999999999) v = 999999999;
        text += std::to_string(v);
      }
      std::string bytes = c_format(text, value);
      if (insert_into_own_gap(d, bytes)) return;
      result = _KRNewStringWithCStringLength(bytes.data(), unsigned(bytes.size()));
    }
    unsigned span = d.end - d.start;
    kr::replaceCharactersInRange_withString_(receiver_, KRMakeRange(d.start + delta_, span), result);
    delta_ += long(kr::length(result)) - long(span);
    kr::release(result);
  }

 private:
  // The in-place edit of the receiver's own 8-bit gap buffer, without a
  // string object for the bytes: what -replaceCharactersInRange:withString:
  // does for them. False when the general path must run (another class,
  // foreign or Unicode contents, bytes to convert, the whole text).
  bool insert_into_own_gap(const Directive &d, const std::string &bytes) {
    if (receiver_->isa != KR_CLASS(KRConcreteMutableString)) return false;
    auto *m = static_cast<KRConcreteMutableString *>(receiver_);
    if (!m->_flags.contentsIsMine || !m->_flags.contentsIsCString) return false;
    unsigned n = unsigned(bytes.size()), span = d.end - d.start, loc = unsigned(long(d.start) + delta_);
    if (!storage_bytes_are_c_string(bytes.data(), n)) return false;
    unsigned L = kr::length(m->contents);
    if (loc == 0 && span == L) return false;
    m->contents = kr::_setRequiredLength_gapPosition_delete_extraRoom_(m->contents, L + n - span, loc, span, YES);
    auto *g = static_cast<KRCStringWithGap *>(m->contents);
    if (n) memcpy(g->bytes + g->gapBegin, bytes.data(), n);
    g->gapBegin += n;
    g->numBytes += n;
    delta_ += long(n) - long(span);
    return true;
  }

  id receiver_;
  long delta_ = 0;  // receiver position minus format position
};

void expand_numbered(Expansion &x, const std::vector<Directive> &ds, char *base) {
  unsigned highest = 0;
  unsigned sizes[kMaxNumbered + 1];
  bool sized[kMaxNumbered + 1] = {};
  for (const Directive &d : ds) {
    if (d.number && !sized[d.number] && d.conversion) {
      sizes[d.number] = argument_size(d);
      sized[d.number] = true;
    }
    if (d.number > highest) highest = d.number;
    for (unsigned s : d.stars)
      if (s > highest) highest = s;
  }
  char *at[kMaxNumbered + 2];
  char *p = base;
  for (unsigned k = 1; k <= highest; k++) {
    at[k] = p;
    p += sized[k] ? sizes[k] : 4;
  }
  for (const Directive &d : ds) {
    if (d.conversion == '%') {
      x.expand(d, base, {});
      continue;
    }
    if (!d.number) continue;  // no argument of its own in numbered mode: stays as text
    std::vector<int> stars;
    for (unsigned s : d.stars) stars.push_back(*reinterpret_cast<int *>(at[s]));
    x.expand(d, at[d.number], stars);
  }
}

}  // namespace

void _KRExpandFormatInPlace(id receiver, id format, va_list arguments) {
  unsigned n = kr::length(format);
  std::vector<unichar> f(n);
  if (n) kr::getCharacters_range_(format, f.data(), KRMakeRange(0, n));
  kr::setString_(receiver, format);

  Expansion x(receiver);
  char *ap = arguments;
  bool first = true, numbered = false;
  std::vector<Directive> collected;
  for (unsigned i = 0; i < n;) {
    if (f[i] != '%' || i + 1 == n) {
      i++;
      continue;
    }
    if (numbered && collected.size() == kMaxNumbered) break;
    Directive d = read_directive(f, i, numbered, first, &numbered);
    first = false;
    i = d.end;
    if (numbered) {
      if (d.conversion) collected.push_back(std::move(d));
      continue;
    }
    if (!d.conversion) continue;
    char *value = ap + 4 * d.sequentialStars;
    x.expand(d, ap, {});
    ap = value + argument_size(d);
  }
  if (numbered) expand_numbered(x, collected, arguments);
}
