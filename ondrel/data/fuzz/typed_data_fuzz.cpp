// libFuzzer target over typed-data deserialization: the input is a type
// string, a zero byte, then the serialized bytes. The value is read into
// storage of the type's size (and pointed-to storage for a pointer type),
// then written back out.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "ondrel/Ondrel.h"

// A context that reads an object as a 4-byte integer and answers nil.
struct FuzzContext : KRObject {};
KR_DECLARE_CLASS(FuzzContext);
namespace {
void Context_deserialize(FuzzContext *, SEL, id *slot, const char *, id data, unsigned *cursor) {
  kr::deserializeIntAtCursor_(data, cursor);
  *slot = nil;
}
void Context_serialize(FuzzContext *, SEL, id *, const char *, id data) { kr::serializeInt_(data, 0); }
void Context_retain(FuzzContext *, SEL, id) {}
}  // namespace
KR_DEFINE_CLASS(FuzzContext, KRObject,
    KR_METHOD("deserializeObjectAt:ofObjCType:fromData:atCursor:", Context_deserialize),
    KR_METHOD("serializeObjectAt:ofObjCType:intoData:", Context_serialize),
    KR_METHOD("retainCStringContainer:", Context_retain));

namespace {

constexpr unsigned kLargestValue = 1 << 16;

// The size of the one type at `type`, or false when it has none we can
// make storage for.
bool size_of(const char *type, unsigned *size) {
  bool ok = true;
  KR_DURING
    const char *t = type;
    _KRSizeAndAlign(&t, size, nullptr);
  KR_HANDLER
    ok = false;
  KR_ENDHANDLER
  return ok && *size <= kLargestValue;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t n) {
  const uint8_t *zero = static_cast<const uint8_t *>(memchr(bytes, 0, n < 512 ? n : 512));
  if (!zero) return 0;
  std::string type(reinterpret_cast<const char *>(bytes), zero - bytes);
  unsigned size = 0;
  if (!size_of(type.c_str(), &size)) return 0;
  std::vector<char> value(size + 8, 0), pointee;
  const char *t = type.c_str();
  while (kr_types::is_qualifier(*t)) t++;
  if (*t == '^') {
    unsigned inner = 0;
    if (!size_of(t + 1, &inner)) return 0;
    pointee.assign(inner + 8, 0);
    char *target = pointee.data();
    memcpy(value.data(), &target, 4);
  }
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  static id context = kr::new_(KR_CLASS(FuzzContext));
  id data = kr::dataWithBytes_length_(KR_CLASS(KRData), zero + 1, unsigned(n - (zero + 1 - bytes)));
  unsigned cursor = 0;
  bool read = true;
  KR_DURING
    kr::deserializeDataAt_ofObjCType_atCursor_context_(data, value.data(), type.c_str(), &cursor, context);
  KR_HANDLER
    read = false;
    if (cursor != 0) abort();  // a failed read must leave the cursor alone
  KR_ENDHANDLER
  if (read) {
    if (cursor > kr::length(data)) abort();
    id out = kr::dataWithCapacity_(KR_CLASS(KRMutableData), 0u);
    KR_DURING
      kr::serializeDataAt_ofObjCType_context_(out, value.data(), type.c_str(), context);
    KR_HANDLER
    KR_ENDHANDLER
  }
  kr::release(pool);
  return 0;
}
