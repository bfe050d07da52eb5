// libFuzzer target over set dictionaries: the input is property-list text.
// A dictionary that is accepted must give a record whose members are those
// its bitmap holds, in either form; anything else must be refused cleanly.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ondrel/Ondrel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("ONDREL_ROOT", KR_FUZZ_RESOURCE_ROOT, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  id text = KRStringWithCStringLength(reinterpret_cast<const char *>(data), unsigned(size));
  id tree = nil;
  KR_DURING
    tree = kr::propertyList(text);
  KR_HANDLER
    tree = nil;
  KR_ENDHANDLER
  if (KRSetStruct *s = KRMakeSetFromDictionary(tree)) {
    if (s->type != 1 || s->nsingles < 0 || s->nranges < 0) abort();
    unsigned char *bits = KRMakeSetBitmapFromSet(s);
    id general = kr::characterSetWithBitmapRepresentation_(
        KR_CLASS(KRCharacterSet), kr::dataWithBytes_length_(KR_CLASS(KRData), bits, 8192u));
    kr::makeCharacterSetCompact(general);
    for (unsigned c = 0; c < 65536; c += 7)
      if (bool(kr::characterIsMember_(general, unichar(c))) != bool((bits[c >> 3] >> (c & 7)) & 1)) abort();
    KRZoneFree(KRCharSetZone(), bits);
    KRZoneFree(KRCharSetZone(), s);
  }
  kr::release(pool);
  return 0;
}
