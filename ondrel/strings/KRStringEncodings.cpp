// Conversions between any string and bytes in the string encodings, over
// the conversion drivers, and the per-thread scratch memory C strings are
// handed out in.
#include <new>

#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/strings/KRStringPrivate.h"

using namespace kr_strings;

namespace kr_strings {

// Serves -getBytes:maxLength:... for a receiver of any class. A range outside the text raises
// under the caller's selector, which is why cmd is passed in. Every other failure returns NO and
// leaves *filled and *remaining as they were, so callers must not read them then. Either pointer
// may be null.
BOOL generic_get_bytes(id self, SEL cmd, void *buffer, unsigned maxLength, unsigned *filled,
                       KRStringEncoding encoding, BOOL lossy, KRRange range, KRRange *remaining) {
  unsigned w = 0, rl = 0, rn = 0;
  KRConversionStatus st = KRConvertCharactersToBytes(self, kr::length(self), range.location, range.length, encoding,
                                                     lossy, static_cast<unsigned char *>(buffer), maxLength, &w, &rl, &rn);
  if (st == KRConversionRangeOutOfBounds) _KRRaiseOutOfBounds(self, cmd);
  if (st != KRConversionSucceeded) return NO;
  if (filled) *filled = w;
  if (remaining) *remaining = KRMakeRange(rl, rn);
  return YES;
}

BOOL generic_can_be_converted(id self, KRStringEncoding encoding) {
  return KRCharactersCanBeConverted(self, kr::length(self), encoding) ? YES : NO;
}

bool bytes_using_encoding(id self, KRStringEncoding encoding, bool lossy, std::string &out) {
  unsigned n = kr::length(self);
  uint64_t capacity = 0;
  if (!KRMaximumBytesForEncoding(encoding, n, &capacity) || capacity > 0x7FFFFFFEu) return false;
  try {
    out.assign(size_t(capacity), '\0');
  } catch (const std::bad_alloc &) {
    raise_out_of_memory(capacity);
  }
  unsigned filled = 0;
  KRRange left = KRMakeRange(0, 0);
  BOOL ok = kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
      self, out.data(), unsigned(capacity), &filled, encoding, lossy ? YES : NO, KRMakeRange(0, n), &left);
  // Text left over means the bytes do not stand for the whole string.
  if (!ok || left.length != 0) {
    out.clear();
    return false;
  }
  out.resize(filled);
  return true;
}

}  // namespace kr_strings

namespace {

KR_MESSAGE(unsigned, remainingCapacity);
KR_MESSAGE(void *, mallocMemoryWithCapacity_, unsigned);

BOOL Enc_getBytes(KRString *self, SEL cmd, void *buffer, unsigned max, unsigned *filled, KRStringEncoding e,
                  BOOL lossy, KRRange r, KRRange *remaining) {
  return generic_get_bytes(self, cmd, buffer, max, filled, e, lossy, r, remaining);
}
BOOL Enc_canBeConvertedToEncoding(KRString *self, SEL, KRStringEncoding e) { return generic_can_be_converted(self, e); }
KRStringEncoding Enc_fastestEncoding(KRString *, SEL) { return KRUnicodeStringEncoding; }
KRStringEncoding Enc_smallestEncoding(KRString *self, SEL) {
  // Tried from narrowest up: ASCII, then the default C-string encoding. Unicode is the fallback
  // and is returned without a test.
  if (kr::canBeConvertedToEncoding_(self, KRStringEncoding(KRASCIIStringEncoding))) return KRASCIIStringEncoding;
  KRStringEncoding d = default_encoding();
  if (kr::canBeConvertedToEncoding_(self, d)) return d;
  return KRUnicodeStringEncoding;
}

// The exact byte count in the default C-string encoding, 0 when some
// character has no form there.
unsigned c_string_bytes(id self) {
  // Measures by running a strict conversion with a null buffer and reading only the count. Zero
  // therefore means either an empty string or one that can't be converted, and callers can't tell
  // them apart.
  unsigned w = 0;
  KRConversionStatus st = KRConvertCharactersToBytes(self, kr::length(self), 0, kr::length(self), default_encoding(),
                                                     false, nullptr, 0x7FFFFFFEu, &w, nullptr, nullptr);
  return st == KRConversionSucceeded ? w : 0;
}
unsigned Enc_cStringLength(KRString *self, SEL) { return c_string_bytes(self); }

// The zero byte goes after the converted bytes and is not counted in max, so the buffer needs max
// + 1 bytes: with max 8 and 8 bytes written, it lands at buffer[8]. A failed conversion gives an
// empty C string.
void Enc_getCStringMaxLengthRange(KRString *self, SEL, char *buffer, unsigned max, KRRange r, KRRange *remaining) {
  unsigned w = 0;
  if (kr::getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange_(
          self, buffer, max, &w, default_encoding(), NO, r, remaining))
    buffer[w] = '\0';
  else
    buffer[0] = '\0';
}
void Enc_getCStringMaxLength(KRString *self, SEL, char *buffer, unsigned max) {
  kr::getCString_maxLength_range_remainingRange_(self, buffer, max, KRMakeRange(0, kr::length(self)),
                                                 static_cast<KRRange *>(nullptr));
}
// Passes no real limit, so the caller's buffer must hold the whole converted text and its zero
// byte.
void Enc_getCString(KRString *self, SEL, char *buffer) { kr::getCString_maxLength_(self, buffer, 0x7FFFFFFEu); }

// The scratch buffer is sized by the conversion itself, whatever the
// receiver answers for -cStringLength: an 8-bit string converted to another
// encoding may need more bytes than it has characters.
const char *Enc_cString(KRString *self, SEL) {
  unsigned n = c_string_bytes(self);
  char *buffer = static_cast<char *>(_KRAutoreleasedMalloc(n + 1));
  if (n == 0) {
    buffer[0] = '\0';
    return buffer;
  }
  // Passing n as the limit leaves the extra byte for the terminator: for 3 bytes of text, 4 are
  // allocated and the zero goes at index 3.
  kr::getCString_maxLength_(self, buffer, n);
  return buffer;
}

id Enc_initWithBytesLengthEncoding(KRString *self, SEL, const void *bytes, unsigned n, KRStringEncoding e) {
  if (n == 0) {
    kr::release(self);
    return _KREmptyString;
  }
  // No decoder yields more characters than bytes; a byte count whose
  // characters would not fit in memory is refused before anything is read.
  if (!fits_in_memory(n, 2)) {
    kr::release(self);
    return nil;
  }
  unichar *chars = new_characters(n);
  unsigned count = 0;
  if (KRConvertBytesToCharacters(static_cast<const unsigned char *>(bytes), n, e, chars, &count) !=
      KRConversionSucceeded) {
    free(chars);
    kr::release(self);
    return nil;
  }
  if (count < n)
    if (auto *shrunk = static_cast<unichar *>(realloc(chars, size_t(count ? count : 1) * 2))) chars = shrunk;
  return kr::initWithCharactersNoCopy_length_freeWhenDone_(self, chars, count, YES);
}

// ---- KRAutoreleasedMallocMemory

void *Memory_classMalloc(Class, SEL, unsigned n) { return _KRAutoreleasedMalloc(n); }
id Memory_initWithCapacity(KRAutoreleasedMallocMemory *self, SEL, unsigned n) {
  self->base = static_cast<char *>(text_malloc(n));
  self->used = 0;
  return self;
}
unsigned Memory_remainingCapacity(KRAutoreleasedMallocMemory *self, SEL) {
  // The chunk's own size isn't stored; the answer assumes KRScratchChunkSize. That holds for the
  // current chunk, since only chunks made at that size are made current.
  return self->used < unsigned(KRScratchChunkSize) ? KRScratchChunkSize - self->used : 0;
}
// Carves the next n bytes by advancing used, with no bounds check and no alignment: after a 5-byte
// request the next pointer is base + 5. Callers must have established that the room exists.
void *Memory_malloc(KRAutoreleasedMallocMemory *self, SEL, unsigned n) {
  void *p = self->base + self->used;
  self->used += n;
  return p;
}
void Memory_dealloc(KRAutoreleasedMallocMemory *self, SEL cmd) {
  // Without this the next _KRAutoreleasedMalloc would carve memory from a chunk that no longer
  // exists.
  if (_KRCurrentScratchChunk() == self) _KRSetCurrentScratchChunk(nil);
  free(self->base);
  objc_super s = {self, KR_CLASS(KRAutoreleasedMallocMemory)};
  objc_msgSendSuper<void>(&s, cmd);
}

// The autorelease pool takes over the chunk, so its memory goes when that pool lets go of it.
id new_chunk(unsigned size) {
  return kr::autorelease(kr::initWithCapacity_(kr::alloc(KR_CLASS(KRAutoreleasedMallocMemory)), size));
}

}  // namespace

// The getCString: forms call each other by message and end in -getBytes:, so a subclass overriding
// the longest form changes the shorter ones too.
KR_DEFINE_CATEGORY(KRString, KRStringOtherEncodings,
    KR_METHOD("getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:", Enc_getBytes),
    KR_METHOD("canBeConvertedToEncoding:", Enc_canBeConvertedToEncoding),
    KR_METHOD("fastestEncoding", Enc_fastestEncoding),
    KR_METHOD("smallestEncoding", Enc_smallestEncoding),
    KR_METHOD("cStringLength", Enc_cStringLength),
    KR_METHOD("cString", Enc_cString),
    KR_METHOD("getCString:", Enc_getCString),
    KR_METHOD("getCString:maxLength:", Enc_getCStringMaxLength),
    KR_METHOD("getCString:maxLength:range:remainingRange:", Enc_getCStringMaxLengthRange),
    KR_METHOD("initWithBytes:length:encoding:", Enc_initWithBytesLengthEncoding));

KR_DEFINE_CLASS(KRAutoreleasedMallocMemory, KRObject,
    KR_CLASS_METHOD("mallocMemoryWithCapacity:", Memory_classMalloc),
    KR_METHOD("initWithCapacity:", Memory_initWithCapacity),
    KR_METHOD("remainingCapacity", Memory_remainingCapacity),
    KR_METHOD("mallocMemoryWithCapacity:", Memory_malloc),
    KR_METHOD("dealloc", Memory_dealloc));

extern "C" void *_KRAutoreleasedMalloc(unsigned n) {
  auto *current = static_cast<KRAutoreleasedMallocMemory *>(static_cast<void *>(_KRCurrentScratchChunk()));
  // With no current chunk the room counts as zero.
  unsigned remaining = current ? remainingCapacity(current) : 0;
  id chunk = current;
  switch (KRChooseScratchChunk(n, remaining)) {
    case KRScratchCurrentChunk: break;
    case KRScratchNewCurrentChunk:
      // The old chunk is only replaced as current, not freed; pointers already handed out from it
      // last until its pool releases it.
      chunk = new_chunk(KRScratchChunkSize);
      _KRSetCurrentScratchChunk(chunk);
      break;
    // A chunk of exactly n bytes serves this request alone. It isn't made current, so the existing
    // chunk keeps its remaining room for later requests.
    case KRScratchOwnChunk: chunk = new_chunk(n); break;
  }
  return mallocMemoryWithCapacity_(chunk, n);
}
