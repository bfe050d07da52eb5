// Feeds arbitrary bytes to the defaults file parser.
#include <cstdint>

#include "platform/kx/KXDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kx::DefaultsTable table;
  kx::parse_defaults_text(reinterpret_cast<const char*>(data), size, table);
  for (const auto& kv : table)
    if (kv.first.first.empty() || kv.first.second.empty()) __builtin_trap();
  return 0;
}
