// Plain line input read byte by byte from a file descriptor, so nothing is
// taken from the input beyond what an answer needs.
#pragma once

#include <cstdint>

namespace slyce {

struct NumberAnswer {
  bool found = false;  // digits were read
  bool at_end = false; // the input ended before a number
  int64_t value = 0;
};

class TerminalInput {
 public:
  explicit TerminalInput(int fd) : fd_(fd) {}

  // Skips white space (line ends included), then reads an optionally
  // signed decimal number; the character after it stays unread.
  NumberAnswer read_decimal();
  // As read_decimal, in hexadecimal with an optional 0x prefix; the
  // value keeps the low 64 bits.
  NumberAnswer read_hex();
  // One character, or -1 at the end of input.
  int read_char();
  // Drops the rest of the line being answered, taking only what has
  // already arrived: it never waits and never reaches a later line.
  void discard_line();

 private:
  int next_byte();  // -1 at end of input
  void unread(int c) { pushed_back_ = c; }
  bool input_ready() const;
  int skip_white_space();
  // Skips white space and an optional sign (setting negative); answers the
  // first byte of the digits, or marks the answer at_end.
  int start_number(NumberAnswer &answer, bool &negative);

  int fd_;
  int pushed_back_ = -1;
  bool mid_line_ = false;  // part of a line has been consumed
};

}  // namespace slyce
