// Pieces the string classes share among themselves: the inline reference
// count, the zone of a string, and small conveniences.
#pragma once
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

// A text buffer freed with the C library's free (never null, even for 0).
inline void *text_malloc(size_t bytes) {
  void *p = malloc(bytes ? bytes : 1);
  if (!p) abort();
  return p;
}

// Characters of any string into a heap buffer owned by the caller.
inline unichar *copy_characters(id s, unsigned n) {
  auto *buffer = static_cast<unichar *>(text_malloc(size_t(n) * 2));
  if (n) kr::getCharacters_range_(s, buffer, KRMakeRange(0, n));
  return buffer;
}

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

}  // namespace kr_strings
