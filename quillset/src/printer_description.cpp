/*
 * Finds a printer's PPD file and turns keyword values from it into paper sizes and document setup
 * code. The printer database gives the names under which the printer-type folders are searched.
 * The opened stream is then read line by line: a line is split in place and compared with the
 * wanted keyword and option, and included files are searched by recursion. The feature requests
 * drive these lookups, each starting at the top of the file, and their results go to the output,
 * the shared settings and the paper table.
 */
#include "quillset/src/printer_description.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/printerdb/prdb.h"
#include "quillset/src/host_layer.h"
#include "quillset/src/page_output.h"
#include "quillset/src/settings.h"

namespace qs {

bool ppd_follow_includes = true;

namespace {

constexpr int kPpdLine = 255;        // lines of at most 254 bytes
constexpr size_t kMaxKey = 254;
constexpr int kMaxIncludeDepth = 8;

char* skip_spaces(char* p) {
  while (*p == ' ') p++;
  return p;
}

// The path of a resource of a folder: "<dir>/<name><type>", when the folder
// exists and holds it.
bool bundle_path_for_resource(const std::string& dir, const std::string& name,
                              const char* type, std::string& path) {
  if (!is_directory(dir)) return false;
  path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  path += type;
  return file_exists(path);
}

std::string effective_home() {
  // Goes by the effective user id and the password database, not by HOME. With an empty answer
  // open_ppd_by_name leaves the home folder out of its search.
  struct passwd* pw = getpwuid(geteuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

FILE* open_include(const char* value) {
  std::string v = value;
  if (v.empty()) return nullptr;
  // The first character counts as the quote, and the name ends at that character's last
  // occurrence. A value of "SUB.PPD" in double quotes thus gives SUB.PPD, which is then taken from
  // the fixed ppd folder because it does not start with '/'.
  char first = v[0];
  std::string name = v.substr(1);
  size_t last = name.rfind(first);
  if (last != std::string::npos) name.resize(last);
  if (name.empty()) return nullptr;
  if (name[0] != '/') name = rooted("/usr/lib/glyphane/ppd/") + name;
  return fopen(name.c_str(), "r");
}

}  // namespace

bool split_ppd_line(char* line, PpdLine& parts) {
  parts = PpdLine{};
  char* space = strchr(line, ' ');
  char* colon = strchr(line, ':');
  if (!space || !colon) return false;
  parts.keyword = line;
  // Whether the first blank or the first colon comes first decides the form: "*PageSize A4: x" has
  // an option before its colon, "*DefaultPageSize: A4" has none.
  if (space < colon) {
    *space = 0;
    *colon = 0;
    parts.option = skip_spaces(space + 1);
    if (char* slash = strchr(parts.option, '/')) {
      *slash = 0;
      parts.option_translation = slash + 1;
    }
    parts.value = skip_spaces(colon + 1);
  } else {
    *colon = 0;
    char* v = colon + 1;
    if (*v == ' ' || *v == '\t') v++;  // the blank after the colon; a value may follow at once
    parts.value = skip_spaces(v);
    // An include value is a path, so it leaves before the search for '/' below, which would cut it
    // at its first folder.
    if (strcmp(parts.keyword, "*Include") == 0) return true;
  }
  char* search = parts.value;
  // Slashes inside a quoted value, as in PostScript names, belong to the value. Starting at the
  // closing quote finds just a translation that follows it.
  if (*search == '"') {
    char* close = strrchr(search, '"');
    if (close == search) return true;  // the quoted value goes on past this line
    search = close;
  }
  if (char* slash = strchr(search, '/')) {
    *slash = 0;
    parts.value_translation = slash + 1;
  }
  return true;
}

// The first match in reading order wins, and an included file is searched at the point of its
// "*Include" line. The stream is left wherever the search ended, so callers rewind before the next
// lookup.
std::optional<std::string> find_ppd_value(FILE* ppd, const char* key_arg, const char* option,
                                          std::string* error, int depth) {
  std::string key = std::string(key_arg).substr(0, kMaxKey);
  std::string answer;
  bool collecting = false;
  char line[kPpdLine];
  while (fgets(line, sizeof line, ppd)) {
    if (line[0] == '*' && line[1] == '%') continue;
    if (line[0] != '*') {
      // Later lines of a value keep their newline, while a closing quote drops itself and the rest
      // of its line. The lines [*X a: "one], [two"] and [*End] give "one\ntwo". If the file ends
      // before "*End", the answer is none.
      if (!collecting) continue;
      if (char* q = strrchr(line, '"')) *q = 0;
      answer += line;
      continue;
    }
    line[strcspn(line, "\r\n")] = 0;
    // "*End" has neither blank nor colon, so it is looked for before splitting.
    if (collecting && strncmp(line, "*End", 4) == 0) return answer;
    PpdLine p;
    if (!split_ppd_line(line, p)) continue;
    if (strncmp(p.keyword, "*Include", 8) == 0) {
      if (!ppd_follow_includes) continue;
      // Also ends a file that includes itself. The outermost file has depth 0, so eight includes
      // can be nested and a ninth is refused.
      if (depth >= kMaxIncludeDepth) {
        if (error) *error = std::string("too many nested *Include files at ") + p.value;
        return std::nullopt;
      }
      FILE* inc = open_include(p.value);
      // An include that cannot be opened is passed over, and the search goes on with the next
      // line.
      if (!inc) continue;
      std::string inner_error;
      auto found = find_ppd_value(inc, key.c_str(), option, &inner_error, depth + 1);
      fclose(inc);
      if (found) return found;
      // Tells a nesting error, which ends the whole search, from a key the included file just does
      // not hold.
      if (!inner_error.empty()) {
        if (error) *error = inner_error;
        return std::nullopt;
      }
      continue;
    }
    bool continues = false;
    char* value = p.value;
    if (*value == '"') {
      value++;
      if (char* q = strrchr(value, '"'))
        *q = 0;
      else
        continues = true;
    }
    if (key == p.keyword) {
      bool match;
      if (option) {
        if (!p.option) return std::nullopt;
        match = strcmp(p.option, option) == 0 ||
                (p.option_translation && strcmp(p.option_translation, option) == 0);
      } else {
        match = true;
      }
      if (match) {
        answer = value;
        if (!continues) return answer;
        // The line end was cut off before splitting, so it is put back here; an opening line with
        // nothing after its quote adds none.
        if (!answer.empty()) answer += '\n';
        collecting = true;
        continue;
      }
    }
    if (strncmp(p.keyword, "*OpenUI", 7) == 0 && p.value_translation &&
        key == p.value_translation)
      key = std::string(p.value).substr(0, 255);
  }
  return std::nullopt;
}

FILE* open_ppd_by_name(const std::string& name, bool custom) {
  std::string resource = name;
  // Keeps the name a single path component: "Acme 4/600" becomes "Acme_4%600".
  for (char& c : resource) {
    if (c == ' ') c = '_';
    if (c == '/') c = '%';
  }
  const std::string sub = custom ? "CustomPrinters" : "";
  const std::string home = effective_home();
  const std::string dirs[] = {
      rooted("/KorvanLibrary/PrinterTypes") + "/" + sub,
      home.empty() ? std::string() : home + "/Library/PrinterTypes/" + sub,
      rooted("/HostLibrary/PrinterTypes") + "/" + sub,
      rooted("/LocalLibrary/PrinterTypes") + "/" + sub,
  };
  std::string path;
  // The first file that opens wins, so the order of dirs is the order of preference; the pdf
  // folder comes last.
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;
    if (bundle_path_for_resource(dir, resource, ".ppd", path))
      if (FILE* f = fopen(path.c_str(), "r")) return f;
  }
  if (bundle_path_for_resource(rooted("/usr/lib/KorvanPrinter/pdf"), resource, ".pdf", path))
    if (FILE* f = fopen(path.c_str(), "r")) return f;
  return nullptr;
}

FILE* find_printer_ppd(const std::string& printer) {
  if (printer.empty()) return nullptr;
  prdb_set(nullptr);
  const prdb_ent* e = prdb_getbyname(printer.c_str());
  FILE* f = nullptr;
  if (e) {
    const char* ppdname = nullptr;
    const char* type = nullptr;
    for (int i = 0; i < e->pe_nprops; i++) {
      if (strcmp(e->pe_prop[i].pp_key, "ppdname") == 0) ppdname = e->pe_prop[i].pp_value;
      if (strcmp(e->pe_prop[i].pp_key, "ty") == 0) type = e->pe_prop[i].pp_value;
    }
    // A "ppdname" property is tried first, among the custom printers; "ty" is the fallback, in the
    // plain folders. Both point into the database entry, so prdb_end waits until the files have
    // been tried.
    if (ppdname) f = open_ppd_by_name(ppdname, true);
    if (!f && type) f = open_ppd_by_name(type, false);
  }
  prdb_end();
  return f;
}

FILE* open_printer_description() {
  if (!settings.printer_known) return nullptr;
  FILE* f = find_printer_ppd(settings.printer_name);
  if (!f && !settings.quiet) {
    fprintf(stderr, "%s: warning: couldn't open ppd file for printer %s.\n", settings.prog,
            settings.printer_name.c_str());
    fputs("Using built-in defaults.\n", stderr);
  }
  return f;
}

// Stops at the first thing that is not a number, so a short answer means out is filled only up to
// the count. "595.28 -3.7" gives 595 and -3. A number stops growing once it reaches 100000000,
// which keeps it at or below 999999999.
int parse_whole_numbers(const std::string& text, long* out, int n) {
  const char* p = text.c_str();
  int count = 0;
  while (count < n) {
    while (*p == ' ' || *p == '\t' || *p == '\n') p++;
    bool negative = *p == '-';
    if (negative) p++;
    if (!isdigit(static_cast<unsigned char>(*p))) break;
    long v = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); p++)
      if (v < 100000000) v = v * 10 + (*p - '0');
    while (isdigit(static_cast<unsigned char>(*p)) || *p == '.') p++;
    out[count++] = negative ? -v : v;
  }
  return count;
}

namespace {

// Looks key up from the start of the description; stops on an include error.
std::string ppd_lookup_or_fail(FILE* ppd, const char* key, const char* option, bool& found) {
  // find_ppd_value reads from the current position, and an earlier lookup may have left the stream
  // anywhere.
  rewind(ppd);
  std::string error;
  auto v = find_ppd_value(ppd, key, option, &error);
  if (!error.empty()) fail(1, "%s: %s\n", settings.prog, error.c_str());
  found = v.has_value();
  return found ? *v : std::string();
}

}  // namespace

// Dimensions are replaced only when all their numbers were read; otherwise the slot keeps what it
// had. Names outside the four known ones share slot 4.
void read_paper_from_ppd(FILE* ppd, const char* name) {
  PaperSize& p = papers[paper_index(name)];
  bool found;
  long n[4];
  std::string dim = ppd_lookup_or_fail(ppd, "*PaperDimension", name, found);
  if (found && parse_whole_numbers(dim, n, 2) == 2) {
    // PPD sizes are in points and the table holds twentieths of a point: 595 becomes 11900.
    p.width = n[0] * 20;
    p.height = n[1] * 20;
  }
  std::string area = ppd_lookup_or_fail(ppd, "*ImageableArea", name, found);
  if (found && parse_whole_numbers(area, n, 4) == 4) {
    p.llx = n[0] * 20;
    p.lly = n[1] * 20;
    p.urx = n[2] * 20;
    p.ury = n[3] * 20;
  }
}

void apply_feature_requests(FILE* ppd, FILE* out) {
  for (int i = 0; i < settings.request_count; i++) {
    FeatureRequest& r = settings.requests[i];
    const std::string key = comment_text(r.key), value = comment_text(r.value);
    // With no description to take code from, the request goes out as a comment for a later program
    // to resolve.
    if (!ppd) {
      fprintf(out, "%%%%IncludeFeature: %s %s\n", key.c_str(), value.c_str());
      continue;
    }
    bool found;
    // Replaces the leading '*' of the key: "*PageSize" is looked up as "*DefaultPageSize".
    std::string def = ppd_lookup_or_fail(ppd, ("*Default" + r.key.substr(1)).c_str(), nullptr,
                                         found);
    // The printer is already in this state by default, so its code is not needed. Lookups use the
    // raw key and value, while the comment lines use the texts from comment_text.
    if (found && def == r.value) {
      fprintf(out, "%%%%IncludeFeature: %s %s\n", key.c_str(), value.c_str());
    } else {
      r.code = ppd_lookup_or_fail(ppd, r.key.c_str(), r.value.c_str(), found);
      if (!found)
        fail(1, "quillset: printer %s does not support feature %s: %s.\n",
             settings.printer_name.c_str(), r.key.c_str(), r.value.c_str());
      r.has_code = true;
      fprintf(out, "%%%%BeginFeature: %s %s\n%s\n%%%%EndFeature\n", key.c_str(), value.c_str(),
              r.code.c_str());
    }
    // The paper follows the request, so the last page size among the requests decides the layout.
    // This has to happen before the paper table is used for placing text.
    if (r.key.compare(0, 9, "*PageSize") == 0) {
      settings.paper = paper_index(r.value.c_str());
      settings.paper_name = r.value;
      read_paper_from_ppd(ppd, r.value.c_str());
    }
  }
}

}  // namespace qs
