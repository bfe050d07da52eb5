/*
 * Checks parse_command_line and parse_megabytes against tables of arguments and expected results.
 * The parse helper puts a program name in front of the arguments, and a fresh CommandLine per case
 * keeps one result from leaking into the next.
 */
#include "slyce/src/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace slyce {
namespace {

ParseOutcome parse(std::vector<const char*> args, CommandLine& out) {
  args.insert(args.begin(), "slyce");
  return parse_command_line(int(args.size()), args.data(), out);
}

// The request is compared for failures too: it names the action whose megabytes are missing, keeps
// the first of two inquiries, and stays none on a usage error. Options match in any letter case
// but must be complete, and an inquiry needs a device before it.
TEST(CommandLine, Outcomes) {
  struct Case {
    std::vector<const char*> args;
    ParseOutcome outcome;
    Request request;
  } cases[] = {
      {{}, ParseOutcome::ok, Request::none},
      {{"/dev/rhd0h"}, ParseOutcome::ok, Request::none},
      {{"/dev/rsd1h", "-FreeSpace"}, ParseOutcome::ok, Request::free_space},
      {{"/dev/rhd0h", "-useboot0", "-SETKORVANACTIVE"}, ParseOutcome::ok, Request::set_korvanos_active},
      {{"/dev/rhd0h", "-dosPlusKorvan", "30"}, ParseOutcome::ok, Request::dos_plus_korvanos},
      {{"/dev/rhd0h", "-dosPlusKorvan"}, ParseOutcome::missing_megabytes, Request::dos_plus_korvanos},
      {{"/dev/rhd0h", "-dosPlusKorvan", "-3"}, ParseOutcome::missing_megabytes, Request::dos_plus_korvanos},
      {{"/dev/rhd0h", "-freespace", "-disksize"}, ParseOutcome::too_many_requests, Request::free_space},
      {{"/dev/rhd0h", "-freespac"}, ParseOutcome::usage, Request::none},
      {{"/dev/rhd0hh"}, ParseOutcome::usage, Request::none},
      {{"/dev/rhd0x"}, ParseOutcome::usage, Request::none},
      {{"-freespace"}, ParseOutcome::usage, Request::none},
  };
  for (const Case& c : cases) {
    CommandLine out;
    EXPECT_EQ(parse(c.args, out), c.outcome) << c.args.size();
    EXPECT_EQ(out.request, c.request) << c.args.size();
  }
  CommandLine out;
  ASSERT_EQ(parse({"/dev/rhd0h", "-dosPlusKorvan", "30", "-USEALLSECTORS", "-bootsectoronly"}, out),
            ParseOutcome::ok);
  EXPECT_EQ(out.dos_megabytes, 30);
  EXPECT_TRUE(out.use_all_sectors && out.bootsector_only && !out.use_boot0);
}

TEST(CommandLine, Megabytes) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", true, 0},        {"1048575", true, 1048575}, {"1048576", false, 0},
      {"", false, 0},        {"-1", false, 0},           {"+5", false, 0},
      {"5x", false, 0},      {"99999999999999999999999999", false, 0},
  };
  // Accepted text is digits alone, with a value from 0 to 1048575 (2^20 - 1). The value is
  // compared on success only, so what a refusal leaves in it is not pinned down.
  for (const Case& c : cases) {
    int64_t value = -7;
    EXPECT_EQ(parse_megabytes(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace slyce
