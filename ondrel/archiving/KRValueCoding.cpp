// How data objects, values, numbers and strings write themselves into a
// coder and read themselves back. Values and numbers all archive as
// KRValueDecoder, which turns the archived type and bytes back into the
// fitting concrete object.
#include <string.h>

#include <vector>

#include "ondrel/archiving/KRArchiver.h"
#include "ondrel/archiving/KRArchiverTypes.h"
#include "ondrel/collections/KRValue.h"
#include "ondrel/data/KRRuntimeUtilities.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRZone.h"
#include "ondrel/strings/KRString.h"

namespace {

// ---------------------------------------------------------------- data

void Data_encode(id self, SEL, id coder) { kr::encodeDataObject_(coder, self); }
// The decoded data stands in for the receiver, which was never initialised.
id Data_initWithCoder(id self, SEL, id coder) {
  // The retain comes before the receiver goes, so the caller gets an object it owns, as from any
  // init method.
  id data = kr::retain(kr::decodeDataObject(coder));
  kr::dealloc(self);
  return data;
}

// -------------------------------------------------------------- values

unsigned size_of_type(const char *type) {
  // The call may move the type pointer on as it parses; only this function's own copy moves, so
  // the caller still holds the start of the string.
  unsigned size = 0, align = 0;
  _KRSizeAndAlign(&type, &size, &align);
  return size;
}

// Room for one value: on the stack for the usual small ones.
struct ValueBuffer {
  // Rounds the size up to four and adds four spare bytes: a 5-byte value asks for 8 + 4 = 12, a
  // 60-byte one for exactly 64 and stays in small, a 61-byte one for 68 and goes to the heap.
  // Either way the room starts zeroed.
  explicit ValueBuffer(const char *type) {
    unsigned n = kr_archiver::round_up(size_of_type(type), 4) + 4;
    if (n > sizeof small) large.resize(n);
    bytes = n > sizeof small ? large.data() : small;
  }
  char small[64] = {};
  std::vector<char> large;
  // Points into this very object when small is used, so a copied ValueBuffer would still point at
  // the original's bytes.
  char *bytes;
};

// Writes the type string first and the value under that type second. Decoder_initWithCoder needs
// the type before it can size its buffer, so the two must keep the same order.
void Value_encode(id self, SEL, id coder) {
  const char *type = kr::objCType(self);
  kr::encodeValueOfObjCType_at_(coder, "*", &type);
  ValueBuffer value(type);
  kr::getValue_(self, value.bytes);
  kr::encodeValueOfObjCType_at_(coder, type, value.bytes);
}

// Copies by bytes because the buffer is plain char storage; it must hold at least sizeof(T) bytes.
template <class T> T stored(const char *buffer) {
  T v;
  memcpy(&v, buffer, sizeof v);
  return v;
}

// Chooses by the first character alone, which is enough because the caller has checked that the
// string is one single type. The result is owned by the caller.
id number_or_value(const char *type, const char *v, KRZone *zone) {
  auto make = [](Class cls) { return kr::alloc(cls); };
  switch (*type) {
    case 'c': return kr::initWithchar_(make(KR_CLASS(KRcharNumber)), stored<char>(v));
    case 'C': return kr::initWithunsignedChar_(make(KR_CLASS(KRunsignedCharNumber)), stored<unsigned char>(v));
    case 's': return kr::initWithshort_(make(KR_CLASS(KRshortNumber)), stored<short>(v));
    case 'S': return kr::initWithunsignedShort_(make(KR_CLASS(KRunsignedShortNumber)), stored<unsigned short>(v));
    // The long codes share the int classes, so a value archived as 'l' comes back as a
    // KRintNumber.
    case 'i': case 'l': return kr::initWithint_(make(KR_CLASS(KRintNumber)), stored<int>(v));
    case 'I': case 'L': return kr::initWithunsignedInt_(make(KR_CLASS(KRunsignedIntNumber)), stored<unsigned>(v));
    case 'q': return kr::initWithlongLong_(make(KR_CLASS(KRlongLongNumber)), stored<long long>(v));
    case 'Q':
      return kr::initWithunsignedLongLong_(make(KR_CLASS(KRunsignedLongLongNumber)), stored<unsigned long long>(v));
    case 'f': return kr::initWithfloat_(make(KR_CLASS(KRfloatNumber)), stored<float>(v));
    case 'd': return kr::initWithdouble_(make(KR_CLASS(KRdoubleNumber)), stored<double>(v));
  }
  // Anything else, such as a structure, keeps its full type string. Both v and type last only
  // until Decoder_initWithCoder returns.
  return kr::newWithValue_withObjCType_zone_(KR_CLASS(KRConcreteValue), v, type, zone);
}

id Decoder_initWithCoder(id self, SEL, id coder) {
  char *type = nullptr;
  kr::decodeValueOfObjCType_at_(coder, "*", &type);
  // Read while the receiver is still alive; it is released before the zone is used.
  KRZone *zone = static_cast<KRZone *>(kr::zone(self));
  // Frees the type string when the scope is left, after number_or_value has read it. The zone is
  // looked up from the pointer itself.
  struct TypeOwner {
    char *type;
    ~TypeOwner() {
      if (type) KRZoneFree(KRZoneFromPtr(type), type);
    }
  } owner{type};
  if (!type) KRRaise(KRArchiverArchiveInconsistency, KRSTR("*** archived value without a type"));
  kr_archiver::check_single_type(type);  // before the type is measured: only archivable types
  ValueBuffer value(type);
  kr::decodeValueOfObjCType_at_(coder, type, value.bytes);
  kr::release(self);
  return number_or_value(type, value.bytes, zone);
}

// ------------------------------------------------------------- strings

Class String_classForCoder(id, SEL) { return KR_CLASS(KRString); }
void String_encode(id self, SEL, id coder) { kr::encodePropertyList_(coder, self); }
// The decoded string stands in for the receiver (a placeholder).
id String_initWithCoder(id self, SEL, id coder) {
  // Retained before the placeholder is released, which hands the caller its own reference.
  id string = kr::retain(kr::decodePropertyList(coder));
  kr::release(self);
  return string;
}
// Here the receiver is kept and filled from the decoded string, instead of being replaced as in
// String_initWithCoder.
id MutableString_initWithCoder(id self, SEL, id coder) {
  return kr::initWithString_(self, kr::decodePropertyList(coder));
}

}  // namespace

KR_DEFINE_CATEGORY(KRData, KRDataArchiving,
    KR_METHOD("encodeWithCoder:", Data_encode),
    KR_METHOD("initWithCoder:", Data_initWithCoder));
KR_DEFINE_CATEGORY(KRValue, KRValueArchiving,
    KR_METHOD("encodeWithCoder:", Value_encode));
KR_DEFINE_CATEGORY(KRValueDecoder, KRValueDecoding,
    KR_METHOD("initWithCoder:", Decoder_initWithCoder));
KR_DEFINE_CATEGORY(KRString, KRStringArchiving,
    KR_METHOD("classForCoder", String_classForCoder),
    KR_METHOD("encodeWithCoder:", String_encode),
    KR_METHOD("initWithCoder:", String_initWithCoder));
KR_DEFINE_CATEGORY(KRMutableString, KRMutableStringArchiving,
    KR_METHOD("initWithCoder:", MutableString_initWithCoder));
