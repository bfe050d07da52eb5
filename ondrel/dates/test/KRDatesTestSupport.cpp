/*
 * Builds a temporary zone tree under /tmp, points ONDREL_ROOT at it, and gives the tests helpers
 * for malformed or tiny zone files, expected local times and child processes. The first call of
 * test_root makes the tree, and the global environment removes it after the tests. A child started
 * by run_child is the same program in a new process, so it builds and removes a tree of its own.
 */
#include "KRDatesTestSupport.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace datetest {

// Answers an empty string when the work raises nothing, and leaves name untouched in that case.
std::string raised(const std::function<void()> &work, std::string *name) {
  std::string reason;
  KR_DURING
    work();
  KR_HANDLER
    reason = text(kr::exceptionReason(localException));
    if (name) *name = text(kr::exceptionName(localException));
  KR_ENDHANDLER
  return reason;
}

namespace {

std::string make_root() {
  // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
  // array.
  char pattern[] = "/tmp/kr-dates-XXXXXX";
  std::string root = mkdtemp(pattern);
  std::string folder = root + "/etc/zoneinfo";
  // mkdir makes one level at a time, so etc has to come before etc/zoneinfo.
  mkdir((root + "/etc").c_str(), 0755);
  mkdir(folder.c_str(), 0755);
  DIR *dir = opendir("/usr/share/zoneinfo");
  while (dirent *e = readdir(dir)) {
    std::string entry = e->d_name;
    // The host's localtime is left out because symlink refuses an existing name, and the
    // Europe/Berlin link made below would then fail.
    if (entry == "." || entry == ".." || entry == "localtime") continue;
    symlink(("/usr/share/zoneinfo/" + entry).c_str(), (folder + "/" + entry).c_str());
  }
  closedir(dir);
  // A relative target resolves from the folder that holds the link, so this goes through the
  // tree's own Europe link to the host's file.
  symlink("Europe/Berlin", (folder + "/localtime").c_str());
  // The committed dictionary, with a numeric abbreviation that a careless
  // map would register for Lord Howe Island.
  std::ifstream in(KR_REGIONS_DICTIONARY);
  std::stringstream dictionary;
  dictionary << in.rdbuf();
  std::string textOfDictionary = dictionary.str();
  size_t map = textOfDictionary.find("AbbreviationMap = {");
  // The searched text is 19 characters long, so the entry lands directly after the opening brace.
  textOfDictionary.insert(map + 19, "\n        \"+1030\" = (\"Australia/Lord_Howe\");");
  std::ofstream(folder + "/RegionsDictionary") << textOfDictionary;
  return root;
}

void remove_tree(const std::string &path) {
  std::string out;
  run("rm -rf '" + path + "'", out);
}

class ZoneTreeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("ONDREL_ROOT", test_root().c_str(), 1);
    // The parent drops an inherited TZFILE so that the local-zone link decides the default zone; a
    // child keeps the value its parent test passed.
    if (!getenv("KR_DATES_CHILD")) unsetenv("TZFILE");
  }
  void TearDown() override { remove_tree(test_root()); }
};
const auto *environment = ::testing::AddGlobalTestEnvironment(new ZoneTreeEnvironment);

}  // namespace

const std::string &test_root() {
  static const std::string root = make_root();
  return root;
}
std::string zone_folder() { return test_root() + "/etc/zoneinfo"; }

id calendar_at(long long unixSeconds, id zone) {
  id date = kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRCalendarDate),
                                                        double(unixSeconds - KRReferenceDateSince1970));
  kr::setTimeZone_(date, zone);
  return date;
}

// Lets mktime do the conversion with TZ switched for a moment. TZ belongs to the whole process, so
// no other thread may depend on local time meanwhile.
long long unix_of_local(const char *zoneName, int y, int mo, int d, int h, int mi, int s, int isdst) {
  const char *old = getenv("TZ");
  // The value is copied because the setenv below may invalidate the pointer getenv gave.
  std::string saved = old ? old : "";
  setenv("TZ", (std::string(":/usr/share/zoneinfo/") + zoneName).c_str(), 1);
  tzset();
  struct tm tm = {};
  // struct tm counts years from 1900 and months from 0: March 2021 becomes 121 and 2.
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  tm.tm_isdst = isdst;
  long long t = mktime(&tm);
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  return t;
}

namespace {
void put32(std::vector<unsigned char> &out, int32_t v) {
  // Most significant byte first: 3600 is written as 00 00 0E 10.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((unsigned char)(uint32_t(v) >> shift));
}
}  // namespace

std::vector<unsigned char> zone_file(const std::vector<int32_t> &times, const std::vector<uint8_t> &indices,
                                     const std::vector<ZoneType> &types, const std::string &chars,
                                     const int32_t *counts) {
  std::vector<unsigned char> out = {'T', 'Z', 'i', 'f'};
  // Magic and zeros fill 32 bytes; the three counts after them complete a header of 44.
  out.resize(32, 0);
  put32(out, counts ? counts[0] : int32_t(times.size()));
  put32(out, counts ? counts[1] : int32_t(types.size()));
  put32(out, counts ? counts[2] : int32_t(chars.size()));
  for (int32_t t : times) put32(out, t);
  out.insert(out.end(), indices.begin(), indices.end());
  for (const ZoneType &type : types) {
    put32(out, type.offset);
    out.push_back(type.isDst);
    out.push_back(type.abbreviationIndex);
  }
  out.insert(out.end(), chars.begin(), chars.end());
  return out;
}

std::string write_fixture(const std::string &name, const std::vector<unsigned char> &bytes) {
  std::string path = test_root() + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

int run_child(const std::string &test, const std::string &environment, std::string &output) {
  char self[4096];
  // readlink adds no terminating zero, hence the byte held back here and the zero stored below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n < 0) return -1;
  self[n] = 0;
  return run("env KR_DATES_CHILD=1 " + environment + " '" + self + "' --gtest_filter='" + test + "'", output);
}

int run(const std::string &command, std::string &output) {
  output.clear();
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
  int status = pclose(p);
  // A command ended by a signal has no exit status and answers -1, as does one that could not be
  // started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace datetest
