/*
 * Holds the formatter's shared state and its common way out: an oversized joined path ends in
 * fail, which deletes the temporary output before exiting.
 */
#include "quillset/src/settings.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>

namespace qs {

Settings settings;
Counters counters;
JobState job;

void remove_temp_output() {
  if (job.temp_path[0]) unlink(job.temp_path);
  // Emptying the name makes a repeated call do nothing.
  job.temp_path[0] = 0;
}

void fail(int status, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  remove_temp_output();
  exit(status);
}

std::string comment_text(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return s;
}

// A bound of 256 admits 255 bytes, leaving room for a terminating NUL.
std::string join_path(const std::string& a, const std::string& b, size_t bound) {
  if (a.size() + b.size() >= bound)
    fail(2, "concatenate overflow %s%s\n", a.c_str(), b.c_str());
  return a + b;
}

}  // namespace qs
