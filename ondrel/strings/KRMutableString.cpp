// Mutable strings. KRConcreteMutableString keeps its text in `contents`:
// first any immutable string (foreign), then, from the first edit, a gap
// string it may edit in place (KRCStringWithGap for 8-bit text,
// KRUnicodeStringWithGap for Unicode). Copies share the gap string until
// the next edit copies it on write.
#include "ondrel/runtime/KRLog.h"
#include "ondrel/strings/KRStringPrivate.h"
#include "ondrel/text/KRCharacterSet.h"

using namespace kr_strings;

extern "C" {
// Packs a capacity into 16 bits. Values up to 32767 are stored as they are; larger ones are stored
// in steps of 256, rounded up, because 32513 is 32768 - 255. For example 40000 gives (7487 >> 8) +
// 32768 = 32797, which _KRCapacityToExternal turns back into 40192.
unsigned _KRCapacityToInternal(unsigned c) {
  if (c <= 32767) return c;
  unsigned v = ((c - 32513) >> 8) + 32768;
  // Requests beyond the largest code are clamped, so the greatest capacity that can be recorded is
  // 256 * 65535 - 8355840 = 8421120. Capacity is a hint for growth, not a limit on the length of
  // the text.
  return v > 65535 ? 65535 : v;
}
// The inverse above 32767 is 32768 + 256 * (v - 32768), written as one constant. Its results map
// back to the same code, so handing a capacity from one string to another does not make it creep
// upward.
unsigned _KRCapacityToExternal(unsigned v) { return v <= 32767 ? v : 256 * v - 8355840; }
}

// The format expansion (KRStringFormat.cpp).
void _KRExpandFormatInPlace(id mutableString, id format, va_list arguments);

namespace {

// ------------------------------------------------------------ gap strings

// The two gap classes differ only in their unit and field names.
template <class G> struct GapTraits;
// The accessors answer references, so the shared templates assign the buffer and the length
// through them as well as read them.
template <> struct GapTraits<KRCStringWithGap> {
  using Unit = char;
  static Unit *&buffer(KRCStringWithGap *g) { return g->bytes; }
  static unsigned &length(KRCStringWithGap *g) { return g->numBytes; }
  static Class cls() { return KR_CLASS(KRCStringWithGap); }
};
template <> struct GapTraits<KRUnicodeStringWithGap> {
  using Unit = unichar;
  static Unit *&buffer(KRUnicodeStringWithGap *g) { return g->characters; }
  static unsigned &length(KRUnicodeStringWithGap *g) { return g->numCharacters; }
  static Class cls() { return KR_CLASS(KRUnicodeStringWithGap); }
};

// Copies `count` units of the text from logical index `from` of a gap
// layout into dst, in at most two pieces around the gap.
template <class Unit>
void copy_logical(const Unit *src, unsigned gapBegin, unsigned gapSize, unsigned from, unsigned count, Unit *dst) {
  // An empty text may have a null buffer, so nothing is handed to memcpy for a count of zero.
  if (count == 0) return;
  if (from < gapBegin) {
    // The first piece ends at the gap or at the requested count, whichever comes first. With
    // gapBegin 3, gapSize 5, from 1 and count 4, two units come from src + 1, and the other two
    // from src + 3 + 5.
    unsigned first = gapBegin - from < count ? gapBegin - from : count;
    memcpy(dst, src + from, size_t(first) * sizeof(Unit));
    dst += first;
    from += first;
    count -= first;
  }
  // Here from is at or behind gapBegin, so its physical place is gapSize further on.
  if (count) memcpy(dst, src + from + gapSize, size_t(count) * sizeof(Unit));
}

// Allocates no buffer and only records the capacity. With canWriteIntoBuffer at 0, the first edit
// that needs room makes Gap_setRequiredLength obtain one, sized by this capacity.
template <class G> id Gap_initWithCapacity(G *self, SEL, unsigned c) {
  GapTraits<G>::buffer(self) = nullptr;
  GapTraits<G>::length(self) = 0;
  self->_flags.freeWhenDone = 0;
  self->_flags.canWriteIntoBuffer = 0;
  self->_flags.capacity = _KRCapacityToInternal(c);
  self->gapBegin = self->gapEnd = 0;
  return self;
}
// Wraps the caller's buffer without copying it. The gap is empty and canWriteIntoBuffer is 0, so
// the buffer is only read; the first edit moves the text to a fresh buffer and frees b then if f
// was set.
template <class G> id Gap_initNoCopy(G *self, SEL, typename GapTraits<G>::Unit *b, unsigned n, BOOL f) {
  GapTraits<G>::buffer(self) = b;
  GapTraits<G>::length(self) = n;
  self->_flags.freeWhenDone = f ? 1 : 0;
  self->_flags.canWriteIntoBuffer = 0;
  self->_flags.capacity = 32;
  self->gapBegin = self->gapEnd = 0;
  return self;
}

// Moves the gap behind the text, so that the text lies in one piece from the start of the buffer.
// The text and the size of the gap stay the same, which is why a gap string shared by several
// owners may be packed too.
template <class G> void Gap_pack(G *self, SEL) {
  using Unit = typename GapTraits<G>::Unit;
  unsigned len = GapTraits<G>::length(self);
  if (self->gapBegin == len) return;
  Unit *b = GapTraits<G>::buffer(self);
  unsigned behind = len - self->gapBegin;
  // With an empty gap the units are already in one piece and nothing is written, which matters for
  // a wrapped buffer that must not be modified. Otherwise, for length 10 and a gap of [4, 9), six
  // units move from 9 to 4 and the gap becomes [10, 15).
  if (self->gapEnd != self->gapBegin) memmove(b + self->gapBegin, b + self->gapEnd, size_t(behind) * sizeof(Unit));
  self->gapEnd += behind;
  self->gapBegin = len;
}

// Makes room for R units with the gap at P, deleting D units there; see the
// class comment for the copy on write. Answers the object holding the text.
// Everything that can fail (a buffer, the copy's object) is obtained before
// anything changes, so a raise leaves the text as it was.
template <class G> id Gap_setRequiredLength(G *self, SEL, unsigned R, unsigned P, unsigned D, BOOL E) {
  using T = GapTraits<G>;
  using Unit = typename T::Unit;
  // The layout read from (the receiver) and the object changed (t).
  Unit *src = T::buffer(self);
  // R is the length the text will have once the caller has filled the gap, so the gap left here
  // has room for at least R - newLen units. The text itself ends up newLen long.
  unsigned len = T::length(self), gb = self->gapBegin, gs = self->gapEnd - self->gapBegin;
  // More than one owner means that a copy of some string shares this object, and its text must not
  // change under the other owners.
  bool copyOnWrite = kr::retainCount(self) > 1;
  unsigned size = len + gs;
  unsigned C = _KRCapacityToExternal(self->_flags.capacity);
  // M is the largest buffer worth keeping: the capacity or twice the required length. Since growth
  // takes only one and a half times R, edits around one length do not make the buffer shrink and
  // grow in turn.
  uint64_t M = C > 2 * uint64_t(R) ? C : 2 * uint64_t(R);
  // The growth size, computed without wrapping for huge lengths.
  uint64_t grow = E ? (uint64_t(R) * 3 / 2 > C ? uint64_t(R) * 3 / 2 : C) : R;
  // With extra room, R = 100 and a capacity of 32 give 150 units, while a capacity of 500 gives
  // 500. If one and a half times R does not fit in an unsigned, exactly R is taken.
  unsigned G3 = grow > 0xFFFFFFFFu ? R : unsigned(grow);
  unsigned newLen = len - D;
  bool empty = size == 0 && R == 0;
  // A copy starts neither owning nor writable, so it always takes a buffer.
  bool keep = !copyOnWrite && self->_flags.canWriteIntoBuffer && size >= R &&
              (self->_flags.freeWhenDone || size <= M);
  // A buffer that is not owned cannot go through the realloc below, so keep admits it only while
  // no shrink is due. In that case, and when the size is too small, the text moves to this new
  // block.
  Unit *fresh = empty || keep ? nullptr : static_cast<Unit *>(text_units_malloc(G3, sizeof(Unit)));
  G *t = self;
  // The copy borrows src just long enough for the text to be copied out of it. Its freeWhenDone is
  // 0, so the free below leaves the block to the receiver.
  if (copyOnWrite) {
    id copy = kr::allocWithZone_(T::cls(), kr::zone(self));
    if (!copy) {
      free(fresh);
      raise_out_of_memory(sizeof(G));
    }
    t = static_cast<G *>(kr::initWithCapacity_(copy, C));
    T::buffer(t) = src;
    T::length(t) = len;
    // Gives up the caller's reference to the shared object. The count was above 1, so the other
    // owners keep the receiver and its buffer alive; the caller must go on with the returned
    // object instead.
    kr::release(self);
  }
  // No text and no room wanted: the string stays without a buffer of its own until something is
  // inserted.
  if (empty) {
    t->gapBegin = t->gapEnd = 0;
    T::length(t) = 0;
    return t;
  }
  if (keep) {
    // In place: only the units between the old gap and P move.
    if (P > gb) memmove(src + gb, src + gb + gs, size_t(P - gb) * sizeof(Unit));
    else if (gb > P + D) memmove(src + P + D + gs, src + P + D, size_t(gb - P - D) * sizeof(Unit));
    // The gap is now [P, P + gs + D).
    unsigned S = size;
    // The buffer is too large for the new length. The tail is first moved to the end of the first
    // G3 units, because realloc keeps only the front of the block.
    if (size > M) {
      unsigned tail = newLen - P;
      memmove(src + G3 - tail, src + size - tail, size_t(tail) * sizeof(Unit));
      // A shrink that fails keeps the larger block; the text already sits
      // in its first G3 units.
      if (auto *shrunk = static_cast<Unit *>(realloc(src, size_t(G3 ? G3 : 1) * sizeof(Unit)))) src = shrunk;
      T::buffer(t) = src;
      S = G3;
    }
    t->gapBegin = P;
    // The gap takes everything in the buffer that is not text, S - newLen units. The deleted units
    // need no move of their own; they simply become part of the gap.
    t->gapEnd = S - newLen + P;
    T::length(t) = newLen;
    return t;
  }
  unsigned S = G3;
  // The tail is laid against the end of the new buffer. For a text of 5 units, R = 7, P = 5, D = 0
  // and a capacity of 32, the buffer has 32 units and the gap is [5, 32).
  unsigned E2 = S - newLen + P;
  copy_logical(src, gb, gs, 0, P, fresh);
  // The source starts at P + D, which is what drops the deleted units.
  copy_logical(src, gb, gs, P + D, len - P - D, fresh + E2);
  // The old buffer goes only after both pieces have been copied out of it.
  if (t->_flags.freeWhenDone && src) free(src);
  T::buffer(t) = fresh;
  t->_flags.freeWhenDone = 1;
  // The buffer now belongs to t alone, so later edits can take the in-place branch.
  t->_flags.canWriteIntoBuffer = 1;
  t->gapBegin = P;
  t->gapEnd = E2;
  T::length(t) = newLen;
  return t;
}

// Copies the characters r of s into the start of the gap and makes them part of the text. The
// range counts in s, not in the receiver. Nothing here checks the room, so _setRequiredLength must
// have opened a gap of at least r.length units before.
void CGap_getRangeFromString(KRCStringWithGap *self, SEL cmd, KRRange r, id s) {
  unsigned filled = 0;
  BOOL ok = kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
      s, self->bytes + self->gapBegin, r.length, &filled, KRStringEncoding(__KRCStringEncoding), NO, r,
      static_cast<KRRange *>(nullptr));
  if (!ok || filled != r.length) KRLog(KRSTR("Inconsistency in KRCStringWithGap %s"), sel_getName(cmd));
  // The gap moves only after the copy. When a mutable string is inserted into itself, s reads
  // through this same object and must still see the old layout while the gap is being filled.
  self->gapBegin += r.length;
  self->numBytes += r.length;
}
// The Unicode counterpart. Any string can supply its characters as unichars, so no conversion can
// fail here; the need for a large enough gap is the same.
void UGap_getRangeFromString(KRUnicodeStringWithGap *self, SEL, KRRange r, id s) {
  if (r.length) kr::getCharacters_range_(s, self->characters + self->gapBegin, r);
  self->gapBegin += r.length;
  self->numCharacters += r.length;
}

template <class G> unichar Gap_characterAtIndex(G *self, SEL cmd, unsigned i) {
  if (i >= GapTraits<G>::length(self)) _KRRaiseOutOfBounds(self, cmd);
  // An index behind the gap skips over it: with a gap of [3, 8), index 2 reads unit 2 and index 3
  // reads unit 8.
  unsigned at = i < self->gapBegin ? i : i + (self->gapEnd - self->gapBegin);
  auto u = GapTraits<G>::buffer(self)[at];
  if constexpr (sizeof(u) == 1) return __KRCStringCharToUnichar(static_cast<unsigned char>(u));
  else return u;
}
template <class G> void Gap_getCharactersRange(G *self, SEL cmd, unichar *buffer, KRRange r) {
  // The whole range is checked before the first character is written, so a raise leaves the
  // caller's buffer untouched.
  if (!_KRRangeInside(r.location, r.length, GapTraits<G>::length(self))) _KRRaiseOutOfBounds(self, cmd);
  auto *b = GapTraits<G>::buffer(self);
  unsigned gs = self->gapEnd - self->gapBegin;
  if constexpr (sizeof(*b) == 2) {
    copy_logical(b, self->gapBegin, gs, r.location, r.length, buffer);
  } else {
    // The stored bytes are in the C-string encoding, so each must be widened by itself, and the
    // block copy of the Unicode case cannot be used.
    for (unsigned k = 0; k < r.length; k++) {
      unsigned i = r.location + k;
      buffer[k] = __KRCStringCharToUnichar(static_cast<unsigned char>(b[i < self->gapBegin ? i : i + gs]));
    }
  }
}
BOOL CGap_getBytes(KRCStringWithGap *self, SEL cmd, void *buffer, unsigned max, unsigned *filled,
                   KRStringEncoding e, BOOL lossy, KRRange r, KRRange *remaining) {
  // In the storage encoding the bytes can be copied around the gap as they are, which spares
  // moving the gap. CGap_getRangeFromString takes this way when it reads from another 8-bit gap
  // string.
  if (e == __KRCStringEncoding) {
    if (!_KRRangeInside(r.location, r.length, self->numBytes)) _KRRaiseOutOfBounds(self, cmd);
    // A buffer that is too small is not an error. For the range {2, 10} and max 4, four bytes are
    // filled, remaining becomes {6, 6} and the answer is still YES. A null buffer only yields the
    // counts.
    unsigned n = r.length < max ? r.length : max;
    if (buffer) copy_logical(self->bytes, self->gapBegin, self->gapEnd - self->gapBegin, r.location, n,
                             static_cast<char *>(buffer));
    if (filled) *filled = n;
    if (remaining) *remaining = KRMakeRange(r.location + n, r.length - n);
    return YES;
  }
  // The inherited conversion works on text in one piece, so the gap must be out of the way before
  // the message goes to super.
  kr::_pack(self);
  objc_super s = {self, KR_CLASS(KRCStringWithGap)};
  return objc_msgSendSuper<BOOL>(&s, cmd, buffer, max, filled, e, lossy, r, remaining);
}
BOOL UGap_getBytes(KRUnicodeStringWithGap *self, SEL cmd, void *buffer, unsigned max, unsigned *filled,
                   KRStringEncoding e, BOOL lossy, KRRange r, KRRange *remaining) {
  // Packs for every encoding, unlike the 8-bit version, since the whole conversion is left to
  // super.
  kr::_pack(self);
  objc_super s = {self, KR_CLASS(KRUnicodeStringWithGap)};
  return objc_msgSendSuper<BOOL>(&s, cmd, buffer, max, filled, e, lossy, r, remaining);
}

// ------------------------------------------------------------ KRMutableString

KR_MESSAGE(id, stringWithCapacity_, unsigned);

// Allocating the abstract class yields the concrete one, so the init message that follows reaches
// KRConcreteMutableString. Its subclasses fail the comparison and are allocated as themselves by
// super.
id Mutable_allocWithZone(Class self, SEL cmd, void *zone) {
  if (self == KR_CLASS(KRMutableString)) return kr::allocWithZone_(KR_CLASS(KRConcreteMutableString), zone);
  objc_super s = {self, &_kr_metaclass_KRMutableString};
  return objc_msgSendSuper<id>(&s, cmd, zone);
}
// Answers an owned object, which the factories below initialize and autorelease. They do not look
// at the class they are sent to, so a subclass that inherits them gets a KRConcreteMutableString.
id new_mutable() { return kr::alloc(KR_CLASS(KRConcreteMutableString)); }
id Mutable_stringWithCapacity(Class, SEL, unsigned c) { return kr::autorelease(kr::initWithCapacity_(new_mutable(), c)); }
id Mutable_stringWithCharactersLength(Class, SEL, const unichar *c, unsigned n) {
  return kr::autorelease(kr::initWithCharacters_length_(new_mutable(), c, n));
}
id Mutable_stringWithCStringLength(Class, SEL, const char *b, unsigned n) {
  return kr::autorelease(kr::initWithCString_length_(new_mutable(), b, n));
}
id Mutable_stringWithCString(Class, SEL, const char *b) {
  return kr::autorelease(kr::initWithCString_length_(new_mutable(), b, unsigned(strlen(b))));
}
id Mutable_stringWithFormat(Class, SEL, id format, ...) {
  va_list ap;
  va_start(ap, format);
  id s = kr::initWithFormat_arguments_(new_mutable(), format, ap);
  va_end(ap);
  return kr::autorelease(s);
}

// The one editing primitive, which a concrete subclass must implement. The editing methods below
// all come down to it, directly or through appendString:.
void Mutable_replace(KRMutableString *self, SEL cmd, KRRange, id) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRMutableString));
}
void Mutable_insertStringAtIndex(KRMutableString *self, SEL, id s, unsigned i) {
  kr::replaceCharactersInRange_withString_(self, KRMakeRange(i, 0), s);
}
void Mutable_appendString(KRMutableString *self, SEL, id s) {
  kr::replaceCharactersInRange_withString_(self, KRMakeRange(kr::length(self), 0), s);
}
void Mutable_deleteCharactersInRange(KRMutableString *self, SEL, KRRange r) {
  kr::replaceCharactersInRange_withString_(self, r, _KREmptyString);
}
// Replaces the whole range. For a non-empty concrete string this is the case that CMS_replace
// handles by storing a copy of s, without building a gap buffer.
void Mutable_setString(KRMutableString *self, SEL, id s) {
  kr::replaceCharactersInRange_withString_(self, KRMakeRange(0, kr::length(self)), s);
}
void Mutable_appendFormat(KRMutableString *self, SEL, id format, ...) {
  va_list ap;
  va_start(ap, format);
  // The format is expanded into a separate string first, so the receiver may itself be among the
  // arguments: it does not change until the expansion is finished.
  id s = kr::initWithFormat_arguments_(kr::alloc(KR_CLASS(KRString)), format, ap);
  va_end(ap);
  kr::appendString_(self, s);
  kr::release(s);
}
// Answers the public class, so that the concrete class stays a private detail.
Class Mutable_classForCoder(KRMutableString *, SEL) { return KR_CLASS(KRMutableString); }

// ------------------------------------------------------------ KRConcreteMutableString

using CMS = KRConcreteMutableString;

// Decides between 8-bit and Unicode storage by the encoding the string reports, without looking at
// its characters.
bool text_stays_8bit(id s) { return kr::fastestEncoding(s) == default_encoding(); }

// Takes over the caller's reference to contents without retaining it, and derives both flags from
// it. The previous contents are not released here; CMS_replace does that itself.
void adopt_contents(CMS *self, id contents) {
  self->contents = contents;
  bool c = text_stays_8bit(contents);
  self->_flags.contentsIsCString = c ? 1 : 0;
  Class cls = kr::class_(contents);
  // The flag says that contents understands the gap messages, not that nobody else holds it.
  // Whether it is shared is decided at each edit by its retain count in Gap_setRequiredLength.
  self->_flags.contentsIsMine = cls == (c ? KR_CLASS(KRCStringWithGap) : KR_CLASS(KRUnicodeStringWithGap)) ? 1 : 0;
}

// The capacity is only remembered here; new_gap passes it on when the first edit needs a gap
// string.
id CMS_initWithCapacity(CMS *self, SEL, unsigned c) {
  self->contents = _KREmptyString;
  self->_flags.capacity = _KRCapacityToInternal(c);
  self->_flags.contentsIsMine = 0;
  self->_flags.contentsIsCString = 1;
  return self;
}
id CMS_initWithString(CMS *self, SEL, id s) {
  self->_flags.capacity = 32;
  id copy = kr::copyWithZone_(s, kr::zone(self));
  if (s && !copy) {  // a text too long for memory
    // dealloc releases contents, so the field must hold a proper string before the half-built
    // object is given up.
    self->contents = _KREmptyString;
    kr::release(self);
    return nil;
  }
  adopt_contents(self, copy);
  return self;
}
id CMS_init(CMS *self, SEL) { return kr::initWithString_(self, _KREmptyString); }
// The caller's buffer becomes the contents at once. It counts as mine although it may not be
// written to, because the gap string moves the text to its own buffer at the first edit.
id CMS_initWithCharactersNoCopy(CMS *self, SEL, unichar *c, unsigned n, BOOL f) {
  self->contents = kr::initWithCharactersNoCopy_length_freeWhenDone_(
      kr::allocWithZone_(KR_CLASS(KRUnicodeStringWithGap), kr::zone(self)), c, n, f);
  self->_flags.capacity = 32;
  self->_flags.contentsIsMine = 1;
  self->_flags.contentsIsCString = 0;
  return self;
}
// The bytes can be wrapped only if they serve as 8-bit storage unchanged. Otherwise they are
// decoded into another form, and b is freed here, after the conversion has read it, since no
// string takes it over.
id CMS_initWithCStringNoCopy(CMS *self, SEL, char *b, unsigned n, BOOL f) {
  if (storage_bytes_are_c_string(b, n)) {
    self->contents = kr::initWithCStringNoCopy_length_freeWhenDone_(
        kr::allocWithZone_(KR_CLASS(KRCStringWithGap), kr::zone(self)), b, n, f);
    self->_flags.capacity = 32;
    self->_flags.contentsIsMine = 1;
    self->_flags.contentsIsCString = 1;
    return self;
  }
  id s = kr::initWithBytes_length_encoding_(self, b, n, default_encoding());
  if (f) free(b);
  return s;
}
id CMS_initWithCStringLength(CMS *self, SEL, const char *b, unsigned n) {
  if (!fits_in_memory(n, 1, 1)) {  // the text and its zero byte
    kr::release(self);
    return nil;
  }
  if (storage_bytes_are_c_string(b, n)) {
    char *copy = static_cast<char *>(text_malloc(size_t(n) + 1));
    if (n) memcpy(copy, b, n);
    // The zero byte is not part of the length n; it only ends the private copy, which then passes
    // to the gap string with YES and is freed by it.
    copy[n] = '\0';
    return kr::initWithCStringNoCopy_length_freeWhenDone_(self, copy, n, YES);
  }
  return kr::initWithBytes_length_encoding_(self, b, n, default_encoding());
}
id CMS_initWithBytes(CMS *self, SEL cmd, const void *b, unsigned n, KRStringEncoding e) {
  if (n == 0) return kr::initWithString_(self, _KREmptyString);
  objc_super s = {self, KR_CLASS(KRConcreteMutableString)};
  return objc_msgSendSuper<id>(&s, cmd, b, n, e);
}
// The 100 is just a starting capacity for the gap string. The expansion writes straight into the
// receiver, so no intermediate string is needed.
id CMS_initWithFormatArguments(CMS *self, SEL, id format, va_list ap) {
  kr::initWithCapacity_(self, 100u);
  kr::setStringWithFormat_arguments_(self, format, ap);
  return self;
}
void CMS_setStringWithFormatArguments(CMS *self, SEL, id format, va_list ap) {
  _KRExpandFormatInPlace(self, format, ap);
}

// Answers an owned, empty gap string without a buffer. The capacity goes out of its packed form
// and into it again without changing.
id new_gap(CMS *self, bool eightBit) {
  Class cls = eightBit ? KR_CLASS(KRCStringWithGap) : KR_CLASS(KRUnicodeStringWithGap);
  return kr::initWithCapacity_(kr::allocWithZone_(cls, kr::zone(self)), _KRCapacityToExternal(self->_flags.capacity));
}

void CMS_replace(CMS *self, SEL cmd, KRRange r, id s) {
  unsigned L = kr::length(self->contents);
  // Replacing all of a non-empty text stores a copy and defers the gap
  // buffer; into an empty text (the first append) the gap buffer is built
  // at once, 1.5 times the text.
  if (L > 0 && r.location == 0 && r.length == L) {
    // The copy is taken before anything is released, because s may be the receiver or depend on
    // its old contents. If it fails, the receiver still has its text.
    id copy = kr::copyWithZone_(s, kr::zone(self));
    if (s && !copy) raise_out_of_memory(uint64_t(kr::length(s)) * 2);
    id old = self->contents;
    adopt_contents(self, copy);
    kr::release(old);
    return;
  }
  if (!_KRRangeInside(r.location, r.length, L)) _KRRaiseOutOfBounds(self, cmd);
  unsigned n = kr::length(s);
  // A text longer than a length can count cannot be held in memory either
  // (inserting the receiver into itself first needs L + n).
  if (uint64_t(L) + n > 0xFFFFFFFFu) raise_out_of_memory(uint64_t(L) + n);
  // L + n is known to fit in an unsigned and r.length is at most L, so this cannot wrap.
  unsigned N = L + n - r.length;
  // A pure deletion fits either storage. Text that is not 8-bit cannot go into an 8-bit gap
  // string, so that case leaves the in-place branch and is rebuilt as Unicode below.
  bool fits = n == 0 || text_stays_8bit(s);
  if (self->_flags.contentsIsMine && (!self->_flags.contentsIsCString || fits)) {
    if (s != self) {
      // The result must be stored back: if the gap string was shared, the answer is a new object
      // and the reference to the old one is gone.
      self->contents = kr::_setRequiredLength_gapPosition_delete_extraRoom_(self->contents, N, r.location, r.length, YES);
      if (n) kr::_getRange_fromString_(self->contents, KRMakeRange(0, n), s);
    } else {
      // Inserting the receiver into itself: copy the unchanged text into
      // the gap first, then delete the replaced characters behind it.
      self->contents = kr::_setRequiredLength_gapPosition_delete_extraRoom_(self->contents, L + n, r.location, 0u, YES);
      // Replacing {1, 1} of "abc" by itself first gives "a" + "abc" + "bc"; deleting one character
      // at 4 then gives "aabcc". Deleting first would destroy part of the text still to be
      // inserted.
      kr::_getRange_fromString_(self->contents, KRMakeRange(0, n), s);
      if (r.length)
        self->contents = kr::_setRequiredLength_gapPosition_delete_extraRoom_(self->contents, N, r.location + n,
                                                                              r.length, YES);
    }
    return;
  }
  bool eightBit = self->_flags.contentsIsCString && fits;
  id old = self->contents;
  // The guard releases the new gap string if a later step raises. Until dismiss the receiver has
  // not changed, so it keeps its old text in that case.
  ReleaseOnRaise fresh(new_gap(self, eightBit));
  id g = fresh.object = kr::_setRequiredLength_gapPosition_delete_extraRoom_(fresh.object, N, 0u, 0u, YES);
  // Head, insertion and tail are appended in order at the moving gap. For "abcdef", the range {2,
  // 3} and "XY", these are "ab", "XY" and "f", which is N = 6 + 2 - 3 = 5 characters.
  kr::_getRange_fromString_(g, KRMakeRange(0, r.location), old);
  if (n) kr::_getRange_fromString_(g, KRMakeRange(0, n), s);
  kr::_getRange_fromString_(g, KRMakeRange(r.location + r.length, L - r.location - r.length), old);
  // The contents change only after all three pieces are in place, since s may be the receiver and
  // is then read through the old contents.
  self->contents = fresh.dismiss();
  self->_flags.contentsIsMine = 1;
  self->_flags.contentsIsCString = eightBit ? 1 : 0;
  kr::release(old);
}

// Used before operations that contents inherits and that expect the text in one piece. Foreign
// contents have no gap and are not sent _pack.
void pack_if_mine(CMS *self) {
  if (self->_flags.contentsIsMine) kr::_pack(self->contents);
}
unsigned CMS_length(CMS *self, SEL) { return kr::length(self->contents); }
// This and the two methods below need no packing here, because the gap strings have their own
// versions that step around the gap or pack for themselves.
unichar CMS_characterAtIndex(CMS *self, SEL, unsigned i) { return kr::characterAtIndex_(self->contents, i); }
void CMS_getCharactersRange(CMS *self, SEL, unichar *b, KRRange r) { kr::getCharacters_range_(self->contents, b, r); }
BOOL CMS_getBytes(CMS *self, SEL, void *b, unsigned max, unsigned *filled, KRStringEncoding e, BOOL lossy, KRRange r,
                  KRRange *remaining) {
  return kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
      self->contents, b, max, filled, e, lossy, r, remaining);
}
int CMS_compare(CMS *self, SEL, id other, unsigned options, KRRange r) {
  pack_if_mine(self);
  return kr::compare_options_range_(self->contents, other, options, r);
}
KRRange CMS_rangeOfString(CMS *self, SEL, id p, unsigned options, KRRange r) {
  pack_if_mine(self);
  return kr::rangeOfString_options_range_(self->contents, p, options, r);
}
KRRange CMS_rangeOfCharacterFromSet(CMS *self, SEL, id set, unsigned options, KRRange r) {
  pack_if_mine(self);
  return kr::rangeOfCharacterFromSet_options_range_(self->contents, set, options, r);
}
BOOL CMS_isEqualToString(CMS *self, SEL, id other) {
  if (other == self) return YES;
  pack_if_mine(self);
  return kr::isEqualToString_(self->contents, other);
}
// The hash is that of the current contents, so an edit can change it. A string used as a key in a
// hashed collection must not be edited meanwhile.
unsigned CMS_hash(CMS *self, SEL) {
  pack_if_mine(self);
  return kr::hash(self->contents);
}
id CMS_substringFromRange(CMS *self, SEL, KRRange r) {
  pack_if_mine(self);
  return kr::substringFromRange_(self->contents, r);
}
// Answers a copy of the contents, not another mutable string. A later edit of the receiver finds
// the gap string's retain count above 1 and leaves the copy's text alone.
id CMS_copyWithZone(CMS *self, SEL, void *zone) {
  pack_if_mine(self);
  return kr::copyWithZone_(self->contents, zone);
}
id CMS_mutableCopyWithZone(CMS *self, SEL, void *zone) {
  // The public class is allocated and turns into the concrete one in Mutable_allocWithZone.
  // initWithString: then copies the contents, so the buffer is split only when one of the two is
  // edited.
  return kr::initWithString_(kr::allocWithZone_(KR_CLASS(KRMutableString), zone), self->contents);
}
// The immutable result of a format: the gap string itself, its gap moved
// to the end.
id CMS_copyAndRelease(CMS *self, SEL) {
  // Both values are read before the release below, which may free the receiver.
  bool mine = self->_flags.contentsIsMine;
  unsigned n = kr::length(self->contents);
  id c = kr::copyWithZone_(self->contents, nullptr);
  kr::release(self);
  // Once the receiver has let go, the gap string usually has a single owner and can be changed in
  // place. The required length n without extra room puts the gap at the end, and a buffer that is
  // much too large is cut to exactly n units.
  if (mine) return kr::_setRequiredLength_gapPosition_delete_extraRoom_(c, n, n, 0u, NO);
  return c;
}
id CMS_retain(CMS *self, SEL) { return inline_retain(self, self->_flags); }
void CMS_release(CMS *self, SEL) { inline_release(self, self->_flags); }
unsigned CMS_retainCount(CMS *self, SEL) { return inline_retain_count(self, self->_flags); }
void CMS_dealloc(CMS *self, SEL cmd) {
  // The contents must go before super's dealloc, after which the fields may no longer be read.
  kr::release(self->contents);
  objc_super s = {self, KR_CLASS(KRConcreteMutableString)};
  objc_msgSendSuper<void>(&s, cmd);
}

}  // namespace

KR_DEFINE_CLASS(KRMutableString, KRString,
    KR_CLASS_METHOD("allocWithZone:", Mutable_allocWithZone),
    KR_CLASS_METHOD("stringWithCapacity:", Mutable_stringWithCapacity),
    KR_CLASS_METHOD("stringWithCharacters:length:", Mutable_stringWithCharactersLength),
    KR_CLASS_METHOD("stringWithCString:", Mutable_stringWithCString),
    KR_CLASS_METHOD("stringWithCString:length:", Mutable_stringWithCStringLength),
    KR_CLASS_METHOD("stringWithFormat:", Mutable_stringWithFormat),
    KR_METHOD("replaceCharactersInRange:withString:", Mutable_replace),
    KR_METHOD("insertString:atIndex:", Mutable_insertStringAtIndex),
    KR_METHOD("appendString:", Mutable_appendString),
    KR_METHOD("deleteCharactersInRange:", Mutable_deleteCharactersInRange),
    KR_METHOD("setString:", Mutable_setString),
    KR_METHOD("appendFormat:", Mutable_appendFormat),
    KR_METHOD("classForCoder", Mutable_classForCoder));

// Edits and queries are answered through contents. Methods missing from this table come from
// KRMutableString and KRString and reach the text through the ones listed here.
KR_DEFINE_CLASS(KRConcreteMutableString, KRMutableString,
    KR_METHOD("initWithCapacity:", CMS_initWithCapacity),
    KR_METHOD("initWithString:", CMS_initWithString),
    KR_METHOD("init", CMS_init),
    KR_METHOD("initWithCharactersNoCopy:length:freeWhenDone:", CMS_initWithCharactersNoCopy),
    KR_METHOD("initWithCStringNoCopy:length:freeWhenDone:", CMS_initWithCStringNoCopy),
    KR_METHOD("initWithCString:length:", CMS_initWithCStringLength),
    KR_METHOD("initWithBytes:length:encoding:", CMS_initWithBytes),
    KR_METHOD("initWithFormat:arguments:", CMS_initWithFormatArguments),
    KR_METHOD("setStringWithFormat:arguments:", CMS_setStringWithFormatArguments),
    KR_METHOD("replaceCharactersInRange:withString:", CMS_replace),
    KR_METHOD("length", CMS_length),
    KR_METHOD("characterAtIndex:", CMS_characterAtIndex),
    KR_METHOD("getCharacters:range:", CMS_getCharactersRange),
    KR_METHOD("getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:", CMS_getBytes),
    KR_METHOD("compare:options:range:", CMS_compare),
    KR_METHOD("rangeOfString:options:range:", CMS_rangeOfString),
    KR_METHOD("rangeOfCharacterFromSet:options:range:", CMS_rangeOfCharacterFromSet),
    KR_METHOD("isEqualToString:", CMS_isEqualToString),
    KR_METHOD("hash", CMS_hash),
    KR_METHOD("substringFromRange:", CMS_substringFromRange),
    KR_METHOD("copyWithZone:", CMS_copyWithZone),
    KR_METHOD("mutableCopyWithZone:", CMS_mutableCopyWithZone),
    KR_METHOD("_copyAndRelease", CMS_copyAndRelease),
    KR_METHOD("retain", CMS_retain),
    KR_METHOD("release", CMS_release),
    KR_METHOD("retainCount", CMS_retainCount),
    KR_METHOD("dealloc", CMS_dealloc));

// Both gap classes answer the same private messages, so CMS_replace edits either kind without
// asking which it holds. Only the initializers that wrap a buffer differ in name, as their units
// do.
KR_DEFINE_CLASS(KRCStringWithGap, KRCString,
    KR_METHOD("initWithCapacity:", Gap_initWithCapacity<KRCStringWithGap>),
    KR_METHOD("initWithCStringNoCopy:length:freeWhenDone:", Gap_initNoCopy<KRCStringWithGap>),
    KR_METHOD("_pack", Gap_pack<KRCStringWithGap>),
    KR_METHOD("_setRequiredLength:gapPosition:delete:extraRoom:", Gap_setRequiredLength<KRCStringWithGap>),
    KR_METHOD("_getRange:fromString:", CGap_getRangeFromString),
    KR_METHOD("characterAtIndex:", Gap_characterAtIndex<KRCStringWithGap>),
    KR_METHOD("getCharacters:range:", Gap_getCharactersRange<KRCStringWithGap>),
    KR_METHOD("getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:", CGap_getBytes));

KR_DEFINE_CLASS(KRUnicodeStringWithGap, KRUnicodeString,
    KR_METHOD("initWithCapacity:", Gap_initWithCapacity<KRUnicodeStringWithGap>),
    KR_METHOD("initWithCharactersNoCopy:length:freeWhenDone:", Gap_initNoCopy<KRUnicodeStringWithGap>),
    KR_METHOD("_pack", Gap_pack<KRUnicodeStringWithGap>),
    KR_METHOD("_setRequiredLength:gapPosition:delete:extraRoom:", Gap_setRequiredLength<KRUnicodeStringWithGap>),
    KR_METHOD("_getRange:fromString:", UGap_getRangeFromString),
    KR_METHOD("characterAtIndex:", Gap_characterAtIndex<KRUnicodeStringWithGap>),
    KR_METHOD("getCharacters:range:", Gap_getCharactersRange<KRUnicodeStringWithGap>),
    KR_METHOD("getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:", UGap_getBytes));
