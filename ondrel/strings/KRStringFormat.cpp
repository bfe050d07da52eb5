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
#include <limits.h>
#include <stdio.h>

#include <new>
#include <string>
#include <string_view>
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

// A plain loop rather than strchr: with the set a literal, the compiler
// turns it into a few comparisons.
inline bool is_ascii(unichar c, const char *set) {
  for (; *set; set++)
    if (c == unichar(*set)) return true;
  return false;
}
bool is_digit(unichar c) { return c >= '0' && c <= '9'; }

// A width or a precision.
struct Field {
  enum Kind { none, literal, star, numberedStar } kind = none;
  unsigned value = 0;   // literal
  unsigned number = 0;  // numberedStar
};

// A directive refers to its characters in the format by position, so that
// reading one builds no text: only messages and rewritten directives do.
struct Directive {
  const unichar *format = nullptr;
  unsigned start = 0, end = 0;            // span in the format
  unsigned flagsStart = 0, flagsEnd = 0;  // span of the flag characters
  Field width, precision;
  bool hasPrecision = false;
  char length[3] = {};  // "", "h", "hh", "l", "ll", "q", "L", "j", "z", "t"
  char conversion = 0;  // 0: the format ended before the conversion
  unsigned number = 0;  // numbered argument of the value
  bool asWritten = true;  // no '*' and no number: the characters are the C directive

  // The directive's characters, '?' for any outside ASCII.
  void append_raw_to(std::string *text) const {
    for (unsigned k = start; k < end; k++) *text += format[k] < 0x80 ? char(format[k]) : '?';
  }
  std::string raw() const {
    std::string text;
    append_raw_to(&text);
    return text;
  }
  bool plain() const {
    return asWritten && flagsStart == flagsEnd && width.kind == Field::none && !hasPrecision && !length[0];
  }
};

[[noreturn]] void raise_bad_directive(const char *what, const Directive &d) {
  KRRaise(KRInvalidArgumentException, KRSTR("*** %s in format directive \"%s\""), what, d.raw().c_str());
}

// Which lengths go with which conversions; the kind of each argument.
enum class Kind { none, int32, int64, pointer, real, longReal };

Kind kind_of(const Directive &d) {
  std::string_view l = d.length;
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
  std::string_view l = d.length;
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
  DirectiveReader(const unichar *f, unsigned n, unsigned i) : f_(f), n_(n), j_(i + 1) {
    d_.format = f;
    d_.start = i;
  }

  Directive read(bool *numbered, bool first) {
    if (at(0) >= '1' && at(0) <= '9' && at(1) == '$') {
      d_.number = at(0) - '0';
      d_.asWritten = false;
      take(2);
    }
    if (first) *numbered = d_.number != 0;
    if (!*numbered) d_.number = 0;  // ignored in sequential mode
    d_.flagsStart = j_;
    while (is_ascii(at(0), "-+ #0'")) take(1);
    d_.flagsEnd = j_;
    read_field(&d_.width, *numbered);
    if (at(0) == '.') {
      take(1);
      d_.hasPrecision = true;
      read_field(&d_.precision, *numbered);
      if (d_.precision.kind == Field::none) d_.precision.kind = Field::literal;  // "." alone is 0
    }
    read_length();
    if (j_ < n_) {
      unichar c = take(1);
      if (!is_ascii(c, "diouxXcseEfFgGaApn@%")) raise_bad_directive("unknown conversion", finish());
      d_.conversion = char(c);
      if (!length_fits(d_)) raise_bad_directive("length modifier not allowed", finish());
    }
    return finish();
  }

 private:
  unichar at(unsigned k) const { return j_ + k < n_ ? f_[j_ + k] : 0; }
  unichar take(unsigned k) {
    unichar last = 0;
    for (; k && j_ < n_; k--) last = f_[j_++];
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
      d_.length[0] = d_.length[1] = char(c);
    } else if (is_ascii(c, "hlqLjzt")) {
      d_.length[0] = char(take(1));
    }
  }

  const unichar *f_;
  unsigned n_;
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

// The values of a directive's '*' fields, in order.
struct Stars {
  int values[2];
  unsigned count = 0;
};

// The C directive for `d` into `out` (cleared first), its '*' fields
// replaced by their values.
void c_directive(const Directive &d, const Stars &stars, bool numbered, std::string *out) {
  out->clear();
  if (d.asWritten) return d.append_raw_to(out);
  std::string flags, width, precision;
  for (unsigned k = d.flagsStart; k < d.flagsEnd; k++) flags += char(d.format[k]);
  const int *star = stars.values;
  append_field(&width, &flags, d.width, false, numbered, d, star);
  if (d.hasPrecision) append_field(&precision, &flags, d.precision, true, numbered, d, star);
  *out += '%';
  *out += flags;
  *out += width;
  *out += precision;
  *out += d.length;
  *out += d.conversion;
}

// Room for one directive's output; longer output spills to the heap.
struct OutputBuffer {
  char local[256];
  std::string spill;
};

// The C formatter's output for the directive `text` with its value at `at`.
std::string_view c_format(const Directive &d, const std::string &text, char *at, OutputBuffer *out) {
  va_list v = at;
  errno = 0;
  int got = vsnprintf(out->local, sizeof out->local, text.c_str(), v);
  if (got < 0) KRRaise(KRInvalidArgumentException, KRSTR("*** format directive \"%s\" failed: %s"), d.raw().c_str(), strerror(errno));
  if (size_t(got) < sizeof out->local) return {out->local, size_t(got)};
  try {
    out->spill.assign(size_t(got) + 1, '\0');
  } catch (const std::bad_alloc &) {
    raise_out_of_memory(uint64_t(got) + 1);
  }
  v = at;
  vsnprintf(out->spill.data(), out->spill.size(), text.c_str(), v);
  out->spill.resize(size_t(got));
  return out->spill;
}

std::string_view decimal_text(int value, OutputBuffer *out) {
  char *end = out->local + sizeof out->local, *p = end;
  unsigned u = value < 0 ? 0u - unsigned(value) : unsigned(value);
  do {
    *--p = char('0' + u % 10);
    u /= 10;
  } while (u);
  if (value < 0) *--p = '-';
  return {p, size_t(end - p)};
}

// The commonest directives, plain "%d", "%i" and "%s" (no flags, fields or
// length), written without the C formatter, whose output for them is the
// decimal text or the bytes themselves. A null string, and one too long
// for the formatter to report, are left to it.
bool plain_output(const Directive &d, char *value, OutputBuffer *out, std::string_view *bytes) {
  if (!d.plain()) return false;
  if (d.conversion == 'd' || d.conversion == 'i') {
    *bytes = decimal_text(*reinterpret_cast<int *>(value), out);
    return true;
  }
  if (d.conversion != 's') return false;
  const char *text = *reinterpret_cast<const char **>(value);
  if (!text) return false;
  size_t n = strlen(text);
  if (n > size_t(INT_MAX)) return false;
  *bytes = {text, n};
  return true;
}

class Expansion {
 public:
  // `before` is the receiver's text before the format replaced it: what an
  // argument that is the receiver itself stands for.
  Expansion(id receiver, id before) : receiver_(receiver), before_(before) {}

  // Replaces the directive's characters with its expansion, the value at
  // `value` and '*' values from `stars`.
  void expand(const Directive &d, char *value, const Stars &stars, bool numbered) {
    if (!d.conversion || d.conversion == 'n') return;  // stays as text
    ReleaseOnRaise result(nil);
    if (d.conversion == '@') {
      result.object = describe(*reinterpret_cast<id *>(value));
    } else if (d.conversion == '%') {
      result.object = kr::retain(KRSTR("%"));
    } else {
      std::string_view bytes;
      if (!plain_output(d, value, &output_, &bytes)) {
        c_directive(d, stars, numbered, &directive_);
        bytes = c_format(d, directive_, value, &output_);
      }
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
  bool insert_into_own_gap(const Directive &d, std::string_view bytes) {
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
  std::string directive_;  // the C directive being formatted, reused
  OutputBuffer output_;
};

// The values of a directive's '*' fields, read from `at` (sequential) or
// from the numbered arguments' positions.
Stars star_values(const Directive &d, char *const *numberedAt, char **sequential) {
  Stars stars;
  for (const Field *f : {&d.width, &d.precision}) {
    if (f->kind == Field::star) {
      stars.values[stars.count++] = *reinterpret_cast<int *>(*sequential);
      *sequential += 4;
    } else if (f->kind == Field::numberedStar) {
      stars.values[stars.count++] = *reinterpret_cast<int *>(numberedAt[f->number]);
    }
  }
  return stars;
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
      x.expand(d, base, Stars(), true);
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
  // Most formats are short: their characters stay on the stack.
  unichar local[128];
  std::vector<unichar> heap;
  unichar *f = local;
  if (n > std::size(local)) {
    try {
      heap.resize(n);
    } catch (const std::bad_alloc &) {
      raise_out_of_memory(uint64_t(n) * 2);
    }
    f = heap.data();
  }
  if (n) kr::getCharacters_range_(format, f, KRMakeRange(0, n));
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
    Directive d = DirectiveReader(f, n, i).read(&numbered, first);
    first = false;
    i = d.end;
    if (numbered) {
      if (d.conversion) collected.push_back(std::move(d));
      continue;
    }
    if (!d.conversion) continue;  // cut short by the end of the format: text, no argument
    Stars stars = star_values(d, nullptr, &ap);
    x.expand(d, ap, stars, false);
    ap += argument_size(d);
  }
  if (numbered) expand_numbered(x, collected, arguments);
}
