// Pieces of the invocation shared by its files: the return kinds, the
// buffers kept alive with an invocation, and the logging counter.
#pragma once
#include "ondrel/archiving/KRInvocation.h"
#include "ondrel/runtime/KRException.h"

namespace kr_invocation {
extern int enableLogging;
// The return kind of a method type string; raises for an unknown one.
char return_kind(const char *types);
void *return_storage(KRInvocation *inv);
// The result's first word (of a structure, its first bytes up to four).
unsigned first_word(const KRReturnValue &rv, unsigned length);
id container_of(KRInvocation *inv);
// A zero-filled buffer of `size` bytes that lives as long as `inv`.
void *keep_buffer(KRInvocation *inv, unsigned size);
void allocate_frame(KRInvocation *inv);
// Copies the signature's frame length from `frame`, of which only
// `available` bytes are valid when that is not 0; the rest is zeroed.
void copy_frame(KRInvocation *inv, const char *frame, unsigned available);
[[noreturn]] void reraise(KRException *exception, int code, const void *data1, const void *data2);
}  // namespace kr_invocation

extern "C" id _KRForward(id self, SEL op, SEL sel, marg_list frame);
