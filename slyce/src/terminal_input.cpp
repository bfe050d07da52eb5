/*
 * Reads typed answers from a descriptor one byte at a time. Every byte passes through next_byte,
 * which hands out the one pushed-back byte first and keeps mid_line_ current. The number readers
 * have to read one byte past the digits and push it back. discard_line later relies on that byte
 * and on mid_line_ to tell whether the line has already ended.
 */
#include "slyce/src/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace slyce {
namespace {

constexpr int64_t kSaturation = int64_t(1) << 60;

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int TerminalInput::next_byte() {
  int c = pushed_back_;
  if (c >= 0) {
    pushed_back_ = -1;
  } else {
    unsigned char byte;
    ssize_t n;
    do {
      n = ::read(fd_, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) return -1;
    c = byte;
  }
  mid_line_ = c != '\n';
  return c;
}

bool TerminalInput::input_ready() const {
  pollfd p{fd_, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

int TerminalInput::skip_white_space() {
  int c;
  do {
    c = next_byte();
  } while (c >= 0 && is_space(c));
  return c;
}

int TerminalInput::start_number(NumberAnswer &answer, bool &negative) {
  negative = false;
  int c = skip_white_space();
  if (c < 0) {
    answer.at_end = true;
    return c;
  }
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = next_byte();
  }
  return c;
}

NumberAnswer TerminalInput::read_decimal() {
  NumberAnswer answer;
  bool negative;
  int c = start_number(answer, negative);
  if (answer.at_end) return answer;
  int64_t value = 0;
  while (c >= '0' && c <= '9') {
    answer.found = true;
    // Beyond this bound digits are still consumed but no longer added, so value stays below 2^60
    // and can be negated without overflow. A long row of nines keeps its first 18.
    if (value < kSaturation / 10) value = value * 10 + (c - '0');
    c = next_byte();
  }
  if (c >= 0) unread(c);
  answer.value = negative ? -value : value;
  return answer;
}

NumberAnswer TerminalInput::read_hex() {
  NumberAnswer answer;
  bool negative;
  int c = start_number(answer, negative);
  if (answer.at_end) return answer;
  if (c == '0') {
    // A lone zero is already a number, so "0" and "0x" both answer found with value 0.
    answer.found = true;
    c = next_byte();
    if (c == 'x' || c == 'X') c = next_byte();
  }
  uint64_t value = 0;
  for (int digit = hex_digit(c); digit >= 0; digit = hex_digit(c)) {
    answer.found = true;
    value = (value << 4) | uint64_t(digit);
    c = next_byte();
  }
  if (c >= 0) unread(c);
  answer.value = int64_t(negative ? 0 - value : value);
  return answer;
}

int TerminalInput::read_char() { return next_byte(); }

void TerminalInput::discard_line() {
  // input_ready polls the descriptor and cannot see the pushed-back byte, so that byte goes first.
  // After "12\n" it is the line end, and returning here leaves the next line alone.
  if (pushed_back_ >= 0) {
    if (next_byte() == '\n') return;
  }
  while (mid_line_ && input_ready()) {
    const int c = next_byte();
    if (c < 0 || c == '\n') return;
  }
}

}  // namespace slyce
