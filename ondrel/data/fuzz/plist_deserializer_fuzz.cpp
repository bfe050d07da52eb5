// The deserializer over arbitrary bytes, with immutable and with mutable
// containers: a tree or a raised refusal, never a crash or a huge
// allocation; a tree that is read serializes back to an equal one.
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
    // What was read serializes and reads back equal. Keys that are not
    // strings (the form allows any element) may make the dictionaries'
    // comparison raise; that is the dictionaries' refusal, not a failure.
    bool equal = true;
    bool compared = plistfuzz::without_raise([&] {
      id again = kr::serializePList_(KR_CLASS(KRSerializer), tree);
      id back = kr::deserializePListFromData_mutableContainers_(KR_CLASS(KRDeserializer), again, NO);
      equal = kr::isEqual_(back, tree);
    });
    plistfuzz::require(!compared || equal, "a deserialized tree serializes back to an equal tree");
  }
  return 0;
}
