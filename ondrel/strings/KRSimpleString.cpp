// Unicode strings: an array of unichar. KRSimpleString owns its array;
// KRUnicodeString adds an inline reference count and the choice not to own
// it; KRUnicodeSubstring shares another string's array.
#include "ondrel/strings/KRStringPrivate.h"
#include "ondrel/text/KRCharacterSet.h"

using namespace kr_strings;

namespace {

// Gives Unicode strings direct access to one array of characters, so that lookup, search,
// comparison and hashing need no message per character. A substring points into the array of the
// string it was cut from and holds a reference that keeps that array alive, until a retain finds
// it small enough to take its own copy. Destruction runs from the most derived dealloc down to
// Simple_dealloc, which frees whatever pointer is left. A subclass must therefore clear a pointer
// it does not own before passing dealloc on.
KR_MESSAGE(id, initWithCharactersNoCopy_length_referencedString_, unichar *, unsigned, id);
KR_MESSAGE(BOOL, characterIsMember_, unichar);

// ---- KRSimpleString

id Simple_initWithCharactersNoCopyLength(KRSimpleString *self, SEL, unichar *c, unsigned n) {
  // The array is adopted, not copied, and Simple_dealloc later hands it to free, so it must come
  // from malloc.
  self->characters = c;
  self->numCharacters = n;
  return self;
}
unsigned Simple_length(KRSimpleString *self, SEL) { return self->numCharacters; }
unichar Simple_characterAtIndex(KRSimpleString *self, SEL cmd, unsigned i) {
  if (i >= self->numCharacters) _KRRaiseOutOfBounds(self, cmd);
  return self->characters[i];
}
void Simple_getCharactersRange(KRSimpleString *self, SEL cmd, unichar *buffer, KRRange r) {
  if (!_KRRangeInside(r.location, r.length, self->numCharacters)) _KRRaiseOutOfBounds(self, cmd);
  if (r.length) memmove(buffer, self->characters + r.location, size_t(r.length) * 2);
}
id Simple_copyWithZone(KRSimpleString *self, SEL, void *zone) {
  if (KRShouldRetainWithZone(self, static_cast<KRZone *>(zone))) return kr::retain(self);
  return kr::initWithString_(kr::allocWithZone_(KR_CLASS(KRString), zone), self);
}
unichar *Simple_characters(KRSimpleString *self, SEL) { return self->characters; }
unsigned Simple_hash(KRSimpleString *self, SEL) { return KRHashCharacters(self->characters, self->numCharacters); }

int Simple_compareOptionsRange(KRSimpleString *self, SEL cmd, id other, unsigned options, KRRange r) {
  // The receiver's range is not validated by the generic comparison either;
  // here it would read outside the array, so it is clipped.
  if (r.location > self->numCharacters) r.location = self->numCharacters;
  // Comparing with the room left, rather than adding location and length, cannot overflow. In a
  // string of 10, range {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}.
  if (r.length > self->numCharacters - r.location) r.length = self->numCharacters - r.location;
  // The direct path needs the other text to lie in one run from its characters pointer.
  // KRUnicodeStringWithGap objects are kept out of it and go to the generic comparison.
  if (other && kr::isKindOfClass_(other, KR_CLASS(KRSimpleString)) &&
      !kr::isKindOfClass_(other, KR_CLASS(KRUnicodeStringWithGap))) {
    auto *o = static_cast<KRSimpleString *>(other);
    return KRCompareCharacters(self->characters + r.location, o->characters, r.length, o->numCharacters, options);
  }
  objc_super s = {self, KR_CLASS(KRSimpleString)};
  return objc_msgSendSuper<int>(&s, cmd, other, options, r);
}

KRRange Simple_rangeOfStringOptionsRange(KRSimpleString *self, SEL cmd, id pattern, unsigned options, KRRange r) {
  if (!_KRRangeInside(r.location, r.length, self->numCharacters)) _KRRaiseOutOfBounds(self, cmd);
  unsigned np = kr::length(pattern);
  if (r.length == 0 || np == 0 || np > r.length) return KRMakeRange(KRNotFound, 0);
  unichar local[100];
  unichar *p = np > 100 ? new_characters(np) : local;
  kr::getCharacters_(pattern, p);
  KRRange found = KRFindCharacters(p, self->characters + r.location, np, r.length, options);
  if (p != local) free(p);
  // KRFindCharacters counts from the start of the range: a hit at 3 in range {10, 20} is index 13.
  // KRNotFound must not be shifted.
  if (found.location != KRNotFound) found.location += r.location;
  return found;
}

KRRange Simple_rangeOfCharacterFromSet(KRSimpleString *self, SEL cmd, id set, unsigned options, KRRange r) {
  if (!_KRRangeInside(r.location, r.length, self->numCharacters)) _KRRaiseOutOfBounds(self, cmd);
  if (r.length == 0) return KRMakeRange(KRNotFound, 0);
  unsigned tries = options & KRAnchoredSearch ? 1 : r.length;
  bool backwards = options & KRBackwardsSearch;
  KRMembershipTest member(set);
  for (unsigned k = 0; k < tries; k++) {
    // Range {4, 3} is tried as 6, 5, 4 backwards and as 4, 5, 6 forwards.
    unsigned i = backwards ? r.location + r.length - 1 - k : r.location + k;
    if (member(self->characters[i])) return KRMakeRange(i, 1);
  }
  return KRMakeRange(KRNotFound, 0);
}

// The result shares the receiver's array, so referenced must be an object that keeps this array
// alive: the receiver itself, or for a substring the string it refers to.
id Simple_substringFromRange(KRSimpleString *self, SEL cmd, KRRange r, id referenced) {
  if (!_KRRangeInside(r.location, r.length, self->numCharacters)) _KRRaiseOutOfBounds(self, cmd);
  if (r.location == 0 && r.length == self->numCharacters) return kr::autorelease(kr::copy(self));
  return kr::autorelease(initWithCharactersNoCopy_length_referencedString_(
      kr::alloc(KR_CLASS(KRUnicodeSubstring)), self->characters + r.location, r.length, referenced));
}
id Simple_substring(KRSimpleString *self, SEL cmd, KRRange r) { return Simple_substringFromRange(self, cmd, r, self); }

// free ignores null, which is how a subclass that cleared the pointer keeps a borrowed array from
// being freed here.
void Simple_dealloc(KRSimpleString *self, SEL cmd) {
  free(self->characters);
  objc_super s = {self, KR_CLASS(KRSimpleString)};
  objc_msgSendSuper<void>(&s, cmd);
}

// ---- KRUnicodeString

id Unicode_allocWithZone(Class self, SEL, void *) { return KRAllocateObject(self, 0, KRDefaultMallocZone()); }
id Unicode_initNoCopyFree(KRUnicodeString *self, SEL, unichar *c, unsigned n, BOOL f) {
  self->characters = c;
  self->numCharacters = n;
  self->_flags.freeWhenDone = f ? 1 : 0;
  return self;
}
// Ownership passes to the string. On a KRUnicodeSubstring this message ends in USub_refused and
// raises.
id Unicode_initNoCopy(KRUnicodeString *self, SEL, unichar *c, unsigned n) {
  return kr::initWithCharactersNoCopy_length_freeWhenDone_(self, c, n, YES);
}
// retain, release and retainCount all work on the count in _flags, so replacing just one of them
// would split the bookkeeping.
id Unicode_retain(KRUnicodeString *self, SEL) { return inline_retain(self, self->_flags); }
void Unicode_release(KRUnicodeString *self, SEL) { inline_release(self, self->_flags); }
unsigned Unicode_retainCount(KRUnicodeString *self, SEL) { return inline_retain_count(self, self->_flags); }
void Unicode_dealloc(KRUnicodeString *self, SEL cmd) {
  if (!self->_flags.freeWhenDone) self->characters = nullptr;
  objc_super s = {self, KR_CLASS(KRUnicodeString)};
  objc_msgSendSuper<void>(&s, cmd);
}

// ---- KRUnicodeSubstring

id USub_initWithReference(KRUnicodeSubstring *self, SEL, unichar *c, unsigned n, id referenced) {
  objc_super s = {self, KR_CLASS(KRUnicodeSubstring)};
  // Goes to the superclass because this class's own version of the message raises. NO marks the
  // array as borrowed.
  kr::initWithCharactersNoCopy_length_freeWhenDone_.super(&s, c, n, NO);
  self->_referenceString = kr::copyWithZone_(referenced, kr::zone(referenced));
  return self;
}
id USub_refused(KRUnicodeSubstring *self, SEL cmd, unichar *, unsigned, BOOL) {
  KRRaise(KRInvalidArgumentException, KRSTR("Can't call %s in %@"), sel_getName(cmd), self->isa);
}
// A retained substring stops pinning a much larger string: below nine tenths of the reference's
// length it copies its characters and lets the reference go. With a reference of 100 characters,
// whole / 10 is 10, so 89 characters are copied and 90 stay shared. Pointers taken earlier from
// _characters do not follow the move.
id USub_retain(KRUnicodeSubstring *self, SEL cmd) {
  if (id ref = self->_referenceString) {
    unsigned whole = kr::length(ref);
    if (self->numCharacters < whole - whole / 10) {
      unichar *copy = new_characters(self->numCharacters);
      if (self->numCharacters) memcpy(copy, self->characters, size_t(self->numCharacters) * 2);
      self->characters = copy;
      self->_flags.freeWhenDone = 1;
      self->_referenceString = nil;
      // Released last, since the characters had to be copied out of the array it keeps alive.
      kr::release(ref);
    }
  }
  objc_super s = {self, KR_CLASS(KRUnicodeSubstring)};
  return objc_msgSendSuper<id>(&s, cmd);
}
// Passing on the original reference keeps substrings of substrings one level deep instead of
// chaining them.
id USub_substringFromRange(KRUnicodeSubstring *self, SEL cmd, KRRange r) {
  return Simple_substringFromRange(self, cmd, r, self->_referenceString ? self->_referenceString : self);
}
void USub_dealloc(KRUnicodeSubstring *self, SEL cmd) {
  // With a reference the array is borrowed and must not be freed. After USub_retain made a copy
  // there is no reference, and the pointer is left for the superclasses to free.
  if (id ref = self->_referenceString) {
    self->characters = nullptr;
    self->_referenceString = nil;
    kr::release(ref);
  }
  objc_super s = {self, KR_CLASS(KRUnicodeSubstring)};
  objc_msgSendSuper<void>(&s, cmd);
}

}  // namespace

KR_DEFINE_CLASS(KRSimpleString, KRString,
    KR_METHOD("initWithCharactersNoCopy:length:", Simple_initWithCharactersNoCopyLength),
    KR_METHOD("length", Simple_length),
    KR_METHOD("characterAtIndex:", Simple_characterAtIndex),
    KR_METHOD("getCharacters:range:", Simple_getCharactersRange),
    KR_METHOD("copyWithZone:", Simple_copyWithZone),
    KR_METHOD("_characters", Simple_characters),
    KR_METHOD("compare:options:range:", Simple_compareOptionsRange),
    KR_METHOD("rangeOfString:options:range:", Simple_rangeOfStringOptionsRange),
    KR_METHOD("rangeOfCharacterFromSet:options:range:", Simple_rangeOfCharacterFromSet),
    KR_METHOD("substringFromRange:", Simple_substring),
    KR_METHOD("hash", Simple_hash),
    KR_METHOD("dealloc", Simple_dealloc));

KR_DEFINE_CLASS(KRUnicodeString, KRSimpleString,
    KR_CLASS_METHOD("allocWithZone:", Unicode_allocWithZone),
    KR_METHOD("initWithCharactersNoCopy:length:freeWhenDone:", Unicode_initNoCopyFree),
    KR_METHOD("initWithCharactersNoCopy:length:", Unicode_initNoCopy),
    KR_METHOD("retain", Unicode_retain),
    KR_METHOD("release", Unicode_release),
    KR_METHOD("retainCount", Unicode_retainCount),
    KR_METHOD("dealloc", Unicode_dealloc));

KR_DEFINE_CLASS(KRUnicodeSubstring, KRUnicodeString,
    KR_METHOD("initWithCharactersNoCopy:length:referencedString:", USub_initWithReference),
    KR_METHOD("initWithCharactersNoCopy:length:freeWhenDone:", USub_refused),
    KR_METHOD("retain", USub_retain),
    KR_METHOD("substringFromRange:", USub_substringFromRange),
    KR_METHOD("dealloc", USub_dealloc));

namespace kr_strings {

// Takes over a malloc'd buffer and returns a string the caller owns.
id _new_unicode_string(unichar *characters, unsigned length) {
  return kr::initWithCharactersNoCopy_length_freeWhenDone_(kr::alloc(KR_CLASS(KRUnicodeString)), characters, length, YES);
}

}  // namespace kr_strings
