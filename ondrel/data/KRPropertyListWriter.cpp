// The property-list text writers. Strings write their quoted form; arrays
// and dictionaries build a one-line and a multi-line layout in the same
// pass, give up the one-line form as soon as it cannot stay within 79
// characters, and answer whichever form is left.
#include "ondrel/data/KRPropertyListWriter.h"

#include <stdlib.h>

#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRDictionary.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRCharacterReader.h"

namespace {

// ------------------------------------------------------------ strings

bool is_unquoted_character(unichar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '.' || c == '/';
}

// One character of the quoted form; answers the bytes written (at most 6).
unsigned write_quoted_character(unichar c, char *out) {
  static const char kControlEscapes[] = "abtnvf";  // 0x07 .. 0x0C
  static const char kHex[] = "0123456789abcdef";
  unsigned char byte;
  if (c >= 0x07 && c <= 0x0C) {
    out[0] = '\\', out[1] = kControlEscapes[c - 0x07];
    return 2;
  }
  if (c == '"' || c == '\\') {
    out[0] = '\\', out[1] = char(c);
    return 2;
  }
  if (c >= 0x20 && c <= 0x7E) {
    out[0] = char(c);
    return 1;
  }
  // Only a byte that reads back as this very character: the KORVANOS table
  // also maps some characters onto bytes of others (U+2029 onto newline).
  if (KRPrecompUnicodeToKORVANOS(c, &byte) && KRKORVANOSToPrecompUnicode(byte) == c) {
    out[0] = '\\', out[1] = char('0' + byte / 64), out[2] = char('0' + byte / 8 % 8), out[3] = char('0' + byte % 8);
    return 4;
  }
  out[0] = '\\', out[1] = 'U';
  for (unsigned k = 0; k < 4; k++) out[2 + k] = kHex[(c >> (12 - 4 * k)) & 0xF];
  return 6;
}

template <class F> void each_character(id s, unsigned n, F f) {
  KRCharacterReader r;
  for (KRStartCharacterReader(&r, s, 0, n); KRCharacterReaderLocation(&r) < n; KRAdvanceCharacterReader(&r))
    f(r.current);
}

id String_stringRepresentation(KRString *self, SEL) {
  unsigned n = kr::length(self);
  if (n == 0) return KRSTR("\"\"");
  // Unquoted text that begins with "//" would read back as a comment.
  bool plain = !(n >= 2 && kr::characterAtIndex_(self, 0) == '/' && kr::characterAtIndex_(self, 1) == '/');
  if (plain) each_character(self, n, [&](unichar c) { plain = plain && is_unquoted_character(c); });
  if (plain) return kr::autorelease(kr::copy(self));
  char *buffer = static_cast<char *>(malloc(size_t(n) * 6 + 2));
  if (!buffer) abort();
  unsigned used = 0;
  buffer[used++] = '"';
  each_character(self, n, [&](unichar c) { used += write_quoted_character(c, buffer + used); });
  buffer[used++] = '"';
  buffer = static_cast<char *>(realloc(buffer, used));
  return kr::autorelease(kr::initWithCStringNoCopy_length_freeWhenDone_(kr::alloc(KR_CLASS(KRString)), buffer, used, YES));
}

// ------------------------------------------------------------ layouts

// An element's text at the next level: nested containers lay themselves
// out, anything else writes its -stringRepresentation.
id element_text(id element, unsigned level) {
  if (kr::respondsToSelector_(element, kr::descriptionWithIndent_.selector()))
    return kr::descriptionWithIndent_(element, level);
  return kr::stringRepresentation(element);
}

constexpr unsigned kLineLimit = 79;

// The two forms of a layout built side by side.
class TwoForms {
 public:
  explicit TwoForms(const char *open)
      : one_(new_mutable(open)), multi_(new_mutable(open)) {
    kr::appendString_(multi_, KRSTR("\n"));
  }
  ~TwoForms() {
    kr::release(one_);
    kr::release(multi_);
  }
  // Drops the one-line form when `extra` more characters would take it
  // past the limit.
  void reserve(unsigned extra) {
    if (one_ && kr::length(one_) + extra > kLineLimit) {
      kr::release(one_);
      one_ = nil;
    }
  }
  void both(id text) {
    if (one_) kr::appendString_(one_, text);
    kr::appendString_(multi_, text);
  }
  void multi(id text) { kr::appendString_(multi_, text); }
  id finish(unsigned level, id close) {
    kr::appendString_(multi_, _KRIndentSpace(level));
    both(close);
    id result = one_ && kr::length(one_) <= kLineLimit ? one_ : multi_;
    return kr::autorelease(kr::retain(result));
  }

 private:
  static id new_mutable(const char *text) {
    return kr::initWithCString_(kr::alloc(KR_CLASS(KRMutableString)), text);
  }
  id one_, multi_;
};

id Array_descriptionWithIndent(KRArray *self, SEL, unsigned level) {
  TwoForms forms("(");
  unsigned n = kr::count(self);
  for (unsigned i = 0; i < n; i++) {
    id text = element_text(kr::objectAtIndex_(self, i), level + 1);
    forms.reserve(kr::length(text));
    forms.multi(_KRIndentSpace(level + 1));
    forms.both(text);
    if (i + 1 < n) forms.both(KRSTR(", "));
    forms.multi(KRSTR("\n"));
  }
  return forms.finish(level, KRSTR(")"));
}
id Array_description(KRArray *self, SEL) { return kr::descriptionWithIndent_(self, 0u); }


id Dictionary_descriptionWithIndent(KRDictionary *self, SEL, unsigned level) {
  id keys = kr::sortedArrayUsingSelector_(kr::allKeys(self), KR_SEL("compare:"));
  TwoForms forms("{");
  for (unsigned i = 0, n = kr::count(keys); i < n; i++) {
    id key = kr::objectAtIndex_(keys, i);
    id keyText = kr::stringRepresentation(key);
    id valueText = element_text(kr::objectForKey_(self, key), level + 1);
    forms.reserve(kr::length(keyText) + kr::length(valueText));
    forms.multi(_KRIndentSpace(level + 1));
    forms.both(keyText);
    forms.both(KRSTR(" = "));
    forms.both(valueText);
    forms.both(KRSTR("; "));
    forms.multi(KRSTR("\n"));
  }
  return forms.finish(level, KRSTR("}"));
}
id Dictionary_description(KRDictionary *self, SEL) { return kr::descriptionWithIndent_(self, 0u); }

// key = value; one pair a line, in key-enumeration order.
id Dictionary_descriptionInStringsFileFormat(KRDictionary *self, SEL) {
  id out = kr::autorelease(kr::new_(KR_CLASS(KRMutableString)));
  id e = kr::keyEnumerator(self);
  while (id key = kr::nextObject(e)) {
    kr::appendString_(out, kr::stringRepresentation(key));
    kr::appendString_(out, KRSTR(" = "));
    kr::appendString_(out, kr::stringRepresentation(kr::objectForKey_(self, key)));
    kr::appendString_(out, KRSTR(";\n"));
  }
  return out;
}

}  // namespace

KR_DEFINE_CATEGORY(KRString, KRExtendedStringPListWriting,
    KR_METHOD("stringRepresentation", String_stringRepresentation));
KR_DEFINE_CATEGORY(KRArray, KRExtendedArray,
    KR_METHOD("descriptionWithIndent:", Array_descriptionWithIndent),
    KR_METHOD("description", Array_description),
    KR_METHOD("stringRepresentation", Array_description));
KR_DEFINE_CATEGORY(KRDictionary, KRExtendedDictionary,
    KR_METHOD("descriptionWithIndent:", Dictionary_descriptionWithIndent),
    KR_METHOD("description", Dictionary_description),
    KR_METHOD("stringRepresentation", Dictionary_description));
KR_DEFINE_CATEGORY(KRDictionary, KRExtendedPListASCII,
    KR_METHOD("descriptionInStringsFileFormat", Dictionary_descriptionInStringsFileFormat));
