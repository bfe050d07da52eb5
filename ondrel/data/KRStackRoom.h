// How much stack the calling thread has left, for readers that recurse
// once per nesting level of their input: they refuse to go deeper when
// the room runs short, instead of overflowing the stack.
#pragma once
#include "ondrel/runtime/objc.h"

extern "C" {
// YES while more than KRStackReserve bytes of the calling thread's stack
// lie below the caller's frame (always YES when the bounds are unknown).
BOOL _KRStackHasRoom(void);
}

// Enough for one more level of any reader and for raising its error;
// sanitized builds have much larger frames.
#if defined(__SANITIZE_ADDRESS__)
#define KR_STACK_FRAMES_ARE_LARGE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KR_STACK_FRAMES_ARE_LARGE 1
#endif
#endif
#ifdef KR_STACK_FRAMES_ARE_LARGE
enum : unsigned { KRStackReserve = 256 * 1024 };
#else
enum : unsigned { KRStackReserve = 64 * 1024 };
#endif
