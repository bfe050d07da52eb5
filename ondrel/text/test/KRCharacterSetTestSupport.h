// Helpers of the character-set and scanner tests: the pool fixture of the
// collection tests, standard sets by offset, membership of every code unit
// and the log lines a piece of work writes.
#pragma once
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <bitset>
#include <functional>
#include <string>

#include "../../collections/test/KRCollectionTestSupport.h"

namespace settest {

using coltest::InPool;
using coltest::raised;
using coltest::S;
using coltest::text;

inline id standard_set(int offset) { return kr::_setWithOffset_(KR_CLASS(KRBuiltinCharacterSet), offset); }

// Membership of every code unit, as the set answers it.
inline std::bitset<65536> members_of(id set) {
  std::bitset<65536> m;
  for (unsigned c = 0; c < 65536; c++) m[c] = kr::characterIsMember_(set, unichar(c));
  return m;
}
// Membership as the set's bitmap representation says.
inline std::bitset<65536> bitmap_members(id set) {
  id data = kr::bitmapRepresentation(set);
  auto *b = static_cast<const unsigned char *>(kr::bytes(data));
  std::bitset<65536> m;
  for (unsigned c = 0; c < 65536 && c / 8 < kr::length(data); c++) m[c] = (b[c >> 3] >> (c & 7)) & 1;
  return m;
}

// What the work writes on standard error (where the log goes).
inline std::string logged(const std::function<void()> &work) {
  fflush(stderr);
  char path[] = "/tmp/krsetlog.XXXXXX";
  int fd = mkstemp(path);
  int saved = dup(2);
  dup2(fd, 2);
  work();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string out;
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  close(fd);
  unlink(path);
  return out;
}

inline unsigned count_of(const std::string &text, const std::string &piece) {
  unsigned n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
  return n;
}

}  // namespace settest
