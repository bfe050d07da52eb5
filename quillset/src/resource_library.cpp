/*
 * Looks up PostScript resources in the ".upr" catalogs of the directories on a search path. A
 * lookup compares its pair of paths with the one the cache was built for: another pair empties the
 * cache and reads the catalogs anew, the same pair just loads sections still lacking. A catalog's
 * header gives its types, and one scan then loads, visits or skips their sections as the policy
 * and the request demand. Lists hand out pointers into this process-wide cache, so they hold until
 * it is freed or rebuilt, and threads must not use it at the same time.
 */
#include "quillset/src/resource_library.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qs {

namespace {

void* default_allocate(size_t size) {
  // Asking for at least one byte makes a null answer mean failure, as malloc(0) may return null by
  // itself.
  void* p = malloc(size ? size : 1);
  if (!p) {
    fputs("malloc failed\n", stderr);
    exit(1);
  }
  return p;
}

void* default_resize(void* block, size_t size) {
  // A new block comes from the allocate hook, so a replaced allocator is respected here too.
  if (!block) return resource_hooks.allocate(size);
  void* p = realloc(block, size ? size : 1);
  if (!p) {
    fputs("realloc failed\n", stderr);
    exit(1);
  }
  return p;
}

void default_release(void* block) {
  if (block) free(block);
}

void default_syntax_error(const char* catalog) {
  fprintf(stderr, "Syntax error found in PostScript resource file %s\n", catalog);
}

}  // namespace

ResourceHooks resource_hooks = {default_allocate, default_resize, default_release,
                                default_syntax_error};

namespace {

constexpr size_t kMaxLine = 255;

// Both texts are stored without escapes, except that "\," stays in values that are no file names.
// Values of file types have their directory prefix already.
struct Entry {
  std::string name;
  std::string value;
};
using EntryBlock = std::vector<Entry>;

// A type named in a catalog's header, with the entries loaded so far. Offset 0 can stand for "not
// yet found" because the catalog's first header line is there. complete means that the whole
// section is held, so no request needs to read it again.
struct ResourceType {
  std::string name;
  long section_pos = 0;  // 0 not yet found, -1 absent, else offset of its name line
  std::unique_ptr<EntryBlock> entries = std::make_unique<EntryBlock>();
  bool complete = false;
  // Earlier blocks stay alive: texts handed out from them remain valid.
  std::vector<std::unique_ptr<EntryBlock>> old_storage;
};

// The types keep the order of the header, in which scan_sections expects the sections to follow. A
// sections_start of 0 means that nothing comes after the header.
struct ResourceFile {
  std::string file_name;
  std::vector<ResourceType> types;
  std::string prefix;  // ends in '/'
  long sections_start = 0;
  bool exclusive = false;
};

// The pair of paths identifies what the catalogs were read for. Policy 0 stores just the requested
// name, 1 the whole requested type and the extra types, 2 all sections. latest is the newest
// change time among the directories read.
struct Cache {
  bool have_pair = false;
  std::string override_path, default_path;
  time_t latest = 0;
  int policy = 1;
  int flag = 0;
  std::vector<std::string> extra_types;
  std::vector<std::unique_ptr<ResourceFile>> catalogs;
};

Cache cache;

// Values of the other types are file names, which get the catalog's prefix when they are relative.
bool is_file_type(const std::string& type) {
  return type != "FontFamily" && type != "FontBDFSizes" && type != "trovlexPrivate";
}

// Reads catalogs as logical lines, still in escaped form.
class CatalogReader {
 public:
  explicit CatalogReader(FILE* f) : f_(f) {}

  // The next non-empty logical line; offset is where reading it began.
  bool next(std::string& line, long& offset) {
    offset = ftell(f_);
    line.clear();
    std::string phys;
    bool continuing = false;
    while (read_physical(phys)) {
      strip_comment_and_blanks(phys);
      // Blank and comment lines are passed over between logical lines, and offset moves along so
      // that it points at the line returned. Within a continued line an empty one is not skipped:
      // it ends the line.
      if (!continuing && phys.empty()) {
        offset = ftell(f_);
        continue;
      }
      continuing = ends_in_continuation(phys);
      if (continuing) phys.pop_back();
      line += phys;
      if (line.size() > kMaxLine) line.resize(kMaxLine);
      if (!continuing) return true;
    }
    if (ferror(f_)) error_ = true;
    // A last line that ends in a continuation backslash is still handed out, although nothing
    // follows it.
    return continuing;
  }
  bool failed() const { return error_; }

 private:
  bool read_physical(std::string& out) {
    out.clear();
    int c;
    bool any = false;
    while ((c = getc(f_)) != EOF) {
      any = true;
      if (c == '\n') break;
      // Bytes beyond the limit are read but dropped, so that the next call starts at the next
      // line.
      if (out.size() < kMaxLine) out += static_cast<char>(c);
    }
    // Tells an empty line, which has at least its newline, from the end of the file.
    return any;
  }
  static void strip_comment_and_blanks(std::string& s) {
    for (size_t i = 0; i < s.size(); i++) {
      if (s[i] == '\\') {
        // Jumps over the escaped character, so "\%" does not start a comment.
        i++;
      } else if (s[i] == '%') {
        s.resize(i);
        break;
      }
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  }
  static bool ends_in_continuation(const std::string& s) {
    size_t n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == '\\') n++;
    // Backslashes escape each other in pairs: after "a\\" the line ends, while a third backslash
    // is left over and continues it.
    return n % 2 == 1;
  }
  FILE* f_;
  bool error_ = false;
};

// Removes escapes: "\c" is the literal c; with keep_comma, "\," stays as it is.
std::string unescape(const std::string& s, bool keep_comma = false) {
  std::string out;
  // "a\=b" becomes "a=b". A single backslash at the very end is dropped.
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      if (keep_comma && s[i + 1] == ',') out += '\\';
      out += s[++i];
    } else if (s[i] != '\\') {
      out += s[i];
    }
  }
  return out;
}

// Gives exactly one '/' after a directory name: "/fonts//" becomes "/fonts/".
std::string directory_of(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d + "/";
}

// Reads the header part; false when the file is not a catalog.
bool read_header(FILE* f, ResourceFile& rf, const std::string& dir) {
  CatalogReader r(f);
  std::string line;
  long off;
  if (!r.next(line, off)) return false;
  const char* rest;
  // The longer form is tested first because the shorter prefix matches it too, and "Exclusive-"
  // would then fail as a version number.
  if (line.compare(0, 23, "PS-Resources-Exclusive-") == 0) {
    rf.exclusive = true;
    rest = line.c_str() + 23;
  } else if (line.compare(0, 13, "PS-Resources-") == 0) {
    rest = line.c_str() + 13;
  } else {
    return false;
  }
  char* end;
  double version = strtod(rest, &end);
  // Written as a negation so that a version which is not a number is refused as well.
  if (end == rest || !(version >= 1.0)) return false;
  for (;;) {
    if (!r.next(line, off)) return false;
    if (line == ".") break;
    ResourceType t;
    t.name = unescape(line);
    rf.types.push_back(std::move(t));
  }
  if (!r.next(line, off)) {
    // A catalog may end after its type list. It is still valid and its types are known, but there
    // are no sections to scan.
    rf.sections_start = 0;
    rf.prefix = directory_of(dir);
    return true;
  }
  // A line starting with '/' gives the directory for relative file names. Any other line is
  // already the name of the first section, so the file goes back to it for scan_sections to read;
  // relative names then start from the catalog's own directory.
  if (line[0] == '/') {
    rf.prefix = unescape(line) + "/";
    rf.sections_start = ftell(f);
  } else {
    rf.prefix = directory_of(dir);
    rf.sections_start = off;
    fseek(f, off, SEEK_SET);
  }
  return true;
}

// What to do with a section: pass over it, store its entries in the cache, or hand them to the
// visitor without storing them.
enum class Action { skip, load, visit };

// What one scan of a catalog's sections is asked to do.
struct ScanRequest {
  const char* type = nullptr;
  const char* name = nullptr;   // null: every entry
  bool visiting = false;        // call fn for the requested type instead of storing
  bool header_only = false;
  bool everything = false;      // load every section
  ResourceVisitor fn = nullptr;
  void* priv = nullptr;
  bool stopped = false;
};

Action decide(const ResourceType& t, const ScanRequest& req) {
  bool requested = req.type && t.name == req.type;
  // Comes before the test for complete, since a visit has to call fn even for entries that are
  // already stored.
  if (requested && req.visiting) return req.stopped ? Action::skip : Action::visit;
  if (t.complete) return Action::skip;
  if (req.everything || cache.policy == 2) return Action::load;
  if (requested) return Action::load;
  // While one type is visited, other sections may still be loaded in the same pass, if the policy
  // asks for it.
  if (cache.policy == 1)
    for (const std::string& extra : cache.extra_types)
      if (extra == t.name) return Action::load;
  return Action::skip;
}

// Splits an entry at its first '=' not preceded by '\'.
bool split_entry(const std::string& line, std::string& name, std::string& value) {
  // Both parts stay escaped: "A\=B=f.pfa" splits into "A\=B" and "f.pfa". A line without a free
  // '=' is no entry, and read_section ignores it.
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] == '\\') {
      i++;
    } else if (line[i] == '=') {
      name = line.substr(0, i);
      value = line.substr(i + 1);
      return true;
    }
  }
  return false;
}

// Reads the entry lines of a section up to its "."; false when the file ends
// first. Loads, visits or skips them.
bool read_section(CatalogReader& r, ResourceFile& rf, ResourceType& t, Action act,
                  ScanRequest& req) {
  // Only the requested type is ever cut down to the requested name.
  const char* filter = req.name;
  // Under policies 1 and 2 a load keeps the whole section even if one name was asked for, so later
  // requests for other names need no reading.
  bool filtered = filter && req.type && t.name == req.type &&
                  (act == Action::visit || cache.policy == 0);
  auto block = std::make_unique<EntryBlock>();
  std::string line, raw_name, raw_value;
  long off;
  bool finished = false;
  while (r.next(line, off)) {
    if (line == ".") {
      finished = true;
      break;
    }
    if (act == Action::skip) continue;
    if (!split_entry(line, raw_name, raw_value)) continue;
    // Escapes are removed after the split, as an escaped '=' could no longer be told from the
    // separator.
    Entry e{unescape(raw_name), unescape(raw_value, !is_file_type(t.name))};
    if (e.name.empty()) continue;
    if (filtered && e.name != filter) continue;
    if (is_file_type(t.name) && (e.value.empty() || e.value[0] != '/'))
      e.value = rf.prefix + e.value;
    if (act == Action::visit) {
      // The texts belong to a local entry, so fn has to copy what it wants to keep. A true answer
      // stops the visit.
      if (!req.stopped && req.fn(t.name.c_str(), e.name.c_str(), e.value.c_str(), req.priv))
        req.stopped = true;
      // The remaining lines are still read, without being used, so that the reader ends up after
      // the section's ".".
      if (req.stopped) act = Action::skip;
      continue;
    }
    block->push_back(std::move(e));
  }
  if (act == Action::load) {
    // The replaced block is kept, not freed, because callers may hold pointers to its texts.
    t.old_storage.push_back(std::move(t.entries));
    t.entries = std::move(block);
    // A filtered or cut-off section stays incomplete, which lets a later request load it again.
    t.complete = finished && !filtered;
  }
  return finished;
}

// Skips a section: jumps to the next later type whose position is known, or
// reads up to its ".". Answers the index to continue with.
size_t skip_section(CatalogReader& r, FILE* f, ResourceFile& rf, size_t i, ScanRequest& req,
                    bool& ok) {
  for (size_t j = i + 1; j < rf.types.size(); j++) {
    if (rf.types[j].section_pos > 0) {
      fseek(f, rf.types[j].section_pos, SEEK_SET);
      return j;
    }
  }
  // With no later position known, reading through the section is the way to find where the next
  // one begins.
  ok = read_section(r, rf, rf.types[i], Action::skip, req);
  return i + 1;
}

// Goes through the sections of a catalog whose file stands at its sections
// start. False when the file ended inside a section.
bool scan_sections(FILE* f, ResourceFile& rf, ScanRequest& req) {
  // Walks the type list and the file side by side, filling in section_pos as it goes. Later scans
  // use these positions to jump straight to a section.
  CatalogReader r(f);
  std::string line;
  long off;
  bool ok = true;
  size_t i = 0;
  while (i < rf.types.size() && ok) {
    ResourceType& t = rf.types[i];
    if (t.section_pos == -1) {
      i++;
      continue;
    }
    if (t.section_pos > 0) {
      fseek(f, t.section_pos, SEEK_SET);
      // Takes the name line, so that the entries are next, as after a section found by reading.
      if (!r.next(line, off)) return false;
    } else {
      if (!r.next(line, off)) {
        // The file has no more sections, so types without a position are marked absent and later
        // scans pass over them.
        for (size_t j = i; j < rf.types.size(); j++)
          if (rf.types[j].section_pos == 0) rf.types[j].section_pos = -1;
        return !r.failed();
      }
      // The line belongs to a later type, so this one has no section. The file goes back and the
      // same line is tried against the next type: with types A, B, C and sections A, C, the line
      // "C" first marks B absent and then matches C.
      if (unescape(line) != t.name) {
        t.section_pos = -1;
        fseek(f, off, SEEK_SET);
        i++;
        continue;
      }
      t.section_pos = off;
    }
    Action act = decide(t, req);
    if (act == Action::skip) {
      i = skip_section(r, f, rf, i, req, ok);
    } else {
      ok = read_section(r, rf, t, act, req);
      i++;
    }
  }
  return ok && !r.failed();
}

// Opens a catalog again and goes through its sections; a file that cannot be
// opened or ends inside a section is reported as a syntax error.
void rescan_sections(ResourceFile& rf, ScanRequest& req) {
  FILE* f = fopen(rf.file_name.c_str(), "r");
  if (!f) {
    resource_hooks.syntax_error(rf.file_name.c_str());
    return;
  }
  bool ok = fseek(f, rf.sections_start, SEEK_SET) == 0 && scan_sections(f, rf, req);
  fclose(f);
  if (!ok) resource_hooks.syntax_error(rf.file_name.c_str());
}

void read_catalog(const std::string& path, const std::string& dir, ScanRequest& req,
                  bool* exclusive) {
  FILE* f = fopen(path.c_str(), "r");
  // A file that cannot be opened, or whose header is no catalog header, adds nothing to the cache
  // and is not reported.
  if (!f) return;
  auto rf = std::make_unique<ResourceFile>();
  rf->file_name = path;
  if (read_header(f, *rf, dir)) {
    if (exclusive) *exclusive = rf->exclusive;
    if (!req.header_only && rf->sections_start != 0) scan_sections(f, *rf, req);
    cache.catalogs.push_back(std::move(rf));
  }
  fclose(f);
}

std::string join_dir(const std::string& dir, const char* file) {
  if (!dir.empty() && dir.back() == '/') return dir + file;
  return dir + "/" + file;
}

time_t directory_time(const std::string& dir) {
  struct stat st;
  // A directory that cannot be examined counts as time 0 and so does not look newer than the
  // cache.
  return stat(dir.c_str(), &st) == 0 ? st.st_mtime : 0;
}

bool is_other_catalog_name(const char* name) {
  size_t len = strlen(name);
  // PSres.upr is left out because read_directory reads it by itself, before the others.
  return len >= 4 && strcmp(name + len - 4, ".upr") == 0 && strcmp(name, "PSres.upr") != 0;
}

void read_directory(const std::string& dir, ScanRequest& req) {
  time_t t = directory_time(dir);
  if (t > cache.latest) cache.latest = t;
  bool exclusive = false;
  std::string main = join_dir(dir, "PSres.upr");
  read_catalog(main, dir, req, &exclusive);
  // An exclusive PSres.upr speaks for the whole directory, so the other catalogs are not opened.
  if (exclusive) return;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* de = readdir(d))
    if (is_other_catalog_name(de->d_name)) read_catalog(join_dir(dir, de->d_name), dir, req, nullptr);
  closedir(d);
}

// One component of a search path: a directory, or the default path.
struct PathItem {
  bool is_default;
  std::string dir;
};

// Components are separated by ':', and a backslash takes the next character literally. An empty
// component stands for the default path: "/a::/b" gives /a, the default path, /b. A colon at the
// very start is skipped, so "::" gives the default path once.
std::vector<PathItem> split_path(const std::string& path, bool expand_default) {
  std::vector<PathItem> items;
  size_t i = !path.empty() && path[0] == ':' ? 1 : 0;
  std::string comp;
  // Runs one step past the last character, so that the end of the text closes the last component.
  for (; i <= path.size(); i++) {
    char c = i < path.size() ? path[i] : 0;
    if (c == '\\' && i + 1 < path.size()) {
      comp += path[++i];
    } else if (c == ':' || c == 0) {
      if (!comp.empty())
        items.push_back({false, comp});
      else if (c == ':' && expand_default)
        items.push_back({true, {}});
      comp.clear();
    } else {
      comp += c;
    }
  }
  return items;
}

std::string search_path(const std::string& override_path) {
  if (!override_path.empty()) return override_path;
  const char* env = getenv("PSRESOURCEPATH");
  if (env && *env) return env;
  // Stands for the default path alone when neither the caller nor the environment names one.
  return "::";
}

// Every directory the path names, the default path's expanded in place.
std::vector<std::string> path_directories(const std::string& override_path,
                                          const std::string& default_path) {
  std::vector<std::string> dirs;
  std::string path = search_path(override_path);
  for (const PathItem& item : split_path(path, true)) {
    if (!item.is_default) {
      dirs.push_back(item.dir);
    } else if (path != default_path) {
      // Empty components of the default path are dropped, not expanded again. If the searched path
      // is the default path itself, its directories are listed already and are not added a second
      // time.
      for (const PathItem& d : split_path(default_path, false)) dirs.push_back(d.dir);
    }
  }
  return dirs;
}

bool same_pair(const char* override_path, const char* default_path) {
  return cache.have_pair && cache.override_path == (override_path ? override_path : "") &&
         cache.default_path == (default_path ? default_path : "");
}

void read_path(const char* override_path, const char* default_path, ScanRequest& req) {
  // Has to come first, since freeing also clears the stored pair that is set next.
  free_resource_cache();
  cache.have_pair = true;
  cache.override_path = override_path ? override_path : "";
  cache.default_path = default_path ? default_path : "";
  for (const std::string& dir : path_directories(cache.override_path, cache.default_path)) {
    read_directory(dir, req);
  }
}

ResourceType* find_type(ResourceFile& rf, const char* type) {
  for (ResourceType& t : rf.types)
    if (t.name == type) return &t;
  return nullptr;
}

bool has_entry(const ResourceType& t, const char* name) {
  for (const Entry& e : *t.entries)
    if (e.name == name) return true;
  return false;
}

// Loads sections that earlier reads left out, per policy.
void reload_incomplete(const char* type, const char* name, ScanRequest& req) {
  for (auto& rf : cache.catalogs) {
    bool needed = false;
    // Reading again is needed when the type has a section that is not fully loaded and the
    // requested name is not held yet. Without a name, any incomplete section counts.
    for (ResourceType& t : rf->types)
      if (t.name == type && !t.complete && t.section_pos != -1 && !(name && has_entry(t, name)))
        needed = true;
    if (!needed || rf->sections_start == 0) continue;
    rescan_sections(*rf, req);
  }
}

char** new_text_array(size_t count) {
  // Asks for room for one pointer even when nothing was found, so the caller gets an array to
  // release in that case too.
  return static_cast<char**>(resource_hooks.allocate((count ? count : 1) * sizeof(char*)));
}

}  // namespace

bool directory_has_catalog(const std::string& dir) {
  struct stat st;
  if (stat(join_dir(dir, "PSres.upr").c_str(), &st) == 0) return true;
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (struct dirent* de = readdir(d))
    if ((found = is_other_catalog_name(de->d_name))) break;
  closedir(d);
  return found;
}

// Pointers handed out by the list functions become invalid here. The policy and its extra types
// stay in force.
void free_resource_cache() {
  cache.catalogs.clear();
  cache.have_pair = false;
  cache.override_path.clear();
  cache.default_path.clear();
  cache.latest = 0;
}

// The caller owns the two arrays, which come from the allocate hook, but not the texts in them,
// which belong to the cache. Results follow the order in which the catalogs were read.
int list_resource_files(const char* override_path, const char* default_path, const char* type,
                        const char* name, char*** names, char*** files) {
  ScanRequest req;
  req.type = type;
  req.name = name;
  if (!same_pair(override_path, default_path))
    read_path(override_path, default_path, req);
  else
    reload_incomplete(type, name, req);
  // Counts first and fills afterwards with the same conditions; the cache must not change in
  // between, or the arrays would have the wrong size.
  size_t count = 0;
  for (auto& rf : cache.catalogs)
    for (ResourceType& t : rf->types)
      if (t.name == type)
        for (const Entry& e : *t.entries) count += !name || e.name == name;
  *names = new_text_array(count);
  *files = new_text_array(count);
  size_t k = 0;
  for (auto& rf : cache.catalogs)
    for (ResourceType& t : rf->types)
      if (t.name == type)
        for (const Entry& e : *t.entries)
          if (!name || e.name == name) {
            (*names)[k] = const_cast<char*>(e.name.c_str());
            (*files)[k] = const_cast<char*>(e.value.c_str());
            k++;
          }
  return static_cast<int>(count);
}

int enumerate_resource_files(const char* override_path, const char* default_path,
                             const char* type, const char* name, ResourceVisitor fn,
                             void* priv) {
  ScanRequest req;
  req.type = type;
  req.name = name;
  req.visiting = true;
  req.fn = fn;
  req.priv = priv;
  if (!same_pair(override_path, default_path)) {
    read_path(override_path, default_path, req);
    return req.stopped ? 1 : 0;
  }
  // Visited entries are not stored, so catalogs are opened again for a repeated call. fn must not
  // free or rebuild the cache, as this loop is still walking through it.
  for (auto& rf : cache.catalogs) {
    if (req.stopped) break;
    ResourceType* t = find_type(*rf, type);
    if (!t || t->section_pos == -1 || rf->sections_start == 0) continue;
    rescan_sections(*rf, req);
  }
  return req.stopped ? 1 : 0;
}

int list_resource_types(const char* override_path, const char* default_path, char*** types) {
  if (!same_pair(override_path, default_path)) {
    ScanRequest req;
    // Type names are in the headers, so sections are read only under policy 2. Sections left out
    // here are loaded when list_resource_files asks for them with the same pair.
    req.header_only = cache.policy != 2;
    req.everything = cache.policy == 2;
    read_path(override_path, default_path, req);
  }
  struct Seen {
    unsigned sum;
    const std::string* name;
  };
  std::vector<Seen> seen;
  size_t room = 15;
  char** out = static_cast<char**>(resource_hooks.allocate(room * sizeof(char*)));
  for (auto& rf : cache.catalogs)
    for (ResourceType& t : rf->types) {
      // The byte sum is a quick first test before names are compared. Equal sums prove nothing
      // alone: "ab" and "ba" both give 195.
      unsigned sum = 0;
      for (unsigned char c : t.name) sum += c;
      bool dup = false;
      for (const Seen& s : seen) dup = dup || (s.sum == sum && *s.name == t.name);
      if (dup) continue;
      // The array grows five places at a time: the 16th distinct type raises the room from 15 to
      // 20.
      if (seen.size() == room) {
        room += 5;
        out = static_cast<char**>(resource_hooks.resize(out, room * sizeof(char*)));
      }
      out[seen.size()] = const_cast<char*>(t.name.c_str());
      seen.push_back({sum, &t.name});
    }
  *types = out;
  return static_cast<int>(seen.size());
}

// Takes effect on later reads and removes nothing already loaded. types is a list ended by a null
// pointer, or null for no extra types.
void set_resource_policy(int policy, int flag, const char* const* types) {
  cache.policy = policy;
  cache.flag = flag;
  cache.extra_types.clear();
  for (; types && *types; types++) cache.extra_types.emplace_back(*types);
}

bool resources_out_of_date(const char* override_path, const char* default_path) {
  if (!same_pair(override_path, default_path)) return true;
  for (const std::string& dir : path_directories(cache.override_path, cache.default_path))
    if (directory_time(dir) > cache.latest) return true;
  return false;
}

}  // namespace qs
