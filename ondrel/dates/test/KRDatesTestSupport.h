// Helpers of the date tests: a pool per test, a zone tree of the tests'
// own under ONDREL_ROOT (links to the host's zone files, the region
// dictionary with one extra numeric entry, the local-zone link naming
// Europe/Berlin), small zone files made from parts.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ondrel/Ondrel.h"

namespace datetest {

class InPool : public ::testing::Test {
 protected:
  void SetUp() override { pool = kr::new_(KR_CLASS(KRAutoreleasePool)); }
  void TearDown() override { kr::release(pool); }
  id pool = nil;
};

inline id S(const char *text) { return KRStringWithCString(text); }
inline std::string text(id s) {
  const char *c = s ? kr::cString(s) : nullptr;
  return c ? c : "";
}
std::string raised(const std::function<void()> &work, std::string *name = nullptr);

// The root of the tests' tree and its zone folder.
const std::string &test_root();
std::string zone_folder();

// A zone by name (autoreleased), nil when it does not load.
inline id zone(const char *name) { return kr::timeZoneWithName_(KR_CLASS(KRTimeZone), S(name)); }
// A calendar date at seconds since 1970, in the zone.
id calendar_at(long long unixSeconds, id zone);
// Seconds since 1970 of the local wall-clock time in the zone, as Python
// or the C library computes it (tm fields, TZ set to the zone).
long long unix_of_local(const char *zoneName, int y, int mo, int d, int h, int mi, int s, int isdst);

struct ZoneType {
  int32_t offset;
  uint8_t isDst;
  uint8_t abbreviationIndex;
};
// The bytes of a zone file with the given parts; the three counts may be
// overridden to disagree with the parts.
std::vector<unsigned char> zone_file(const std::vector<int32_t> &times, const std::vector<uint8_t> &indices,
                                     const std::vector<ZoneType> &types, const std::string &chars,
                                     const int32_t *counts = nullptr);
// Writes bytes to a file under the test root; answers its absolute path.
std::string write_fixture(const std::string &name, const std::vector<unsigned char> &bytes);

// Runs one test of this program in a process of its own with the extra
// environment (NAME=VALUE ...); KR_DATES_CHILD is set in it.
int run_child(const std::string &test, const std::string &environment, std::string &output);
inline bool in_child() { return getenv("KR_DATES_CHILD") != nullptr; }

// Runs a command; answers its exit status and fills its output.
int run(const std::string &command, std::string &output);

}  // namespace datetest
