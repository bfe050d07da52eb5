// One time-stamped line per log call on standard error.
#include <unistd.h>

#include <regex>

#include "KRTestSupport.h"

namespace {

class Log : public InPool {};

// The text goes in as an argument of %s, so percent signs in it would not be read as part of a
// format.
std::string logged(const char *text) {
  return ttest::stderr_of([&] { KRLog(KRSTR("%s"), text); });
}

TEST_F(Log, LineHasStampProcessAndOneNewline) {
  std::string line = ttest::stderr_of([] { KRLog(KRSTR("value %d of %@"), 12, KRSTR("things")); });
  // The whole output has to match, so a second line would fail the test. Group 4 is the number in
  // brackets, compared with the process id below.
  std::regex form("^([A-Z][a-z]{2}) ([ 1-3][0-9]) ([0-2][0-9]:[0-5][0-9]:[0-6][0-9]) \\[([0-9]+)\\] value 12 of things\n$");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, form)) << line;
  EXPECT_EQ(std::stoi(m[4]), int(getpid()));
  EXPECT_EQ(line.substr(0, 15).size(), 15u);
}

TEST_F(Log, NewlineIsAddedOnlyWhenMissing) {
  struct Case {
    const char *text;
    const char *ending;
  };
  // Even an empty text gives a line of its own: the stamp, the bracketed number and a newline.
  const Case cases[] = {{"ends here\n", "] ends here\n"}, {"no newline", "] no newline\n"}, {"", "] \n"}};
  for (const Case &c : cases) {
    std::string line = logged(c.text);
    ASSERT_GE(line.size(), strlen(c.ending));
    EXPECT_EQ(line.substr(line.size() - strlen(c.ending)), c.ending) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "exactly one newline";
  }
}

TEST_F(Log, LongTextsAreWrittenWhole) {
  std::string text(5000, 'x');
  // A different last character shows that the end of the text was written, not just a long run of
  // x.
  text[4999] = 'y';
  std::string line = logged(text.c_str());
  EXPECT_NE(line.find(text + "\n"), std::string::npos);
  std::string exactly(1023, 'z');
  EXPECT_NE(logged(exactly.c_str()).find("] " + exactly + "\n"), std::string::npos);
}

TEST_F(Log, UnshowableCharactersAreEscaped) {
  // Bytes of a C-string format are KORVANOS text: 0xE9 is U+00D8 and shows
  // as itself; characters without a KORVANOS byte are escaped.
  std::string line = logged("bell\a and \xe9t\xe9");
  EXPECT_NE(line.find("] bell\\007 and \xe9t\xe9\n"), std::string::npos) << line;
  // The first character is escaped as \U and four lower-case hex digits, while the plain x after
  // it stays as it is.
  const unichar wide[] = {0x4E00, 'x'};
  std::string shown = ttest::stderr_of([&] { KRLog(KRSTR("[%@]"), KRStringWithCharacters(wide, 2)); });
  EXPECT_NE(shown.find("] [\\U4e00x]\n"), std::string::npos) << shown;
}

TEST_F(Log, PlainCStringLogging) {
  // Takes the C string as it is, without a format, and still ends the line.
  std::string line = ttest::stderr_of([] { _KRLogCString("raw text"); });
  EXPECT_NE(line.find("] raw text\n"), std::string::npos);
}

}  // namespace
