// Compile-time type strings and frame invokers for methods written as plain
// C++ functions `R f(Self *self, SEL _cmd, A... args)`.
//
// A type string names the result type, the frame size, then each argument
// with its frame offset: a method `BOOL f(id, SEL, id)` is "c12@0:4@8". An
// i386 frame holds every argument in a slot of its size rounded up to four
// bytes, so `char` and `float` arguments keep their own width (no variadic
// promotion).
#pragma once
#include <string.h>

#include <type_traits>
#include <utility>

#include "platform/objc/objc.h"

// Specialise for a structure passed or returned by value:
//   template <> struct objc_struct_encoding<KRRange> {
//     static constexpr const char *value = "{_KRRange=II}"; };
template <class T> struct objc_struct_encoding;

namespace objc_detail {

struct TypeString {
  char text[256] = {};
  unsigned length = 0;
  constexpr void append(const char *s) {
    while (*s && length + 1 < sizeof text) text[length++] = *s++;
  }
  constexpr void append(const TypeString &s) { append(s.text); }
  constexpr void append(unsigned n) {
    char digits[12] = {};
    int i = 0;
    do {
      digits[i++] = char('0' + n % 10);
      n /= 10;
    } while (n);
    while (i) {
      char one[2] = {digits[--i], 0};
      append(one);
    }
  }
};

template <class T, class = void> struct has_struct_encoding : std::false_type {};
template <class T>
struct has_struct_encoding<T, std::void_t<decltype(objc_struct_encoding<T>::value)>> : std::true_type {};

template <class T> constexpr TypeString type_of();

template <class T, class = void> struct is_complete : std::false_type {};
template <class T> struct is_complete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};

template <class Q> constexpr bool is_object_type() {
  if constexpr (is_complete<Q>::value && std::is_class_v<Q>) return std::is_base_of_v<objc_object, Q>;
  else return false;
}

template <class P> constexpr TypeString pointer_type_of() {
  TypeString s;
  using Q = std::remove_cv_t<P>;
  if constexpr (std::is_same_v<Q, char>) {
    s.append(std::is_const_v<P> ? "r*" : "*");
  } else if constexpr (std::is_same_v<Q, objc_class>) {
    s.append("#");
  } else if constexpr (std::is_same_v<Q, objc_selector>) {
    s.append(":");
  } else if constexpr (is_object_type<Q>()) {
    s.append("@");
  } else if constexpr (std::is_void_v<Q>) {
    s.append("^v");
  } else if constexpr (std::is_function_v<Q>) {
    s.append("^?");
  } else if constexpr ((std::is_class_v<Q> || !is_complete<Q>::value) && !has_struct_encoding<Q>::value) {
    s.append("^?");
  } else {
    s.append("^");
    s.append(type_of<Q>());
  }
  return s;
}

template <class T> constexpr TypeString type_of() {
  using U = std::remove_cv_t<T>;
  TypeString s;
  if constexpr (std::is_void_v<U>) s.append("v");
  else if constexpr (std::is_same_v<U, bool>) s.append("C");
  else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char>) s.append("c");
  else if constexpr (std::is_same_v<U, unsigned char>) s.append("C");
  else if constexpr (std::is_same_v<U, short>) s.append("s");
  else if constexpr (std::is_same_v<U, unsigned short>) s.append("S");
  else if constexpr (std::is_same_v<U, int>) s.append("i");
  else if constexpr (std::is_same_v<U, unsigned>) s.append("I");
  else if constexpr (std::is_same_v<U, long>) s.append("l");
  else if constexpr (std::is_same_v<U, unsigned long>) s.append("L");
  else if constexpr (std::is_same_v<U, long long>) s.append("q");
  else if constexpr (std::is_same_v<U, unsigned long long>) s.append("Q");
  else if constexpr (std::is_same_v<U, float>) s.append("f");
  else if constexpr (std::is_same_v<U, double>) s.append("d");
  else if constexpr (std::is_enum_v<U>) s.append(type_of<std::underlying_type_t<U>>());
  else if constexpr (std::is_pointer_v<U>) s.append(pointer_type_of<std::remove_pointer_t<U>>());
  else if constexpr (std::is_class_v<U> || std::is_union_v<U>) {
    static_assert(has_struct_encoding<U>::value,
                  "a structure passed by value needs an objc_struct_encoding specialisation");
    s.append(objc_struct_encoding<U>::value);
  } else {
    static_assert(sizeof(U) == 0, "no type encoding for this type");
  }
  return s;
}

constexpr unsigned slot_size(unsigned size) { return (size + 3) & ~3u; }

template <class... A> constexpr unsigned frame_size() { return 8 + (0u + ... + slot_size(sizeof(A))); }

template <class... A> struct FrameOffsets {
  static constexpr unsigned count = sizeof...(A);
  unsigned at[count ? count : 1] = {};
  constexpr FrameOffsets() {
    unsigned sizes[count ? count : 1] = {unsigned(sizeof(A))...};
    unsigned offset = 8;
    for (unsigned i = 0; i < count; i++) {
      at[i] = offset;
      offset += slot_size(sizes[i]);
    }
  }
};

template <class R, class... A> constexpr TypeString method_type_string() {
  TypeString s;
  s.append(type_of<R>());
  s.append(frame_size<A...>());
  s.append("@0:4");
  constexpr FrameOffsets<A...> offsets;
  TypeString args[sizeof...(A) ? sizeof...(A) : 1] = {type_of<A>()...};
  for (unsigned i = 0; i < sizeof...(A); i++) {
    s.append(args[i]);
    s.append(offsets.at[i]);
  }
  return s;
}

template <class T> T read_slot(const char *p) {
  static_assert(std::is_trivially_copyable_v<T>, "frame arguments are plain values");
  std::remove_cv_t<T> v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Small integers are widened in their slot as an i386 caller would push them.
template <class T> void write_slot(char *p, const T &value) {
  memset(p, 0, slot_size(sizeof(T)));
  if constexpr (std::is_integral_v<T> && sizeof(T) < 4) {
    using Wide = std::conditional_t<std::is_signed_v<T>, int, unsigned>;
    Wide w = value;
    memcpy(p, &w, 4);
  } else {
    memcpy(p, &value, sizeof(T));
  }
}

template <class... A> void pack_frame(char *frame, id self, SEL op, A... args) {
  constexpr FrameOffsets<A...> offsets;
  memcpy(frame, &self, 4);
  memcpy(frame + 4, &op, 4);
  unsigned i = 0;
  (write_slot(frame + offsets.at[i++], args), ...);
  (void)i;
}

template <class R, class S, class... A> struct Invoker {
  template <size_t... I> static void call(IMP imp, const char *frame, void *result, std::index_sequence<I...>) {
    constexpr FrameOffsets<A...> offsets;
    auto f = objc_fn_cast<R (*)(S *, SEL, A...)>(imp);
    S *self = read_slot<S *>(frame);
    SEL op = read_slot<SEL>(frame + 4);
    (void)offsets;
    if constexpr (std::is_void_v<R>) {
      f(self, op, read_slot<A>(frame + offsets.at[I])...);
    } else {
      R r = f(self, op, read_slot<A>(frame + offsets.at[I])...);
      if (result) memcpy(result, &r, sizeof r);
    }
  }
  static void invoke(IMP imp, const char *frame, void *result) {
    call(imp, frame, result, std::index_sequence_for<A...>{});
  }
};

// What a method function's type says about it.
template <class F> struct MethodTraits;
template <class R, class S, class... A> struct MethodTraits<R (*)(S *, SEL, A...)> {
  static constexpr TypeString types = method_type_string<R, A...>();
  static constexpr objc_frame_invoker invoker = &Invoker<R, S, A...>::invoke;
};
// C-variadic methods describe their fixed arguments only and have no invoker.
template <class R, class S, class... A> struct MethodTraits<R (*)(S *, SEL, A..., ...)> {
  static constexpr TypeString types = method_type_string<R, A...>();
  static constexpr objc_frame_invoker invoker = nullptr;
};

}  // namespace objc_detail

// The type string of a method function, e.g. objc_method_types<decltype(&f)>.
template <class F> inline constexpr const char *objc_method_types = objc_detail::MethodTraits<F>::types.text;
