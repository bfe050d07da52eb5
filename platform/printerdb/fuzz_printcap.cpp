// Feeds arbitrary bytes to the printcap parser.
#include <cstddef>
#include <cstdint>

#include "platform/printerdb/prdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto entries = prdb::parse_printcap(reinterpret_cast<const char*>(data), size);
  // Using the sizes in the result keeps the parse from being optimised away; the comparison is
  // false for any realistic total.
  size_t total = 0;
  for (const auto& e : entries) total += e.names.size() + e.props.size();
  return total == static_cast<size_t>(-1);
}
