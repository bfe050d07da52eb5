/*
 * Loads a printcap file into one process-wide database and answers look-ups with C views of it.
 * prdb_set reads the whole file and has it parsed into entries; prdb_getbyname scans them in file
 * order, loading the standard file first if nothing is open. The pointers in a view refer to
 * strings owned by the entries, so prdb_set and prdb_end invalidate them. There is a single view,
 * and each successful look-up refills it.
 */
#include "platform/printerdb/prdb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The entries of the open database and the C views handed to callers.
struct OpenDatabase {
  std::vector<prdb::Entry> entries;
  bool open = false;
  prdb_ent view{};
  std::vector<const char*> aliases;
  std::vector<prdb_property> props;
};

OpenDatabase& db() {
  static OpenDatabase d;
  return d;
}

std::string standard_path() {
  const char* root = getenv("QUILLSET_ROOT");
  return std::string(root ? root : "") + "/etc/printcap";
}

// Joins physical lines ending in '\' into logical ones.
std::vector<std::string> logical_lines(const char* text, size_t length) {
  std::vector<std::string> out;
  std::string cur;
  bool continuing = false;
  const char* end = text + length;
  for (const char* p = text; p < end;) {
    // The search is bounded by length, as the text may hold NUL bytes and need not be terminated.
    const char* eol = static_cast<const char*>(memchr(p, '\n', end - p));
    if (!eol) eol = end;
    std::string line(p, eol);
    p = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank and comment lines are skipped just at the start of a logical line; after a
    // continuation, a line starting with '#' is content.
    if (!continuing) {
      if (line.empty() || line[0] == '#') continue;
      cur.clear();
    } else {
      size_t lead = line.find_first_not_of(" \t");
      line.erase(0, lead == std::string::npos ? line.size() : lead);
    }
    continuing = !line.empty() && line.back() == '\\';
    if (continuing) line.pop_back();
    cur += line;
    if (!continuing) out.push_back(cur);
  }
  // Text that ends in a continued line still yields what was gathered so far.
  if (continuing) out.push_back(cur);
  return out;
}

}  // namespace

std::vector<prdb::Entry> prdb::parse_printcap(const char* text, size_t length) {
  std::vector<Entry> entries;
  for (const std::string& line : logical_lines(text, length)) {
    Entry e;
    size_t pos = 0;
    bool first = true;
    // The bound is inclusive so that an empty last field is visited too; pos then becomes size + 1
    // and ends the loop. For "a:b" it goes 0, 2, 4.
    while (pos <= line.size()) {
      size_t colon = line.find(':', pos);
      if (colon == std::string::npos) colon = line.size();
      std::string field = line.substr(pos, colon - pos);
      pos = colon + 1;
      if (first) {
        first = false;
        size_t s = 0;
        while (s <= field.size()) {
          size_t bar = field.find('|', s);
          if (bar == std::string::npos) bar = field.size();
          if (bar > s) e.names.push_back(field.substr(s, bar - s));
          s = bar + 1;
        }
        continue;
      }
      size_t lead = field.find_first_not_of(" \t");
      if (lead == std::string::npos) continue;
      field.erase(0, lead);
      // The first separator of either kind splits the field, so "ty=a#b" has the key "ty" and the
      // value "a#b". A field that starts with a separator has no key and is skipped.
      size_t sep = field.find_first_of("=#");
      if (sep == 0) continue;
      if (sep == std::string::npos)
        e.props.emplace_back(field, "");
      else
        e.props.emplace_back(field.substr(0, sep), field.substr(sep + 1));
    }
    if (!e.names.empty()) entries.push_back(std::move(e));
  }
  return entries;
}

extern "C" int prdb_set(const char* path) {
  OpenDatabase& d = db();
  d.entries.clear();
  // Set before the file is opened, so a failed load counts as an open, empty database and look-ups
  // do not retry it.
  d.open = true;
  std::string p = path ? path : standard_path();
  FILE* f = fopen(p.c_str(), "r");
  if (!f) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool failed = ferror(f);
  fclose(f);
  if (failed) return -1;
  d.entries = prdb::parse_printcap(text.data(), text.size());
  return 0;
}

extern "C" const prdb_ent* prdb_getbyname(const char* name) {
  OpenDatabase& d = db();
  if (!name) return nullptr;
  if (!d.open) prdb_set(nullptr);
  for (const prdb::Entry& e : d.entries) {
    bool match = false;
    for (const std::string& n : e.names) match = match || n == name;
    if (!match) continue;
    d.aliases.clear();
    // Starts at 1 because the first name is the printer name, not an alias.
    for (size_t i = 1; i < e.names.size(); i++) d.aliases.push_back(e.names[i].c_str());
    d.aliases.push_back(nullptr);
    d.props.clear();
    for (const auto& kv : e.props) d.props.push_back({kv.first.c_str(), kv.second.c_str()});
    d.view.pe_name = e.names[0].c_str();
    d.view.pe_aliases = d.aliases.data();
    d.view.pe_nprops = static_cast<int>(d.props.size());
    d.view.pe_prop = d.props.data();
    return &d.view;
  }
  return nullptr;
}

extern "C" void prdb_end(void) {
  OpenDatabase& d = db();
  d.entries.clear();
  d.aliases.clear();
  d.props.clear();
  // The next look-up without a prdb_set loads the standard file again.
  d.open = false;
}
