// Message sending from C++.
//
//   id s = objc_msgSend(obj, sel_registerName("description"));
//   unsigned n = objc_msgSend<unsigned>(array, sel_registerName("count"));
//   objc_msgSend<void>(obj, sel_registerName("setValue:"), 3.5);
//
// The argument types at the call are the types the method receives, exactly:
// pass `unsigned(1)`, not `1`, to a method taking an unsigned, and `1.0` to
// one taking a double. The typed veneer (KR_MESSAGE below) checks this for you.
//
// A nil receiver yields a zero result of any type. A message without a method
// is packed into an i386 argument frame and sent as `forward::` (selector,
// frame); see objc_forwardResult for results that do not fit an object.
#pragma once
#include <type_traits>

#include "platform/objc/objc-encoding.h"

struct objc_super {
  id receiver;
  Class current_class;  // the look-up starts at its superclass
};

struct objc_cache {
  unsigned mask;
  unsigned occupied;
  struct {
    SEL sel;
    struct objc_method *method;
  } buckets[1];
};

extern "C" {
// Slow path of a send: initialises the class on first use, searches the
// method lists, fills the cache. Answers null when no method exists.
IMP _objc_msgLookupSlow(id self, SEL op);
// Slow path of a send to super: searches from `cls` (the superclass of the
// sending method's class) and fills the cache of `cls`, which then serves
// super sends and plain sends alike. Answers null when no method exists.
IMP _objc_msgLookupSuperSlow(id receiver, Class cls, SEL op);
// Storage for the result of the message being forwarded on this thread, for
// results that are not answered as the forwarder's own (object) result:
// floating-point values, 8-byte integers and structures. Null when the
// forwarded message has no result; `*size` receives its size.
// When `*size` is 0 the caller chose storage that fits the message's result,
// and the forwarder's own return value is stored over its first word as well.
void *objc_forwardResult(unsigned *size);
// The number of bytes the sender packed into the frame being forwarded, or
// 0 when unknown; a forwarder reads no further.
unsigned objc_forwardFrameSize(void);
void _objc_pushForwardResult(void *buffer, unsigned size, unsigned frameSize);
void _objc_popForwardResult(void);
SEL _objc_forwardSelector(void);
// The method record that answers `op` for this receiver (from the cache when
// it is there), or null.
struct objc_method *_objc_methodForReceiver(id self, SEL op);
}

// Selectors are addresses of separately allocated names, 16-byte aligned
// and mostly allocated one after another, so the address bits above the
// alignment already spread them over the slots.
inline unsigned _objc_selectorSlot(SEL sel, unsigned mask) { return (unsigned(uintptr_t(sel)) >> 4) & mask; }

inline IMP _objc_cachedImp(Class cls, SEL op) {
  objc_cache *c = __atomic_load_n(&cls->cache, __ATOMIC_ACQUIRE);
  if (c) {
    unsigned i = _objc_selectorSlot(op, c->mask);
    for (;;) {
      SEL s = __atomic_load_n(&c->buckets[i].sel, __ATOMIC_ACQUIRE);
      if (s == op) return c->buckets[i].method->method_imp;
      if (!s) break;
      i = (i + 1) & c->mask;
    }
  }
  return nullptr;
}

inline IMP objc_msgLookup(id self, SEL op) {
  IMP imp = _objc_cachedImp(self->isa, op);
  return imp ? imp : _objc_msgLookupSlow(self, op);
}

namespace objc_detail {

template <class R> constexpr bool answered_in_register =
    (std::is_integral_v<R> || std::is_pointer_v<R> || std::is_enum_v<R>) && sizeof(R) <= 4;

template <class R> R zero_result() {
  if constexpr (!std::is_void_v<R>) return R{};
}

template <class R> R from_object_result(id r) {
  if constexpr (std::is_pointer_v<R>) return reinterpret_cast<R>(r);
  else return static_cast<R>(reinterpret_cast<uintptr_t>(r));
}

template <class R, class... A> R forward_message(id self, SEL op, A... args) {
  alignas(8) char frame[frame_size<A...>()];
  pack_frame(frame, self, op, args...);
  using Fwd = id (*)(id, SEL, SEL, marg_list);
  SEL fwd = _objc_forwardSelector();
  IMP imp = objc_msgLookup(self, fwd);
  if (!imp) {
    _objc_unrecognizedHook(self, op);
    return zero_result<R>();
  }
  if constexpr (std::is_void_v<R>) {
    _objc_pushForwardResult(nullptr, 0, sizeof frame);
    reinterpret_cast<Fwd>(imp)(self, fwd, op, frame);
    _objc_popForwardResult();
  } else if constexpr (answered_in_register<R>) {
    _objc_pushForwardResult(nullptr, sizeof(R), sizeof frame);
    id r = reinterpret_cast<Fwd>(imp)(self, fwd, op, frame);
    _objc_popForwardResult();
    return from_object_result<R>(r);
  } else {
    alignas(8) unsigned char result[sizeof(R)] = {};
    _objc_pushForwardResult(result, sizeof(R), sizeof frame);
    reinterpret_cast<Fwd>(imp)(self, fwd, op, frame);
    _objc_popForwardResult();
    R r;
    memcpy(&r, result, sizeof r);
    return r;
  }
}

template <class R, class... A> inline R call_imp(IMP imp, id self, SEL op, A... args) {
  return objc_fn_cast<R (*)(id, SEL, A...)>(imp)(self, op, args...);
}

}  // namespace objc_detail

namespace objc_detail {
// Everything but a hit in the first slot of the cache: probing, the slow
// path, forwarding. Kept out of line so the common path stays short.
template <class R, class... A> __attribute__((noinline)) R send_slow(id self, SEL op, A... args) {
  IMP imp = objc_msgLookup(self, op);
  if (!imp) return forward_message<R>(self, op, args...);
  return call_imp<R>(imp, self, op, args...);
}
}  // namespace objc_detail

template <class R = id, class... A> inline R objc_msgSend(id self, SEL op, A... args) {
  if (!self) return objc_detail::zero_result<R>();
  objc_cache *c = __atomic_load_n(&self->isa->cache, __ATOMIC_ACQUIRE);
  if (__builtin_expect(c != nullptr, 1)) {
    unsigned i = _objc_selectorSlot(op, c->mask);
    if (__builtin_expect(__atomic_load_n(&c->buckets[i].sel, __ATOMIC_ACQUIRE) == op, 1))
      return objc_detail::call_imp<R>(c->buckets[i].method->method_imp, self, op, args...);
  }
  return objc_detail::send_slow<R>(self, op, args...);
}

template <class R = id, class... A> inline R objc_msgSendSuper(objc_super *super, SEL op, A... args) {
  if (!super->receiver) return objc_detail::zero_result<R>();
  Class cls = super->current_class->super_class;
  IMP imp = cls ? _objc_cachedImp(cls, op) : nullptr;
  if (__builtin_expect(!imp, 0)) imp = _objc_msgLookupSuperSlow(super->receiver, cls, op);
  if (!imp) return objc_detail::forward_message<R>(super->receiver, op, args...);
  return objc_detail::call_imp<R>(imp, super->receiver, op, args...);
}

// Sends a message whose method is C-variadic (`stringWithFormat:` and the
// like): the arguments undergo the default promotions.
template <class R = id, class... A> inline R objc_msgSendVariadic(id self, SEL op, A... args) {
  if (!self) return objc_detail::zero_result<R>();
  IMP imp = objc_msgLookup(self, op);
  if (!imp) {
    _objc_unrecognizedHook(self, op);
    return objc_detail::zero_result<R>();
  }
  return objc_fn_cast<R (*)(id, SEL, ...)>(imp)(self, op, args...);
}

// ---------------------------------------------------------------------------
// The typed veneer. Declare a message once, call it like a function:
//
//   KR_MESSAGE(unsigned, count);                 // -count
//   KR_MESSAGE(id, objectAtIndex_, unsigned);    // -objectAtIndex:
//   unsigned n = count(array);                   // nil array -> 0
//
// The C++ name maps to the selector by turning each '_' after the leading
// ones into ':' (`_numToBeReleased` stays as it is, `forward__` is
// "forward::"). KR_MESSAGE_NAMED gives the selector name explicitly.

namespace objc_detail {

struct SelectorName {
  char text[128] = {};
  constexpr SelectorName(const char *cpp_name) {
    unsigned i = 0;
    bool leading = true;
    for (; cpp_name[i] && i + 1 < sizeof text; i++) {
      char c = cpp_name[i];
      if (c != '_') leading = false;
      text[i] = (c == '_' && !leading) ? ':' : c;
    }
  }
  constexpr SelectorName(const char *explicit_name, bool) {
    for (unsigned i = 0; explicit_name[i] && i + 1 < sizeof text; i++) text[i] = explicit_name[i];
  }
};

template <class Tag, class R, class... A> struct Message {
  // Registered on first use. A null test on the selector itself instead of
  // a function-local static: no guard variable to check on every send, and
  // racing first uses register the same interned selector.
  static inline SEL registered = nullptr;
  static SEL selector() {
    SEL sel = __atomic_load_n(&registered, __ATOMIC_ACQUIRE);
    return __builtin_expect(sel != nullptr, 1) ? sel : register_selector();
  }
  __attribute__((noinline)) static SEL register_selector() {
    SEL sel = sel_registerName(Tag::name.text);
    __atomic_store_n(&registered, sel, __ATOMIC_RELEASE);
    return sel;
  }
  R operator()(id receiver, A... args) const { return objc_msgSend<R, A...>(receiver, selector(), args...); }
  R super(objc_super *s, A... args) const { return objc_msgSendSuper<R, A...>(s, selector(), args...); }
};

}  // namespace objc_detail

#define KR_MESSAGE(R, NAME, ...)                                                       \
  struct _kr_message_##NAME {                                                          \
    static constexpr ::objc_detail::SelectorName name{#NAME};                          \
  };                                                                                   \
  inline constexpr ::objc_detail::Message<_kr_message_##NAME, R __VA_OPT__(, ) __VA_ARGS__> NAME {}

#define KR_MESSAGE_NAMED(R, NAME, SELNAME, ...)                                        \
  struct _kr_message_##NAME {                                                          \
    static constexpr ::objc_detail::SelectorName name{SELNAME, true};                  \
  };                                                                                   \
  inline constexpr ::objc_detail::Message<_kr_message_##NAME, R __VA_OPT__(, ) __VA_ARGS__> NAME {}

// A selector from its name, registered once per use site.
#define KR_SEL(NAME)                                        \
  ([]() -> SEL {                                           \
    static SEL _kr_sel = sel_registerName(NAME);           \
    return _kr_sel;                                        \
  }())
