// The scanner and the number functions: integers with saturation, floating
// point against strtod on the accepted text, strings and character runs,
// skip sets and case sensitivity.
#include <locale.h>
#include <stdlib.h>

#include <random>

#include "KRCharacterSetTestSupport.h"

using namespace settest;

namespace {

class Scanner : public InPool {};

id scanner(const char *text) { return kr::scannerWithString_(KR_CLASS(KRScanner), S(text)); }
id unicode(const std::u16string &text) {
  return KRStringWithCharacters(reinterpret_cast<const unichar *>(text.data()), unsigned(text.size()));
}

// The location counts from the start of the whole text, skipped blanks included: in "  42abc" two
// blanks and two digits put it at 4. The next scan meets "a" and fails, which must leave location
// and variable untouched.
TEST_F(Scanner, Integers) {
  id s = scanner("  42abc");
  int32_t v = 0;
  EXPECT_TRUE(kr::scanInt_(s, &v));
  EXPECT_EQ(v, 42);
  EXPECT_EQ(kr::scanLocation(s), 4u);
  v = 7;
  EXPECT_FALSE(kr::scanInt_(s, &v));
  EXPECT_EQ(v, 7);
  EXPECT_EQ(kr::scanLocation(s), 4u);

  // Blanks may stand between the sign and the digits, so "- 12" is read up to 4. A number out of
  // range takes the nearest limit but is still consumed whole: "-99999999999" gives INT32_MIN and
  // ends at 12, after the sign and eleven digits. On failure value and end keep the 0 they start
  // with in the loop.
  struct Case {
    const char *text;
    bool found;
    int32_t value;
    unsigned end;
  } cases[] = {
      {"- 12", true, -12, 4},           {"+7", true, 7, 2},
      {"-", false, 0, 0},               {"-x", false, 0, 0},
      {"2147483647", true, 2147483647, 10},
      {"2147483648", true, 2147483647, 10},
      {"-2147483648", true, INT32_MIN, 11},
      {"-99999999999", true, INT32_MIN, 12},
      {"214748364799x", true, 2147483647, 12},
      {"007", true, 7, 3},              {"", false, 0, 0},
  };
  for (const Case &c : cases) {
    int32_t value = 0;
    unsigned location = 0;
    EXPECT_EQ(bool(_KRScanIntFromString(S(c.text), kr::whitespaceCharacterSet(KR_CLASS(KRCharacterSet)), &value,
                                        &location)),
              c.found)
        << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(location, c.end) << c.text;
  }
  struct Long {
    const char *text;
    int64_t value;
  } longs[] = {{"9223372036854775807", INT64_MAX},
               {"9223372036854775808", INT64_MAX},
               {"-9223372036854775808", INT64_MIN},
               {"-99999999999999999999999", INT64_MIN},
               {"-12345678901", -12345678901LL}};
  for (const Long &c : longs) {
    int64_t value = 0;
    EXPECT_TRUE(kr::scanLongLong_(scanner(c.text), &value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // Other decimal digits count as 0 (ARABIC-INDIC DIGIT THREE).
  int32_t arabic = -1;
  unsigned at = 0;
  _KRScanIntFromString(unicode(u"1\u06632"), nil, &arabic, &at);
  EXPECT_EQ(arabic, 102) << "digits 1, (0), 2";
  EXPECT_EQ(at, 3u);
}

// Random texts: the scanner's integer is strtoll's of the accepted digits,
// clamped.
TEST_F(Scanner, IntegersAgreeWithStrtol) {
  std::mt19937 random(7);
  // Fourteen characters, matching the % 14 below, which keeps the closing null out of the texts.
  const char alphabet[] = "0123456789-+ x";
  for (int i = 0; i < 3000; i++) {
    std::string text;
    for (int k = random() % 25; k > 0; k--) text.push_back(alphabet[random() % 14]);
    int32_t value = 0;
    unsigned location = 0;
    BOOL found = _KRScanIntFromString(S(text.c_str()), kr::whitespaceCharacterSet(KR_CLASS(KRCharacterSet)), &value,
                                      &location);
    // The accepted text without blanks after the sign.
    size_t p = text.find_first_not_of(' ');
    // strtoll refuses blanks after a sign, so the number is rebuilt without them while p keeps its
    // place in the real text. For "  - 12x" p ends at 4, digits is 2, accepted is "-12" and the
    // expected location is 6.
    std::string accepted;
    if (p != std::string::npos && (text[p] == '-' || text[p] == '+')) {
      accepted.push_back(text[p++]);
      while (p < text.size() && text[p] == ' ') p++;
    }
    size_t end = p == std::string::npos ? p : text.find_first_not_of("0123456789", p);
    if (end == std::string::npos) end = text.size();
    size_t digits = p == std::string::npos ? 0 : end - p;
    if (p == std::string::npos || p >= text.size() || digits == 0) {
      EXPECT_FALSE(found) << text;
      continue;
    }
    accepted += text.substr(p, digits);
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // clamp a later small number.
    errno = 0;
    long long expected = strtoll(accepted.c_str(), nullptr, 10);
    if (expected > INT32_MAX || (errno == ERANGE && accepted[0] != '-')) expected = INT32_MAX;
    if (expected < INT32_MIN || (errno == ERANGE && accepted[0] == '-')) expected = INT32_MIN;
    EXPECT_TRUE(found) << text;
    EXPECT_EQ(value, expected) << text;
    EXPECT_EQ(location, p + digits) << text;
  }
}

TEST_F(Scanner, FloatingPoint) {
  // Unlike strtod, which reads "1e" as 1, the scanner fails on an exponent without digits. Blanks
  // may follow the sign of the number and that of the exponent, so "1e- 2" is 0.01 and ends at 5.
  // Digits may be absent on one side of the point, not on both.
  struct Case {
    const char *text;
    bool found;
    double value;
    unsigned end;
  } cases[] = {
      {"3.25", true, 3.25, 4},    {"-.5", true, -0.5, 3},    {"1e3", true, 1000, 3},
      {"2.5E-2x", true, 0.025, 6}, {".", false, 0, 0},        {"e5", false, 0, 0},
      {"1e", false, 0, 0},         {"1e+", false, 0, 0},      {"- 4.", true, -4, 4},
      {"1e- 2", true, 0.01, 5},    {"+", false, 0, 0},
  };
  for (const Case &c : cases) {
    double value = 0;
    unsigned location = 0;
    EXPECT_EQ(bool(_KRScanDoubleFromString(S(c.text), kr::whitespaceCharacterSet(KR_CLASS(KRCharacterSet)), &value,
                                           &location)),
              c.found)
        << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    EXPECT_EQ(location, c.end) << c.text;
  }
  // A null pointer still moves the location.
  id s = scanner(" 1.5 2");
  // One skipped blank and three characters lead to 4, then a blank and "2" to 6; the second scan
  // works only if the first moved the location.
  EXPECT_TRUE(kr::scanDouble_(s, nullptr));
  EXPECT_EQ(kr::scanLocation(s), 4u);
  EXPECT_TRUE(kr::scanFloat_(s, nullptr));
  EXPECT_EQ(kr::scanLocation(s), 6u);
  float f = 0;
  EXPECT_TRUE(kr::scanFloat_(scanner("0.1"), &f));
  EXPECT_EQ(f, 0.1f);
}

// A locale whose decimal separator is a comma changes nothing.
TEST_F(Scanner, NumbersIgnoreTheLocale) {
  // setlocale answers null for a locale that is not installed, so the first name available is
  // used. The German and French locales write a comma; C.UTF-8, tried last, writes a point.
  const char *comma = nullptr;
  for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"})
    if (setlocale(LC_ALL, name)) {
      comma = name;
      break;
    }
  double value = 0;
  EXPECT_TRUE(kr::scanDouble_(scanner("3.25"), &value));
  EXPECT_EQ(value, 3.25) << (comma ? comma : "no locale");
  EXPECT_EQ(kr::floatValue(S("3.25")), 3.25f);
  // The locale belongs to the whole process, so the one a program starts with is put back for
  // later tests.
  setlocale(LC_ALL, "C");
}

// A number of a million digits is read whole, as strtod reads its text.
TEST_F(Scanner, VeryLongNumbers) {
  // The value is about 33.3, spelled in 1000004 characters, and must equal strtod's exactly; the
  // location shows that the exponent behind the long digits was reached.
  std::string digits = "0." + std::string(1000000, '3') + "e2";
  double value = 0;
  unsigned location = 0;
  EXPECT_TRUE(_KRScanDoubleFromString(S(digits.c_str()), nil, &value, &location));
  EXPECT_EQ(value, strtod(digits.c_str(), nullptr));
  EXPECT_EQ(location, digits.size());
  std::string big(1000000, '9');
  int32_t i = 0;
  location = 0;
  EXPECT_TRUE(_KRScanIntFromString(S(big.c_str()), nil, &i, &location));
  EXPECT_EQ(i, INT32_MAX);
  EXPECT_EQ(location, big.size());
}

TEST_F(Scanner, StringsAndCase) {
  id s = scanner("  hello world");
  id found = nil;
  // A scanner ignores case until told otherwise, and the result is the scanner's own text,
  // "hello", not the string asked for.
  EXPECT_TRUE(kr::scanString_intoString_(s, S("HELLO"), &found));
  EXPECT_EQ(text(found), "hello");
  EXPECT_EQ(kr::scanLocation(s), 7u);
  kr::setScanLocation_(s, 0);
  kr::setCaseSensitive_(s, YES);
  // With case counted the match fails, and the location stays at 0, ahead of the blanks, not at 2.
  EXPECT_FALSE(kr::scanString_intoString_(s, S("HELLO"), &found));
  EXPECT_EQ(kr::scanLocation(s), 0u);
  EXPECT_TRUE(kr::scanString_intoString_(s, S("hello"), nullptr));

  id list = scanner("a,b");
  // The scan stops in front of the comma, so a second one has no text to take and fails until the
  // comma itself is scanned. The last scan meets no comma and takes the rest, "b".
  EXPECT_TRUE(kr::scanUpToString_intoString_(list, S(","), &found));
  EXPECT_EQ(text(found), "a");
  EXPECT_EQ(kr::scanLocation(list), 1u);
  EXPECT_FALSE(kr::scanUpToString_intoString_(list, S(","), &found));
  EXPECT_TRUE(kr::scanString_intoString_(list, S(","), nullptr));
  EXPECT_TRUE(kr::scanUpToString_intoString_(list, S(","), &found));
  EXPECT_EQ(text(found), "b");
  EXPECT_TRUE(kr::isAtEnd(list));
}

TEST_F(Scanner, CharacterRunsAndTheEnd) {
  id digits = kr::decimalDigitCharacterSet(KR_CLASS(KRCharacterSet));
  id s = scanner("123 456");
  id run = nil;
  EXPECT_TRUE(kr::scanCharactersFromSet_intoString_(s, digits, &run));
  EXPECT_EQ(text(run), "123");
  EXPECT_FALSE(kr::isAtEnd(s));
  EXPECT_TRUE(kr::scanCharactersFromSet_intoString_(s, digits, &run));
  EXPECT_EQ(text(run), "456");
  EXPECT_TRUE(kr::isAtEnd(s));
  EXPECT_FALSE(kr::scanCharactersFromSet_intoString_(s, digits, &run));

  id words = scanner("abc  def");
  EXPECT_TRUE(kr::scanUpToCharactersFromSet_intoString_(words, kr::whitespaceCharacterSet(KR_CLASS(KRCharacterSet)),
                                                        &run));
  EXPECT_EQ(text(run), "abc");
  EXPECT_FALSE(kr::scanCharactersFromSet_intoString_(words, digits, &run));
  EXPECT_EQ(kr::scanLocation(words), 3u) << "skipped blanks stay unconsumed on failure";

  id blanks = scanner(" \n\t ");
  // isAtEnd first passes over the characters to be skipped, so a text of blanks and newlines is at
  // its end. Without a skip set the same location has text left.
  EXPECT_TRUE(kr::isAtEnd(blanks));
  kr::setCharactersToBeSkipped_(blanks, nil);
  EXPECT_EQ(kr::charactersToBeSkipped(blanks), nil);
  EXPECT_FALSE(kr::isAtEnd(blanks));
  // Case-insensitive runs of letters.
  id letters = scanner("abcABCd");
  // Ignoring case does not extend to sets: the run ends at "A", which the set of a, b and c does
  // not hold.
  EXPECT_TRUE(kr::scanCharactersFromSet_intoString_(
      letters, kr::characterSetWithCharactersInString_(KR_CLASS(KRCharacterSet), S("abc")), &run));
  EXPECT_EQ(text(run), "abc");
  // Past the end, the string's index error passes through.
  kr::setScanLocation_(letters, 50);
  // A location past the 7 units of the text can be set; the error comes with the next set scan and
  // names the string's class, which is looked up here rather than fixed. An integer scan from
  // there just fails.
  EXPECT_EQ(raised([&] { kr::scanCharactersFromSet_intoString_(letters, digits, &run); }),
            std::string(object_getClassName(kr::string(letters))) + " rangeOfCharacterFromSet:options:range:: Out of bounds");
  int32_t v;
  EXPECT_FALSE(kr::scanInt_(letters, &v));
}

TEST_F(Scanner, ClassesAndCopies) {
  Class sub = objc_allocateClassPair(objc_getClass("KRScanner"), "KRTestScannerSubclass", 0);
  objc_registerClassPair(sub);
  // Both ways to make a scanner give the concrete class, even when a subclass of the abstract one
  // is asked.
  id s = kr::scannerWithString_(sub, S("x"));
  EXPECT_STREQ(object_getClassName(s), "KRConcreteScanner");
  EXPECT_STREQ(object_getClassName(kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRScanner)), S("x")))),
               "KRConcreteScanner");
  // The copy takes over the location and the case setting, then moves by itself: it reads 34 while
  // the original stays at 4.
  id original = scanner("  12 34");
  kr::setCaseSensitive_(original, YES);
  int32_t v;
  kr::scanInt_(original, &v);
  id copy = kr::autorelease(kr::copy(original));
  EXPECT_EQ(kr::scanLocation(copy), 4u);
  EXPECT_TRUE(kr::caseSensitive(copy));
  EXPECT_TRUE(kr::scanInt_(copy, &v));
  EXPECT_EQ(v, 34);
  EXPECT_EQ(kr::scanLocation(original), 4u);
  EXPECT_FALSE(kr::caseSensitive(scanner("")));
  // The abstract class's primitives fail.
  id abstract = kr::autorelease(kr::init(kr::alloc(sub)));
  EXPECT_NE(raised([&] { kr::scanLocation(abstract); }), "");
  EXPECT_EQ(kr::charactersToBeSkipped(abstract), kr::whitespaceAndNewlineCharacterSet(KR_CLASS(KRCharacterSet)));
}

// The strings' operations that use sets and the number functions.
TEST_F(Scanner, StringOperations) {
  id vowels = kr::characterSetWithCharactersInString_(KR_CLASS(KRCharacterSet), S("aeiou"));
  // The vowels of "beach house" stand at 1, 2, 7, 8 and 10. An anchored search tests only the
  // first unit of the range, or the last when going backwards, so {0, 11} fails on "b" but finds
  // "e" at 10. The range {3, 2} holds "ch", without a vowel.
  struct Case {
    unsigned options;
    KRRange range;
    KRRange found;
  } cases[] = {
      {0, {0, 11}, {1, 1}},
      {KRBackwardsSearch, {0, 11}, {10, 1}},
      {KRAnchoredSearch, {0, 11}, {KRNotFound, 0}},
      {KRAnchoredSearch, {1, 3}, {1, 1}},
      {KRAnchoredSearch | KRBackwardsSearch, {0, 11}, {10, 1}},
      {0, {3, 2}, {KRNotFound, 0}},
      {0, {5, 0}, {KRNotFound, 0}},
  };
  const char *text_ = "beach house";
  for (id s : {S(text_), unicode(u"beach house"), kr::autorelease(kr::mutableCopy(S(text_)))})
    for (const Case &c : cases) {
      KRRange r = kr::rangeOfCharacterFromSet_options_range_(s, vowels, c.options, c.range);
      EXPECT_EQ(r.location, c.found.location) << object_getClassName(s) << " " << c.options;
      EXPECT_EQ(r.length, c.found.length) << object_getClassName(s) << " " << c.options;
    }
  // Strings longer than one read block are searched from both ends.
  std::string longText(100, 'x');
  longText[3] = longText[96] = 'a';
  KRRange last = kr::rangeOfCharacterFromSet_options_(S(longText.c_str()), vowels, unsigned(KRBackwardsSearch));
  EXPECT_EQ(last.location, 96u);
  EXPECT_EQ(kr::rangeOfCharacterFromSet_(S(longText.c_str()), vowels).location, 3u);
  EXPECT_NE(raised([&] { kr::rangeOfCharacterFromSet_options_range_(S("ab"), vowels, 0u, KRMakeRange(1, 2)); }), "");

  EXPECT_EQ(kr::intValue(S("  -12abc")), -12);
  EXPECT_EQ(kr::intValue(S("abc")), 0);
  EXPECT_EQ(kr::intValue(S("\n5")), 0) << "only white space without newlines is skipped";
  EXPECT_EQ(kr::floatValue(S("\t2.5e1")), 25.0f);
  // The rest of each word is lowered, and an apostrophe starts a new word, hence "O'Neil".
  EXPECT_EQ(text(kr::capitalizedString(S("hello wORLD o'neil"))), "Hello World O'Neil");
}

}  // namespace
