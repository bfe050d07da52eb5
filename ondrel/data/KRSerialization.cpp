// The serialized form of property lists: the length prefix, the serializer,
// the deserializer and the lazy element proxy.
//
// Element: version 0, tag, body. Tags: 0 nil, 1 string in the C-string
// encoding (old form), 2 array, 3 dictionary with old-form keys, 4 data,
// 5 string in KORVANOS, 6 Unicode string, 7 dictionary. Containers write a
// count, then one size word per element (back-filled once the element is
// written), then the elements.
//
// Reading trusts nothing: every count and length is compared with the bytes
// that remain before anything is allocated for it, and nesting is bounded.
#include "ondrel/data/KRSerialization.h"
#include "ondrel/data/KRStackRoom.h"

#include <string.h>

#include <vector>

#include "ondrel/archiving/KRInvocation.h"
#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRDictionary.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRPage.h"
#include "ondrel/strings/KRCharConversion.h"

namespace {

// These numbers are part of the stored form, so changing one makes existing data read as something
// else. Tags 1 and 3 are produced only while generateOldFormat is set, but the deserializer
// accepts them regardless of it.
enum Tag : int {
  kNil = 0,
  kOldString = 1,
  kArray = 2,
  kOldDictionary = 3,
  kData = 4,
  kString = 5,
  kUnicodeString = 6,
  kDictionary = 7,
};

// One setting for the whole process, consulted by tag_for() for each string and dictionary, so
// changing it halfway through a tree would mix both forms in the output.
bool generateOldFormat = false;
bool warned = false;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
unsigned padded_to_word(unsigned n) { return (n + 3) & ~3u; }

// ------------------------------------------------------------ length prefix

void MData_serializeAlignedBytesLength(KRMutableData *self, SEL, unsigned length) {
  // A plain length word is enough when the block is shorter than a page, or when the bytes after
  // that word would start on a page boundary anyway. Boundaries are counted from the start of this
  // data object.
  unsigned held = kr::length(self), page = KRPageSize();
  if (length < page || (held + 4) % page == 0) {
    kr::serializeInt_(self, int(length));
    return;
  }
  // Marker, real length and padding size take 12 bytes, and the padding then fills up the page.
  // With 4096-byte pages and 100 bytes held, the padding is 4096 - 112 = 3984 and the block starts
  // at 4096. When the three words already end on a boundary, a whole page of padding is added,
  // which the reader skips like any other.
  int words[3] = {int(KRSerializedPageAlignedMarker), int(length), int(page - (held + 12) % page)};
  kr::serializeInts_count_(self, words, 3u);
  kr::increaseLengthBy_(self, unsigned(words[2]));
}

// A cursor at or past the end answers 0; a bare subtraction would wrap to a huge count and let the
// range checks pass.
unsigned remaining(id data, unsigned cursor) {
  unsigned length = kr::length(data);
  return cursor < length ? length - cursor : 0;
}

[[noreturn]] void raise_out_of_range(const char *what, unsigned value, unsigned left) {
  KRRaise(KRRangeException, KRSTR("*** serialized %s %u out of range: %u bytes remain"), what, value, left);
}

// Reads either form of the prefix and leaves the cursor on the first byte of the block. The
// padding size comes from the data, so it is checked before the cursor moves by it.
unsigned Data_deserializeAlignedBytesLengthAtCursor(KRData *self, SEL, unsigned *cursor) {
  unsigned length = unsigned(kr::deserializeIntAtCursor_(self, cursor));
  if (length == KRSerializedPageAlignedMarker) {
    length = unsigned(kr::deserializeIntAtCursor_(self, cursor));
    unsigned padding = unsigned(kr::deserializeIntAtCursor_(self, cursor));
    if (padding > remaining(self, *cursor)) raise_out_of_range("padding", padding, remaining(self, *cursor));
    *cursor += padding;
  }
  // From here on the callers may take `length` bytes at the cursor without a check of their own;
  // read_old_cstring() does so through a raw pointer.
  if (length > remaining(self, *cursor)) raise_out_of_range("length", length, remaining(self, *cursor));
  return length;
}

// ------------------------------------------------------------ writing

void write_element(id object, id data);

// The prefix records the true length and the zeros after the bytes are not counted in it. Five
// bytes are stored as the prefix 5, the bytes and three zeros, so that what follows stays on a
// word boundary.
void append_padded(id data, const void *bytes, unsigned n) {
  static const char zeros[4] = {};
  kr::serializeAlignedBytesLength_(data, n);
  kr::appendBytes_length_(data, bytes, n);
  if (padded_to_word(n) != n) kr::appendBytes_length_(data, zeros, padded_to_word(n) - n);
}

// The C-string bytes of a string (old form), without padding. A string
// the C-string encoding cannot hold is refused rather than written empty.
void rawSerializeOldCString(id string, id data) {
  if (!kr::canBeConvertedToEncoding_(string, kr::defaultCStringEncoding(KR_CLASS(KRString))))
    KRRaise(KRInvalidArgumentException, KRSTR("*** cannot serialize '%@' in the old format: the C-string encoding "
                                              "cannot hold it"), string);
  // With no padding after these bytes, whatever is written next may start off a word boundary. The
  // reader must not skip any padding here either.
  unsigned n = kr::cStringLength(string);
  kr::serializeAlignedBytesLength_(data, n);
  kr::appendBytes_length_(data, kr::cString(string), n);
}

// tag_for() leaves the bytes nil for an empty string, whose body is then a single zero word;
// read_string() turns that length back into the empty string.
void rawSerializeString(id bytes, id data) {
  if (!bytes) {
    kr::serializeInt_(data, 0);  // the empty string
    return;
  }
  append_padded(data, kr::bytes(bytes), kr::length(bytes));
}

// Whether every character has a KORVANOS byte that reads back as that
// same character. The encoding's own yes is not enough: the table maps some
// characters onto other characters' bytes (U+2029 onto newline), and the
// conversion stops at U+FFFF, so such strings would come back changed.
bool korvanos_holds_exactly(id string) {
  KRCharacterReader r;
  unsigned n = kr::length(string);
  for (KRStartCharacterReader(&r, string, 0, n); KRCharacterReaderLocation(&r) < n; KRAdvanceCharacterReader(&r)) {
    unsigned char byte;
    // The character must survive the way to a byte and back; the first one that does not ends the
    // walk, and the string is then stored as Unicode.
    if (!KRPrecompUnicodeToKORVANOS(r.current, &byte) || KRKORVANOSToPrecompUnicode(byte) != r.current) return false;
  }
  return true;
}

// The string's KORVANOS bytes when they hold it exactly, else nil.
id korvanos_bytes(id string) {
  if (!korvanos_holds_exactly(string)) return nil;
  id bytes = kr::dataUsingEncoding_(string, KRKORVANOSStringEncoding);
  // One byte per character is expected, so a conversion that stopped early shows up as a shorter
  // result and is rejected.
  return kr::length(bytes) == kr::length(string) ? bytes : nil;
}

void rawSerializeData(id object, id data) { append_padded(data, kr::bytes(object), kr::length(object)); }

// One placeholder size word per element, then each element, back-filling
// its word with the bytes it took.
template <class Each> void write_sized_elements(id data, unsigned n, Each element_at) {
  // The table is remembered as an offset, not a pointer, because appending elements can move the
  // bytes. For an array at the start of the data, header and count take 12 bytes, so with two
  // elements the size words lie at 12 and 16 and the first element starts at 20.
  unsigned first = kr::length(data);
  for (unsigned i = 0; i < n; i++) kr::serializeInt_(data, 0);
  for (unsigned i = 0; i < n; i++) {
    unsigned before = kr::length(data);
    kr::serializePList_intoData_(KR_CLASS(KRSerializer), element_at(i), data);
    // The difference covers the complete element, with its header and any padding. The word is
    // overwritten in place, so the length of the data does not change and the next element's start
    // stays right.
    kr::serializeInt_atIndex_(data, int(kr::length(data) - before), first + 4 * i);
  }
}

void rawSerializeArray(id array, id data) {
  unsigned n = kr::count(array);
  kr::serializeInt_(data, int(n));
  write_sized_elements(data, n, [&](unsigned i) { return kr::objectAtIndex_(array, i); });
}

void rawSerializeDictionary(id dictionary, id data, bool oldForm) {
  unsigned n = kr::count(dictionary);
  kr::serializeInt_(data, int(n));
  // The keys are collected once, so that the keys and the values written after them follow the
  // same order. The reader pairs them by index alone.
  std::vector<id> keys;
  keys.reserve(n);
  id e = kr::keyEnumerator(dictionary);
  while (id key = kr::nextObject(e)) keys.push_back(key);
  // All keys come before the size table and have no size words themselves. An old-form key is a
  // bare length and bytes, while a new-form key is a full element with version and tag.
  for (id key : keys) {
    if (oldForm) rawSerializeOldCString(key, data);
    else write_element(key, data);
  }
  write_sized_elements(data, unsigned(keys.size()), [&](unsigned i) { return kr::objectForKey_(dictionary, keys[i]); });
}

// The tag of an object; for a string in the new format also the bytes of
// its body (nil for the empty string).
Tag tag_for(id object, id *stringBytes) {
  // The empty string is settled before any conversion, leaving *stringBytes nil. Both old-format
  // choices are made here, so this is where the setting takes effect for strings and dictionaries.
  if (!object) return kNil;
  if (kr::isKindOfClass_(object, KR_CLASS(KRString))) {
    if (generateOldFormat) return kOldString;
    if (kr::length(object) == 0) return kString;
    if ((*stringBytes = korvanos_bytes(object))) return kString;
    KRLog(KRSTR("Using unicode serialization for %@"), object);
    *stringBytes = kr::dataUsingEncoding_(object, KRUnicodeStringEncoding);
    return kUnicodeString;
  }
  if (kr::isKindOfClass_(object, KR_CLASS(KRData))) return kData;
  if (kr::isKindOfClass_(object, KR_CLASS(KRArray))) return kArray;
  if (kr::isKindOfClass_(object, KR_CLASS(KRDictionary))) return generateOldFormat ? kOldDictionary : kDictionary;
  // An object of another class is logged and stored as a nil element. Inside an array the data can
  // still be written, but rawDeserializeArray() raises when it meets that element.
  KRLog(KRSTR("*** Can't serialize object of class %@"), KRStringWithCString(object_getClassName(object)));
  return kNil;
}

// Writes one complete element. Containers come back here for each child through
// write_sized_elements(), so the stack check is repeated at every level and deep nesting raises
// instead of overrunning the stack.
void write_element(id object, id data) {
  if (!_KRStackHasRoom())
    KRRaise(KRInvalidArgumentException, KRSTR("*** property list nested too deep for the stack to serialize"));
  // A proxy answers class tests for its element, so it is recognised by
  // its class record before anything else.
  if (object && object->isa == KR_CLASS(KRSerializedPList)) {
    // The proxy writes a whole element, header included, so no header may be written before this.
    kr::serializeIntoData_(object, data);
    return;
  }
  id stringBytes = nil;
  Tag tag = tag_for(object, &stringBytes);
  int header[2] = {0, tag};
  kr::serializeInts_count_(data, header, 2u);
  switch (tag) {
    case kOldString: rawSerializeOldCString(object, data); break;
    case kString:
    case kUnicodeString: rawSerializeString(stringBytes, data); break;
    case kData: rawSerializeData(object, data); break;
    case kArray: rawSerializeArray(object, data); break;
    case kOldDictionary: rawSerializeDictionary(object, data, true); break;
    case kDictionary: rawSerializeDictionary(object, data, false); break;
    case kNil: break;
  }
}

void Serializer_serializePListIntoData(Class, SEL, id object, id data) { write_element(object, data); }

id Serializer_serializePList(Class self, SEL, id object) {
  id data = kr::autorelease(kr::new_(KR_CLASS(KRMutableData)));
  kr::serializePList_intoData_(self, object, data);
  // New-form bodies are padded, so an odd length points to old-form bytes. These can come from an
  // immutable proxy, which appends its stored bytes unchanged even when the old format is off. The
  // message is logged once per process.
  if (!generateOldFormat && kr::length(data) % 4 && !warned) {
    warned = true;
    KRLog(KRSTR("*** mdata should be word aligned after serializing; still getting these old serializations!"));
  }
  return data;
}

void Serializer_setCompatibilityFlag(Class, SEL, BOOL flag) { generateOldFormat = flag; }

// ------------------------------------------------------------ reading

// Counts the containers being read on this thread.
thread_local unsigned t_depth = 0;
// Held as a local while a container is read, so the count drops again when the function is left.
// Both checks come before the increment; a refused container leaves the count as it was.
class NestedElement {
 public:
  NestedElement() {
    if (t_depth >= KRPropertyListMaximumDepth)
      KRRaise(KRRangeException, KRSTR("*** serialized property list nested deeper than %u levels: out of range"),
              unsigned(KRPropertyListMaximumDepth));
    if (!_KRStackHasRoom())
      KRRaise(KRRangeException, KRSTR("*** serialized property list nested too deep for the stack: out of range"));
    t_depth++;
  }
  ~NestedElement() { t_depth--; }
  // A copy would lower the count a second time when destroyed.
  NestedElement(const NestedElement &) = delete;
  NestedElement &operator=(const NestedElement &) = delete;
};

// A count of elements that each take at least `smallest` bytes.
unsigned read_count(id data, unsigned *cursor, unsigned smallest) {
  // Dividing the bytes that remain avoids a product that could wrap: with 100 bytes left and 12
  // per element, at most 8 are accepted. A negative stored count becomes a large unsigned number
  // and fails the same test.
  unsigned n = unsigned(kr::deserializeIntAtCursor_(data, cursor));
  if (n > remaining(data, *cursor) / smallest) raise_out_of_range("count", n, remaining(data, *cursor));
  return n;
}

// `n` must already have passed read_count(), since the vector is allocated before any size word is
// read.
std::vector<unsigned> read_sizes(id data, unsigned *cursor, unsigned n) {
  std::vector<unsigned> sizes(n);
  if (n) kr::deserializeInts_count_atCursor_(data, reinterpret_cast<int *>(sizes.data()), n, cursor);
  return sizes;
}

id read_lazily(id data, unsigned *cursor, unsigned length, BOOL mutableContainers) {
  return kr::deserializePListLazilyFromData_atCursor_length_mutableContainers_(KR_CLASS(KRDeserializer), data, cursor,
                                                                               length, mutableContainers);
}

id read_element(id data, unsigned *cursor, BOOL mutableContainers) {
  return kr::deserializePListFromData_atCursor_mutableContainers_(KR_CLASS(KRDeserializer), data, cursor,
                                                                  mutableContainers);
}

id read_old_cstring(id data, unsigned *cursor) {
  unsigned n = kr::deserializeAlignedBytesLengthAtCursor_(data, cursor);
  // The bytes are read in place at the cursor, which the prefix reader has already checked. The
  // cursor then moves by exactly n, matching the unpadded way old strings are written.
  id s = KRStringWithCStringLength(static_cast<const char *>(kr::bytes(data)) + *cursor, n);
  *cursor += n;
  return s;
}

id read_bytes_object(id data, unsigned *cursor, unsigned *length) {
  *length = kr::deserializeAlignedBytesLengthAtCursor_(data, cursor);
  // The object gets the true length while the cursor also passes the padding: 5 bytes move it by
  // 8. If the data ends without its padding the cursor lands past the end, and remaining() then
  // answers 0.
  id sub = kr::subdataWithRange_(data, KRMakeRange(*cursor, *length));
  *cursor += padded_to_word(*length);
  return sub;
}

id read_string(id data, unsigned *cursor, KRStringEncoding encoding) {
  unsigned length;
  id bytes = read_bytes_object(data, cursor, &length);
  // The body has already been read, so the cursor is past the length word when this returns early.
  if (encoding == KRKORVANOSStringEncoding && length == 0) return KRSTR("");
  return kr::autorelease(kr::initWithData_encoding_(kr::alloc(KR_CLASS(KRString)), bytes, encoding));
}

id rawDeserializeArray(id data, unsigned *cursor, BOOL mutableContainers) {
  NestedElement nested;
  unsigned n = read_count(data, cursor, 12);  // a size word and an element header each
  std::vector<unsigned> sizes = read_sizes(data, cursor, n);
  std::vector<id> elements(n);
  for (unsigned i = 0; i < n; i++) {
    // The size word only decides between decoding now and keeping a proxy. An element decoded now
    // moves the cursor by what it actually reads, whatever its size word says.
    elements[i] = read_lazily(data, cursor, sizes[i], mutableContainers);
    if (!elements[i])
      KRRaise(KRInvalidArgumentException, KRSTR("*** serialized array: nil object at index %u"), i);
  }
  Class cls = mutableContainers ? KR_CLASS(KRMutableArray) : KR_CLASS(KRArray);
  return kr::autorelease(kr::initWithObjects_count_(kr::alloc(cls), elements.data(), n));
}

id read_dictionary_entries(id data, unsigned *cursor, BOOL mutableContainers, bool oldForm, unsigned n) {
  std::vector<id> keys(n), values(n);
  // Keys are read with immutable containers even when the caller wants mutable ones; only the
  // values follow the caller's choice.
  for (unsigned i = 0; i < n; i++) keys[i] = oldForm ? read_old_cstring(data, cursor) : read_element(data, cursor, NO);
  std::vector<unsigned> sizes = read_sizes(data, cursor, n);
  for (unsigned i = 0; i < n; i++) values[i] = read_lazily(data, cursor, sizes[i], mutableContainers);
  Class cls = mutableContainers ? KR_CLASS(KRMutableDictionary) : KR_CLASS(KRDictionary);
  // The result is returned owned, not autoreleased, because the caller releases its inner pool
  // before handing the dictionary on.
  return kr::initWithObjects_forKeys_count_(kr::alloc(cls), values.data(), keys.data(), n);
}

// Entries are decoded in a pool of their own; an error is logged and
// raised again.
id rawDeserializeDict(id data, unsigned *cursor, BOOL mutableContainers, bool oldForm) {
  NestedElement nested;
  // The smallest old entry is a key's length word, a size word and a value header: 4 + 4 + 8 = 16
  // bytes. A new-form key has an 8-byte header of its own, which makes 8 + 4 + 8 = 20.
  unsigned n = read_count(data, cursor, oldForm ? 16 : 20);
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  id dictionary = nil;
  KR_DURING
    dictionary = read_dictionary_entries(data, cursor, mutableContainers, oldForm, n);
  KR_HANDLER
    KRLog(KRSTR("*** Deserialization error %@"), localException);
    kr::raise(localException);
  KR_ENDHANDLER
  kr::release(pool);
  // The autorelease must come after the inner pool is gone, so that the dictionary lands in the
  // caller's pool; the other way round it would be released together with the temporaries.
  return kr::autorelease(dictionary);
}

// Reads one element from its version word on and leaves the cursor after its body. Nested elements
// return here through read_element() and read_lazily(), so every level has its version and tag
// checked.
id Deserializer_fromDataAtCursor(Class, SEL, id data, unsigned *cursor, BOOL mutableContainers) {
  int version = kr::deserializeIntAtCursor_(data, cursor);
  if (version != 0) {
    KRLog(KRSTR("*** Unknown version %d"), version);
    KRRaise(KRInvalidArgumentException, KRSTR("*** serialized version = %d"), version);
  }
  int tag = kr::deserializeIntAtCursor_(data, cursor);
  unsigned length;
  switch (tag) {
    case kNil: return nil;
    case kOldString: return read_old_cstring(data, cursor);
    case kString: return read_string(data, cursor, KRKORVANOSStringEncoding);
    case kUnicodeString: return read_string(data, cursor, KRUnicodeStringEncoding);
    case kData: return read_bytes_object(data, cursor, &length);
    case kArray: return rawDeserializeArray(data, cursor, mutableContainers);
    case kOldDictionary: return rawDeserializeDict(data, cursor, mutableContainers, true);
    case kDictionary: return rawDeserializeDict(data, cursor, mutableContainers, false);
    // Nothing tells how long an unknown body is, so the cursor stays just after the header. The
    // nil answer looks the same as a stored nil.
    default:
      KRLog(KRSTR("*** Unknown serialization type %d"), tag);
      return nil;
  }
}

id Deserializer_fromData(Class self, SEL, id data, BOOL mutableContainers) {
  if (!data) {
    KRLog(KRSTR("*** deserializeFromMemory: internal error"));
    return nil;
  }
  // Reading starts at the first byte and the final cursor is dropped, so bytes after the first
  // element go unnoticed.
  unsigned cursor = 0;
  return kr::deserializePListFromData_atCursor_mutableContainers_(self, data, &cursor, mutableContainers);
}

// Elements too long to occur are kept as a proxy; every other element is
// decoded now.
id Deserializer_lazily(Class self, SEL, id data, unsigned *cursor, unsigned length, BOOL mutableContainers) {
  // `length` is the stored size word. Anything below 2147483647 is decoded at once and the word is
  // not used further; larger values, including those that would be negative as an int, take the
  // proxy path.
  if (length < 0x7FFFFFFFu) return kr::deserializePListFromData_atCursor_mutableContainers_(self, data, cursor, mutableContainers);
  // The slice begins at the element's version word, so the proxy can later decode it from cursor
  // 0.
  id bytes = kr::subdataWithRange_(data, KRMakeRange(*cursor, length));
  *cursor += length;
  id proxy = kr::initFromSerialization_mutableContainers_(kr::alloc(KR_CLASS(KRSerializedPList)), bytes, mutableContainers);
  return kr::autorelease(proxy);
}

// ------------------------------------------------------------ KRSerializedPList

id SPL_initFromSerializationMutable(KRSerializedPList *self, SEL, id data, BOOL mutableContainers) {
  if (!data) {
    KRLog(KRSTR("*** Making null KRSerializedPList: this should never be done"));
    KRDeallocateObject(self);
    return nil;
  }
  // The proxy starts with one reference and its own copy of the bytes. `real` has to be nil at
  // this point, because realObject takes nil to mean that nothing has been decoded yet.
  self->mutableContainers = mutableContainers;
  self->refCount = 1;
  self->data = kr::copy(data);
  return self;
}
id SPL_initFromSerialization(KRSerializedPList *self, SEL, id data) {
  return kr::initFromSerialization_mutableContainers_(self, data, NO);
}

// Retain and release work on the proxy's own counter and never reach the decoded element, which is
// held by a single reference from `real` until the proxy is deallocated.
id SPL_retain(KRSerializedPList *self, SEL) {
  self->refCount++;
  return self;
}
void SPL_release(KRSerializedPList *self, SEL) {
  if (--self->refCount == 0) kr::dealloc(self);
}
unsigned SPL_retainCount(KRSerializedPList *self, SEL) { return self->refCount; }
void SPL_dealloc(KRSerializedPList *self, SEL cmd) {
  kr::release(self->real);
  kr::release(self->data);
  objc_super super = {self, KR_CLASS(KRSerializedPList)};
  objc_msgSendSuper<void>(&super, cmd);
}

id SPL_realObject(KRSerializedPList *self, SEL) {
  // The first call decodes and later calls answer the same object, so changes made to a mutable
  // element persist. The deserializer's result is not owned, hence the retain. If the bytes hold a
  // nil element, nothing is cached and each call decodes again.
  if (!self->real)
    self->real = kr::retain(kr::deserializePListFromData_mutableContainers_(KR_CLASS(KRDeserializer), self->data,
                                                                            self->mutableContainers));
  return self->real;
}

id SPL_copyWithZone(KRSerializedPList *self, SEL, void *zone) {
  // An immutable proxy can be shared, so a copy is one more reference and needs no decoding. With
  // mutable containers the content may have changed since decoding, so the real object is copied.
  if (!self->mutableContainers) return kr::retain(self);
  return kr::copyWithZone_(kr::realObject(self), zone);
}
id SPL_copy(KRSerializedPList *self, SEL) { return kr::copyWithZone_(self, nullptr); }
id SPL_mutableCopyWithZone(KRSerializedPList *self, SEL, void *zone) {
  return kr::mutableCopyWithZone_(kr::realObject(self), zone);
}
id SPL_mutableCopy(KRSerializedPList *self, SEL) { return kr::mutableCopyWithZone_(self, nullptr); }

// Every message the proxy does not answer itself goes to the decoded
// element; it is dropped when there is none.
void SPL_forwardInvocation(KRSerializedPList *self, SEL, id invocation) {
  if (id real = kr::realObject(self)) kr::invokeWithTarget_(invocation, real);
}
// Asking for a signature already decodes the element, since only the real object knows its
// methods.
id SPL_methodSignatureForSelector(KRSerializedPList *self, SEL, SEL sel) {
  return kr::methodSignatureForSelector_(kr::realObject(self), sel);
}
id SPL_description(KRSerializedPList *self, SEL) { return kr::description(kr::realObject(self)); }
unsigned SPL_hash(KRSerializedPList *self, SEL) { return kr::hash(kr::realObject(self)); }
// Two proxies of the same bytes are equal without decoding either.
BOOL SPL_isEqual(KRSerializedPList *self, SEL, id other) {
  if (other == self) return YES;
  if (other && other->isa == self->isa) return kr::isEqual_(self->data, static_cast<KRSerializedPList *>(other)->data);
  // The other object does the comparing, against the decoded element, so a plain string or array
  // judges it by its own rules.
  return kr::isEqual_(other, kr::realObject(self));
}
void SPL_serializeIntoData(KRSerializedPList *self, SEL, id data) {
  // Immutable bytes go out exactly as stored, without decoding and whatever format is selected.
  // Page padding inside them may no longer end on a boundary at the new position, but its size is
  // recorded with it, so the result still reads back. Mutable containers are written from the real
  // object to include later changes.
  if (!self->mutableContainers) kr::appendData_(data, self->data);
  else kr::serializePList_intoData_(KR_CLASS(KRSerializer), kr::realObject(self), data);
}

}  // namespace

KR_DEFINE_CATEGORY(KRMutableData, KRMutableDataAlignedSerialization,
    KR_METHOD("serializeAlignedBytesLength:", MData_serializeAlignedBytesLength));
KR_DEFINE_CATEGORY(KRData, KRDataAlignedDeserialization,
    KR_METHOD("deserializeAlignedBytesLengthAtCursor:", Data_deserializeAlignedBytesLengthAtCursor));

KR_DEFINE_CLASS(KRSerializer, KRObject,
    KR_CLASS_METHOD("serializePList:", Serializer_serializePList),
    KR_CLASS_METHOD("serializePList:intoData:", Serializer_serializePListIntoData),
    KR_CLASS_METHOD("_setCompatibilityFlag:", Serializer_setCompatibilityFlag));

KR_DEFINE_CLASS(KRDeserializer, KRObject,
    KR_CLASS_METHOD("deserializePListFromData:mutableContainers:", Deserializer_fromData),
    KR_CLASS_METHOD("deserializePListFromData:atCursor:mutableContainers:", Deserializer_fromDataAtCursor),
    KR_CLASS_METHOD("deserializePListLazilyFromData:atCursor:length:mutableContainers:", Deserializer_lazily));

// A message listed here is answered by the proxy itself; the rest are forwarded and force
// decoding, so adding or removing an entry changes when the element gets decoded.
KR_DEFINE_CLASS(KRSerializedPList, KRProxy,
    KR_METHOD("initFromSerialization:mutableContainers:", SPL_initFromSerializationMutable),
    KR_METHOD("initFromSerialization:", SPL_initFromSerialization),
    KR_METHOD("realObject", SPL_realObject),
    KR_METHOD("serializeIntoData:", SPL_serializeIntoData),
    KR_METHOD("retain", SPL_retain),
    KR_METHOD("release", SPL_release),
    KR_METHOD("retainCount", SPL_retainCount),
    KR_METHOD("dealloc", SPL_dealloc),
    KR_METHOD("copyWithZone:", SPL_copyWithZone),
    KR_METHOD("copy", SPL_copy),
    KR_METHOD("mutableCopyWithZone:", SPL_mutableCopyWithZone),
    KR_METHOD("mutableCopy", SPL_mutableCopy),
    KR_METHOD("forwardInvocation:", SPL_forwardInvocation),
    KR_METHOD("methodSignatureForSelector:", SPL_methodSignatureForSelector),
    KR_METHOD("description", SPL_description),
    KR_METHOD("isEqual:", SPL_isEqual),
    KR_METHOD("hash", SPL_hash));
