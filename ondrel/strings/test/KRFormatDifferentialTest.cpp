// Format expansion of the plain C directives against the C library's
// snprintf: every conversion with flags, widths, precisions and length
// modifiers, each followed by an int so that stepping over the argument by
// its real size is checked too.
#include <stdio.h>

#include <cstdint>
#include <vector>

#include "KRStringTestSupport.h"

using namespace strtest;

namespace {

// Each directive is formatted twice, by the C library's snprintf and by KRStringWithFormat, and
// the two texts must be equal. The int 77 follows each value and is printed by a closing %d, so
// stepping over the value by a wrong size shows up as a wrong number at the end. The tests build
// directives from the shared tables of flags, widths and precisions and hand them to a Tally,
// which compares and counts.
class FormatAgainstSnprintf : public InPool {};

template <class T> std::string reference(const std::string &f, T value) {
  char buffer[512];
  // The result is used as a length without a check, so the whole output must fit in the buffer.
  // The longest here is 1e300 under %f, which has 301 digits before the point.
  int n = snprintf(buffer, sizeof buffer, f.c_str(), value, 77);
  return std::string(buffer, size_t(n));
}
template <class T> std::string ours(const std::string &f, T value) {
  return text(KRStringWithFormat(KRStringWithCString(f.c_str()), value, 77));
}

struct Tally {
  unsigned checked = 0;
  template <class T> void check(const std::string &directive, T value) {
    // The brackets make padding visible: "%7d" with 300 becomes "[%7d]|%d" and gives "[
    // 300]|77".
    std::string f = "[" + directive + "]|%d";
    checked++;
    EXPECT_EQ(ours(f, value), reference(f, value)) << f;
  }
};

const char *const kFlags[] = {"", "-", "+", " ", "#", "0", "-+", "0 "};
const char *const kWidths[] = {"", "1", "7"};
const char *const kPrecisions[] = {"", ".0", ".3"};

TEST_F(FormatAgainstSnprintf, IntegerConversionsWithEveryLength) {
  Tally t;
  const int ints[] = {0, 7, -42, 2147483647, -2147483647 - 1, 300};
  const long long wides[] = {0, -1, 1234567890123ll, 9223372036854775807ll};
  for (const char *conv : {"d", "i", "o", "u", "x", "X"})
    for (const char *flag : kFlags)
      for (const char *width : kWidths)
        for (const char *precision : kPrecisions) {
          std::string head = std::string("%") + flag + width + precision;
          // These lengths all take a 4-byte argument on i386, so an int matches them. With "hh",
          // 300 is cut to its low byte and prints 44.
          for (const char *len : {"", "hh", "h", "l", "z", "t"})
            for (int v : ints) t.check(head + len + conv, v);
          // These four lengths read 8 bytes, so the values must be long long.
          for (const char *len : {"ll", "q", "j", "L"})
            for (long long v : wides) t.check(head + len + conv, v);
        }
  // There are 432 heads with 52 checks each, 22464 in all, so a loop that silently ran empty would
  // fail here.
  EXPECT_GT(t.checked, 10000u);
}

TEST_F(FormatAgainstSnprintf, FloatingPointConversions) {
  Tally t;
  const double doubles[] = {0.0, -0.5, 3.14159265, 1e300, -2.5e-7, 123456789.0};
  const long double longs[] = {0.0L, 1.5L, -1e100L};
  for (const char *conv : {"e", "E", "f", "g", "G", "a", "A"})
    for (const char *flag : kFlags)
      for (const char *width : {"", "12"})
        for (const char *precision : kPrecisions) {
          std::string head = std::string("%") + flag + width + precision;
          for (double v : doubles) t.check(head + conv, v);
          // A long double takes more stack than a double, so the trailing 77 is found only if its
          // real size is stepped over.
          for (long double v : longs) t.check(head + "L" + conv, v);
        }
  EXPECT_GT(t.checked, 1000u);
}

TEST_F(FormatAgainstSnprintf, CharactersStringsPointersPercent) {
  Tally t;
  for (const char *d : {"%c", "%5c", "%-3c"}) t.check(d, int('Q'));
  for (const char *d : {"%s", "%10s", "%-10s", "%.2s", "%8.3s"}) t.check(d, "text");
  for (const char *d : {"%p", "%20p"}) t.check(d, static_cast<void *>(&t));
  std::string f = "%d%%|%d";
  char buffer[64];
  snprintf(buffer, sizeof buffer, f.c_str(), 5, 77);
  EXPECT_EQ(text(KRStringWithFormat(KRSTR("%d%%|%d"), 5, 77)), buffer);
  // Star widths and precisions read from the list.
  snprintf(buffer, sizeof buffer, "[%*.*f]|%d", 9, 2, 2.71828, 77);
  EXPECT_EQ(text(KRStringWithFormat(KRSTR("[%*.*f]|%d"), 9, 2, 2.71828, 77)), buffer);
  // The '*' takes 4 bytes and the value 8, giving "[12    ]|77".
  snprintf(buffer, sizeof buffer, "[%-*lld]|%d", 6, 12ll, 77);
  EXPECT_EQ(text(KRStringWithFormat(KRSTR("[%-*lld]|%d"), 6, 12ll, 77)), buffer);
}

}  // namespace
