/*
 * Answers string settings by owner and key from two in-memory tables, one filled by the program's
 * registrations and one read from the user's file. The first look-up reads the file, and later
 * ones use the kept table until a reset. File and in-memory text pass through the same line reader
 * and parser. The tables are shared by the whole process without a lock, so calls must not
 * overlap.
 */
#include "platform/kx/KXDefaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

struct Database {
  kx::DefaultsTable registered;
  kx::DefaultsTable from_file;
  bool file_read = false;
  // Texts handed out stay put: a deque never moves its elements.
  std::deque<std::string> handed_out;
};

Database& database() {
  static Database db;
  return db;
}

std::string defaults_file_path() {
  const char* named = getenv("KXDEFAULTS");
  if (named && *named) return named;
  const char* home = getenv("HOME");
  if (!home || !*home) {
    struct passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home) return {};
  return std::string(home) + "/.kxdefaults";
}

void parse_defaults_line(std::string l, kx::DefaultsTable& table) {
  if (!l.empty() && l.back() == '\r') l.pop_back();
  if (l.empty() || l[0] == '#') return;
  size_t t1 = l.find('\t');
  if (t1 == std::string::npos || t1 == 0) return;
  size_t t2 = l.find('\t', t1 + 1);
  if (t2 == std::string::npos || t2 == t1 + 1) return;
  // Only the first two tabs separate fields; further ones stay in the value. A later line for the
  // same pair replaces the earlier one.
  table[{l.substr(0, t1), l.substr(t1 + 1, t2 - t1 - 1)}] = l.substr(t2 + 1);
}

// Reads the stream line by line; a line longer than the limit is skipped
// whole, so no input makes a line grow without bound.
void read_defaults_lines(FILE* f, kx::DefaultsTable& table) {
  std::string line;
  bool too_long = false;
  int c;
  while ((c = getc_unlocked(f)) != EOF) {
    if (c == '\n') {
      if (!too_long) parse_defaults_line(std::move(line), table);
      line.clear();
      too_long = false;
    } else if (!too_long && line.size() + 1 < kx::kMaxDefaultsLine) {
      line += static_cast<char>(c);
    } else {
      // The length test leaves room for the line end: 1022 characters still fit, and one more
      // drops the line up to its newline.
      too_long = true;
      line.clear();
    }
  }
  if (!too_long && !line.empty()) parse_defaults_line(std::move(line), table);
}

// Only a regular file: a device or a pipe could give data without end, or
// keep the open waiting.
FILE* open_regular_file(const std::string& path) {
  // O_NONBLOCK lets the open of a pipe without a writer return at once.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // Checking the open descriptor, not the path, ties the answer to the very file that is then
  // read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "r");
  if (!f) close(fd);
  return f;
}

void read_defaults_file(Database& db) {
  // Set before anything can fail, so a missing file is not tried again at each look-up.
  db.file_read = true;
  std::string path = defaults_file_path();
  if (path.empty()) return;
  FILE* f = open_regular_file(path);
  if (!f) return;
  read_defaults_lines(f, db.from_file);
  fclose(f);
}

}  // namespace

void kx::parse_defaults_text(const char* text, size_t length, DefaultsTable& table) {
  if (length == 0) return;
  FILE* f = fmemopen(const_cast<char*>(text), length, "r");
  if (!f) return;
  read_defaults_lines(f, table);
  fclose(f);
}

extern "C" int KXRegisterDefaults(const char* owner, const struct _KXDefault* vector) {
  Database& db = database();
  // A null vector registers nothing; a null owner or value is stored as the empty string.
  for (; vector && vector->name; vector++)
    db.registered[{owner ? owner : "", vector->name}] = vector->value ? vector->value : "";
  return 1;
}

extern "C" const char* KXGetDefaultValue(const char* owner, const char* name) {
  if (!name) return nullptr;
  Database& db = database();
  if (!db.file_read) read_defaults_file(db);
  std::pair<std::string, std::string> key{owner ? owner : "", name};
  auto hit = db.from_file.find(key);
  if (hit == db.from_file.end()) {
    hit = db.registered.find(key);
    if (hit == db.registered.end()) return nullptr;
  }
  // The copy keeps the answered pointer valid when the tables change; a reset leaves these copies
  // alone.
  db.handed_out.push_back(hit->second);
  return db.handed_out.back().c_str();
}

extern "C" void KXResetDefaults(void) {
  Database& db = database();
  db.registered.clear();
  db.from_file.clear();
  db.file_read = false;
}
