// Feeds arbitrary bytes to the PPD line splitter and value look-up.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "quillset/src/printer_description.h"

// Splits the input into lines for the PPD line splitter, then runs fixed look-ups over the same
// bytes as a file and parses the values found as numbers. Includes are switched off first, so the
// look-ups stay within the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qs::ppd_follow_includes = false;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts; start then passes the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    qs::PpdLine parts;
    qs::split_ppd_line(line.data(), parts);
    start = end + 1;
  }
  if (size == 0) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!f) return 0;
  const char* lookups[][2] = {{"*PageSize", "Letter"}, {"*DefaultPageSize", nullptr},
                              {"*PaperDimension", "A4"}, {"*ImageableArea", "A4"}};
  for (auto& l : lookups) {
    rewind(f);
    std::string error;
    auto v = qs::find_ppd_value(f, l[0], l[1], &error);
    if (v) {
      long n[4];
      qs::parse_whole_numbers(*v, n, 4);
    }
  }
  fclose(f);
  return 0;
}
