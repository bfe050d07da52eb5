// libFuzzer target over the item listing of ondrel-archive: any input gives
// a listing or a refusal, never a crash or a read outside the input.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tools/ondrel-archive/ArchiveDump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  try {
    dump_archive(std::string(reinterpret_cast<const char *>(bytes), size));
  } catch (const ArchiveDumpError &) {
  }
  return 0;
}
