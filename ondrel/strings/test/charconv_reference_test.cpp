// Our encodings against independent implementations: glibc iconv(3) for
// ISO Latin 1 and 2, UTF-8, EUC-JP and Shift-JIS over every code our
// tables define, and the ICU NFD transform (uconv) for decomposition.
//
// Known differences, skipped on purpose: in Shift-JIS we read 0x5C and
// 0x7E as ASCII where glibc reads YEN SIGN and OVERLINE, and the
// user-defined area (leads 0xF0-0xFC) reads as '?'; U+2029 writes a
// newline in our 8-bit sets and EUC.
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "ondrel/strings/KRResourcePaths.h"
#include "ondrel/strings/test/charconv_test_support.h"

using namespace charconv_test;

namespace {

// One conversion through iconv; nullopt when iconv refuses the input.
std::optional<std::string> Iconv(const char *to, const char *from, const std::string &input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) {
    ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
    return std::nullopt;
  }
  // Four output bytes for one input byte, plus 16, leaves room for the charsets used here, so one
  // call is enough. Running out of space would make iconv return -1 and end in nullopt, just like
  // refused input.
  std::string out(input.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(input.data()), *o = out.data();
  size_t inLeft = input.size(), outLeft = out.size();
  size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  // A call with null input makes iconv write whatever a stateful encoding still holds back at the
  // end. It is made only after a successful conversion, and its result replaces r, so a failed
  // flush counts as a failure too.
  if (r != (size_t)-1) r = iconv(cd, nullptr, nullptr, &o, &outLeft);
  iconv_close(cd);
  // A result other than -1 is a count of inexact conversions and not an error, so only -1 or
  // unread input means refusal.
  if (r == (size_t)-1 || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// Copies the characters' memory as it stands, so the bytes are UTF-16LE only on a little-endian
// machine. The explicit length keeps zero bytes, which half of every ASCII character is.
std::string AsUTF16LE(const std::u16string &s) { return std::string((const char *)s.data(), s.size() * 2); }
std::u16string FromUTF16LE(const std::string &s) {
  return std::u16string((const char16_t *)s.data(), s.size() / 2);
}
std::string AsString(const Bytes &b) { return std::string(b.begin(), b.end()); }
Bytes AsBytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Compares decoding of each byte sequence and encoding of what it reads as.
void CompareBothWays(const char *charset, KRStringEncoding encoding, const Bytes &bytes, unsigned *compared) {
  // A sequence iconv refuses returns without being counted. The callers therefore check the total
  // in compared, since otherwise a charset that refused everything would pass.
  std::optional<std::string> theirs = Iconv("UTF-16LE", charset, AsString(bytes));
  if (!theirs) return;  // not a character of the charset
  Decoded ours = Decode(bytes, encoding);
  // A failed ASSERT leaves only this function, so the caller's loop goes on to the next code, and
  // the one that failed is missing from its total.
  ASSERT_EQ(ours.status, KRConversionSucceeded) << charset << " " << Hex(bytes);
  EXPECT_EQ(Hex(ours.text), Hex(FromUTF16LE(*theirs))) << charset << " " << Hex(bytes);
  // Encoding starts from the decoded text and is compared with what iconv writes for that same
  // text, not with the original bytes. Two byte sequences that read as one character therefore do
  // not count as a difference.
  Encoded back = Encode(ours.text, encoding);
  ASSERT_EQ(back.status, KRConversionSucceeded) << charset << " " << Hex(ours.text);
  std::optional<std::string> theirBack = Iconv(charset, "UTF-16LE", AsUTF16LE(ours.text));
  ASSERT_TRUE(theirBack.has_value());
  EXPECT_EQ(Hex(back.bytes), Hex(AsBytes(*theirBack))) << charset << " " << Hex(ours.text);
  (*compared)++;
}

}  // namespace

TEST(AgainstIconv, ISOLatin1And2EveryByte) {
  for (auto [charset, encoding] : {std::pair{"ISO-8859-1", KRISOLatin1StringEncoding},
                                   std::pair{"ISO-8859-2", KRISOLatin2StringEncoding}}) {
    unsigned compared = 0;
    for (int b = 0; b < 256; b++) CompareBothWays(charset, encoding, B({b}), &compared);
    // Both charsets define all 256 bytes, so nothing may be skipped.
    EXPECT_EQ(compared, 256u) << charset;
  }
}

TEST(AgainstIconv, UTF8EveryCodePoint) {
  // All scalar values in one string each way: surrogate code points
  // excluded, and U+FFFF, at which every reader-based conversion stops.
  std::u16string all;
  for (uint32_t cp = 0; cp <= 0x10FFFF; cp++) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFF) continue;
    if (cp <= 0xFFFF) {
      all += (char16_t)cp;
    } else {
      // Splits a code point above U+FFFF into a surrogate pair. For 0x1F600 the offset is 0xF600;
      // its upper bits give 0x3D and so 0xD83D, its low ten bits give 0x200 and so 0xDE00.
      all += (char16_t)(0xD800 + ((cp - 0x10000) >> 10));
      all += (char16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  Encoded ours = Encode(all, KRUTFStringEncoding);
  ASSERT_EQ(ours.status, KRConversionSucceeded);
  std::optional<std::string> theirs = Iconv("UTF-8", "UTF-16LE", AsUTF16LE(all));
  ASSERT_TRUE(theirs.has_value());
  // The sizes are compared first, and the contents then as a plain bool, so a failure does not
  // print strings of several megabytes.
  ASSERT_EQ(ours.bytes.size(), theirs->size());
  EXPECT_TRUE(AsString(ours.bytes) == *theirs) << "UTF-8 bytes differ";
  // Decodes iconv's bytes and not our own, so an error made the same way in both of our directions
  // cannot cancel itself out.
  Decoded back = Decode(AsBytes(*theirs), KRUTFStringEncoding);
  ASSERT_EQ(back.status, KRConversionSucceeded);
  EXPECT_TRUE(back.text == all) << "UTF-8 decoding differs";
}

TEST(AgainstIconv, EUCEveryTableCode) {
  unsigned compared = 0;
  // Tries all 94 x 94 = 8836 two-byte codes; the 6879 that iconv accepts are the ones counted.
  for (int a = 0xA1; a <= 0xFE; a++)
    for (int b = 0xA1; b <= 0xFE; b++) CompareBothWays("EUC-JP", KREUCStringEncoding, B({a, b}), &compared);
  // Half-width katakana take the prefix 0x8E in EUC; 0xA1 to 0xDF are 63 codes.
  for (int b = 0xA1; b <= 0xDF; b++) CompareBothWays("EUC-JP", KREUCStringEncoding, B({0x8E, b}), &compared);
  for (int b = 0; b < 0x80; b++) CompareBothWays("EUC-JP", KREUCStringEncoding, B({b}), &compared);
  EXPECT_EQ(compared, 6879u + 63u + 128u);
}

TEST(AgainstIconv, ShiftJISEveryCode) {
  unsigned compared = 0;
  for (int lead = 0x81; lead <= 0xEF; lead++) {
    // Bytes 0xA0 to 0xDF are not lead bytes in Shift-JIS; 0xA1 to 0xDF stand alone as half-width
    // katakana and are compared as single bytes below.
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int second = 0x40; second <= 0xFC; second++)
      if (second != 0x7F) CompareBothWays("SHIFT_JIS", KRShiftJISStringEncoding, B({lead, second}), &compared);
  }
  for (int b = 0xA1; b <= 0xDF; b++) CompareBothWays("SHIFT_JIS", KRShiftJISStringEncoding, B({b}), &compared);
  for (int b = 0; b < 0x80; b++)
    if (b != 0x5C && b != 0x7E) CompareBothWays("SHIFT_JIS", KRShiftJISStringEncoding, B({b}), &compared);
  // The same 6879 and 63 characters as in EUC, but 126 single bytes, because two of the 128 are
  // left out.
  EXPECT_EQ(compared, 6879u + 63u + 126u);
  // Every character our EUC table writes has the Shift-JIS form iconv writes.
  unsigned characters = 0;
  for (uint32_t c = 0x80; c <= 0xFFFF; c++) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::u16string one(1, (char16_t)c);
    Encoded ours = Encode(one, KREUCStringEncoding);
    // Keeps the characters that EUC writes as two bytes, which covers both the 6879 table codes
    // and the 63 with prefix 0x8E. Codes that start with 0xA0 lie below the range 0xA1 to 0xFE
    // walked in the EUC test and are left out.
    if (ours.status != KRConversionSucceeded || ours.bytes.size() != 2 || ours.bytes[0] == 0xA0) continue;
    Encoded sjis = Encode(one, KRShiftJISStringEncoding);
    ASSERT_EQ(sjis.status, KRConversionSucceeded) << Hex(one);
    std::optional<std::string> theirs = Iconv("SHIFT_JIS", "UTF-16LE", AsUTF16LE(one));
    ASSERT_TRUE(theirs.has_value()) << Hex(one);
    EXPECT_EQ(Hex(sjis.bytes), Hex(AsBytes(*theirs))) << Hex(one);
    characters++;
  }
  // The total shows that the filter above neither lost a character nor let an extra one in.
  EXPECT_EQ(characters, 6879u + 63u);
}

TEST(AgainstICU, DecompositionOfTheBMPOutsideHangul) {
  char dir[] = "/tmp/charconv-nfd-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string input = std::string(dir) + "/in.txt", output = std::string(dir) + "/out.txt";
  std::u16string lines;
  std::vector<unichar> characters;
  for (uint32_t c = 1; c < 0xFFFF; c++) {
    // Line feed and carriage return are left out because the output is read back one line for each
    // character. Surrogates cannot stand alone in UTF-8, and the Hangul syllables are outside this
    // test.
    if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xAC00 && c <= 0xD7A3) || c == '\n' || c == '\r') continue;
    characters.push_back((unichar)c);
    lines += (char16_t)c;
    // The newline also keeps neighbours apart: NFD reorders runs of combining marks, and a newline
    // ends such a run, so each character is decomposed on its own.
    lines += u'\n';
  }
  Encoded utf8 = Encode(lines, KRUTFStringEncoding);
  ASSERT_EQ(utf8.status, KRConversionSucceeded);
  std::ofstream(input, std::ios::binary).write((const char *)utf8.bytes.data(), utf8.bytes.size());
  std::string command = "uconv -f utf-8 -t utf-8 -x any-nfd '" + input + "' > '" + output + "'";
  ASSERT_EQ(system(command.c_str()), 0) << "uconv (package icu-devtools) must be installed";
  std::ifstream f(output, std::ios::binary);
  std::string nfd((std::istreambuf_iterator<char>(f)), {});
  (void)!system(("rm -rf '" + std::string(dir) + "'").c_str());
  Decoded decoded = Decode(AsBytes(nfd), KRUTFStringEncoding);
  ASSERT_EQ(decoded.status, KRConversionSucceeded);

  size_t pos = 0;
  unsigned decomposable = 0, mismatches = 0;
  // Walks the lines in the order the characters were written. A missing line would put all later
  // comparisons out of step, so it ends the test.
  for (unichar c : characters) {
    size_t eol = decoded.text.find(u'\n', pos);
    ASSERT_NE(eol, std::u16string::npos);
    std::u16string theirs = decoded.text.substr(pos, eol - pos);
    pos = eol + 1;
    unichar out[KRMaximumDecompositionLength];
    unsigned n = KRDecomposeCharacter(c, out);
    std::u16string ours(out, out + n);
    if (ours != std::u16string(1, (char16_t)c)) decomposable++;
    // The count goes up for every difference, but only the first 20 are printed, so a wrong table
    // does not flood the log.
    if (ours != theirs && mismatches++ < 20)
      ADD_FAILURE() << "U+" << Hex(std::u16string(1, (char16_t)c)) << ": ours " << Hex(ours) << ", ICU "
                    << Hex(theirs);
  }
  EXPECT_EQ(mismatches, 0u);
  // Guards against a run in which nearly nothing was decomposed on either side and the comparison
  // therefore proved little.
  EXPECT_GT(decomposable, 1400u);
}
