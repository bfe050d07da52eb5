// The abstract string's operations, over the concrete classes and over a
// subclass that supplies nothing but the two primitives.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "KRStringTestSupport.h"

using namespace strtest;

namespace {

// A string of n copies of one character, with only the two primitives.
struct TRepeated : KRString {
  // Every index reads back this one character, so characterAtIndex: needs neither storage nor a
  // bounds check.
  unichar c;
  // Only a number, with no characters behind it, so a test can claim 0x80000002 characters at no
  // cost.
  unsigned n;
};
unsigned TRepeated_length(TRepeated *self, SEL) { return self->n; }
unichar TRepeated_characterAtIndex(TRepeated *self, SEL, unsigned) { return self->c; }
// Keeps the first character and the count, so the result matches the input only when the
// characters are all the same. An empty input gives c = 0 without reading chars. The buffer can be
// freed at once when ownership is passed, because nothing points into it afterwards.
id TRepeated_initWithCharactersNoCopy(TRepeated *self, SEL, unichar *chars, unsigned n, BOOL freeWhenDone) {
  self->c = n ? chars[0] : 0;
  self->n = n;
  if (freeWhenDone) free(chars);
  return self;
}

// A string over a borrowed character array that counts how it is read.
struct TCounted : KRString {
  // Not owned: the array must stay alive and unmoved for as long as the object is used.
  const unichar *chars;
  unsigned n;
  unsigned characterReads;  // -characterAtIndex: messages
  unsigned blockReads;      // -getCharacters:range: messages
};
unsigned TCounted_length(TCounted *self, SEL) { return self->n; }
unichar TCounted_characterAtIndex(TCounted *self, SEL, unsigned i) {
  self->characterReads++;
  return self->chars[i];
}
// Counts messages, not characters, so a test can tell one large read from many small ones. The
// range is not checked here; the caller has to keep it within n.
void TCounted_getCharactersRange(TCounted *self, SEL, unichar *buffer, KRRange r) {
  self->blockReads++;
  memcpy(buffer, self->chars + r.location, r.length * sizeof(unichar));
}

}  // namespace

KR_DECLARE_CLASS(TCounted);
// getCharacters:range: is overridden so that block reads are counted apart from single-character
// reads.
KR_DEFINE_CLASS(TCounted, KRString,
    KR_METHOD("length", TCounted_length),
    KR_METHOD("characterAtIndex:", TCounted_characterAtIndex),
    KR_METHOD("getCharacters:range:", TCounted_getCharactersRange));

KR_DECLARE_CLASS(TRepeated);
// getCharacters:range: is left out on purpose of the table, so reading a block from this class
// goes through what KRString provides on top of the two primitives.
KR_DEFINE_CLASS(TRepeated, KRString,
    KR_METHOD("length", TRepeated_length),
    KR_METHOD("characterAtIndex:", TRepeated_characterAtIndex),
    KR_METHOD("initWithCharactersNoCopy:length:freeWhenDone:", TRepeated_initWithCharactersNoCopy));

// Fills the fields directly after the allocation, with no initialiser message. The result is
// autoreleased, so a pool has to be in place, which the InPool fixture sees to.
id strtest::repeated(unichar c, unsigned n) {
  auto *s = static_cast<TRepeated *>(kr::alloc(KR_CLASS(TRepeated)));
  s->c = c;
  s->n = n;
  return kr::autorelease(s);
}

namespace {

class StringAbstraction : public InPool {};

TEST_F(StringAbstraction, HashingIsTheSameForEveryClass) {
  const unichar abc[] = {'a', 'b', 'c'};
  // Equal strings must hash alike whatever their class, so the free function and three ways of
  // building "abc" are held to one fixed number and not merely to each other.
  EXPECT_EQ(KRHashCharacters(abc, 3), 63838821u);
  EXPECT_EQ(kr::hash(C("abc")), 63838821u);
  EXPECT_EQ(kr::hash(U(u"abc")), 63838821u);
  EXPECT_EQ(kr::hash(KRStringWithFormat(KRSTR("a%s"), "bc")), 63838821u) << "a gap string";
  EXPECT_EQ(kr::hash(repeated('a', 1)), 451u) << "the generic hash";
  EXPECT_EQ(kr::hash(U(u"")), 0u);
  // Byte 0xDD stands for U+00E9 in this encoding. A hash over the raw bytes would mix in 0xDD
  // where the Unicode string has 0xE9, and two equal strings would hash differently.
  EXPECT_EQ(kr::hash(U(u"\u00e9t\u00e9")), kr::hash(KRStringWithCStringLength("\xddt\xdd", 3)))
      << "8-bit KORVANOS text hashes as its characters";
  // Only the first 63 characters and the length count.
  std::u16string a(80, u'x'), b(80, u'x');
  // Index 70 lies past the last character that counts, index 62, so a and b collide. Cutting a to
  // 79 characters leaves the first 63 as they were, so only the length can change the hash.
  b[70] = u'y';
  EXPECT_EQ(kr::hash(U(a)), kr::hash(U(b)));
  EXPECT_NE(kr::hash(U(a)), kr::hash(U(a.substr(0, 79))));
}

TEST_F(StringAbstraction, ComparisonFoldsOnlyAsciiLetters) {
  // U+00C9 against U+00E9 stays ascending even when case is ignored, since only ASCII letters fold
  // and 0xC9 < 0xE9. A string that is a prefix of the other sorts first. U+FFFF must sort after
  // 'a', which fails if characters are compared as signed 16-bit values.
  struct Case {
    id a, b;
    unsigned options;
    int expected;
  } cases[] = {
      {C("ABC"), U(u"abc"), KRCaseInsensitiveSearch, KROrderedSame},
      {C("ABC"), C("abc"), 0, KROrderedAscending},
      {U(u"\u00c9"), U(u"\u00e9"), KRCaseInsensitiveSearch, KROrderedAscending},
      {C("abc"), C("abcd"), 0, KROrderedAscending},
      {C("abd"), U(u"abc"), KRLiteralSearch, KROrderedDescending},
      {repeated('z', 40), repeated('z', 40), 0, KROrderedSame},
      {repeated('z', 40), repeated('z', 41), 0, KROrderedAscending},
      {U(u"\uffff"), C("a"), 0, KROrderedDescending},
  };
  for (const Case &c : cases)
    EXPECT_EQ(kr::compare_options_(c.a, c.b, c.options), c.expected) << text(c.a) << " vs " << text(c.b);
  EXPECT_TRUE(kr::isEqual_(C("abc"), U(u"abc")));
  // An object that is no string must give NO, not an exception from a string message it does not
  // understand.
  EXPECT_FALSE(kr::isEqual_(C("abc"), kr::autorelease(kr::new_(KR_CLASS(KRObject)))));
  EXPECT_TRUE(kr::isEqualToString_(repeated('q', 3), C("qqq")));
}

TEST_F(StringAbstraction, SearchingForwardsBackwardsAnchored) {
  // Locations count from the start of the text, not of the range: {2, 4} of "abcabc" covers "cabc"
  // and the match is reported at 4. Range {1, 4} covers "bcab", so "abc" is not found although the
  // text has it at 0 and 3. Anchored and backwards together pin the match to the end: 6 - 2 = 4.
  struct Case {
    id text;
    const char *pattern;
    unsigned options;
    KRRange range;  // {0, 0}: the whole text
    unsigned location;
  } cases[] = {
      {C("abcabc"), "bc", 0, {0, 0}, 1},
      {U(u"abcabc"), "bc", KRBackwardsSearch, {0, 0}, 4},
      {C("abcabc"), "BC", KRCaseInsensitiveSearch | KRBackwardsSearch, {0, 0}, 4},
      {C("abcabc"), "bc", KRAnchoredSearch, {0, 0}, KRNotFound},
      {C("abcabc"), "ab", KRAnchoredSearch, {0, 0}, 0},
      {U(u"abcabc"), "bc", KRAnchoredSearch | KRBackwardsSearch, {0, 0}, 4},
      {C("abcabc"), "bc", 0, {2, 4}, 4},
      {C("abcabc"), "abc", 0, {1, 4}, KRNotFound},
      {C("abc"), "", 0, {0, 0}, KRNotFound},
      {C("ab"), "abc", 0, {0, 0}, KRNotFound},
      {repeated('x', 10), "xx", KRBackwardsSearch, {0, 0}, 8},
  };
  for (const Case &c : cases) {
    // A zero length is replaced by the whole text, so a row of this table cannot express a search
    // in an empty range; the random test below covers those.
    KRRange r = c.range.length ? c.range : KRMakeRange(0, kr::length(c.text));
    KRRange got = kr::rangeOfString_options_range_(c.text, C(c.pattern), c.options, r);
    EXPECT_EQ(got.location, c.location) << text(c.text) << " / " << c.pattern << " options " << c.options;
  }
  // A pattern longer than the 100-character stack buffer.
  std::u16string big(300, u'a');
  // The needle starts at 300 and the pattern has 150 letters before its own, so the only match
  // starts at 300 - 150 = 150. Each earlier start agrees for 150 characters and then fails on 'a'
  // against 'n'.
  big += u"needle";
  std::u16string pattern(150, u'a');
  pattern += u"needle";
  EXPECT_EQ(kr::rangeOfString_(U(big), U(pattern)).location, 150u);
  EXPECT_EQ(kr::rangeOfString_(KRStringWithFormat(KRSTR("%@"), U(big)), U(pattern)).location, 150u);
}

// The search as a plain loop over the characters, for comparison.
unsigned reference_search(const std::u16string &t, const std::u16string &p, unsigned options, KRRange r) {
  // Folds a to z up to capitals and leaves other characters alone, the same ASCII-only rule the
  // comparison test expects.
  auto fold = [&](char16_t c) { return (options & KRCaseInsensitiveSearch) && c >= 'a' && c <= 'z' ? c - 32 : c; };
  // This has to come before last is computed: with a pattern longer than the range, the unsigned
  // subtraction below could wrap.
  if (r.length == 0 || p.empty() || p.size() > r.length) return KRNotFound;
  // Both are start positions that still fit the pattern, and both are tried. For range {2, 4} and
  // a two-character pattern they are 2 and 4.
  unsigned first = r.location, last = r.location + r.length - unsigned(p.size());
  bool backwards = options & KRBackwardsSearch;
  unsigned start = backwards ? last : first, end = backwards ? first : last;
  // With end equal to start, the loop makes one attempt and stops.
  if (options & KRAnchoredSearch) end = start;
  // The loop has no condition of its own: it leaves after trying end, before i is stepped. A
  // backwards search down to 0 therefore never moves i below 0.
  for (unsigned i = start;; i += end < start ? -1 : 1) {
    unsigned k = 0;
    while (k < p.size() && fold(t[i + k]) == fold(p[k])) k++;
    if (k == p.size()) return i;
    if (i == end) return KRNotFound;
  }
}

// Random texts, patterns, ranges and options over every family, with
// matches on both sides of the blocks the receiver is read in.
TEST_F(StringAbstraction, SearchingAgreesWithAPlainLoopAcrossBlocks) {
  // The fixed seed makes the rounds the same on each run, so a round number in a failure message
  // can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 400; round++) {
    std::u16string t;
    unsigned n = 1 + random() % 1200;
    // Three letters, two of them the same when case is ignored, give many partial matches and make
    // the case option matter.
    for (unsigned i = 0; i < n; i++) t += u"abA"[random() % 3];
    // substr clips at the end of the text, so the pattern has 1 to 6 characters and is never
    // empty.
    std::u16string p = t.substr(random() % n, 1 + random() % 6);
    if (round % 10 == 0) p = std::u16string(200 + random() % 200, u'a');  // longer than a block's half
    // The location may equal n and the length may be 0, so empty ranges occur, but the end never
    // passes n. The + 1 also keeps the second modulus from being zero.
    unsigned location = random() % (n + 1), length = random() % (n - location + 1);
    if (round % 4 == 0) location = 0, length = n;
    // KRLiteralSearch is masked out because reference_search gives it no meaning.
    unsigned options = random() % 16 & ~unsigned(KRLiteralSearch);
    // Narrowing loses nothing, as the text holds only the letters a, b and A.
    std::string bytes(t.begin(), t.end());
    TCounted counted{};
    // Setting isa by hand turns a local struct into a valid receiver. It was never allocated by
    // the runtime, so it must not be released to zero or outlive t.
    counted.isa = KR_CLASS(TCounted);
    counted.chars = reinterpret_cast<const unichar *>(t.data());
    counted.n = n;
    unsigned expected = reference_search(t, p, options, KRMakeRange(location, length));
    for (id s : {C(bytes.c_str()), U(t), static_cast<id>(&counted)}) {
      KRRange got = kr::rangeOfString_options_range_(s, U(p), options, KRMakeRange(location, length));
      EXPECT_EQ(got.location, expected) << class_name(s) << " round " << round << " options " << options;
      EXPECT_EQ(got.length, expected == KRNotFound ? 0u : unsigned(p.size()));
    }
  }
}

TEST_F(StringAbstraction, SearchingReadsTheReceiverInBlocks) {
  std::u16string t(10000, u'x');
  // Six characters replace six, so the text stays 10000 long and the match is near its end, which
  // forces a read of almost the whole receiver.
  t.replace(9990, 6, u"needle");
  TCounted counted{};
  counted.isa = KR_CLASS(TCounted);
  counted.chars = reinterpret_cast<const unichar *>(t.data());
  counted.n = unsigned(t.size());
  EXPECT_EQ(kr::rangeOfString_(&counted, C("needle")).location, 9990u);
  EXPECT_EQ(counted.characterReads, 0u);
  // 10000 / 200 allows 50 messages, so the reads must average about 200 characters or more.
  EXPECT_LE(counted.blockReads, 10000u / 200) << "a few hundred characters per message";
  counted.blockReads = 0;
  EXPECT_EQ(kr::rangeOfString_options_(&counted, C("xx"), unsigned(KRAnchoredSearch)).location, 0u);
  EXPECT_EQ(counted.blockReads, 1u) << "an anchored search reads only the pattern's length";
}

TEST_F(StringAbstraction, PrefixesSuffixesAndCommonPrefix) {
  EXPECT_TRUE(kr::hasPrefix_(C("hello"), C("he")));
  // An empty prefix or suffix answers NO, in line with the search, which never finds an empty
  // pattern.
  EXPECT_FALSE(kr::hasPrefix_(C("hello"), C("")));
  EXPECT_TRUE(kr::hasSuffix_(U(u"hello"), C("llo")));
  EXPECT_FALSE(kr::hasSuffix_(C("hello"), C("")));
  // The suffix is longer than the receiver, so its start, 2 - 5, would wrap in unsigned arithmetic
  // if the lengths were not compared first.
  EXPECT_FALSE(kr::hasSuffix_(C("lo"), C("hello")));
  EXPECT_EQ(text(kr::commonPrefixWithString_options_(C("interval"), C("internet"), 0u)), "inter");
  // The result takes its characters from the receiver: "AB", not "ab".
  EXPECT_EQ(text(kr::commonPrefixWithString_options_(C("ABc"), C("abd"), unsigned(KRCaseInsensitiveSearch))), "AB");
  EXPECT_EQ(kr::length(kr::commonPrefixWithString_options_(C("x"), C("y"), 0u)), 0u);
}

// Every range check rejects ranges whose end wraps past 2^32.
TEST_F(StringAbstraction, RangeChecksNeverWrap) {
  id s = C("abcdef");
  id u = U(u"abcdef");
  // The strings have 6 characters. {7, 0} is empty but starts past the end, and {2, 5} ends at 7.
  // The other three wrap: 1 + 0xFFFFFFFF gives 0, and the last two sums give 1, so a check on
  // location + length alone would accept them.
  const KRRange bad[] = {{7, 0}, {2, 5}, {1, 0xFFFFFFFFu}, {0xFFFFFFFFu, 2}, {3, 0xFFFFFFFEu}};
  unichar buffer[8];
  for (KRRange r : bad) {
    for (id str : {s, u, repeated('x', 6), KRStringWithFormat(KRSTR("%s"), "abcdef")}) {
      std::string name;
      std::string why = raised([&] { kr::substringFromRange_(str, r); }, &name);
      EXPECT_EQ(name, "KRRangeException") << class_name(str) << " {" << r.location << ", " << r.length << "}";
      EXPECT_EQ(why, std::string(class_name(str)) + " substringFromRange:: Out of bounds");
      EXPECT_NE(raised([&] { kr::getCharacters_range_(str, buffer, r); }), "");
      EXPECT_NE(raised([&] { kr::rangeOfString_options_range_(str, C("a"), 0u, r); }), "");
    }
  }
  // An index must name a character, so 6 is refused here, while substringFromIndex: below accepts
  // 6 as the end of the string and gives an empty result.
  EXPECT_NE(raised([&] { kr::rangeOfComposedCharacterSequenceAtIndex_(s, 6u); }), "");
  EXPECT_EQ(kr::rangeOfComposedCharacterSequenceAtIndex_(s, 5u).length, 1u);
  EXPECT_NE(raised([&] { kr::substringFromIndex_(s, 7u); }), "");
  EXPECT_EQ(kr::length(kr::substringFromIndex_(s, 6u)), 0u);
}

TEST_F(StringAbstraction, SubstringsAndAppending) {
  EXPECT_EQ(text(kr::substringFromRange_(repeated('r', 9), KRMakeRange(2, 3))), "rrr");
  // A subclass with no substring code of its own still yields a concrete library string.
  EXPECT_STREQ(class_name(kr::substringFromRange_(repeated('r', 9), KRMakeRange(2, 3))), "KRUnicodeString");
  EXPECT_EQ(text(kr::substringToIndex_(C("abcdef"), 2u)), "ab");
  EXPECT_EQ(text(kr::substringFromIndex_(U(u"abcdef"), 4u)), "ef");
  id joined = kr::stringByAppendingString_(C("ab"), U(u"cd"));
  EXPECT_EQ(text(joined), "abcd");
  EXPECT_TRUE(kr::isKindOfClass_(joined, KR_CLASS(KRMutableString))) << "two non-empty strings give a mutable string";
  id left = C("left");
  EXPECT_EQ(kr::stringByAppendingString_(left, C("")), left) << "an immutable copy is the receiver";
  id formatted = objc_msgSendVariadic(C("n="), sel_registerName("stringByAppendingFormat:"), KRSTR("%d"), 42);
  EXPECT_EQ(text(formatted), "n=42");
}

TEST_F(StringAbstraction, CaseMapping) {
  // Mapping can change the length: the sharp s turns 6 characters into 7, and the ligatures expand
  // in upper and capitalized form but stay whole in lower case. U+00FF maps to U+0178, outside
  // Latin-1. An apostrophe or a multiplication sign starts a new word, hence O'Neil and the final
  // X.
  struct Case {
    std::u16string in, upper, lower, capitalized;
  } cases[] = {
      {u"stra\u00dfe", u"STRASSE", u"stra\u00dfe", u"Stra\u00dfe"},
      {u"hello wORLD", u"HELLO WORLD", u"hello world", u"Hello World"},
      {u"o'neil", u"O'NEIL", u"o'neil", u"O'Neil"},
      {u"\ufb01ne \ufb02y", u"FINE FLY", u"\ufb01ne \ufb02y", u"Fine Fly"},
      {u"\u00ff\u0178\u0141\u0142", u"\u0178\u0178\u0141\u0141", u"\u00ff\u00ff\u0142\u0142", u"\u0178\u00ff\u0142\u0142"},
      {u"\u00e0\u00f7\u00d7x", u"\u00c0\u00f7\u00d7X", u"\u00e0\u00f7\u00d7x", u"\u00c0\u00f7\u00d7X"},
  };
  for (const Case &c : cases) {
    for (id s : {U(c.in), KRStringWithFormat(KRSTR("%@"), U(c.in))}) {
      EXPECT_EQ(chars(kr::uppercaseString(s)), c.upper);
      EXPECT_EQ(chars(kr::lowercaseString(s)), c.lower);
      EXPECT_EQ(chars(kr::capitalizedString(s)), c.capitalized);
    }
  }
  EXPECT_STREQ(class_name(kr::uppercaseString(C("abc"))), "KRUnicodeString") << "8-bit text maps to Unicode";
  EXPECT_EQ(kr::lowercaseString(C("")), _KREmptyString);
  std::u16string long_text(50, u'a');
  EXPECT_EQ(chars(kr::uppercaseString(U(long_text))), std::u16string(50, u'A')) << "more than one reader block";
}

TEST_F(StringAbstraction, NumericValues) {
  // Leading blanks and a sign are accepted and trailing text is ignored. intValue stops at the
  // point, giving 3 for "3.75e2x", and clamps a large number to 2147483647. An exponent without
  // digits makes floatValue 0, so "1e" is 1 as an integer but 0 as a float.
  struct Case {
    const char *in;
    int i;
    float f;
  } cases[] = {
      {"  -12abc", -12, -12.0f}, {"abc", 0, 0.0f},       {"\t+7", 7, 7.0f},         {"3.75e2x", 3, 375.0f},
      {".5", 0, 0.5f},           {"-", 0, 0.0f},          {"1e", 1, 0.0f},           {"99999999999", 2147483647, 1e11f},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(kr::intValue(C(c.in)), c.i) << c.in;
    // Integers are read from the 8-bit string and floats from a Unicode copy, so both kinds of
    // storage are parsed.
    EXPECT_FLOAT_EQ(kr::floatValue(U(std::u16string(c.in, c.in + strlen(c.in)))), c.f) << c.in;
  }
}

TEST_F(StringAbstraction, PlaceholderUsedWithoutInitialiserWarns) {
  id placeholder = kr::alloc(KR_CLASS(KRString));
  EXPECT_EQ(placeholder, kr::alloc(KR_CLASS(KRString))) << "one placeholder per zone";
  EXPECT_STREQ(class_name(placeholder), "KRTemporaryPlaceholderString");
  ::testing::internal::CaptureStderr();
  // raised() catches the exception, so the captured stderr is still collected on the next line.
  std::string why = raised([&] { kr::length(placeholder); });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("] Did you forget to nest [KRString alloc] and init?\n"), std::string::npos) << err;
  EXPECT_NE(why, "");
  EXPECT_EQ(kr::init(kr::alloc(KR_CLASS(KRString))), _KREmptyString);
  KRZone *zone = KRCreateZone(4096, 4096, YES);
  // Each zone has its own placeholder: a different one from the default zone's, but the same one
  // on a repeated request.
  EXPECT_NE(kr::allocWithZone_(KR_CLASS(KRString), zone), placeholder);
  EXPECT_EQ(kr::allocWithZone_(KR_CLASS(KRString), zone), kr::allocWithZone_(KR_CLASS(KRString), zone));
  id made = kr::initWithCString_(kr::allocWithZone_(KR_CLASS(KRString), zone), "zoned");
  EXPECT_EQ(text(made), "zoned");
  kr::release(made);
}

TEST_F(StringAbstraction, FilesRoundTripAndReadUnicodeByTheirMark) {
  char dir[] = "/tmp/krstr-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string base(dir);
  // The stream is a temporary, so the file is flushed and closed by the end of the statement,
  // before anything reads it.
  auto write_bytes = [](const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  id path = C((base + "/plain.txt").c_str());
  EXPECT_TRUE(kr::writeToFile_atomically_(C("caf\xdd"), path, YES));
  id back = kr::autorelease(kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRString)), path));
  EXPECT_EQ(chars(back), u"caf\u00e9");
  // A character without a KORVANOS byte: the file is written as Unicode.
  id upath = C((base + "/wide.txt").c_str());
  EXPECT_TRUE(kr::writeToFile_atomically_(U(u"\u4e00!"), upath, NO));
  std::ifstream in((base + "/wide.txt").c_str(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The mark FF FE is followed by each character low byte first: U+4E00 as 00 4E and '!' as 21 00.
  // The explicit length 6 is needed because the literal contains zero bytes.
  EXPECT_EQ(bytes, std::string("\xff\xfe\x00\x4e!\x00", 6));
  EXPECT_EQ(chars(kr::autorelease(kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRString)), upath))), u"\u4e00!");
  // An odd length is not Unicode whatever the first bytes.
  write_bytes(base + "/odd.txt", std::string("\xfe\xff\x00", 3));
  id odd = kr::autorelease(kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRString)), C((base + "/odd.txt").c_str())));
  // The three bytes are taken as 8-bit text, one character each, despite the FE FF at the front.
  EXPECT_EQ(kr::length(odd), 3u);
  // The opposite mark, FE FF, means high byte first, so 00 41 reads as U+0041.
  write_bytes(base + "/be.txt", std::string("\xfe\xff\x00\x41", 4));
  EXPECT_EQ(chars(kr::autorelease(kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRString)), C((base + "/be.txt").c_str())))),
            u"A");
  EXPECT_EQ(kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRString)), C((base + "/missing").c_str())), nil);
  // A failed write reports NO and leaves nothing behind.
  EXPECT_FALSE(kr::writeToFile_atomically_(C("x"), C((base + "/no/such/dir").c_str()), YES));
  unlink((base + "/plain.txt").c_str());
  unlink((base + "/wide.txt").c_str());
  unlink((base + "/odd.txt").c_str());
  unlink((base + "/be.txt").c_str());
  // rmdir succeeds only on an empty directory, so a leftover temporary file would make it fail.
  EXPECT_EQ(rmdir(dir), 0) << "no temporary file left behind";
}

// Lengths whose byte count does not fit in 32 bits are refused before
// anything is allocated or read: the small buffers below would be overrun.
TEST_F(StringAbstraction, LengthsBeyondThirtyTwoBitBytesAreRefused) {
  // In 32 bits, 0x80000002 characters of two bytes wrap to 4 bytes, exactly the size of this
  // array, so a wrapped size would look plausible while the count stays huge.
  const unichar c[2] = {'a', 'b'};
  const char b[2] = {'a', 'b'};
  const struct {
    const char *what;
    std::function<id()> make;
  } initialisers[] = {
      {"KRStringWithCharacters", [&] { return KRStringWithCharacters(c, 0x80000002u); }},
      {"+[KRMutableString stringWithCharacters:length:]",
       [&] {
         return objc_msgSend<id>(KR_CLASS(KRMutableString), sel_registerName("stringWithCharacters:length:"),
                                 static_cast<const unichar *>(c), 0x80000002u);
       }},
      {"KRStringWithCStringLength", [&] { return KRStringWithCStringLength(b, 0xFFFFFFFFu); }},
      {"-initWithString: of a huge string",
       [&] { return kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRString)), repeated('a', 0x80000002u))); }},
      {"-[KRMutableString initWithString:] of a huge string",
       [&] {
         return kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRMutableString)), repeated('a', 0x80000002u)));
       }},
  };
  for (const auto &i : initialisers) EXPECT_EQ(i.make(), nil) << i.what;
  // Two bytes for each of 0x80000001 input bytes would wrap to 2.
  for (KRStringEncoding e : {1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}) {
    id s = kr::initWithBytes_length_encoding_(kr::alloc(KR_CLASS(KRString)), b, 0x80000001u, e);
    EXPECT_EQ(s, nil) << "-initWithBytes:length:encoding: with 2^31+1 bytes, encoding " << e;
  }
  // Operations that are not initialisers raise instead.
  const struct {
    const char *what;
    std::function<void()> work;
  } operations[] = {
      {"-uppercaseString (4 bytes a character)", [] { kr::uppercaseString(repeated('a', 0x40000001u)); }},
      {"-substringFromRange:", [] { kr::substringFromRange_(repeated('a', 0x80000002u), KRMakeRange(1, 0x80000001u)); }},
  };
  for (const auto &o : operations) {
    std::string name;
    EXPECT_NE(raised(o.work, &name), "") << o.what;
    EXPECT_EQ(name, "KRInvalidArgumentException") << o.what;
  }
}

// Writing files: the temporary file honours the umask, an existing file
// keeps its mode, and the process umask is never touched meanwhile.
TEST_F(StringAbstraction, AtomicWritesKeepModesAndNeverChangeTheUmask) {
  char dir[] = "/tmp/krstr-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string base(dir);
  // Gives 0 for a file that cannot be examined, which matches none of the modes expected below.
  // The mask drops the file type bits.
  auto mode_of = [](const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
  };
  mode_t saved = umask(077);
  id fresh = C((base + "/fresh").c_str());
  EXPECT_TRUE(kr::writeToFile_atomically_(C("x"), fresh, YES));
  EXPECT_EQ(mode_of(base + "/fresh"), 0600u) << "a new file is created with 0666 less the umask";
  umask(022);
  // With umask 022 a new file would get 0644, so keeping 0666 or 0604 shows that the old mode is
  // carried over and not just produced by creating the file.
  const unsigned kept[] = {0600, 0640, 0604, 0666};
  for (unsigned mode : kept) {
    ASSERT_EQ(chmod((base + "/fresh").c_str(), mode), 0);
    EXPECT_TRUE(kr::writeToFile_atomically_(C("y"), fresh, YES));
    EXPECT_EQ(mode_of(base + "/fresh"), mode) << "an existing file keeps its mode";
  }
  // A thread watches the process umask (without changing it) while files
  // are written.
  std::atomic<bool> done{false};
  // zeroSeen counts readings of any value other than 022, not only zero.
  std::atomic<unsigned> zeroSeen{0}, reads{0};
  // The umask() call can read the mask only by setting it, so the watcher parses the Umask line
  // that Linux puts in /proc/self/status.
  std::thread watcher([&] {
    while (!done.load()) {
      std::ifstream status("/proc/self/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) {
          reads++;
          if (strtoul(line.c_str() + 6, nullptr, 8) != 022) zeroSeen++;
        }
    }
  });
  id path = C((base + "/watched").c_str());
  for (int i = 0; i < 3000; i++) kr::writeToFile_atomically_(C("z"), path, YES);
  // Must be set before the join, or the watcher would never leave its loop.
  done = true;
  watcher.join();
  // Restored only after the watcher has ended; earlier, the restored value could be counted as a
  // change.
  umask(saved);
  // Without at least one reading, the check for zero changes below would pass without having
  // looked at anything.
  EXPECT_GT(reads.load(), 0u);
  EXPECT_EQ(zeroSeen.load(), 0u) << "the umask changed while writing";
  unlink((base + "/fresh").c_str());
  unlink((base + "/watched").c_str());
  EXPECT_EQ(rmdir(dir), 0) << "no temporary file left behind";
}

// A path with U+0000 names no file: nothing is read or written through
// the part before it.
TEST_F(StringAbstraction, PathsWithANulCharacterAreRefused) {
  char dir[] = "/tmp/krstr-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string base(dir);
  std::ofstream(base + "/nul") << "secret";
  std::u16string tail = u"/nul";
  // Appended as a character because a literal with U+0000 inside would be cut there when converted
  // to a string. The path becomes base/nul, U+0000, .txt, and cutting it at the zero would name
  // the existing file.
  tail.push_back(u'\0');
  tail += u".txt";
  std::u16string wide(base.begin(), base.end());
  id path = U(wide + tail);
  EXPECT_EQ(kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRString)), path), nil);
  EXPECT_FALSE(kr::writeToFile_atomically_(C("overwritten"), path, YES));
  std::ifstream in(base + "/nul");
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "secret");
  unlink((base + "/nul").c_str());
  EXPECT_EQ(rmdir(dir), 0) << "nothing else was created";
}

TEST_F(StringAbstraction, DescriptionAndCopies) {
  id s = C("same");
  EXPECT_EQ(kr::description(s), s);
  id g = repeated('g', 3);
  id copy = kr::autorelease(kr::copy(g));
  EXPECT_STREQ(class_name(copy), "KRUnicodeString") << "the generic copy goes through the placeholder";
  EXPECT_EQ(text(copy), "ggg");
  id m = kr::autorelease(kr::mutableCopy(g));
  EXPECT_TRUE(kr::isKindOfClass_(m, KR_CLASS(KRMutableString)));
  // Changing the mutable copy must leave its source alone: m becomes "ggg!" and g stays "ggg".
  kr::appendString_(m, C("!"));
  EXPECT_EQ(text(m), "ggg!");
  EXPECT_EQ(text(g), "ggg");
}

}  // namespace
