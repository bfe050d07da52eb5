/*
 * Runs the resource library against catalog files written to a scratch directory. The library's
 * cache, remembered path and loading policy are process-wide, and PSRESOURCEPATH can steer it too,
 * so the fixture resets them all before each test. Within a test the order of calls matters,
 * because a query may be answered from what an earlier one loaded.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quillset/src/resource_library.h"

namespace {

class Catalogs : public ::testing::Test {
 protected:
  // The process id keeps test programs running at the same time out of each other's directories.
  std::string root = ::testing::TempDir() + "catalog_test_" + std::to_string(getpid());
  void SetUp() override {
    qs::free_resource_cache();
    // Restores the starting policy, since a test that switches to policy 0 leaves it set.
    qs::set_resource_policy(1, 0, nullptr);
    unsetenv("PSRESOURCEPATH");
  }
  void TearDown() override {
    qs::free_resource_cache();
    unsetenv("PSRESOURCEPATH");
    EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
  }
  std::string dir(const std::string& name) {
    std::string d = root + "/" + name;
    EXPECT_EQ(system(("mkdir -p '" + d + "'").c_str()), 0);
    return d;
  }
  // Returns void because a fatal gtest assertion needs a function without a result.
  void write(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
  }
  std::vector<std::string> files(const char* override, const char* def, const char* type,
                                 const char* name) {
    char** names;
    char** paths;
    int n = qs::list_resource_files(override, def, type, name, &names, &paths);
    std::vector<std::string> out;
    // Copies the texts, which the cache owns; only the two arrays are released below.
    for (int i = 0; i < n; i++) out.push_back(std::string(names[i]) + "=" + paths[i]);
    qs::resource_hooks.release(names);
    qs::resource_hooks.release(paths);
    return out;
  }
};

TEST_F(Catalogs, EntriesGetTheDirectoryPrefixAndFamiliesKeepEscapedCommas) {
  std::string a = dir("a");
  write(a + "/PSres.upr",
        "PS-Resources-1.0\nFontAFM\nFontFamily\n.\n"
        "FontAFM\nCourier=cour.afm % comment\nTimes\\=Odd=/abs/times.afm\n"
        "Long=first\\\n_second.afm\nnoequals\n=noname\n.\n"
        "FontFamily\nCourier=Regular,Courier\\,Bold,Courier-Bold\n.\n");
  // An escaped equals sign belongs to the name, so Times\=Odd is split at the second one. A
  // backslash at a line end joins the lines, an absolute file gets no directory prefix, and lines
  // lacking a name or an equals sign yield nothing.
  EXPECT_EQ(files(a.c_str(), "", "FontAFM", nullptr),
            (std::vector<std::string>{"Courier=" + a + "/cour.afm", "Times=Odd=/abs/times.afm",
                                      "Long=" + a + "/first_second.afm"}));
  // A family's value is a list, not a file, so it gets no prefix and keeps the backslash before
  // its comma.
  EXPECT_EQ(files(a.c_str(), "", "FontFamily", "Courier"),
            (std::vector<std::string>{"Courier=Regular,Courier\\,Bold,Courier-Bold"}));
}

TEST_F(Catalogs, DirectoryLineSetsThePrefixAndBadCatalogsAreIgnored) {
  std::string a = dir("b");
  write(a + "/PSres.upr", "PS-Resources-1.0\nFontAFM\n.\n/fonts/here\nFontAFM\nX=x.afm\n.\n");
  write(a + "/old.upr", "PS-Resources-0.9\nFontAFM\n.\nFontAFM\nX=old.afm\n.\n");
  write(a + "/bad.upr", "Not-Resources\nFontAFM\n.\nFontAFM\nX=bad.afm\n.\n");
  write(a + "/short.upr", "PS-Resources-1.0\nFontAFM\n");
  write(a + "/other.txt", "PS-Resources-1.0\nFontAFM\n.\nFontAFM\nX=txt.afm\n.\n");
  // Only PSres.upr counts, with its directory line replacing the catalog's own directory as
  // prefix. The rest fail on version, header, an unclosed type list or the file suffix.
  EXPECT_EQ(files(a.c_str(), "", "FontAFM", "X"),
            (std::vector<std::string>{"X=/fonts/here/x.afm"}));
}

TEST_F(Catalogs, ExclusiveMainCatalogHidesTheOthers) {
  std::string a = dir("c");
  write(a + "/extra.upr", "PS-Resources-1.0\nFontAFM\n.\nFontAFM\nX=extra.afm\n.\n");
  write(a + "/PSres.upr", "PS-Resources-Exclusive-1.0\nFontAFM\n.\nFontAFM\nX=main.afm\n.\n");
  EXPECT_EQ(files(a.c_str(), "", "FontAFM", "X"),
            (std::vector<std::string>{"X=" + a + "/main.afm"}));
  write(a + "/PSres.upr", "PS-Resources-1.0\nFontAFM\n.\nFontAFM\nX=main.afm\n.\n");
  // The changed default path makes the library drop what it holds and read the rewritten catalog.
  // PSres.upr comes before extra.upr although it was written later.
  EXPECT_EQ(files(a.c_str(), "other-default", "FontAFM", "X"),
            (std::vector<std::string>{"X=" + a + "/main.afm", "X=" + a + "/extra.afm"}));
}

TEST_F(Catalogs, SearchPathFallsBackToTheDefaultPath) {
  std::string first = dir("first"), def = dir("default");
  write(first + "/PSres.upr", "PS-Resources-1.0\nFontAFM\n.\nFontAFM\nX=1.afm\n.\n");
  write(def + "/PSres.upr", "PS-Resources-1.0\nFontAFM\n.\nFontAFM\nX=d.afm\nY=y.afm\n.\n");
  // The trailing "::" leaves an empty component, which stands for the default path, so both
  // directories are searched in that order.
  setenv("PSRESOURCEPATH", (first + "::").c_str(), 1);
  EXPECT_EQ(files(nullptr, def.c_str(), "FontAFM", "X"),
            (std::vector<std::string>{"X=" + first + "/1.afm", "X=" + def + "/d.afm"}));
  setenv("PSRESOURCEPATH", first.c_str(), 1);
  // With no empty component the default path is not searched, so Y, listed only there, is not
  // found.
  EXPECT_EQ(files(nullptr, (def + "/.").c_str(), "FontAFM", "Y"), std::vector<std::string>{});
}

TEST_F(Catalogs, NamedLoadingReloadsSectionsForLaterNames) {
  std::string a = dir("d");
  write(a + "/PSres.upr",
        "PS-Resources-1.0\nFontBDF\nFontAFM\nEncoding\n.\n"
        "FontAFM\nA=a.afm\nB=b.afm\n.\nEncoding\nE=e.enc\n.\n");
  qs::set_resource_policy(0, 0, nullptr);
  EXPECT_EQ(files(a.c_str(), "", "FontAFM", "A"), (std::vector<std::string>{"A=" + a + "/a.afm"}));
  // The path is unchanged but policy 0 loaded only A, so the section has to be read again to find
  // B.
  EXPECT_EQ(files(a.c_str(), "", "FontAFM", "B"), (std::vector<std::string>{"B=" + a + "/b.afm"}));
  EXPECT_EQ(files(a.c_str(), "", "Encoding", nullptr),
            (std::vector<std::string>{"E=" + a + "/e.enc"}));
  // A type that is announced but has no section gives an empty list.
  EXPECT_EQ(files(a.c_str(), "", "FontBDF", nullptr), std::vector<std::string>{});
}

TEST_F(Catalogs, TypesAreListedOnceAndEnumerationStops) {
  std::string a = dir("e"), b = dir("f");
  write(a + "/PSres.upr", "PS-Resources-1.0\nFontAFM\nEncoding\n.\nFontAFM\nA=a\nB=b\nC=c\n.\n");
  write(b + "/PSres.upr", "PS-Resources-1.0\nForm\nFontAFM\n.\n");
  std::string path = a + ":" + b;
  char** types;
  int n = qs::list_resource_types(path.c_str(), "", &types);
  std::vector<std::string> got(types, types + n);
  qs::resource_hooks.release(types);
  // FontAFM is in both catalogs but appears once, at its first place.
  EXPECT_EQ(got, (std::vector<std::string>{"FontAFM", "Encoding", "Form"}));

  struct Seen {
    std::vector<std::string> names;
  } seen;
  // A lambda without captures converts to the plain function pointer the library takes, so the
  // results travel through priv.
  auto visit = [](const char*, const char* name, const char*, void* priv) {
    auto* s = static_cast<Seen*>(priv);
    s->names.push_back(name);
    return s->names.size() == 2 ? 1 : 0;
  };
  EXPECT_EQ(qs::enumerate_resource_files(path.c_str(), "x", "FontAFM", nullptr, visit, &seen), 1);
  EXPECT_EQ(seen.names, (std::vector<std::string>{"A", "B"}));
  // The visitor stops when the list reaches two names, so leftovers would spoil the next count.
  seen.names.clear();
  EXPECT_EQ(qs::enumerate_resource_files(path.c_str(), "x", "FontAFM", "C", visit, &seen), 0);
  EXPECT_EQ(seen.names, (std::vector<std::string>{"C"}));
}

TEST_F(Catalogs, OutOfDateAfterAPathChangeOrADirectoryChange) {
  std::string a = dir("g");
  write(a + "/PSres.upr", "PS-Resources-1.0\nFontAFM\n.\n");
  struct utimbuf old_times = {1000000, 1000000};
  // Sets the directory's time far back, so adding a file later changes it even within the same
  // second.
  ASSERT_EQ(utime(a.c_str(), &old_times), 0);
  EXPECT_TRUE(qs::resources_out_of_date(a.c_str(), ""));
  // The query makes the library remember this path and the directory's time, which the checks
  // below compare against.
  files(a.c_str(), "", "FontAFM", nullptr);
  EXPECT_FALSE(qs::resources_out_of_date(a.c_str(), ""));
  EXPECT_TRUE(qs::resources_out_of_date(a.c_str(), "other"));
  write(a + "/new.upr", "PS-Resources-1.0\nFontAFM\n.\n");
  EXPECT_TRUE(qs::resources_out_of_date(a.c_str(), ""));
}

}  // namespace
