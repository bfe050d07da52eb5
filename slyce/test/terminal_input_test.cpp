#include "slyce/src/terminal_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace slyce {
namespace {

// A pipe whose write end stays open, as when a person has not typed yet.
class PipeInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(fds_), 0);
    alarm(10);  // a read that blocks fails the test instead of hanging
  }
  void TearDown() override {
    alarm(0);
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void type(const std::string& text) { ASSERT_EQ(::write(fds_[1], text.data(), text.size()), ssize_t(text.size())); }
  void end_input() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2];
};

TEST_F(PipeInput, DiscardDropsOnlyTheRestOfTheCurrentLine) {
  TerminalInput input(fds_[0]);
  type("12 and more\n7\n");
  NumberAnswer a = input.read_decimal();
  EXPECT_TRUE(a.found);
  EXPECT_EQ(a.value, 12);
  input.discard_line();
  input.discard_line();  // nothing of the next line goes
  a = input.read_decimal();
  EXPECT_EQ(a.value, 7);
  input.discard_line();  // returns although the writer is still there
  type("x \n");
  a = input.read_decimal();
  EXPECT_FALSE(a.found);
  EXPECT_FALSE(a.at_end);
  input.discard_line();
  type("-4 ");
  EXPECT_EQ(input.read_decimal().value, -4);
  input.discard_line();  // the line's end has not arrived: no waiting
  type("\n9\n");
  EXPECT_EQ(input.read_decimal().value, 9);
}

TEST_F(PipeInput, HugeNumbersStayLargeWithoutOverflow) {
  TerminalInput input(fds_[0]);
  type("99999999999999999999999999\n-99999999999999999999999999\n");
  const NumberAnswer big = input.read_decimal();
  EXPECT_TRUE(big.found);
  EXPECT_GT(big.value, int64_t(1) << 50);
  EXPECT_LT(input.read_decimal().value, -(int64_t(1) << 50));
}

TEST_F(PipeInput, HexadecimalAnswers) {
  TerminalInput input(fds_[0]);
  type("0x1F\na7\n-1\nzz\n");
  EXPECT_EQ(input.read_hex().value, 0x1F);
  EXPECT_EQ(input.read_hex().value, 0xA7);
  EXPECT_EQ(input.read_hex().value & 0xFF, 0xFF);
  EXPECT_FALSE(input.read_hex().found);
}

TEST_F(PipeInput, EndOfInput) {
  TerminalInput input(fds_[0]);
  type("5");
  end_input();
  EXPECT_EQ(input.read_decimal().value, 5);
  input.discard_line();
  EXPECT_TRUE(input.read_decimal().at_end);
  EXPECT_EQ(input.read_char(), -1);
}

}  // namespace
}  // namespace slyce
