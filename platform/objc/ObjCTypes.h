// Reading type strings of methods and single types.
#pragma once
#include "platform/objc/objc.h"

extern "C" {
// Skips one type of the type string at `type` and answers the position after
// it, with its size and alignment; null when the type is malformed.
const char *_objc_skipType(const char *type, unsigned *size, unsigned *align);
// Size of the one type at `type`; 0 when malformed.
unsigned _objc_typeSize(const char *type);
// The frame size written after the result type of a method type string
// ("i16@0:4d8" -> 16), without reading the arguments; 0 when malformed.
unsigned _objc_declaredFrameSize(const char *types);
// Reads a method type string: answers the number of arguments (receiver and
// selector included) or -1 when malformed, the frame size, and the type and
// offset of the first `maxArgs` arguments.
int _objc_parseMethodTypes(const char *types, unsigned *frameSize, const char **argTypes, int *argOffsets,
                           int maxArgs);
}
