// The deserializer over arbitrary bytes, with immutable and with mutable
// containers: a tree or a raised refusal, never a crash or a huge
// allocation.
#include <stdint.h>

#include "ondrel/data/fuzz/PListFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  plistfuzz::Pool pool;
  id bytes = kr::dataWithBytes_length_(KR_CLASS(KRData), data, unsigned(size));
  for (BOOL mutableContainers : {NO, YES}) {
    id tree = nil;
    bool ok = plistfuzz::without_raise(
        [&] { tree = kr::deserializePListFromData_mutableContainers_(KR_CLASS(KRDeserializer), bytes, mutableContainers); });
    if (!ok || !tree) continue;
    // What was read serializes and reads back equal.
    id again = kr::serializePList_(KR_CLASS(KRSerializer), tree);
    id back = kr::deserializePListFromData_mutableContainers_(KR_CLASS(KRDeserializer), again, NO);
    plistfuzz::require(kr::isEqual_(back, tree), "a deserialized tree serializes back to an equal tree");
  }
  return 0;
}
