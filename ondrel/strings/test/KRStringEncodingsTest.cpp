// Strings to bytes and back, C strings and their scratch memory.
#include <unistd.h>

#include "KRStringTestSupport.h"

using namespace strtest;

namespace {

// Text goes out through bytes_of or direct getBytes calls and comes in through the local read
// lambdas, and both directions are compared byte by byte or character by character. The inputs
// cover strings made by C(), by U() and by formatting, because the result must not depend on how a
// string stores its text. Refusals are checked as closely as successes: NO when writing, nil when
// reading, an empty C string for text that does not convert. The last test measures pointer
// distances within one pool, so its requests must stay in their order.
class StringEncodings : public InPool {};

// The scratch memory test sends this message to a class, not to an object.
KR_MESSAGE(void *, mallocMemoryWithCapacity_, unsigned);

// The bytes of s in encoding e, or "<NO>" when the conversion refuses.
std::string bytes_of(id s, KRStringEncoding e, BOOL lossy = NO) {
  // Six bytes per character is the longest form, a non-lossy escape such as \U4E00. The two extra
  // bytes hold the byte order mark of Unicode output.
  std::string out(6 * kr::length(s) + 2, '\0');
  unsigned filled = 0;
  if (!kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
          s, out.data(), unsigned(out.size()), &filled, e, lossy, KRMakeRange(0, kr::length(s)),
          static_cast<KRRange *>(nullptr)))
    return "<NO>";
  // Cutting to the reported size drops the unused zeros but keeps zero bytes that belong to the
  // output, as in two-byte Unicode.
  out.resize(filled);
  return out;
}

TEST_F(StringEncodings, WritingEachEncoding) {
  // U+2029 becomes a newline where the other characters fit: Symbol takes it after an alpha but
  // refuses "a" and "b". Lossy conversion puts "?" for what does not fit, yet cannot rescue the
  // unsupported encoding 10. The Unicode row needs its explicit length 8, 2 for the mark and 3
  // times 2, because of the zero bytes; its literal is split so that the "a" is not read as part
  // of the hex escape.
  struct Case {
    id s;
    KRStringEncoding e;
    BOOL lossy;
    std::string expected;
  } cases[] = {
      {C("abc"), KRKORVANOSStringEncoding, NO, "abc"},
      {U(u"abc"), KRASCIIStringEncoding, NO, "abc"},
      {U(u"abc"), KRISOLatin1StringEncoding, NO, "abc"},
      {C("abc"), KRUTFStringEncoding, NO, "abc"},
      {C("abc"), KRUnicodeStringEncoding, NO, std::string("\xff\xfe" "a\0b\0c\0", 8)},
      {U(u"\u00e9"), KRKORVANOSStringEncoding, NO, "\xdd"},
      {C("\xdd"), KRISOLatin1StringEncoding, NO, "\xe9"},
      {U(u"\u00e9"), KRUTFStringEncoding, NO, "\xc3\xa9"},
      {U(u"\u00e9\\\u4e00"), KRNonLossyASCIIStringEncoding, NO, "\\351\\\\\\U4E00"},
      {U(u"\u00e9x"), KRASCIIStringEncoding, NO, "<NO>"},
      {U(u"\u00e9x"), KRASCIIStringEncoding, YES, "?x"},
      {U(u"a\u2029b"), KRASCIIStringEncoding, NO, "a\nb"},
      {U(u"a\u2029b"), KRSymbolStringEncoding, NO, "<NO>"},
      {U(u"\u03b1\u2029"), KRSymbolStringEncoding, NO, "a\n"},
      {U(u"\U0001F600"), KRUTFStringEncoding, NO, "\xf0\x9f\x98\x80"},
      {U(u"\uff76"), KREUCStringEncoding, NO, "\x8e\xb6"},
      {U(u"\uff76"), KRShiftJISStringEncoding, NO, "\xb6"},
      {U(u"x"), KRStringEncoding(10), YES, "<NO>"},
  };
  for (const Case &c : cases) EXPECT_EQ(bytes_of(c.s, c.e, c.lossy), c.expected) << "encoding " << c.e;
  // Every class takes the same path for non-storage encodings.
  EXPECT_EQ(bytes_of(KRStringWithFormat(KRSTR("%@"), U(u"\u00e9")), KRUTFStringEncoding), "\xc3\xa9");
}

TEST_F(StringEncodings, SubRangesReportWhatIsLeft) {
  // The three strings hold the same text in different classes, and each has to give the same bytes
  // and the same remaining range.
  for (id s : {C("abcdefg"), U(u"abcdefg"), KRStringWithFormat(KRSTR("%s"), "abcdefg")}) {
    char buffer[8] = {};
    unsigned filled = 0;
    KRRange left;
    EXPECT_TRUE(kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
        s, buffer, 8u, &filled, KRStringEncoding(KRKORVANOSStringEncoding), NO, KRMakeRange(2, 3), &left));
    EXPECT_EQ(std::string(buffer, filled), "cde");
    // The rest starts where the conversion stopped, 2 + 3 = 5, and is empty because the whole
    // range was written.
    EXPECT_EQ(left.location, 5u);
    EXPECT_EQ(left.length, 0u);
    // Room for two bytes takes "cd" and still answers YES, leaving {4, 1}. A caller therefore has
    // to look at the remaining range to learn whether all was written, and can pass it as the next
    // range.
    EXPECT_TRUE(kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
        s, buffer, 2u, &filled, KRStringEncoding(KRUTFStringEncoding), NO, KRMakeRange(2, 3), &left));
    EXPECT_EQ(std::string(buffer, filled), "cd") << class_name(s);
    EXPECT_EQ(left.location, 4u);
    EXPECT_EQ(left.length, 1u);
    // In 32 bits 5 + 0xFFFFFFFE wraps to 3, which lies inside the 7 characters, so a check of the
    // sum alone would accept this range.
    EXPECT_NE(raised([&] {
                kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
                    s, buffer, 8u, &filled, KRStringEncoding(KRKORVANOSStringEncoding), NO, KRMakeRange(5, 0xFFFFFFFEu),
                    static_cast<KRRange *>(nullptr));
              }),
              "")
        << "a wrapping range is refused, also for the storage encoding";
  }
}

TEST_F(StringEncodings, UnicodeMarkNeedsTwoBytesOfRoom) {
  // The buffer is larger than the size passed on, and its filler shows any byte written too far.
  unsigned char buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  unsigned filled = 99;
  // The mark cannot be split, so with one byte of room nothing is written. The call still answers
  // YES.
  EXPECT_TRUE(kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
      U(u"ab"), buffer, 1u, &filled, KRStringEncoding(KRUnicodeStringEncoding), NO, KRMakeRange(0, 2),
      static_cast<KRRange *>(nullptr)));
  EXPECT_EQ(buffer[0], 0xAA) << "nothing written into a 1-byte buffer";
  EXPECT_EQ(buffer[1], 0xAA);
  // The count is stored even when nothing was written; it started at 99.
  EXPECT_EQ(filled, 0u);
}

TEST_F(StringEncodings, ReadingBytes) {
  // The size is passed explicitly so that zero bytes are read too. A refused input makes the
  // initializer answer nil, which passes through autorelease to the nil checks below.
  auto read = [](const std::string &b, KRStringEncoding e) {
    return kr::autorelease(kr::initWithBytes_length_encoding_(kr::alloc(KR_CLASS(KRString)), b.data(), unsigned(b.size()), e));
  };
  // The mark selects the byte order and does not become a character. Without a mark the high byte
  // comes first, although writing puts out the low byte first.
  EXPECT_EQ(chars(read(std::string("\xfe\xff\x00\x41", 4), KRUnicodeStringEncoding)), u"A");
  EXPECT_EQ(chars(read(std::string("\x00\x41", 2), KRUnicodeStringEncoding)), u"A");
  EXPECT_EQ(chars(read(std::string("\xff\xfe\x41\x00", 4), KRUnicodeStringEncoding)), u"A");
  // A lone byte cannot form a character; the result is an empty string and not nil.
  EXPECT_EQ(kr::length(read("x", KRUnicodeStringEncoding)), 0u);
  EXPECT_EQ(chars(read("\\U4E00\\351", KRNonLossyASCIIStringEncoding)), u"\u4e00\u00e9");
  EXPECT_EQ(chars(read("\xf0\x9f\x98\x80", KRUTFStringEncoding)), u"\U0001F600");
  // The old six-byte form encodes 0x4000000 here, and the whole sequence becomes a single U+FFFD
  // instead of a refusal.
  EXPECT_EQ(chars(read("\xfc\x84\x80\x80\x80\x80", KRUTFStringEncoding)), u"\ufffd") << "above U+10FFFF";
  // 88 9F is one two-byte character and B6 a single-byte one, so three bytes give two characters.
  EXPECT_EQ(chars(read("\x88\x9f\xb6", KRShiftJISStringEncoding)).size(), 2u);
  EXPECT_EQ(chars(read("\xb6", KRShiftJISStringEncoding)), u"\uff76");
  EXPECT_EQ(chars(read("\xdd", KRKORVANOSStringEncoding)), u"\u00e9");
  EXPECT_EQ(chars(read("\xe9", KRISOLatin1StringEncoding)), u"\u00e9");
  // In order: a two-byte and a three-byte sequence cut short, an overlong form of "/", the
  // surrogate U+D800, and a lead byte followed by a plain letter. Each is refused as a whole.
  for (const char *bad : {"\xc3", "\xe4\xb8", "\xc0\xaf", "\xed\xa0\x80", "\xc3\x41"})
    EXPECT_EQ(kr::initWithBytes_length_encoding_(kr::alloc(KR_CLASS(KRString)), bad, unsigned(strlen(bad)),
                                                 KRStringEncoding(KRUTFStringEncoding)),
              nil);
  EXPECT_EQ(read("\x80", KRShiftJISStringEncoding), nil);
  EXPECT_EQ(read("\xb0", KREUCStringEncoding), nil) << "truncated EUC";
  EXPECT_EQ(read("abc", KRStringEncoding(12)), nil);
  // Empty input answers the one shared empty string before the encoding matters: even 12, refused
  // for "abc" above, is accepted here.
  for (unsigned e : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u, 12u, 0xFFFFFFFFu})
    EXPECT_EQ(read("", KRStringEncoding(e)), _KREmptyString) << e;
  // Mutable strings decode the same way.
  id m = kr::autorelease(kr::initWithBytes_length_encoding_(kr::alloc(KR_CLASS(KRMutableString)), "\xc3\xa9!", 3u,
                                                            KRStringEncoding(KRUTFStringEncoding)));
  // Appending shows that the decoded string really can be changed.
  kr::appendString_(m, C("?"));
  EXPECT_EQ(chars(m), u"\u00e9!?");
}

TEST_F(StringEncodings, ConvertibilityAndSmallestEncoding) {
  EXPECT_TRUE(kr::canBeConvertedToEncoding_(U(u"\u4e00"), KRStringEncoding(KRUTFStringEncoding)));
  EXPECT_FALSE(kr::canBeConvertedToEncoding_(U(u"\u4e00"), KRStringEncoding(KRKORVANOSStringEncoding)));
  EXPECT_TRUE(kr::canBeConvertedToEncoding_(C("\xdd"), KRStringEncoding(KRKORVANOSStringEncoding)));
  EXPECT_FALSE(kr::canBeConvertedToEncoding_(C("\xdd"), KRStringEncoding(KRASCIIStringEncoding)));
  // An unsupported encoding number answers NO even for plain ASCII text.
  EXPECT_FALSE(kr::canBeConvertedToEncoding_(C("a"), KRStringEncoding(11)));
  // The three answers step up with the text: ASCII if it fits, then the default C string encoding,
  // then Unicode.
  EXPECT_EQ(kr::smallestEncoding(U(u"abc")), KRStringEncoding(KRASCIIStringEncoding));
  EXPECT_EQ(kr::smallestEncoding(U(u"\u00e9")), KRStringEncoding(KRKORVANOSStringEncoding));
  EXPECT_EQ(kr::smallestEncoding(U(u"\u4e00")), KRStringEncoding(KRUnicodeStringEncoding));
  EXPECT_EQ(kr::defaultCStringEncoding(KR_CLASS(KRString)), KRStringEncoding(KRKORVANOSStringEncoding));
}

TEST_F(StringEncodings, CStrings) {
  EXPECT_STREQ(kr::cString(U(u"caf\u00e9")), "caf\xdd");
  EXPECT_EQ(kr::cStringLength(U(u"caf\u00e9")), 4u);
  // 0 also stands for text that does not convert, so it does not prove that the string is empty.
  EXPECT_EQ(kr::cStringLength(U(u"\u4e00")), 0u);
  EXPECT_STREQ(kr::cString(U(u"x\u4e00")), "") << "not convertible: the empty C string";
  char buffer[8];
  // The filler makes a missing terminator visible in the comparisons below.
  memset(buffer, 'z', sizeof buffer);
  // The maximum does not count the terminator: 3 gives "abc" and a fourth, zero byte. For this
  // 8-byte buffer 7 is therefore the largest value allowed.
  kr::getCString_maxLength_(U(u"abcdef"), buffer, 3u);
  EXPECT_STREQ(buffer, "abc");
  KRRange left;
  kr::getCString_maxLength_range_remainingRange_(C("abcdef"), buffer, 7u, KRMakeRange(1, 4), &left);
  EXPECT_STREQ(buffer, "bcde");
  // The rest is counted from the start of the string: 1 + 4 = 5.
  EXPECT_EQ(left.location, 5u);
  // Text that does not convert still writes a terminator, so the "bcde" from the call before does
  // not remain.
  kr::getCString_maxLength_(U(u"\u4e00"), buffer, 7u);
  EXPECT_STREQ(buffer, "");
}

// U+FFFF is a character like any other (UTF-8 EF BF BF and EUC 8E xx
// used to produce it): every conversion looks at the whole text.
TEST_F(StringEncodings, TheCharacterFFFFEndsNothing) {
  auto read = [](const std::string &b, KRStringEncoding e) {
    return kr::autorelease(kr::initWithBytes_length_encoding_(kr::alloc(KR_CLASS(KRString)), b.data(), unsigned(b.size()), e));
  };
  id s = read("ab\xef\xbf\xbf\xe4\xb8\x80", KRUTFStringEncoding);
  ASSERT_EQ(chars(s), u"ab\uffff\u4e00");
  // Only U+FFFF keeps this text from being ASCII. A scan that ended there would see just "ab" and
  // call it convertible.
  id ascii = U(u"ab\uffffcd");
  EXPECT_FALSE(kr::canBeConvertedToEncoding_(s, KRStringEncoding(KRASCIIStringEncoding)));
  EXPECT_FALSE(kr::canBeConvertedToEncoding_(ascii, KRStringEncoding(KRKORVANOSStringEncoding)));
  EXPECT_EQ(kr::smallestEncoding(s), KRStringEncoding(KRUnicodeStringEncoding));
  EXPECT_EQ(kr::smallestEncoding(ascii), KRStringEncoding(KRUnicodeStringEncoding));
  EXPECT_EQ(kr::cStringLength(ascii), 0u);
  EXPECT_STREQ(kr::cString(ascii), "") << "not convertible: the empty C string, not the text before U+FFFF";
  // The literal is split because "c" and "d" are hex digits and would otherwise join the last
  // escape.
  EXPECT_EQ(bytes_of(ascii, KRUTFStringEncoding), "ab\xef\xbf\xbf" "cd");
  EXPECT_EQ(bytes_of(ascii, KRNonLossyASCIIStringEncoding), "ab\\UFFFFcd");
  EXPECT_EQ(bytes_of(ascii, KRASCIIStringEncoding, YES), "ab?cd");
  EXPECT_EQ(bytes_of(ascii, KRASCIIStringEncoding), "<NO>");
  char dir[] = "/tmp/krenc-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/ffff.txt";
  EXPECT_TRUE(kr::writeToFile_atomically_(ascii, C(file.c_str()), YES));
  id back = kr::autorelease(kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRString)), C(file.c_str())));
  EXPECT_EQ(chars(back), u"ab\uffffcd") << "the whole text is written";
  unlink(file.c_str());
  rmdir(dir);
}

TEST_F(StringEncodings, ScratchMemoryComesInChunksFromThePool) {
  // The chunks belong to this inner pool, so releasing it ends their life in the middle of the
  // test.
  id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
  Class cls = KR_CLASS(KRAutoreleasedMallocMemory);
  char *a = static_cast<char *>(mallocMemoryWithCapacity_(cls, 100u));
  char *b = static_cast<char *>(mallocMemoryWithCapacity_(cls, 100u));
  EXPECT_EQ(b, a + 100) << "small requests share the current 500-byte chunk";
  char *big = static_cast<char *>(mallocMemoryWithCapacity_(cls, 2000u));
  memset(big, 1, 2000);
  char *c = static_cast<char *>(mallocMemoryWithCapacity_(cls, 300u));
  // 200 bytes are used, and 300 more fill the 500-byte chunk exactly, which forces the next
  // request into a new one.
  EXPECT_EQ(c, a + 200) << "a large request has its own chunk; the current one still serves";
  char *d = static_cast<char *>(mallocMemoryWithCapacity_(cls, 150u));
  EXPECT_NE(d, a + 500) << "no room left: a new current chunk";
  memset(d, 2, 150);
  std::vector<const char *> many;
  for (int i = 0; i < 200; i++) many.push_back(kr::cString(KRStringWithFormat(KRSTR("value %d"), i)));
  // The strings are read only after all 200 pointers were taken, so a later request must not move
  // or reuse the memory of an earlier one.
  for (int i = 0; i < 200; i++) EXPECT_EQ(std::string(many[i]), "value " + std::to_string(i));
  kr::release(inner);
  // The pool took the chunks with it; the next request starts a new one.
  char *e = static_cast<char *>(mallocMemoryWithCapacity_(cls, 10u));
  // Writing to the block shows that it is fresh memory and not the rest of a chunk freed with the
  // pool.
  memset(e, 3, 10);
}

}  // namespace
