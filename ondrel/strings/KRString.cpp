// The abstract string. Every operation here is written in terms of the two
// primitives -length and -characterAtIndex: (and -getCharacters:range:,
// which defaults to them), so any subclass that supplies those works. The
// cluster's placeholder turns +alloc/-init... into concrete strings.
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ondrel/collections/KRArray.h"
#include "ondrel/data/KRData.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRLock.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMultiThreading.h"
#include "ondrel/strings/KRStringPrivate.h"
#include "ondrel/text/KRScanner.h"

using namespace kr_strings;

// Supplies the behaviour that strings share whatever their storage, and the route from alloc to a
// concrete object. Allocating a KRString yields a placeholder shared by its zone; the init message
// sent to it chooses 8-bit or Unicode storage and returns a different object. Short forms of a
// message forward to the longest form, which reads the text in blocks through
// getCharacters:range:, so a subclass gains speed by overriding few methods. The C functions at
// the end hold the comparison, search and case rules that the methods build on. The placeholder
// registry is shared state under a lock.
KR_DEFINE_CONSTANT_STRING(_KREmptyString, "");

namespace {


// ------------------------------------------------------------ the reader seam

void fetch_through_get_characters(id string, unichar *buffer, unsigned location, unsigned length) {
  kr::getCharacters_range_(string, buffer, KRMakeRange(location, length));
}
// The message is passed as an argument, not as the format, so percent signs in it are printed as
// they stand.
void log_through_krlog(const char *message) { KRLog(KRSTR("%s"), message); }

// Readers fetch through -getCharacters:range: and conversion diagnostics go
// to the log, from the moment the library is loaded.
struct InstallStringSeams {
  InstallStringSeams() {
    _KRCharacterReaderFetch = fetch_through_get_characters;
    _KRCharConversionLog = log_through_krlog;
  }
} install_string_seams;

// ------------------------------------------------------------ placeholders

struct PlaceholderRegistry {
  id all = nil;  // a KRMutableArray, one placeholder per zone, never freed
  // An address no zone has, so the first lookup misses the cache even when the zone asked for is
  // null.
  KRZone *cachedZone = reinterpret_cast<KRZone *>(-1);
  KRTemporaryPlaceholderString *cached = nullptr;
  // Stays nil until Placeholder_becomingMultiThreaded creates it.
  id lock = nil;
};
// A function-local static is built on first use, so strings made by static initialisers that run
// before this file's own still find a constructed registry.
PlaceholderRegistry &registry() {
  static PlaceholderRegistry r;
  return r;
}

// Creates the lock once, however often the notice arrives. The release store orders the
// construction of the lock before the pointer that announces it.
void Placeholder_becomingMultiThreaded(Class, SEL, id) {
  if (!registry().lock) __atomic_store_n(&registry().lock, kr::new_(KR_CLASS(KRLock)), __ATOMIC_RELEASE);
}
KR_MESSAGE(void, _becomingMultiThreaded_, id);

// The lock must exist before a second thread looks up a placeholder,
// whichever thread makes the first string.
const bool placeholder_observer_registered =
    (_KRObserveBecomingMultiThreaded(KR_CLASS(KRTemporaryPlaceholderString),
                                     _becomingMultiThreaded_.selector()),
     true);

// Finds the zone's placeholder, or makes it on first request. The last answer is cached, so
// repeated allocations in one zone skip the linear search. The result is borrowed from the
// registry's array.
KRTemporaryPlaceholderString *placeholder_for_zone(KRZone *zone) {
  PlaceholderRegistry &r = registry();
  kr::ProcessLockGuard g(r.lock);
  if (zone != r.cachedZone) {
    if (!r.all) r.all = kr::new_(KR_CLASS(KRMutableArray));
    KRTemporaryPlaceholderString *found = nullptr;
    for (unsigned i = 0, n = kr::count(r.all); i < n && !found; i++) {
      auto *p = static_cast<KRTemporaryPlaceholderString *>(kr::objectAtIndex_(r.all, i));
      if (p->zoneForString == zone) found = p;
    }
    if (!found) {
      // Allocated directly, because alloc on this class leads back through KRString_allocWithZone
      // into this function.
      found = static_cast<KRTemporaryPlaceholderString *>(
          KRAllocateObject(KR_CLASS(KRTemporaryPlaceholderString), 0, nullptr));
      found->zoneForString = zone;
      kr::addObject_(r.all, found);
      kr::release(found);  // the array keeps it
    }
    // Zone and placeholder are set together under the lock, since the test above trusts cached
    // whenever cachedZone matches.
    r.cachedZone = zone;
    r.cached = found;
  }
  return r.cached;
}

// Just the two cluster classes yield a placeholder. A subclass that inherits this method gets a
// real object of its own class, which its initialiser then fills in.
id KRString_allocWithZone(Class self, SEL _cmd, void *zone) {
  if (self == KR_CLASS(KRString) || self == KR_CLASS(KRTemporaryPlaceholderString))
    return placeholder_for_zone(static_cast<KRZone *>(zone));
  (void)_cmd;
  return KRAllocateObject(self, 0, static_cast<KRZone *>(zone));  // the root object's allocation
}

// Whether 8-bit text is stored as it is under the C-string rule.
bool stays_8bit(const char *bytes, unsigned n) { return storage_bytes_are_c_string(bytes, n); }

// Tries the inline form first and falls back to a KRCString when that gives nil. The zone matters
// to the inline form alone; the fallback uses plain alloc. The caller owns the result.
id new_c_string(const char *bytes, unsigned length, KRZone *zone) {
  id s = _new_inline_c_string(bytes, length, zone);
  if (!s) s = kr::initWithCString_length_(kr::alloc(KR_CLASS(KRCString)), bytes, length);
  return s;
}

KRZone *placeholder_zone(KRTemporaryPlaceholderString *self) { return self->zoneForString; }

// Like the other initialisers of the placeholder, this returns another object and leaves the
// receiver untouched, because that receiver is shared. Callers must keep the result of init, not
// of alloc.
id Placeholder_init(KRTemporaryPlaceholderString *, SEL) { return _KREmptyString; }
id Placeholder_initWithCharactersLength(KRTemporaryPlaceholderString *, SEL, const unichar *c, unsigned n) {
  return kr::initWithCharacters_length_(kr::alloc(KR_CLASS(KRUnicodeString)), c, n);
}
id Placeholder_initWithCharactersNoCopy(KRTemporaryPlaceholderString *, SEL, unichar *c, unsigned n, BOOL f) {
  return kr::initWithCharactersNoCopy_length_freeWhenDone_(kr::alloc(KR_CLASS(KRUnicodeString)), c, n, f);
}
// The receiver serves only to tell the zone. Bytes that fail the 8-bit rule are decoded into a
// KRUnicodeString instead.
id Placeholder_initWithCStringLength(KRTemporaryPlaceholderString *self, SEL, const char *b, unsigned n) {
  if (stays_8bit(b, n)) return new_c_string(b, n, placeholder_zone(self));
  return kr::initWithCString_length_(kr::alloc(KR_CLASS(KRUnicodeString)), b, n);
}
id Placeholder_initWithCString(KRTemporaryPlaceholderString *self, SEL, const char *b) {
  return kr::initWithCString_length_(self, b, unsigned(strlen(b)));
}
// 8-bit text adopts the buffer as it is. Otherwise the bytes are decoded into a separate array, so
// the buffer is no longer needed.
id Placeholder_initWithCStringNoCopy(KRTemporaryPlaceholderString *, SEL, char *b, unsigned n, BOOL f) {
  if (stays_8bit(b, n))
    return kr::initWithCStringNoCopy_length_freeWhenDone_(kr::alloc(KR_CLASS(KRCString)), b, n, f);
  id s = kr::initWithCString_length_(kr::alloc(KR_CLASS(KRUnicodeString)), b, n);
  // The caller gave the buffer away, so it is freed here once the text has been decoded; with f
  // set to NO it stays the caller's.
  if (f) free(b);
  return s;
}
id Placeholder_initWithString(KRTemporaryPlaceholderString *, SEL, id other) {
  return kr::initWithString_(kr::alloc(KR_CLASS(KRUnicodeString)), other);
}
id Placeholder_initWithFormatArguments(KRTemporaryPlaceholderString *, SEL, id format, va_list ap) {
  // The text grows in a mutable string that the guard releases if formatting raises. dismiss ends
  // the guard's hold, and _copyAndRelease then consumes the mutable string and gives the result.
  ReleaseOnRaise m(kr::initWithCapacity_(kr::alloc(KR_CLASS(KRConcreteMutableString)), 100u));
  kr::setStringWithFormat_arguments_(m.object, format, ap);
  return kr::_copyAndRelease(m.dismiss());
}
id Placeholder_initWithFormat(KRTemporaryPlaceholderString *self, SEL, id format, ...) {
  va_list ap;
  va_start(ap, format);
  id s = kr::initWithFormat_arguments_(self, format, ap);
  va_end(ap);
  return s;
}
// Bytes already in the storage encoding stay 8-bit; others are decoded.
id Placeholder_initWithBytes(KRTemporaryPlaceholderString *self, SEL, const void *b, unsigned n,
                             KRStringEncoding e) {
  // Zero bytes take the decoding path even in the storage encoding, so new_c_string is not asked
  // for an empty string here.
  if (e == __KRCStringEncoding && n) return new_c_string(static_cast<const char *>(b), n, placeholder_zone(self));
  return kr::initWithBytes_length_encoding_(kr::alloc(KR_CLASS(KRUnicodeString)), b, n, e);
}
void Placeholder_dealloc(KRTemporaryPlaceholderString *, SEL) {}
// Does nothing, since one placeholder serves every alloc in its zone. This also makes it harmless
// for an inherited initialiser to release self when it fails.
void Placeholder_release(KRTemporaryPlaceholderString *, SEL) {}
// Reached when the result of alloc is used as a string before an init message has replaced it.
unsigned Placeholder_length(KRTemporaryPlaceholderString *self, SEL _cmd) {
  KRLog(KRSTR("Did you forget to nest [KRString alloc] and init?"));
  KRRequestConcreteImplementation(self, _cmd, KR_CLASS(KRString));
  return 0;
}
unichar Placeholder_characterAtIndex(KRTemporaryPlaceholderString *self, SEL _cmd, unsigned) {
  KRLog(KRSTR("Did you forget to nest [KRString alloc] and init?"));
  KRRequestConcreteImplementation(self, _cmd, KR_CLASS(KRString));
  return 0;
}

// ------------------------------------------------------------ primitives

unsigned KRString_length(KRString *self, SEL _cmd) {
  KRRequestConcreteImplementation(self, _cmd, KR_CLASS(KRString));
  return 0;
}
unichar KRString_characterAtIndex(KRString *self, SEL _cmd, unsigned) {
  KRRequestConcreteImplementation(self, _cmd, KR_CLASS(KRString));
  return 0;
}
void KRString_getCharactersRange(KRString *self, SEL _cmd, unichar *buffer, KRRange r) {
  // The whole range is checked once, before anything is written to the buffer.
  if (!_KRRangeInside(r.location, r.length, kr::length(self))) _KRRaiseOutOfBounds(self, _cmd);
  for (unsigned i = 0; i < r.length; i++) buffer[i] = kr::characterAtIndex_(self, r.location + i);
}
// The buffer must hold length units; no terminator is added.
void KRString_getCharacters(KRString *self, SEL, unichar *buffer) {
  kr::getCharacters_range_(self, buffer, KRMakeRange(0, kr::length(self)));
}

// ------------------------------------------------------------ initialisers

// A count of characters whose bytes do not fit in memory is refused
// before anything is read.
id KRString_initWithCharactersLength(KRString *self, SEL, const unichar *c, unsigned n) {
  if (!fits_in_memory(n, 2)) {
    // The caller receives nil and has no other way to let go of the allocated object, so it is
    // released here. The other failing initialisers do the same.
    kr::release(self);
    return nil;
  }
  unichar *copy = new_characters(n);
  if (n) memcpy(copy, c, size_t(n) * 2);
  // The initialisers from characters and from another string end in this message, where a concrete
  // subclass receives a malloc'd buffer it then owns.
  return kr::initWithCharactersNoCopy_length_freeWhenDone_(self, copy, n, YES);
}
id KRString_initWithString(KRString *self, SEL, id other) {
  unsigned n = kr::length(other);
  unichar *copy = copy_characters(other, n);
  if (!copy) {
    kr::release(self);
    return nil;
  }
  return kr::initWithCharactersNoCopy_length_freeWhenDone_(self, copy, n, YES);
}
// The C-string initialisers meet here, and the decoding itself is left to
// initWithBytes:length:encoding: with the default encoding.
id KRString_initWithCStringLength(KRString *self, SEL, const char *b, unsigned n) {
  return kr::initWithBytes_length_encoding_(self, b, n, default_encoding());
}
id KRString_initWithCString(KRString *self, SEL, const char *b) {
  return kr::initWithCString_length_(self, b, unsigned(strlen(b)));
}
// Formats into a temporary string and initialises from that. The temporary is owned here, so it is
// released once its characters have been copied.
id KRString_initWithFormatArguments(KRString *self, SEL, id format, va_list ap) {
  id text = _KRNewStringWithFormatArguments(format, ap);
  id s = kr::initWithString_(self, text);
  kr::release(text);
  return s;
}
id KRString_initWithFormat(KRString *self, SEL, id format, ...) {
  va_list ap;
  va_start(ap, format);
  id s = kr::initWithFormat_arguments_(self, format, ap);
  va_end(ap);
  return s;
}

// The whole file, or false when it cannot be opened or read.
bool read_whole_file(const char *path, std::string &out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[65536];
  bool ok = true;
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    // A signal that interrupts read is no failure; the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    // End of file and an error both leave the loop here, so the descriptor is closed either way
    // and ok tells them apart.
    if (got <= 0) break;
    out.append(chunk, size_t(got));
  }
  close(fd);
  return ok;
}

id KRString_initWithContentsOfFile(KRString *self, SEL, id path) {
  std::string bytes;
  std::string p = path_of(path);
  // path_of gives an empty string for a path it cannot express, and that is treated like a file
  // that cannot be read.
  if (p.empty() || !read_whole_file(p.c_str(), bytes)) {
    kr::release(self);
    return nil;
  }
  auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
  // A byte order mark of either order selects Unicode, provided the size is even. FE FF 00 41 is
  // read as Unicode, while the three bytes FE FF 41 fall back to the default encoding. The mark
  // stays in the bytes passed on.
  bool marked = bytes.size() >= 2 && bytes.size() % 2 == 0 &&
                ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE));
  return kr::initWithBytes_length_encoding_(self, bytes.data(), unsigned(bytes.size()),
                                            marked ? KRStringEncoding(KRUnicodeStringEncoding) : default_encoding());
}

// The text in the default C-string encoding, or as Unicode when some
// character has no form there, written by a data object. The file always
// goes through a temporary file, whatever the flag says, so a failed write
// never leaves half a file.
BOOL KRString_writeToFileAtomically(KRString *self, SEL, id path, BOOL) {
  std::string bytes;
  if (!bytes_using_encoding(self, default_encoding(), false, bytes) &&
      !bytes_using_encoding(self, KRUnicodeStringEncoding, false, bytes))
    return NO;
  if (path_of(path).empty()) return NO;
  id data = kr::dataWithBytes_length_(KR_CLASS(KRData), bytes.data(), unsigned(bytes.size()));
  return kr::writeToFile_atomically_(data, path, YES);
}

// ------------------------------------------------------------ equality, order

BOOL KRString_isEqualToString(KRString *self, SEL, id other) {
  if (self == other) return YES;
  if (!other) return NO;
  // Different lengths settle the question without reading a character. Equal lengths go through
  // compare:, with no options, so case counts.
  if (kr::length(self) != kr::length(other)) return NO;
  return kr::compare_(self, other) == KROrderedSame;
}
BOOL KRString_isEqual(KRString *self, SEL, id other) {
  if (self == other) return YES;
  // The class test comes first because isEqualToString: goes on to send string messages to the
  // other object.
  return other && kr::isKindOfClass_(other, KR_CLASS(KRString)) && kr::isEqualToString_(self, other);
}
// Must agree with Simple_hash for the same text, since strings of different storage can be equal.
// Of 1000 characters the first 63 are fetched, but the full length 1000 is passed on, so the
// buffer never has to hold more than 63.
unsigned KRString_hash(KRString *self, SEL) {
  unichar buffer[64];
  unsigned n = kr::length(self);
  unsigned take = n < 63 ? n : 63;
  if (take) kr::getCharacters_range_(self, buffer, KRMakeRange(0, take));
  // KRHashCharacters looks at min(n, 63) characters and mixes in n.
  return KRHashCharacters(buffer, n);
}

// The receiver's range against the whole other string, 32 characters at a time.
int KRString_compareOptionsRange(KRString *self, SEL, id other, unsigned options, KRRange r) {
  unsigned on = kr::length(other);
  unichar a[32], b[32];
  unsigned done = 0, odone = 0;
  for (;;) {
    unsigned na = r.length - done < 32 ? r.length - done : 32;
    unsigned nb = on - odone < 32 ? on - odone : 32;
    if (na == 0 && nb == 0) return KROrderedSame;
    if (na) kr::getCharacters_range_(self, a, KRMakeRange(r.location + done, na));
    if (nb) kr::getCharacters_range_(other, b, KRMakeRange(odone, nb));
    // Blocks of different size occur only when one side runs out, and then the result is not zero.
    // So both sides stay in step while the loop goes on. For 40 characters against their first 35,
    // the first pass compares 32 with 32 and gives 0; the second compares 8 with 3 and gives 1.
    int c = KRCompareCharacters(a, b, na, nb, options);
    if (c != 0) return c;
    done += na;
    odone += nb;
  }
}
int KRString_compareOptions(KRString *self, SEL, id other, unsigned options) {
  return kr::compare_options_range_(self, other, options, KRMakeRange(0, kr::length(self)));
}
// Forwards to compare:options: and from there to compare:options:range:, so a subclass needs to
// override only the last.
int KRString_compare(KRString *self, SEL, id other) { return kr::compare_options_(self, other, 0u); }

// ------------------------------------------------------------ searching

// The pattern's characters: on the stack up to 100, else on the heap.
struct PatternBuffer {
  unichar local[100];
  unichar *heap = nullptr;
  const unichar *chars = local;
  explicit PatternBuffer(id pattern, unsigned n) {
    // The heap pointer stays null for short patterns, and the destructor's free then does nothing.
    if (n > 100) chars = heap = new_characters(n);
    kr::getCharacters_(pattern, const_cast<unichar *>(chars));
  }
  ~PatternBuffer() { free(heap); }
  // chars may point into the object's own local array and heap is freed by the destructor, so a
  // copy would point into the original or free the same block twice.
  PatternBuffer(const PatternBuffer &) = delete;
  PatternBuffer &operator=(const PatternBuffer &) = delete;
};

// Folds only a to z, to capitals; accented letters keep their case even in a case-insensitive
// search. Since order is decided on the folded value, an underscore (95) sorts after the letter a,
// which counts as 65.
inline unichar fold(unichar c, unsigned options) {
  return (options & KRCaseInsensitiveSearch) && c >= 'a' && c <= 'z' ? unichar(c - 32) : c;
}

// The receiver's characters over [low, high), read in blocks with
// -getCharacters:range: as a search moves through them: one message per
// block instead of one per character.
class CharacterWindow {
 public:
  // The block holds at least twice the pattern, so one refill serves many positions. A pattern of
  // 100 uses the 256 local characters; one of 200 gets a heap block of 400.
  CharacterWindow(id s, unsigned low, unsigned high, unsigned np)
      : s_(s), low_(low), high_(high), capacity_(np > kLocal / 2 ? 2 * np : kLocal) {
    if (capacity_ > kLocal) {
      heap_.resize(capacity_);
      chars_ = heap_.data();
    }
  }
  // Characters [i, i + np) for a search moving forwards or backwards.
  const unichar *at(unsigned i, unsigned np, bool forwards) {
    // Refills when the np characters at i are not all in the block. The pointer returned earlier
    // then shows other text, so callers must not keep it across calls.
    if (i < begin_ || i + np > begin_ + count_) {
      if (forwards) {
        // Going forwards the block starts at i and reaches ahead. With np 10 and 256 characters
        // from 0, positions up to 246 are served; 247 needs a refill.
        begin_ = i;
        count_ = high_ - i < capacity_ ? high_ - i : capacity_;
      } else {
        unsigned end = i + np;
        // Going backwards the block ends with the current position and reaches down. For i 500, np
        // 10, low 0 and capacity 256, end is 510 and the block starts at 254, so positions down to
        // 254 need no new fetch. Testing the distance first keeps the subtraction from going below
        // low_.
        begin_ = end - low_ > capacity_ ? end - capacity_ : low_;
        count_ = end - begin_;
      }
      kr::getCharacters_range_(s_, chars_, KRMakeRange(begin_, count_));
    }
    return chars_ + (i - begin_);
  }

 private:
  static constexpr unsigned kLocal = 256;
  id s_;
  unsigned low_, high_, capacity_;
  // An empty block makes the first call to at fetch, because np is at least 1.
  unsigned begin_ = 0, count_ = 0;
  unichar local_[kLocal];
  std::vector<unichar> heap_;
  unichar *chars_ = local_;
};

KRRange KRString_rangeOfStringOptionsRange(KRString *self, SEL _cmd, id pattern, unsigned options, KRRange r) {
  if (!_KRRangeInside(r.location, r.length, kr::length(self))) _KRRaiseOutOfBounds(self, _cmd);
  unsigned np = kr::length(pattern);
  // An empty pattern counts as not found. Ruling out a pattern longer than the range also keeps
  // the subtractions of np below from wrapping.
  if (r.length == 0 || np == 0 || np > r.length) return KRMakeRange(KRNotFound, 0);
  PatternBuffer p(pattern, np);
  unsigned start, end;
  if (options & KRBackwardsSearch) {
    // Range {5, 10} with a pattern of 3 is tried from 12 down to 5; forwards it is 5 up to 12.
    start = r.location + r.length - np;
    end = r.location;
  } else {
    start = r.location;
    end = r.location + r.length - np;
  }
  // With a single position the step becomes 1 even for a backwards search. That does no harm, as
  // the loop stops at end before taking a step.
  if (options & KRAnchoredSearch) end = start;
  int step = end < start ? -1 : 1;
  // Only the characters the tried positions cover are read.
  CharacterWindow window(self, start < end ? start : end, (start < end ? end : start) + np, np);
  for (unsigned i = start;; i += step) {
    const unichar *t = window.at(i, np, step > 0);
    unsigned k = 0;
    while (k < np && fold(t[k], options) == fold(p.chars[k], options)) k++;
    if (k == np) return KRMakeRange(i, np);
    // Testing for equality works in both directions. A test such as i >= end would never fail when
    // an unsigned index counts down to an end of 0.
    if (i == end) return KRMakeRange(KRNotFound, 0);
  }
}
// Positions run backwards from the end of the range or forwards from its
// start; anchored tries only the first. Characters are read in blocks.
KRRange KRString_rangeOfCharacterFromSetOptionsRange(KRString *self, SEL _cmd, id set, unsigned options, KRRange r) {
  if (!_KRRangeInside(r.location, r.length, kr::length(self))) _KRRaiseOutOfBounds(self, _cmd);
  if (r.length == 0) return KRMakeRange(KRNotFound, 0);
  bool backwards = options & KRBackwardsSearch;
  unsigned tries = options & KRAnchoredSearch ? 1 : r.length;
  KRMembershipTest member(set);
  unichar block[KRCharacterReaderBlockSize];
  for (unsigned done = 0; done < tries;) {
    unsigned count = tries - done < unsigned(KRCharacterReaderBlockSize) ? tries - done : unsigned(KRCharacterReaderBlockSize);
    // Backwards, blocks are taken from the end of the range but each is fetched in normal order,
    // so the inner loop walks it in reverse. For range {10, 5} in one block, first is 10 and i
    // runs from 4 to 0, trying 14 down to 10.
    unsigned first = backwards ? r.location + r.length - done - count : r.location + done;
    kr::getCharacters_range_(self, block, KRMakeRange(first, count));
    for (unsigned k = 0; k < count; k++) {
      unsigned i = backwards ? count - 1 - k : k;
      if (member(block[i])) return KRMakeRange(first + i, 1);
    }
    done += count;
  }
  return KRMakeRange(KRNotFound, 0);
}
KRRange KRString_rangeOfCharacterFromSetOptions(KRString *self, SEL, id set, unsigned options) {
  return kr::rangeOfCharacterFromSet_options_range_(self, set, options, KRMakeRange(0, kr::length(self)));
}
KRRange KRString_rangeOfCharacterFromSet(KRString *self, SEL, id set) {
  return kr::rangeOfCharacterFromSet_options_(self, set, 0u);
}
KRRange KRString_rangeOfStringOptions(KRString *self, SEL, id pattern, unsigned options) {
  return kr::rangeOfString_options_range_(self, pattern, options, KRMakeRange(0, kr::length(self)));
}
KRRange KRString_rangeOfString(KRString *self, SEL, id pattern) {
  return kr::rangeOfString_options_(self, pattern, 0u);
}
// Treats each unichar as a sequence of its own. KRString_commonPrefixWithStringOptions asks by
// message, so a subclass with longer sequences is followed there.
KRRange KRString_rangeOfComposedCharacterSequenceAtIndex(KRString *self, SEL _cmd, unsigned i) {
  if (i >= kr::length(self)) _KRRaiseOutOfBounds(self, _cmd);
  return KRMakeRange(i, 1);
}

// An empty argument gives NO, because the search reports an empty pattern as not found.
BOOL KRString_hasPrefix(KRString *self, SEL, id s) {
  return kr::rangeOfString_options_(self, s, unsigned(KRAnchoredSearch)).length ? YES : NO;
}
// Anchored and backwards together leave one position to try: the one where the argument would end
// exactly at the end of the receiver.
BOOL KRString_hasSuffix(KRString *self, SEL, id s) {
  return kr::rangeOfString_options_(self, s, unsigned(KRAnchoredSearch | KRBackwardsSearch)).length ? YES : NO;
}
// Lengthens the prefix by one composed sequence at a time and searches for it anchored in the
// other string, keeping the last that matched. The result carries the receiver's characters:
// "abcd" against "ABx" without regard to case gives "ab". Each step compares the whole prefix
// again and autoreleases a substring.
id KRString_commonPrefixWithStringOptions(KRString *self, SEL, id other, unsigned options) {
  id result = _KREmptyString;
  unsigned n = kr::length(self), i = 0;
  while (i < n) {
    KRRange seq = kr::rangeOfComposedCharacterSequenceAtIndex_(self, i);
    i = seq.location + seq.length;
    id prefix = kr::substringToIndex_(self, i);
    if (kr::rangeOfString_options_(other, prefix, options | KRAnchoredSearch).length == 0) break;
    result = prefix;
  }
  return result;
}

// ------------------------------------------------------------ derived strings

id KRString_substringFromRange(KRString *self, SEL _cmd, KRRange r) {
  unsigned n = kr::length(self);
  if (!_KRRangeInside(r.location, r.length, n)) _KRRaiseOutOfBounds(self, _cmd);
  if (r.location == 0 && r.length == n) return kr::autorelease(kr::copy(self));
  // The generic version copies the characters, so the result does not depend on the receiver's
  // storage. The new string takes over the buffer.
  unichar *buffer = new_characters(r.length);
  if (r.length) kr::getCharacters_range_(self, buffer, r);
  return kr::autorelease(_new_unicode_string(buffer, r.length));
}
id KRString_substringFromIndex(KRString *self, SEL, unsigned i) {
  // For length 5, index 5 gives {5, 0}, an empty string, while index 7 gives {7, 1} and raises.
  unsigned n = kr::length(self);
  // An index past the end gives a range past the end, which raises.
  return kr::substringFromRange_(self, KRMakeRange(i, i <= n ? n - i : 1));
}
id KRString_substringToIndex(KRString *self, SEL, unsigned i) {
  return kr::substringFromRange_(self, KRMakeRange(0, i));
}

id KRString_stringByAppendingString(KRString *self, SEL, id other) {
  if (kr::length(self) == 0) return kr::autorelease(kr::copy(other));
  if (kr::length(other) == 0) return kr::autorelease(kr::copy(self));
  // When neither side is empty, the joined text is built in a KRMutableString and that object is
  // the result.
  id m = kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRMutableString)), self));
  kr::appendString_(m, other);
  return m;
}
id KRString_stringByAppendingFormat(KRString *self, SEL, id format, ...) {
  va_list ap;
  va_start(ap, format);
  // Allocating from the placeholder class goes straight to the cluster's formatting initialiser.
  id temp = kr::initWithFormat_arguments_(kr::alloc(KR_CLASS(KRTemporaryPlaceholderString)), format, ap);
  va_end(ap);
  id result = kr::stringByAppendingString_(self, temp);
  // Released only after appending, which may answer with a copy of temp when the receiver is
  // empty; the result holds its own reference.
  kr::release(temp);
  return result;
}

// Pieces between separators, each separator found in what is left.
// Leading, trailing and adjacent separators give empty strings; without a
// separator the only element is the receiver itself.
id KRString_componentsSeparatedByString(KRString *self, SEL, id separator) {
  id pieces = kr::autorelease(kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableArray)), 5u));
  id rest = self;
  for (;;) {
    // Splitting "a,,b" at "," finds {1, 1}, adds "a" and leaves ",b"; then finds {0, 1}, adds an
    // empty string and leaves "b", which is added after the loop. An empty separator is never
    // found, so it gives the receiver alone.
    KRRange r = kr::rangeOfString_(rest, separator);
    if (r.length == 0) break;
    unsigned n = kr::length(rest), after = r.location + r.length;
    kr::addObject_(pieces, kr::substringFromRange_(rest, KRMakeRange(0, r.location)));
    rest = kr::substringFromRange_(rest, KRMakeRange(after, n - after));
  }
  kr::addObject_(pieces, rest);
  return pieces;
}

// Letters for title-casing: the standard letter set, fetched once.
id letters() {
  static id set = kr::letterCharacterSet(KR_CLASS(KRCharacterSet));
  return set;
}

enum class CaseMapping { upper, lower, capitalized };

id map_case(KRString *self, CaseMapping how) {
  unsigned n = kr::length(self);
  if (n == 0) return _KREmptyString;
  // The conversion functions write at most two units per character, so four bytes for each cannot
  // be overrun.
  auto *out = static_cast<unichar *>(text_units_malloc(n, 4));  // up to 2 characters each
  unsigned produced = 0;
  // Lives outside the block loop, so a word that crosses a block border is not capitalized again
  // in the middle.
  bool previous_letter = false;
  id letter_set = how == CaseMapping::capitalized ? letters() : nil;
  // Read in blocks, as a character reader does, without stopping at U+FFFF.
  unichar block[KRCharacterReaderBlockSize];
  for (unsigned at = 0; at < n; at += KRCharacterReaderBlockSize) {
    unsigned count = n - at < unsigned(KRCharacterReaderBlockSize) ? n - at : unsigned(KRCharacterReaderBlockSize);
    kr::getCharacters_range_(self, block, KRMakeRange(at, count));
    for (unsigned k = 0; k < count; k++) {
      unichar c = block[k];
      switch (how) {
        case CaseMapping::upper: produced += KRConvertToUpper(c, out + produced); break;
        case CaseMapping::lower: produced += KRConvertToLower(c, out + produced); break;
        case CaseMapping::capitalized:
          // A letter after a letter is lowered, and one after anything else gets its title form,
          // so "two-part" becomes "Two-Part".
          produced += previous_letter ? KRConvertToLower(c, out + produced) : KRConvertToTitle(c, out + produced);
          // Membership is asked of the original character, not of what it was converted to.
          previous_letter = kr::characterIsMember_(letter_set, c);
          break;
      }
    }
  }
  // A shrink that fails keeps the larger buffer.
  if (auto *shrunk = static_cast<unichar *>(realloc(out, size_t(produced) * 2 + 2))) out = shrunk;
  // The new string takes over out, so it is not freed here.
  return kr::autorelease(_new_unicode_string(out, produced));
}
id KRString_uppercaseString(KRString *self, SEL) { return map_case(self, CaseMapping::upper); }
id KRString_lowercaseString(KRString *self, SEL) { return map_case(self, CaseMapping::lower); }
id KRString_capitalizedString(KRString *self, SEL) { return map_case(self, CaseMapping::capitalized); }

// ------------------------------------------------------------ numbers

// The white space skipped before a number: the standard set, fetched once.
id number_skip_set() {
  static id set = kr::whitespaceCharacterSet(KR_CLASS(KRCharacterSet));
  return set;
}
// Text that does not scan as a number gives 0, which callers cannot tell from a real zero.
int KRString_intValue(KRString *self, SEL) {
  int32_t value = 0;
  unsigned location = 0;
  return _KRScanIntFromString(self, number_skip_set(), &value, &location) ? value : 0;
}
float KRString_floatValue(KRString *self, SEL) {
  double value = 0;
  unsigned location = 0;
  return _KRScanDoubleFromString(self, number_skip_set(), &value, &location) ? float(value) : 0.0f;
}

// ------------------------------------------------------------ displayable form

bool displayable(unichar c, unsigned char *byte) {
  // Plain printable ASCII plus tab, line feed and carriage return pass as they are. Above 0x7F a
  // character passes only when the default encoding is the one whose conversion is used here and
  // it has a byte there. Other control characters and 0x7F are refused.
  if ((c >= 0x20 && c <= 0x7E) || c == 0x09 || c == 0x0A || c == 0x0D) {
    *byte = static_cast<unsigned char>(c);
    return true;
  }
  return c > 0x7F && default_encoding() == KRKORVANOSStringEncoding && KRPrecompUnicodeToKORVANOS(c, byte);
}

id KRString_displayableString(KRString *self, SEL) {
  std::string bytes;
  // When nothing needed escaping the receiver itself is returned and the collected bytes are
  // dropped.
  if (_KRDisplayableBytes(self, &bytes)) return self;
  // At least one escape was written if this line is reached, so the size is not zero. The string
  // made below takes over the buffer and frees it.
  char *out = static_cast<char *>(text_malloc(bytes.size()));
  memcpy(out, bytes.data(), bytes.size());
  return kr::autorelease(kr::initWithCStringNoCopy_length_freeWhenDone_(kr::alloc(KR_CLASS(KRString)), out,
                                                                        unsigned(bytes.size()), YES));
}

id KRString_description(KRString *self, SEL) { return self; }

// ------------------------------------------------------------ copying

id KRString_copyWithZone(KRString *self, SEL, void *zone) {
  // Goes through the cluster, so the copy gets concrete storage even when the receiver's class is
  // some other subclass. KRString_copy arrives here with a null zone.
  return kr::initWithString_(kr::allocWithZone_(KR_CLASS(KRString), zone), self);
}
id KRString_copy(KRString *self, SEL) { return kr::copyWithZone_(self, nullptr); }
id KRString_mutableCopyWithZone(KRString *self, SEL, void *zone) {
  return kr::initWithString_(kr::allocWithZone_(KR_CLASS(KRMutableString), zone), self);
}
id KRString_mutableCopy(KRString *self, SEL) { return kr::mutableCopyWithZone_(self, nullptr); }

// Every concrete string archives as KRString and travels by copy.
Class KRString_classForCoder(KRString *, SEL) { return KR_CLASS(KRString); }
id KRString_replacementObjectForPortCoder(KRString *self, SEL, id) { return self; }

// ------------------------------------------------------------ class operations

id KRString_stringWithCharactersLength(Class, SEL, const unichar *c, unsigned n) {
  return KRStringWithCharacters(c, n);
}
id KRString_stringWithCString(Class, SEL, const char *text) { return KRStringWithCString(text); }
id KRString_stringWithCStringLength(Class, SEL, const char *bytes, unsigned length) {
  return KRStringWithCStringLength(bytes, length);
}
id KRString_stringWithFormat(Class, SEL, id format, ...) {
  va_list ap;
  va_start(ap, format);
  id s = KRStringWithFormatArguments(format, ap);
  va_end(ap);
  return s;
}
KRStringEncoding KRString_defaultCStringEncoding(Class, SEL) { return _KRGetDefaultCStringEncoding(); }

}  // namespace

// The methods reach one another by message rather than by direct call, so an override in a
// subclass also takes effect inside the inherited operations.
KR_DEFINE_CLASS(KRString, KRObject,
    KR_CLASS_METHOD("allocWithZone:", KRString_allocWithZone),
    KR_CLASS_METHOD("stringWithCharacters:length:", KRString_stringWithCharactersLength),
    KR_CLASS_METHOD("stringWithCString:", KRString_stringWithCString),
    KR_CLASS_METHOD("stringWithCString:length:", KRString_stringWithCStringLength),
    KR_CLASS_METHOD("stringWithFormat:", KRString_stringWithFormat),
    KR_CLASS_METHOD("defaultCStringEncoding", KRString_defaultCStringEncoding),
    KR_METHOD("length", KRString_length),
    KR_METHOD("characterAtIndex:", KRString_characterAtIndex),
    KR_METHOD("getCharacters:", KRString_getCharacters),
    KR_METHOD("getCharacters:range:", KRString_getCharactersRange),
    KR_METHOD("initWithCharacters:length:", KRString_initWithCharactersLength),
    KR_METHOD("initWithString:", KRString_initWithString),
    KR_METHOD("initWithCString:length:", KRString_initWithCStringLength),
    KR_METHOD("initWithCString:", KRString_initWithCString),
    KR_METHOD("initWithFormat:arguments:", KRString_initWithFormatArguments),
    KR_METHOD("initWithFormat:", KRString_initWithFormat),
    KR_METHOD("initWithContentsOfFile:", KRString_initWithContentsOfFile),
    KR_METHOD("writeToFile:atomically:", KRString_writeToFileAtomically),
    KR_METHOD("isEqualToString:", KRString_isEqualToString),
    KR_METHOD("isEqual:", KRString_isEqual),
    KR_METHOD("hash", KRString_hash),
    KR_METHOD("compare:options:range:", KRString_compareOptionsRange),
    KR_METHOD("compare:options:", KRString_compareOptions),
    KR_METHOD("compare:", KRString_compare),
    KR_METHOD("rangeOfString:options:range:", KRString_rangeOfStringOptionsRange),
    KR_METHOD("rangeOfCharacterFromSet:", KRString_rangeOfCharacterFromSet),
    KR_METHOD("rangeOfCharacterFromSet:options:", KRString_rangeOfCharacterFromSetOptions),
    KR_METHOD("rangeOfCharacterFromSet:options:range:", KRString_rangeOfCharacterFromSetOptionsRange),
    KR_METHOD("rangeOfString:options:", KRString_rangeOfStringOptions),
    KR_METHOD("rangeOfString:", KRString_rangeOfString),
    KR_METHOD("rangeOfComposedCharacterSequenceAtIndex:", KRString_rangeOfComposedCharacterSequenceAtIndex),
    KR_METHOD("hasPrefix:", KRString_hasPrefix),
    KR_METHOD("hasSuffix:", KRString_hasSuffix),
    KR_METHOD("commonPrefixWithString:options:", KRString_commonPrefixWithStringOptions),
    KR_METHOD("substringFromRange:", KRString_substringFromRange),
    KR_METHOD("substringFromIndex:", KRString_substringFromIndex),
    KR_METHOD("substringToIndex:", KRString_substringToIndex),
    KR_METHOD("stringByAppendingString:", KRString_stringByAppendingString),
    KR_METHOD("stringByAppendingFormat:", KRString_stringByAppendingFormat),
    KR_METHOD("componentsSeparatedByString:", KRString_componentsSeparatedByString),
    KR_METHOD("uppercaseString", KRString_uppercaseString),
    KR_METHOD("lowercaseString", KRString_lowercaseString),
    KR_METHOD("capitalizedString", KRString_capitalizedString),
    KR_METHOD("intValue", KRString_intValue),
    KR_METHOD("floatValue", KRString_floatValue),
    KR_METHOD("displayableString", KRString_displayableString),
    KR_METHOD("description", KRString_description),
    KR_METHOD("copyWithZone:", KRString_copyWithZone),
    KR_METHOD("copy", KRString_copy),
    KR_METHOD("mutableCopyWithZone:", KRString_mutableCopyWithZone),
    KR_METHOD("mutableCopy", KRString_mutableCopy),
    KR_METHOD("classForCoder", KRString_classForCoder),
    KR_METHOD("replacementObjectForPortCoder:", KRString_replacementObjectForPortCoder));

// Initialisers not listed here come from KRString and still work on a placeholder:
// initWithContentsOfFile: ends by sending initWithBytes:length:encoding: to self, which
// Placeholder_initWithBytes answers with a concrete string.
KR_DEFINE_CLASS(KRTemporaryPlaceholderString, KRString,
    KR_CLASS_METHOD("_becomingMultiThreaded:", Placeholder_becomingMultiThreaded),
    KR_METHOD("init", Placeholder_init),
    KR_METHOD("initWithCharacters:length:", Placeholder_initWithCharactersLength),
    KR_METHOD("initWithCharactersNoCopy:length:freeWhenDone:", Placeholder_initWithCharactersNoCopy),
    KR_METHOD("initWithCString:length:", Placeholder_initWithCStringLength),
    KR_METHOD("initWithCString:", Placeholder_initWithCString),
    KR_METHOD("initWithCStringNoCopy:length:freeWhenDone:", Placeholder_initWithCStringNoCopy),
    KR_METHOD("initWithString:", Placeholder_initWithString),
    KR_METHOD("initWithFormat:arguments:", Placeholder_initWithFormatArguments),
    KR_METHOD("initWithFormat:", Placeholder_initWithFormat),
    KR_METHOD("initWithBytes:length:encoding:", Placeholder_initWithBytes),
    KR_METHOD("release", Placeholder_release),
    KR_METHOD("dealloc", Placeholder_dealloc),
    KR_METHOD("length", Placeholder_length),
    KR_METHOD("characterAtIndex:", Placeholder_characterAtIndex));

// ------------------------------------------------------------ C functions

// Characters that cannot be shown become \ooo (up to 0x7F) or \Uxxxx.
// Nothing is autoreleased, so the log can use it while pools log. The text
// is read in blocks, so only the bytes produced take memory.
bool _KRDisplayableBytes(id s, std::string *out) {
  unsigned n = kr::length(s);
  out->clear();
  bool all = true;
  unsigned char byte;
  unichar block[256];
  try {
    // Each character yields at least one byte, so n is the least that will be needed.
    out->reserve(n);
    for (unsigned at = 0; at < n; at += 256) {
      unsigned count = n - at < 256 ? n - at : 256;
      kr::getCharacters_range_(s, block, KRMakeRange(at, count));
      for (unsigned k = 0; k < count; k++) {
        unichar c = block[k];
        if (displayable(c, &byte)) {
          out->push_back(char(byte));
          continue;
        }
        all = false;
        // The longest escape has 6 characters plus the terminator.
        char escape[8];
        // 0x07 becomes \007 and 0x20AC becomes \U20ac. The result e leaves out the terminator, so
        // append adds just the visible characters.
        int e = c <= 0x7F ? snprintf(escape, sizeof escape, "\\%03o", unsigned(c))
                          : snprintf(escape, sizeof escape, "\\U%04x", unsigned(c));
        out->append(escape, size_t(e));
      }
    }
  } catch (const std::bad_alloc &) {
    // Failure to grow the byte string is turned into the library's own raise. The 6 stands for the
    // longest piece one character can add.
    raise_out_of_memory(uint64_t(out->size()) + 6);
  } catch (const std::length_error &) {
    raise_out_of_memory(uint64_t(out->size()) + 6);
  }
  return all;
}

namespace kr_strings {
// An empty result means the path is unusable. A zero character is refused because C file calls
// would stop at it and act on a shorter path.
std::string path_of(id path) {
  std::string p;
  if (!bytes_using_encoding(path, default_encoding(), false, p) || p.find('\0') != std::string::npos) p.clear();
  return p;
}
void raise_out_of_memory(uint64_t bytes) {
  KRRaise(KRInvalidArgumentException, KRSTR("*** can't allocate %llu bytes"), (unsigned long long)bytes);
}
}  // namespace kr_strings

extern "C" {

void _KRRaiseOutOfBounds(id self, SEL cmd) {
  KRRaise(KRRangeException, KRSTR("%s %s: Out of bounds"), object_getClassName(self), sel_getName(cmd));
}

int KRCompareCharacters(const unichar *a, const unichar *b, unsigned na, unsigned nb, unsigned options) {
  unsigned n = na < nb ? na : nb;
  unsigned i = 0;
  if (!(options & KRCaseInsensitiveSearch)) {
    // Equal blocks are skipped with the C library's block comparison.
    while (n - i >= 32 && memcmp(a + i, b + i, 64) == 0) i += 32;
  }
  // The block test above only tells equal from different. The order is decided here on whole
  // units, since comparing bytes would depend on how the machine stores them.
  for (; i < n; i++) {
    unichar x = fold(a[i], options), y = fold(b[i], options);
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal characters up to the shorter length, the shorter text comes first: "ab" against
  // "abc" gives -1.
  if (na == nb) return 0;
  return na < nb ? -1 : 1;
}

KRRange KRFindCharacters(const unichar *p, const unichar *t, unsigned np, unsigned nt, unsigned options) {
  // Must come before nt - np, which would wrap.
  if (np > nt) return KRMakeRange(KRNotFound, 0);
  unsigned start = 0, end = nt - np;
  if (options & KRBackwardsSearch) {
    start = nt - np;
    end = 0;
  }
  if (options & KRAnchoredSearch) end = start;
  bool fold_case = options & KRCaseInsensitiveSearch;
  if (!fold_case && np && !(options & KRAnchoredSearch)) {
    // The first (or, backwards, the last) match: what trying every position
    // in order finds, by the standard library's search.
    std::u16string_view text(reinterpret_cast<const char16_t *>(t), nt);
    std::u16string_view pattern(reinterpret_cast<const char16_t *>(p), np);
    // rfind gives the start of the last match, the same position a scan from the end would reach
    // first.
    size_t at = (options & KRBackwardsSearch) ? text.rfind(pattern) : text.find(pattern);
    return at == std::u16string_view::npos ? KRMakeRange(KRNotFound, 0) : KRMakeRange(unsigned(at), np);
  }
  int step = end < start ? -1 : 1;
  // Serves case-insensitive and anchored searches, and empty patterns. An empty pattern matches at
  // the starting position with length 0; the string methods rule it out before calling.
  for (unsigned i = start;; i += step) {
    unsigned k = 0;
    if (fold_case) {
      while (k < np && fold(t[i + k], options) == fold(p[k], options)) k++;
    } else if (np) {
      // The first unit decides most positions without a call.
      if (t[i] == p[0] && memcmp(t + i, p, size_t(np) * 2) == 0) k = np;
    }
    if (k == np) return KRMakeRange(i, np);
    if (i == end) return KRMakeRange(KRNotFound, 0);
  }
}

// Latin-1 case pairs; everything else maps to itself.
static constexpr struct CaseTables {
  unichar upper[256];
  unichar lower[256];
  constexpr CaseTables() : upper(), lower() {
    for (unsigned c = 0; c < 256; c++) upper[c] = lower[c] = unichar(c);
    for (unsigned c = 'a'; c <= 'z'; c++) upper[c] = unichar(c - 32), lower[c - 32] = unichar(c);
    // 0xE0 to 0xFE pair with 0xC0 to 0xDE. Leaving out 0xF7 also leaves 0xD7 mapped to itself, as
    // neither sign has a case.
    for (unsigned c = 0xE0; c <= 0xFE; c++)
      if (c != 0xF7) upper[c] = unichar(c - 32), lower[c - 32] = unichar(c);
    // This capital lies outside the table, so the way back is a separate case in KRConvertToLower.
    upper[0xFF] = 0x178;
  }
} case_tables;

// Writes one or two units to out and returns how many, so out needs room for two. The sharp s
// 0x00DF becomes SS, and the ligatures 0xFB01 and 0xFB02 become FI and FL.
unsigned KRConvertToUpper(unichar c, unichar *out) {
  switch (c) {
    case 0x00DF: out[0] = 'S', out[1] = 'S'; return 2;
    case 0x0142: out[0] = 0x0141; return 1;
    case 0xFB01: out[0] = 'F', out[1] = 'I'; return 2;
    case 0xFB02: out[0] = 'F', out[1] = 'L'; return 2;
  }
  out[0] = c <= 0xFF ? case_tables.upper[c] : c;
  return 1;
}
unsigned KRConvertToLower(unichar c, unichar *out) {
  // These two capitals lie above 0xFF, beyond the reach of the table.
  if (c == 0x0141) out[0] = 0x0142;
  else if (c == 0x0178) out[0] = 0x00FF;
  else out[0] = c <= 0xFF ? case_tables.lower[c] : c;
  return 1;
}
// Differs from the upper case only for the two ligatures, which become Fi and Fl. A word starting
// with 0x00DF therefore begins with SS.
unsigned KRConvertToTitle(unichar c, unichar *out) {
  if (c == 0xFB01) { out[0] = 'F', out[1] = 'i'; return 2; }
  if (c == 0xFB02) { out[0] = 'F', out[1] = 'l'; return 2; }
  return KRConvertToUpper(c, out);
}

// The KRStringWith functions return autoreleased strings, while the _KRNew functions they rest on
// return strings the caller must release.
id KRStringWithCStringLength(const char *bytes, unsigned length) {
  return kr::autorelease(_KRNewStringWithCStringLength(bytes, length));
}
id KRStringWithCString(const char *text) { return KRStringWithCStringLength(text, unsigned(strlen(text))); }
id KRStringWithCharacters(const unichar *c, unsigned n) {
  return kr::autorelease(kr::initWithCharacters_length_(kr::alloc(KR_CLASS(KRUnicodeString)), c, n));
}

// The C-string rule with the default zone.
id _KRNewStringWithCStringLength(const char *bytes, unsigned length) {
  // 8-bit text is kept as bytes, and other text is decoded into a KRUnicodeString. The null stands
  // for the default zone.
  if (stays_8bit(bytes, length)) return new_c_string(bytes, length, nullptr);
  return kr::initWithCString_length_(kr::alloc(KR_CLASS(KRUnicodeString)), bytes, length);
}

id _KRNewStringWithFormatArguments(id format, va_list arguments) {
  va_list ap;
  // Formatting uses up the list it is given, so it works on a copy and the caller's list stays
  // where it was.
  va_copy(ap, arguments);
  id s = kr::initWithFormat_arguments_(kr::alloc(KR_CLASS(KRTemporaryPlaceholderString)), format, ap);
  va_end(ap);
  return s;
}
id KRStringWithFormatArguments(id format, va_list arguments) {
  return kr::autorelease(_KRNewStringWithFormatArguments(format, arguments));
}
id KRStringWithFormat(id format, ...) {
  va_list ap;
  va_start(ap, format);
  id s = KRStringWithFormatArguments(format, ap);
  va_end(ap);
  return s;
}

}  // extern "C"
