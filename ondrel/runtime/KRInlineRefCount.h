// Inline reference counts of concrete classes. Such a class keeps, in its
// own layout, a small field counting the references beyond the first (0 up
// to the field's maximum); once the field is full, further counts go to the
// external table. The field changes under _KRGlobalRetainLock, and -dealloc
// is sent after the lock is released.
//
// A field is described by an accessor with get(), set(v) and max:
//   id KRConcreteArray_retain(KRConcreteArray *self, SEL) {
//     return kr_refcount::inline_retain(self, kr_refcount::LowBits<2>{self->_countAndRefCount});
//   }
#pragma once
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRObject.h"

namespace kr_refcount {

// The low `Bits` bits of a word whose other bits belong to the class
// (an element count, say): the count changes by one on the whole word.
template <unsigned Bits> struct LowBits {
  static_assert(Bits >= 1 && Bits < 32, "a field narrower than the word");
  unsigned &word;
  static constexpr unsigned max = (1u << Bits) - 1;
  unsigned get() const { return word & max; }
  void set(unsigned v) { word = (word & ~max) | v; }
};

// A `refs` member of a flags record (a bit field or a plain integer).
template <class Flags, unsigned Max> struct RefsField {
  Flags &flags;
  static constexpr unsigned max = Max;
  unsigned get() const { return flags.refs; }
  void set(unsigned v) { flags.refs = v; }
};

// A whole unsigned word with a maximum chosen at run time.
struct Word {
  unsigned &word;
  unsigned max;
  unsigned get() const { return word; }
  void set(unsigned v) { word = v; }
};

template <class Field> inline id inline_retain(id self, Field field) {
  kr::lock(_KRGlobalRetainLock);
  unsigned r = field.get();
  if (r >= field.max) KRIncrementExtraRefCount(self);
  else field.set(r + 1);
  kr::unlock(_KRGlobalRetainLock);
  return self;
}

// YES when the count was already at its lowest: the caller must now free
// the object (send -dealloc, outside the lock).
template <class Field> inline bool inline_release_was_zero(id self, Field field) {
  kr::lock(_KRGlobalRetainLock);
  unsigned r = field.get();
  bool was_zero = false;
  if (r == 0) was_zero = true;
  else if (r >= field.max) {
    // The field stays full while the external table still counts.
    if (KRDecrementExtraRefCountWasZero(self)) field.set(r - 1);
  } else {
    field.set(r - 1);
  }
  kr::unlock(_KRGlobalRetainLock);
  return was_zero;
}

template <class Field> inline void inline_release(id self, Field field) {
  if (inline_release_was_zero(self, field)) kr::dealloc(self);
}

// Read without the lock.
template <class Field> inline unsigned inline_retain_count(id self, Field field) {
  unsigned r = field.get();
  return r < field.max ? r + 1 : field.max + 1 + _KRExtraRefCount(self);
}

}  // namespace kr_refcount
