// libFuzzer target over the scanner: the input's first byte chooses the
// skip set and case sensitivity, the rest is the scanned text (UTF-16 when
// the first byte is odd). Every scan operation runs until the end; an
// integer scanned must be what strtoll gives for its digits, clamped, and
// the location must only move forward.
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "ondrel/Ondrel.h"

namespace {

id scanned_text(const uint8_t *data, size_t size, bool wide) {
  if (!wide) return KRStringWithCStringLength(reinterpret_cast<const char *>(data), unsigned(size));
  std::u16string units(size / 2, u'\0');
  memcpy(units.data(), data, units.size() * 2);
  return KRStringWithCharacters(reinterpret_cast<const unichar *>(units.data()), unsigned(units.size()));
}

// The integer value of s[from, to) read as an optional sign and ASCII digits.
void check_integer(id s, unsigned from, unsigned to, int32_t value) {
  std::string digits;
  bool zeroes_only = true;
  for (unsigned i = from; i < to; i++) {
    unichar c = kr::characterAtIndex_(s, i);
    if (c == '-' || c == '+') digits.push_back(char(c));
    else if (c >= '0' && c <= '9') digits.push_back(char(c)), zeroes_only = zeroes_only && c == '0';
    else if (kr::characterIsMember_(kr::decimalDigitCharacterSet(KR_CLASS(KRCharacterSet)), c)) digits.push_back('0');
  }
  errno = 0;
  long long expected = strtoll(digits.c_str(), nullptr, 10);
  if (expected > INT32_MAX) expected = INT32_MAX;
  if (expected < INT32_MIN) expected = INT32_MIN;
  if (expected != value) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("ONDREL_ROOT", KR_FUZZ_RESOURCE_ROOT, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  uint8_t mode = data[0];
  id s = scanned_text(data + 1, size - 1, mode & 1);
  id scanner = kr::scannerWithString_(KR_CLASS(KRScanner), s);
  id sets[] = {kr::whitespaceAndNewlineCharacterSet(KR_CLASS(KRCharacterSet)), nil,
               kr::characterSetWithCharactersInString_(KR_CLASS(KRCharacterSet), KRSTR(" ,;")),
               kr::invertedSet(kr::letterCharacterSet(KR_CLASS(KRCharacterSet)))};
  kr::setCharactersToBeSkipped_(scanner, sets[(mode >> 1) & 3]);
  kr::setCaseSensitive_(scanner, (mode >> 3) & 1);
  id digits = kr::decimalDigitCharacterSet(KR_CLASS(KRCharacterSet));
  unsigned n = kr::length(s);
  for (unsigned step = 0; step < 4 * n + 8 && !kr::isAtEnd(scanner); step++) {
    unsigned before = kr::scanLocation(scanner);
    int32_t i;
    double d;
    id piece = nil;
    bool found = false;
    switch ((step + mode / 16) % 6) {
      case 0:
        found = kr::scanInt_(scanner, &i);
        if (found && !kr::charactersToBeSkipped(scanner)) check_integer(s, before, kr::scanLocation(scanner), i);
        break;
      case 1: found = kr::scanDouble_(scanner, &d); break;
      case 2: found = kr::scanCharactersFromSet_intoString_(scanner, digits, &piece); break;
      case 3: found = kr::scanUpToCharactersFromSet_intoString_(scanner, digits, &piece); break;
      case 4: found = kr::scanString_intoString_(scanner, KRSTR("ab"), &piece); break;
      case 5: found = kr::scanUpToString_intoString_(scanner, KRSTR(", "), &piece); break;
    }
    unsigned after = kr::scanLocation(scanner);
    if (after > n || (found && after <= before) || (!found && after != before)) abort();
    if (!found) kr::setScanLocation_(scanner, before + 1 > n ? n : before + 1);
  }
  kr::release(pool);
  return 0;
}
