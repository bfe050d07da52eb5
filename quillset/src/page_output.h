// Page layout and PostScript output: paper sizes, the page machinery that
// places every input byte, the document header, setup and trailer.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace qs {

struct PaperSize {
  const char* name;
  long width, height, llx, lly, urx, ury;
};
extern PaperSize papers[5];

// "Letter" 0, "Legal" 1, "A4" 2, "B5" 3, any other name 4.
int paper_index(const char* name);

void set_date_string(time_t when);
// Lays out one input; the first call opens the output and writes the header.
void process_file(FILE* in);
void write_trailer();

// Writes bytes as the inside of a PostScript string.
void write_ps_string_text(FILE* out, const std::string& text);

// Copies a file's bytes to out: 0, -1 when it cannot be opened or read (or
// is no regular file, or is empty), -2 when a write falls short.
int copy_file_to_stream(const std::string& path, FILE* out);

}  // namespace qs
