// libFuzzer target over method signatures made from any bytes as a type
// string: every string either raises or gives a signature whose arguments
// lie inside its frame, and an invocation of it can be made and filled.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ondrel/Ondrel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t n) {
  std::string types(reinterpret_cast<const char *>(bytes), n);
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  KR_DURING
    KRMethodSignature *sig = static_cast<KRMethodSignature *>(
        kr::signatureWithObjCTypes_(KR_CLASS(KRMethodSignature), types.c_str()));
    if (sig->nargs < 2 || sig->sizeofParams < 8) abort();
    unsigned end = 0;
    for (int i = 0; i < sig->nargs; i++) {
      const KRArgumentInfo &info = sig->parmInfoP[i];
      if (info.offset < 0 || info.size <= 0 || unsigned(info.offset) != end) abort();
      end += (unsigned(info.size) + 3) & ~3u;
    }
    if (end != sig->sizeofParams) abort();
    // Frames of reasonable size are filled through an invocation.
    if (sig->sizeofParams <= 4096) {
      id inv = kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation), sig);
      std::vector<char> value(sig->sizeofParams, 0x5a);
      for (int i = 2; i < sig->nargs; i++) kr::setArgumentAtIndex_to_(inv, i, value.data());
    }
  KR_HANDLER
  KR_ENDHANDLER
  kr::release(pool);
  return 0;
}
