// Reading method type strings: the result type, the frame size, then each
// argument's type and frame offset ("c12@0:4@8"). Type strings can come from
// outside the program (archives, invocations), so every reader stops at the
// terminating zero and answers a failure for malformed text.
#include <string.h>

#include "platform/objc/ObjCTypes.h"

namespace {

// A recursive descent measures one type at a time: parse takes qualifiers and scalars itself and
// hands structs, unions and arrays to helpers that call it back for what they contain. Each step
// returns the position after what it read, or null for malformed text, and callers pass that null
// upwards. The exported functions walk a method string by alternating one type with one
// skip_offset, first for the result and frame size, then for the arguments. Nothing is copied:
// argument types point into the caller's string.
constexpr int kMaxNesting = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char *skip_digits(const char *t) {
  while (is_digit(*t)) t++;
  return t;
}

// Unknown type codes report alignment 0, so 0 and 1 both leave n unchanged and never reach the
// division.
unsigned round_up(unsigned n, unsigned align) { return align > 1 ? (n + align - 1) / align * align : n; }

const char *parse(const char *t, unsigned *size, unsigned *align, int depth);

// {name=fields} or {name}; the name ends at '=' or '}'.
const char *parse_struct(const char *t, unsigned *size, unsigned *align, int depth) {
  while (*t && *t != '=' && *t != '}') t++;
  unsigned offset = 0, max_align = 1, bit_run = 0;
  if (*t == '=') {
    t++;
    while (*t && *t != '}') {
      if (*t == 'b') {
        // Consecutive bitfields share 32-bit words.
        t++;
        if (!is_digit(*t)) return nullptr;
        unsigned bits = 0;
        for (; is_digit(*t); t++) bits = bits > 100000 ? bits : bits * 10 + unsigned(*t - '0');
        // offset already covers the open word, so it grows only when the bits don't fit: "b20b8b8"
        // puts 28 bits in one word and opens a second, 8 bytes in all.
        if (bit_run == 0 || bit_run + bits > 32) {
          offset = round_up(offset, 4) + 4;
          bit_run = 0;
        }
        bit_run += bits;
        max_align = max_align < 4 ? 4 : max_align;
        continue;
      }
      // An ordinary field closes the open word; a later bitfield starts a new one.
      bit_run = 0;
      unsigned s = 0, a = 0;
      t = parse(t, &s, &a, depth + 1);
      if (!t) return nullptr;
      // Padding goes in before the field: in "{p=cd}" the double moves from 1 to 4, and the struct
      // takes 12 bytes.
      offset = round_up(offset, a) + s;
      if (a > max_align) max_align = a;
    }
  }
  if (*t != '}') return nullptr;
  *size = round_up(offset, max_align);
  *align = max_align;
  return t + 1;
}

const char *parse_union(const char *t, unsigned *size, unsigned *align, int depth) {
  // Members overlap, so the largest size counts, rounded to the strictest alignment: "([5c]i)"
  // takes 8 bytes.
  unsigned max_size = 0, max_align = 1;
  while (*t && *t != ')') {
    unsigned s = 0, a = 0;
    t = parse(t, &s, &a, depth + 1);
    if (!t) return nullptr;
    if (s > max_size) max_size = s;
    if (a > max_align) max_align = a;
  }
  if (*t != ')') return nullptr;
  *size = round_up(max_size, max_align);
  *align = max_align;
  return t + 1;
}

const char *parse_array(const char *t, unsigned *size, unsigned *align, int depth) {
  if (!is_digit(*t)) return nullptr;
  unsigned long long n = 0;
  // n stops growing once it exceeds 32 bits, but the remaining digits are still consumed.
  for (; is_digit(*t); t++) n = n > 0xFFFFFFFFull ? n : n * 10 + unsigned(*t - '0');
  unsigned s = 0, a = 0;
  t = parse(t, &s, &a, depth + 1);
  if (!t || *t != ']') return nullptr;
  unsigned long long total = n * round_up(s, a);
  *size = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(total);
  *align = a;
  return t + 1;
}

const char *parse(const char *t, unsigned *size, unsigned *align, int depth) {
  // Bounds the recursion, so deeply nested text fails instead of exhausting the stack.
  if (depth > kMaxNesting) return nullptr;
  while (*t && strchr("rnNoOV", *t)) t++;
  char c = *t;
  if (!c) return nullptr;
  t++;
  switch (c) {
    case 'c': case 'C': case '$':
      *size = *align = 1;
      return t;
    case 's': case 'S':
      *size = *align = 2;
      return t;
    // Sizes are fixed, not taken from sizeof: pointers and longs count as 4 bytes even where the
    // host's are wider.
    case 'i': case 'I': case 'l': case 'L': case 'f':
    case '@': case '#': case ':': case '*': case '%':
      *size = *align = 4;
      return t;
    case 'q': case 'Q': case 'd':
      *size = 8;
      *align = 4;
      return t;
    // The pointee is read only to find where it ends; its size is dropped.
    case '^': {
      unsigned s, a;
      t = parse(t, &s, &a, depth + 1);
      *size = *align = 4;
      return t;
    }
    case '[': return parse_array(t, size, align, depth);
    case '{': return parse_struct(t, size, align, depth);
    case '(': return parse_union(t, size, align, depth);
    case 'b':
      if (!is_digit(*t)) return nullptr;
      *size = *align = 4;
      return skip_digits(t);
    // Any other code, 'v' included, is one character of size 0 and not a failure.
    default:
      *size = *align = 0;
      return t;
  }
}

// Skips an argument's frame offset: an optional sign, then digits.
const char *skip_offset(const char *t, int *offset) {
  bool negative = false;
  if (*t == '+' || *t == '-') negative = *t++ == '-';
  long long v = 0;
  for (; is_digit(*t); t++) v = v > 0x7FFFFFFF ? v : v * 10 + (*t - '0');
  if (offset) *offset = int(negative ? -v : v);
  return t;
}

}  // namespace

extern "C" {

const char *_objc_skipType(const char *type, unsigned *size, unsigned *align) {
  unsigned s = 0, a = 0;
  if (!type) return nullptr;
  const char *end = parse(type, &s, &a, 0);
  // On failure the caller's size and alignment stay untouched.
  if (end) {
    if (size) *size = s;
    if (align) *align = a;
  }
  return end;
}

unsigned _objc_typeSize(const char *type) {
  unsigned s = 0;
  return _objc_skipType(type, &s, nullptr) ? s : 0;
}

int _objc_parseMethodTypes(const char *types, unsigned *frameSize, const char **argTypes, int *argOffsets,
                           int maxArgs) {
  if (!types) return -1;
  const char *t = _objc_skipType(types, nullptr, nullptr);
  if (!t) return -1;
  int frame = 0;
  t = skip_offset(t, &frame);
  // Stored before the arguments are read, so it can be set even when the answer is -1.
  if (frameSize) *frameSize = unsigned(frame);
  int count = 0;
  while (*t) {
    const char *start = t;
    t = _objc_skipType(t, nullptr, nullptr);
    if (!t) return -1;
    int offset = 0;
    t = skip_offset(t, &offset);
    // Counting continues past maxArgs, so passing 0 just counts.
    if (count < maxArgs) {
      if (argTypes) argTypes[count] = start;
      if (argOffsets) argOffsets[count] = offset;
    }
    count++;
  }
  return count;
}

unsigned _objc_declaredFrameSize(const char *types) {
  const char *t = _objc_skipType(types, nullptr, nullptr);
  if (!t) return 0;
  int frame = 0;
  skip_offset(t, &frame);
  return frame > 0 ? unsigned(frame) : 0;
}

unsigned method_getNumberOfArguments(objc_method *m) {
  int n = m ? _objc_parseMethodTypes(m->method_types, nullptr, nullptr, nullptr, 0) : -1;
  return n < 0 ? 0 : unsigned(n);
}

unsigned method_getSizeOfArguments(objc_method *m) {
  unsigned size = 0;
  // Reads the whole string, so a malformed argument gives 0 here, though _objc_declaredFrameSize
  // would still answer.
  if (!m || _objc_parseMethodTypes(m->method_types, &size, nullptr, nullptr, 0) < 0) return 0;
  return size;
}

const char *method_getArgumentInfo(objc_method *m, int index, const char **type, int *offset) {
  if (!m || index < 0) return nullptr;
  const char *t = _objc_skipType(m->method_types, nullptr, nullptr);
  if (!t) return nullptr;
  t = skip_offset(t, nullptr);
  for (int i = 0; *t; i++) {
    const char *start = t;
    t = _objc_skipType(t, nullptr, nullptr);
    if (!t) return nullptr;
    int off = 0;
    t = skip_offset(t, &off);
    if (i == index) {
      if (type) *type = start;
      if (offset) *offset = off;
      // The result isn't terminated after the argument's type; the rest of the method string
      // follows it.
      return start;
    }
  }
  return nullptr;
}

}  // extern "C"
