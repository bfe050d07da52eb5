// The conversion driver: buffer limits, remaining ranges, the Unicode
// marker, range checks and the counting mode.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "ondrel/strings/test/charconv_test_support.h"

using namespace charconv_test;

// Runs text from plain character arrays through the character-to-byte driver and checks the
// status, the bytes stored and the range left over. Encode wraps the call where an ordinary buffer
// will do; tests that need a null buffer, preset output values or a false length call
// KRConvertCharactersToBytes on a TextString themselves. A full buffer counts as success, so the
// remaining location and length are what tell a caller to go on. The scratch memory tests stand
// apart: they cover the choice of chunk and the current chunk kept for each thread.
TEST(ConversionDriver, SubRangeAndFullBuffer) {
  Encoded e = Encode(u"abcdefg", KRKORVANOSStringEncoding, false, 0x7FFFFFFE, 2, 3);
  ASSERT_EQ(e.status, KRConversionSucceeded);
  EXPECT_EQ(Hex(e.bytes), "63 64 65");
  EXPECT_EQ(e.remainingLocation, 5u);
  EXPECT_EQ(e.remainingLength, 0u);
  // Two bytes of room take c and d; the rest is reported in positions of the whole text, so e is
  // at 4 with length 1, not at 2 within the range.
  e = Encode(u"abcdefg", KRKORVANOSStringEncoding, false, 2, 2, 3);
  ASSERT_EQ(e.status, KRConversionSucceeded);
  EXPECT_EQ(Hex(e.bytes), "63 64");
  EXPECT_EQ(e.remainingLocation, 4u);
  EXPECT_EQ(e.remainingLength, 1u);
}

TEST(ConversionDriver, ACharacterThatDoesNotFitIsNotSplit) {
  // After the a, four bytes are left, too few for the escape of U+4E00. The driver stops there,
  // although the b behind it would fit, because the remaining range must be one unbroken tail: {1,
  // 2}.
  Encoded e = Encode(u"a\u4E00b", KRNonLossyASCIIStringEncoding, false, 5);
  ASSERT_EQ(e.status, KRConversionSucceeded);
  EXPECT_EQ(Hex(e.bytes), "61");
  EXPECT_EQ(e.remainingLocation, 1u);
  EXPECT_EQ(e.remainingLength, 2u);
}

// The remaining range counts both halves of a surrogate pair, so a caller
// who resumes there writes nothing twice.
TEST(ConversionDriver, ResumingAfterASurrogatePairWritesEachCharacterOnce) {
  // Eight 16-bit units, since each of the two emoji is a surrogate pair, and twelve bytes in
  // UTF-8: 1 + 4 + 1 + 4 + 1 + 1.
  std::u16string text = u"a\U0001F600b\U0001F601cd";
  Encoded whole = Encode(text, KRUTFStringEncoding);
  ASSERT_EQ(whole.status, KRConversionSucceeded);
  for (unsigned chunk = 1; chunk <= 6; chunk++) {
    Bytes joined;
    unsigned location = 0, length = (unsigned)text.size();
    // The guard ends the loop if the driver ever writes bytes without moving the range forward.
    for (int guard = 0; length > 0 && guard < 50; guard++) {
      Encoded part = Encode(text, KRUTFStringEncoding, false, chunk, location, length);
      ASSERT_EQ(part.status, KRConversionSucceeded);
      joined.insert(joined.end(), part.bytes.begin(), part.bytes.end());
      if (part.bytes.empty()) break;  // chunk too small for the next character
      EXPECT_EQ(part.remainingLocation + part.remainingLength, (unsigned)text.size());
      location = part.remainingLocation;
      length = part.remainingLength;
    }
    // A pair needs four bytes, so chunks of 1 to 3 stop for good after the a. With 4 the pieces
    // are a, the first pair, b, the second pair and cd, and joined they must equal the one-call
    // result.
    if (chunk >= 4) {
      EXPECT_EQ(Hex(joined), Hex(whole.bytes)) << "chunk " << chunk;
    }
  }
  Encoded first = Encode(text, KRUTFStringEncoding, false, 5);
  EXPECT_EQ(Hex(first.bytes), "61 F0 9F 98 80");
  EXPECT_EQ(first.remainingLocation, 3u);
  EXPECT_EQ(first.remainingLength, 5u);
}

// The marker FF FE takes two bytes and is written whole or not at all, and it is not counted in
// the remaining range. With a limit of 7, two bytes go to the marker and four to a and b; the
// seventh stays unused because half a character is never written, so the location is 2.
TEST(ConversionDriver, UnicodeMarkerOnlyWhenItFits) {
  struct Case {
    unsigned maxLength;
    const char *bytes;
    unsigned remainingLocation;
  } cases[] = {
      {0, "", 0}, {1, "", 0}, {2, "FF FE", 0}, {3, "FF FE", 0}, {4, "FF FE 61 00", 1},
      {7, "FF FE 61 00 62 00", 2}, {8, "FF FE 61 00 62 00 63 00", 3}, {100, "FF FE 61 00 62 00 63 00", 3},
  };
  for (const Case &c : cases) {
    Encoded e = Encode(u"abc", KRUnicodeStringEncoding, false, c.maxLength);
    ASSERT_EQ(e.status, KRConversionSucceeded);
    EXPECT_EQ(Hex(e.bytes), c.bytes) << "max " << c.maxLength;
    EXPECT_EQ(e.remainingLocation, c.remainingLocation) << "max " << c.maxLength;
    EXPECT_EQ(e.remainingLength, 3 - c.remainingLocation);
  }
  // A buffer of one byte keeps its contents.
  TextString s{u"abc"};
  // Both start with values the driver would not produce here: 0x55 shows that half a marker was
  // not stored, and 9 shows that a count of zero really was.
  unsigned char one[1] = {0x55};
  unsigned filled = 9;
  ASSERT_EQ(KRConvertCharactersToBytes(s.asId(), 3, 0, 3, KRUnicodeStringEncoding, false, one, 1, &filled,
                                       nullptr, nullptr),
            KRConversionSucceeded);
  EXPECT_EQ(filled, 0u);
  EXPECT_EQ(one[0], 0x55);
}

// The last three cases have sums that wrap in 32 bits: 1 + 0xFFFFFFFF gives 0, 0xFFFFFFFF + 2
// gives 1, and 0x80000000 twice gives 0. A test of location + length against 6 would accept them
// all. An empty range is fine at the end, {6, 0}, but not beyond it, {7, 0}.
TEST(ConversionDriver, RangeChecksDoNotWrap) {
  TextString s{u"abcdef"};
  unsigned char buffer[64];
  struct Case {
    unsigned location, length;
    bool inside;
  } cases[] = {{0, 6, true}, {6, 0, true}, {2, 4, true}, {7, 0, false}, {2, 5, false},
               {1, 0xFFFFFFFF, false}, {0xFFFFFFFF, 2, false}, {0x80000000, 0x80000000, false}};
  for (const Case &c : cases)
    for (KRStringEncoding enc : {KRUnicodeStringEncoding, KRUTFStringEncoding}) {
      KRConversionStatus status = KRConvertCharactersToBytes(s.asId(), 6, c.location, c.length, enc, false,
                                                             buffer, sizeof buffer, nullptr, nullptr, nullptr);
      EXPECT_EQ(status, c.inside ? KRConversionSucceeded : KRConversionRangeOutOfBounds)
          << c.location << "+" << c.length << " enc " << enc;
    }
}

TEST(ConversionDriver, UnknownEncodingsAreRefused) {
  // Encodings 0 to 9 are known, so 10 is the first value past them and 0xFFFFFFFF the largest
  // possible.
  for (KRStringEncoding enc : {10u, 11u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Encode(u"abc", enc).status, KRConversionUnknownEncoding);
    TextString s{u"abc"};
    EXPECT_FALSE(KRCharactersCanBeConverted(s.asId(), 3, enc));
    uint64_t capacity;
    EXPECT_FALSE(KRMaximumBytesForEncoding(enc, 3, &capacity));
    EXPECT_EQ(Decode(B({'a'}), enc).status, KRConversionUnknownEncoding);
  }
}

TEST(ConversionDriver, NothingMoreIsStoredWhenACharacterFails) {
  TextString s{u"ab\u4E00"};
  unsigned char buffer[8] = {};
  // The value 77 marks the outputs as untouched. The a and b convert, but the failure at U+4E00
  // leaves the count and the range as the caller had them, so they mean something only after
  // success.
  unsigned filled = 77, location = 77, length = 77;
  EXPECT_EQ(KRConvertCharactersToBytes(s.asId(), 3, 0, 3, KRASCIIStringEncoding, false, buffer, 8, &filled,
                                       &location, &length),
            KRConversionUnrepresentable);
  EXPECT_EQ(filled, 77u);
  EXPECT_EQ(location, 77u);
  EXPECT_EQ(length, 77u);
}

// Counting with a null buffer gives exactly the bytes a real conversion
// writes, for every encoding and buffer limit, so a caller can size its
// buffer with it.
TEST(ConversionDriver, CountingModeIsExact) {
  // A fixed seed gives the same texts on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  // The halves of a surrogate pair are separate entries, so random texts hold whole pairs as well
  // as lone halves in either order.
  const char16_t alphabet[] = {u'a', u'Z', u'\\', u'\n', 0xE9, 0xFF, 0x150, 0x3B1, 0x2044, 0x4E9C,
                               0x3042, 0xFF76, 0xD83D, 0xDE00, 0x2029, 0x0E01, 0};
  for (int round = 0; round < 200; round++) {
    std::u16string text;
    unsigned n = random() % 40;
    // There are 17 entries of two bytes; the - 1 keeps the closing 0 from being picked.
    for (unsigned i = 0; i < n; i++) text += alphabet[random() % (sizeof alphabet / 2 - 1)];
    TextString s{text};
    for (KRStringEncoding enc = 0; enc <= 9; enc++)
      for (bool lossy : {false, true}) {
        unsigned maxLength = round % 3 == 0 ? 0x7FFFFFFE : random() % 80;
        // The driver is told maxLength, not this size, and without a limit that is far larger. The
        // block must therefore hold the whole output: six bytes a character is the largest
        // capacity of any encoding, and the 8 covers the two marker bytes when n is 0.
        std::vector<unsigned char> buffer(6 * n + 8);
        // The two sets start with different values, so an output that neither call stores shows up
        // as a difference instead of a match.
        unsigned realFilled = 0, countFilled = 1, realLoc = 0, countLoc = 1, realLen = 0, countLen = 1;
        KRConversionStatus real = KRConvertCharactersToBytes(s.asId(), n, 0, n, enc, lossy, buffer.data(),
                                                             maxLength, &realFilled, &realLoc, &realLen);
        KRConversionStatus count = KRConvertCharactersToBytes(s.asId(), n, 0, n, enc, lossy, nullptr, maxLength,
                                                              &countFilled, &countLoc, &countLen);
        ASSERT_EQ(real, count);
        // The outputs are not stored on failure, so only the statuses can be compared.
        if (real != KRConversionSucceeded) continue;
        EXPECT_EQ(realFilled, countFilled) << "enc " << enc << " max " << maxLength;
        EXPECT_LE(realFilled, maxLength);
        EXPECT_EQ(realLoc, countLoc);
        EXPECT_EQ(realLen, countLen);
        // Only a conversion without a practical limit must finish the text, and only then is its
        // size a fair test of the promised capacity.
        if (maxLength == 0x7FFFFFFE) {
          EXPECT_EQ(realLen, 0u);
          uint64_t capacity = 0;
          ASSERT_TRUE(KRMaximumBytesForEncoding(enc, n, &capacity));
          // UTF-8 writes 4 bytes for 2 characters, within 3 per character.
          EXPECT_LE(realFilled, capacity) << "enc " << enc;
        }
      }
  }
}

// U+FFFF must be refused like other characters that do not convert. If it were taken for the end
// of the text, "ab" followed by it would pass as plain ASCII. The empty string converts because it
// holds no character to refuse.
TEST(ConversionDriver, WhichStringsConvert) {
  struct Case {
    std::u16string text;
    KRStringEncoding encoding;
    bool converts;
  } cases[] = {
      {u"\u4E00\u00E9", KRUnicodeStringEncoding, true}, {u"\u4E00", KRUTFStringEncoding, true},
      {u"\u4E00", KRNonLossyASCIIStringEncoding, true}, {u"abc\u2029", KRASCIIStringEncoding, true},
      {u"ab\u00E9", KRASCIIStringEncoding, false},      {u"ab\u00E9", KRKORVANOSStringEncoding, true},
      {u"\u4E00", KREUCStringEncoding, true},           {u"\u0E01", KREUCStringEncoding, false},
      {u"ab\uFFFF\u4E00", KRASCIIStringEncoding, false}, {u"ab\uFFFF", KRASCIIStringEncoding, false},
      {u"\u4E00\uFFFF", KREUCStringEncoding, false},
      {u"", KRSymbolStringEncoding, true},
  };
  for (const Case &c : cases) {
    TextString s{c.text};
    EXPECT_EQ(KRCharactersCanBeConverted(s.asId(), (unsigned)c.text.size(), c.encoding), c.converts)
        << Hex(c.text) << " enc " << c.encoding;
  }
}

// For ten characters the capacity is one, two, three or six bytes each; encoding 0 adds two for
// the marker, 2 * 10 + 2 = 22.
TEST(ConversionDriver, ByteCapacities) {
  struct Case {
    KRStringEncoding encoding;
    uint64_t capacity;
  } cases[] = {{0, 22}, {1, 10}, {2, 10}, {3, 20}, {4, 30}, {5, 10}, {6, 10}, {7, 60}, {8, 20}, {9, 10}};
  for (const Case &c : cases) {
    uint64_t capacity = 0;
    ASSERT_TRUE(KRMaximumBytesForEncoding(c.encoding, 10, &capacity));
    EXPECT_EQ(capacity, c.capacity) << c.encoding;
  }
  uint64_t big = 0;
  ASSERT_TRUE(KRMaximumBytesForEncoding(KRNonLossyASCIIStringEncoding, 0xFFFFFFFF, &big));
  // The product is 25769803770, which needs 35 bits. The ull suffix matters: in 32-bit arithmetic
  // both sides could wrap to 0xFFFFFFFA and agree.
  EXPECT_EQ(big, 6ull * 0xFFFFFFFF);
}

// The cases follow from a chunk size of 500. A request that fits in the current chunk is served
// there. Otherwise a new chunk becomes current only if it would have more left than the present
// one: 250 from a new chunk leaves 250, which beats 249. On a tie, as with 500 and 0 where both
// leave nothing, the request gets its own chunk.
TEST(ScratchMemory, WhichChunkServesARequest) {
  struct Case {
    unsigned n, remaining;
    KRScratchChoice choice;
  } cases[] = {
      {501, 500, KRScratchOwnChunk},        {500, 500, KRScratchCurrentChunk},
      {10, 0, KRScratchNewCurrentChunk},    {10, 10, KRScratchCurrentChunk},
      {100, 50, KRScratchNewCurrentChunk},  // 400 left in a new chunk beats 50
      {300, 250, KRScratchOwnChunk},        // a new chunk would leave 200 < 250
      {250, 249, KRScratchNewCurrentChunk}, {500, 0, KRScratchOwnChunk},
  };
  for (const Case &c : cases)
    EXPECT_EQ(KRChooseScratchChunk(c.n, c.remaining), c.choice) << c.n << " with " << c.remaining;
}

TEST(ScratchMemory, EachThreadHasItsOwnCurrentChunk) {
  int a = 0, b = 0;
  _KRSetCurrentScratchChunk(reinterpret_cast<id>(&a));
  // Starts as a non-null value, so the null expected below can only come from the new thread's own
  // read.
  id seenByOther = reinterpret_cast<id>(&b);
  std::thread other([&] {
    seenByOther = _KRCurrentScratchChunk();
    _KRSetCurrentScratchChunk(reinterpret_cast<id>(&b));
  });
  other.join();
  EXPECT_EQ(seenByOther, nullptr);
  EXPECT_EQ(_KRCurrentScratchChunk(), reinterpret_cast<id>(&a));
  // The address of a local must not stay behind as this thread's chunk once the test returns.
  _KRSetCurrentScratchChunk(nullptr);
}

// Pairs that straddle the reader's 20-character blocks.
TEST(ConversionDriver, SurrogatePairsAcrossBlockBoundaries) {
  // At 19 the pair is split, with the high half last in the first block and the low half first in
  // the second. At 18 it just fits in the first block, and at 20 it opens the second.
  for (unsigned k = 17; k <= 22; k++) {
    std::u16string text(k, u'a');
    text += u"\U0001F600";
    text += std::u16string(25, u'b');
    Bytes expected(k, 'a');
    for (int b : {0xF0, 0x9F, 0x98, 0x80}) expected.push_back((unsigned char)b);
    expected.insert(expected.end(), 25, 'b');
    Encoded all = Encode(text, KRUTFStringEncoding);
    EXPECT_EQ(Hex(all.bytes), Hex(expected)) << "pair at " << k;
    // Three bytes of room after the a's are one too few for the pair, so it stays whole in the
    // remaining range; with k + 4 it fits exactly and the location moves by two.
    Encoded cut = Encode(text, KRUTFStringEncoding, false, k + 3);
    EXPECT_EQ(cut.bytes.size(), k) << "pair at " << k;
    EXPECT_EQ(cut.remainingLocation, k);
    Encoded after = Encode(text, KRUTFStringEncoding, false, k + 4);
    EXPECT_EQ(after.remainingLocation, k + 2) << "pair at " << k;
    // A high surrogate alone at a block end is written on its own.
    std::u16string lone = text;
    // Replacing the low half leaves D83D alone, which is written in the three-byte form ED A0 BD,
    // followed by 63 for the c.
    lone[k + 1] = u'c';
    Encoded single = Encode(lone, KRUTFStringEncoding);
    ASSERT_EQ(single.status, KRConversionSucceeded);
    EXPECT_EQ(Hex(Bytes(single.bytes.begin() + k, single.bytes.begin() + k + 4)), "ED A0 BD 63") << k;
  }
}

// 2n + 2 for a range of 2^31 characters does not fit in 32 bits; counting
// mode never fetches for encoding 0, so a huge length can be tried.
TEST(ConversionDriver, UnicodeSizeOfAHugeRangeDoesNotWrap) {
  // The text is empty although the call claims 0x80000001 characters, which works only as long as
  // nothing is fetched; the last check confirms that.
  TextString s{u""};
  unsigned filled = 0, location = 0, length = 0;
  ASSERT_EQ(KRConvertCharactersToBytes(s.asId(), 0x80000001u, 0, 0x80000001u, KRUnicodeStringEncoding, false,
                                       nullptr, 0x7FFFFFFE, &filled, &location, &length),
            KRConversionSucceeded);
  // The full size is 0x100000004, which would wrap to 4 and seem to fit. The right answer fills
  // the limit: two bytes of marker leave 0x7FFFFFFC, or 0x3FFFFFFE characters.
  EXPECT_EQ(filled, 0x7FFFFFFEu);
  EXPECT_EQ(location, 0x3FFFFFFEu);
  EXPECT_EQ(length, 0x80000001u - 0x3FFFFFFEu);
  EXPECT_EQ(s.fetches, 0u);
}
