// libFuzzer target over _KRSizeAndAlign and the bitfield layout: any bytes
// as a type string. Every call either raises or answers, and the pointer
// never moves past the string's end.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "ondrel/Ondrel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t n) {
  std::string type(reinterpret_cast<const char *>(bytes), n);
  const char *start = type.c_str(), *end = start + strlen(start);
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  for (int asked = 0; asked < 2; asked++) {
    KR_DURING
      const char *t = start;
      unsigned size = 0, align = 0;
      _KRSizeAndAlign(&t, asked ? &size : nullptr, asked ? &align : nullptr);
      if (t < start || t > end) abort();
      if (align > 8) abort();
      unsigned bitAlign = 0;
      if (*start == 'b') {
        const char *b = start;
        getBitfieldSizeAndAdvance(&b, &bitAlign, unsigned(n));
        if (b < start || b > end) abort();
      }
    KR_HANDLER
    KR_ENDHANDLER
  }
  kr::release(pool);
  return 0;
}
