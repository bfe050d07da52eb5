// Reading compiled zone files.
#include "ondrel/dates/KRZoneFile.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "ondrel/strings/KRResourcePaths.h"

namespace {

// Turns a compiled zone file into its transition times, type indices, types and abbreviation
// characters. _KRLoadZoneFile finds the path, reads a bounded start of the file and passes the
// bytes to _KRParseZoneFile, which checks the counts before reading the body and the indices after
// it. When the result is false, the output may be partly filled.
constexpr size_t kHeaderBytes = 44;
constexpr size_t kLongestJoinedPath = 1023;
const char kZoneDirectory[] = "/etc/zoneinfo";

// Most significant byte first; ff ff ff fe gives -2.
int32_t detzcode(const unsigned char *p) {
  return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

bool counts_are_sound(int32_t times, int32_t types, int32_t chars, size_t n) {
  if (times < 0 || types <= 0 || chars < 0) return false;
  if (times > KRZoneFileMaxTransitions || types > KRZoneFileMaxTypes || chars > KRZoneFileMaxCharacters)
    return false;
  // A transition takes 4 bytes of time and 1 of type index, a type 4 of offset, 1 of flag and 1 of
  // abbreviation index. Two of each with 8 characters need 44 + 10 + 12 + 8 = 74 bytes.
  return n >= kHeaderBytes + 5 * size_t(times) + 6 * size_t(types) + size_t(chars);
}

// The path to open, or "" when the name may not be opened.
std::string zone_path(const char *name) {
  if (name[0] == '/') return access(name, R_OK) == 0 ? std::string(name) : std::string();
  if (strlen(kZoneDirectory) + strlen(name) + 1 > kLongestJoinedPath) return std::string();
  std::string path = KRResolveResourcePath((std::string(kZoneDirectory) + "/" + name).c_str());
  if (strchr(name, '.') && access(path.c_str(), R_OK) != 0) return std::string();
  return path;
}

bool read_file_start(const std::string &path, std::vector<unsigned char> &bytes) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bytes.resize(KRZoneFileMaxBytes);
  size_t got = 0;
  while (got < bytes.size()) {
    // read may deliver less than asked, so it is repeated until the end or the limit.
    ssize_t r = read(fd, bytes.data() + got, bytes.size() - got);
    if (r < 0) {
      close(fd);
      return false;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  bytes.resize(got);
  return close(fd) == 0;
}

}  // namespace

bool _KRParseZoneFile(const unsigned char *bytes, size_t n, KRZoneFileContents &out) {
  if (n < kHeaderBytes) return false;
  int32_t times = detzcode(bytes + 32), types = detzcode(bytes + 36), chars = detzcode(bytes + 40);
  if (!counts_are_sound(times, types, chars, n)) return false;
  const unsigned char *p = bytes + kHeaderBytes;
  out.times.resize(size_t(times));
  for (int32_t i = 0; i < times; i++, p += 4) out.times[size_t(i)] = detzcode(p);
  out.typeIndices.assign(p, p + times);
  p += times;
  out.types.resize(size_t(types));
  for (auto &type : out.types) {
    type = KRZoneFileType{detzcode(p), p[4] != 0, p[5]};
    p += 6;
  }
  out.characters.assign(reinterpret_cast<const char *>(p), size_t(chars));
  // Users of the contents index with these values unchecked, so a single bad one refuses the file.
  for (unsigned char index : out.typeIndices)
    if (index >= unsigned(types)) return false;
  for (const auto &type : out.types)
    if (type.abbreviationIndex >= unsigned(chars)) return false;
  return true;
}

bool _KRLoadZoneFile(const char *name, KRZoneFileContents &out) {
  std::string path = zone_path(name);
  std::vector<unsigned char> bytes;
  if (path.empty() || !read_file_start(path, bytes)) return false;
  return _KRParseZoneFile(bytes.data(), bytes.size(), out);
}
