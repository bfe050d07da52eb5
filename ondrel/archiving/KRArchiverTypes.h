// Type strings as the archiver reads them: one type at a time, with the
// archiver's own sizes and alignments (independent of the runtime's).
#pragma once
#include "ondrel/runtime/objc.h"

namespace kr_archiver {

struct TypeLayout {
  unsigned size;
  unsigned align;
};

// Raises KRArchiverDescriptorError "*** type descriptor error for '%c': %s".
[[noreturn]] void type_descriptor_error(char c, const char *why);

// The layout of the one type at `type`; `*end` gets the character after it.
TypeLayout layout_of(const char *type, const char **end);

// After '{' or '(': skips an optional name followed by '='.
const char *skip_aggregate_name(const char *p);

// Checks that `type` is exactly one type.
void check_single_type(const char *type);

inline unsigned round_up(unsigned n, unsigned align) { return (n + align - 1) / align * align; }

}  // namespace kr_archiver
