// Helpers shared by the character conversion tests: strings backed by
// plain character arrays (read through the reader's fetch function) and
// one-call wrappers around the drivers.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "ondrel/strings/KRCharConversion.h"

namespace charconv_test {

using Bytes = std::vector<unsigned char>;

// A string for the conversion functions: its id is the address of this
// record. Fetches outside the text are recorded as faults.
struct TextString {
  std::u16string text;
  unsigned fetches = 0;
  id asId() { return reinterpret_cast<id>(this); }
};

struct Encoded {
  KRConversionStatus status;
  Bytes bytes;
  unsigned remainingLocation = 0, remainingLength = 0;
};

// Runs the driver into a buffer of maxLength bytes over {location, length}.
Encoded Encode(const std::u16string &text, KRStringEncoding encoding, bool lossy = false,
               unsigned maxLength = 0x7FFFFFFE, unsigned location = 0, unsigned length = ~0u);

struct Decoded {
  KRConversionStatus status;
  std::u16string text;
};

// Decodes bytes held in a heap block of exactly their size, so a read past
// the end shows under the address sanitizer.
Decoded Decode(const Bytes &bytes, KRStringEncoding encoding);

Bytes B(std::initializer_list<int> values);
std::string Hex(const Bytes &bytes);
std::string Hex(const std::u16string &text);

// Messages written through _KRCharConversionLog while a LogCapture lives.
struct LogCapture {
  LogCapture();
  ~LogCapture();
  std::vector<std::string> messages;
};

}  // namespace charconv_test
