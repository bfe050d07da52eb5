// Any value described by a type encoding, written into a data object and
// read back: scalars in machine byte order (8-byte values as their second
// word, then their first), C strings, selectors and classes as C-string
// elements, objects through the caller's context, pointers followed at the
// outermost level only, structures field by field (bitfields as 4-byte
// words), arrays element by element.
//
// One walker serves both directions so that the two stay mirror images;
// field offsets are counted from the start of the enclosing structure, as
// the size computation counts them. Reading checks every length against
// the bytes that remain before copying, and leaves the caller's cursor
// where it was when it raises.
#include <string.h>

#include <string>

#include "ondrel/data/KRData.h"
#include "ondrel/data/KRRuntimeUtilities.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "platform/kx/KXHashTable.h"

using namespace kr_types;

namespace {

constexpr unsigned kDeepestNesting = 500;

// The 32-bit word a bitfield is read from or written to; wider fields keep
// only their low 32 bits.
unsigned covering_bytes(const BitField &f) { return unsigned((f.bit % 8 + (f.width < 32 ? f.width : 32) + 7) / 8); }
uint64_t field_mask(const BitField &f) { return f.width >= 32 ? 0xFFFFFFFFull : (1ull << f.width) - 1; }

unsigned extract_field_elmt(const char *structure, const BitField &f) {
  uint64_t word = 0;
  memcpy(&word, structure + f.bit / 8, covering_bytes(f));
  return unsigned((word >> (f.bit % 8)) & field_mask(f));
}
void insert_field_elmt(char *structure, const BitField &f, unsigned value) {
  uint64_t word = 0;
  unsigned n = covering_bytes(f);
  memcpy(&word, structure + f.bit / 8, n);
  uint64_t mask = field_mask(f) << (f.bit % 8);
  word = (word & ~mask) | ((uint64_t(value) << (f.bit % 8)) & mask);
  memcpy(structure + f.bit / 8, &word, n);
}

// Scalars whose bytes in the data are their bytes in memory: arrays of them
// move in one piece.
unsigned plain_scalar_size(char c) {
  switch (c) {
    case 'c': case 'C': case '$': return 1;
    case 's': case 'S': return 2;
    case 'i': case 'I': case 'l': case 'L': case 'f': return 4;
    default: return 0;
  }
}

class Walker {
 public:
  Walker(id data, id context, bool decoding, unsigned cursor)
      : data_(data), context_(context), decoding_(decoding), cursor_(cursor) {
    if (decoding) refresh();
  }
  unsigned cursor() const { return cursor_; }
  // Written bytes are gathered here and appended in one piece, before each
  // object the context writes and at the end.
  void flush() {
    if (!out_.empty()) kr::appendBytes_length_(data_, out_.data(), unsigned(out_.size()));
    out_.clear();
  }

  // One value at *at of the type at *type; both are advanced past it.
  void value(char **at, const char **type, bool follow, bool inAggregate) {
    const char *whole = *type, *t = whole;
    bool byCopy = false;
    for (; is_qualifier(*t); t++) byCopy = byCopy || *t == 'O';
    if (++depth_ > kDeepestNesting) KRRaise(KRInvalidArgumentException, KRSTR("*** type nested too deeply: %s"), whole);
    char c = *t;
    if (c) t++;
    switch (c) {
      case 'c': case 'C': case '$': case 's': case 'S': case 'i': case 'I': case 'l': case 'L': case 'f':
        bytes(*at, plain_scalar_size(c));
        *at += plain_scalar_size(c);
        break;
      case 'q': case 'Q': case 'd':
        bytes(*at + 4, 4);
        bytes(*at, 4);
        *at += 8;
        break;
      case '*': case '%': case ':': case '#': string_element(*at, c); *at += 4; break;
      case '@': object(reinterpret_cast<id *>(*at), whole, inAggregate); *at += 4; break;
      case '^': pointer(*at, &t, follow, byCopy, whole); *at += 4; break;
      case '{': structure(at, &t, whole); break;
      case '[': array(at, &t, whole); break;
      case 'v': case '!':
        if (!decoding_) unencodable(whole);
        break;
      case '(':
        if (!decoding_) unencodable(whole);
        unknown(whole);
      default: unknown(whole);
    }
    depth_--;
    *type = t;
  }

 private:
  [[noreturn]] void unencodable(const char *type) {
    KRRaise(KRGenericException, KRSTR("encodeDataAt:ofObjCType: unencodable type (%s)"), type);
  }
  [[noreturn]] void unknown(const char *type) {
    if (decoding_) KRRaise(KRGenericException, KRSTR("decodeDataTo: unknown type descriptor %s"), type);
    KRRaise(KRGenericException, KRSTR("encodeDataAt: unknown type descriptor %s"), type);
  }
  [[noreturn]] void structure_error(bool opened, const char *type) {
    if (decoding_)
      KRRaise(KRGenericException, opened ? KRSTR("decodeDataTo:ofObjCType: couldn't decode %s")
                                         : KRSTR("decodeDataTo:ofObjCType: can't decode struct %s"), type);
    KRRaise(KRGenericException, opened ? KRSTR("encodeDataAt:ofObjCType: couldn't encode %s")
                                       : KRSTR("encodeDataAt:ofObjCType: can't encode struct %s"), type);
  }

  // The data does not change while it is read (a context only reads it).
  void refresh() {
    total_ = kr::length(data_);
    bytes_ = static_cast<const char *>(kr::bytes(data_));
  }
  // The next n bytes of the data, or a range error before anything is read.
  const char *take(unsigned n) {
    unsigned total = total_;
    if (cursor_ > total || n > total - cursor_)
      KRRaise(KRRangeException,
              KRSTR("*** -[KRData deserializeDataAt:ofObjCType:atCursor:context:] %u bytes at %u out of range (length %u)"),
              n, cursor_, total);
    const char *p = bytes_ + cursor_;
    cursor_ += n;
    return p;
  }
  void bytes(char *at, unsigned n) {
    if (n == 0) return;  // empty data has no byte pointer
    if (decoding_) {
      memcpy(at, take(n), n);
    } else if (n >= 4096) {  // large runs go straight in, copied once
      flush();
      kr::appendBytes_length_(data_, at, n);
    } else {
      out_.append(at, n);
    }
  }

  void string_element(char *at, char c) {
    if (!decoding_) {
      const char *s;
      memcpy(&s, at, 4);
      if (s && c == ':') s = sel_getName(reinterpret_cast<SEL>(s));
      if (s && c == '#') s = reinterpret_cast<Class>(const_cast<char *>(s))->name;
      if (!s) {
        out_.push_back('N');
        return;
      }
      size_t n = strlen(s) + 1;
      if (n > 0xFFFFFFFFu - 5) KRRaise(KRInvalidArgumentException, KRSTR("*** C string too long to encode"));
      unsigned length = unsigned(n);
      out_.push_back('Y');
      out_.append(reinterpret_cast<const char *>(&length), 4);
      out_.append(s, n);
      return;
    }
    const char *s = _KXDecodeCharStar(data_, &cursor_);
    const void *v = s;
    if (s && c == '%') v = KXUniqueString(s);
    if (s && c == ':') v = sel_registerName(s);
    if (s && c == '#') v = objc_getClass(s);
    memcpy(at, &v, 4);
    if (c == '*') kr::retainCStringContainer_(context_, data_);
  }

  // An object slot is cleared before the context fills it, so a context
  // that reads nothing leaves nil rather than stale bits.
  void object(id *slot, const char *type, bool inAggregate) {
    if (!decoding_) {
      flush();
      kr::serializeObjectAt_ofObjCType_intoData_(context_, slot, type, data_);
      return;
    }
    *slot = nil;
    kr::deserializeObjectAt_ofObjCType_fromData_atCursor_(context_, slot, type, data_, &cursor_);
    refresh();
    if (cursor_ > total_) take(0);
    if (inAggregate) kr::autorelease(*slot);
  }

  void pointer(char *at, const char **t, bool follow, bool byCopy, const char *whole) {
    const char *pointee = *t;
    _KRSizeAndAlign(t, nullptr, nullptr);
    if (!follow) return;
    char *target;
    memcpy(&target, at, 4);
    if (byCopy && *pointee != '@') unencodable(whole);
    if (!decoding_) {
      out_.push_back(target ? 'Y' : 'N');
      if (!target) return;
    } else {
      char flag = *take(1);
      if (flag == 'N') {
        memset(at, 0, 4);
        return;
      }
      if (flag != 'Y') KRRaise(KRGenericException, KRSTR("error in decoding boolean"));
      if (!target)
        KRRaise(KRInvalidArgumentException,
                KRSTR("*** -[KRData deserializeDataAt:ofObjCType:atCursor:context:] no storage for the value of %s"), whole);
    }
    if (byCopy) {
      object(reinterpret_cast<id *>(target), "O@", false);
      return;
    }
    value(&target, &pointee, false, false);
  }

  void structure(char **at, const char **t, const char *whole) {
    while (**t && **t != '=' && **t != '}') (*t)++;
    if (**t != '=') structure_error(false, whole);
    (*t)++;
    char *start = *at;
    unsigned offset = 0, structAlign = 1;
    while (**t && **t != '}') {
      if (**t == 'b') {
        if (decoding_) {
          const char *q = *t;
          memset(start + offset, 0, getBitfieldSizeAndAdvance(&q, nullptr, offset));
        }
        offset += layout_bitfields(t, offset, [&](BitField f) { bitfield(start, f); });
        structAlign = structAlign > 4 ? structAlign : 4;
        continue;
      }
      const char *q = *t;
      unsigned fs, fa;
      _KRSizeAndAlign(&q, &fs, &fa);
      offset = round_to(offset, fa);
      structAlign = fa > structAlign ? fa : structAlign;
      char *field = start + offset;
      value(&field, t, false, true);
      offset = unsigned(field - start);
    }
    if (**t != '}') structure_error(true, whole);
    (*t)++;
    *at = start + round_to(offset, structAlign);
  }

  void bitfield(char *structure, const BitField &f) {
    if (decoding_) {
      unsigned v;
      memcpy(&v, take(4), 4);
      insert_field_elmt(structure, f, v);
    } else {
      unsigned v = extract_field_elmt(structure, f);
      out_.append(reinterpret_cast<const char *>(&v), 4);
    }
  }

  void array(char **at, const char **t, const char *whole) {
    unsigned n = parse_count(t, whole);
    const char *element = *t;
    while (is_qualifier(*element)) element++;
    unsigned plain = plain_scalar_size(*element);
    if (plain && (element[1] == ']' || element[1] == '\0')) {
      uint64_t total = uint64_t(n) * plain;
      if (total > 0xFFFFFFFFu) KRRaise(KRInvalidArgumentException, KRSTR("*** type larger than 4294967295 bytes: %s"), whole);
      bytes(*at, unsigned(total));
      *at += total;
      *t = element + 1;
    } else if (n == 0) {
      _KRSizeAndAlign(t, nullptr, nullptr);
    } else {
      // Elements that take no room (void, "!", empty structures) read and
      // write nothing: the first shows any error, the rest are skipped, so
      // a huge count of them costs nothing.
      const char *after = *t;
      for (unsigned i = 0; i < n; i++) {
        after = *t;
        char *before = *at;
        value(at, &after, false, true);
        if (*at == before) break;
      }
      *t = after;
    }
    if (**t != ']') KRRaise(KRGenericException, KRSTR("badly formed array description"));
    (*t)++;
  }

  id data_;
  id context_;
  bool decoding_;
  unsigned cursor_;
  unsigned depth_ = 0;
  unsigned total_ = 0;
  const char *bytes_ = nullptr;
  std::string out_;
};

void MData_serializeDataAt(KRMutableData *self, SEL, const void *address, const char *type, id context) {
  Walker w(self, context, false, 0);
  char *at = static_cast<char *>(const_cast<void *>(address));
  const char *t = type ? type : "";
  w.value(&at, &t, true, false);
  w.flush();
}

void Data_deserializeDataAt(KRData *self, SEL, void *address, const char *type, unsigned *cursor, id context) {
  Walker w(self, context, true, *cursor);
  char *at = static_cast<char *>(address);
  const char *t = type ? type : "";
  w.value(&at, &t, true, false);
  *cursor = w.cursor();
}

}  // namespace

KR_DEFINE_CATEGORY(KRMutableData, KRMutableDataObjcTypeSerialization,
    KR_METHOD("serializeDataAt:ofObjCType:context:", MData_serializeDataAt));
KR_DEFINE_CATEGORY(KRData, KRDataObjCTypeDeserialization,
    KR_METHOD("deserializeDataAt:ofObjCType:atCursor:context:", Data_deserializeDataAt));
