// The data cluster: the abstract classes, the concrete immutable and
// mutable classes and the subrange class, file reading and writing, the
// hexadecimal description.
#include "ondrel/data/KRData.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ondrel/data/KRDataBuffers.h"
#include "ondrel/data/KRPosixFileDescriptor.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRStringPrivate.h"
#include "platform/kx/KXRegion.h"

using namespace kr_data;

namespace {

// Subranges up to this length are copied, so small pieces never keep a
// large buffer alive.
constexpr unsigned kLongestCopiedSubrange = 32767;
// Atomic writes name their temporary file after the target plus six
// characters; the target's C string is at most this long.
constexpr unsigned kLongestAtomicPath = 1017;

KRZone *zone_arg(void *zone) { return static_cast<KRZone *>(zone); }

// ------------------------------------------------------------ reference counts

template <class T> id counted_retain(T *self) {
  // An increment is a read, an add and a store; without the lock two threads could lose a count.
  // The concrete, mutable and subrange classes all use this one lock.
  kr::lock(_KRGlobalRetainLock);
  self->refCount++;
  kr::unlock(_KRGlobalRetainLock);
  return self;
}
// The decision that this was the last reference is made under the lock, so just one thread sees
// zero. Dealloc runs after unlocking, because freeing a subrange releases its underlying data,
// which takes the same lock again.
template <class T> void counted_release(T *self) {
  kr::lock(_KRGlobalRetainLock);
  bool last = --self->refCount == 0;
  kr::unlock(_KRGlobalRetainLock);
  if (last) kr::dealloc(self);
}
template <class T> unsigned counted_retain_count(T *self) { return self->refCount; }

// Callers pass the class whose dealloc is running, not self->isa, which would name the wrong
// starting point for an instance of a subclass.
void super_dealloc(id self, Class cls, SEL cmd) {
  objc_super s = {self, cls};
  objc_msgSendSuper<void>(&s, cmd);
}

// ------------------------------------------------------------ class operations

id Data_allocWithZone(Class self, SEL, void *zone) {
  // This is where the cluster picks its class: alloc on KRData itself yields a KRConcreteData,
  // while a subclass gets an instance of its own. The instance is not counted yet; the
  // initialisers set refCount to 1.
  return KRAllocateObject(self == KR_CLASS(KRData) ? KR_CLASS(KRConcreteData) : self, 0, zone_arg(zone));
}
id MutableData_allocWithZone(Class self, SEL, void *zone) {
  // KRMutableData needs its own version, since the inherited one would see a class other than
  // KRData and allocate the abstract KRMutableData.
  return KRAllocateObject(self == KR_CLASS(KRMutableData) ? KR_CLASS(KRConcreteMutableData) : self, 0,
                          zone_arg(zone));
}
// Sent to KRMutableData, the same code gives an empty mutable object, because alloc(self) goes
// through that class's allocWithZone:.
id Data_data(Class self, SEL) { return kr::autorelease(kr::initWithBytesNoCopy_length_(kr::alloc(self), nullptr, 0u)); }
id Data_dataWithBytes(Class self, SEL, const void *b, unsigned n) {
  return kr::autorelease(kr::initWithBytes_length_(kr::alloc(self), b, n));
}
// The object takes over b and frees it with KXFree when it is deallocated, so b must come from the
// matching allocator and the caller must not free it.
id Data_dataWithBytesNoCopy(Class self, SEL, void *b, unsigned n) {
  return kr::autorelease(kr::initWithBytesNoCopy_length_(kr::alloc(self), b, n));
}
id Data_dataWithContentsOfFile(Class self, SEL, id path) {
  return kr::autorelease(kr::initWithContentsOfFile_(kr::alloc(self), path));
}
id Data_dataWithContentsOfMappedFile(Class self, SEL, id path) {
  return kr::autorelease(kr::initWithContentsOfMappedFile_(kr::alloc(self), path));
}
id MutableData_dataWithCapacity(Class self, SEL, unsigned n) {
  return kr::autorelease(kr::initWithCapacity_(kr::alloc(self), n));
}
id MutableData_dataWithLength(Class self, SEL, unsigned n) {
  return kr::autorelease(kr::initWithLength_(kr::alloc(self), n));
}

// ------------------------------------------------------------ abstract KRData

unsigned Data_length(KRData *self, SEL cmd) {
  // Length, bytes and initWithBytesNoCopy:length: are the primitives a subclass supplies. The
  // other KRData methods reach the storage by sending these messages, so they work for any storage
  // that answers them.
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRData));
  return 0;
}
const void *Data_bytes(KRData *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRData));
  return nullptr;
}
id Data_initWithBytesNoCopy(KRData *self, SEL cmd, void *, unsigned) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRData));
  return nil;
}

// Copies the bytes into a fresh buffer and hands it to initWithBytesNoCopy:length:, which then
// owns it. KRConcreteData has no version of its own and gets its private copy here. Empty input
// allocates nothing and leaves bytes null.
id Data_initWithBytesLength(KRData *self, SEL, const void *b, unsigned n) {
  if (n == 0) return kr::initWithBytesNoCopy_length_(self, nullptr, 0u);
  // The allocator gets its own variable because it can change the size through the pointer; the
  // object's length must stay n.
  unsigned size = n;
  bool pages;
  void *p = allocate(&size, &pages);
  // The source comes first and the destination second, the reverse of memcpy.
  fast_copy(b, p, n);
  return kr::initWithBytesNoCopy_length_(self, p, n);
}
id Data_initWithData(KRData *self, SEL, id other) {
  return kr::initWithBytes_length_(self, kr::bytes(other), kr::length(other));
}

// The file's bytes as a data object (autoreleased), or nil when it cannot
// be read. The descriptor is released whatever happens. Mapping opens
// without blocking, so a FIFO fails at the size query instead of waiting
// for a writer.
id contents_of_file(id path, bool mapped) {
  // Both are declared outside the guarded blocks, so the second block can release the descriptor
  // after the first has failed.
  id result = nil, fd = nil;
  KR_DURING
    fd = kr::initWithPath_flags_(kr::alloc(KR_CLASS(KRPosixFileDescriptor)), path, mapped ? O_RDONLY | O_NONBLOCK : O_RDONLY);
    if (mapped) {
      // Mapping needs an explicit range, so the file's size is taken from the end position.
      unsigned size = kr::seekToEnd(fd);
      result = kr::mapFileRange_(fd, KRMakeRange(0, size));
    } else {
      result = kr::readEntireFile(fd);
    }
  KR_HANDLER
    result = nil;
  KR_ENDHANDLER
  if (fd) {
    // Releasing the descriptor can raise as well, and has its own block so that the exception does
    // not reach the caller. The result is then dropped, even if reading had worked.
    KR_DURING
      kr::release(fd);
    KR_HANDLER
      result = nil;
    KR_ENDHANDLER
  }
  return result;
}

// Other subclasses take a copy of the bytes; an unreadable file gives an
// empty object.
id Data_initWithContentsOfFile(KRData *self, SEL, id path) {
  return kr::initWithData_(self, contents_of_file(path, false));
}
id Data_initWithContentsOfMappedFile(KRData *self, SEL, id path) {
  return kr::initWithData_(self, contents_of_file(path, true));
}

// There is no bound here: the buffer must have room for the whole length.
void Data_getBytes(KRData *self, SEL, void *buffer) { fast_copy(kr::bytes(self), buffer, kr::length(self)); }
void Data_getBytesLength(KRData *self, SEL, void *buffer, unsigned n) {
  unsigned length = kr::length(self);
  // Copies the smaller of the two, so asking for 10 bytes of a 4-byte object writes 4 and leaves
  // the rest of the buffer untouched.
  fast_copy(kr::bytes(self), buffer, n < length ? n : length);
}
// A range running past the end copies up to the end.
void Data_getBytesRange(KRData *self, SEL cmd, void *buffer, KRRange r) {
  // An empty range returns before the bounds check, so it is accepted at any location.
  if (r.length == 0) return;
  unsigned length = kr::length(self);
  if (r.location >= length) raise_outside("KRData", cmd, r.location, length);
  // With length 10 and range {8, 5}, 10 - 8 = 2 bytes are copied. Subtracting cannot wrap, since
  // the location is below the length by now, whereas location + length could.
  unsigned n = r.length < length - r.location ? r.length : length - r.location;
  fast_copy(static_cast<const char *>(kr::bytes(self)) + r.location, buffer, n);
}

id Data_subdataWithRange(KRData *self, SEL cmd, KRRange r) {
  // Four outcomes follow, in this order: an empty object with no bounds check, a copy of the whole
  // receiver, a private copy of a short piece, and a KRSubrangeData for a longer one. A piece of
  // 32767 bytes is still copied; 32768 makes a subrange.
  if (r.length == 0) return kr::autorelease(kr::init(kr::alloc(KR_CLASS(KRData))));
  unsigned length = kr::length(self);
  if (!_KRRangeInside(r.location, r.length, length)) raise_subrange_outside(cmd, r);
  // For immutable data this copy can be a mere retain, so taking the full range need not duplicate
  // the buffer.
  if (r.location == 0 && r.length == length) return kr::autorelease(kr::copy(self));
  if (r.length <= kLongestCopiedSubrange)
    return kr::autorelease(
        kr::initWithBytes_length_(kr::alloc(KR_CLASS(KRData)), static_cast<const char *>(kr::bytes(self)) + r.location, r.length));
  return kr::autorelease(kr::initWithData_range_(kr::alloc(KR_CLASS(KRSubrangeData)), self, r));
}

BOOL Data_isEqualToData(KRData *self, SEL, id other) {
  unsigned length = kr::length(self);
  if (length != kr::length(other)) return NO;
  // Empty objects may have null bytes, which memcmp must not be given, so length 0 is settled
  // first.
  return length == 0 || memcmp(kr::bytes(self), kr::bytes(other), length) == 0 ? YES : NO;
}
BOOL Data_isEqual(KRData *self, SEL, id other) {
  if (other == self) return YES;
  if (!kr::isKindOfClass_(other, KR_CLASS(KRData))) return NO;
  return kr::length(other) == kr::length(self) && kr::isEqualToData_(self, other) ? YES : NO;
}
// Equal objects have equal lengths, so the hash agrees with isEqual:. A mutable object's hash
// changes with its length, so it must not be resized while it serves as a key.
unsigned Data_hash(KRData *self, SEL) { return kr::length(self); }

// "<" then eight hexadecimal digits and a space per whole group of four
// bytes, two digits per remaining byte, ">".
id Data_description(KRData *self, SEL) {
  static const char digits[] = "0123456789abcdef";
  unsigned n = kr::length(self);
  auto *b = static_cast<const unsigned char *>(kr::bytes(self));
  std::string text;
  // Each whole group takes 9 characters; the 8 covers both brackets and up to three leftover bytes
  // of two digits each.
  text.reserve(size_t(n) / 4 * 9 + 8);
  text.push_back('<');
  for (unsigned i = 0; i < n; i++) {
    text.push_back(digits[b[i] >> 4]);
    text.push_back(digits[b[i] & 15]);
    // The space follows a last whole group as well: bytes 01 02 03 04 give "<01020304 >", and a
    // fifth byte 05 gives "<01020304 05>".
    if (i % 4 == 3 && i < n - n % 4) text.push_back(' ');
  }
  text.push_back('>');
  id s = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableString)), unsigned(text.size()));
  kr::appendString_(s, KRStringWithCStringLength(text.data(), unsigned(text.size())));
  return kr::autorelease(s);
}

// ------------------------------------------------------------ writing files

// Writes all bytes to an open descriptor object and releases it; flushed
// to the disk first when asked. False on any failure.
bool write_and_release(id self, id descriptor, bool flush) {
  // Writing and releasing are guarded separately, so the descriptor is released even after a
  // failed write, and an error raised by the release also counts as failure. The caller must not
  // use the descriptor afterwards.
  bool ok = true;
  KR_DURING
    kr::writeData_(descriptor, self);
    if (flush) kr::synchronize(descriptor);
  KR_HANDLER
    ok = false;
  KR_ENDHANDLER
  KR_DURING
    kr::release(descriptor);
  KR_HANDLER
    ok = false;
  KR_ENDHANDLER
  return ok;
}

// A new file beside the target, created exclusively with mode 0666 less
// the umask: the target's name and six random characters. -1 on failure.
int create_temporary(const std::string &target, std::string *name) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; attempt++) {
    *name = target;
    // The array's size includes the terminating NUL; subtracting 1 keeps the index between 0 and
    // 61, so no NUL can enter the name.
    for (int i = 0; i < 6; i++) name->push_back(letters[arc4random_uniform(sizeof letters - 1)]);
    int fd = open(name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name that is already taken is worth another try. Success and other errors, such as a
    // missing directory, return at once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  // All 100 names were taken.
  return -1;
}

// Wraps a descriptor that is already open by setting the field directly, without an initialiser
// that would open a path. The result goes to write_and_release, which gives it up.
id descriptor_for(int fd) {
  auto *d = static_cast<KRPosixFileDescriptor *>(static_cast<void *>(kr::alloc(KR_CLASS(KRPosixFileDescriptor))));
  d->fd = fd;
  return d;
}

// Atomically: the bytes go to a temporary file that is flushed and then
// renamed over the target; on any failure it is removed and the target is
// left as it was.
BOOL Data_writeToFile(KRData *self, SEL, id path, BOOL atomically) {
  // The path becomes a C string in the default encoding. An empty one is refused, and so is one
  // with a NUL inside, since open would stop there and act on a shorter path.
  if (!path) return NO;
  std::string target;
  if (!kr_strings::bytes_using_encoding(path, kr_strings::default_encoding(), false, target) || target.empty() ||
      target.find('\0') != std::string::npos)
    return NO;
  // The direct way truncates the target on opening, so a later failure leaves it empty or partly
  // written. Closing errors still turn the answer into NO.
  if (!atomically) {
    bool ok = true;
    id fd = nil;
    KR_DURING
      fd = kr::initWithCStringPath_flags_createMode_(kr::alloc(KR_CLASS(KRPosixFileDescriptor)), target.c_str(),
                                                     O_RDWR | O_CREAT | O_TRUNC, 0666);
    KR_HANDLER
      ok = false;
    KR_ENDHANDLER
    return ok && write_and_release(self, fd, false) ? YES : NO;
  }
  // 1017 characters plus the six added make 1023, or 1024 with the terminating NUL.
  if (target.size() > kLongestAtomicPath) return NO;
  std::string temporary;
  int fd = create_temporary(target, &temporary);
  if (fd < 0) return NO;
  // The order matters: the bytes are flushed and the descriptor released before the rename, and a
  // failure in either skips the rename. The target's name therefore moves from the old content to
  // the complete new content in one step.
  bool ok = write_and_release(self, descriptor_for(fd), true) && rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok ? YES : NO;
}

// ------------------------------------------------------------ copies

id Data_copyWithZone(KRData *self, SEL, void *zone) {
  // Builds a KRConcreteData whatever the receiver's class. KRConcreteMutableData has no copy
  // method of its own, so copying it comes here and gives an immutable snapshot with its own
  // buffer.
  return kr::initWithData_(KRAllocateObject(KR_CLASS(KRConcreteData), 0, zone_arg(zone)), self);
}
id Data_copy(KRData *self, SEL) { return kr::copyWithZone_(self, nullptr); }
id Data_mutableCopyWithZone(KRData *self, SEL, void *zone) {
  // Allocating through KRMutableData lets its allocWithZone: choose the concrete class, whose
  // initWithData: then copies the bytes.
  return kr::initWithData_(kr::allocWithZone_(KR_CLASS(KRMutableData), zone), self);
}
id Data_mutableCopy(KRData *self, SEL) { return kr::mutableCopyWithZone_(self, nullptr); }

// ------------------------------------------------------------ KRConcreteData

id Concrete_initWithBytesNoCopy(KRConcreteData *self, SEL, void *b, unsigned n) {
  // Takes ownership of b, which dealloc passes to KXFree. The count starts here, so the other
  // initialisers of this class that keep the receiver must end in this one.
  self->bytes = b;
  self->length = n;
  self->refCount = 1;
  return self;
}
id Concrete_init(KRConcreteData *self, SEL) { return kr::initWithBytesNoCopy_length_(self, nullptr, 0u); }
unsigned Concrete_length(KRConcreteData *self, SEL) { return self->length; }
const void *Concrete_bytes(KRConcreteData *self, SEL) { return self->bytes; }

// The receiver (not yet counted) gives way to the object the file was read
// into (nil when it could not be read).
id Concrete_initWithContentsOfFile(KRConcreteData *self, SEL, id path) {
  id d = contents_of_file(path, false);
  // Dealloc is called directly because refCount has not been set, and a release would count down
  // from an unset value. The retain below turns the autoreleased result into one the caller owns,
  // as an initialiser must return.
  kr::dealloc(self);
  return kr::retain(d);
}
id Concrete_initWithContentsOfMappedFile(KRConcreteData *self, SEL, id path) {
  id d = contents_of_file(path, true);
  kr::dealloc(self);
  return kr::retain(d);
}

id Concrete_copyWithZone(KRConcreteData *self, SEL, void *zone) {
  // Immutable bytes can be shared, so a copy that may stay in this zone is just another reference.
  // Otherwise a new object of the same class gets its own buffer.
  if (KRShouldRetainWithZone(self, zone_arg(zone))) return kr::retain(self);
  return kr::initWithBytes_length_(KRAllocateObject(self->isa, 0, zone_arg(zone)), self->bytes, self->length);
}
id Concrete_retain(KRConcreteData *self, SEL) { return counted_retain(self); }
void Concrete_release(KRConcreteData *self, SEL) { counted_release(self); }
unsigned Concrete_retainCount(KRConcreteData *self, SEL) { return counted_retain_count(self); }
void Concrete_dealloc(KRConcreteData *self, SEL cmd) {
  KXFree(self->bytes);
  super_dealloc(self, KR_CLASS(KRConcreteData), cmd);
}

// ------------------------------------------------------------ KRSubrangeData

id Subrange_initWithDataRange(KRSubrangeData *self, SEL cmd, id data, KRRange r) {
  // The range is checked before anything is stored. A bad one frees the uncounted receiver first,
  // as the exception leaves the caller nothing to release; the code after it relies on the raise
  // not returning.
  if (!_KRRangeInside(r.location, r.length, kr::length(data))) {
    kr::dealloc(self);
    raise_subrange_outside(cmd, r);
  }
  self->orange = r;
  // Copying protects the range: immutable data can simply be retained, while mutable data is
  // duplicated, so later shrinking or editing of the original cannot affect this object.
  self->odata = kr::copy(data);
  self->refCount = 1;
  return self;
}
id Subrange_init(KRSubrangeData *self, SEL cmd) {
  // A subrange without underlying data has nothing to refer to, so plain init raises;
  // initWithData:range: is the way in.
  KRRaise(KRGenericException, KRSTR("*** -[KRSubrangeData %s]"), sel_getName(cmd));
}
unsigned Subrange_length(KRSubrangeData *self, SEL) { return self->orange.length; }
const void *Subrange_bytes(KRSubrangeData *self, SEL) {
  // Points into the underlying buffer, so the address is usable only while this object keeps odata
  // alive.
  return static_cast<const char *>(kr::bytes(self->odata)) + self->orange.location;
}
BOOL Subrange_isEqual(KRSubrangeData *self, SEL, id other) {
  if (other == self) return YES;
  if (!kr::isKindOfClass_(other, KR_CLASS(KRData)) || kr::length(other) != self->orange.length) return NO;
  // The length was compared above, so just the bytes remain; an empty subrange never reaches
  // memcmp. Subrange_bytes ignores its selector, hence the null.
  return self->orange.length == 0 || memcmp(Subrange_bytes(self, nullptr), kr::bytes(other), self->orange.length) == 0
             ? YES
             : NO;
}
id Subrange_copyWithZone(KRSubrangeData *self, SEL, void *zone) {
  if (KRShouldRetainWithZone(self, zone_arg(zone))) return kr::retain(self);
  // A copy for another zone is a new subrange over a copy of the same underlying data, with the
  // range unchanged.
  return kr::initWithData_range_(KRAllocateObject(KR_CLASS(KRSubrangeData), 0, zone_arg(zone)), self->odata,
                                 self->orange);
}
id Subrange_retain(KRSubrangeData *self, SEL) { return counted_retain(self); }
void Subrange_release(KRSubrangeData *self, SEL) { counted_release(self); }
unsigned Subrange_retainCount(KRSubrangeData *self, SEL) { return counted_retain_count(self); }
void Subrange_dealloc(KRSubrangeData *self, SEL cmd) {
  // Gives up the reference taken by copy in the initialiser; the large buffer goes with it if
  // nobody else holds it.
  kr::release(self->odata);
  super_dealloc(self, KR_CLASS(KRSubrangeData), cmd);
}

// ------------------------------------------------------------ abstract KRMutableData

void *MutableData_mutableBytes(KRMutableData *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRMutableData));
  return nullptr;
}
void MutableData_setLength(KRMutableData *self, SEL cmd, unsigned) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRMutableData));
}
id MutableData_initWithCapacity(KRMutableData *self, SEL cmd, unsigned) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRMutableData));
  return nil;
}
// Works for any subclass by reserving room and then setting the length. It goes on with d, since
// an initialiser may return an object other than its receiver.
id MutableData_initWithLength(KRMutableData *self, SEL, unsigned n) {
  id d = kr::initWithCapacity_(self, n);
  kr::setLength_(d, n);
  return d;
}

// Bytes to copy in that may lie inside the receiver's own buffer, which
// growing can move: their offset is kept and the address taken afresh.
struct OwnBytes {
  const void *given;
  long offset = -1;
  OwnBytes(id self, const void *bytes, unsigned n) : given(bytes) {
    auto *own = static_cast<const char *>(kr::bytes(self));
    auto *p = static_cast<const char *>(bytes);
    // For a 10-byte receiver, a pointer to its byte 4 gives offset 4. Pointers elsewhere keep -1,
    // and now() returns them unchanged.
    if (n && own && p >= own && p < own + kr::length(self)) offset = p - own;
  }
  const void *now(id self) const {
    return offset < 0 ? given : static_cast<const char *>(kr::bytes(self)) + offset;
  }
};

void MutableData_appendBytes(KRMutableData *self, SEL cmd, const void *b, unsigned n) {
  unsigned length = kr::length(self);
  // Must be built before setLength:, while the given pointer can still be compared with the
  // current buffer.
  OwnBytes source(self, b, n);
  // The sum goes through checked_sum because plain unsigned addition can wrap: 0xFFFFFFF0 + 0x20
  // would come out as 0x10, far shorter than the data already held.
  kr::setLength_(self, checked_sum(self, cmd, length, n));
  fast_copy(source.now(self), static_cast<char *>(kr::mutableBytes(self)) + length, n);
}
void MutableData_appendData(KRMutableData *self, SEL, id other) {
  kr::appendBytes_length_(self, kr::bytes(other), kr::length(other));
}
void MutableData_increaseLengthBy(KRMutableData *self, SEL cmd, unsigned n) {
  kr::setLength_(self, checked_sum(self, cmd, kr::length(self), n));
}

// Checks a range to overwrite and extends the data when it ends beyond;
// false for an empty range. A location at the end is allowed.
bool prepare_range(id self, SEL cmd, KRRange r) {
  if (r.length == 0) return false;
  unsigned length = kr::length(self);
  // The second test keeps location + length within 32 bits, so the sums on the next line cannot
  // wrap. With length 10, location 10 passes and 11 raises.
  if (r.location > length || r.length > 0xFFFFFFFFu - r.location) raise_outside("KRMutableData", cmd, r.location, length);
  // For length 10 and range {8, 5} the data grows to 13; a range ending at 10 or before leaves the
  // length alone.
  if (r.location + r.length > length) kr::setLength_(self, r.location + r.length);
  return true;
}
void MutableData_replaceBytes(KRMutableData *self, SEL cmd, KRRange r, const void *b) {
  // Taken before prepare_range, which may grow the data and move the buffer that b points into.
  OwnBytes source(self, b, r.length);
  if (prepare_range(self, cmd, r))
    fast_copy(source.now(self), static_cast<char *>(kr::mutableBytes(self)) + r.location, r.length);
}
void MutableData_resetBytes(KRMutableData *self, SEL cmd, KRRange r) {
  // Shares the extending behaviour of replacing, so clearing a range past the end lengthens the
  // data.
  if (prepare_range(self, cmd, r)) memset(static_cast<char *>(kr::mutableBytes(self)) + r.location, 0, r.length);
}

// ------------------------------------------------------------ KRConcreteMutableData

using CMD = KRConcreteMutableData;

// A buffer of round_up(n) bytes whose bytes from `filled` on are zero.
void take_buffer(CMD *self, unsigned n, unsigned filled) {
  // The capacity goes in rounded up and is passed by address, so the field ends up with the size
  // the allocator reports.
  self->capacity = round_up(n);
  bool pages;
  self->bytes = allocate(&self->capacity, &pages);
  // The fill is skipped when the allocator reports pages, so that memory has to arrive zeroed.
  // Callers that pass filled = n must write the first n bytes themselves.
  if (!pages) memset(static_cast<char *>(self->bytes) + filled, 0, self->capacity - filled);
  self->refCount = 1;
}

id CMD_initWithCapacity(CMD *self, SEL, unsigned n) {
  // Reserves room but leaves the length 0; with filled = 0 the whole buffer is zero.
  take_buffer(self, n, 0);
  self->length = 0;
  return self;
}
id CMD_initWithBytesNoCopy(CMD *self, SEL, void *b, unsigned n) {
  self->bytes = b;
  // Capacity equals the length, with no slack, so the first append of a byte or more has to
  // reallocate. The buffer must therefore suit both reallocate and KXFree.
  self->length = self->capacity = n;
  self->refCount = 1;
  return self;
}
id CMD_init(CMD *self, SEL) { return kr::initWithBytesNoCopy_length_(self, nullptr, 0u); }
id CMD_initWithLength(CMD *self, SEL, unsigned n) {
  // The zeroed buffer already is the wanted content, so setting the length is enough.
  take_buffer(self, n, 0);
  self->length = n;
  return self;
}
id CMD_initWithBytes(CMD *self, SEL, const void *b, unsigned n) {
  take_buffer(self, n, n);
  fast_copy(b, self->bytes, n);
  self->length = n;
  return self;
}
id CMD_initWithData(CMD *self, SEL, id other) {
  unsigned n = kr::length(other);
  take_buffer(self, n, n);
  // Asks the other object to copy its bytes straight into this buffer, so no intermediate object
  // is made.
  kr::getBytes_range_(other, self->bytes, KRMakeRange(0, n));
  self->length = n;
  return self;
}
unsigned CMD_length(CMD *self, SEL) { return self->length; }
const void *CMD_bytes(CMD *self, SEL) { return self->bytes; }
void *CMD_mutableBytes(CMD *self, SEL) { return self->bytes; }

// Grows the buffer to hold n bytes; the new bytes are zero.
void grow_to(CMD *self, unsigned n) {
  unsigned old = self->capacity;
  // Kept in a local because reallocate may adjust it through the pointer, while the fill below
  // still needs the old capacity to know where the added part begins.
  unsigned capacity = new_capacity(old, n);
  bool pages;
  self->bytes = reallocate(self->bytes, self->length, &capacity, &pages);
  if (!pages && capacity > old) memset(static_cast<char *>(self->bytes) + old, 0, capacity - old);
  self->capacity = capacity;
}

void CMD_setLength(CMD *self, SEL, unsigned n) {
  if (n > self->capacity) grow_to(self, n);
  else if (n < self->length) memset(static_cast<char *>(self->bytes) + n, 0, self->length - n);
  self->length = n;
}
void CMD_appendBytes(CMD *self, SEL cmd, const void *b, unsigned n) {
  // The end is computed before anything changes, so a sum that is refused leaves the object as it
  // was.
  unsigned end = checked_sum(self, cmd, self->length, n);
  OwnBytes source(self, b, n);
  if (end > self->capacity) grow_to(self, end);
  // The length is still the old one here, so it is the offset to write at. The source address is
  // taken afresh because grow_to may have moved the buffer.
  fast_copy(source.now(self), static_cast<char *>(self->bytes) + self->length, n);
  self->length = end;
}
void CMD_increaseLengthBy(CMD *self, SEL cmd, unsigned n) {
  unsigned end = checked_sum(self, cmd, self->length, n);
  if (end > self->capacity) grow_to(self, end);
  // Nothing is written here: the bytes between the old length and the capacity are exposed as they
  // stand, which is why shrinking clears them.
  self->length = end;
}
id CMD_retain(CMD *self, SEL) { return counted_retain(self); }
void CMD_release(CMD *self, SEL) { counted_release(self); }
unsigned CMD_retainCount(CMD *self, SEL) { return counted_retain_count(self); }
void CMD_dealloc(CMD *self, SEL cmd) {
  // Frees the buffer whether it was allocated here or handed in through
  // initWithBytesNoCopy:length:.
  KXFree(self->bytes);
  super_dealloc(self, KR_CLASS(KRConcreteMutableData), cmd);
}

}  // namespace

// Two selectors, description and stringRepresentation, share one body. There is no init in this
// table, so each concrete class registers its own.
KR_DEFINE_CLASS(KRData, KRObject,
    KR_CLASS_METHOD("allocWithZone:", Data_allocWithZone),
    KR_CLASS_METHOD("data", Data_data),
    KR_CLASS_METHOD("dataWithBytes:length:", Data_dataWithBytes),
    KR_CLASS_METHOD("dataWithBytesNoCopy:length:", Data_dataWithBytesNoCopy),
    KR_CLASS_METHOD("dataWithContentsOfFile:", Data_dataWithContentsOfFile),
    KR_CLASS_METHOD("dataWithContentsOfMappedFile:", Data_dataWithContentsOfMappedFile),
    KR_METHOD("length", Data_length),
    KR_METHOD("bytes", Data_bytes),
    KR_METHOD("initWithBytesNoCopy:length:", Data_initWithBytesNoCopy),
    KR_METHOD("initWithBytes:length:", Data_initWithBytesLength),
    KR_METHOD("initWithData:", Data_initWithData),
    KR_METHOD("initWithContentsOfFile:", Data_initWithContentsOfFile),
    KR_METHOD("initWithContentsOfMappedFile:", Data_initWithContentsOfMappedFile),
    KR_METHOD("getBytes:", Data_getBytes),
    KR_METHOD("getBytes:length:", Data_getBytesLength),
    KR_METHOD("getBytes:range:", Data_getBytesRange),
    KR_METHOD("subdataWithRange:", Data_subdataWithRange),
    KR_METHOD("isEqual:", Data_isEqual),
    KR_METHOD("isEqualToData:", Data_isEqualToData),
    KR_METHOD("hash", Data_hash),
    KR_METHOD("description", Data_description),
    KR_METHOD("stringRepresentation", Data_description),
    KR_METHOD("writeToFile:atomically:", Data_writeToFile),
    KR_METHOD("copy", Data_copy),
    KR_METHOD("copyWithZone:", Data_copyWithZone),
    KR_METHOD("mutableCopy", Data_mutableCopy),
    KR_METHOD("mutableCopyWithZone:", Data_mutableCopyWithZone));

// The editing methods are built on setLength: and mutableBytes, so a subclass that supplies those,
// the KRData primitives and initWithCapacity: can inherit the rest.
KR_DEFINE_CLASS(KRMutableData, KRData,
    KR_CLASS_METHOD("allocWithZone:", MutableData_allocWithZone),
    KR_CLASS_METHOD("dataWithCapacity:", MutableData_dataWithCapacity),
    KR_CLASS_METHOD("dataWithLength:", MutableData_dataWithLength),
    KR_METHOD("mutableBytes", MutableData_mutableBytes),
    KR_METHOD("setLength:", MutableData_setLength),
    KR_METHOD("initWithCapacity:", MutableData_initWithCapacity),
    KR_METHOD("initWithLength:", MutableData_initWithLength),
    KR_METHOD("increaseLengthBy:", MutableData_increaseLengthBy),
    KR_METHOD("appendBytes:length:", MutableData_appendBytes),
    KR_METHOD("appendData:", MutableData_appendData),
    KR_METHOD("replaceBytesInRange:withBytes:", MutableData_replaceBytes),
    KR_METHOD("resetBytesInRange:", MutableData_resetBytes));

// Overrides the primitives, the counting and the file initialisers; comparing, describing, writing
// and subranges come from KRData.
KR_DEFINE_CLASS(KRConcreteData, KRData,
    KR_METHOD("init", Concrete_init),
    KR_METHOD("initWithBytesNoCopy:length:", Concrete_initWithBytesNoCopy),
    KR_METHOD("initWithContentsOfFile:", Concrete_initWithContentsOfFile),
    KR_METHOD("initWithContentsOfMappedFile:", Concrete_initWithContentsOfMappedFile),
    KR_METHOD("length", Concrete_length),
    KR_METHOD("bytes", Concrete_bytes),
    KR_METHOD("copyWithZone:", Concrete_copyWithZone),
    KR_METHOD("retain", Concrete_retain),
    KR_METHOD("release", Concrete_release),
    KR_METHOD("retainCount", Concrete_retainCount),
    KR_METHOD("dealloc", Concrete_dealloc));

// Appending and increasing the length are overridden to work on the fields directly, while
// replacing and resetting are inherited and arrive here through setLength: and mutableBytes.
KR_DEFINE_CLASS(KRConcreteMutableData, KRMutableData,
    KR_METHOD("init", CMD_init),
    KR_METHOD("initWithCapacity:", CMD_initWithCapacity),
    KR_METHOD("initWithBytesNoCopy:length:", CMD_initWithBytesNoCopy),
    KR_METHOD("initWithLength:", CMD_initWithLength),
    KR_METHOD("initWithBytes:length:", CMD_initWithBytes),
    KR_METHOD("initWithData:", CMD_initWithData),
    KR_METHOD("length", CMD_length),
    KR_METHOD("bytes", CMD_bytes),
    KR_METHOD("mutableBytes", CMD_mutableBytes),
    KR_METHOD("setLength:", CMD_setLength),
    KR_METHOD("appendBytes:length:", CMD_appendBytes),
    KR_METHOD("increaseLengthBy:", CMD_increaseLengthBy),
    KR_METHOD("retain", CMD_retain),
    KR_METHOD("release", CMD_release),
    KR_METHOD("retainCount", CMD_retainCount),
    KR_METHOD("dealloc", CMD_dealloc));

// Does not register initWithBytesNoCopy:length:, so the inherited byte initialisers end in the
// abstract version; create instances with initWithData:range:.
KR_DEFINE_CLASS(KRSubrangeData, KRData,
    KR_METHOD("initWithData:range:", Subrange_initWithDataRange),
    KR_METHOD("init", Subrange_init),
    KR_METHOD("length", Subrange_length),
    KR_METHOD("bytes", Subrange_bytes),
    KR_METHOD("isEqual:", Subrange_isEqual),
    KR_METHOD("copyWithZone:", Subrange_copyWithZone),
    KR_METHOD("retain", Subrange_retain),
    KR_METHOD("release", Subrange_release),
    KR_METHOD("retainCount", Subrange_retainCount),
    KR_METHOD("dealloc", Subrange_dealloc));
