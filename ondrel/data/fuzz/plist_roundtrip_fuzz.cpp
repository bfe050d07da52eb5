// Writer -> reader round trips: whatever tree the fast reader makes of the
// input is written in the text form and read back equal by both readers,
// and serialized and deserialized equal.
#include <stdint.h>

#include "ondrel/data/fuzz/PListFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  plistfuzz::Pool pool;
  id tree = kr::autorelease(
      _KRNewPropertyListFromBytes(reinterpret_cast<const char *>(data), unsigned(size), nullptr, nullptr));
  if (!tree) return 0;
  id text = kr::stringRepresentation(tree);
  id back = kr::propertyList(text);
  plistfuzz::require(back != nil, "the written text reads back");
  plistfuzz::require(kr::isEqual_(back, tree), "the written text reads back as an equal tree");
  id entry = KRStringWithFormat(KRSTR("k = %@;"), text);
  bool parsed = plistfuzz::without_raise([&] {
    id other = kr::objectForKey_(kr::propertyListFromStringsFileFormat(entry), KRSTR("k"));
    plistfuzz::require(kr::isEqual_(other, tree), "the grammar-driven parser reads the same tree");
  });
  plistfuzz::require(parsed, "the grammar-driven parser reads the written text");
  id bytes = kr::serializePList_(KR_CLASS(KRSerializer), tree);
  id again = kr::deserializePListFromData_mutableContainers_(KR_CLASS(KRDeserializer), bytes, NO);
  plistfuzz::require(kr::isEqual_(again, tree), "the serialized tree reads back equal");
  return 0;
}
