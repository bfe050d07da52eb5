// 8-bit strings holding their bytes in a heap buffer they own, and literal
// strings, whose three words live in static data and are never freed.
#include <stdlib.h>
#include <string.h>

#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"

namespace {

unsigned Simple_length(KRSimpleCString *self, SEL) { return self->numBytes; }
unichar Simple_characterAtIndex(KRSimpleCString *self, SEL _cmd, unsigned index) {
  if (index >= self->numBytes)
    KRRaise(KRRangeException, KRSTR("%s %s: Out of bounds"), self->isa->name, sel_getName(_cmd));
  return static_cast<unsigned char>(self->bytes[index]);
}
const char *Simple_cString(KRSimpleCString *self, SEL) { return self->bytes; }
unsigned Simple_cStringLength(KRSimpleCString *self, SEL) { return self->numBytes; }
BOOL Simple_isEqualToString(KRSimpleCString *self, SEL _cmd, id other) {
  if (other && kr::isKindOfClass_(other, KR_CLASS(KRSimpleCString))) {
    auto *o = static_cast<KRSimpleCString *>(other);
    return o->numBytes == self->numBytes && memcmp(o->bytes, self->bytes, self->numBytes) == 0;
  }
  objc_super s = {self, KR_CLASS(KRSimpleCString)};
  return objc_msgSendSuper<BOOL>(&s, _cmd, other);
}
void Simple_dealloc(KRSimpleCString *self, SEL) {
  free(self->bytes);
  objc_super s = {self, KR_CLASS(KRSimpleCString)};
  kr::dealloc.super(&s);
}

id Constant_self(KRConstantString *self, SEL) { return self; }
void Constant_release(KRConstantString *, SEL) {}
unsigned Constant_retainCount(KRConstantString *, SEL) { return 4294967295u; }
id Constant_copyWithZone(KRConstantString *self, SEL, void *) { return self; }
void Constant_dealloc(KRConstantString *self, SEL) { KRLog(KRSTR("*** dealloc called for %s"), self->isa->name); }
id Constant_initWithCharactersNoCopy(KRConstantString *self, SEL _cmd, const unichar *, unsigned) {
  kr::doesNotRecognizeSelector_(self, _cmd);
  return nil;
}

}  // namespace

KR_DEFINE_CLASS(KRSimpleCString, KRString,
    KR_METHOD("length", Simple_length),
    KR_METHOD("characterAtIndex:", Simple_characterAtIndex),
    KR_METHOD("cString", Simple_cString),
    KR_METHOD("cStringLength", Simple_cStringLength),
    KR_METHOD("isEqualToString:", Simple_isEqualToString),
    KR_METHOD("dealloc", Simple_dealloc));

KR_DEFINE_CLASS(KRConstantString, KRSimpleCString,
    KR_METHOD("retain", Constant_self),
    KR_METHOD("autorelease", Constant_self),
    KR_METHOD("release", Constant_release),
    KR_METHOD("retainCount", Constant_retainCount),
    KR_METHOD("copy", Constant_self),
    KR_METHOD("copyWithZone:", Constant_copyWithZone),
    KR_METHOD("dealloc", Constant_dealloc),
    KR_METHOD("initWithCharactersNoCopy:length:", Constant_initWithCharactersNoCopy));

extern "C" {

id _KRNewStringWithCStringLength(const char *bytes, unsigned length) {
  auto *s = static_cast<KRSimpleCString *>(KRAllocateObject(KR_CLASS(KRSimpleCString), 0, nullptr));
  s->bytes = static_cast<char *>(malloc(size_t(length) + 1));
  if (length) memcpy(s->bytes, bytes, length);
  s->bytes[length] = '\0';
  s->numBytes = length;
  return s;
}

id KRStringWithCStringLength(const char *bytes, unsigned length) {
  return kr::autorelease(_KRNewStringWithCStringLength(bytes, length));
}

id KRStringWithCString(const char *text) { return KRStringWithCStringLength(text, unsigned(strlen(text))); }

}  // extern "C"
