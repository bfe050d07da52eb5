/*
 * Turns the bytes of a typed stream archive into an indented text listing. Dumper reads the
 * header, then root items until no bytes remain. Type strings found in the archive drive value,
 * which recurses through objects, classes, arrays and structures while one reader cursor moves
 * forward. New strings and pointers are numbered as they are met, so later back references can be
 * resolved. Malformed input ends the run with an ArchiveDumpError, and no partial listing is
 * returned.
 */
#include "ArchiveDump.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "platform/kx/KXTypedItems.h"

namespace {

// Recursion follows the archive's own contents, so this bounds the stack. Objects, classes, values
// and type layouts each count as a level: an object reached through '@' takes two, one in value
// and one in object_item.
constexpr unsigned kMaximumNesting = 2000;

// Objects, classes and C strings draw their labels from one common sequence, so the kind is stored
// to check back references.
enum class Kind { Object, Class, CString };

std::string format(const char *f, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts the result at 511 characters and ends it with a zero, so a longer text comes back
// shortened.
std::string format(const char *f, ...) {
  char text[512];
  va_list ap;
  va_start(ap, f);
  vsnprintf(text, sizeof text, f, ap);
  va_end(ap);
  return text;
}

// Installed as the reader's fail hook. Both paths throw, so a failed read unwinds through the
// nested calls and none of them has to test for it.
void throw_failure(KXItemReader *r, KXItemFailure failure, unsigned size) {
  // The unarchiver's own texts for the same failures.
  (void)size;
  if (failure == KX_ITEM_AT_END) throw ArchiveDumpError(format("*** End of archive encountered prematurely at %u", r->cursor));
  throw ArchiveDumpError(format("*** -[KRData getBytes:range:] outside range: %u (length=%u)", r->cursor, r->length));
}

std::string quoted(const std::string &s) {
  // Octal escapes have a fixed three digits, so a line feed followed by "1" reads as \0121 without
  // ambiguity.
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += char(c);
    else if (c >= 0x20 && c < 0x7F) out += char(c);
    else out += format("\\%03o", c);
  }
  return out + "\"";
}

class Dumper {
 public:
  explicit Dumper(const std::string &bytes) {
    // The reader points into the caller's string without copying it, so the string must outlive
    // the Dumper.
    r_.bytes = reinterpret_cast<const unsigned char *>(bytes.data());
    r_.length = unsigned(bytes.size());
    r_.fail = throw_failure;
  }

  std::string run() {
    header();
    while (r_.remaining()) {
      // The root is read with -decodeObject, which in version 3 has no
      // type string before the object.
      if (version_ == 3) object_item(0);
      else typed_values(0);
    }
    return out_;
  }

 private:
  KXItemReader r_;
  std::string out_;
  // Strings in order of first appearance; a back reference is the index here plus
  // KXTypedStreamFirstLabel.
  std::vector<std::string> strings_;
  std::vector<Kind> pointers_;
  // Replaced by the header's first byte; version 3 changes how objects are read.
  int version_ = 4;
  unsigned depth_ = 0;

  void line(unsigned level, const std::string &text) { out_ += std::string(2 * level, ' ') + text + "\n"; }
  static std::string label(size_t index) { return format("#%d", int(index) + KXTypedStreamFirstLabel); }

  void header() {
    unsigned char v = r_.byte();
    if (v != 3 && v != 4) throw ArchiveDumpError(format("format byte %u is not a typed stream", v));
    version_ = v;
    std::string signature = plain_string(r_.byte());
    // The signature's spelling tells the byte order. swap has to be set before the integer that
    // follows is read in the line call below.
    if (signature == KXTypedStreamSwappedSignature) r_.swap = true;
    else if (signature != KXTypedStreamSignature) throw ArchiveDumpError("signature " + quoted(signature) + " is not a typed stream");
    line(0, format("header %d %s %d", v, quoted(signature).c_str(), r_.integer_item()));
  }

  std::string plain_string(unsigned char first) {
    int n = r_.integer_after(first);
    // The length is checked before the string is allocated, and the negative case comes first
    // because the cast would turn it into a huge count.
    if (n < 0 || unsigned(n) > r_.remaining())
      throw ArchiveDumpError(format("length %d at byte %u exceeds the archive", n, r_.cursor));
    std::string s(size_t(n), '\0');
    r_.raw(s.data(), unsigned(n));
    return s;
  }

  // A shared string; `present` is false for null.
  std::string shared_string(bool *present) {
    unsigned char first = r_.byte();
    *present = first != KX_TS_NULL;
    if (!*present) return "";
    if (first == KX_TS_NEW) {
      // A new string takes the next index as soon as it is read, so the numbering depends on
      // reading strings in archive order, even those that are not listed.
      strings_.push_back(plain_string(r_.byte()));
      return strings_.back();
    }
    // The subtraction is done in long long so that an extreme label from the archive cannot
    // overflow before the range check.
    long long index = (long long)(r_.integer_after(first)) - KXTypedStreamFirstLabel;
    if (index < 0 || size_t(index) >= strings_.size())
      throw ArchiveDumpError("*** Incorrect archive");
    return strings_[size_t(index)];
  }

  struct Pointer {
    enum { Null, Known, New } state;
    size_t index;
  };
  Pointer shared_pointer(Kind kind, const char *what) {
    unsigned char first = r_.byte();
    if (first == KX_TS_NULL) return {Pointer::Null, 0};
    if (first == KX_TS_NEW) {
      // The label is assigned before the contents are read, so an object can refer to itself from
      // inside. If an object gets index 0, its new class gets index 1.
      pointers_.push_back(kind);
      return {Pointer::New, pointers_.size() - 1};
    }
    long long index = (long long)(r_.integer_after(first)) - KXTypedStreamFirstLabel;
    // A label of another kind is refused as well: an object position cannot refer to a class.
    if (index < 0 || size_t(index) >= pointers_.size() || pointers_[size_t(index)] != kind)
      throw ArchiveDumpError(format("label %lld at byte %u is not a known %s", index + KXTypedStreamFirstLabel, r_.cursor, what));
    return {Pointer::Known, size_t(index)};
  }

  struct Nesting {
    // When this throws, the destructor does not run and depth_ stays raised, which does not matter
    // because the exception ends the dump.
    explicit Nesting(Dumper *d) : d_(d) {
      if (++d_->depth_ > kMaximumNesting) throw ArchiveDumpError("archive nested too deeply");
    }
    ~Nesting() { d_->depth_--; }
    Dumper *d_;
  };

  void typed_values(unsigned level) {
    bool present;
    std::string types = shared_string(&present);
    if (!present) throw ArchiveDumpError(format("missing type string at byte %u", r_.cursor));
    line(level, "types " + quoted(types));
    // types is a local copy, so p stays valid while nested values add to strings_. One type string
    // may describe several values: "ic" makes value run twice, each call returning where the next
    // type starts.
    const char *p = types.c_str();
    while (*p) p = value(p, level + 1);
  }

  void class_item(unsigned level) {
    Nesting n(this);
    Pointer p = shared_pointer(Kind::Class, "class");
    if (p.state == Pointer::Null) return;
    if (p.state == Pointer::Known) return line(level, "class ->" + label(p.index));
    bool present;
    // Name and version are read in separate statements because the order in which function
    // arguments are evaluated is not fixed, and the archive has them in this order.
    std::string name = shared_string(&present);
    int version = r_.integer_item();
    line(level, format("class %s version %d %s", present ? name.c_str() : "(null)", version, label(p.index).c_str()));
    // The superclass follows in the same form, so the chain climbs until a null or an already
    // known class ends it.
    class_item(level + 1);
  }

  void object_item(unsigned level) {
    Nesting n(this);
    Pointer p = shared_pointer(Kind::Object, "object");
    if (p.state == Pointer::Null) return line(level, "object nil");
    if (p.state == Pointer::Known) return line(level, "object ->" + label(p.index));
    line(level, "object " + label(p.index));
    class_item(level + 1);
    // Version 3 has one more integer after the class; it must be consumed, though it is not
    // listed, or the items after it would be misread.
    if (version_ == 3) r_.integer_item();
    while (r_.peek() != KX_TS_END_OBJECT) {
      if (bare_object_follows()) object_item(level + 1);
      else typed_values(level + 1);
    }
    r_.byte();
  }

  // Version 3 writes an object decoded with -decodeObject without a type
  // string. Inside an object it is told apart where its first bytes cannot
  // open a type string: null (a type string never is), or a new item whose
  // next byte is no string length (a new, null or back-referenced class).
  // Every such stream would otherwise be refused; a back reference to an
  // object still reads as a type string.
  bool bare_object_follows() {
    if (version_ != 3) return false;
    unsigned char first = r_.peek();
    if (first == KX_TS_NULL) return true;
    if (first != KX_TS_NEW) return false;
    // Looking ahead on a copy leaves the real cursor where it was. The copy carries the same fail
    // hook, so a failure it reports throws here too.
    KXItemReader ahead = r_;
    ahead.byte();
    unsigned char second = ahead.byte();
    return second == KX_TS_NEW || second == KX_TS_NULL || ahead.integer_after(second) < 0;
  }

  static const char *skip_name(const char *p) {
    const char *q = p;
    while (isalnum(static_cast<unsigned char>(*q)) || *q == '_' || *q == '?') q++;
    // Without '=' the characters were field types and not a name, so "{ii}" starts again at the
    // first i, while "{?=ii}" continues after the sign.
    return *q == '=' ? q + 1 : p;
  }

  // Prints one value of the type at `p`; answers the end of the type.
  const char *value(const char *p, unsigned level) {
    Nesting n(this);
    char t = *p;
    switch (t) {
      case 'c': case 'C': line(level, format("%c 0x%02x", t, r_.byte())); return p + 1;
      case 's': case 'S': line(level, format("%c %d", t, r_.short_item())); return p + 1;
      case 'i': case 'I': case 'l': case 'L': line(level, format("%c %d", t, r_.integer_item())); return p + 1;
      case 'f': line(level, format("f %.9g", r_.float_item())); return p + 1;
      case 'd': line(level, format("d %.17g", r_.double_item())); return p + 1;
      case '@': object_item(level); return p + 1;
      case '#': class_item(level); return p + 1;
      case '!': return p + 1;
      case '%': case ':': {
        bool present;
        std::string s = shared_string(&present);
        line(level, format("%c %s", t, present ? quoted(s).c_str() : "nil"));
        return p + 1;
      }
      case '*': {
        // A C string is shared twice over: the pointer has its own label, and a new pointer is
        // followed by a shared string that may itself be a back reference.
        Pointer ptr = shared_pointer(Kind::CString, "C string");
        if (ptr.state == Pointer::Null) line(level, "* nil");
        else if (ptr.state == Pointer::Known) line(level, "* ->" + label(ptr.index));
        else {
          bool present;
          std::string s = shared_string(&present);
          line(level, "* " + label(ptr.index) + " " + quoted(s));
        }
        return p + 1;
      }
      case '[': return array(p, level);
      case '{': case '(': return aggregate(p, level);
    }
    // A type string that ends too early arrives here with a zero character, shown as '?' because a
    // zero would cut the message short.
    throw ArchiveDumpError(format("unknown type descriptor '%c'", t ? t : '?'));
  }

  const char *array(const char *p, unsigned level) {
    const char *start = p++;
    unsigned count = 0;
    while (*p >= '0' && *p <= '9') count = count * 10 + unsigned(*p++ - '0');
    if (p[0] == 'c' && p[1] == ']') {  // char arrays: the bytes in one line
      // A count beyond the remaining bytes does not set the size of the allocation; raw is still
      // asked for the full count.
      std::string bytes(count <= r_.remaining() ? count : r_.remaining() + 1, '\0');
      r_.raw(bytes.data(), count);
      line(level, format("%.*s %s", int(p + 2 - start), start, quoted(bytes).c_str()));
      return p + 2;
    }
    line(level, std::string(start, strchr(start, ']') ? strchr(start, ']') + 1 : start + strlen(start)));
    const char *element = p, *end = p;
    // With no elements value never runs, so the end of the element type is found from its layout.
    if (count == 0) end = skip_type(p);
    for (unsigned i = 0; i < count; i++) {
      // Both marks are needed: an element of type "[0i]" reads no bytes but still lists a line, so
      // it must be repeated.
      unsigned cursor = r_.cursor;
      size_t listed = out_.size();
      end = value(element, level + 1);
      // An element that reads and lists nothing ('!') would only repeat.
      if (r_.cursor == cursor && out_.size() == listed) break;
    }
    if (*end != ']') throw ArchiveDumpError("missing ']' in type descriptor");
    return end + 1;
  }

  struct Layout {
    unsigned size, align;
  };
  static unsigned round_up(unsigned n, unsigned a) { return (n + a - 1) / a * a; }

  // The archiver's size and alignment of the type at `p`; `*end` gets the
  // character after it.
  Layout layout(const char *p, const char **end) {
    Nesting n(this);
    switch (*p) {
      case '[': {
        p++;
        unsigned count = 0;
        while (*p >= '0' && *p <= '9') count = count * 10 + unsigned(*p++ - '0');
        Layout e = layout(p, &p);
        if (*p != ']') throw ArchiveDumpError("missing ']' in type descriptor");
        *end = p + 1;
        return {round_up(count * e.size, e.align), e.align};
      }
      case '{': case '(': {
        bool is_union = *p == '(';
        char close = is_union ? ')' : '}';
        p = skip_name(p + 1);
        unsigned size = 0, align = 1;
        while (*p != close) {
          Layout f = layout(p, &p);
          align = f.align > align ? f.align : align;
          // Structure fields are padded to their alignment, while a union takes its largest
          // member. For "{cis}" the size goes 1, 8, 10 and is finally rounded up to 12.
          size = is_union ? (f.size > size ? f.size : size) : round_up(size, f.align) + f.size;
        }
        *end = p + 1;
        return {round_up(size, align), align};
      }
      case 'c': case 'C': *end = p + 1; return {1, 1};
      case 's': case 'S': *end = p + 1; return {2, 2};
      // A double is aligned to 4 here, so "{id}" takes 12 bytes and not 16.
      case 'd': *end = p + 1; return {8, 4};
      default:
        // strchr also finds the terminating zero, so the end of the string is tested first. This
        // is also what stops the loop over an unclosed structure.
        if (!*p || !strchr("iIlLf@#!%:*", *p)) throw ArchiveDumpError(format("unknown type descriptor '%c'", *p ? *p : '?'));
        *end = p + 1;
        return {4, 4};
    }
  }
  const char *skip_type(const char *p) {
    const char *end;
    layout(p, &end);
    return end;
  }

  // Structures field by field; unions as their bytes.
  const char *aggregate(const char *p, unsigned level) {
    const char *end;
    // Measuring first finds the closing bracket and refuses malformed types before any byte of the
    // value is read.
    Layout l = layout(p, &end);
    if (*p == '(') {
      // Which member of a union was stored is not known here, so its full padded size is read as
      // raw bytes. As for char arrays, an excessive size does not set the allocation.
      std::string bytes(l.size <= r_.remaining() ? l.size : r_.remaining() + 1, '\0');
      r_.raw(bytes.data(), l.size);
      line(level, std::string(p, end) + " " + quoted(bytes));
      return end;
    }
    line(level, std::string(p, end));
    p = skip_name(p + 1);
    while (*p != '}') p = value(p, level + 1);
    return p + 1;
  }
};

}  // namespace

std::string dump_archive(const std::string &bytes) { return Dumper(bytes).run(); }
