// The fast property-list reader over arbitrary bytes: it answers a tree or
// an error position inside the text, and never reads outside it.
#include <stdint.h>
#include <string.h>

#include "ondrel/data/fuzz/PListFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  plistfuzz::Pool pool;
  // A copy of exactly `size` bytes, so a read past the end is caught.
  char *bytes = static_cast<char *>(malloc(size ? size : 1));
  memcpy(bytes, data, size);
  KRPropertyListError error = {};
  id tree = _KRNewPropertyListFromBytes(bytes, unsigned(size), nullptr, &error);
  if (tree) {
    kr::description(tree);
    kr::release(tree);
  } else {
    plistfuzz::require(error.reason != nullptr, "a failure has a reason");
    plistfuzz::require(error.line >= 1 && error.line <= size + 1, "the line is inside the text");
    plistfuzz::require(error.position <= size, "the position is inside the text");
  }
  free(bytes);
  return 0;
}
