// The abstract string. Every operation here is written in terms of the two
// primitives -length and -characterAtIndex:, so any subclass that supplies
// those works.
#include "ondrel/strings/KRString.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"

namespace {

std::string characters_of(id s) {
  unsigned n = kr::length(s);
  std::string out;
  out.reserve(n);
  for (unsigned i = 0; i < n; i++) {
    unichar c = kr::characterAtIndex_(s, i);
    out.push_back(c <= 0xFF ? char(c) : '?');
  }
  return out;
}

// h = n; for each of the first min(n, 63) characters c: h = h * 257 + (c << (c % 8)).
unsigned hash_characters(id s, unsigned n) {
  unsigned h = n;
  for (unsigned i = 0; i < n && i < 63; i++) {
    unsigned c = kr::characterAtIndex_(s, i);
    h = h * 257 + (c << (c % 8));
  }
  return h;
}

bool displayable(unichar c) { return (c >= 0x20 && c <= 0x7E) || c == 0x09 || c == 0x0A || c == 0x0D; }

unsigned KRString_length(KRString *self, SEL _cmd) {
  KRRequestConcreteImplementation(self, _cmd, KR_CLASS(KRString));
  return 0;
}
unichar KRString_characterAtIndex(KRString *self, SEL _cmd, unsigned) {
  KRRequestConcreteImplementation(self, _cmd, KR_CLASS(KRString));
  return 0;
}

// The text as bytes, in an autoreleased string that owns them.
const char *KRString_cString(KRString *self, SEL) {
  std::string bytes = characters_of(self);
  return kr::cString(KRStringWithCStringLength(bytes.data(), unsigned(bytes.size())));
}
unsigned KRString_cStringLength(KRString *self, SEL) { return kr::length(self); }
id KRString_description(KRString *self, SEL) { return self; }

BOOL KRString_isEqualToString(KRString *self, SEL, id other) {
  if (self == other) return YES;
  if (!other) return NO;
  unsigned n = kr::length(self);
  if (kr::length(other) != n) return NO;
  for (unsigned i = 0; i < n; i++)
    if (kr::characterAtIndex_(self, i) != kr::characterAtIndex_(other, i)) return NO;
  return YES;
}
BOOL KRString_isEqual(KRString *self, SEL, id other) {
  if (self == other) return YES;
  return other && kr::isKindOfClass_(other, KR_CLASS(KRString)) && kr::isEqualToString_(self, other);
}
unsigned KRString_hash(KRString *self, SEL) { return hash_characters(self, kr::length(self)); }

id KRString_copyWithZone(KRString *self, SEL, void *zone) {
  if (KRShouldRetainWithZone(self, static_cast<KRZone *>(zone))) return kr::retain(self);
  std::string bytes = characters_of(self);
  return kr::retain(KRStringWithCStringLength(bytes.data(), unsigned(bytes.size())));
}
id KRString_copy(KRString *self, SEL) { return kr::copyWithZone_(self, nullptr); }

// Characters that cannot be shown become \ooo (up to 0x7F) or \Uxxxx.
id KRString_displayableString(KRString *self, SEL) {
  unsigned n = kr::length(self);
  bool all = true;
  for (unsigned i = 0; i < n && all; i++) all = displayable(kr::characterAtIndex_(self, i));
  if (all) return self;
  std::string out;
  out.reserve(size_t(n) * 6);
  char escape[8];
  for (unsigned i = 0; i < n; i++) {
    unichar c = kr::characterAtIndex_(self, i);
    if (displayable(c)) {
      out.push_back(char(c));
    } else {
      snprintf(escape, sizeof escape, c <= 0x7F ? "\\%03o" : "\\U%04x", unsigned(c));
      out += escape;
    }
  }
  return KRStringWithCStringLength(out.data(), unsigned(out.size()));
}

id KRString_stringWithCString(Class, SEL, const char *text) { return KRStringWithCString(text); }
id KRString_stringWithCStringLength(Class, SEL, const char *bytes, unsigned length) {
  return KRStringWithCStringLength(bytes, length);
}
id KRString_stringWithFormat(Class, SEL, id format, ...) {
  va_list ap;
  va_start(ap, format);
  id s = KRStringWithFormatArguments(format, ap);
  va_end(ap);
  return s;
}

}  // namespace

KR_DEFINE_CLASS(KRString, KRObject,
    KR_CLASS_METHOD("stringWithCString:", KRString_stringWithCString),
    KR_CLASS_METHOD("stringWithCString:length:", KRString_stringWithCStringLength),
    KR_CLASS_METHOD("stringWithFormat:", KRString_stringWithFormat),
    KR_METHOD("length", KRString_length),
    KR_METHOD("characterAtIndex:", KRString_characterAtIndex),
    KR_METHOD("cString", KRString_cString),
    KR_METHOD("cStringLength", KRString_cStringLength),
    KR_METHOD("description", KRString_description),
    KR_METHOD("isEqualToString:", KRString_isEqualToString),
    KR_METHOD("isEqual:", KRString_isEqual),
    KR_METHOD("hash", KRString_hash),
    KR_METHOD("copy", KRString_copy),
    KR_METHOD("copyWithZone:", KRString_copyWithZone),
    KR_METHOD("displayableString", KRString_displayableString));
