// Literal strings: three words {class, bytes, numBytes} in static data,
// never allocated, counted or freed. Everything else is the 8-bit string's.
#include "ondrel/runtime/KRLog.h"
#include "ondrel/strings/KRStringPrivate.h"

using namespace kr_strings;

namespace {

id Constant_self(KRConstantString *self, SEL) { return self; }
void Constant_release(KRConstantString *, SEL) {}
unsigned Constant_retainCount(KRConstantString *, SEL) { return 4294967295u; }
id Constant_copyWithZone(KRConstantString *self, SEL, void *) { return self; }
void Constant_dealloc(KRConstantString *self, SEL) { KRLog(KRSTR("*** dealloc called for %s"), self->isa->name); }
id Constant_initWithCharactersNoCopy(KRConstantString *self, SEL cmd, unichar *, unsigned) {
  kr::doesNotRecognizeSelector_(self, cmd);
  return nil;
}
// The literal's own bytes are its C string unless the default C-string
// encoding differs and the text is not ASCII.
const char *Constant_cString(KRConstantString *self, SEL cmd) {
  if (storage_bytes_are_c_string(self->bytes, self->numBytes)) return self->bytes;
  objc_super s = {self, KR_CLASS(KRConstantString)};
  return objc_msgSendSuper<const char *>(&s, cmd);
}

}  // namespace

KR_DEFINE_CLASS(KRConstantString, KRSimpleCString,
    KR_METHOD("retain", Constant_self),
    KR_METHOD("autorelease", Constant_self),
    KR_METHOD("release", Constant_release),
    KR_METHOD("retainCount", Constant_retainCount),
    KR_METHOD("copy", Constant_self),
    KR_METHOD("copyWithZone:", Constant_copyWithZone),
    KR_METHOD("dealloc", Constant_dealloc),
    KR_METHOD("cString", Constant_cString),
    KR_METHOD("initWithCharactersNoCopy:length:", Constant_initWithCharactersNoCopy));

// The class whose record older literal strings would take over; it adds
// nothing of its own.
KR_DEFINE_CLASS(KRMethodsForConstantString, KRConstantString);
