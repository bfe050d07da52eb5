// The transport form of invocations: the request (selector, types and the
// arguments a method reads) and the reply (the result and what the method
// wrote through pointer arguments), written through a coder's
// -encodeValueOfObjCType:at: and read back with -decodeValueOfObjCType:at:.
// The coder is expected to read a value written as "*" back as a selector
// (":") or an interned string ("%"), as a remote-message transport does.
#include <string.h>

#include "ondrel/archiving/KRInvocationPrivate.h"
#include "ondrel/collections/KRArray.h"
#include "ondrel/data/KRRuntimeUtilities.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"

using namespace kr_invocation;

namespace {

KR_MESSAGE(void, encodeValueOfObjCType_at_, const char *, const void *);
KR_MESSAGE(void, decodeValueOfObjCType_at_, const char *, void *);
KR_MESSAGE(void, setObjectBeingDecoded_, id);

// An argument's qualifiers and the type after them.
struct Qualified {
  const char *type;
  bool in = false, out = false, inout = false, bycopy = false, constant = false;
};

Qualified qualified(const char *type) {
  Qualified q;
  for (;; type++) {
    switch (*type) {
      case 'n': q.in = true; continue;
      case 'o': q.out = true; continue;
      case 'N': q.inout = true; continue;
      case 'O': q.bycopy = true; continue;
      case 'r': q.constant = true; continue;
      case 'V': continue;
    }
    break;
  }
  q.type = type;
  return q;
}

// Size of what a pointer type points at; 0 when it has none.
unsigned pointee_size(const char *pointerType) {
  const char *t = pointerType + 1;
  unsigned size = 0;
  _KRSizeAndAlign(&t, &size, nullptr);
  return size;
}

// The object a decoded value holds, if it is an object or points at one.
id *decoded_object(const char *type, char *slot) {
  if (*type == '@') return reinterpret_cast<id *>(slot);
  if (*type == '^') {
    const char *to = type + 1;
    if (*to == 'O') to++;
    if (*to == '@') {
      id *p;
      memcpy(&p, slot, 4);
      return p;
    }
  }
  return nullptr;
}

void autorelease_decoded(const char *type, char *slot) {
  id *object = decoded_object(type, slot);
  if (object && *object) kr::autorelease(*object);
}

void KRInvocation_encodeWithCoder(KRInvocation *self, SEL, id coder) {
  KRMethodSignature *sig = self->signature;
  unsigned nargs = unsigned(sig->nargs);
  SEL sel;
  memcpy(&sel, self->argumentFrame + 4, 4);
  const char *name = sel ? sel_getName(sel) : nullptr;
  const char *types = sig->types;
  int kind = self->returnValue.type;
  if (enableLogging > 0) KRLog(KRSTR("encodeMethodParams:onto: type=%s nargs %d\n"), types, sig->nargs);
  encodeValueOfObjCType_at_(coder, "I", &nargs);
  encodeValueOfObjCType_at_(coder, "*", &name);
  encodeValueOfObjCType_at_(coder, "*", &types);
  encodeValueOfObjCType_at_(coder, "i", &kind);
  for (int i = 2; i < sig->nargs; i++) {
    const KRArgumentInfo &info = sig->parmInfoP[i];
    if (info.offset == 0)
      KRRaise(KRInternalInconsistencyException, KRSTR("%s cannot extract %d argument for type desc %s\n"),
              "encodeMethodParams:onto:", i, types);
    Qualified q = qualified(info.type);
    if ((q.out || q.inout) && *q.type != '^')
      KRRaise(KRInternalInconsistencyException, KRSTR("bad out parameter (not a pointer) %s\n"), info.type);
    if (q.out) continue;
    char *slot = self->argumentFrame + info.offset;
    if (enableLogging > 0) {
      unsigned word;
      memcpy(&word, slot, 4);
      KRLog(KRSTR("encodeMethodParams:onto: type=%s value=0x%x\n"), q.type, word);
    }
    encodeValueOfObjCType_at_(coder, q.type, slot);
  }
}

id KRInvocation_initWithCoder(KRInvocation *self, SEL, id coder) {
  KR_DURING
    unsigned nargs = 0;
    SEL sel = nullptr;
    const char *types = nullptr;
    decodeValueOfObjCType_at_(coder, "I", &nargs);
    decodeValueOfObjCType_at_(coder, ":", &sel);
    decodeValueOfObjCType_at_(coder, "%", &types);
    if (!sel || !types)
      KRRaise(KRInternalInconsistencyException, KRSTR("*** invocation without %s\n"), sel ? "types" : "selector");
    self->signature = static_cast<KRMethodSignature *>(
        kr::retain(kr::signatureWithObjCTypes_(KR_CLASS(KRMethodSignature), types)));
    KRMethodSignature *sig = self->signature;
    if (nargs != unsigned(sig->nargs))
      KRRaise(KRInternalInconsistencyException, KRSTR("%s incompatible method params: nargs %d want %d\n"),
              sel_getName(sel), int(nargs), sig->nargs);
    self->container = kr::init(kr::allocWithZone_(KR_CLASS(KRMutableArray), kr::zone(coder)));
    int kind = 0;
    decodeValueOfObjCType_at_(coder, "i", &kind);
    if (kind != return_kind(types))
      KRRaise(KRInternalInconsistencyException, KRSTR("*** return type '%c' does not match method types %s\n"),
              kind, types);
    self->returnValue.type = kind;
    if (kind == '{') self->returnValue.value.pointerValue = keep_buffer(self, sig->returnValueLength);
    self->argumentFrame =
        static_cast<char *>(KRZoneCalloc(static_cast<KRZone *>(kr::zone(coder)), 1, sig->sizeofParams));
    memcpy(self->argumentFrame + 4, &sel, 4);
    for (int i = 2; i < sig->nargs; i++) {
      const KRArgumentInfo &info = sig->parmInfoP[i];
      Qualified q = qualified(info.type);
      if ((q.out || q.inout) && *q.type != '^')
        KRRaise(KRInternalInconsistencyException, KRSTR("bad type of parameter: %s\n"), info.type);
      char *slot = self->argumentFrame + info.offset;
      if (*q.type == '^') {
        unsigned size = pointee_size(q.type);
        if (size == 0) KRRaise(KRInternalInconsistencyException, KRSTR("bad size for type %s\n"), q.type);
        void *buffer = keep_buffer(self, size);
        memcpy(slot, &buffer, 4);
      }
      if (q.out) continue;
      decodeValueOfObjCType_at_(coder, q.type, slot);
      autorelease_decoded(q.type, slot);
      if (enableLogging > 0) KRLog(KRSTR("[KRInvocation initWithCoder: decoded argument type=%s"), q.type);
    }
  KR_HANDLER
    // What was read so far belongs to this invocation and goes with it.
    kr::release(self);
    reraise(localException, localErrorCode, localErrorData1, localErrorData2);
  KR_ENDHANDLER
  return self;
}

void KRInvocation_encodeMethodRetWith(KRInvocation *self, SEL, id coder) {
  KRMethodSignature *sig = self->signature;
  if (self->returnValue.type != 'v') encodeValueOfObjCType_at_(coder, sig->types, return_storage(self));
  for (int i = 2; i < sig->nargs; i++) {
    const KRArgumentInfo &info = sig->parmInfoP[i];
    Qualified q = qualified(info.type);
    if (*q.type != '^') {
      if (q.out || q.inout)
        KRRaise(KRInternalInconsistencyException, KRSTR("bad out/inout parameter type: %s\n"), info.type);
      continue;
    }
    if (q.in || q.constant) continue;
    encodeValueOfObjCType_at_(coder, q.type, self->argumentFrame + info.offset);
  }
}

void KRInvocation_decodeMethodRetWith(KRInvocation *self, SEL, id coder) {
  KRMethodSignature *sig = self->signature;
  KRReturnValue &rv = self->returnValue;
  const char *returnType = qualified(sig->types).type;
  setObjectBeingDecoded_(coder, self);
  if (enableLogging > 0) KRLog(KRSTR("decodeMethodRet type '%c' location %x"), rv.type, return_storage(self));
  switch (rv.type) {
    case '{':
      decodeValueOfObjCType_at_(coder, sig->types, rv.value.pointerValue);
      break;
    case '^': {
      unsigned size = *returnType == '^' ? pointee_size(returnType) : 0;
      if (size == 0) KRRaise(KRInternalInconsistencyException, KRSTR("can't determine size of %s\n"), sig->types);
      rv.value.pointerValue = keep_buffer(self, size);
      decodeValueOfObjCType_at_(coder, sig->types, &rv.value);
      break;
    }
    case '@': {
      id old = rv.value.objectValue;
      rv.value.objectValue = nil;
      // A decoded object comes owned: that reference is the invocation's.
      decodeValueOfObjCType_at_(coder, sig->types, &rv.value);
      kr::autorelease(old);
      break;
    }
    case ':': case 'c': case 'd': case 'f': case 'l': case 'q': case 's':
      decodeValueOfObjCType_at_(coder, sig->types, &rv.value);
      break;
    case 'v':
      break;
    default:
      KRRaise(KRInternalInconsistencyException, KRSTR("unknown return type '%c'"), rv.type);
  }
  for (int i = 2; i < sig->nargs; i++) {
    const char *t = sig->parmInfoP[i].type;
    while (*t == 'N' || *t == 'O' || *t == 'o') t++;
    if (*t != '^') continue;
    char *slot = self->argumentFrame + sig->parmInfoP[i].offset;
    decodeValueOfObjCType_at_(coder, t, slot);
    autorelease_decoded(t, slot);
  }
  if (enableLogging > 0)
    KRLog(KRSTR("decodeReturn type '%c' value %x"), rv.type, first_word(rv, sig->returnValueLength));
}

}  // namespace

KR_DEFINE_CATEGORY(KRInvocation, KRTransport,
    KR_METHOD("encodeWithCoder:", KRInvocation_encodeWithCoder),
    KR_METHOD("initWithCoder:", KRInvocation_initWithCoder),
    KR_METHOD("encodeMethodRetWith:", KRInvocation_encodeMethodRetWith),
    KR_METHOD("decodeMethodRetWith:", KRInvocation_decodeMethodRetWith));
