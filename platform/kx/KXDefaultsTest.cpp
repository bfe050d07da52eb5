/*
 * Checks the look-up through real files named by KXDEFAULTS and the line parser through texts in
 * memory. The file tests share a fixture that resets the process-wide database before and after
 * each test, since registrations and file contents would otherwise carry over. A test must name
 * its file before the first look-up, which is when it is read.
 */
#include "platform/kx/KXDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    setenv("KXDEFAULTS", path.c_str(), 1);
  }
};

TEST_F(DefaultsFile, FileValueWinsOverRegisteredOne) {
  write_file("# comment\tSystem\tPrinter\n"
             "System\tPrinter\tlaser two\n"
             "GLOBAL\tKXTabWidth\t4\n");
  const KXDefault vec[] = {{"Printer", "Local_Printer"}, {"Other", "x"}, {nullptr, nullptr}};
  KXRegisterDefaults("System", vec);
  EXPECT_STREQ(KXGetDefaultValue("System", "Printer"), "laser two");
  EXPECT_STREQ(KXGetDefaultValue("System", "Other"), "x");
  EXPECT_STREQ(KXGetDefaultValue("GLOBAL", "KXTabWidth"), "4");
  EXPECT_EQ(KXGetDefaultValue("GLOBAL", "Printer"), nullptr);
  EXPECT_EQ(KXGetDefaultValue("System", "Missing"), nullptr);
}

TEST_F(DefaultsFile, MissingFileLeavesRegisteredValues) {
  setenv("KXDEFAULTS", (path + ".absent").c_str(), 1);
  const KXDefault vec[] = {{"KXPaperType", "Letter"}, {nullptr, nullptr}};
  KXRegisterDefaults("GLOBAL", vec);
  EXPECT_STREQ(KXGetDefaultValue("GLOBAL", "KXPaperType"), "Letter");
}

TEST_F(DefaultsFile, OnlyARegularFileIsRead) {
  const std::string fifo = path + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const KXDefault vec[] = {{"KXTabWidth", "8"}, {nullptr, nullptr}};
  // A device that never ends, a pipe without writer, a folder.
  for (const std::string& named : {std::string("/dev/zero"), fifo, ::testing::TempDir()}) {
    SCOPED_TRACE(named);
    // The file is read once per reset, so each name needs its own; a reset drops the registrations
    // too, hence registering again below.
    KXResetDefaults();
    setenv("KXDEFAULTS", named.c_str(), 1);
    KXRegisterDefaults("GLOBAL", vec);
    EXPECT_STREQ(KXGetDefaultValue("GLOBAL", "KXTabWidth"), "8");
  }
  remove(fifo.c_str());
}

TEST(DefaultsText, LinesLongerThanTheLimitAreSkipped) {
  // Lines of kMaxDefaultsLine bytes, line end included, are the longest kept.
  const std::string head = "own\tk\t";
  // With 6 characters of head this gives 1016 of value, 1022 in all, and the newline makes 1023,
  // the limit.
  const std::string longest = head + std::string(kx::kMaxDefaultsLine - 1 - head.size(), 'v');
  struct Case {
    std::string text;
    std::string value;  // of key k; empty when the line is skipped
  } cases[] = {
      {longest + "\n", longest.substr(head.size())},
      {longest + "v\nown\tnext\tkept\n", ""},
      {longest, longest.substr(head.size())},
      {longest + "v", ""},
      {head + std::string(100000, '\0') + "\nown\tnext\tkept\n", ""},
  };
  // One character more drops the line, with or without a newline at the end, and the 100000 null
  // bytes show that a dropped line does not take the next one with it.
  for (const Case& c : cases) {
    kx::DefaultsTable t;
    kx::parse_defaults_text(c.text.data(), c.text.size(), t);
    EXPECT_EQ(t.count({"own", "k"}), c.value.empty() ? 0u : 1u) << c.text.size();
    if (!c.value.empty()) {
      EXPECT_EQ((t[{"own", "k"}]), c.value);
    }
    if (c.text.find("next") != std::string::npos) {
      EXPECT_EQ((t[{"own", "next"}]), "kept");
    }
  }
}

TEST(DefaultsText, MalformedLinesAreSkippedAndValuesKeepTabs) {
  kx::DefaultsTable t;
  const char text[] = "onlyone\n\tkey\tv\nown\t\tv\nown\tkey\n"
                      "own\tk\tv with\ttab\r\nown\tempty\t\n#own\tc\tx";
  // sizeof counts the closing null, which is not part of the text. Two lines survive: the others
  // lack a field, an owner or a key, or start with "#". The carriage return before the newline is
  // cut off, while the tab inside the value stays.
  kx::parse_defaults_text(text, sizeof text - 1, t);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ((t[{"own", "k"}]), "v with\ttab");
  EXPECT_EQ((t[{"own", "empty"}]), "");
}

}  // namespace
