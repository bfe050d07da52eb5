/*
 * Lets the conversion tests run the drivers on plain arrays and collect what they log. Install
 * runs during static initialization and sets the reader's fetch function, so an id made from a
 * TextString is read through FetchFromTextString. Encode and Decode wrap one driver call each and
 * keep the output only on success. LogCapture diverts the process-wide log function while it
 * lives; its state is a single pair of globals, so captures must not overlap.
 */
#include "ondrel/strings/test/charconv_test_support.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

namespace charconv_test {

static void FetchFromTextString(id string, unichar *buffer, unsigned location, unsigned length) {
  auto *s = reinterpret_cast<TextString *>(string);
  s->fetches++;
  // Subtracting avoids a sum that could wrap: with 3 characters, location 2 and length 0xFFFFFFFF
  // add up to 1 in 32 bits, but only 1 character is left.
  if (location > s->text.size() || length > s->text.size() - location) {
    ADD_FAILURE() << "fetch of {" << location << ", " << length << "} beyond a string of "
                  << s->text.size();
    return;
  }
  memcpy(buffer, s->text.data() + location, length * sizeof(unichar));
}

// Installed before any test runs, as the string layer installs its own;
// run by hand, the tests read the build tree's resource folder.
static bool Install() {
  _KRCharacterReaderFetch = FetchFromTextString;
  // A root already set in the environment wins over the build tree's.
  if (!getenv("ONDREL_ROOT")) setenv("ONDREL_ROOT", KR_TEST_RESOURCE_ROOT, 1);
  return true;
}
static const bool installed = Install();

Encoded Encode(const std::u16string &text, KRStringEncoding encoding, bool lossy,
               unsigned maxLength, unsigned location, unsigned length) {
  (void)installed;
  TextString s{text};
  if (length == ~0u) length = (unsigned)text.size() - location;
  Encoded e;
  unsigned filled = 0xDEADBEEF;
  // Allows six bytes for each character, plus 8, unless maxLength is smaller: two characters with
  // the default limit get 21 bytes. The 64-bit product cannot wrap.
  std::vector<unsigned char> buffer(std::min<uint64_t>(maxLength, 6 * (uint64_t)text.size() + 8) + 1, 0xEE);
  e.status = KRConvertCharactersToBytes(s.asId(), (unsigned)text.size(), location, length, encoding,
                                        lossy, buffer.data(), maxLength, &filled,
                                        &e.remainingLocation, &e.remainingLength);
  if (e.status == KRConversionSucceeded) e.bytes.assign(buffer.begin(), buffer.begin() + filled);
  return e;
}

Decoded Decode(const Bytes &bytes, KRStringEncoding encoding) {
  // Empty input still gets one byte, so the driver receives a real pointer.
  std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() ? bytes.size() : 1]);
  if (!bytes.empty()) memcpy(exact.get(), bytes.data(), bytes.size());
  // One character for each input byte is enough, since four bytes of UTF-8 give only two UTF-16
  // units.
  std::unique_ptr<unichar[]> out(new unichar[bytes.size() ? bytes.size() : 1]);
  unsigned count = 0;
  Decoded d;
  d.status = KRConvertBytesToCharacters(exact.get(), (unsigned)bytes.size(), encoding, out.get(), &count);
  if (d.status == KRConversionSucceeded) d.text.assign(out.get(), out.get() + count);
  return d;
}

Bytes B(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) b.push_back((unsigned char)v);
  return b;
}

std::string Hex(const Bytes &bytes) {
  std::string s;
  char buf[4];
  for (unsigned char b : bytes) {
    snprintf(buf, sizeof buf, "%s%02X", s.empty() ? "" : " ", b);
    s += buf;
  }
  return s;
}

std::string Hex(const std::u16string &text) {
  std::string s;
  char buf[8];
  for (char16_t c : text) {
    snprintf(buf, sizeof buf, "%s%04X", s.empty() ? "" : " ", (unsigned)c);
    s += buf;
  }
  return s;
}

static LogCapture *gCapture;
static KRCharConversionLogFunction gPrevious;
static void Record(const char *message) { gCapture->messages.push_back(message); }

LogCapture::LogCapture() {
  gCapture = this;
  gPrevious = _KRCharConversionLog;
  _KRCharConversionLog = Record;
}
LogCapture::~LogCapture() {
  _KRCharConversionLog = gPrevious;
  gCapture = nullptr;
}

}  // namespace charconv_test
