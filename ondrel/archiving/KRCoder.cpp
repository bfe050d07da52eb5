// The abstract coder: five primitives, everything else built on them; and
// the two archiver hooks every object answers.
#include <stdarg.h>

#include "ondrel/archiving/KRArchiver.h"
#include "ondrel/archiving/KRArchiverTypes.h"
#include "ondrel/data/KRSerialization.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRZone.h"

namespace {

void Coder_encodeValue(KRCoder *self, SEL cmd, const char *, const void *) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRCoder));
}
void Coder_decodeValue(KRCoder *self, SEL cmd, const char *, void *) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRCoder));
}
void Coder_encodeDataObject(KRCoder *self, SEL cmd, id) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRCoder));
}
id Coder_decodeDataObject(KRCoder *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRCoder));
  return nil;
}
unsigned Coder_versionForClassName(KRCoder *self, SEL cmd, id) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRCoder));
  return 0;
}

void Coder_encodeObject(KRCoder *self, SEL, id object) { kr::encodeValueOfObjCType_at_(self, "@", &object); }
// Bycopy, root and conditional objects are plain objects to a simple coder.
void Coder_encodeObjectVariant(KRCoder *self, SEL, id object) { kr::encodeObject_(self, object); }

// Each type of the string with the next address.
template <class Each> void for_each_type(const char *types, va_list addresses, Each each) {
  const char *p = types;
  while (*p) {
    const char *start = p;
    kr_archiver::layout_of(p, &p);
    char one[256];
    unsigned n = unsigned(p - start);
    if (n >= sizeof one) kr_archiver::type_descriptor_error(*start, "unknown type descriptor");
    __builtin_memcpy(one, start, n);
    one[n] = 0;
    each(one, va_arg(addresses, void *));
  }
}

void Coder_encodeValues(KRCoder *self, SEL, const char *types, ...) {
  va_list ap;
  va_start(ap, types);
  for_each_type(types, ap, [&](const char *type, void *at) { kr::encodeValueOfObjCType_at_(self, type, at); });
  va_end(ap);
}
void Coder_decodeValues(KRCoder *self, SEL, const char *types, ...) {
  va_list ap;
  va_start(ap, types);
  for_each_type(types, ap, [&](const char *type, void *at) { kr::decodeValueOfObjCType_at_(self, type, at); });
  va_end(ap);
}

void Coder_encodeArray(KRCoder *, SEL, const char *, unsigned, const void *) {
  KRRaise(KRGenericException, KRSTR("NYI -[KRCoder encodeArrayOfObjCType:count:at:]"));
}
void Coder_decodeArray(KRCoder *, SEL, const char *, unsigned, void *) {
  KRRaise(KRGenericException, KRSTR("NYI -[KRCoder decodeArrayOfObjCType:count:at:]"));
}

id Coder_decodeObject(KRCoder *self, SEL) {
  id object = nil;
  kr::decodeValueOfObjCType_at_(self, "@", &object);
  return kr::autorelease(object);
}

void Coder_encodePropertyList(KRCoder *self, SEL, id plist) {
  kr::encodeDataObject_(self, kr::serializePList_(KR_CLASS(KRSerializer), plist));
}
id Coder_decodePropertyList(KRCoder *self, SEL) {
  return kr::deserializePListFromData_mutableContainers_(KR_CLASS(KRDeserializer), kr::decodeDataObject(self), BOOL(NO));
}

void Coder_setObjectZone(KRCoder *, SEL, void *) {}
void *Coder_objectZone(KRCoder *, SEL) { return KRDefaultMallocZone(); }
unsigned Coder_systemVersion(KRCoder *, SEL) { return 1000; }

Class Object_classForArchiver(id self, SEL) { return kr::classForCoder(self); }
id Object_replacementObjectForArchiver(id self, SEL, id archiver) { return kr::replacementObjectForCoder_(self, archiver); }

}  // namespace

KR_DEFINE_CLASS(KRCoder, KRObject,
    KR_METHOD("encodeValueOfObjCType:at:", Coder_encodeValue),
    KR_METHOD("decodeValueOfObjCType:at:", Coder_decodeValue),
    KR_METHOD("encodeDataObject:", Coder_encodeDataObject),
    KR_METHOD("decodeDataObject", Coder_decodeDataObject),
    KR_METHOD("versionForClassName:", Coder_versionForClassName),
    KR_METHOD("encodeObject:", Coder_encodeObject),
    KR_METHOD("encodeBycopyObject:", Coder_encodeObjectVariant),
    KR_METHOD("encodeRootObject:", Coder_encodeObjectVariant),
    KR_METHOD("encodeConditionalObject:", Coder_encodeObjectVariant),
    KR_METHOD("encodeValuesOfObjCTypes:", Coder_encodeValues),
    KR_METHOD("decodeValuesOfObjCTypes:", Coder_decodeValues),
    KR_METHOD("encodeArrayOfObjCType:count:at:", Coder_encodeArray),
    KR_METHOD("decodeArrayOfObjCType:count:at:", Coder_decodeArray),
    KR_METHOD("decodeObject", Coder_decodeObject),
    KR_METHOD("encodePropertyList:", Coder_encodePropertyList),
    KR_METHOD("decodePropertyList", Coder_decodePropertyList),
    KR_METHOD("setObjectZone:", Coder_setObjectZone),
    KR_METHOD("objectZone", Coder_objectZone),
    KR_METHOD("systemVersion", Coder_systemVersion));

KR_DEFINE_CATEGORY(KRObject, KRArchiverHooks,
    KR_METHOD("classForArchiver", Object_classForArchiver),
    KR_METHOD("replacementObjectForArchiver:", Object_replacementObjectForArchiver));
