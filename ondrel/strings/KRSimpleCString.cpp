// 8-bit strings: text stored as bytes in the storage encoding (KORVANOS),
// mapped to characters through __KRCStringCharToUnichar when read.
// KRSimpleCString owns its bytes; KRCString adds an inline reference count
// and the choice not to own them; KRCSubstring shares another string's
// bytes; KRInlineCString keeps its bytes inside the object.
#include "ondrel/strings/KRStringPrivate.h"

using namespace kr_strings;

namespace {

KR_MESSAGE(id, newWithCString_length_zone_, const char *, unsigned, KRZone *);
// Typed sender used by substring to reach CSub_initWithReference. The types here have to match
// that function's parameters after self and SEL, since the call goes through a selector and the
// compiler can't compare the two.
KR_MESSAGE(id, initWithCStringNoCopy_length_referencedString_, char *, unsigned, id);

// The storage of any 8-bit string of the cluster.
struct Bytes {
  // Borrowed from the string, never owned by this struct. n alone marks the end: a KRCSubstring's
  // bytes can run on into the rest of its source's text, and the pointer can be null when n is 0.
  const char *bytes;
  unsigned n;
};
// Two tests are needed because KRInlineCString derives from KRString, not from KRSimpleCString;
// the first test also accepts KRCString and KRCSubstring, its subclasses. On NO match *out is left
// unset, so callers must look at the result before reading it.
bool eight_bit_storage(id s, Bytes *out) {
  if (kr::isKindOfClass_(s, KR_CLASS(KRSimpleCString))) {
    auto *c = static_cast<KRSimpleCString *>(s);
    *out = {c->bytes, c->numBytes};
    return true;
  }
  if (kr::isKindOfClass_(s, KR_CLASS(KRInlineCString))) {
    auto *c = static_cast<KRInlineCString *>(s);
    *out = {c->bytes, c->_flags.numBytes};
    return true;
  }
  return false;
}

// ---- shared by the 8-bit classes, over (bytes, n)

unichar char_at(id self, SEL cmd, const Bytes &b, unsigned i) {
  if (i >= b.n) _KRRaiseOutOfBounds(self, cmd);
  return __KRCStringCharToUnichar(static_cast<unsigned char>(b.bytes[i]));
}
void get_chars(id self, SEL cmd, const Bytes &b, unichar *buffer, KRRange r) {
  if (!_KRRangeInside(r.location, r.length, b.n)) _KRRaiseOutOfBounds(self, cmd);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(b.bytes) + r.location;
  for (unsigned i = 0; i < r.length; i++) buffer[i] = __KRCStringCharToUnichar(p[i]);
}
BOOL equal_to(id self, SEL cmd, Class cls, const Bytes &b, id other) {
  Bytes o;
  if (other && eight_bit_storage(other, &o) && !kr::isKindOfClass_(other, KR_CLASS(KRCStringWithGap)))
    return o.n == b.n && (b.n == 0 || memcmp(o.bytes, b.bytes, b.n) == 0);  // empty storage may be null
  objc_super s = {self, cls};
  return objc_msgSendSuper<BOOL>(&s, cmd, other);
}
BOOL get_bytes(id self, SEL cmd, Class cls, const Bytes &b, void *buffer, unsigned max, unsigned *filled,
               KRStringEncoding e, BOOL lossy, KRRange r, KRRange *remaining) {
  if (e != __KRCStringEncoding) {
    objc_super s = {self, cls};
    return objc_msgSendSuper<BOOL>(&s, cmd, buffer, max, filled, e, lossy, r, remaining);
  }
  // The range is checked here, unlike the plain copy it guards: an unchecked
  // range would copy bytes from beyond the string.
  if (!_KRRangeInside(r.location, r.length, b.n)) _KRRaiseOutOfBounds(self, cmd);
  unsigned n = r.length < max ? r.length : max;
  if (buffer && n) memcpy(buffer, b.bytes + r.location, n);
  if (filled) *filled = n;
  if (remaining) *remaining = KRMakeRange(r.location + n, r.length - n);
  return YES;
}
BOOL can_convert(id self, SEL cmd, Class cls, KRStringEncoding e) {
  if (e == __KRCStringEncoding) return YES;
  objc_super s = {self, cls};
  return objc_msgSendSuper<BOOL>(&s, cmd, e);
}
unsigned c_string_length(id self, SEL cmd, Class cls, const Bytes &b) {
  if (storage_bytes_are_c_string(b.bytes, b.n)) return b.n;
  objc_super s = {self, cls};
  return objc_msgSendSuper<unsigned>(&s, cmd);
}
id copy_with_zone(id self, void *zone) {
  if (KRShouldRetainWithZone(self, static_cast<KRZone *>(zone))) return kr::retain(self);
  return kr::initWithString_(kr::allocWithZone_(KR_CLASS(KRString), zone), self);
}
// Whole range: the receiver; up to 24 bytes: an inline copy; longer: a
// substring referring to `referenced`.
id substring(id self, SEL cmd, const Bytes &b, KRRange r, id referenced) {
  if (!_KRRangeInside(r.location, r.length, b.n)) _KRRaiseOutOfBounds(self, cmd);
  if (r.location == 0 && r.length == b.n) return kr::autorelease(kr::retain(self));
  if (r.length <= 24) return kr::autorelease(_new_inline_c_string(b.bytes + r.location, r.length, nullptr));
  return kr::autorelease(initWithCStringNoCopy_length_referencedString_(
      kr::alloc(KR_CLASS(KRCSubstring)), const_cast<char *>(b.bytes) + r.location, r.length, referenced));
}

Bytes of(KRSimpleCString *s) { return {s->bytes, s->numBytes}; }
Bytes of(KRInlineCString *s) { return {s->bytes, s->_flags.numBytes}; }

// ---- KRSimpleCString

id Simple_initWithCStringNoCopyLength(KRSimpleCString *self, SEL, char *b, unsigned n) {
  // The pointer is adopted, not copied. Simple_dealloc hands it to free, so it must be null or a
  // block that free accepts.
  self->bytes = b;
  self->numBytes = n;
  return self;
}
unsigned Simple_length(KRSimpleCString *self, SEL) { return self->numBytes; }
unichar Simple_characterAtIndex(KRSimpleCString *self, SEL cmd, unsigned i) { return char_at(self, cmd, of(self), i); }
void Simple_getCharactersRange(KRSimpleCString *self, SEL cmd, unichar *buffer, KRRange r) {
  get_chars(self, cmd, of(self), buffer, r);
}
unsigned Simple_cStringLength(KRSimpleCString *self, SEL cmd) {
  return c_string_length(self, cmd, KR_CLASS(KRSimpleCString), of(self));
}
KRStringEncoding Simple_storageEncoding(KRSimpleCString *, SEL) { return __KRCStringEncoding; }
BOOL Simple_canBeConvertedToEncoding(KRSimpleCString *self, SEL cmd, KRStringEncoding e) {
  return can_convert(self, cmd, KR_CLASS(KRSimpleCString), e);
}
id Simple_copyWithZone(KRSimpleCString *self, SEL, void *zone) { return copy_with_zone(self, zone); }
const char *Simple_bytes(KRSimpleCString *self, SEL) { return self->bytes; }
BOOL Simple_isEqualToString(KRSimpleCString *self, SEL cmd, id other) {
  if (self == other) return YES;
  return equal_to(self, cmd, KR_CLASS(KRSimpleCString), of(self), other);
}
unsigned Simple_hash(KRSimpleCString *self, SEL) {
  // Hashes the raw bytes with the same function as Inline_hash. equal_to can call strings of the
  // two classes equal, so their hashes have to agree; change both together.
  return KRHashCString(reinterpret_cast<const unsigned char *>(self->bytes), self->numBytes);
}
BOOL Simple_getBytes(KRSimpleCString *self, SEL cmd, void *buffer, unsigned max, unsigned *filled,
                     KRStringEncoding e, BOOL lossy, KRRange r, KRRange *remaining) {
  return get_bytes(self, cmd, KR_CLASS(KRSimpleCString), of(self), buffer, max, filled, e, lossy, r, remaining);
}
id Simple_substringFromRange(KRSimpleCString *self, SEL cmd, KRRange r) {
  return substring(self, cmd, of(self), r, self);
}
void Simple_dealloc(KRSimpleCString *self, SEL cmd) {
  // The bytes go first, because the inherited dealloc disposes of the object that holds the
  // pointer. Subclasses that don't own their bytes must set the pointer to null before control
  // gets here; free ignores null.
  free(self->bytes);
  objc_super s = {self, KR_CLASS(KRSimpleCString)};
  objc_msgSendSuper<void>(&s, cmd);
}

// ---- KRCString

id CString_allocWithZone(Class self, SEL, void *) { return KRAllocateObject(self, 0, KRDefaultMallocZone()); }
id CString_initWithCStringNoCopyLengthFreeWhenDone(KRCString *self, SEL, char *b, unsigned n, BOOL f) {
  self->bytes = b;
  self->numBytes = n;
  self->_flags.freeWhenDone = f ? 1 : 0;
  return self;
}
id CString_initWithCStringNoCopyLength(KRCString *self, SEL, char *b, unsigned n) {
  return kr::initWithCStringNoCopy_length_freeWhenDone_(self, b, n, YES);
}
id CString_initWithCStringLength(KRCString *self, SEL, const char *b, unsigned n) {
  if (!fits_in_memory(n, 1, 1)) {  // the text and its zero byte
    kr::release(self);
    return nil;
  }
  char *copy = nullptr;
  if (n) {
    copy = static_cast<char *>(text_malloc(size_t(n) + 1));
    memcpy(copy, b, n);
    copy[n] = '\0';
  }
  return kr::initWithCStringNoCopy_length_freeWhenDone_(self, copy, n, YES);
}
id CString_retain(KRCString *self, SEL) { return inline_retain(self, self->_flags); }
void CString_release(KRCString *self, SEL) { inline_release(self, self->_flags); }
unsigned CString_retainCount(KRCString *self, SEL) { return inline_retain_count(self, self->_flags); }
void CString_dealloc(KRCString *self, SEL cmd) {
  if (!self->_flags.freeWhenDone) self->bytes = nullptr;
  objc_super s = {self, KR_CLASS(KRCString)};
  objc_msgSendSuper<void>(&s, cmd);
}

// ---- KRCSubstring

id CSub_initWithReference(KRCSubstring *self, SEL, char *b, unsigned n, id referenced) {
  objc_super s = {self, KR_CLASS(KRCSubstring)};
  // Goes to super because KRCSubstring itself refuses this selector. The inherited initialiser
  // sets freeWhenDone although the bytes are still borrowed: CSub_dealloc clears the pointer while
  // a reference is held, and once CSub_retain has made a private copy the flag is right as it
  // stands.
  kr::initWithCStringNoCopy_length_.super(&s, b, n);
  // Asking for a copy in the source's own zone lets copyWithZone: answer with a retain. The
  // reference is what keeps the shared bytes alive, so it is held until the substring dies or
  // detaches.
  self->_referenceString = kr::copyWithZone_(referenced, kr::zone(referenced));
  return self;
}
id CSub_refused(KRCSubstring *self, SEL cmd, char *, unsigned) {
  // The inherited version would record no source and treat the bytes as owned, to be freed at
  // dealloc.
  KRRaise(KRInvalidArgumentException, KRSTR("Can't call %s in %@"), sel_getName(cmd), self->isa);
}
// A kept substring much shorter than its source takes a copy of its text.
id CSub_retain(KRCSubstring *self, SEL cmd) {
  if (id ref = self->_referenceString) {
    unsigned whole = kr::length(ref);
    // The limit is about nine tenths of the source. For a source of 100 it is 100 - 10 = 90: a
    // substring of 89 bytes is copied, one of 90 goes on sharing.
    if (self->numBytes < whole - whole / 10) {
      char *copy = nullptr;
      if (self->numBytes) {
        copy = static_cast<char *>(text_malloc(self->numBytes + 1));
        memcpy(copy, self->bytes, self->numBytes);
        copy[self->numBytes] = '\0';
      }
      // The new pointer is in place and the reference cleared before the release, which may
      // destroy the source and its bytes. From here on the string owns its text, and later retains
      // skip this block.
      self->bytes = copy;
      self->_referenceString = nil;
      kr::release(ref);
    }
  }
  objc_super s = {self, KR_CLASS(KRCSubstring)};
  return objc_msgSendSuper<id>(&s, cmd);
}
id CSub_substringFromRange(KRCSubstring *self, SEL cmd, KRRange r) {
  // Passes on the original source, so substrings of substrings don't form chains. If this one
  // starts at byte 100 of its source, a piece from its byte 50 points at byte 150 and refers to
  // that source directly. After detaching, the receiver owns the bytes and is itself the source.
  return substring(self, cmd, of(self), r, self->_referenceString ? self->_referenceString : self);
}
void CSub_dealloc(KRCSubstring *self, SEL cmd) {
  if (id ref = self->_referenceString) {
    // While a reference is held the bytes belong to the source, so the pointer is cleared before
    // the inherited deallocs can free it. A detached substring skips this and has its private copy
    // freed there.
    self->bytes = nullptr;
    self->_referenceString = nil;
    kr::release(ref);
  }
  objc_super s = {self, KR_CLASS(KRCSubstring)};
  objc_msgSendSuper<void>(&s, cmd);
}

// ---- KRInlineCString

id Inline_newWithCStringLengthZone(Class, SEL, const char *b, unsigned n, KRZone *zone) {
  return _new_inline_c_string(b, n, zone);
}
unsigned Inline_length(KRInlineCString *self, SEL) { return self->_flags.numBytes; }
unichar Inline_characterAtIndex(KRInlineCString *self, SEL cmd, unsigned i) { return char_at(self, cmd, of(self), i); }
void Inline_getCharactersRange(KRInlineCString *self, SEL cmd, unichar *buffer, KRRange r) {
  get_chars(self, cmd, of(self), buffer, r);
}
unsigned Inline_cStringLength(KRInlineCString *self, SEL cmd) {
  return c_string_length(self, cmd, KR_CLASS(KRInlineCString), of(self));
}
KRStringEncoding Inline_storageEncoding(KRInlineCString *, SEL) { return __KRCStringEncoding; }
BOOL Inline_canBeConvertedToEncoding(KRInlineCString *self, SEL cmd, KRStringEncoding e) {
  return can_convert(self, cmd, KR_CLASS(KRInlineCString), e);
}
id Inline_copyWithZone(KRInlineCString *self, SEL, void *zone) { return copy_with_zone(self, zone); }
id Inline_substringFromRange(KRInlineCString *self, SEL cmd, KRRange r) {
  return substring(self, cmd, of(self), r, self);
}
const char *Inline_bytes(KRInlineCString *self, SEL) { return self->bytes; }
BOOL Inline_isEqualToString(KRInlineCString *self, SEL cmd, id other) {
  if (self == other) return YES;
  return equal_to(self, cmd, KR_CLASS(KRInlineCString), of(self), other);
}
unsigned Inline_hash(KRInlineCString *self, SEL) {
  return KRHashCString(reinterpret_cast<const unsigned char *>(self->bytes), self->_flags.numBytes);
}
BOOL Inline_getBytes(KRInlineCString *self, SEL cmd, void *buffer, unsigned max, unsigned *filled,
                     KRStringEncoding e, BOOL lossy, KRRange r, KRRange *remaining) {
  return get_bytes(self, cmd, KR_CLASS(KRInlineCString), of(self), buffer, max, filled, e, lossy, r, remaining);
}
id Inline_retain(KRInlineCString *self, SEL) { return inline_retain(self, self->_flags); }
void Inline_release(KRInlineCString *self, SEL) { inline_release(self, self->_flags); }
unsigned Inline_retainCount(KRInlineCString *self, SEL) { return inline_retain_count(self, self->_flags); }
// The inline text is a C string when the default C-string encoding is the
// storage encoding (or the text is ASCII); otherwise it must be converted.
const char *Inline_cString(KRInlineCString *self, SEL cmd) {
  // The pointer is into the object itself and is valid only while the object lives. It can be
  // returned as is because _new_inline_c_string puts a zero byte after the text.
  if (storage_bytes_are_c_string(self->bytes, self->_flags.numBytes)) return self->bytes;
  objc_super s = {self, KR_CLASS(KRInlineCString)};
  return objc_msgSendSuper<const char *>(&s, cmd);
}

}  // namespace

KR_DEFINE_CLASS(KRSimpleCString, KRString,
    KR_METHOD("initWithCStringNoCopy:length:", Simple_initWithCStringNoCopyLength),
    KR_METHOD("length", Simple_length),
    KR_METHOD("characterAtIndex:", Simple_characterAtIndex),
    KR_METHOD("getCharacters:range:", Simple_getCharactersRange),
    KR_METHOD("cStringLength", Simple_cStringLength),
    KR_METHOD("fastestEncoding", Simple_storageEncoding),
    KR_METHOD("smallestEncoding", Simple_storageEncoding),
    KR_METHOD("canBeConvertedToEncoding:", Simple_canBeConvertedToEncoding),
    KR_METHOD("copyWithZone:", Simple_copyWithZone),
    KR_METHOD("_bytes", Simple_bytes),
    KR_METHOD("isEqualToString:", Simple_isEqualToString),
    KR_METHOD("hash", Simple_hash),
    KR_METHOD("getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:", Simple_getBytes),
    KR_METHOD("substringFromRange:", Simple_substringFromRange),
    KR_METHOD("dealloc", Simple_dealloc));

KR_DEFINE_CLASS(KRCString, KRSimpleCString,
    KR_CLASS_METHOD("allocWithZone:", CString_allocWithZone),
    KR_METHOD("initWithCStringNoCopy:length:freeWhenDone:", CString_initWithCStringNoCopyLengthFreeWhenDone),
    KR_METHOD("initWithCStringNoCopy:length:", CString_initWithCStringNoCopyLength),
    KR_METHOD("initWithCString:length:", CString_initWithCStringLength),
    KR_METHOD("retain", CString_retain),
    KR_METHOD("release", CString_release),
    KR_METHOD("retainCount", CString_retainCount),
    KR_METHOD("dealloc", CString_dealloc));

// release and retainCount are inherited from KRCString; the retain here ends in KRCString's, so
// all three work on the same count.
KR_DEFINE_CLASS(KRCSubstring, KRCString,
    KR_METHOD("initWithCStringNoCopy:length:referencedString:", CSub_initWithReference),
    KR_METHOD("initWithCStringNoCopy:length:", CSub_refused),
    KR_METHOD("retain", CSub_retain),
    KR_METHOD("substringFromRange:", CSub_substringFromRange),
    KR_METHOD("dealloc", CSub_dealloc));

// No dealloc is needed here: the text is part of the object's own block, so there is no second
// allocation to free.
KR_DEFINE_CLASS(KRInlineCString, KRString,
    KR_CLASS_METHOD("newWithCString:length:zone:", Inline_newWithCStringLengthZone),
    KR_METHOD("length", Inline_length),
    KR_METHOD("characterAtIndex:", Inline_characterAtIndex),
    KR_METHOD("getCharacters:range:", Inline_getCharactersRange),
    KR_METHOD("cStringLength", Inline_cStringLength),
    KR_METHOD("fastestEncoding", Inline_storageEncoding),
    KR_METHOD("smallestEncoding", Inline_storageEncoding),
    KR_METHOD("canBeConvertedToEncoding:", Inline_canBeConvertedToEncoding),
    KR_METHOD("copyWithZone:", Inline_copyWithZone),
    KR_METHOD("substringFromRange:", Inline_substringFromRange),
    KR_METHOD("_bytes", Inline_bytes),
    KR_METHOD("isEqualToString:", Inline_isEqualToString),
    KR_METHOD("hash", Inline_hash),
    KR_METHOD("getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:", Inline_getBytes),
    KR_METHOD("retain", Inline_retain),
    KR_METHOD("release", Inline_release),
    KR_METHOD("retainCount", Inline_retainCount),
    KR_METHOD("cString", Inline_cString));

namespace kr_strings {

// One block of length + 12 bytes from the zone: class, flags, the text and
// a zero byte.
id _new_inline_c_string(const char *bytes, unsigned length, KRZone *zone) {
  // Longer text gets nil, as does a failed allocation, so callers with text of unknown length must
  // check. The limit also keeps length + 12 from overflowing.
  if (length > 16777215u) return nil;
  if (!zone) zone = KRDefaultMallocZone();
  auto *s = static_cast<KRInlineCString *>(KRZoneMalloc(zone, length + 12));
  if (!s) return nil;
  // The block comes straight from the zone rather than from alloc, so the class pointer and the
  // flags have to be set by hand before the object can receive a message.
  s->isa = KR_CLASS(KRInlineCString);
  s->_flags.refs = 0;
  s->_flags.numBytes = length;
  // bytes may be null when length is 0; the result is then just the terminating zero.
  if (length) memcpy(s->bytes, bytes, length);
  s->bytes[length] = '\0';
  return s;
}

}  // namespace kr_strings
