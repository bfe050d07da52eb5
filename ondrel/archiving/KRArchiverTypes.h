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

// Calls each(field_type, offset) for every field of the structure type at
// `type` (its '{'), at the field's aligned offset; answers the character
// after the closing '}'. Writing and reading walk structures alike.
template <class Each> const char *for_each_field(const char *type, Each each) {
  const char *p = skip_aggregate_name(type + 1);
  unsigned offset = 0;
  while (*p != '}') {
    const char *end;
    TypeLayout field = layout_of(p, &end);
    offset = round_up(offset, field.align);
    each(p, offset);
    offset += field.size;
    p = end;
  }
  return p + 1;
}

}  // namespace kr_archiver
