// Selector and class names, sizes and alignments of encoded types (i386:
// 8-byte values align to 4), bitfield runs, C-string elements.
#include "ondrel/data/KRRuntimeUtilities.h"

#include <string.h>

#include "ondrel/data/KRData.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "platform/kx/KXHashTable.h"

namespace kr_types {

// Reads decimal digits and leaves *p on the first other character; no digits gives 0. Checking
// after each digit keeps n at or below 4294967295 before the next multiplication, so the 64-bit
// value cannot wrap.
unsigned parse_count(const char **p, const char *whole) {
  uint64_t n = 0;
  while (**p >= '0' && **p <= '9') {
    n = n * 10 + unsigned(**p - '0');
    if (n > 0xFFFFFFFFu) KRRaise(KRInvalidArgumentException, KRSTR("*** count out of range in type %s"), whole);
    (*p)++;
  }
  return unsigned(n);
}

}  // namespace kr_types

using namespace kr_types;

namespace {

// Type strings can come from archives: nesting is bounded so that a
// hostile string cannot exhaust the stack.
constexpr unsigned kDeepestNesting = 500;

[[noreturn]] void raise_too_large(const char *type) {
  KRRaise(KRInvalidArgumentException, KRSTR("*** type larger than 4294967295 bytes: %s"), type);
}
unsigned checked_size(uint64_t n, const char *type) {
  if (n > 0xFFFFFFFFu) raise_too_large(type);
  return unsigned(n);
}

// Walks a type string by recursive descent: one() reads a single type and calls the members below
// for brackets, which call it again for their contents. `depth` counts the one() calls now open.
struct Sizer {
  unsigned depth = 0;

  void one(const char **type, unsigned *size, unsigned *align) {
    unsigned s = 0, a = 0;
    // Parsing moves a local pointer and *type is stored at the end, so a raise leaves the caller's
    // cursor where it was.
    const char *p = *type;
    while (is_qualifier(*p)) p++;
    const char *start = p;
    char c = *p;
    if (c) p++;
    if (++depth > kDeepestNesting) KRRaise(KRInvalidArgumentException, KRSTR("*** type nested too deeply: %s"), start);
    switch (c) {
      case 'c': case 'C': case '$': s = a = 1; break;
      case 's': case 'S': s = a = 2; break;
      case 'i': case 'I': case 'l': case 'L': case 'f': case '@': case '#': case ':': case '*': case '%':
        s = a = 4;
        break;
      case 'q': case 'Q': case 'd': s = 8, a = 4; break;
      case '^':
        // The pointed-to type is read only to get past it. Asking for neither size nor alignment
        // lets an opaque structure through, so "^{Foo}" gives 4 / 4 instead of raising.
        one(&p, nullptr, nullptr);
        s = a = 4;
        break;
      case '[': array(start, &p, &s, &a); break;
      case '{': structure(start, &p, size || align, &s, &a); break;
      case '(': union_(start, &p, &s, &a); break;
      case 'b':  // outside a structure a bitfield has no size
        parse_count(&p, start);
        break;
      default: break;
    }
    depth--;
    *type = p;
    if (size) *size = s;
    if (align) *align = a;
  }

  // Sizeless elements give 0 without a division.
  void array(const char *start, const char **p, unsigned *s, unsigned *a) {
    unsigned n = parse_count(p, start);
    // In "[3{?=sc}]" the element is 3 bytes rounded up to 4 by its alignment of 2, so the array
    // takes 12 bytes with alignment 2.
    unsigned es = 0, ea = 0;
    one(p, &es, &ea);
    if (**p != ']') KRRaise(KRGenericException, KRSTR("badly formed array description"));
    (*p)++;
    *s = checked_size(uint64_t(n) * round_to(es, ea), start);
    *a = ea;
  }

  void structure(const char *start, const char **p, bool wanted, unsigned *s, unsigned *a) {
    while (**p && **p != '=' && **p != '}') (*p)++;
    // A name closed without '=' has no field list. When no size is wanted it is just stepped over
    // and gives 0 / 0.
    if (**p == '}') {
      (*p)++;
      if (wanted)
        KRRaise(KRObjCInadequateRuntimeInformation,
                KRSTR("can't determine size of struct/union: %s (forward use?)"), start);
      return;
    }
    if (!**p)
      KRRaise(KRInternalInconsistencyException, KRSTR("can't determine size of struct/union: %s (parsing error)"),
              start);
    (*p)++;
    uint64_t offset = 0;
    // Starting at 1 keeps the final rounding from dividing by zero: "{?=}" gives 0 / 1. In
    // "{?=csc}" the fields land at 0, 2 and 4, and the end, 5, is rounded up to 6.
    unsigned structAlign = 1;
    while (**p && **p != '}') {
      unsigned fs = 0, fa = 0;
      if (**p == 'b') {
        // The offset goes in unrounded because a run may share a 32-bit unit with the fields
        // before it: in "{?=cb3}" the bits start at bit 8, the run takes 1 byte and the structure
        // 4.
        fs = layout_bitfields(p, unsigned(offset), [](BitField) {});
        fa = 4;
      } else {
        one(p, &fs, &fa);
        offset = round_to(checked_size(offset, start), fa);
      }
      offset = checked_size(offset + fs, start);
      if (fa > structAlign) structAlign = fa;
    }
    if (**p) (*p)++;
    *s = checked_size((offset + structAlign - 1) / structAlign * structAlign, start);
    *a = structAlign;
  }

  void union_(const char *start, const char **p, unsigned *s, unsigned *a) {
    while (**p && **p != ')') {
      unsigned ms = 0, ma = 0;
      if (**p == 'b') ms = layout_bitfields(p, 0, [](BitField) {}), ma = 4;
      else one(p, &ms, &ma);
      if (ms > *s) *s = ms;
      if (ma > *a) *a = ma;
    }
    if (**p) (*p)++;
    (void)start;
  }
};

}  // namespace

extern "C" {

void _KRSizeAndAlign(const char **type, unsigned *size, unsigned *align) {
  Sizer sizer;
  sizer.one(type, size, align);
}

// The size depends on where the run starts: "b31" takes 4 bytes at offset 0, but at offset 1 only
// 24 bits of the unit are left, so the field moves to bit 32 and the run takes 7.
unsigned getBitfieldSizeAndAdvance(const char **type, unsigned *align, unsigned offset) {
  if (align) *align = 4;
  return layout_bitfields(type, offset, [](BitField) {});
}
unsigned getBitfieldSize(const char *type, unsigned *align, unsigned offset) {
  return getBitfieldSizeAndAdvance(&type, align, offset);
}

id KRStringFromSelector(SEL selector) { return selector ? KRStringWithCString(sel_getName(selector)) : nil; }
SEL KRSelectorFromString(id name) { return name ? sel_getUid(kr::cString(name)) : nullptr; }
Class KRClassFromString(id name) { return name ? objc_getClass(kr::cString(name)) : Nil; }
id KRStringFromClass(Class cls) { return cls ? KRStringWithCString(cls->name) : nil; }

void _KXEncodeCharStar(id data, const char *string) {
  if (!string) {
    kr::appendBytes_length_(data, "N", 1u);
    return;
  }
  size_t n = strlen(string) + 1;
  // The 5 leaves room for the flag and the length word, so the size of the whole element fits in
  // 32 bits. "ab" becomes 'Y', the length 3 and three bytes, 8 in all.
  if (n > 0xFFFFFFFFu - 5) KRRaise(KRInvalidArgumentException, KRSTR("*** C string too long to encode"));
  unsigned length = unsigned(n);
  kr::appendBytes_length_(data, "Y", 1u);
  kr::appendBytes_length_(data, &length, 4u);
  kr::appendBytes_length_(data, string, length);
}

// The length and the terminating zero are checked against the bytes that
// remain before the string is handed out; on failure the cursor stays.
const char *_KXDecodeCharStar(id data, unsigned *cursor) {
  unsigned total = kr::length(data), at = *cursor;
  auto *bytes = static_cast<const char *>(kr::bytes(data));
  auto out_of_range = [&](unsigned want) {
    KRRaise(KRRangeException, KRSTR("*** _KXDecodeCharStar: %u bytes at %u out of range (length %u)"), want, at,
            total);
  };
  if (at >= total) out_of_range(1);
  char flag = bytes[at];
  if (flag == 'N') {
    *cursor = at + 1;
    return nullptr;
  }
  if (flag != 'Y') KRRaise(KRGenericException, KRSTR("error in decoding boolean"));
  // `at` is below `total` here, so the subtraction cannot wrap.
  if (total - at - 1 < 4) out_of_range(5);
  unsigned length;
  memcpy(&length, bytes + at + 1, 4);
  // Zero is refused because even an empty string stores its terminating zero; with length 0 the
  // check below would look at the length word instead.
  if (length == 0 || length > total - at - 5) out_of_range(length);
  if (bytes[at + 5 + length - 1] != '\0')
    KRRaise(KRRangeException, KRSTR("*** _KXDecodeCharStar: string at %u has no terminating zero in range"), at);
  *cursor = at + 5 + length;
  return bytes + at + 5;
}

const char *_KXDecodeUniqueString(id data, unsigned *cursor) {
  const char *s = _KXDecodeCharStar(data, cursor);
  return s ? KXUniqueString(s) : nullptr;
}

}  // extern "C"
