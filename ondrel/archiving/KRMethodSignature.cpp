// Method signatures. A signature is made once per type string and never
// changes, so it may be shared between threads.
#include "ondrel/archiving/KRMethodSignature.h"

#include <string.h>

#include <vector>

#include "ondrel/data/KRRuntimeUtilities.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"
#include "platform/kx/KXHashTable.h"
#include "platform/objc/ObjCTypes.h"

namespace {

constexpr int kMaxNesting = 64;
// Where `bad` points when a type nests deeper than kMaxNesting.
const char kTooDeep = 0;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks that the one type at `t` consists of known codes and balanced
// brackets, so that its size is the size the frame needs. Answers the
// position after it, or null, with `*bad` at the offending character.
const char *check_type(const char *t, int depth, const char **bad);

const char *check_members(const char *t, char close, bool fields, int depth, const char **bad) {
  while (*t && *t != close) {
    if (fields && *t == 'b') {
      if (!is_digit(*++t)) return *bad = t, nullptr;
      while (is_digit(*t)) t++;
      continue;
    }
    t = check_type(t, depth + 1, bad);
    if (!t) return nullptr;
  }
  if (*t != close) return *bad = t, nullptr;
  return t + 1;
}

const char *check_type(const char *t, int depth, const char **bad) {
  if (depth > kMaxNesting) return *bad = &kTooDeep, nullptr;
  while (kr_types::is_qualifier(*t)) t++;
  const char *at = t;
  switch (*t++) {
    case 'c': case 'C': case '$': case 's': case 'S': case 'i': case 'I': case 'l': case 'L':
    case 'q': case 'Q': case 'f': case 'd': case '@': case '#': case ':': case '*': case '%':
      return t;
    case '^':
      // A pointer to a function or to nothing in particular.
      if (*t == '?' || *t == 'v') return depth + 1 > kMaxNesting ? (*bad = &kTooDeep, nullptr) : t + 1;
      return check_type(t, depth + 1, bad);
    case '[':
      if (!is_digit(*t)) return *bad = t, nullptr;
      while (is_digit(*t)) t++;
      t = check_type(t, depth + 1, bad);
      if (!t) return nullptr;
      if (*t != ']') return *bad = t, nullptr;
      return t + 1;
    case '{':
      while (*t && *t != '=' && *t != '}') t++;
      if (*t == '}') return t + 1;  // opaque: _KRSizeAndAlign reports it
      if (*t != '=') return *bad = t, nullptr;
      return check_members(t + 1, '}', true, depth, bad);
    case '(':
      return check_members(t, ')', false, depth, bad);
    default:
      return *bad = at, nullptr;
  }
}

[[noreturn]] void raise_unlayable(const char *types, const char *bad) {
  if (bad == &kTooDeep)
    KRRaise(KRInternalInconsistencyException, KRSTR("*** types nested too deeply in method types %s"), types);
  if (*bad)
    KRRaise(KRInternalInconsistencyException, KRSTR("*** unknown type encoding '%c' in method types %s"), *bad,
            types);
  KRRaise(KRInternalInconsistencyException, KRSTR("*** incomplete type in method types %s"), types);
}

const char *skip_offset(const char *t) {
  if (*t == '+' || *t == '-') t++;
  while (is_digit(*t)) t++;
  return t;
}

// Walks the whole method type string (result, then each argument, each
// followed by its offset) and raises at the first type it cannot lay out.
// Answers the number of arguments.
int check_method_types(const char *types) {
  const char *t = types, *bad = types;
  while (kr_types::is_qualifier(*t)) t++;
  t = *t == 'v' ? t + 1 : check_type(types, 0, &bad);
  if (!t) raise_unlayable(types, bad);
  int count = 0;
  for (t = skip_offset(t); *t; t = skip_offset(t), count++) {
    t = check_type(t, 0, &bad);
    if (!t) raise_unlayable(types, bad);
  }
  return count;
}

unsigned size_of(const char *type) {
  unsigned size = 0;
  _KRSizeAndAlign(&type, &size, nullptr);
  return size;
}

id KRMethodSignature_signatureWithObjCTypes(Class cls, SEL, const char *types) {
  if (!types) KRRaise(KRInvalidArgumentException, KRSTR("*** signatureWithObjCTypes: null type string"));
  int nargs = check_method_types(types);
  if (nargs < 2)
    KRRaise(KRInternalInconsistencyException, KRSTR("*** method types %s lack a receiver and selector"), types);
  unsigned returnLength = size_of(types);
  // The runtime reads the argument types in one pass.
  std::vector<const char *> argTypes(unsigned(nargs), nullptr);
  if (_objc_parseMethodTypes(types, nullptr, argTypes.data(), nullptr, nargs) != nargs)
    KRRaise(KRInternalInconsistencyException, KRSTR("*** incomplete type in method types %s"), types);
  KRArgumentInfo *info = static_cast<KRArgumentInfo *>(calloc(unsigned(nargs), sizeof(KRArgumentInfo)));
  unsigned frame = 0;
  KR_DURING
    for (int i = 0; i < nargs; i++) {
      const char *type = argTypes[unsigned(i)];
      unsigned size = size_of(type);
      // An empty structure or array has no slot of its own in a frame.
      if (size == 0)
        KRRaise(KRInternalInconsistencyException, KRSTR("*** argument %d has no size in method types %s"), i, types);
      if (size > 0x7FFFFFFFu - frame - 3)
        KRRaise(KRInternalInconsistencyException, KRSTR("*** frame of method types %s too large"), types);
      info[i] = {int(frame), int(size), type};
      frame += kr_types::round_to(size, 4);
    }
  KR_HANDLER
    free(info);
    kr::raise(localException);
  KR_ENDHANDLER
  KRMethodSignature *sig = static_cast<KRMethodSignature *>(kr::alloc(cls));
  sig->types = KXUniqueString(types);
  // The argument types point into the interned copy.
  for (int i = 0; i < nargs; i++) info[i].type = sig->types + (info[i].type - types);
  sig->nargs = nargs;
  sig->sizeofParams = frame;
  sig->returnValueLength = returnLength;
  sig->parmInfoP = info;
  return kr::autorelease(sig);
}

void KRMethodSignature_dealloc(KRMethodSignature *self, SEL _cmd) {
  free(self->parmInfoP);
  objc_super super = {self, KR_CLASS(KRMethodSignature)};
  objc_msgSendSuper<void>(&super, _cmd);
}

const char *KRMethodSignature_methodReturnType(KRMethodSignature *self, SEL) { return self->types; }
unsigned KRMethodSignature_methodReturnLength(KRMethodSignature *self, SEL) { return self->returnValueLength; }
unsigned KRMethodSignature_frameLength(KRMethodSignature *self, SEL) { return self->sizeofParams; }
unsigned KRMethodSignature_numberOfArguments(KRMethodSignature *self, SEL) { return unsigned(self->nargs); }
KRArgumentInfo KRMethodSignature_argumentInfoAtIndex(KRMethodSignature *self, SEL, unsigned index) {
  if (index >= unsigned(self->nargs)) KRRaise(KRInvalidArgumentException, KRSTR("index out of bounds"));
  return self->parmInfoP[index];
}
BOOL KRMethodSignature_isOneway(KRMethodSignature *self, SEL) { return self->types[0] == 'V' ? YES : NO; }
id KRMethodSignature_description(KRMethodSignature *self, SEL) {
  return KRStringWithFormat(KRSTR("KRMethodSignature: types=%s nargs=%d sizeOfParams=%d returnValueLength=%d; "),
                            self->types, self->nargs, self->sizeofParams, self->returnValueLength);
}

}  // namespace

KR_DEFINE_CLASS(KRMethodSignature, KRObject,
    KR_CLASS_METHOD("signatureWithObjCTypes:", KRMethodSignature_signatureWithObjCTypes),
    KR_METHOD("dealloc", KRMethodSignature_dealloc),
    KR_METHOD("methodReturnType", KRMethodSignature_methodReturnType),
    KR_METHOD("methodReturnLength", KRMethodSignature_methodReturnLength),
    KR_METHOD("frameLength", KRMethodSignature_frameLength),
    KR_METHOD("numberOfArguments", KRMethodSignature_numberOfArguments),
    KR_METHOD("argumentInfoAtIndex:", KRMethodSignature_argumentInfoAtIndex),
    KR_METHOD("isOneway", KRMethodSignature_isOneway),
    KR_METHOD("description", KRMethodSignature_description));
