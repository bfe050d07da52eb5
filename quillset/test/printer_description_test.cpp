/*
 * Exercises the PPD parser at three levels: splitting a single line into its parts, finding a
 * keyword's value in a file and the files it includes, and reading whole numbers out of a value.
 * The line and number tests work on strings, while the lookup tests share a fixture that writes
 * small files and searches them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "quillset/src/printer_description.h"

namespace {

// Turns a null part into a visible marker, so an absent part differs from an empty one and can be
// compared as text.
std::string or_null(const char* s) { return s ? s : "<none>"; }

TEST(PpdLine, SplitsIntoFiveParts) {
  // A slash splits off a value translation after a closed quote or in an unquoted value, but an
  // unclosed quote keeps it: "a/b stays whole.
  struct Case {
    const char* line;
    bool ok;
    const char *keyword, *option, *option_tr, *value, *value_tr;
  } cases[] = {
      {"*PageSize Letter/US Letter: \"code\"", true, "*PageSize", "Letter", "US Letter",
       "\"code\"", "<none>"},
      {"*DefaultPageSize: Letter", true, "*DefaultPageSize", "<none>", "<none>", "Letter",
       "<none>"},
      {"*OpenUI *PageSize/Media Size: PickOne", true, "*OpenUI", "*PageSize", "Media Size",
       "PickOne", "<none>"},
      {"*Foo Bar: \"x\"/Shown", true, "*Foo", "Bar", "<none>", "\"x\"", "Shown"},
      {"*Foo Bar: \"a/b", true, "*Foo", "Bar", "<none>", "\"a/b", "<none>"},
      {"*ModelName:\"HP LaserJet 5\"", true, "*ModelName", "<none>", "<none>",
       "\"HP LaserJet 5\"", "<none>"},
      {"*Include: \"other.ppd\"", true, "*Include", "<none>", "<none>", "\"other.ppd\"", "<none>"},
      {"*Foo Bar:   spaced/Tr", true, "*Foo", "Bar", "<none>", "spaced", "Tr"},
      {"*End", false, "", "", "", "", ""},
      {"*NoColon here", false, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    // The splitter takes a writable buffer, so each row is copied; the copy outlives the
    // comparisons of the parts.
    std::string line = c.line;
    qs::PpdLine p;
    ASSERT_EQ(qs::split_ppd_line(line.data(), p), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(or_null(p.keyword), c.keyword) << c.line;
    EXPECT_EQ(or_null(p.option), c.option) << c.line;
    EXPECT_EQ(or_null(p.option_translation), c.option_tr) << c.line;
    EXPECT_EQ(or_null(p.value), c.value) << c.line;
    EXPECT_EQ(or_null(p.value_translation), c.value_tr) << c.line;
  }
}

class PpdFile : public ::testing::Test {
 protected:
  std::string dir = ::testing::TempDir() + "ppd_test";
  void SetUp() override { ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0); }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    return path;
  }
  std::optional<std::string> lookup(const std::string& path, const char* key, const char* opt,
                                    std::string* error = nullptr) {
    // Each lookup opens the file afresh, so its search starts at the top whatever an earlier one
    // consumed.
    FILE* f = fopen(path.c_str(), "r");
    auto v = qs::find_ppd_value(f, key, opt, error);
    fclose(f);
    return v;
  }
};

TEST_F(PpdFile, MultiLineValuesOptionsAndComments) {
  std::string p = write("a.ppd",
                        "*% comment *PageSize A4: \"no\"\n"
                        "*DefaultPageSize: Letter\n"
                        "*PageSize Letter/US Letter: \"\n"
                        "  <</PageSize [612 792]>>\n"
                        "  setpagedevice\"\n"
                        "*End \n"
                        "*PageSize A4/A4 paper: \"first\n"
                        "second\"\n"
                        "*End\n"
                        "*PaperDimension A4/A4: \"595 842\"\n");
  EXPECT_EQ(lookup(p, "*DefaultPageSize", nullptr).value_or("<none>"), "Letter");
  // The line break right after the opening quote is dropped, while the later one and the
  // indentation are kept. The value ends at the closing quote.
  EXPECT_EQ(lookup(p, "*PageSize", "Letter").value_or("<none>"),
            "  <</PageSize [612 792]>>\n  setpagedevice");
  // An option can also be asked for by its translation: "A4 paper" stands after the slash, and A4
  // is the option itself.
  EXPECT_EQ(lookup(p, "*PageSize", "A4 paper").value_or("<none>"), "first\nsecond");
  EXPECT_EQ(lookup(p, "*PaperDimension", "A4").value_or("<none>"), "595 842");
  EXPECT_FALSE(lookup(p, "*PageSize", "Legal").has_value());
  EXPECT_FALSE(lookup(p, "*Duplex", nullptr).has_value());
}

TEST_F(PpdFile, IncludesAreSearchedAndSelfInclusionIsAnError) {
  std::string inner = write("inner.ppd", "*Duplex True: \"dup\"\n");
  std::string outer = write("outer.ppd", "*Include: \"" + inner + "\"\n*Other: x\n");
  EXPECT_EQ(lookup(outer, "*Duplex", "True").value_or("<none>"), "dup");
  std::string self = dir + "/self.ppd";
  write("self.ppd", "*Include: \"" + self + "\"\n");
  std::string error;
  // A file that includes itself would nest without end, so the search gives up with no value and
  // puts the reason in error.
  EXPECT_FALSE(lookup(self, "*Duplex", "True", &error).has_value());
  EXPECT_NE(error.find("too many nested *Include files"), std::string::npos) << error;
  write("missing.ppd", "*Include: \"/nonexistent/x.ppd\"\n*Duplex True: \"d\"\n");
  // An include that cannot be opened does not end the search: the line after it still supplies the
  // value.
  EXPECT_EQ(lookup(dir + "/missing.ppd", "*Duplex", "True").value_or("<none>"), "d");
}

TEST(PpdNumbers, WholeNumbersDropFractions) {
  long n[4] = {0, 0, 0, 0};
  EXPECT_EQ(qs::parse_whole_numbers("13.44 12.06 581.76 829.74", n, 4), 4);
  EXPECT_EQ(n[0], 13);
  // Fractions are cut, not rounded: 829.74 gives 829.
  EXPECT_EQ(n[3], 829);
  // Reading stops at the first text that is not a number, and the answer counts what was read
  // before it.
  EXPECT_EQ(qs::parse_whole_numbers("612 x", n, 2), 1);
}

}  // namespace
