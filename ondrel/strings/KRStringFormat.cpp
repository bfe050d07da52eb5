// Format expansion inside a mutable string: the receiver's text becomes the
// format, then each directive is replaced in place, left to right. C
// directives go through the C library's formatter one at a time with the
// argument list positioned at their argument; %@ writes the argument's
// -description. Numbered arguments ("%2$d", "%1$*2$d") are located by
// stepping over the arguments before them by their real sizes.
//
// A directive is read whole by its grammar (flags, width, precision,
// length, conversion), however long it is, so it always takes exactly its
// own argument. A conversion the language does not know, a length that
// does not go with its conversion, a field too wide to expand and a
// failure of the C formatter raise KRInvalidArgumentException: reading on
// would take the arguments that follow for the wrong kinds.
#include <errno.h>
#include <stdio.h>

#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "ondrel/strings/KRStringPrivate.h"

using namespace kr_strings;

// On i386 an argument list is a plain pointer into the caller's frame, so a
// list can be started at any argument.
static_assert(std::is_same_v<va_list, char *>, "argument lists are stack pointers");

namespace {

constexpr unsigned kMaxArgumentNumber = 9;  // "%1$" .. "%9$"
// The widest field and the largest precision a directive may ask for.
constexpr unsigned kMaxField = 16777215;
// Numbered '*' values are limited to this before they are used.
constexpr int kMaxNumberedStar = 999999999;

bool is_ascii(unichar c, const char *set) { return c && c < 0x80 && strchr(set, int(c)) != nullptr; }
bool is_digit(unichar c) { return c >= '0' && c <= '9'; }

// A width or a precision.
struct Field {
  enum Kind { none, literal, star, numberedStar } kind = none;
  unsigned value = 0;   // literal
  unsigned number = 0;  // numberedStar
};

struct Directive {
  unsigned start = 0, end = 0;  // span in the format
  std::string raw;              // the directive's characters, for messages
  std::string flags;
  Field width, precision;
  bool hasPrecision = false;
  std::string length;
  char conversion = 0;  // 0: the format ended before the conversion
  unsigned number = 0;  // numbered argument of the value
  bool asWritten = true;  // no '*' and no number: raw is the C directive
};

[[noreturn]] void raise_bad_directive(const char *what, const Directive &d) {
  KRRaise(KRInvalidArgumentException, KRSTR("*** %s in format directive \"%s\""), what, d.raw.c_str());
}

// Which lengths go with which conversions; the kind of each argument.
enum class Kind { none, int32, int64, pointer, real, longReal };

Kind kind_of(const Directive &d) {
  const std::string &l = d.length;
  switch (d.conversion) {
    case '%': return Kind::none;
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      return l == "ll" || l == "q" || l == "L" || l == "j" ? Kind::int64 : Kind::int32;
    case 'c': return Kind::int32;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
      return l == "L" ? Kind::longReal : Kind::real;
    default: return Kind::pointer;  // s p n @
  }
}

bool length_fits(const Directive &d) {
  const std::string &l = d.length;
  switch (d.conversion) {
    case 'c': case 's': return l.empty() || l == "l";
    case 'p': return l.empty();
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
      return l.empty() || l == "l" || l == "L";
    default: return true;  // integers and n take every length; % and @ ignore it
  }
}

unsigned argument_size(const Directive &d) {
  switch (kind_of(d)) {
    case Kind::none: return 0;
    case Kind::int64: return 8;
    case Kind::real: return 8;
    case Kind::longReal: return unsigned(sizeof(long double));
    default: return 4;
  }
}

class DirectiveReader {
 public:
  DirectiveReader(const std::vector<unichar> &f, unsigned i) : f_(f), j_(i + 1) {
    d_.start = i;
    d_.raw = "%";
  }

  Directive read(bool *numbered, bool first) {
    if (at(0) >= '1' && at(0) <= '9' && at(1) == '$') {
      d_.number = at(0) - '0';
      d_.asWritten = false;
      take(2);
    }
    if (first) *numbered = d_.number != 0;
    if (!*numbered) d_.number = 0;  // ignored in sequential mode
    while (is_ascii(at(0), "-+ #0'")) d_.flags += char(take(1));
    read_field(&d_.width, *numbered);
    if (at(0) == '.') {
      take(1);
      d_.hasPrecision = true;
      read_field(&d_.precision, *numbered);
      if (d_.precision.kind == Field::none) d_.precision.kind = Field::literal;  // "." alone is 0
    }
    read_length();
    if (j_ < f_.size()) {
      unichar c = take(1);
      if (!is_ascii(c, "diouxXcseEfFgGaApn@%")) raise_bad_directive("unknown conversion", finish());
      d_.conversion = char(c);
      if (!length_fits(d_)) raise_bad_directive("length modifier not allowed", finish());
    }
    return finish();
  }

 private:
  unichar at(unsigned k) const { return j_ + k < f_.size() ? f_[j_ + k] : 0; }
  unichar take(unsigned k) {
    unichar last = 0;
    for (; k && j_ < f_.size(); k--) {
      last = f_[j_++];
      d_.raw += last < 0x80 ? char(last) : '?';
    }
    return last;
  }
  const Directive &finish() {
    d_.end = j_;
    return d_;
  }

  void read_field(Field *field, bool numbered) {
    if (at(0) == '*') {
      d_.asWritten = false;
      take(1);
      bool hasNumber = at(0) >= '1' && at(0) <= '9' && at(1) == '$';
      if (hasNumber) {
        field->number = at(0) - '0';
        take(2);
      }
      // Numbered mode: a '*' without a number has no argument and is
      // dropped. Sequential mode: a number after '*' is ignored.
      if (numbered) field->kind = hasNumber ? Field::numberedStar : Field::none;
      else field->kind = Field::star;
      return;
    }
    if (!is_digit(at(0))) return;
    field->kind = Field::literal;
    uint64_t v = 0;
    while (is_digit(at(0))) {
      v = v * 10 + (take(1) - '0');
      if (v > kMaxField) raise_bad_directive("field too wide", finish());
    }
    field->value = unsigned(v);
  }

  void read_length() {
    unichar c = at(0);
    if ((c == 'h' || c == 'l') && at(1) == c) {
      take(2);
      d_.length.assign(2, char(c));
    } else if (is_ascii(c, "hlqLjzt")) {
      d_.length = char(take(1));
    }
  }

  const std::vector<unichar> &f_;
  unsigned j_;
  Directive d_;
};

// The text of a field for the C formatter, its '*' replaced by the value.
// Sequential values follow C (a negative width is a left-aligned field, a
// negative precision none); numbered ones count a negative value as 0.
void append_field(std::string *text, std::string *flags, const Field &f, bool isPrecision, bool numbered,
                  const Directive &d, const int *&starValue) {
  if (f.kind == Field::none) return;
  int64_t v = f.kind == Field::literal ? int64_t(f.value) : int64_t(*starValue++);
  if (f.kind != Field::literal && v < 0) {
    if (numbered) v = 0;
    else if (isPrecision) return;
    else {
      *flags += '-';
      v = -v;
    }
  }
  if (numbered && v > kMaxNumberedStar) v = kMaxNumberedStar;
  if (v > int64_t(kMaxField)) raise_bad_directive("field too wide", d);
  if (isPrecision) *text += '.';
  else if (v == 0) return;  // no width (a written 0 would read as a flag)
  *text += std::to_string(v);
}

std::string c_directive(const Directive &d, const std::vector<int> &stars, bool numbered) {
  if (d.asWritten) return d.raw;
  std::string flags = d.flags, width, precision;
  const int *star = stars.data();
  append_field(&width, &flags, d.width, false, numbered, d, star);
  if (d.hasPrecision) append_field(&precision, &flags, d.precision, true, numbered, d, star);
  return "%" + flags + width + precision + d.length + d.conversion;
}

// The C formatter's output for one directive with its value at `at`.
std::string c_format(const Directive &d, const std::string &text, char *at) {
  char local[256];
  va_list v = at;
  errno = 0;
  int got = vsnprintf(local, sizeof local, text.c_str(), v);
  if (got < 0) KRRaise(KRInvalidArgumentException, KRSTR("*** format directive \"%s\" failed: %s"), d.raw.c_str(), strerror(errno));
  if (size_t(got) < sizeof local) return std::string(local, size_t(got));
  std::string out;
  try {
    out.assign(size_t(got) + 1, '\0');
  } catch (const std::bad_alloc &) {
    raise_out_of_memory(uint64_t(got) + 1);
  }
  v = at;
  vsnprintf(out.data(), out.size(), text.c_str(), v);
  out.resize(size_t(got));
  return out;
}

class Expansion {
 public:
  // `before` is the receiver's text before the format replaced it: what an
  // argument that is the receiver itself stands for.
  Expansion(id receiver, id before) : receiver_(receiver), before_(before) {}

  // Replaces the directive's characters with its expansion, the value at
  // `value` and '*' values from `stars`.
  void expand(const Directive &d, char *value, const std::vector<int> &stars, bool numbered) {
    if (!d.conversion || d.conversion == 'n') return;  // stays as text
    ReleaseOnRaise result(nil);
    if (d.conversion == '@') {
      result.object = describe(*reinterpret_cast<id *>(value));
    } else if (d.conversion == '%') {
      result.object = kr::retain(KRSTR("%"));
    } else {
      std::string bytes = c_format(d, c_directive(d, stars, numbered), value);
      if (insert_into_own_gap(d, bytes)) return;
      result.object = _KRNewStringWithCStringLength(bytes.data(), unsigned(bytes.size()));
    }
    unsigned span = d.end - d.start;
    kr::replaceCharactersInRange_withString_(receiver_, KRMakeRange(unsigned(long(d.start) + delta_), span),
                                             result.object);
    delta_ += long(kr::length(result.object)) - long(span);
  }

 private:
  id describe(id object) {
    if (object == receiver_) object = before_;
    if (!object) return kr::retain(KRSTR("*nil*"));
    if (kr::respondsToSelector_(object, KR_SEL("description"))) return kr::retain(kr::description(object));
    char text[16];
    int n = snprintf(text, sizeof text, "0x%x", unsigned(uintptr_t(object)));
    return _KRNewStringWithCStringLength(text, unsigned(n));
  }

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
    if (uint64_t(L) + n > 0xFFFFFFFFu) raise_out_of_memory(uint64_t(L) + n);
    m->contents = kr::_setRequiredLength_gapPosition_delete_extraRoom_(m->contents, L + n - span, loc, span, YES);
    auto *g = static_cast<KRCStringWithGap *>(m->contents);
    if (n) memcpy(g->bytes + g->gapBegin, bytes.data(), n);
    g->gapBegin += n;
    g->numBytes += n;
    delta_ += long(n) - long(span);
    return true;
  }

  id receiver_;
  id before_;
  long delta_ = 0;  // receiver position minus format position
};

// The values of a directive's '*' fields, read from `at` (sequential) or
// from the numbered arguments' positions.
std::vector<int> star_values(const Directive &d, char *const *numberedAt, char **sequential) {
  std::vector<int> values;
  for (const Field *f : {&d.width, &d.precision}) {
    if (f->kind == Field::star) {
      values.push_back(*reinterpret_cast<int *>(*sequential));
      *sequential += 4;
    } else if (f->kind == Field::numberedStar) {
      values.push_back(*reinterpret_cast<int *>(numberedAt[f->number]));
    }
  }
  return values;
}

void expand_numbered(Expansion &x, const std::vector<Directive> &ds, char *base) {
  unsigned highest = 0;
  unsigned sizes[kMaxArgumentNumber + 1];
  bool sized[kMaxArgumentNumber + 1] = {};
  for (const Directive &d : ds) {
    if (d.number && !sized[d.number]) {
      sizes[d.number] = argument_size(d);
      sized[d.number] = true;
    }
    if (d.number > highest) highest = d.number;
    for (const Field *f : {&d.width, &d.precision})
      if (f->kind == Field::numberedStar && f->number > highest) highest = f->number;
  }
  // A number used by no directive, or only for a '*', is a 32-bit integer.
  char *at[kMaxArgumentNumber + 1] = {};
  char *p = base;
  for (unsigned k = 1; k <= highest; k++) {
    at[k] = p;
    p += sized[k] ? sizes[k] : 4;
  }
  for (const Directive &d : ds) {
    if (d.conversion == '%') {
      x.expand(d, base, {}, true);
      continue;
    }
    if (!d.number) continue;  // no argument of its own in numbered mode: stays as text
    x.expand(d, at[d.number], star_values(d, at, nullptr), true);
  }
}

// The receiver's text before the expansion, kept for the expansion's length
// (an empty receiver, such as a new string, needs no copy).
struct TextBefore {
  id text;
  explicit TextBefore(id receiver) : text(kr::length(receiver) ? kr::copy(receiver) : _KREmptyString) {}
  ~TextBefore() { kr::release(text); }
  TextBefore(const TextBefore &) = delete;
  TextBefore &operator=(const TextBefore &) = delete;
};

}  // namespace

void _KRExpandFormatInPlace(id receiver, id format, va_list arguments) {
  unsigned n = kr::length(format);
  if (!fits_in_memory(n, 2)) raise_out_of_memory(uint64_t(n) * 2);
  std::vector<unichar> f;
  try {
    f.resize(n);
  } catch (const std::bad_alloc &) {
    raise_out_of_memory(uint64_t(n) * 2);
  }
  if (n) kr::getCharacters_range_(format, f.data(), KRMakeRange(0, n));
  TextBefore before(receiver);
  kr::setString_(receiver, format);

  Expansion x(receiver, before.text);
  char *ap = arguments;
  bool first = true, numbered = false;
  std::vector<Directive> collected;
  for (unsigned i = 0; i < n;) {
    if (f[i] != '%' || i + 1 == n) {
      i++;
      continue;
    }
    Directive d = DirectiveReader(f, i).read(&numbered, first);
    first = false;
    i = d.end;
    if (numbered) {
      if (d.conversion) collected.push_back(std::move(d));
      continue;
    }
    if (!d.conversion) continue;  // cut short by the end of the format: text, no argument
    std::vector<int> stars = star_values(d, nullptr, &ap);
    x.expand(d, ap, stars, false);
    ap += argument_size(d);
  }
  if (numbered) expand_numbered(x, collected, arguments);
}
