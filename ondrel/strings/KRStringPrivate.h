// Pieces the string classes share among themselves: the inline reference
// count, the zone of a string, and small conveniences.
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRInlineRefCount.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRResourcePaths.h"
#include "ondrel/strings/KRString.h"

namespace kr_strings {

// An 8-bit `refs` field counting references beyond the first; at 255 the
// external table takes over.
template <class Flags> inline id inline_retain(id self, Flags &flags) {
  return kr_refcount::inline_retain(self, kr_refcount::RefsField<Flags, 255>{flags});
}
template <class Flags> inline void inline_release(id self, Flags &flags) {
  kr_refcount::inline_release(self, kr_refcount::RefsField<Flags, 255>{flags});
}
template <class Flags> inline unsigned inline_retain_count(id self, Flags &flags) {
  return kr_refcount::inline_retain_count(self, kr_refcount::RefsField<Flags, 255>{flags});
}

inline KRZone *zone_of(id object) {
  KRZone *z = static_cast<KRZone *>(kr::zone(object));
  return z ? z : KRDefaultMallocZone();
}

inline KRStringEncoding default_encoding() { return _KRGetDefaultCStringEncoding(); }

// Whether 8-bit storage can hand out its bytes as a C string unchanged.
inline bool storage_bytes_are_c_string(const char *bytes, unsigned n) {
  if (default_encoding() == __KRCStringEncoding) return true;
  for (unsigned i = 0; i < n; i++)
    if (static_cast<unsigned char>(bytes[i]) > 0x7F) return false;
  return true;
}

// Raises the library's memory exception (KRInvalidArgumentException,
// "*** can't allocate %llu bytes") for a block that cannot be had.
[[noreturn]] void raise_out_of_memory(uint64_t bytes);

// Whether count units of unitSize bytes (plus extra) fit in one block of
// this address space.
inline bool fits_in_memory(uint64_t count, unsigned unitSize, unsigned extra = 0) {
  return count * unitSize + extra <= uint64_t(SIZE_MAX);
}

// A text buffer freed with the C library's free (never null, even for 0);
// raises the memory exception when there is no memory for it.
inline void *text_malloc(size_t bytes) {
  void *p = malloc(bytes ? bytes : 1);
  if (!p) raise_out_of_memory(bytes);
  return p;
}
// The same for count units of unitSize bytes, refusing counts whose byte
// size does not fit before anything is allocated.
inline void *text_units_malloc(uint64_t count, unsigned unitSize, unsigned extra = 0) {
  if (!fits_in_memory(count, unitSize, extra)) raise_out_of_memory(count * unitSize + extra);
  return text_malloc(size_t(count * unitSize + extra));
}
inline unichar *new_characters(uint64_t count) { return static_cast<unichar *>(text_units_malloc(count, 2)); }

// Characters of any string into a heap buffer owned by the caller; null
// when n characters do not fit in memory at all.
inline unichar *copy_characters(id s, unsigned n) {
  if (!fits_in_memory(n, 2)) return nullptr;
  unichar *buffer = new_characters(n);
  if (n) kr::getCharacters_range_(s, buffer, KRMakeRange(0, n));
  return buffer;
}

// Releases an object when the scope is left by a raise; dismiss() keeps it.
struct ReleaseOnRaise {
  id object;
  explicit ReleaseOnRaise(id o) : object(o) {}
  ~ReleaseOnRaise() {
    if (object) kr::release(object);
  }
  id dismiss() {
    id o = object;
    object = nil;
    return o;
  }
};

// The generic operations of the abstract class, for concrete classes that
// fall back on them after their own checks.
inline objc_super super_of(id self, Class cls) { return objc_super{self, cls}; }

// Inline 8-bit strings of the cluster: a new object owned by the caller, or
// nil when the text is too long for the 24-bit length.
id _new_inline_c_string(const char *bytes, unsigned length, KRZone *zone);
// A KRUnicodeString taking over `characters` (freed with free).
id _new_unicode_string(unichar *characters, unsigned length);
// The abstract class's operations, reached directly by the concrete classes.
BOOL generic_get_bytes(id self, SEL cmd, void *buffer, unsigned maxLength, unsigned *filled,
                       KRStringEncoding encoding, BOOL lossy, KRRange range, KRRange *remaining);
BOOL generic_can_be_converted(id self, KRStringEncoding encoding);
// Bytes of the whole string in an encoding (nothing when it cannot be
// converted without loss and lossy is off). False for an unknown encoding
// or an unrepresentable character.
bool bytes_using_encoding(id self, KRStringEncoding encoding, bool lossy, std::string &out);
// The bytes of a path in the default C-string encoding; empty (no file)
// when it cannot be converted or holds U+0000, which would cut it short.
std::string path_of(id path);

}  // namespace kr_strings
