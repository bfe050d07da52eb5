// The grammar-driven parser over arbitrary text. Even first bytes: the rest
// is a strings file. Odd first bytes: the rest is a grammar, a zero byte,
// and a text parsed with the grammar's first rule.
#include <stdint.h>
#include <string.h>

#include "ondrel/data/fuzz/PListFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  plistfuzz::Pool pool;
  const char *rest = reinterpret_cast<const char *>(data + 1);
  unsigned n = unsigned(size - 1);
  if ((data[0] & 1) == 0) {
    plistfuzz::without_raise([&] {
      id table = kr::propertyListFromStringsFileFormat(KRStringWithCStringLength(rest, n));
      plistfuzz::require(kr::isKindOfClass_(table, KR_CLASS(KRDictionary)), "a strings file gives a dictionary");
    });
    return 0;
  }
  const char *zero = static_cast<const char *>(memchr(rest, 0, n));
  unsigned grammarLength = zero ? unsigned(zero - rest) : n;
  unsigned textStart = zero ? grammarLength + 1 : n;
  plistfuzz::without_raise([&] {
    id grammar = kr::parseGrammarFrom_(KR_CLASS(_KRPListParser), KRStringWithCStringLength(rest, grammarLength));
    id first = kr::lastObject(kr::allKeys(grammar));
    if (!first) return;
    id text = KRStringWithCStringLength(rest + textStart, n - textStart);
    id parser = kr::autorelease(kr::initWithGrammar_fromString_(kr::alloc(KR_CLASS(_KRPListParser)), grammar, text));
    kr::parse_(parser, first);
  });
  return 0;
}
