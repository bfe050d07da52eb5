// libFuzzer target over the unarchiver: the input is an archive, unarchived
// inside a protected region; a refusal is an exception, never a crash or a
// read outside the input. Classes the archive may name are the library's
// own (collections, data, values, numbers, exceptions).
#include <stdint.h>

#include "ondrel/Ondrel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  id data = kr::dataWithBytes_length_(KR_CLASS(KRData), bytes, unsigned(size));
  KR_DURING
    id root = kr::unarchiveObjectWithData_(KR_CLASS(KRUnarchiver), data);
    if (root) kr::description(root);
  KR_HANDLER
  KR_ENDHANDLER
  kr::release(pool);
  return 0;
}
