// Strings and data objects: a string's bytes in an encoding as a data
// object, and a string made from a data object's bytes.
#include "ondrel/data/KRData.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"

namespace {

// One allocation for the worst case, trimmed to what was written.
id String_dataUsingEncodingLossy(KRString *self, SEL, KRStringEncoding encoding, BOOL lossy) {
  unsigned n = kr::length(self);
  uint64_t capacity = 0;
  if (!KRMaximumBytesForEncoding(encoding, n, &capacity)) {
    KRLog(KRSTR("Unknown encoding %d"), int(encoding));
    return nil;
  }
  if (capacity > 0x7FFFFFFEu) return nil;
  id data = kr::initWithLength_(kr::alloc(KR_CLASS(KRMutableData)), unsigned(capacity));
  unsigned filled = 0;
  if (!kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
          self, kr::mutableBytes(data), unsigned(capacity), &filled, encoding, lossy, KRMakeRange(0, n),
          static_cast<KRRange *>(nullptr))) {
    kr::release(data);
    return nil;
  }
  kr::setLength_(data, filled);
  return kr::autorelease(data);
}
id String_dataUsingEncoding(KRString *self, SEL, KRStringEncoding encoding) {
  return kr::dataUsingEncoding_allowLossyConversion_(self, encoding, NO);
}

// The placeholder's -initWithBytes:length:encoding: picks the class.
id String_initWithDataEncoding(KRString *self, SEL, id data, KRStringEncoding encoding) {
  return kr::initWithBytes_length_encoding_(self, kr::bytes(data), kr::length(data), encoding);
}

}  // namespace

KR_DEFINE_CATEGORY(KRString, KRStringDataConversion,
    KR_METHOD("dataUsingEncoding:allowLossyConversion:", String_dataUsingEncodingLossy),
    KR_METHOD("dataUsingEncoding:", String_dataUsingEncoding),
    KR_METHOD("initWithData:encoding:", String_initWithDataEncoding));
