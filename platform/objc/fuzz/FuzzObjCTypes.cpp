// Type strings from outside the program: every reader must stop at the
// terminating zero and never read past it.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "platform/objc/ObjCTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  unsigned s = 0, a = 0;
  const char *end = _objc_skipType(text.data(), &s, &a);
  if (end && (end < text.data() || end > text.data() + size)) __builtin_trap();
  const char *types[16];
  int offsets[16];
  unsigned frame = 0;
  int n = _objc_parseMethodTypes(text.data(), &frame, types, offsets, 16);
  for (int i = 0; i < n && i < 16; i++)
    if (types[i] < text.data() || types[i] >= text.data() + size) __builtin_trap();
  return 0;
}
