/*
 * Checks the parser on literal text and the C look-up on a file written below a temporary root.
 * The look-up test steers the standard path through QUILLSET_ROOT, first to that file and then to
 * a directory without one. It closes the database after each half and unsets the variable, since
 * both are shared by the whole process.
 */
#include "platform/printerdb/prdb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The marker tells a missing key from one whose value is empty.
std::string value_of(const prdb_ent* e, const char* key) {
  for (int i = 0; i < e->pe_nprops; i++)
    if (std::string(e->pe_prop[i].pp_key) == key) return e->pe_prop[i].pp_value;
  return "<absent>";
}

TEST(Printcap, ParsesNamesContinuationsAndPropertyForms) {
  const char text[] =
      "# comment line\n"
      "\n"
      "lw|Laser Writer|office:\\\n"
      "\t:ty=Laser Type/II:ppdname=Custom One:\\\n"
      "\t:mx#0:sh:\n"
      "plain:ty=Plain\n";
  // Leaves out the literal's terminating NUL, which would otherwise be parsed as one more line.
  auto entries = prdb::parse_printcap(text, sizeof text - 1);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].names, (std::vector<std::string>{"lw", "Laser Writer", "office"}));
  // Joining the lines leaves "office::ty" and a trailing colon; those empty fields must not count
  // as properties.
  ASSERT_EQ(entries[0].props.size(), 4u);
  EXPECT_EQ(entries[0].props[0], (std::pair<std::string, std::string>{"ty", "Laser Type/II"}));
  EXPECT_EQ(entries[0].props[1].second, "Custom One");
  EXPECT_EQ(entries[0].props[2], (std::pair<std::string, std::string>{"mx", "0"}));
  EXPECT_EQ(entries[0].props[3], (std::pair<std::string, std::string>{"sh", ""}));
  EXPECT_EQ(entries[1].names[0], "plain");
}

TEST(Printcap, LooksUpByAnyNameUnderTheRootPrefix) {
  std::string root = ::testing::TempDir() + "prdb_root";
  std::string etc = root + "/etc";
  ASSERT_EQ(system(("mkdir -p '" + etc + "'").c_str()), 0);
  FILE* f = fopen((etc + "/printcap").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("lw|alias:ty=T1\nother:ppdname=P\n", f);
  fclose(f);
  setenv("QUILLSET_ROOT", root.c_str(), 1);
  EXPECT_EQ(prdb_set(nullptr), 0);
  const prdb_ent* e = prdb_getbyname("alias");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->pe_name, "lw");
  EXPECT_EQ(value_of(e, "ty"), "T1");
  EXPECT_EQ(prdb_getbyname("nobody"), nullptr);
  prdb_end();
  setenv("QUILLSET_ROOT", (root + "/none").c_str(), 1);
  EXPECT_EQ(prdb_set(nullptr), -1);
  // The failed load left the database open and empty, so the earlier entry must be gone.
  EXPECT_EQ(prdb_getbyname("lw"), nullptr);
  prdb_end();
  unsetenv("QUILLSET_ROOT");
}

}  // namespace
