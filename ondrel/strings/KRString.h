// Strings: the abstract string class, its concrete 8-bit class and literal
// strings, with the format expansion that descriptions, exception reasons
// and the log use.
//
//   id s = KRStringWithFormat(KRSTR("%@ has %u items"), obj, n);
//   const char *text = kr::cString(s);
#pragma once
#include <stdarg.h>

#include "ondrel/runtime/KRObject.h"

// The abstract string: subclasses supply -length and -characterAtIndex:.
struct KRString : KRObject {};
// 8-bit text in `bytes`, owned and freed with the C library's free.
struct KRSimpleCString : KRString {
  char *bytes;
  unsigned numBytes;
};
// Literal strings: three words {class, bytes, numBytes}, never freed.
struct KRConstantString : KRSimpleCString {};

KR_DECLARE_CLASS(KRString);
KR_DECLARE_CLASS(KRSimpleCString);
KR_DECLARE_CLASS(KRConstantString);

static_assert(sizeof(KRConstantString) == 12, "a literal string is three words");

// A literal string object for C++ code: KRSTR("text") is the same object
// every time that expression runs.
#define KRSTR(text)                                                                              \
  ([]() -> id {                                                                                  \
    static KRConstantString _kr_literal = {{{{{KR_CLASS(KRConstantString)}}}, const_cast<char *>(text), \
                                            unsigned(sizeof(text) - 1)}};                        \
    return &_kr_literal;                                                                         \
  }())

// A named literal string object with constant initialisation, usable from
// other files' static initialisers: KR_DEFINE_CONSTANT_STRING(KRFoo, "KRFoo");
#define KR_DEFINE_CONSTANT_STRING(NAME, text)                                              \
  KRConstantString _kr_literal_##NAME = {{{{{KR_CLASS(KRConstantString)}}}, const_cast<char *>(text), \
                                         unsigned(sizeof(text) - 1)}};                      \
  id const NAME = &_kr_literal_##NAME

extern "C" {
// Autoreleased strings.
id KRStringWithCString(const char *text);
id KRStringWithCStringLength(const char *bytes, unsigned length);
id KRStringWithFormat(id format, ...);
// A new string owned by the caller.
id _KRNewStringWithCStringLength(const char *bytes, unsigned length);
id KRStringWithFormatArguments(id format, va_list arguments);
// The expansion itself: C directives through the C library's formatter, %@
// through the argument's -description ("*nil*" for nil). Answers a new
// string owned by the caller.
id _KRNewStringWithFormatArguments(id format, va_list arguments);
}

namespace kr {
KR_MESSAGE(unsigned, length);
KR_MESSAGE(unichar, characterAtIndex_, unsigned);
KR_MESSAGE(const char *, cString);
KR_MESSAGE(unsigned, cStringLength);
KR_MESSAGE(BOOL, isEqualToString_, id);
KR_MESSAGE(id, displayableString);
}  // namespace kr
