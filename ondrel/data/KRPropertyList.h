// Reading property-list text. A property list is a tree of strings, data
// objects, arrays and dictionaries with string keys:
//
//   id tree = kr::propertyList(KRSTR("{a = (b, \"c d\", <0fab>); }"));
//   id table = kr::propertyListFromStringsFileFormat(KRSTR("a = b; c;"));
//
// -propertyList answers nil for text that is not a property list and logs
// "*** Parser error line L, character position P"; strings files raise
// KRParseErrorException. Dictionaries read and write property-list files
// with -initWithContentsOfFile: and -writeToFile:atomically:.
#pragma once
#include "ondrel/data/KRPropertyListWriter.h"
#include "ondrel/runtime/KRZone.h"

// Containers nested deeper than this are refused by every reader.
enum : unsigned { KRPropertyListMaximumDepth = 10000 };

// Where and why property-list text could not be read: the line (from 1)
// and the character position as the reader's log line counts them, and a
// short reason in English.
struct KRPropertyListError {
  unsigned line;
  unsigned position;
  const char *reason;
};

extern "C" {
// The fast reader over `length` bytes in the default C-string encoding: a
// new tree owned by the caller, made in `zone` (null: the default zone), or
// nil with `error` filled in (when not null). Logs nothing.
id _KRNewPropertyListFromBytes(const char *bytes, unsigned length, KRZone *zone, KRPropertyListError *error);
// Line and position of `at` inside the `length` bytes from `start`.
void LineAndCharPosOfPtrInBuf(const char *at, const char *start, unsigned length, unsigned *line,
                              unsigned *position);
}

namespace kr {
KR_MESSAGE(id, propertyList);
KR_MESSAGE(id, propertyListFromStringsFileFormat);
}  // namespace kr
