// Fuzzes the command-line parser, the megabyte parser and the menu's
// number reader on arbitrary bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "slyce/src/command_line.h"
#include "slyce/src/terminal_input.h"

using namespace slyce;

// Feeds one input to two sets of parsers in turn. First the bytes are cut at NULs into an argv
// behind a fixed program name, which goes to the command-line parser and then word by word to the
// megabyte parser. The same bytes then pass through a pipe to the terminal reader, whose calls
// rotate by step number until one reports the end. A trap marks a broken promise.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> words{"slyce"};
  size_t from = 0;
  for (size_t nul; (nul = text.find('\0', from)) != std::string::npos && words.size() < 16; from = nul + 1)
    words.push_back(text.substr(from, nul - from));
  words.push_back(text.substr(from));
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  CommandLine command_line;
  parse_command_line(int(argv.size()), argv.data(), command_line);
  for (const char* word : argv) {
    int64_t megabytes = 0;
    if (parse_megabytes(word, megabytes) && (megabytes < 0 || megabytes * 2048 > 2147483647)) __builtin_trap();
  }

  int fds[2];
  if (::pipe(fds) != 0) return 0;
  // The size cap above lets the pipe hold the whole input, since nothing reads from it until this
  // write returns.
  if (::write(fds[1], data, size) != ssize_t(size)) __builtin_trap();
  ::close(fds[1]);
  TerminalInput input(fds[0]);
  for (unsigned step = 0;; ++step) {
    NumberAnswer answer;
    switch (step % 4) {
      case 0: answer = input.read_decimal(); break;
      case 1: answer = input.read_hex(); break;
      case 2: input.discard_line(); break;
      case 3: answer.at_end = input.read_char() < 0; break;
    }
    if (answer.at_end) break;
    if (step > 2 * size + 8) __builtin_trap();  // every step consumes input
  }
  ::close(fds[0]);
  return 0;
}
