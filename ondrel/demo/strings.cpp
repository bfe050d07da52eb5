// Strings at work: one text through several encodings and back, a format
// with numbered arguments, and edits of a mutable string.
#include <stdio.h>

#include <string>

#include "ondrel/Ondrel.h"

// Sends a seven-character text through several encodings and back, then shows a format with
// numbered arguments and a chain of edits. bytes_in encodes a string into a byte buffer, hex turns
// the bytes into spaced two-digit groups without a trailing space, and main decodes the same bytes
// again and compares the result with the original. The edits build on one another, so their
// positions hold only in the order written.
static std::string hex(const std::string &bytes) {
  std::string out;
  // Room for two digits, the space and the terminating zero.
  char b[4];
  for (unsigned char c : bytes) {
    snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

static std::string bytes_in(id s, KRStringEncoding e) {
  std::string out(6 * kr::length(s) + 2, '\0');
  unsigned filled = 0;
  if (!kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
          s, out.data(), unsigned(out.size()), &filled, e, NO, KRMakeRange(0, kr::length(s)), static_cast<KRRange *>(nullptr)))
    return "(cannot be converted)";
  // Cuts the buffer to the bytes really written, so the padding zeros do not show up in the dump.
  out.resize(filled);
  return out;
}

int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));

  // "Café 日本" as characters.
  const unichar text[] = {'C', 'a', 'f', 0x00E9, ' ', 0x65E5, 0x672C};
  id s = KRStringWithCharacters(text, 7);
  printf("text of %u characters, class %s\n", kr::length(s), object_getClassName(s));
  struct {
    const char *name;
    KRStringEncoding e;
  } encodings[] = {{"UTF-8", KRUTFStringEncoding}, {"EUC", KREUCStringEncoding},
                   {"Shift-JIS", KRShiftJISStringEncoding}, {"non-lossy ASCII", KRNonLossyASCIIStringEncoding},
                   {"KORVANOS", KRKORVANOSStringEncoding}};
  for (auto &enc : encodings) {
    std::string b = bytes_in(s, enc.e);
    // An opening parenthesis marks the failure text from bytes_in. The test works because the
    // sample itself begins with C.
    printf("  %-16s %s\n", enc.name, b[0] == '(' ? b.c_str() : hex(b).c_str());
    if (b[0] == '(') continue;
    id back = kr::autorelease(kr::initWithBytes_length_encoding_(kr::alloc(KR_CLASS(KRString)), b.data(),
                                                                 unsigned(b.size()), enc.e));
    printf("  %-16s read back equal: %s\n", "", kr::isEqualToString_(back, s) ? "yes" : "no");
  }

  // The numbers pick arguments out of order, and *3$ takes the width from the third. With width 6,
  // 42 gets four leading spaces: "Mara owes     42 crowns (12.5%)".
  id f = KRStringWithFormat(KRSTR("%2$@ owes %1$*3$d crowns (%4$.1f%%)"), 42, KRSTR("Mara"), 6, 12.5);
  printf("format: [%s]\n", kr::cString(f));

  id m = kr::initWithString_(kr::alloc(KR_CLASS(KRMutableString)), KRSTR("the quick fox"));
  // "the quick " has ten characters, so the insertion gives "the quick brown fox"; the next two
  // edits make it "A quick brown fox jumps".
  kr::insertString_atIndex_(m, KRSTR("brown "), 10u);
  kr::replaceCharactersInRange_withString_(m, KRMakeRange(0, 3), KRSTR("A"));
  kr::appendString_(m, KRSTR(" jumps"));
  // Taken before the deletion, so the copy keeps "A quick brown fox jumps" while m becomes "quick
  // brown fox jumps".
  id copy = kr::autorelease(kr::copy(m));
  kr::deleteCharactersInRange_(m, KRMakeRange(0, 2));
  printf("mutable: [%s], its earlier copy: [%s]\n", kr::cString(m), kr::cString(copy));
  printf("uppercase: %s, capitalized: %s\n", kr::cString(kr::uppercaseString(m)),
         kr::cString(kr::capitalizedString(KRSTR("o'neil of the glen"))));
  // After the deletion, "quick " and "brown " put the match at 12.
  printf("search: \"fox\" at %u\n", kr::rangeOfString_(m, KRSTR("fox")).location);
  // m came from alloc and was not autoreleased, so it is released by hand.
  kr::release(m);
  kr::release(pool);
  return 0;
}
