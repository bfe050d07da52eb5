// Resource paths, the default C-string encoding file and missing or broken
// table files. A process keeps what it has read, so every check that reads
// a file runs in a child process, and this program never loads a table
// itself.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "ondrel/strings/KRResourcePaths.h"
#include "ondrel/strings/test/charconv_test_support.h"

using namespace charconv_test;

namespace {

// Runs body in a child process (for state a process keeps once it has
// read it) and returns the child's exit status; gtest failures in the
// child give status 1.
int InChild(const std::function<int()> &body) {
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int status = body();
    // The child's failures exist only in its own copy of gtest's state, so the exit status has to
    // carry them back. _exit also skips destructors, which leaves the removal of a TemporaryTree
    // to the parent.
    _exit(::testing::Test::HasFailure() ? 1 : status);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives 128 plus the signal number, for example 134 for an abort with
  // signal 6, so a crash is not mistaken for a small result.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A resource root of its own for one test, removed with everything in it when the record goes out
// of scope.
struct TemporaryTree {
  std::string root;
  TemporaryTree() {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/charconv-root-XXXXXX";
    root = mkdtemp(pattern);
    std::string dir = root;
    // mkdir makes one level at a time, so the parts must run from the outermost folder inwards.
    for (const char *part : {"/KorvanLibrary", "/SystemResources", "/Ondrel", "/CharacterSets"}) {
      dir += part;
      mkdir(dir.c_str(), 0755);
    }
  }
  ~TemporaryTree() { (void)!system(("rm -rf '" + root + "'").c_str()); }
  void Write(const std::string &relative, const std::string &contents) {
    // The unnamed stream closes at the end of the statement, so the contents are on file before a
    // later fork reads them. No folders are created: the path must lead into the tree built above.
    std::ofstream(root + relative, std::ios::binary) << contents;
  }
};

std::string RealRoot() {
  const char *root = getenv("ONDREL_ROOT");
  // Returns a copy, because a later setenv may invalidate the pointer from getenv; a null pointer
  // cannot become a std::string.
  return root ? root : "";
}

}  // namespace

// Runs without a child because the root is looked up on every call: each setenv here changes the
// next result. A slash at the end of the root is not doubled in the path.
TEST(ResourcePaths, RootComesFromTheEnvironmentElseTheInstallTree) {
  std::string saved = RealRoot();
  setenv("ONDREL_ROOT", "/some/root", 1);
  EXPECT_EQ(KRResolveResourcePath("/etc/zoneinfo/UTC"), "/some/root/etc/zoneinfo/UTC");
  setenv("ONDREL_ROOT", "/some/root/", 1);
  EXPECT_EQ(KRResolveResourcePath(KR_CHARACTER_SETS_FOLDER "EUCToUnicode.data"),
            "/some/root/KorvanLibrary/SystemResources/Ondrel/CharacterSets/EUCToUnicode.data");
  setenv("ONDREL_ROOT", "", 1);
  EXPECT_EQ(KRResolveResourcePath("/etc/zoneinfo"), KRDefaultResourceRoot() + "/etc/zoneinfo");
  unsetenv("ONDREL_ROOT");
  EXPECT_EQ(KRResourceRoot(), KRDefaultResourceRoot());
  EXPECT_NE(KRDefaultResourceRoot().find("/share/ondrel"), std::string::npos);
  setenv("ONDREL_ROOT", saved.c_str(), 1);
}

// Digits 1 to 9 select an encoding and the rest of the file is ignored, so "9" with a newline
// gives 9. Anything else gives 2, even "0". The colon is the character right after 9 and would
// yield 10 if only the lower bound were checked.
TEST(DefaultCStringEncoding, FirstByteOfTheFileSelectsItOncePerProcess) {
  struct Case {
    const char *contents;  // nullptr: no file
    int expected;
  } cases[] = {{"5", 5}, {"9\n", 9}, {"1", 1}, {"0", 2}, {"a", 2}, {"", 2}, {nullptr, 2}, {":", 2}};
  for (const Case &c : cases) {
    TemporaryTree tree;
    if (c.contents) tree.Write("/KorvanLibrary/SystemResources/Ondrel/CStringEncoding", c.contents);
    int status = InChild([&] {
      setenv("ONDREL_ROOT", tree.root.c_str(), 1);
      int first = (int)_KRGetDefaultCStringEncoding();
      // The expected values do not include 4, so a second read of the file could not go unnoticed.
      tree.Write("/KorvanLibrary/SystemResources/Ondrel/CStringEncoding", "4");
      EXPECT_EQ((int)_KRGetDefaultCStringEncoding(), first) << "read once";
      // The encoding travels back as the exit status, which holds values up to 255.
      return first;
    });
    EXPECT_EQ(status, c.expected) << (c.contents ? c.contents : "(no file)");
  }
}

TEST(MissingTables, EUCFailsLogsOnceAndRetriesDecompositionDoesNot) {
  TemporaryTree empty;
  std::string real = RealRoot();
  int status = InChild([&] {
    setenv("ONDREL_ROOT", empty.root.c_str(), 1);
    LogCapture log;
    // Shift-JIS goes through the EUC tables as well, so these two calls need the same file and
    // together log one message. The three decodes below do the same for the other file.
    EXPECT_EQ(Encode(u"a\u4E9C", KREUCStringEncoding).status, KRConversionUnrepresentable);
    EXPECT_EQ(Encode(u"a\u4E9C", KRShiftJISStringEncoding).status, KRConversionUnrepresentable);
    EXPECT_EQ(Decode(B({0xB0, 0xA1}), KREUCStringEncoding).status, KRConversionMalformedInput);
    EXPECT_EQ(Decode(B({0x88, 0x9F}), KRShiftJISStringEncoding).status, KRConversionMalformedInput);
    EXPECT_EQ(Decode(B({0xB0, 0xA1}), KREUCStringEncoding).status, KRConversionMalformedInput);
    unichar out[KRMaximumDecompositionLength];
    // Without the table a character decomposes to itself, with a length of 1.
    EXPECT_EQ(KRDecomposeCharacter(0x00E9, out), 1u);
    EXPECT_EQ(out[0], 0x00E9);
    EXPECT_EQ(KRSimpleDecomposeCharacter(0x00E9, out), 1u);
    std::vector<std::string> expected = {
        "KRCharConversion: could not load EUC conversion table (UnicodeToEUC.data).\n",
        "KRCharConversion: could not load EUC conversion table (EUCToUnicode.data).\n",
        "Warning: unable to load character decomposition table.\n"};
    EXPECT_EQ(log.messages, expected);
    // Once the files appear, EUC loads on the next use; the decomposition
    // table was tried once and stays unloaded.
    setenv("ONDREL_ROOT", real.c_str(), 1);
    EXPECT_EQ(Hex(Encode(u"a\u4E9C", KREUCStringEncoding).bytes), "61 B0 A1");
    EXPECT_EQ(Hex(Decode(B({0xB0, 0xA1}), KREUCStringEncoding).text), "4E9C");
    EXPECT_EQ(KRDecomposeCharacter(0x00E9, out), 1u);
    EXPECT_FALSE(KRReadDecompFile());
    // Still three: neither the successful EUC loads nor the further decomposition calls log
    // anything.
    EXPECT_EQ(log.messages.size(), 3u);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(MissingTables, AFileForThisByteOrderIsPreferred) {
  TemporaryTree tree;
  // A one-entry table under the little-endian name: EUC B0 A1 -> U+3042.
  std::string entry("\xA1\xB0\x42\x30", 4);
  // Both files list the key B0A1 but with different values, 3042 here and 4E9C in the plain one,
  // so the decoded character tells which file was read.
  tree.Write("/KorvanLibrary/SystemResources/Ondrel/CharacterSets/EUCToUnicode.data.L", entry);
  tree.Write("/KorvanLibrary/SystemResources/Ondrel/CharacterSets/EUCToUnicode.data", std::string("\xA1\xB0\x9C\x4E", 4));
  int status = InChild([&] {
    setenv("ONDREL_ROOT", tree.root.c_str(), 1);
    EXPECT_EQ(Hex(Decode(B({0xB0, 0xA1}), KREUCStringEncoding).text), "3042");
    // The first pair is listed, yet the missing second one fails the whole call.
    EXPECT_EQ(Decode(B({0xB0, 0xA1, 0xB0, 0xA2}), KREUCStringEncoding).status, KRConversionMalformedInput)
        << "B0 A2 is not in the one-entry table";
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// Each file breaks one step of reading the table. The first ends inside the count at byte 4; the
// second counts 16 entries but has none. The third gives E9 the offset 0x40, counted in 16-bit
// units, which is byte 128 of a 12-byte file. The last has a list starting at byte 12 that reaches
// the end of the file without a closing zero.
TEST(MissingTables, AMalformedDecompositionTableIsRefused) {
  struct Case {
    const char *what;
    std::string contents;
  } cases[] = {
      {"too short", std::string("\0\0\0\0\1\0", 6)},
      {"index beyond the file", std::string("\0\0\0\0\x10\0\0\0", 8)},
      {"offset beyond the file", std::string("\0\0\0\0\1\0\0\0\xE9\0\x40\0", 12)},
      {"list without an end", std::string("\0\0\0\0\1\0\0\0\xE9\0\x06\0\x65\0", 14)},
  };
  for (const Case &c : cases) {
    TemporaryTree tree;
    tree.Write("/KorvanLibrary/SystemResources/Ondrel/CharacterSets/NonHangulDecomp.data", c.contents);
    int status = InChild([&] {
      setenv("ONDREL_ROOT", tree.root.c_str(), 1);
      LogCapture log;
      EXPECT_FALSE(KRReadDecompFile());
      unichar out[KRMaximumDecompositionLength];
      EXPECT_EQ(KRDecomposeCharacter(0x00E9, out), 1u);
      // The refusal is remembered: the explicit read and the decomposition after it log one
      // message between them.
      EXPECT_EQ(log.messages.size(), 1u);
      return 0;
    });
    EXPECT_EQ(status, 0) << c.what;
  }
  TemporaryTree good;
  // The entry for E9 has offset 6, which is byte 12, where the list 0065 0301 ends with a zero, so
  // two characters come out. The explicit size of 18 is needed because a plain C string would end
  // at the first zero byte.
  good.Write("/KorvanLibrary/SystemResources/Ondrel/CharacterSets/NonHangulDecomp.data",
             std::string("\0\0\0\0\1\0\0\0\xE9\0\x06\0\x65\0\x01\x03\0\0", 18));
  int status = InChild([&] {
    setenv("ONDREL_ROOT", good.root.c_str(), 1);
    EXPECT_TRUE(KRReadDecompFile());
    unichar out[KRMaximumDecompositionLength];
    EXPECT_EQ(KRDecomposeCharacter(0x00E9, out), 2u);
    EXPECT_EQ(out[1], 0x0301);
    return 0;
  });
  EXPECT_EQ(status, 0);
}
