/*
 * Answers look-ups of user defaults from two tables keyed by owner and name, trying the user's
 * file before the registered values. Both live in one process-wide Database. The file is read at
 * the first look-up and not again until a reset, so KXDEFAULTS and HOME must be set before then.
 */
#include "platform/kx/KXDefaults.h"

#include <pwd.h>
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

void read_defaults_file(Database& db) {
  // Set before the file is opened, so a missing file is not tried again at each look-up.
  db.file_read = true;
  std::string path = defaults_file_path();
  if (path.empty()) return;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  kx::parse_defaults_text(text.data(), text.size(), db.from_file);
}

}  // namespace

void kx::parse_defaults_text(const char* text, size_t length, DefaultsTable& table) {
  const char* end = text + length;
  const char* line = text;
  while (line < end) {
    const char* eol = static_cast<const char*>(memchr(line, '\n', end - line));
    if (!eol) eol = end;
    std::string l(line, eol);
    line = eol + 1;
    // Drops the carriage return of a line that ends in CR LF.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty() || l[0] == '#') continue;
    size_t t1 = l.find('\t');
    if (t1 == std::string::npos || t1 == 0) continue;
    size_t t2 = l.find('\t', t1 + 1);
    if (t2 == std::string::npos || t2 == t1 + 1) continue;
    // The value is all that follows the second tab, further tabs included. A later line for the
    // same key replaces an earlier one.
    table[{l.substr(0, t1), l.substr(t1 + 1, t2 - t1 - 1)}] = l.substr(t2 + 1);
  }
}

extern "C" int KXRegisterDefaults(const char* owner, const struct _KXDefault* vector) {
  Database& db = database();
  // A null vector registers nothing; a null owner or value is stored as an empty string.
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
  // Hands out a copy, so later changes to the tables do not touch the text.
  db.handed_out.push_back(hit->second);
  return db.handed_out.back().c_str();
}

extern "C" void KXResetDefaults(void) {
  Database& db = database();
  // handed_out is left alone, so texts returned earlier stay readable.
  db.registered.clear();
  db.from_file.clear();
  db.file_read = false;
}
