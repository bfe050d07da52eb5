// Malformed bytes in every decoder: the answer is a defined string or a
// refusal, never a read past the input (the sanitizer build checks that:
// every input sits in a heap block of exactly its size).
#include <gtest/gtest.h>

#include "ondrel/strings/test/charconv_test_support.h"

using namespace charconv_test;

TEST(Decoders, MalformedInput) {
  const Decoded refused{KRConversionMalformedInput, u""};
  struct Case {
    Bytes bytes;
    KRStringEncoding encoding;
    Decoded expected;
  } cases[] = {
      // UTF-8: sequences cut short by the end of the input are refused.
      {B({0xC3}), KRUTFStringEncoding, refused},
      {B({'a', 0xE4, 0xB8}), KRUTFStringEncoding, refused},
      {B({0xF0, 0x9F, 0x98}), KRUTFStringEncoding, refused},
      {B({0xFC, 0x80, 0x80, 0x80, 0x80}), KRUTFStringEncoding, refused},
      // Bad continuation bytes, a stray continuation byte, overlong forms
      // and encoded surrogates are refused.
      {B({0xC3, 0x41}), KRUTFStringEncoding, refused},
      {B({0xE4, 0xB8, 0x41}), KRUTFStringEncoding, refused},
      {B({0xF0, 0x9F, 0xC3, 0xA9}), KRUTFStringEncoding, refused},
      {B({0x80}), KRUTFStringEncoding, refused},
      {B({'a', 0xBF, 'b'}), KRUTFStringEncoding, refused},
      {B({0xC0, 0xAF}), KRUTFStringEncoding, refused},
      {B({0xC1, 0xBF}), KRUTFStringEncoding, refused},
      {B({0xE0, 0x80, 0xAF}), KRUTFStringEncoding, refused},
      {B({0xE0, 0x9F, 0xBF}), KRUTFStringEncoding, refused},
      {B({0xF0, 0x80, 0x80, 0xAF}), KRUTFStringEncoding, refused},
      {B({0xF0, 0x8F, 0xBF, 0xBF}), KRUTFStringEncoding, refused},
      {B({0xF8, 0x80, 0x80, 0x80, 0xAF}), KRUTFStringEncoding, refused},
      {B({0xFC, 0x80, 0x80, 0x80, 0x80, 0xAF}), KRUTFStringEncoding, refused},
      {B({0xED, 0xA0, 0x80}), KRUTFStringEncoding, refused},
      {B({0xED, 0xBF, 0xBF}), KRUTFStringEncoding, refused},
      // Well-formed input decodes as before, values above U+10FFFF as U+FFFD.
      {B({0xC2, 0x80}), KRUTFStringEncoding, {KRConversionSucceeded, u"\u0080"}},
      {B({0xE0, 0xA0, 0x80}), KRUTFStringEncoding, {KRConversionSucceeded, u"\u0800"}},
      {B({0xED, 0x9F, 0xBF}), KRUTFStringEncoding, {KRConversionSucceeded, u"\uD7FF"}},
      {B({0xEE, 0x80, 0x80}), KRUTFStringEncoding, {KRConversionSucceeded, u"\uE000"}},
      {B({0xEF, 0xBF, 0xBF}), KRUTFStringEncoding, {KRConversionSucceeded, u"\uFFFF"}},
      {B({0xF0, 0x90, 0x80, 0x80}), KRUTFStringEncoding, {KRConversionSucceeded, u"\U00010000"}},
      {B({0xF4, 0x8F, 0xBF, 0xBF}), KRUTFStringEncoding, {KRConversionSucceeded, u"\U0010FFFF"}},
      {B({0xF4, 0x90, 0x80, 0x80}), KRUTFStringEncoding, {KRConversionSucceeded, u"\uFFFD"}},
      {B({0xF8, 0x88, 0x80, 0x80, 0x80}), KRUTFStringEncoding, {KRConversionSucceeded, u"\uFFFD"}},
      {B({0xFE, 0x80, 0x80, 0x80, 0x80, 0x80}), KRUTFStringEncoding, {KRConversionSucceeded, u"\uFFFD"}},
      // EUC: a two-byte form at the end, and pairs that stand for no
      // character (unknown to the table, outside the katakana row, or the
      // extension used for a byte below 0x80) are refused.
      {B({0xB0}), KREUCStringEncoding, refused},
      {B({'a', 0x8E}), KREUCStringEncoding, refused},
      {B({'a', 0xA0}), KREUCStringEncoding, refused},
      {B({0xB0, 0x41}), KREUCStringEncoding, refused},
      {B({0xFF, 0xFF}), KREUCStringEncoding, refused},
      {B({0x8E, 0x41}), KREUCStringEncoding, refused},
      {B({0x8E, 0xE0}), KREUCStringEncoding, refused},
      {B({0xA0, 0x2F}), KREUCStringEncoding, refused},
      {B({0x8E, 0xB6}), KREUCStringEncoding, {KRConversionSucceeded, u"\uFF76"}},
      {B({0xA0, 0xDD}), KREUCStringEncoding, {KRConversionSucceeded, u"\u00E9"}},
      // Shift-JIS: bytes that are not Shift-JIS, and a lead at the end.
      {B({0x80}), KRShiftJISStringEncoding, refused},
      {B({0xA0}), KRShiftJISStringEncoding, refused},
      {B({0xFD, 0x40}), KRShiftJISStringEncoding, refused},
      {B({0x88}), KRShiftJISStringEncoding, refused},
      {B({'a', 0xE0}), KRShiftJISStringEncoding, refused},
      {B({0x88, 0x7F}), KRShiftJISStringEncoding, refused},
      {B({0x88, 0x3F}), KRShiftJISStringEncoding, refused},
      {B({0xF0}), KRShiftJISStringEncoding, refused},
      // Non-lossy ASCII: escapes cut short or with wrong digits.
      {B({'\\'}), KRNonLossyASCIIStringEncoding, refused},
      {B({'\\', 'U', '4', 'E', '0'}), KRNonLossyASCIIStringEncoding, refused},
      {B({'\\', '3', '5'}), KRNonLossyASCIIStringEncoding, refused},
      {B({'\\', 'U', '4', 'G', '0', '0'}), KRNonLossyASCIIStringEncoding, refused},
      {B({'\\', '3', '9', '1'}), KRNonLossyASCIIStringEncoding, refused},
      {B({'\\', '7', '7', '7'}), KRNonLossyASCIIStringEncoding, {KRConversionSucceeded, u"\u01FF"}},
      // Encoding 0: an odd trailing byte is dropped.
      {B({0x41}), KRUnicodeStringEncoding, {KRConversionSucceeded, u""}},
      {B({0xFF, 0xFE, 0x41}), KRUnicodeStringEncoding, {KRConversionSucceeded, u""}},
      {B({0x00, 0x41, 0x00}), KRUnicodeStringEncoding, {KRConversionSucceeded, u"A"}},
      {B({0xFE, 0xFF, 0x00, 0x41}), KRUnicodeStringEncoding, {KRConversionSucceeded, u"A"}},
      {B({0xFF, 0xFE, 0x41, 0x00}), KRUnicodeStringEncoding, {KRConversionSucceeded, u"A"}},
      {B({0xFF, 0xFE}), KRUnicodeStringEncoding, {KRConversionSucceeded, u""}},
  };
  for (const Case &c : cases) {
    Decoded d = Decode(c.bytes, c.encoding);
    EXPECT_EQ(d.status, c.expected.status) << Hex(c.bytes) << " enc " << c.encoding;
    if (d.status == KRConversionSucceeded) {
      EXPECT_EQ(Hex(d.text), Hex(c.expected.text)) << Hex(c.bytes);
    }
  }
}

TEST(Decoders, ZeroBytesGiveNoCharactersForEveryEncoding) {
  for (KRStringEncoding enc : {0u, 3u, 4u, 7u, 8u, 9u, 12u}) {
    Decoded d = Decode({}, enc);
    EXPECT_EQ(d.status, KRConversionSucceeded) << enc;
    EXPECT_TRUE(d.text.empty());
  }
}

TEST(Decoders, AFailedStepLeavesThePointerInPlace) {
  const unsigned char cut[] = {0xE4, 0xB8};
  const unsigned char *p = cut;
  unichar out[2];
  EXPECT_EQ(KRUTF8ToUnicode(&p, 2, out), 0u);
  EXPECT_EQ(p, cut);
  const unsigned char lead[] = {0x88};
  p = lead;
  EXPECT_EQ(KRShiftJISToUnicode(&p, 1, out), 0u);
  EXPECT_EQ(p, lead);
  p = lead;
  EXPECT_EQ(KRKorvanEUCToUnicode(&p, 1, out), 0u);
  EXPECT_EQ(p, lead);
  p = lead;
  EXPECT_EQ(KRKorvanEUCToUnicode(&p, 0, out), 0u);
}

TEST(Decomposition, OneLevelAndFull) {
  ASSERT_TRUE(KRReadDecompFile());
  struct Case {
    unichar character;
    std::u16string simple, full;
  } cases[] = {
      {0x00E9, u"e\u0301", u"e\u0301"},
      {0x1E09, u"\u00E7\u0301", u"c\u0327\u0301"},
      {0x212B, u"\u00C5", u"A\u030A"},  // a singleton
      {0x1F82, u"\u1F02\u0345", u"\u03B1\u0313\u0300\u0345"},
      {'a', u"a", u"a"},
      {0xAC00, u"\uAC00", u"\uAC00"},  // Hangul is not in the table
      {0xFB01, u"\uFB01", u"\uFB01"},  // compatibility forms are not canonical
  };
  for (const Case &c : cases) {
    unichar out[KRMaximumDecompositionLength];
    unsigned n = KRSimpleDecomposeCharacter(c.character, out);
    EXPECT_EQ(Hex(std::u16string(out, out + n)), Hex(c.simple)) << std::hex << c.character;
    n = KRDecomposeCharacter(c.character, out);
    EXPECT_EQ(Hex(std::u16string(out, out + n)), Hex(c.full)) << std::hex << c.character;
  }
}

static bool EveryCharacterIsDecomposable(unichar) { return true; }

TEST(Decomposition, ADecomposableCharacterMissingFromTheTableIsAnInternalError) {
  KRDecomposableCharacterTest saved = _KRIsDecomposableCharacter;
  _KRIsDecomposableCharacter = EveryCharacterIsDecomposable;
  unichar out[KRMaximumDecompositionLength];
  EXPECT_EQ(KRSimpleDecomposeCharacter('a', out), 0u);
  EXPECT_EQ(KRDecomposeCharacter('a', out), 0u);
  EXPECT_EQ(KRDecomposeCharacter(0x00E9, out), 0u) << "its list holds e, not in the table";
  _KRIsDecomposableCharacter = saved;
  EXPECT_EQ(KRDecomposeCharacter(0x00E9, out), 2u);
}
