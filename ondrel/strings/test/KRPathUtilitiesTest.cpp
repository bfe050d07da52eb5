// Path operations on strings: the text operations as tables, tilde
// expansion and abbreviation under chosen HOME values (each in a child
// process, since the user is cached once per process), standardizing and
// resolving on a tree with links, and completion.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "KRStringTestSupport.h"

using namespace strtest;

namespace {

// Each check follows the same path: C() turns a literal into a string object, one kr:: call works
// on it, and text() turns the result back into bytes for comparison. Pure text operations go
// through check_table, while calls that depend on HOME go through expect_with_home. PathTree adds
// real folders and links for the calls that ask the file system. Several expectations rest on the
// machine: root must have the home /root, and nosuchuser0815 must not exist.
class Paths : public InPool {};

using Op = id (*)(id);

struct Case {
  const char *in, *out;
};

// Op is a plain function pointer, so the lambdas passed in must not capture anything. All rows
// share one EXPECT line; the streamed call text is what tells which row failed.
void check_table(const char *what, Op op, std::initializer_list<Case> cases) {
  for (const Case &c : cases) EXPECT_EQ(text(op(C(c.in))), c.out) << what << "(\"" << c.in << "\")";
}

TEST_F(Paths, ExtensionsAndComponents) {
  // A trailing slash is ignored, so "a/b.c/" still gives "c". A dot that starts a name after a
  // slash marks no extension, yet the bare ".profile" gives "profile".
  check_table("pathExtension", [](id s) { return kr::pathExtension(s); },
              {{"a/b.c", "c"}, {"a/b.c/", "c"}, {"a.b/c", ""}, {"/x/.profile", ""}, {".profile", "profile"},
               {"", ""}, {"/", ""}, {"a.", ""}, {"a.tar.gz", "gz"}});
  check_table("lastPathComponent", [](id s) { return kr::lastPathComponent(s); },
              {{"/", ""}, {"/usr/lib/", "lib"}, {"lib", "lib"}, {"", ""}, {"///", ""}});
  // The root is its own parent, while a single relative name has none and gives "". The trailing
  // slash goes together with the last name: "/usr/lib/" becomes "/usr", not "/usr/lib".
  check_table("stringByDeletingLastPathComponent", [](id s) { return kr::stringByDeletingLastPathComponent(s); },
              {{"/", "/"}, {"/usr", "/"}, {"usr/lib", "usr"}, {"usr", ""}, {"/usr/lib/", "/usr"}, {"", ""},
               {"///", "/"}});
  // The trailing slash is dropped only when an extension is removed: "a/b.c/" gives "a/b", but
  // "a/b/" comes back unchanged.
  check_table("stringByDeletingPathExtension", [](id s) { return kr::stringByDeletingPathExtension(s); },
              {{"a/b.c", "a/b"}, {"a/b", "a/b"}, {"a/b.c/", "a/b"}, {"a/b/", "a/b/"}, {"", ""}});
}

TEST_F(Paths, AppendingComponentsAndExtensions) {
  // The join has exactly one slash, whichever side brings it. An empty component still adds the
  // slash ("a" gives "a/"), but an empty path adds none, so a relative name does not turn
  // absolute.
  struct {
    const char *path, *component, *out;
  } cases[] = {{"a", "b", "a/b"}, {"a/", "/b", "a/b"}, {"", "b", "b"}, {"a", "", "a/"},
               {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"/", "/", "/"}};
  for (auto &c : cases) {
    id joined = kr::stringByAppendingPathComponent_(C(c.path), C(c.component));
    EXPECT_EQ(text(joined), c.out) << c.path << " + " << c.component;
    // The class of the result is checked only for a non-empty path; for an empty one just the text
    // counts.
    if (*c.path) {
      EXPECT_TRUE(kr::isKindOfClass_(joined, KR_CLASS(KRMutableString))) << c.path;
    }
  }
  EXPECT_EQ(text(kr::stringByAppendingPathExtension_(C("a/b"), C("tiff"))), "a/b.tiff");
}

TEST_F(Paths, ThousandNestedComponents) {
  std::string deep;
  for (int i = 0; i < 1000; i++) deep += "/n";
  id path = C(deep.c_str());
  EXPECT_EQ(text(kr::lastPathComponent(path)), "n");
  // Each level is the two characters "/n", so cutting two characters removes one level.
  EXPECT_EQ(text(kr::stringByDeletingLastPathComponent(path)), deep.substr(0, deep.size() - 2));
  // The "." vanishes, ".." takes back the last "/n", and the doubled and trailing slashes
  // collapse, which leaves 999 levels followed by "/x".
  EXPECT_EQ(text(kr::stringByStandardizingPath(C((deep + "/./..//x/").c_str()))), deep.substr(0, deep.size() - 2) + "/x");
  EXPECT_EQ(text(kr::stringByResolvingSymlinksInPath(path)), "");  // "/n" does not exist
}

// Runs checks in a child whose environment has the given HOME and USER.
// The child exits 0 when every check held and prints the first that did not.
struct Expectation {
  const char *in, *out;
  // True runs the abbreviating call on the input, false the expanding one.
  bool abbreviate;
};
void expect_with_home(const char *home, std::initializer_list<Expectation> cases) {
  std::vector<Expectation> list(cases);
  EXPECT_EXIT(
      {
        setenv("HOME", home, 1);
        setenv("USER", "someone", 1);
        id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
        for (const Expectation &c : list) {
          id s = C(c.in);
          std::string got = text(c.abbreviate ? kr::stringByAbbreviatingWithTildeInPath(s) : kr::stringByExpandingTildeInPath(s));
          if (got != c.out) {
            // The death test shows the child's stderr when it fails, so this line names the row
            // that went wrong.
            fprintf(stderr, "%s(\"%s\") gave \"%s\"\n", c.abbreviate ? "abbreviate" : "expand", c.in, got.c_str());
            // Status 1 means a wrong result; status 2 below means that the home directory or user
            // name did not follow the environment.
            _exit(1);
          }
        }
        kr::release(pool);
        _exit(text(KRHomeDirectory()) == home && text(KRUserName()) == "someone" ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "")
      << "HOME=" << home;
}

TEST_F(Paths, TildeExpansion) {
  // A named user is looked up apart from HOME, so "~root/x" gives "/root/x" here. An unknown user
  // leaves the text unchanged, and a tilde counts only at the very start.
  expect_with_home("/home/al", {{"~", "/home/al", false},
                                {"~/x", "/home/al/x", false},
                                {"~nosuchuser0815/x", "~nosuchuser0815/x", false},
                                {"/a/~b", "/a/~b", false},
                                {"", "", false},
                                {"~root/x", "/root/x", false}});
  // With "/" as home the join must not double the slash: "~/x" gives "/x", not "//x".
  expect_with_home("/", {{"~/x", "/x", false}, {"~", "/", false}});
}

TEST_F(Paths, TildeAbbreviationOnlyOfWholeLeadingComponents) {
  // Homes of other users are abbreviated too, as "/root/notes" shows.
  expect_with_home("/home/al", {{"/home/al", "~", true},
                                {"/home/al/x", "~/x", true},
                                {"/home/alice/x", "/home/alice/x", true},
                                {"/home/al.old", "/home/al.old", true},
                                {"/root/notes", "~root/notes", true},
                                {"/rootless", "/rootless", true},
                                {"", "", true}});
  // A home of "/" abbreviates nothing, since otherwise every absolute path would begin with a
  // tilde.
  expect_with_home("/", {{"/etc/passwd", "/etc/passwd", true}, {"/", "/", true}});
  // The trailing slash in HOME does not count as part of the match, so the slash before "x" is
  // kept.
  expect_with_home("/home/al/", {{"/home/al/x", "~/x", true}});
}

TEST_F(Paths, HomeDirectoryForUser) {
  EXPECT_EQ(text(KRHomeDirectoryForUser(C("root"))), "/root");
  EXPECT_EQ(KRHomeDirectoryForUser(C("nosuchuser0815")), nil);
  // An empty name is treated as an unknown user and does not stand for the current one.
  EXPECT_EQ(KRHomeDirectoryForUser(C("")), nil);
}

TEST_F(Paths, StandardizingTextually) {
  // At the root ".." has nowhere to go, so "/../x" gives "/x". An unexpanded "~name" leaves the
  // path relative, and its ".." stays. A leading "/private" is dropped, and when nothing follows
  // it "/" remains.
  check_table("stringByStandardizingPath", [](id s) { return kr::stringByStandardizingPath(s); },
              {{"/a//b/./c/", "/a/b/c"},
               {"./a", "a"},
               {"a/../b", "a/../b"},              // relative: no parent is known
               {"/a/..b/c", "/a/..b/c"},          // "..b" is a name, not a step up
               {"/nonexistent/x/../y", "/nonexistent/y"},  // kept, not shortened to "/y"
               {"/nonexistent/..", "/"},
               {"/../x", "/x"},
               {"~nosuchuser0815/../y", "~nosuchuser0815/../y"},
               {"", ""},
               {"/", "/"},
               {"////", "/"},
               {"/private", "/"}});
}

// A small tree with links under a fresh folder.
class PathTree : public Paths {
 protected:
  void SetUp() override {
    Paths::SetUp();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kr-paths-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // /tmp may itself be a link. The expected values are built from root, so root has to be free
    // of links or resolved results would not match it. realpath allocates the buffer, which is
    // freed below.
    char *real = realpath(pattern, nullptr);
    root = real;
    free(real);
    ASSERT_EQ(mkdir((root + "/d").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/d/e").c_str(), 0755), 0);
    for (const char *f : {"/d/f.txt", "/d/g.c", "/d/e/h.txt"}) std::ofstream(root + f) << "x";
    // "abs" and "rel" reach the same folder, one by a full path and one relative to the folder
    // that holds the link. "self" points at itself and can never be resolved.
    ASSERT_EQ(symlink((root + "/d/e").c_str(), (root + "/abs").c_str()), 0);
    ASSERT_EQ(symlink("d/e", (root + "/rel").c_str()), 0);
    ASSERT_EQ(symlink("self", (root + "/self").c_str()), 0);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    Paths::TearDown();
  }
  id P(const std::string &rest) { return C((root + rest).c_str()); }
  std::string root;
};

TEST_F(PathTree, ResolvingLinks) {
  // "/abs/.." gives "/d", the parent of the link's target, and not the folder that holds the link.
  struct {
    const char *in;
    std::string out;
  } cases[] = {{"/abs/h.txt", "/d/e/h.txt"}, {"/rel/h.txt", "/d/e/h.txt"}, {"/abs/..", "/d"},
               {"/d/./e//h.txt", "/d/e/h.txt"}};
  for (auto &c : cases) EXPECT_EQ(text(kr::stringByResolvingSymlinksInPath(P(c.in))), root + c.out) << c.in;
  // A missing component answers the empty string, unlike the cycle, which answers nil.
  EXPECT_EQ(text(kr::stringByResolvingSymlinksInPath(P("/missing/x"))), "");
  EXPECT_EQ(kr::stringByResolvingSymlinksInPath(P("/self")), nil);  // a cycle ends, answering nil
}

TEST_F(PathTree, StandardizingThroughLinks) {
  // The link is followed before ".." is applied: abs leads to /d/e, whose parent is /d. Working on
  // the text alone would give "/f.txt" under the root.
  EXPECT_EQ(text(kr::stringByStandardizingPath(P("/abs/../f.txt"))), root + "/d/f.txt");
  EXPECT_EQ(text(kr::stringByStandardizingPath(P("/d/e/../g.c"))), root + "/d/g.c");
  // The cycle cannot be followed, so ".." just removes the name "self".
  EXPECT_EQ(text(kr::stringByStandardizingPath(P("/self/../x"))), root + "/x");
}

TEST_F(PathTree, Completion) {
  id completed = nil, matches = nil;
  // A folder ending in "/": every entry, "." and ".." included.
  EXPECT_EQ(kr::completePathIntoString_caseSensitive_matchesIntoArray_filterTypes_(P("/d/"), &completed, YES, &matches, nil), 5u);
  // The five are ".", "..", "e", "f.txt" and "g.c".
  EXPECT_EQ(kr::count(matches), 5u);
  // Five names without a common beginning add nothing, so the completion is the folder as it was
  // given.
  EXPECT_EQ(text(completed), root + "/d/");
  // A partial name with one match completes it.
  EXPECT_EQ(kr::completePathIntoString_caseSensitive_matchesIntoArray_filterTypes_(P("/d/f"), &completed, YES, &matches, nil), 1u);
  EXPECT_EQ(text(completed), root + "/d/f.txt");
  EXPECT_EQ(text(kr::objectAtIndex_(matches, 0)), root + "/d/f.txt");
  // Filter types keep folders and names with a listed extension.
  id types = kr::arrayWithObject_(KR_CLASS(KRArray), C("txt"));
  EXPECT_EQ(kr::completePathIntoString_caseSensitive_matchesIntoArray_filterTypes_(P("/d/"), &completed, YES, &matches, types), 4u);
  // The array is shorter than the returned count here: 1 entry against 4 counted.
  EXPECT_EQ(kr::count(matches), 1u);
  // Without a list the count stops growing once the common prefix is empty.
  unsigned early = kr::completePathIntoString_caseSensitive_matchesIntoArray_filterTypes_(P("/d/"), nullptr, YES, nullptr, nil);
  // The order of folder entries is not fixed, hence a range. Most pairs share no prefix and stop
  // the count at 2, but "." and ".." share ".", so a third name is needed after them.
  EXPECT_GE(early, 2u);
  EXPECT_LT(early, 5u);
  // Nothing matches, or no folder: 0, and nothing stored.
  completed = nil;
  // completed was reset to nil above, so a leftover from an earlier call cannot hide a store.
  EXPECT_EQ(kr::completePathIntoString_caseSensitive_matchesIntoArray_filterTypes_(P("/d/zz"), &completed, YES, nullptr, nil), 0u);
  EXPECT_EQ(completed, nil);
  EXPECT_EQ(kr::completePathIntoString_caseSensitive_matchesIntoArray_filterTypes_(P("/nowhere/x"), &completed, YES, nullptr, nil), 0u);
  // User names from the password file.
  EXPECT_EQ(kr::completePathIntoString_caseSensitive_matchesIntoArray_filterTypes_(C("~roo"), &completed, YES, &matches, nil), 1u);
  // The count of 1 holds only where no other user name begins with "roo".
  EXPECT_EQ(text(completed), "~root");
}

}  // namespace
