// Process-wide state of the formatter: settings, counters, the output stream
// and the helpers every part of the program uses to report and stop.
#pragma once

#include <cstdio>
#include <string>

namespace qs {

constexpr int kMaxFonts = 16;           // font slots
constexpr int kMaxRequests = 20;        // feature requests
constexpr int kMaxArgs = 100;           // rebuilt argument list
constexpr int kMaxOutputName = 255;     // output file name
constexpr int kNoWidth = 32768;         // the font has no such character

struct FeatureRequest {
  std::string key;    // "*PageSize"
  std::string value;  // "Letter"
  bool has_code = false;
  std::string code;
};

struct FontSlot {
  std::string name;
  double size = 0;
  int widths[256];
};

// An optional text: the settings distinguish "none" from an empty text.
struct OptText {
  bool set = false;
  std::string text;
  void assign(std::string t) { set = true; text = std::move(t); }
  void clear() { set = false; text.clear(); }
};

struct Settings {
  const char* prog = "quillset";
  int columns = 1;
  bool landscape = false;
  bool gaudy = false;
  bool no_header = false;
  bool lpr_mode = false;
  int lines_per_page = 0;
  bool wrap = true;
  bool report_missing = false;
  bool quiet = false;
  bool accept_binary = false;
  bool prefeed = false;
  int tab_size = 8;
  int paper = 0;                   // current paper slot
  std::string paper_name = "Letter";
  OptText header_text;
  OptText title;
  OptText file_name;               // current file name
  std::string printer_name;
  bool printer_known = false;
  std::string copies = "1";
  OptText job_class;
  OptText job_name;
  bool mail = false;
  bool no_banner = false;
  OptText output_name;             // "-p"; "-" is standard output
  FontSlot fonts[kMaxFonts];
  int font_count = 0;
  int designator[26];              // slot of each letter, -1 undefined
  bool font_given = false;
  FeatureRequest requests[kMaxRequests];
  int request_count = 0;
  std::string spooler;
  std::string lib_dir;
  std::string temp_dir;
};

struct Counters {
  int pages = 0;
  int wrapped = 0;
  int omitted_long = 0;
  int omitted_font = 0;
  int tab_overlaps = 0;
};

struct JobState {
  bool output_opened = false;
  bool prolog_written = false;
  bool metrics_loaded = false;
  bool file_seen = false;
  FILE* out = nullptr;
  bool out_is_stdout = false;
  // The file being written: a temporary name, removed on failure. For a
  // named regular output file it is a sibling renamed into place at the end.
  char temp_path[4096] = {0};
  std::string final_path;          // the named file a sibling replaces
  int write_errno = 0;             // the first failed flush of the output
  std::string output_file;         // the output's name for the spooler and messages
};

extern Settings settings;
extern Counters counters;
extern JobState job;

// Removes the temporary output file, if any (safe in a signal handler).
void remove_temp_output();
// Writes the formatted message to standard error, removes the temporary
// output and ends the program with status.
[[noreturn]] void fail(int status, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The text made safe for a document comment line: control bytes become '?'.
std::string comment_text(const std::string& text);
// Concatenates a and b; stops with status 2 when the result would not fit bound.
std::string join_path(const std::string& a, const std::string& b, size_t bound);

}  // namespace qs
