// Fonts: the name-and-size syntax of font arguments, AFM width tables and the
// values derived from them.
#pragma once

#include <cstdio>
#include <string>

namespace qs {

// Fills slot with the name and size of arg ("Courier-Bold10",
// "Times-Roman7.5"); stops the program on a malformed argument.
void parse_font_spec(const char* arg, int slot);

// Splits arg into name and size without side effects; false when malformed.
bool split_font_spec(const char* arg, std::string& name, double& size);

enum class AfmStatus { ok, line_too_long, trouble };

// Reads the character widths of an AFM file for a font of this point size.
// Every width starts as kNoWidth. On line_too_long, bad_line holds the line.
AfmStatus read_afm_widths(FILE* f, double size, int widths[256], std::string& bad_line);

// Values derived from the loaded metrics.
struct Metrics {
  long tab_stop_width = 0;
  int space_width = 0;
  int zero_width = 0;        // "0" in the body font
  int body_line_height = 0;
  int header_line_height = 0;
  int line_advance = 0;
  // 1 when a byte goes into a string unchanged and is measured directly.
  unsigned char simple[16][256];
};
extern Metrics metrics;

// Reads the AFM widths of every font slot and sets the derived values;
// stops the program when a metrics file is missing or bad.
void load_font_metrics();

// The resource search default for metrics files: the fixed folder, or the
// installation's data folder when the fixed one holds no catalog.
std::string afm_default_path();

}  // namespace qs
