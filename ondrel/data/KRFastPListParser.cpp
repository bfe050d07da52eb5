// The fast property-list reader: recursive descent straight over the bytes
// of a C string. Strings without escapes are made from their byte range,
// container members are gathered in small stack buffers and each container
// is built in one step, so reading makes no intermediate objects.
//
// Every step takes the cursor by address and answers a new object owned by
// the caller, or nil after noting where and why it stopped; the caller then
// releases what it had gathered and fails in turn.
#include "ondrel/data/KRPropertyList.h"

#include <stdlib.h>
#include <string.h>

#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRDictionary.h"
#include "ondrel/data/KRData.h"
#include "ondrel/data/KRStackRoom.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRCharConversion.h"

namespace {

// ------------------------------------------------------------ byte classes

struct ByteTables {
  unsigned char tokenChar[256];
  unsigned char numericValue[256];
};
constexpr ByteTables make_byte_tables() {
  ByteTables t{};
  for (int b = 0; b < 256; b++) {
    bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    t.tokenChar[b] = alnum || b == '$' || b == '.' || b == '/' || b == ':' || b == '_';
    t.numericValue[b] = b >= '0' && b <= '9'   ? b - '0'
                        : b >= 'A' && b <= 'F' ? b - 'A' + 10
                        : b >= 'a' && b <= 'f' ? b - 'a' + 10
                                               : 255;
  }
  return t;
}
constexpr ByteTables kTables = make_byte_tables();
constexpr const unsigned char *_tokenChar = kTables.tokenChar;
constexpr const unsigned char *_numericValue = kTables.numericValue;

inline bool is_space(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

// ------------------------------------------------------------ reader state

typedef const char *Cursor;

struct Reader {
  const char *end;
  KRZone *zone;
  unsigned depth;
  const char *failedAt;  // the innermost failure
  const char *reason;
};

id fail(Reader &r, Cursor at, const char *reason) {
  if (!r.reason) r.failedAt = at, r.reason = reason;
  return nil;
}

inline bool at_zero(Cursor p, const Reader &r) { return p < r.end && *p == 0; }

// Members of a container gathered before it is made: 16 on the stack, then
// a heap block that grows from capacity c to 2c + 32. Whatever is still
// gathered when the collector goes away is released.
class Collector {
 public:
  Collector() : items_(local_) {}
  ~Collector() {
    for (unsigned i = 0; i < count_; i++) kr::release(items_[i]);
    if (items_ != local_) free(items_);
  }
  Collector(const Collector &) = delete;
  Collector &operator=(const Collector &) = delete;
  void add(id object) {
    if (count_ == capacity_) grow();
    items_[count_++] = object;
  }
  id const *items() const { return items_; }
  unsigned count() const { return count_; }

 private:
  void grow() {
    unsigned capacity = 2 * capacity_ + 32;
    id *items = static_cast<id *>(items_ == local_ ? malloc(sizeof(id) * capacity)
                                                   : realloc(items_, sizeof(id) * capacity));
    if (!items) abort();
    if (items_ == local_) memcpy(items, local_, sizeof local_);
    items_ = items;
    capacity_ = capacity;
  }
  id local_[16];
  id *items_;
  unsigned count_ = 0, capacity_ = 16;
};

// Counts one more open container for as long as it is being read.
class Nesting {
 public:
  explicit Nesting(Reader &r) : r_(r) { r_.depth++; }
  ~Nesting() { r_.depth--; }
  // Past the limit, or (on a short stack) past what the stack holds.
  const char *refusal() const {
    if (r_.depth > KRPropertyListMaximumDepth) return "nesting deeper than 10000 levels";
    return _KRStackHasRoom() ? nullptr : "nesting too deep for the stack";
  }

 private:
  Reader &r_;
};

// ------------------------------------------------------------ white space and comments

void finishSlashSlashComment(Cursor *cursor, const char *end) {
  const char *newline = static_cast<const char *>(memchr(*cursor, '\n', size_t(end - *cursor)));
  *cursor = newline ? newline + 1 : end;
}

void finishSlashStarComment(Cursor *cursor, const char *end) {
  for (const char *p = *cursor; p < end; p++) {
    p = static_cast<const char *>(memchr(p, '*', size_t(end - p)));
    if (!p) break;
    if (p + 1 < end && p[1] == '/') {
      *cursor = p + 2;
      return;
    }
  }
  *cursor = end;
}

void skip_space_and_comments(Cursor *cursor, const char *end) {
  const char *p = *cursor;
  while (p < end) {
    unsigned char b = *p;
    if (is_space(b)) {
      p++;
    } else if (b == '/' && p + 1 < end && (p[1] == '/' || p[1] == '*')) {
      p += 2;
      if (p[-1] == '/') finishSlashSlashComment(&p, end);
      else finishSlashStarComment(&p, end);
    } else {
      break;
    }
  }
  *cursor = p;
}

// ------------------------------------------------------------ strings

id new_string_from_bytes(const char *bytes, unsigned n, KRZone *zone) {
  // The default zone's strings are made without the placeholder round trip.
  if (!zone || zone == KRDefaultMallocZone()) return _KRNewStringWithCStringLength(bytes, n);
  return kr::initWithCString_length_(kr::allocWithZone_(KR_CLASS(KRString), zone), bytes, n);
}

// The characters of an escaped string, grown from 2k + 32 by c -> 2c + 32.
class CharacterBuffer {
 public:
  explicit CharacterBuffer(unsigned capacity)
      : capacity_(capacity), characters_(static_cast<unichar *>(malloc(sizeof(unichar) * capacity))) {
    if (!characters_) abort();
  }
  ~CharacterBuffer() { free(characters_); }
  CharacterBuffer(const CharacterBuffer &) = delete;
  CharacterBuffer &operator=(const CharacterBuffer &) = delete;
  void add(unichar c) {
    reserve(1);
    characters_[count_++] = c;
  }
  // Room for `more` characters past the current ones.
  unichar *reserve(unsigned more) {
    while (capacity_ - count_ < more) {
      capacity_ = 2 * capacity_ + 32;
      characters_ = static_cast<unichar *>(realloc(characters_, sizeof(unichar) * capacity_));
      if (!characters_) abort();
    }
    return characters_ + count_;
  }
  void added(unsigned n) { count_ += n; }
  id new_string(KRZone *zone) const {
    return kr::initWithCharacters_length_(kr::allocWithZone_(KR_CLASS(KRString), zone), characters_, count_);
  }

 private:
  unsigned capacity_, count_ = 0;
  unichar *characters_;
};

// Bytes between escapes are text in the default C-string encoding, as the
// whole string would be without escapes; ASCII is widened directly.
void add_raw_bytes(CharacterBuffer &buffer, const char *bytes, unsigned n) {
  unsigned ascii = 0;
  while (ascii < n && static_cast<unsigned char>(bytes[ascii]) < 0x80) ascii++;
  unichar *out = buffer.reserve(ascii);
  for (unsigned i = 0; i < ascii; i++) out[i] = static_cast<unsigned char>(bytes[i]);
  buffer.added(ascii);
  if (ascii == n) return;
  id decoded = _KRNewStringWithCStringLength(bytes + ascii, n - ascii);
  unsigned length = kr::length(decoded);
  kr::getCharacters_(decoded, buffer.reserve(length));
  buffer.added(length);
  kr::release(decoded);
}

// One escape; the cursor stands on the character after the backslash.
unichar getSlashedUnichar(Cursor *cursor, const char *end) {
  const char *p = *cursor;
  unsigned char b = *p++;
  unichar c;
  switch (b) {
    case 'a': c = 0x07; break;
    case 'b': c = 0x08; break;
    case 'f': c = 0x0C; break;
    case 'n': c = 0x0A; break;
    case 'r': c = 0x0D; break;
    case 't': c = 0x09; break;
    case 'v': c = 0x0B; break;
    case 'U': {
      unsigned value = 0;
      for (int k = 0; k < 4 && p < end; k++, p++) {
        unsigned digit = _numericValue[static_cast<unsigned char>(*p)];
        if (digit <= 15) value = value * 16 + digit;
      }
      c = unichar(value);
      break;
    }
    default:
      if (b >= '0' && b <= '7') {
        unsigned value = b - '0';
        for (int k = 0; k < 2 && p < end && _numericValue[static_cast<unsigned char>(*p)] <= 7; k++, p++)
          value = value * 8 + _numericValue[static_cast<unsigned char>(*p)];
        c = KRKORVANOSToPrecompUnicode(static_cast<unsigned char>(value));
      } else {
        c = b;  // a quote, newline, backslash or any other character stands for itself
      }
  }
  *cursor = p;
  return c;
}

const char kUnterminatedString[] = "unterminated quoted string";
const char kEndOfText[] = "unexpected end of text";

// The rest of a quoted string that holds a backslash; the cursor stands
// after the opening quote, `scanned` bytes before the first backslash.
id parse_escaped_string(Cursor *cursor, Reader &r, unsigned scanned) {
  CharacterBuffer buffer(2 * scanned + 32);
  const char *p = *cursor;
  while (p < r.end) {
    unsigned char b = *p;
    if (b == '"') {
      *cursor = p + 1;
      return buffer.new_string(r.zone);
    }
    if (b == '\\') {
      if (++p == r.end) break;
      if (static_cast<unsigned char>(*p) < 0x80) buffer.add(getSlashedUnichar(&p, r.end));
      // A backslash before a byte above 0x7F is dropped; the byte starts
      // ordinary text.
      continue;
    }
    const char *run = p;
    while (p < r.end && *p != '"' && *p != '\\') p++;
    add_raw_bytes(buffer, run, unsigned(p - run));
  }
  return fail(r, r.end, kUnterminatedString);
}

id parse_quoted_string(Cursor *cursor, Reader &r) {
  const char *first = *cursor + 1, *p = first;
  while (p < r.end && *p != '"' && *p != '\\') p++;
  if (p == r.end) return fail(r, r.end, kUnterminatedString);
  if (*p == '\\') {
    *cursor = first;
    return parse_escaped_string(cursor, r, unsigned(p - first));
  }
  *cursor = p + 1;
  return new_string_from_bytes(first, unsigned(p - first), r.zone);
}

id parseString(Cursor *cursor, Reader &r) {
  skip_space_and_comments(cursor, r.end);
  const char *p = *cursor;
  if (p < r.end && *p == '"') return parse_quoted_string(cursor, r);
  while (p < r.end && _tokenChar[static_cast<unsigned char>(*p)]) p++;
  if (p == *cursor)
    return fail(r, p, p == r.end ? kEndOfText : *p == 0 ? "unexpected zero byte" : "unexpected character");
  id s = new_string_from_bytes(*cursor, unsigned(p - *cursor), r.zone);
  *cursor = p;
  return s;
}

// ------------------------------------------------------------ data

id parseData(Cursor *cursor, Reader &r) {
  skip_space_and_comments(cursor, r.end);
  const char *p = *cursor;
  if (p == r.end || *p != '<') return fail(r, p, "'<' expected");
  if (at_zero(++p, r)) return fail(r, p, "unexpected zero byte");
  id data = kr::initWithCapacity_(kr::allocWithZone_(KR_CLASS(KRMutableData), r.zone), 16u);
  unsigned capacity = 16, written = 0;
  kr::setLength_(data, capacity);
  unsigned char *bytes = static_cast<unsigned char *>(kr::mutableBytes(data));
  const char *reason = "unterminated data";
  while (p < r.end) {
    if (written == capacity) {
      kr::setLength_(data, capacity *= 2);
      bytes = static_cast<unsigned char *>(kr::mutableBytes(data));
    }
    unsigned high = _numericValue[static_cast<unsigned char>(*p)];
    if (high <= 15) {
      unsigned low = ++p < r.end ? _numericValue[static_cast<unsigned char>(*p)] : 255;
      if (low > 15) {
        reason = "hexadecimal digits of data must come in pairs";
        break;
      }
      bytes[written++] = static_cast<unsigned char>(high << 4 | low);
      p++;
    } else if (is_space(static_cast<unsigned char>(*p))) {
      p++;
    } else {
      // Comments may stand between pairs as white space does.
      const char *before = p;
      skip_space_and_comments(&p, r.end);
      if (p != before && p < r.end && *p != '>') continue;
      if (p == r.end || *p != '>') {
        reason = p == r.end ? "unterminated data" : "'>' expected";
        break;
      }
      if (at_zero(++p, r)) {
        reason = "unexpected zero byte";
        break;
      }
      kr::setLength_(data, written);
      *cursor = p;
      return data;
    }
  }
  kr::release(data);
  return fail(r, p, reason);
}

// ------------------------------------------------------------ containers

id parsePropertyList(Cursor *cursor, Reader &r);

id parseArray(Cursor *cursor, Reader &r) {
  Nesting nesting(r);
  const char *p = *cursor;
  if (const char *refusal = nesting.refusal()) return fail(r, p, refusal);
  skip_space_and_comments(&++p, r.end);
  Collector elements;
  if (p < r.end && *p == ')') {
    p++;
  } else {
    for (;;) {
      if (at_zero(p, r)) return fail(r, p, "unexpected zero byte");
      id element = parsePropertyList(&p, r);
      if (!element) return nil;
      elements.add(element);
      skip_space_and_comments(&p, r.end);
      if (p < r.end && *p == ',') skip_space_and_comments(&++p, r.end);
      if (p < r.end && *p == ')') {
        p++;
        break;
      }
    }
  }
  if (at_zero(p, r)) return fail(r, p, "unexpected zero byte");
  *cursor = p;
  return kr::initWithObjects_count_(kr::allocWithZone_(KR_CLASS(KRArray), r.zone), elements.items(), elements.count());
}

id parseDictionary(Cursor *cursor, Reader &r) {
  Nesting nesting(r);
  const char *p = *cursor;
  if (const char *refusal = nesting.refusal()) return fail(r, p, refusal);
  skip_space_and_comments(&++p, r.end);
  if (at_zero(p, r)) return fail(r, p, "unexpected zero byte");
  Collector keys, values;
  for (;;) {
    skip_space_and_comments(&p, r.end);
    if (p < r.end && *p == '}') {
      p++;
      break;
    }
    id key = parseString(&p, r);
    if (!key) return nil;
    keys.add(key);
    skip_space_and_comments(&p, r.end);
    if (p == r.end || *p != '=') return fail(r, p, p == r.end ? kEndOfText : "'=' expected");
    if (at_zero(++p, r)) return fail(r, p, "unexpected zero byte");
    id value = parsePropertyList(&p, r);
    if (!value) return nil;
    values.add(value);
    skip_space_and_comments(&p, r.end);
    if (p < r.end && *p == ';') {
      skip_space_and_comments(&++p, r.end);
    } else if (p == r.end || *p != '}') {
      return fail(r, p, p == r.end ? kEndOfText : "';' or '}' expected");
    }
  }
  if (at_zero(p, r)) return fail(r, p, "unexpected zero byte");
  *cursor = p;
  return kr::initWithObjects_forKeys_count_(kr::allocWithZone_(KR_CLASS(KRDictionary), r.zone), values.items(),
                                            keys.items(), keys.count());
}

id parsePropertyList(Cursor *cursor, Reader &r) {
  skip_space_and_comments(cursor, r.end);
  if (*cursor == r.end) return parseString(cursor, r);
  switch (**cursor) {
    case 0: return fail(r, *cursor, "unexpected zero byte");
    case '{': return parseDictionary(cursor, r);
    case '(': return parseArray(cursor, r);
    case '<': return parseData(cursor, r);
    default: return parseString(cursor, r);
  }
}

// One value, then nothing but white space and comments up to the end of
// the text or a zero byte.
id parseTopLevelPropertyList(Cursor *cursor, Reader &r) {
  id value = parsePropertyList(cursor, r);
  if (!value) return nil;
  skip_space_and_comments(cursor, r.end);
  if (*cursor == r.end || **cursor == 0) return value;
  kr::release(value);
  return fail(r, *cursor, "text after the property list");
}

// ------------------------------------------------------------ -propertyList

id String_propertyList(KRString *self, SEL) {
  const char *bytes = kr::cString(self);
  unsigned length = kr::cStringLength(self);
  KRPropertyListError error;
  id result = _KRNewPropertyListFromBytes(bytes, length, static_cast<KRZone *>(kr::zone(self)), &error);
  if (!result) KRLog(KRSTR("*** Parser error line %d, character position %d"), error.line, error.position);
  return kr::autorelease(result);
}

}  // namespace

extern "C" void LineAndCharPosOfPtrInBuf(const char *at, const char *start, unsigned length, unsigned *line,
                                         unsigned *position) {
  // The byte at the cursor counts when it is a newline.
  const char *end = start + length;
  const char *last = at < end ? at + 1 : end;
  unsigned lines = 1;
  const char *lastNewline = nullptr;
  for (const char *p = start; p < last;) {
    const char *n = static_cast<const char *>(memchr(p, '\n', size_t(last - p)));
    if (!n) break;
    lines++;
    lastNewline = n;
    p = n + 1;
  }
  *line = lines;
  *position = unsigned(at - (lastNewline ? lastNewline : start));
}

extern "C" id _KRNewPropertyListFromBytes(const char *bytes, unsigned length, KRZone *zone,
                                          KRPropertyListError *error) {
  Reader r = {bytes + length, zone, 0, nullptr, nullptr};
  const char *cursor = bytes;
  id result = parseTopLevelPropertyList(&cursor, r);
  if (!result && error) {
    LineAndCharPosOfPtrInBuf(r.failedAt, bytes, length, &error->line, &error->position);
    error->reason = r.reason;
  }
  return result;
}

KR_DEFINE_CATEGORY(KRString, _KRExtendedStringPListParsing,
    KR_METHOD("propertyList", String_propertyList));
