// Runtime utilities: names of selectors and classes as strings, the size
// and alignment of an encoded type, the layout of bitfield runs, and the
// C-string elements of the typed-data form.
//
//   const char *t = "{?=cd}";
//   unsigned size, align;
//   _KRSizeAndAlign(&t, &size, &align);   // 12 / 4; t now at the end
#pragma once
#include "ondrel/runtime/KRObject.h"

extern "C" {
id KRStringFromSelector(SEL selector);
// Only a selector that is already registered; null otherwise.
SEL KRSelectorFromString(id name);
Class KRClassFromString(id name);
id KRStringFromClass(Class cls);

// Size and alignment (either may be null) of the one type at *type, which
// is advanced past it. An opaque structure raises when a size or alignment
// is asked for; an array or structure larger than 4294967295 bytes raises
// KRInvalidArgumentException.
void _KRSizeAndAlign(const char **type, unsigned *size, unsigned *align);

// The byte size of the run of bitfields at *type, which starts at byte
// `offset` of its structure; the alignment is always 4. The first form
// advances past the run.
unsigned getBitfieldSizeAndAdvance(const char **type, unsigned *align, unsigned offset);
unsigned getBitfieldSize(const char *type, unsigned *align, unsigned offset);

// C-string elements: "N" for a null pointer, or "Y", the length L (string
// length + 1) as 4 bytes, and the L bytes with the terminating zero. The
// decoded string points into the data's own bytes.
void _KXEncodeCharStar(id data, const char *string);
const char *_KXDecodeCharStar(id data, unsigned *cursor);
const char *_KXDecodeUniqueString(id data, unsigned *cursor);
}

namespace kr_types {
// The qualifier characters that may precede a type.
inline bool is_qualifier(char c) {
  return c == 'r' || c == 'n' || c == 'N' || c == 'o' || c == 'O' || c == 'V';
}
inline unsigned round_to(unsigned n, unsigned align) { return align > 1 ? (n + align - 1) / align * align : n; }

// One field of a bitfield run: its bit position from the structure start
// and its width.
struct BitField {
  uint64_t bit;
  unsigned width;
};
// Lays out the run at *type (starting at byte `offset`), calling f for each
// non-zero-width field; answers the run's byte size and advances *type.
template <class F> unsigned layout_bitfields(const char **type, unsigned offset, F f);
unsigned parse_count(const char **p, const char *whole);
}  // namespace kr_types

#include "ondrel/data/KRRuntimeUtilitiesInline.h"
