#include "ondrel/archiving/KRArchiverTypes.h"

#include <ctype.h>

#include "ondrel/runtime/KRException.h"
#include "ondrel/strings/KRString.h"

namespace kr_archiver {

void type_descriptor_error(char c, const char *why) {
  KRRaise(KRArchiverDescriptorError, KRSTR("*** type descriptor error for '%c': %s"), c, why);
}

const char *skip_aggregate_name(const char *p) {
  const char *q = p;
  while (isalnum(static_cast<unsigned char>(*q)) || *q == '_' || *q == '?') q++;
  return *q == '=' ? q + 1 : p;
}

namespace {

TypeLayout fields_layout(const char *p, char close, bool is_union, const char **end) {
  p = skip_aggregate_name(p);
  unsigned size = 0, align = 1;
  while (*p != close) {
    if (!*p) type_descriptor_error(*p, "unknown type descriptor");
    TypeLayout field = layout_of(p, &p);
    if (field.align > align) align = field.align;
    if (is_union) size = field.size > size ? field.size : size;
    else size = round_up(size, field.align) + field.size;
  }
  *end = p + 1;
  return {round_up(size, align), align};
}

TypeLayout array_layout(const char *p, const char **end) {
  unsigned count = 0;
  while (isdigit(static_cast<unsigned char>(*p))) count = count * 10 + unsigned(*p++ - '0');
  TypeLayout element = layout_of(p, &p);
  if (*p != ']') type_descriptor_error(*p, "missing ']' in type descriptor");
  *end = p + 1;
  return {round_up(count * element.size, element.align), element.align};
}

}  // namespace

// Types nest far less than this; deeper ones come from damaged archives.
constexpr unsigned kMaximumTypeNesting = 64;
thread_local unsigned typeNesting = 0;

struct TypeNestingGuard {
  TypeNestingGuard(char c) {
    if (++typeNesting > kMaximumTypeNesting) {
      typeNesting--;
      type_descriptor_error(c, "type nested too deeply");
    }
  }
  ~TypeNestingGuard() { typeNesting--; }
};

TypeLayout layout_of(const char *type, const char **end) {
  *end = type + 1;
  TypeNestingGuard nesting(*type);
  switch (*type) {
    case 'c': case 'C': return {1, 1};
    case 's': case 'S': return {2, 2};
    case 'i': case 'I': case 'l': case 'L': case 'f':
    case '@': case '#': case ':': case '*': case '%': case '!': return {4, 4};
    case 'd': return {8, 4};
    case '[': return array_layout(type + 1, end);
    case '{': return fields_layout(type + 1, '}', false, end);
    case '(': return fields_layout(type + 1, ')', true, end);
    default: type_descriptor_error(*type, "unknown type descriptor");
  }
}

void check_single_type(const char *type) {
  const char *end;
  layout_of(type, &end);
  if (*end) type_descriptor_error(*end, "excess characters in type descriptor");
}

}  // namespace kr_archiver
