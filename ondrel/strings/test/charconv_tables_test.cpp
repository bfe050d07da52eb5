// The committed table files, read through the resource root.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ondrel/strings/KRResourcePaths.h"
#include "ondrel/strings/test/charconv_test_support.h"

using namespace charconv_test;

// The committed table files: sizes, order, and that the two EUC tables
// are inverses of each other.
TEST(TableFiles, EUCTablesAreSortedInversesOfEachOther) {
  auto read = [](const char *name) {
    std::ifstream f(KRResolveResourcePath(KR_CHARACTER_SETS_FOLDER) + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  std::string toUnicode = read("EUCToUnicode.data"), toEUC = read("UnicodeToEUC.data");
  ASSERT_EQ(toUnicode.size(), 6879u * 4);
  ASSERT_EQ(toEUC.size() % 4, 0u);
  auto pairs = [](const std::string &s) { return (const KR16BitPair *)s.data(); };
  unsigned nU = (unsigned)toUnicode.size() / 4, nE = (unsigned)toEUC.size() / 4;
  for (unsigned i = 1; i < nU; i++) ASSERT_LT(pairs(toUnicode)[i - 1].key, pairs(toUnicode)[i].key);
  for (unsigned i = 1; i < nE; i++) ASSERT_LT(pairs(toEUC)[i - 1].key, pairs(toEUC)[i].key);
  for (unsigned i = 0; i < nE; i++) {
    const KR16BitPair &p = pairs(toEUC)[i];
    ASSERT_EQ(KR16To16BitEncoding(pairs(toUnicode), nU, p.value), p.key);
  }
  // The converters' direct lookups agree with bisection over the file; a
  // pair the file does not list does not decode.
  for (unsigned code = 0xA1A1; code <= 0xFEFE; code++) {
    if ((code & 0xFF) < 0xA1 || (code & 0xFF) == 0xFF) continue;
    Decoded d = Decode(B({(int)(code >> 8), (int)(code & 0xFF)}), KREUCStringEncoding);
    uint16_t listed = KR16To16BitEncoding(pairs(toUnicode), nU, (uint16_t)code);
    if (listed == 0) {
      ASSERT_EQ(d.status, KRConversionMalformedInput) << std::hex << code;
      continue;
    }
    ASSERT_EQ(d.status, KRConversionSucceeded);
    ASSERT_EQ(d.text.size(), 1u);
    ASSERT_EQ(d.text[0], listed) << std::hex << code;
  }
  for (unsigned c = 0x80; c < 0xFFFF; c++) {
    uint16_t code = KR16To16BitEncoding(pairs(toEUC), nE, (uint16_t)c);
    if (code == 0) continue;
    Encoded e = Encode(std::u16string(1, (char16_t)c), KREUCStringEncoding);
    ASSERT_EQ(Hex(e.bytes), Hex(B({code >> 8, code & 0xFF}))) << std::hex << c;
  }
  EXPECT_EQ(KR16To16BitEncoding(pairs(toUnicode), nU, 0xB0A1), 0x4E9C);
  EXPECT_EQ(KR16To16BitEncoding(pairs(toUnicode), nU, 0x0041), 0);
}

TEST(TableFiles, TablesLoadThroughTheResourceRoot) {
  EXPECT_EQ(Hex(Encode(u"\u4E9C", KREUCStringEncoding).bytes), "B0 A1");
  EXPECT_EQ(Hex(Decode(B({0x88, 0x9F}), KRShiftJISStringEncoding).text), "4E9C");
  EXPECT_TRUE(KRReadDecompFile());
  unichar out[KRMaximumDecompositionLength];
  // Three characters show that decomposition runs to the end: U+01D5 splits into U+00DC and
  // U+0304, and U+00DC again into U+0055 and U+0308.
  EXPECT_EQ(KRDecomposeCharacter(0x01D5, out), 3u);  // U with diaeresis and macron
}
