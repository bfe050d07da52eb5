// Feeds arbitrary bytes to the AFM width reader.
#include <cstdint>
#include <cstdio>
#include <string>

#include "quillset/src/font_metrics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!f) return 0;
  int widths[256];
  std::string bad;
  qs::read_afm_widths(f, 7.5 + data[0], widths, bad);
  fclose(f);
  return 0;
}
