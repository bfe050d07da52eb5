// The character reader's blocks and end handling, and character hashing.
#include <gtest/gtest.h>

#include "ondrel/strings/KRCharacterReader.h"
#include "ondrel/strings/test/charconv_test_support.h"

using namespace charconv_test;

// Checks how the character reader walks a range in blocks, how it reports the end, and how
// characters are hashed. The reader tests use texts in which each character is 0x100 plus its
// index, so a wrong position shows up as a wrong value, and they count the fetches made on the
// text. The hash tests compare fixed values and the 8-bit form with the 16-bit one.
static std::u16string Numbered(unsigned n) {
  std::u16string s;
  for (unsigned i = 0; i < n; i++) s += (char16_t)(0x100 + i);
  return s;
}

TEST(CharacterReader, ReadsEveryCharacterOfARangeInBlocksOfTwenty) {
  struct Case {
    unsigned length, start, end;
  } cases[] = {{0, 0, 0}, {5, 0, 5}, {20, 0, 20}, {21, 0, 21}, {65, 3, 61}, {65, 10, 10}};
  for (const Case &c : cases) {
    TextString s{Numbered(c.length)};
    KRCharacterReader r;
    KRStartCharacterReader(&r, s.asId(), c.start, c.end);
    std::u16string seen;
    while (r.current != 0xFFFF) {
      EXPECT_EQ(KRCharacterReaderLocation(&r), c.start + seen.size());
      seen += (char16_t)r.current;
      KRAdvanceCharacterReader(&r);
    }
    EXPECT_EQ(seen, s.text.substr(c.start, c.end - c.start)) << c.length << " " << c.start;
    // Adding 19 rounds up: 58 characters need 77 / 20 = 3 fetches, exactly 20 need one, and an
    // empty range needs none.
    EXPECT_EQ(s.fetches, (c.end - c.start + 19) / 20) << "one fetch per block of 20";
    EXPECT_EQ(KRCharacterReaderLocation(&r), c.end);
    KRAdvanceCharacterReader(&r);  // advancing at the end stays at the end
    EXPECT_EQ(r.current, 0xFFFF);
    EXPECT_EQ(s.fetches, (c.end - c.start + 19) / 20);
  }
}

TEST(CharacterReader, FieldsFollowTheRecordLayout) {
  TextString s{Numbered(30)};
  KRCharacterReader r;
  KRStartCharacterReader(&r, s.asId(), 4, 30);
  EXPECT_EQ(r.count, 20u);
  EXPECT_EQ(r.index, 0u);
  EXPECT_EQ(r.string, s.asId());
  EXPECT_EQ(r.end, 30u);
  EXPECT_EQ(r.position, 4u);
  EXPECT_EQ(r.current, 0x104);
  // The range holds 26 characters. Twenty steps use up the first block, so the next starts at 4 +
  // 20 = 24 with 6 characters, the first being 0x100 + 24 = 0x118.
  for (int i = 0; i < 20; i++) KRAdvanceCharacterReader(&r);
  EXPECT_EQ(r.position, 24u);
  EXPECT_EQ(r.count, 6u);
  EXPECT_EQ(r.current, 0x118);
  EXPECT_EQ(offsetof(KRCharacterReader, string), 8u);
  EXPECT_EQ(offsetof(KRCharacterReader, buffer), 20u);
  // From 20 to 60 are 40 bytes, exactly twenty 16-bit characters.
  EXPECT_EQ(offsetof(KRCharacterReader, current), 60u);
}

TEST(CharacterReader, ACodeUnitFFFFEndsTheScan) {
  TextString s{u"ab\uFFFFcd"};
  KRCharacterReader r;
  KRStartCharacterReader(&r, s.asId(), 0, 5);
  unsigned n = 0;
  // The end marker is an ordinary value of current, so a real FFFF looks the same and "cd" is not
  // reached.
  while (r.current != 0xFFFF) {
    KRAdvanceCharacterReader(&r);
    n++;
  }
  EXPECT_EQ(n, 2u);
}

TEST(CharacterHashing, KnownValues) {
  const unichar abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(KRHashCharacters(abc, 3), 63838821u);
  EXPECT_EQ(KRHashCharacters(abc, 1), 451u);
  EXPECT_EQ(KRHashCharacters(abc, 0), 0u);
  const unsigned char abcBytes[] = {'a', 'b', 'c'};
  EXPECT_EQ(KRHashCString(abcBytes, 3), 63838821u);
}

TEST(CharacterHashing, EightBitStorageHashesLikeItsCharacters) {
  unsigned char bytes[256];
  unichar chars[256];
  for (int i = 0; i < 256; i++) {
    // The bytes run downwards from 255, so all 256 values occur.
    bytes[i] = (unsigned char)(255 - i);
    chars[i] = __KRCStringCharToUnichar(bytes[i]);
  }
  // A hash looks at 63 characters at most, so one call would miss most bytes. Steps of 40 make the
  // windows overlap and cover them all.
  for (unsigned start = 0; start < 256; start += 40)
    EXPECT_EQ(KRHashCString(bytes + start, 256 - start), KRHashCharacters(chars + start, 256 - start));
  EXPECT_EQ(__KRCStringCharToUnichar(0xDD), 0x00E9);
  EXPECT_EQ(__KRCStringCharToUnichar('A'), 'A');
}

TEST(CharacterHashing, OnlyTheFirst63CharactersAndTheLengthCount) {
  std::u16string a(100, u'x'), b(100, u'x');
  b[63] = u'y';
  b[99] = u'z';
  EXPECT_EQ(KRHashCharacters((const unichar *)a.data(), 100), KRHashCharacters((const unichar *)b.data(), 100));
  // Index 62 is the last that counts, so this change must alter the hash, while those at 63 and 99
  // did not.
  b[62] = u'y';
  EXPECT_NE(KRHashCharacters((const unichar *)a.data(), 100), KRHashCharacters((const unichar *)b.data(), 100));
  // The first 63 characters are equal here, so only the length can make the difference.
  EXPECT_NE(KRHashCharacters((const unichar *)a.data(), 100), KRHashCharacters((const unichar *)a.data(), 99));
}
