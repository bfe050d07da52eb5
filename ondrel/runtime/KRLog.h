// The log: one time-stamped line per call on standard error,
// "Dec 20 23:59:01 [1234] message".
#pragma once
#include <stdarg.h>

#include "ondrel/runtime/objc.h"

extern "C" {
void KRLog(id format, ...);
void KRLogv(id format, va_list arguments);
void _KRLogCString(const char *text);
}
