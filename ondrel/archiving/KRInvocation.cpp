// Invocations and the forwarding of the root object. The argument frame is
// sent through the runtime's frame invokers (objc_msgSendvSized), so every
// argument and result type travels without assembly.
#include "ondrel/archiving/KRInvocation.h"

#include <string.h>

#include <vector>

#include "ondrel/archiving/KRInvocationPrivate.h"
#include "ondrel/collections/KRArray.h"
#include "ondrel/data/KRData.h"
#include "ondrel/data/KRRuntimeUtilities.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"
#include "platform/objc/ObjCTypes.h"

namespace kr_invocation {

int enableLogging = 0;

char return_kind(const char *types) {
  const char *t = types;
  if (*t == 'r') t++;
  switch (*t) {
    case 'f': return 'f';
    case 'd': return 'd';
    case 'v': case 'V': return 'v';
    case '{': return '{';
    case 'i': case 'I': case 'l': case 'L': return 'l';
    case 'q': case 'Q': return 'q';
    case 's': case 'S': return 's';
    case 'c': case 'C': case '$': return 'c';
    case ':': return ':';
    case '*': case '%': case '^': return '^';
    case '@': case '#': case 'O': return '@';
    default:
      KRRaise(KRInternalInconsistencyException, KRSTR("*** unknown return type encoding '%c'"), *t);
  }
}

void *return_storage(KRInvocation *inv) {
  return inv->returnValue.type == '{' ? inv->returnValue.value.pointerValue : &inv->returnValue.value;
}

unsigned first_word(const KRReturnValue &rv, unsigned length) {
  switch (rv.type) {
    case 'c': return unsigned(int(rv.value.charValue));
    case 's': return unsigned(int(rv.value.shortValue));
    case 'v': return 0;
    case '{': {
      unsigned w = 0;
      memcpy(&w, rv.value.pointerValue, length < 4 ? length : 4);
      return w;
    }
    default: {
      unsigned w;
      memcpy(&w, &rv.value, 4);
      return w;
    }
  }
}

id container_of(KRInvocation *inv) {
  if (!inv->container) inv->container = kr::init(kr::allocWithZone_(KR_CLASS(KRMutableArray), kr::zone(inv)));
  return inv->container;
}

void *keep_buffer(KRInvocation *inv, unsigned size) {
  id data = kr::dataWithLength_(KR_CLASS(KRMutableData), size);
  kr::addObject_(container_of(inv), data);
  return kr::mutableBytes(data);
}

void allocate_frame(KRInvocation *inv) {
  if (!inv->argumentFrame)
    inv->argumentFrame = static_cast<char *>(KRZoneCalloc(static_cast<KRZone *>(kr::zone(inv)), 1,
                                                          inv->signature->sizeofParams));
}

void copy_frame(KRInvocation *inv, const char *frame, unsigned available) {
  SEL sel;
  memcpy(&sel, frame + 4, 4);
  if (!sel) KRRaise(KRInternalInconsistencyException, KRSTR("no selector in argument frame!"));
  allocate_frame(inv);
  unsigned length = inv->signature->sizeofParams;
  unsigned n = available && available < length ? available : length;
  memcpy(inv->argumentFrame, frame, n);
  memset(inv->argumentFrame + n, 0, length - n);
}

[[noreturn]] void reraise(KRException *exception, int code, const void *data1, const void *data2) {
  if (exception) kr::raise(exception);
  KRRaisePlatformError(code, data1, data2);
}

}  // namespace kr_invocation

using namespace kr_invocation;

namespace {

[[noreturn]] void raise_no_frame() { KRRaise(KRInvalidArgumentException, KRSTR("no frame yet")); }

id KRInvocation_invocationWithMethodSignature(Class cls, SEL, id sig) {
  return kr::autorelease(kr::initWithMethodSignature_(kr::alloc(cls), sig));
}

id KRInvocation_initWithMethodSignature(KRInvocation *self, SEL, id sig) {
  if (!sig || !kr::methodReturnType(sig)) {
    kr::release(self);
    KRRaise(KRInvalidArgumentException, KRSTR("need signature"));
  }
  self->signature = static_cast<KRMethodSignature *>(kr::retain(sig));
  // The kind first: an invocation that cannot hold its result is refused
  // before anything is allocated for it.
  char kind = 0;
  KR_DURING
    kind = return_kind(self->signature->types);
  KR_HANDLER
    kr::release(self);
    reraise(localException, localErrorCode, localErrorData1, localErrorData2);
  KR_ENDHANDLER
  allocate_frame(self);
  self->returnValue.type = kind;
  if (kind == '{') self->returnValue.value.pointerValue = keep_buffer(self, self->signature->returnValueLength);
  return self;
}

void KRInvocation_dealloc(KRInvocation *self, SEL _cmd) {
  kr::release(self->container);
  // A decoded invocation has its frame from the coder's zone.
  if (self->argumentFrame) KRZoneFree(KRZoneFromPtr(self->argumentFrame), self->argumentFrame);
  if (self->returnValue.type == '@') kr::release(self->returnValue.value.objectValue);
  kr::release(self->signature);
  objc_super super = {self, KR_CLASS(KRInvocation)};
  objc_msgSendSuper<void>(&super, _cmd);
}

void KRInvocation_setArgumentFrame(KRInvocation *self, SEL, marg_list frame) { copy_frame(self, frame, 0); }

id KRInvocation_target(KRInvocation *self, SEL) {
  id t = nil;
  if (self->argumentFrame) memcpy(&t, self->argumentFrame, 4);
  return t;
}
SEL KRInvocation_selector(KRInvocation *self, SEL) {
  SEL s = nullptr;
  if (self->argumentFrame) memcpy(&s, self->argumentFrame + 4, 4);
  return s;
}
void KRInvocation_setTarget(KRInvocation *self, SEL, id target) {
  if (!self->argumentFrame) raise_no_frame();
  memcpy(self->argumentFrame, &target, 4);
}
void KRInvocation_setSelector(KRInvocation *self, SEL, SEL sel) {
  if (!self->argumentFrame) raise_no_frame();
  memcpy(self->argumentFrame + 4, &sel, 4);
}

// Where argument `index` lives and how long it is; -1 is the result.
void *argument_place(KRInvocation *self, SEL op, int index, unsigned *length) {
  if (!self->argumentFrame) raise_no_frame();
  int nargs = self->signature->nargs;
  if (index < -1 || index >= nargs)
    KRRaise(KRInvalidArgumentException, KRSTR("parameter index %d not in range (-1,%d)"), index, nargs);
  if (index >= 0) {
    const KRArgumentInfo &info = self->signature->parmInfoP[index];
    *length = unsigned(info.size);
    return self->argumentFrame + info.offset;
  }
  switch (self->returnValue.type) {
    case 'f': case 'd': case '{': case 'l': case 'q': case 's': case 'c': case ':': case '^': case '@':
      *length = self->signature->returnValueLength;
      return return_storage(self);
    default:
      KRRaise(KRInternalInconsistencyException, KRSTR("***invalid return type encoding in %s '%c'"), sel_getName(op),
              self->returnValue.type);
  }
}

void KRInvocation_setArgumentAtIndex(KRInvocation *self, SEL op, int index, const void *value) {
  unsigned length = 0;
  void *place = argument_place(self, op, index, &length);
  if (index == -1 && self->returnValue.type == '@') {
    id old = self->returnValue.value.objectValue, now;
    memcpy(&now, value, 4);
    kr::retain(now);
    kr::autorelease(old);
    self->returnValue.value.objectValue = now;
    return;
  }
  memmove(place, value, length);
}

void KRInvocation_getArgumentAtIndex(KRInvocation *self, SEL op, int index, void *value) {
  unsigned length = 0;
  void *place = argument_place(self, op, index, &length);
  memmove(value, place, length);
}

void KRInvocation_setReturnValue(KRInvocation *self, SEL, const void *value) {
  KRInvocation_setArgumentAtIndex(self, sel_registerName("setArgumentAtIndex:to:"), -1, value);
}
void KRInvocation_getReturnValue(KRInvocation *self, SEL, void *value) {
  KRInvocation_getArgumentAtIndex(self, sel_registerName("getArgumentAtIndex:to:"), -1, value);
}

KRReturnValue KRInvocation_returnValue(KRInvocation *self, SEL) { return self->returnValue; }
id KRInvocation_methodSignature(KRInvocation *self, SEL) { return self->signature; }

// The result bytes the target's method writes are stored by kind.
void store_result(KRInvocation *self, const char *result) {
  KRReturnValue &rv = self->returnValue;
  unsigned length = self->signature->returnValueLength;
  switch (rv.type) {
    case 'v': return;
    case '{': memcpy(rv.value.pointerValue, result, length); return;
    case '@': {
      id old = rv.value.objectValue, now;
      memcpy(&now, result, 4);
      rv.value.objectValue = kr::retain(now);
      kr::autorelease(old);
      return;
    }
    case 'f': case 'd': case 'c': case 's': case ':': case '^': case 'l': case 'q':
      memset(&rv.value, 0, sizeof rv.value);
      memcpy(&rv.value, result, length < sizeof rv.value ? length : sizeof rv.value);
      return;
    default:
      KRRaise(KRInternalInconsistencyException, KRSTR("unknown return type %c"), rv.type);
  }
}

// Room for whatever the method that answers will write: the signature's
// result, or a longer one of the target's own method.
unsigned result_room(KRInvocation *self, id target, SEL sel) {
  unsigned room = self->signature->returnValueLength;
  if (target) {
    objc_method *m = _objc_methodForReceiver(target, sel);
    if (m) {
      unsigned own = _objc_typeSize(m->method_types);
      if (own > room) room = own;
    }
  }
  return room < 8 ? 8 : room;
}

void KRInvocation_invokeWithTarget(KRInvocation *self, SEL, id target) {
  if (!self->argumentFrame) raise_no_frame();
  SEL sel = KRInvocation_selector(self, nullptr);
  id saved = KRInvocation_target(self, nullptr);
  unsigned room = result_room(self, target, sel);
  alignas(8) char small[32] = {};
  std::vector<char> large;
  char *result = small;
  if (room > sizeof small) {
    large.assign(room, 0);
    result = large.data();
  }
  KR_DURING
    objc_msgSendvSized(target, sel, self->signature->sizeofParams, self->argumentFrame, result, room);
  KR_HANDLER
    // The frame keeps its own receiver and the result its old value.
    memcpy(self->argumentFrame, &saved, 4);
    reraise(localException, localErrorCode, localErrorData1, localErrorData2);
  KR_ENDHANDLER
  memcpy(self->argumentFrame, &saved, 4);
  store_result(self, result);
  if (enableLogging > 0)
    KRLog(KRSTR("dispatchToTarget: return type '%c' value %x"), self->returnValue.type,
          first_word(self->returnValue, self->signature->returnValueLength));
}

void KRInvocation_invoke(KRInvocation *self, SEL) {
  KRInvocation_invokeWithTarget(self, nullptr, KRInvocation_target(self, nullptr));
}

void KRInvocation_retainCStringContainer(KRInvocation *self, SEL, id object) {
  kr::addObject_(container_of(self), object);
}
id KRInvocation_replacementObjectForPortCoder(KRInvocation *self, SEL, id) { return self; }

void KRInvocation_enableLogging(Class, SEL, BOOL on) { enableLogging += on ? 1 : -1; }

BOOL KRInvocation_isStructInRegisters(Class, SEL, const char *type) {
  if (!type || *type != '{') return NO;
  unsigned size = 0;
  _KRSizeAndAlign(&type, &size, nullptr);
  return size == 1 || size == 2 || size == 4 || size == 8 ? YES : NO;
}

// ------------------------------------------------------------ forwarding

unsigned kind_size(const KRReturnValue &rv, unsigned length) {
  switch (rv.type) {
    case 'c': return 1;
    case 's': return 2;
    case 'l': case ':': case '^': case '@': case 'f': return 4;
    case 'q': case 'd': return 8;
    case '{': return length;
    default: return 0;
  }
}

}  // namespace

extern "C" id _KRForward(id self, SEL, SEL sel, marg_list frame) {
  unsigned room = 0;
  void *structure_addr = objc_forwardResult(&room);
  unsigned frameSize = objc_forwardFrameSize();
  if (enableLogging > 0) KRLog(KRSTR("entering forward:: [0x%x %s...]"), self, sel_getName(sel));
  id sig = kr::methodSignatureForSelector_(self, sel);
  if (!sig) {
    kr::doesNotRecognizeSelector_(self, sel);
    return nil;
  }
  KRInvocation *inv = static_cast<KRInvocation *>(kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation), sig));
  copy_frame(inv, frame, frameSize);
  if (enableLogging > 0) KRLog(KRSTR("dispatching forward::[0x%x %s...]"), self, sel_getName(sel));
  kr::forwardInvocation_(self, inv);
  const KRReturnValue &rv = inv->returnValue;
  unsigned word = first_word(rv, inv->signature->returnValueLength);
  if (enableLogging > 0)
    KRLog(KRSTR("returning forward::[0x%x %s...] value of type '%c' %x"), self, sel_getName(sel), rv.type, word);
  switch (rv.type) {
    case ':': case '@': case '^': case 'c': case 'l': case 'q': case 's': case 'v': case 'f': case 'd': case '{':
      break;
    default:
      KRRaise(KRInternalInconsistencyException, KRSTR("*** unknown return type %u"), unsigned(rv.type));
  }
  // The sender's storage takes every result that is not answered in the
  // register, never more than it holds.
  unsigned length = kind_size(rv, inv->signature->returnValueLength);
  if (structure_addr && length) {
    memcpy(structure_addr, rv.type == '{' ? rv.value.pointerValue : &rv.value, room && room < length ? room : length);
  }
  return reinterpret_cast<id>(uintptr_t(word));
}

namespace {
id KRObject_forwardThroughInvocation(KRObject *self, SEL op, SEL sel, marg_list frame) {
  return _KRForward(self, op, sel, frame);
}
}  // namespace

KR_DEFINE_CLASS(KRInvocation, KRObject,
    KR_CLASS_METHOD("invocationWithMethodSignature:", KRInvocation_invocationWithMethodSignature),
    KR_CLASS_METHOD("_enableLogging:", KRInvocation_enableLogging),
    KR_CLASS_METHOD("_isStructInRegisters:", KRInvocation_isStructInRegisters),
    KR_METHOD("initWithMethodSignature:", KRInvocation_initWithMethodSignature),
    KR_METHOD("dealloc", KRInvocation_dealloc),
    KR_METHOD("setArgumentFrame:", KRInvocation_setArgumentFrame),
    KR_METHOD("target", KRInvocation_target),
    KR_METHOD("selector", KRInvocation_selector),
    KR_METHOD("setTarget:", KRInvocation_setTarget),
    KR_METHOD("setSelector:", KRInvocation_setSelector),
    KR_METHOD("setArgumentAtIndex:to:", KRInvocation_setArgumentAtIndex),
    KR_METHOD("getArgumentAtIndex:to:", KRInvocation_getArgumentAtIndex),
    KR_METHOD("setReturnValue:", KRInvocation_setReturnValue),
    KR_METHOD("getReturnValue:", KRInvocation_getReturnValue),
    KR_METHOD("returnValue", KRInvocation_returnValue),
    KR_METHOD("methodSignature", KRInvocation_methodSignature),
    KR_METHOD("invoke", KRInvocation_invoke),
    KR_METHOD("invokeWithTarget:", KRInvocation_invokeWithTarget),
    KR_METHOD("retainCStringContainer:", KRInvocation_retainCStringContainer),
    KR_METHOD("replacementObjectForPortCoder:", KRInvocation_replacementObjectForPortCoder));

// The root object's working forward:: (it replaces the one that raises).
KR_DEFINE_CATEGORY(KRObject, KRForwarding, KR_METHOD("forward::", KRObject_forwardThroughInvocation));
