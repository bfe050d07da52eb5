// The 8-bit character sets, non-lossy ASCII, EUC, Shift-JIS and UTF-8, one
// character at a time and through the drivers.
#include <gtest/gtest.h>

#include <set>

#include "ondrel/strings/test/charconv_test_support.h"

using namespace charconv_test;

// Checks the tables and converters of the character sets against known bytes, in both directions.
// Some tests call the converters directly on a character reader, where success consumes the
// character and failure leaves it in place. Others go through the encoding and decoding drivers,
// with expected bytes written as hex text. U+FFFD from a byte table means that the byte has no
// character, so the loops over all 256 bytes skip it.
TEST(EightBitSets, KORVANOSUpperHalfRoundTrips) {
  unsigned converted = 0;
  for (int b = 0; b < 256; b++) {
    unichar u = KRKORVANOSToPrecompUnicode((unsigned char)b);
    if (b < 0x80) {
      EXPECT_EQ(u, b);
    }
    // Such bytes can't make the round trip, since several may read as U+FFFD but writing it gives
    // a single byte.
    if (u == 0xFFFD) continue;
    unsigned char back = 0;
    ASSERT_TRUE(KRPrecompUnicodeToKORVANOS(u, &back)) << std::hex << b;
    EXPECT_EQ(back, b);
    converted++;
  }
  // All 128 ASCII bytes and 126 of the upper 128 return to themselves, so two upper bytes have no
  // character.
  EXPECT_EQ(converted, 128u + 126u);
  unsigned char byte;
  // This mapping goes one way: U+2029 is written as 0A, but 0A reads back as U+000A. The same
  // holds for U+FFFD, which is written as FF.
  ASSERT_TRUE(KRPrecompUnicodeToKORVANOS(0x2029, &byte));
  EXPECT_EQ(byte, 0x0A);
  ASSERT_TRUE(KRPrecompUnicodeToKORVANOS(0xFFFD, &byte));
  EXPECT_EQ(byte, 0xFF);
  EXPECT_FALSE(KRPrecompUnicodeToKORVANOS(0x4E00, &byte));
}

// Bytes D2 and E2 both read as U+00AE, and writing picks the later one, E2. Byte 61 is alpha in
// this set, so a Latin "a" has no byte of its own and must fail.
TEST(EightBitSets, SymbolDuplicatesWriteTheSecondByteAndLettersDoNotConvert) {
  EXPECT_EQ(KRSymbolToPrecompUnicode(0xD2), 0x00AE);
  EXPECT_EQ(KRSymbolToPrecompUnicode(0xE2), 0x00AE);
  EXPECT_EQ(KRSymbolToPrecompUnicode(0x10), 0xFFFD);
  EXPECT_EQ(KRSymbolToPrecompUnicode(0x90), 0xFFFD);
  EXPECT_EQ(Hex(Encode(u"\u00AE\u00A9\u2122\u03B1 ", KRSymbolStringEncoding).bytes), "E2 E3 E4 61 20");
  EXPECT_EQ(Encode(u"a", KRSymbolStringEncoding).status, KRConversionUnrepresentable);
  // Every byte with a character converts back, duplicates to the later byte.
  for (int b = 0; b < 256; b++) {
    unichar u = KRSymbolToPrecompUnicode((unsigned char)b);
    if (u == 0xFFFD) continue;
    Encoded e = Encode(std::u16string(1, (char16_t)u), KRSymbolStringEncoding);
    ASSERT_EQ(e.bytes.size(), 1u) << std::hex << b;
    // D2, D3 and D4 come back 0x10 higher, as E2, E3 and E4. Any other byte with a character must
    // return unchanged.
    EXPECT_EQ(e.bytes[0], (b == 0xD2 || b == 0xD3 || b == 0xD4) ? b + 0x10 : b);
  }
}

// Two fixed offsets cover the regular bytes: 0x26E0 in the lower half, as in 0x21 to 0x2701, and
// 0x26C0 in the upper half, as in 0xA1 to 0x2761. Rows such as 0x48 are exceptions: the rule would
// give 0x2728, but the table gives 0x2605. The last five rows have no character.
TEST(EightBitSets, DingbatRuleAndExceptions) {
  struct Case {
    int byte;
    unichar unicode;
  } cases[] = {{0x21, 0x2701}, {0x7E, 0x275E}, {0xA1, 0x2761}, {0xFE, 0x27BE}, {0x25, 0x260E},
               {0x48, 0x2605}, {0x77, 0x25D7}, {0xAC, 0x2460}, {0xB5, 0x2469}, {0xD7, 0x2195},
               {0xF0, 0xFFFD}, {0x20, 0xFFFD}, {0x7F, 0xFFFD}, {0xFF, 0xFFFD}, {0x00, 0xFFFD}};
  for (const Case &c : cases) {
    EXPECT_EQ(KRZapfDingbatToPrecompUnicode((unsigned char)c.byte), c.unicode) << std::hex << c.byte;
    if (c.unicode == 0xFFFD) continue;
    TextString s{std::u16string(1, (char16_t)c.unicode)};
    KRCharacterReader r;
    KRStartCharacterReader(&r, s.asId(), 0, 1);
    unsigned char out[KRConverterBufferSize];
    ASSERT_EQ(KRUnicodeToDingbat(&r, out), 1u);
    EXPECT_EQ(out[0], c.byte);
    // The reader covers one character, so after a successful conversion it must stand at its end,
    // which it reports as FFFF.
    EXPECT_EQ(r.current, 0xFFFF) << "a conversion advances the reader";
  }
}

// A1 and FB give the same characters as in KORVANOS, while A0, B5 and E2 are not shared and give
// U+FFFD. The bytes 41 and 9F stand for themselves.
TEST(EightBitSets, StandardFontEncodingSharesListedBytesOnly) {
  EXPECT_EQ(KRPelixStandardToPrecompUnicode(0x41), 0x41);
  EXPECT_EQ(KRPelixStandardToPrecompUnicode(0x9F), 0x9F);
  EXPECT_EQ(KRPelixStandardToPrecompUnicode(0xA1), KRKORVANOSToPrecompUnicode(0xA1));
  EXPECT_EQ(KRPelixStandardToPrecompUnicode(0xFB), KRKORVANOSToPrecompUnicode(0xFB));
  EXPECT_EQ(KRPelixStandardToPrecompUnicode(0xA0), 0xFFFD);
  EXPECT_EQ(KRPelixStandardToPrecompUnicode(0xB5), 0xFFFD);
  EXPECT_EQ(KRPelixStandardToPrecompUnicode(0xE2), 0xFFFD);
}

// U+0E01 is in none of these sets. All eight converters use the same reader in turn, so one that
// moved it on failure would hand the next one the "a" and break its check as well.
TEST(EightBitSets, ConverterThatFailsLeavesTheReaderInPlace) {
  TextString s{u"\u0E01a"};
  KRCharacterReader r;
  KRStartCharacterReader(&r, s.asId(), 0, 2);
  unsigned char out[KRConverterBufferSize];
  KRCharacterConverter converters[] = {KRUnicodeToASCII,     KRUnicodeToKORVANOS, KRUnicodeToISOLatin1,
                                       KRUnicodeToISOLatin2, KRUnicodeToSymbol,   KRUnicodeToDingbat,
                                       KRUnicodeToKorvanEUC, KRUnicodeToShiftJIS};
  for (KRCharacterConverter convert : converters) {
    EXPECT_EQ(convert(&r, out), 0u);
    EXPECT_EQ(r.current, 0x0E01);
    EXPECT_EQ(KRCharacterReaderLocation(&r), 0u);
  }
}

// One character (or short text) in every encoding that writes it.
TEST(Encodings, CharactersInEachEncoding) {
  // The rows for U+0800 and U+07FF sit on both sides of the step from two to three UTF-8 bytes. In
  // non-lossy ASCII, U+00E9 becomes a backslash and octal 351, since 3 * 64 + 5 * 8 + 1 = 233 =
  // 0xE9. A backslash is doubled, and newline and tab stay as they are.
  struct Case {
    std::u16string text;
    KRStringEncoding encoding;
    const char *bytes;  // nullptr: cannot be converted
  } cases[] = {
      {u"abc", KRKORVANOSStringEncoding, "61 62 63"},
      {u"abc", KRASCIIStringEncoding, "61 62 63"},
      {u"abc", KRISOLatin1StringEncoding, "61 62 63"},
      {u"abc", KRUTFStringEncoding, "61 62 63"},
      {u"abc", KRUnicodeStringEncoding, "FF FE 61 00 62 00 63 00"},
      {u"\u00E9", KRKORVANOSStringEncoding, "DD"},
      {u"\u00E9", KRISOLatin1StringEncoding, "E9"},
      {u"\u00E9", KRISOLatin2StringEncoding, "E9"},
      {u"\u00E9", KRUTFStringEncoding, "C3 A9"},
      {u"\u00E9", KRNonLossyASCIIStringEncoding, "5C 33 35 31"},
      {u"\u00E9", KRASCIIStringEncoding, nullptr},
      {u"\u0150", KRISOLatin2StringEncoding, "D5"},
      {u"\u0150", KRISOLatin1StringEncoding, nullptr},
      {u"\u4E00", KRNonLossyASCIIStringEncoding, "5C 55 34 45 30 30"},
      {u"a\\b\n\t\x01", KRNonLossyASCIIStringEncoding, "61 5C 5C 62 0A 09 5C 30 30 31"},
      {u"\u0800\u07FF", KRUTFStringEncoding, "E0 A0 80 DF BF"},
      {u"\U0001F600", KRUTFStringEncoding, "F0 9F 98 80"},
      {u"\xD800x", KRUTFStringEncoding, "ED A0 80 78"},  // unpaired surrogate
      {u"\uFF76", KREUCStringEncoding, "8E B6"},
      {u"\uFF76", KRShiftJISStringEncoding, "B6"},
      {u"\u4E9C", KREUCStringEncoding, "B0 A1"},
      {u"\u4E9C", KRShiftJISStringEncoding, "88 9F"},
      {u"\u3000", KRShiftJISStringEncoding, "81 40"},
      {u"\\", KREUCStringEncoding, "5C"},
      {u"\u00E9", KREUCStringEncoding, "A0 DD"},      // the KORVANOS extension
      {u"\u00E9", KRShiftJISStringEncoding, nullptr},  // which Shift-JIS cannot write
      {u"\u0E01", KREUCStringEncoding, nullptr},
  };
  for (const Case &c : cases) {
    Encoded e = Encode(c.text, c.encoding);
    if (!c.bytes) {
      EXPECT_EQ(e.status, KRConversionUnrepresentable) << Hex(c.text) << " enc " << c.encoding;
    } else {
      EXPECT_EQ(e.status, KRConversionSucceeded) << Hex(c.text) << " enc " << c.encoding;
      EXPECT_EQ(Hex(e.bytes), c.bytes) << Hex(c.text) << " enc " << c.encoding;
    }
  }
}

TEST(Encodings, ParagraphSeparatorBecomesNewlineAndConversionGoesOn) {
  for (KRStringEncoding enc : {KRASCIIStringEncoding, KRISOLatin1StringEncoding, KRISOLatin2StringEncoding,
                               KRKORVANOSStringEncoding, KRSymbolStringEncoding, KREUCStringEncoding}) {
    Encoded e = Encode(u"1\u20292", enc);
    ASSERT_EQ(e.status, KRConversionSucceeded) << enc;
    EXPECT_EQ(Hex(e.bytes), "31 0A 32") << enc;
  }
}

// The question mark takes the place of one character, and "t" between the two replacements must
// survive. The same text without the lossy flag fails as a whole.
TEST(Encodings, LossyConversionWritesAQuestionMarkAndContinues) {
  Encoded e = Encode(u"\u00E9t\u00E9", KRASCIIStringEncoding, true);
  ASSERT_EQ(e.status, KRConversionSucceeded);
  EXPECT_EQ(Hex(e.bytes), "3F 74 3F");
  e = Encode(u"\u00E9t\u00E9", KRASCIIStringEncoding, false);
  EXPECT_EQ(e.status, KRConversionUnrepresentable);
}

// EUC writes U+00E9 as A0 DD, and the Shift-JIS form of that pair is a question mark. Strict
// conversion must therefore fail here and not let the question mark through as if it were the
// character.
TEST(Encodings, ShiftJISWithoutLossyConversionRefusesTheEUCExtension) {
  Encoded strict = Encode(u"a\u00E9b", KRShiftJISStringEncoding, false);
  EXPECT_EQ(strict.status, KRConversionUnrepresentable);
  Encoded lossy = Encode(u"a\u00E9b", KRShiftJISStringEncoding, true);
  ASSERT_EQ(lossy.status, KRConversionSucceeded);
  EXPECT_EQ(Hex(lossy.bytes), "61 3F 62");
  TextString s{u"a\u00E9"};
  // The convertibility check must draw the same line as strict conversion: Shift-JIS refuses this
  // text and EUC takes it.
  EXPECT_FALSE(KRCharactersCanBeConverted(s.asId(), 2, KRShiftJISStringEncoding));
  EXPECT_TRUE(KRCharactersCanBeConverted(s.asId(), 2, KREUCStringEncoding));
}

TEST(Encodings, ReadingBack) {
  // Hex digits in a \U escape may be upper or lower case. The five bytes from F8 encode 0x200000,
  // beyond the Unicode range, and give one U+FFFD for the whole sequence, not one per byte. The
  // user-defined code F0 40 likewise becomes a single question mark, and the "A" after it is read
  // normally.
  struct Case {
    Bytes bytes;
    KRStringEncoding encoding;
    std::u16string text;
  } cases[] = {
      {B({0x5C, 0x55, 0x34, 0x45, 0x30, 0x30}), KRNonLossyASCIIStringEncoding, u"\u4E00"},
      {B({'\\', 'U', '4', 'e', '0', '0'}), KRNonLossyASCIIStringEncoding, u"\u4E00"},
      {B({'\\', '3', '5', '1', '\\', '\\', 'x'}), KRNonLossyASCIIStringEncoding, u"\u00E9\\x"},
      {B({0xF0, 0x9F, 0x98, 0x80}), KRUTFStringEncoding, u"\U0001F600"},
      {B({0xF8, 0x88, 0x80, 0x80, 0x80}), KRUTFStringEncoding, u"\uFFFD"},  // above 0x10FFFF
      {B({0xB6}), KRShiftJISStringEncoding, u"\uFF76"},
      {B({0x41, 0xB6}), KRShiftJISStringEncoding, u"A\uFF76"},
      {B({0x88, 0x9F}), KRShiftJISStringEncoding, u"\u4E9C"},
      {B({0xF0, 0x40, 0x41}), KRShiftJISStringEncoding, u"?A"},  // user-defined area
      {B({0x8E, 0xB6}), KREUCStringEncoding, u"\uFF76"},
      {B({0xA0, 0xDD}), KREUCStringEncoding, u"\u00E9"},
      {B({0xB0, 0xA1, 0x5C}), KREUCStringEncoding, u"\u4E9C\\"},
      {B({0xDD, 0xA4}), KRKORVANOSStringEncoding, u"\u00E9\u2044"},
      {B({0xD5}), KRISOLatin2StringEncoding, u"\u0150"},
      {B({0xD5}), KRISOLatin1StringEncoding, u"\u00D5"},
      {B({0x61}), KRSymbolStringEncoding, u"\u03B1"},
  };
  for (const Case &c : cases) {
    Decoded d = Decode(c.bytes, c.encoding);
    ASSERT_EQ(d.status, KRConversionSucceeded) << Hex(c.bytes) << " enc " << c.encoding;
    EXPECT_EQ(Hex(d.text), Hex(c.text)) << Hex(c.bytes) << " enc " << c.encoding;
  }
}

TEST(Encodings, EverythingWrittenReadsBackTheSame) {
  // The sample has a backslash, which non-lossy ASCII must double and undo, and an emoji, whose
  // two halves must come back as the same pair.
  std::u16string sample = u"Gr\u00FC\u00DFe \u00E9\u00E8 \\ \u4E9C\u3042\uFF76 \U0001F600 \t\n";
  for (KRStringEncoding enc : {KRUTFStringEncoding, KRNonLossyASCIIStringEncoding}) {
    Encoded e = Encode(sample, enc);
    ASSERT_EQ(e.status, KRConversionSucceeded);
    EXPECT_EQ(Hex(Decode(e.bytes, enc).text), Hex(sample)) << enc;
  }
  std::u16string japanese = u"abc \u4E9C\u3042\u30A2\uFF76\u3000\u00E9";
  Encoded euc = Encode(japanese, KREUCStringEncoding);
  ASSERT_EQ(euc.status, KRConversionSucceeded);
  EXPECT_EQ(Hex(Decode(euc.bytes, KREUCStringEncoding).text), Hex(japanese));
  // This drops the final U+00E9, which EUC can write through its extension but Shift-JIS can't.
  std::u16string sjisText = japanese.substr(0, japanese.size() - 1);
  Encoded sjis = Encode(sjisText, KRShiftJISStringEncoding);
  ASSERT_EQ(sjis.status, KRConversionSucceeded);
  EXPECT_EQ(Hex(Decode(sjis.bytes, KRShiftJISStringEncoding).text), Hex(sjisText));
}

// The loops try all 94 * 94 = 8836 two-byte codes, assigned or not, because the step between the
// two forms works on the bytes alone. For example, B0 A1 in EUC corresponds to 88 9F in Shift-JIS.
TEST(Encodings, ShiftJISAndEUCFormsConvertBothWays) {
  unsigned char sjis[2], euc[2];
  unsigned used;
  // Every two-byte EUC code of JIS X 0208 rows survives the trip.
  for (int a = 0xA1; a <= 0xFE; a++)
    for (int b = 0xA1; b <= 0xFE; b++) {
      const unsigned char in[2] = {(unsigned char)a, (unsigned char)b};
      ASSERT_EQ(KREUCToShiftJIS(in, 2, sjis, &used), 2u);
      ASSERT_EQ(used, 2u);
      unsigned n = KRShiftJISToEUC(sjis, 2, euc, &used);
      ASSERT_EQ(n, 2u) << std::hex << a << " " << b;
      EXPECT_EQ(euc[0], a);
      EXPECT_EQ(euc[1], b);
    }
  const unsigned char lone[] = {0x88};
  // A result of 0 tells the caller that no character could be formed, as the second byte is
  // missing.
  EXPECT_EQ(KRShiftJISToEUC(lone, 1, euc, &used), 0u) << "a lead byte at the end is cut short";
  const unsigned char ext[] = {0xA0, 0xDD};
  // The extension pair gives one byte of output from two bytes of input, so the output length
  // can't be taken from the input length.
  EXPECT_EQ(KREUCToShiftJIS(ext, 2, sjis, &used), 1u);
  EXPECT_EQ(sjis[0], '?');
}

// The converters look characters up in direct indexes; the exported
// bisection over the sorted pairs must agree for every character.
TEST(EightBitSets, KORVANOSConverterAgreesWithTheReverseTableEverywhere) {
  std::u16string all;
  // The loop stops before FFFF because the reader takes that unit as the end of the text.
  for (unsigned c = 0; c < 0xFFFF; c++) all += (char16_t)c;
  TextString s{all};
  KRCharacterReader r;
  KRStartCharacterReader(&r, s.asId(), 0, (unsigned)all.size());
  unsigned converted = 0;
  for (unsigned c = 0; c < 0xFFFF; c++) {
    // This keeps the reader and the loop in step. A converter that moved too far, or not at all,
    // is caught at the next character.
    ASSERT_EQ(r.current, c);
    unsigned char viaTable = 0, viaConverter[KRConverterBufferSize] = {};
    bool inTable = KRPrecompUnicodeToKORVANOS((unichar)c, &viaTable);
    unsigned n = KRUnicodeToKORVANOS(&r, viaConverter);
    ASSERT_EQ(n, inTable ? 1u : 0u) << std::hex << c;
    if (n == 0) {
      // A failed conversion leaves the reader where it was, so the test has to move it on. After a
      // success the converter has already done so.
      KRAdvanceCharacterReader(&r);
      continue;
    }
    EXPECT_EQ(viaConverter[0], viaTable);
    converted++;
  }
  // This is two more than the round-trip test counts, because U+2029 and U+FFFD can be written but
  // don't come back from the byte they produce.
  EXPECT_EQ(converted, 128u + 128u);  // ASCII and the 128 pairs
}
