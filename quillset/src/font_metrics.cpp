#include "quillset/src/font_metrics.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "quillset/src/host_layer.h"
#include "quillset/src/resource_library.h"
#include "quillset/src/settings.h"

namespace qs {

Metrics metrics;

namespace {

constexpr size_t kAfmLine = 1024;       // longest AFM line is 1023 bytes
constexpr double kMaxPointSize = 100000;  // keeps every derived length in range

// A decimal number: optional blanks, digits with at most one '.', nothing after.
bool parse_decimal(const char* s, double& value) {
  while (*s == ' ' || *s == '\t') s++;
  double v = 0, scale = 0;
  bool digits = false;
  for (; *s; s++) {
    if (isdigit(static_cast<unsigned char>(*s))) {
      digits = true;
      if (scale == 0) {
        v = v * 10 + (*s - '0');
      } else {
        v += (*s - '0') * scale;
        scale /= 10;
      }
    } else if (*s == '.' && scale == 0) {
      scale = 0.1;
    } else {
      return false;
    }
  }
  value = v;
  return digits;
}

std::string escape_path_component(const std::string& dir) {
  std::string out;
  for (char c : dir) {
    if (c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Widths are 16-bit; one beyond that range (a font of thousands of points)
// saturates instead of wrapping round to a small or negative width, so such
// a character is too wide for any line rather than placed wrongly.
int sixteen_bit_width(long long width) {
  return static_cast<int>(std::clamp<long long>(width, -INT16_MAX, INT16_MAX));
}

void build_simple_table() {
  for (int slot = 0; slot < settings.font_count; slot++)
    for (int c = 0; c < 256; c++) {
      int w = settings.fonts[slot].widths[c];
      // Bytes above 126 are written as octal escapes, so they never take
      // the unchanged path.
      metrics.simple[slot][c] = c >= 32 && c < 127 && w != kNoWidth && c != '(' &&
                                c != ')' && c != '\\';
    }
}

void load_slot_metrics(int slot, const std::string& default_path) {
  FontSlot& font = settings.fonts[slot];
  char** names = nullptr;
  char** files = nullptr;
  int count = list_resource_files(nullptr, default_path.c_str(), "FontAFM", font.name.c_str(),
                                  &names, &files);
  if (count <= 0)
    fail(1, "%s: could not locate AFM file for %s\n", settings.prog, font.name.c_str());
  if (count > 1 && !settings.quiet)
    fprintf(stderr, "%s: warning: multiple AFM files found for %s\n", settings.prog,
            font.name.c_str());
  std::string file = files[0];
  resource_hooks.release(names);
  resource_hooks.release(files);
  FILE* f = fopen(file.c_str(), "r");
  if (!f) fail(1, "%s: can't open font metrics file %s\n", settings.prog, file.c_str());
  std::string bad_line;
  AfmStatus st = read_afm_widths(f, font.size, font.widths, bad_line);
  fclose(f);
  if (st == AfmStatus::line_too_long)
    fail(1, "%s: AFM file %s line too long %s\n", settings.prog, file.c_str(), bad_line.c_str());
  if (st == AfmStatus::trouble)
    fail(1, "%s: trouble with AFM file %s\n", settings.prog, file.c_str());
}

}  // namespace

bool split_font_spec(const char* arg, std::string& name, double& size) {
  size_t n = 0;
  while (arg[n] && (isalpha(static_cast<unsigned char>(arg[n])) || arg[n] == '-')) n++;
  if (n == 0 || n > 99) return false;
  double v;
  if (!parse_decimal(arg + n, v) || v <= 0 || v > kMaxPointSize) return false;
  name.assign(arg, n);
  size = v;
  return true;
}

void parse_font_spec(const char* arg, int slot) {
  settings.font_given = true;
  std::string name;
  double size;
  if (!split_font_spec(arg, name, size))
    fail(1, "%s: poorly formed font name & size: \"%s\"\n", settings.prog, arg);
  settings.fonts[slot].name = name;
  settings.fonts[slot].size = size;
}

AfmStatus read_afm_widths(FILE* f, double size, int widths[256], std::string& bad_line) {
  for (int i = 0; i < 256; i++) widths[i] = kNoWidth;
  const long long whole_size = static_cast<long long>(size);
  char line[kAfmLine];
  int blocks = 0;
  while (fgets(line, sizeof line, f)) {
    size_t len = strlen(line);
    if (len == 0 || line[len - 1] != '\n') {
      // A NUL byte hides the rest of the line; that is no line end either.
      bad_line.assign(line, len);
      return AfmStatus::line_too_long;
    }
    line[--len] = 0;
    if (len > 0 && line[len - 1] == '\r') line[--len] = 0;
    if (len == 0) continue;
    if (strncmp(line, "StartCharMetrics", 16) == 0) {
      blocks++;
      continue;
    }
    if (strcmp(line, "EndCharMetrics") == 0) break;
    if (blocks != 1) continue;
    int code, wx;
    if (sscanf(line, "C %d ; WX %d ;", &code, &wx) != 2) return AfmStatus::trouble;
    if (code == -1) break;
    if (code < 0 || code > 255) continue;
    widths[code] = sixteen_bit_width(whole_size * wx / 50);
  }
  return AfmStatus::ok;
}

// Both folders at once would find every standard font twice.
std::string afm_default_path() {
  const std::string fixed = rooted("/usr/lib/glyphane/");
  const std::string data = install_data_dir();
  return escape_path_component(data.empty() || directory_has_catalog(fixed) ? fixed : data);
}

void load_font_metrics() {
  if (!settings.font_given && settings.landscape && settings.columns >= 2)
    settings.fonts[0].size = 7;
  std::string default_path = afm_default_path();
  for (int slot = settings.font_count - 1; slot >= 0; slot--)
    load_slot_metrics(slot, default_path);
  const FontSlot& body = settings.fonts[0];
  const FontSlot& header = settings.fonts[1];
  metrics.zero_width = body.widths[int{'0'}];
  // A silly tab size must not overflow the arithmetic of tab stops.
  long long stop = static_cast<long long>(body.widths[int{'0'}]) * settings.tab_size;
  metrics.tab_stop_width = static_cast<long>(std::clamp(stop, -(1LL << 31), 1LL << 31));
  metrics.space_width = body.widths[int{' '}];
  metrics.body_line_height = static_cast<int>((body.size + 1.0) * 20.0);
  if (settings.lpr_mode) {
    metrics.header_line_height = metrics.body_line_height;
    settings.lines_per_page = 66;
  } else {
    metrics.header_line_height = static_cast<int>((header.size + 1.0) * 20.0);
  }
  metrics.line_advance = -metrics.body_line_height;
  build_simple_table();
  job.metrics_loaded = true;
}

}  // namespace qs
