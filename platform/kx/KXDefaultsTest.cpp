/*
 * Checks the order of precedence between file and registered values, and the parser by itself. The
 * fixture resets the process-wide database around each of its tests and points KXDEFAULTS at a
 * temporary file.
 */
#include "platform/kx/KXDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class DefaultsFile : public ::testing::Test {
 protected:
  std::string path = ::testing::TempDir() + "kxdefaults_test";
  void SetUp() override { KXResetDefaults(); }
  void TearDown() override {
    unsetenv("KXDEFAULTS");
    remove(path.c_str());
    KXResetDefaults();
  }
  void write_file(const char* text) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
    // Must come before the test's first look-up, which is when the file is read.
    setenv("KXDEFAULTS", path.c_str(), 1);
  }
};

TEST_F(DefaultsFile, FileValueWinsOverRegisteredOne) {
  // The comment line has three proper fields, so only its '#' keeps it out.
  write_file("# comment\tSystem\tPrinter\n"
             "System\tPrinter\tlaser two\n"
             "GLOBAL\tKXTabWidth\t4\n");
  const KXDefault vec[] = {{"Printer", "Local_Printer"}, {"Other", "x"}, {nullptr, nullptr}};
  KXRegisterDefaults("System", vec);
  EXPECT_STREQ(KXGetDefaultValue("System", "Printer"), "laser two");
  EXPECT_STREQ(KXGetDefaultValue("System", "Other"), "x");
  EXPECT_STREQ(KXGetDefaultValue("GLOBAL", "KXTabWidth"), "4");
  // The owner is part of the key, so Printer of System is not found under GLOBAL.
  EXPECT_EQ(KXGetDefaultValue("GLOBAL", "Printer"), nullptr);
  EXPECT_EQ(KXGetDefaultValue("System", "Missing"), nullptr);
}

TEST_F(DefaultsFile, MissingFileLeavesRegisteredValues) {
  setenv("KXDEFAULTS", (path + ".absent").c_str(), 1);
  const KXDefault vec[] = {{"KXPaperType", "Letter"}, {nullptr, nullptr}};
  KXRegisterDefaults("GLOBAL", vec);
  EXPECT_STREQ(KXGetDefaultValue("GLOBAL", "KXPaperType"), "Letter");
}

TEST(DefaultsText, MalformedLinesAreSkippedAndValuesKeepTabs) {
  kx::DefaultsTable t;
  // Skipped in turn are a line without tabs, an empty owner, an empty key and a line of two
  // fields. An empty value is kept.
  const char text[] = "onlyone\n\tkey\tv\nown\t\tv\nown\tkey\n"
                      "own\tk\tv with\ttab\r\nown\tempty\t\n#own\tc\tx";
  kx::parse_defaults_text(text, sizeof text - 1, t);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ((t[{"own", "k"}]), "v with\ttab");
  EXPECT_EQ((t[{"own", "empty"}]), "");
}

}  // namespace
