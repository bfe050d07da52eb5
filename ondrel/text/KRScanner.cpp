// The scanner cluster and the number functions it shares with the strings.
#include "ondrel/text/KRScanner.h"

#include <locale.h>
#include <stdlib.h>

#include <string>
#include <type_traits>

#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRCharacterReader.h"
#include "ondrel/strings/KRStringPrivate.h"

namespace {

// Both sets are fetched once; the standard sets are never freed.
id default_skip_set() {
  // Fetched at the first call rather than at program start, so the character set class gets no
  // message before a scanner needs it.
  static id set = kr::whitespaceAndNewlineCharacterSet(KR_CLASS(KRCharacterSet));
  return set;
}
id decimal_digits() {
  static id set = kr::decimalDigitCharacterSet(KR_CLASS(KRCharacterSet));
  return set;
}

// strtod with a point as the decimal separator, whatever the process's
// locale says.
double strtod_point(const char *text) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  // Number text always holds '.' as its separator. Under a locale that uses a comma, plain strtod
  // would stop at the point and read "1.5" as 1; it serves only when newlocale failed.
  return c_locale ? strtod_l(text, nullptr, c_locale) : strtod(text, nullptr);
}

// A reader over string from location to its end, skipping set members.
struct NumberReader {
  KRCharacterReader reader;
  id skip;
  // A location beyond the end is clamped to the length, so the reader then starts at its end and
  // yields nothing.
  NumberReader(id string, id skipSet, unsigned location) : skip(skipSet) {
    unsigned n = kr::length(string);
    KRStartCharacterReader(&reader, string, location < n ? location : n, n);
  }
  bool at_end() const { return KRCharacterReaderAtEnd(&reader); }
  unichar current() const { return reader.current; }
  void advance() { KRAdvanceCharacterReader(&reader); }
  unsigned location() const { return KRCharacterReaderLocation(&reader); }
  // A nil set turns skipping off. The end test comes first, so current() is not consulted past the
  // last character.
  void skip_set_members() {
    while (skip && !at_end() && kr::characterIsMember_(skip, current())) advance();
  }
  bool at(unichar c) const { return !at_end() && current() == c; }
  bool at_digit() const { return !at_end() && kr::characterIsMember_(decimal_digits(), current()); }
  // The value of the current decimal digit: 0 for digits outside ASCII.
  unsigned digit() const { return current() >= '0' && current() <= '9' ? current() - '0' : 0; }
};

// Result and location are written only on success; every NO leaves both as the caller had them.
// The skip set applies before the sign and again after it, so "- 5" reads as -5 when blanks are
// skipped, but not between digits.
template <class T, T Max, T Min> BOOL scan_integer(id string, id skipSet, T *result, unsigned *location) {
  if (*location > kr::length(string)) return NO;
  NumberReader r(string, skipSet, *location);
  r.skip_set_members();
  bool negative = false;
  if (r.at('-') || r.at('+')) {
    negative = r.current() == '-';
    r.advance();
    r.skip_set_members();
  }
  if (!r.at_digit()) return NO;
  using U = std::make_unsigned_t<T>;
  // Out of range: above Max / 10, or Max / 10 followed by Max % 10 (one
  // more for a negative number) or a larger digit.
  constexpr U limit = U(Max) / 10;
  // For 32 bits limit is 214748364, and last is 7 for a positive number or 8 for a negative one,
  // because Min lies one further from zero than Max.
  const unsigned last = unsigned(U(Max) % 10) + (negative ? 1 : 0);
  U value = 0;
  bool saturated = false;
  for (; r.at_digit(); r.advance()) {
    // Once saturated, the remaining digits are still consumed, so the location ends behind the
    // whole number and the next scan does not start in its tail.
    if (saturated) continue;
    unsigned d = r.digit();
    // The test comes before the multiplication, so value cannot wrap. The exact extremes also take
    // this branch: 2147483647 arrives with value 214748364 and d 7, saturates, and yields Max,
    // which is the same number.
    if (value > limit || (value == limit && d >= last)) {
      saturated = true;
      continue;
    }
    value = U(value * 10 + d);
  }
  T signedValue;
  if (saturated) signedValue = negative ? Min : Max;
  else signedValue = negative ? T(U(0) - value) : T(value);
  if (result) *result = signedValue;
  *location = r.location();
  return YES;
}

// The accepted characters of a number as ASCII text; a non-ASCII decimal
// digit is written as "0". The text grows as needed, so numbers of any
// length are read whole.
BOOL scan_double(id string, id skipSet, double *result, unsigned *location) {
  if (*location > kr::length(string)) return NO;
  NumberReader r(string, skipSet, *location);
  // Collects only what strtod should see; skipped characters are left out, so "- 1.5e3" becomes
  // "-1.5e3".
  std::string text;
  r.skip_set_members();
  if (r.at('-') || r.at('+')) {
    text.push_back(char(r.current()));
    r.advance();
    r.skip_set_members();
  }
  bool digits = false;
  // Copies a possibly empty run of digits, stops at the first other character and tells whether
  // there were any. It serves the integer part, the fraction and the exponent.
  auto copy_digits = [&]() {
    bool any = false;
    for (; r.at_digit(); r.advance()) {
      text.push_back(char('0' + r.digit()));
      any = true;
    }
    return any;
  };
  digits = copy_digits();
  if (r.at('.')) {
    text.push_back('.');
    r.advance();
    // copy_digits() has to stand left of the ||. With the operands swapped, digits before the
    // point would short-circuit the call and leave the fraction unread. One side is enough: "5."
    // and ".5" pass, "." alone does not.
    digits = copy_digits() || digits;
  }
  if (!digits) return NO;
  // An 'e' commits the scan to an exponent: without a digit after it the whole scan answers NO, so
  // "3em" is not read as 3. Skipping happens only behind an exponent sign.
  if (r.at('e') || r.at('E')) {
    text.push_back('e');
    r.advance();
    if (r.at('-') || r.at('+')) {
      text.push_back(char(r.current()));
      r.advance();
      r.skip_set_members();
    }
    if (!copy_digits()) return NO;
  }
  if (result) *result = strtod_point(text.c_str());
  *location = r.location();
  return YES;
}

}  // namespace

extern "C" {
BOOL _KRScanIntFromString(id string, id skipSet, int32_t *result, unsigned *location) {
  return scan_integer<int32_t, INT32_MAX, INT32_MIN>(string, skipSet, result, location);
}
BOOL _KRScanLongLongFromString(id string, id skipSet, int64_t *result, unsigned *location) {
  return scan_integer<int64_t, INT64_MAX, INT64_MIN>(string, skipSet, result, location);
}
BOOL _KRScanDoubleFromString(id string, id skipSet, double *result, unsigned *location) {
  return scan_double(string, skipSet, result, location);
}
}

namespace {

using CS = KRConcreteScanner;

// Allocating the abstract class yields the concrete scanner, while a subclass gets an instance of
// itself.
id Scanner_allocWithZone(Class self, SEL, void *zone) {
  return KRAllocateObject(self == KR_CLASS(KRScanner) ? KR_CLASS(KRConcreteScanner) : self, 0,
                          static_cast<KRZone *>(zone));
}
// The receiving class is ignored: a subclass that inherits this method also hands out a
// KRConcreteScanner, autoreleased.
id Scanner_scannerWithString(Class, SEL, id string) {
  return kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRConcreteScanner)), string));
}
// The string is dropped because this class has no place for it; a subclass must store it and
// answer it from its own "string" method.
id Scanner_initWithString(id self, SEL, id) {
  objc_super s = {self, KR_CLASS(KRScanner)};
  return kr::init.super(&s);
}
// Stands in for the primitives a subclass must supply. The scanning methods below reach their
// state only through those primitives.
id Scanner_abstractObject(id self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRScanner));
  return nil;
}
unsigned Scanner_abstractUnsigned(id self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRScanner));
  return 0;
}
void Scanner_abstractSetUnsigned(id self, SEL cmd, unsigned) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRScanner));
}
void Scanner_abstractSetObject(id self, SEL cmd, id) { KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRScanner)); }
void Scanner_abstractSetBool(id self, SEL cmd, BOOL) { KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRScanner)); }
id Scanner_charactersToBeSkipped(id, SEL) { return default_skip_set(); }
BOOL Scanner_caseSensitive(id, SEL) { return NO; }

// The number operations through the primitives.
template <class T, BOOL (*Scan)(id, id, T *, unsigned *)> BOOL scan_number(id self, T *result) {
  // The scan works on a local copy of the location, and the setter is called only after success,
  // so a subclass sees one update per number and none for a failed scan.
  unsigned location = kr::scanLocation(self);
  if (!Scan(kr::string(self), kr::charactersToBeSkipped(self), result, &location)) return NO;
  kr::setScanLocation_(self, location);
  return YES;
}
BOOL Scanner_scanInt(id self, SEL, int32_t *v) { return scan_number<int32_t, _KRScanIntFromString>(self, v); }
BOOL Scanner_scanLongLong(id self, SEL, int64_t *v) { return scan_number<int64_t, _KRScanLongLongFromString>(self, v); }
BOOL Scanner_scanDouble(id self, SEL, double *v) { return scan_number<double, _KRScanDoubleFromString>(self, v); }
BOOL Scanner_scanFloat(id self, SEL, float *v) {
  // Left uninitialized because a successful scan always stores into it. The local also lets a
  // caller pass a null v and still move past the number.
  double d;
  if (!scan_number<double, _KRScanDoubleFromString>(self, &d)) return NO;
  if (v) *v = float(d);
  return YES;
}

unsigned search_options(id self) { return kr::caseSensitive(self) ? 0u : unsigned(KRCaseInsensitiveSearch); }

// The first location at or after p whose character is (or, with members
// false, is not) in the set, or n. Reads the string in blocks and asks the
// set without making its inverted set: the answer is that of searching for
// the inverted set.
unsigned first_location(id string, unsigned p, unsigned n, id set, bool members) {
  // The test resolves the set once, so the loop can read a bitmap directly. Characters arrive 64
  // at a time: p 10 and n 100 give a block of 64, then one of 26.
  KRMembershipTest member(set);
  unichar block[64];
  for (unsigned at = p; at < n; at += 64) {
    unsigned count = n - at < 64 ? n - at : 64;
    kr::getCharacters_range_(string, block, KRMakeRange(at, count));
    for (unsigned k = 0; k < count; k++)
      if (member(block[k]) == members) return at + k;
  }
  return n;
}
// The first location at or after p that is not skipped.
unsigned after_skip(id self, id string, unsigned p, unsigned n) {
  // Computes a position without storing it. Callers move the scan location only once they have
  // something to take.
  id skip = kr::charactersToBeSkipped(self);
  return skip ? first_location(string, p, n, skip, false) : p;
}
// Takes s[from, to) as the scanned value and moves the location to `to`.
BOOL take(id self, id string, unsigned from, unsigned to, id *into) {
  // An empty run counts as failure and leaves the location where it was, even if characters were
  // skipped on the way.
  if (to == from) return NO;
  if (into) *into = kr::substringFromRange_(string, KRMakeRange(from, to - from));
  kr::setScanLocation_(self, to);
  return YES;
}
// The scan location; beyond the end, the string's own index error of the
// search the scan starts with.
unsigned checked_location(id self, id string, unsigned n, const char *search) {
  unsigned p = kr::scanLocation(self);
  // A location equal to the length passes: it means the end, not an error.
  if (p > n) _KRRaiseOutOfBounds(string, sel_registerName(search));
  return p;
}
const char *const kSetSearch = "rangeOfCharacterFromSet:options:range:";
const char *const kStringSearch = "rangeOfString:options:range:";

BOOL run_of_set(id self, id set, id *into, bool members) {
  id s = kr::string(self);
  unsigned n = kr::length(s);
  // Skipping comes first, so leading characters in both sets never reach the result. With blanks
  // skipped, scanning digits in "  42abc" from 0 gives start 2 and end 4: it takes "42" and leaves
  // the location at 4.
  unsigned start = after_skip(self, s, checked_location(self, s, n, kSetSearch), n);
  return take(self, s, start, first_location(s, start, n, set, !members), into);
}
BOOL Scanner_scanCharactersFromSet(id self, SEL, id set, id *into) { return run_of_set(self, set, into, true); }
BOOL Scanner_scanUpToCharactersFromSet(id self, SEL, id set, id *into) { return run_of_set(self, set, into, false); }
BOOL Scanner_scanString(id self, SEL, id target, id *into) {
  id s = kr::string(self);
  unsigned n = kr::length(s);
  // With a skip set the first search is the one for a character, without one it is the string
  // search; the error carries the name that fits.
  unsigned start = after_skip(self, s, checked_location(self, s, n, kr::charactersToBeSkipped(self) ? kSetSearch : kStringSearch), n);
  // Anchored, so the target has to begin exactly at start. What is taken is the scanned string's
  // own text: when case is ignored, target "abc" over "ABC" gives "ABC". The end comes from the
  // found range rather than the target's length.
  KRRange r = kr::rangeOfString_options_range_(s, target, KRAnchoredSearch | search_options(self),
                                               KRMakeRange(start, n - start));
  if (r.length == 0) return NO;
  return take(self, s, start, r.location + r.length, into);
}
BOOL Scanner_scanUpToString(id self, SEL, id target, id *into) {
  id s = kr::string(self);
  unsigned n = kr::length(s);
  unsigned start = after_skip(self, s, checked_location(self, s, n, kr::charactersToBeSkipped(self) ? kSetSearch : kStringSearch), n);
  KRRange r = kr::rangeOfString_options_range_(s, target, search_options(self), KRMakeRange(start, n - start));
  // A zero-length range means not found, and then everything up to the end is taken. A target
  // found right at start leaves an empty run, so the answer is NO.
  return take(self, s, start, r.length ? r.location : n, into);
}
BOOL Scanner_isAtEnd(id self, SEL) {
  id s = kr::string(self);
  unsigned n = kr::length(s);
  // Trailing characters of the skip set count as the end, though the location itself does not
  // move.
  unsigned p = checked_location(self, s, n, kSetSearch);
  return after_skip(self, s, p, n) == n ? YES : NO;
}
id Scanner_copyWithZone(id self, SEL, void *) {
  // Reads the original through its accessors, so it works for subclasses too, but the copy is a
  // KRConcreteScanner whatever the original was. The setters must follow the initializer, which
  // resets these values to defaults.
  id copy = kr::initWithString_(kr::alloc(KR_CLASS(KRConcreteScanner)), kr::string(self));
  kr::setCharactersToBeSkipped_(copy, kr::charactersToBeSkipped(self));
  kr::setScanLocation_(copy, kr::scanLocation(self));
  kr::setCaseSensitive_(copy, kr::caseSensitive(self));
  return copy;
}
id Scanner_copy(id self, SEL) { return kr::copyWithZone_(self, nullptr); }

id CS_initWithString(CS *self, SEL, id string) {
  objc_super s = {self, KR_CLASS(KRConcreteScanner)};
  kr::initWithString_.super(&s, string);
  // A private copy keeps later changes to the caller's string from shifting text under the stored
  // location.
  self->scanString = kr::copyWithZone_(string, kr::zone(self));
  // Retained although standard sets are permanent, to balance the release in the setter and in
  // dealloc.
  self->skipSet = kr::retain(default_skip_set());
  self->scanLocation = 0;
  self->caseSensitive = NO;
  return self;
}
id CS_string(CS *self, SEL) { return self->scanString; }
unsigned CS_scanLocation(CS *self, SEL) { return self->scanLocation; }
// Takes the value unchecked. A location beyond the end shows up at the next scan: number scans
// answer NO, while the string and set scans and isAtEnd raise an index error.
void CS_setScanLocation(CS *self, SEL, unsigned location) { self->scanLocation = location; }
id CS_charactersToBeSkipped(CS *self, SEL) { return self->skipSet; }
void CS_setCharactersToBeSkipped(CS *self, SEL, id set) {
  id old = self->skipSet;
  // The new set is copied before the old one is released, because the caller may pass the current
  // set back in. Nil switches skipping off; it does not restore the default set.
  self->skipSet = set ? kr::copyWithZone_(set, kr::zone(self)) : nil;
  if (old) kr::release(old);
}
BOOL CS_caseSensitive(CS *self, SEL) { return self->caseSensitive; }
void CS_setCaseSensitive(CS *self, SEL, BOOL flag) { self->caseSensitive = flag; }
BOOL CS_scanInt(CS *self, SEL, int32_t *v) {
  // Shortcut around the accessors: the scan updates the field itself, and only on success. A
  // subclass that overrides scanLocation or string must override this method too, or its versions
  // are bypassed here.
  return _KRScanIntFromString(self->scanString, self->skipSet, v, &self->scanLocation);
}
void CS_dealloc(CS *self, SEL) {
  kr::release(self->scanString);
  // Nil after skipping was switched off.
  if (self->skipSet) kr::release(self->skipSet);
  objc_super s = {self, KR_CLASS(KRConcreteScanner)};
  kr::dealloc.super(&s);
}

}  // namespace

KR_DEFINE_CLASS(KRScanner, KRObject,
    KR_CLASS_METHOD("allocWithZone:", Scanner_allocWithZone),
    KR_CLASS_METHOD("scannerWithString:", Scanner_scannerWithString),
    KR_METHOD("initWithString:", Scanner_initWithString),
    KR_METHOD("string", Scanner_abstractObject),
    KR_METHOD("scanLocation", Scanner_abstractUnsigned),
    KR_METHOD("setScanLocation:", Scanner_abstractSetUnsigned),
    KR_METHOD("charactersToBeSkipped", Scanner_charactersToBeSkipped),
    KR_METHOD("setCharactersToBeSkipped:", Scanner_abstractSetObject),
    KR_METHOD("caseSensitive", Scanner_caseSensitive),
    KR_METHOD("setCaseSensitive:", Scanner_abstractSetBool),
    KR_METHOD("scanInt:", Scanner_scanInt),
    KR_METHOD("scanLongLong:", Scanner_scanLongLong),
    KR_METHOD("scanDouble:", Scanner_scanDouble),
    KR_METHOD("scanFloat:", Scanner_scanFloat),
    KR_METHOD("scanCharactersFromSet:intoString:", Scanner_scanCharactersFromSet),
    KR_METHOD("scanUpToCharactersFromSet:intoString:", Scanner_scanUpToCharactersFromSet),
    KR_METHOD("scanString:intoString:", Scanner_scanString),
    KR_METHOD("scanUpToString:intoString:", Scanner_scanUpToString),
    KR_METHOD("isAtEnd", Scanner_isAtEnd),
    KR_METHOD("copyWithZone:", Scanner_copyWithZone),
    KR_METHOD("copy", Scanner_copy));

// Supplies the storage primitives and a direct scanInt:. The other scans are inherited and reach
// these fields through the accessors.
KR_DEFINE_CLASS(KRConcreteScanner, KRScanner,
    KR_METHOD("initWithString:", CS_initWithString),
    KR_METHOD("string", CS_string),
    KR_METHOD("scanLocation", CS_scanLocation),
    KR_METHOD("setScanLocation:", CS_setScanLocation),
    KR_METHOD("charactersToBeSkipped", CS_charactersToBeSkipped),
    KR_METHOD("setCharactersToBeSkipped:", CS_setCharactersToBeSkipped),
    KR_METHOD("caseSensitive", CS_caseSensitive),
    KR_METHOD("setCaseSensitive:", CS_setCaseSensitive),
    KR_METHOD("scanInt:", CS_scanInt),
    KR_METHOD("dealloc", CS_dealloc));
