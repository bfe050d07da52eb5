// File descriptors: opening, reading in doubling chunks, mapping, writing,
// seeking. Failures raise platform error 123456 with the operation's name.
#include "ondrel/data/KRPosixFileDescriptor.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ondrel/data/KRData.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRPage.h"
#include "ondrel/strings/KRStringPrivate.h"
#include "platform/kx/KXRegion.h"

namespace {

[[noreturn]] void fail(id operation, int error) {
  _KXRaiseError(KRPosixFileDescriptorErrorCode, operation, reinterpret_cast<const void *>(intptr_t(error)));
}

// Files of at least this many bytes are mapped instead of read.
constexpr unsigned kMapThreshold = 16384;
// Paths are handed to open() from a buffer of this many bytes.
constexpr unsigned kPathBuffer = 1024;

// ---- standard descriptors: one shared object each, kept for the process

id shared[3];

id init_standard(KRPosixFileDescriptor *self, int which) {
  if (shared[which]) {
    kr::release(self);
    return kr::retain(shared[which]);
  }
  self->fd = which;
  shared[which] = self;
  return self;
}
id Fd_initWithStandardInput(KRPosixFileDescriptor *self, SEL) { return init_standard(self, 0); }
id Fd_initWithStandardOutput(KRPosixFileDescriptor *self, SEL) { return init_standard(self, 1); }
id Fd_initWithStandardError(KRPosixFileDescriptor *self, SEL) { return init_standard(self, 2); }

// ---- opening

// The receiver is freed before any failure is raised.
id Fd_initWithCStringPath(KRPosixFileDescriptor *self, SEL, const char *path, int flags, int mode) {
  self->fd = -1;
  int fd = open(path, flags, mode);
  int error = errno;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) != 0) error = errno;
  else if (fd >= 0 && S_ISDIR(st.st_mode)) error = EISDIR;
  else if (fd >= 0) {
    self->fd = fd;
    return self;
  }
  if (fd >= 0) close(fd);
  kr::release(self);
  fail(KRSTR("initWithPath:flags:createMode:"), error);
}

// A path whose C string would not fit the buffer, or that has no C-string
// form, fails instead of opening a truncated or empty name.
id Fd_initWithPathFlagsMode(KRPosixFileDescriptor *self, SEL, id path, int flags, int mode) {
  std::string p;
  int error = 0;
  if (!path || !kr_strings::bytes_using_encoding(path, kr_strings::default_encoding(), false, p)) error = EILSEQ;
  else if (p.size() >= kPathBuffer) error = ENAMETOOLONG;
  else if (p.find('\0') != std::string::npos) error = EINVAL;
  if (error) {
    self->fd = -1;
    kr::release(self);
    fail(KRSTR("initWithPath:flags:createMode:"), error);
  }
  return kr::initWithCStringPath_flags_createMode_(self, p.c_str(), flags, mode);
}
id Fd_initWithPathFlags(KRPosixFileDescriptor *self, SEL, id path, int flags) {
  return kr::initWithPath_flags_createMode_(self, path, flags, 0);
}
id Fd_initWithPath(KRPosixFileDescriptor *self, SEL, id path) {
  return kr::initWithPath_flags_createMode_(self, path, 0, 0);
}

int Fd_fd(KRPosixFileDescriptor *self, SEL) { return self->fd; }

// ---- positions

// Positions beyond 32 bits cannot be answered and fail (EOVERFLOW).
unsigned seek(KRPosixFileDescriptor *self, off_t offset, int whence, id operation) {
  off_t at = lseek(self->fd, offset, whence);
  if (at < 0) fail(operation, errno);
  if (uint64_t(at) > 0xFFFFFFFFu) fail(operation, EOVERFLOW);
  return unsigned(at);
}
unsigned Fd_position(KRPosixFileDescriptor *self, SEL) { return seek(self, 0, SEEK_CUR, KRSTR("position")); }
unsigned Fd_seekToEnd(KRPosixFileDescriptor *self, SEL) { return seek(self, 0, SEEK_END, KRSTR("seekToEnd")); }
unsigned Fd_seekToPosition(KRPosixFileDescriptor *self, SEL, unsigned position) {
  return seek(self, off_t(position), SEEK_SET, KRSTR("seekToPosition"));
}
void Fd_truncateAtPosition(KRPosixFileDescriptor *self, SEL, unsigned position) {
  if (ftruncate(self->fd, off_t(position)) != 0) fail(KRSTR("truncateAtPosition:"), errno);
}
void Fd_synchronize(KRPosixFileDescriptor *self, SEL) {
  if (fsync(self->fd) != 0) fail(KRSTR("synchronize"), errno);
}

// ---- reading

// The bytes a regular file still holds after the current position (one
// more, so that the read that finds the end needs no growth), or 0 when
// that is not known.
unsigned known_remaining(KRPosixFileDescriptor *self, unsigned n) {
  struct stat st;
  off_t at = lseek(self->fd, 0, SEEK_CUR);
  if (fstat(self->fd, &st) != 0 || !S_ISREG(st.st_mode) || at < 0 || st.st_size < at) return 0;
  uint64_t left = uint64_t(st.st_size - at) + 1;
  return left < n ? unsigned(left) : n;
}

// Reads in chunks that start at 1024 bytes (or n, when smaller) and double
// while reads come back full, so a file is read in few calls without
// knowing its size; for a regular file the first chunk is what it holds,
// so its bytes arrive in one buffer without copying on growth. After a
// short read the next one normally finds the end: it reads into the room
// the buffer already has, so finding the end grows nothing.
id Fd_readFileLength(KRPosixFileDescriptor *self, SEL, unsigned n) {
  unsigned chunk = n <= 1024 ? n : 1024;
  unsigned known = known_remaining(self, n);
  if (known > chunk) chunk = known;
  auto *data = static_cast<KRConcreteMutableData *>(
      static_cast<void *>(kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableData)), chunk)));
  unsigned total = 0, remaining = n;
  bool shortRead = false;
  while (remaining > 0) {
    unsigned want = chunk < remaining ? chunk : remaining;
    unsigned room = data->capacity - total;
    if (shortRead && room > 0 && room < want) want = room;
    kr::increaseLengthBy_(data, want);
    ssize_t got;
    do got = read(self->fd, static_cast<char *>(data->bytes) + total, want);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
      int error = errno;
      kr::release(data);
      fail(KRSTR("readFileLength:"), error);
    }
    total += unsigned(got);
    remaining -= unsigned(got);
    shortRead = unsigned(got) < want;
    if (shortRead) kr::setLength_(data, total);
    else if (want == chunk && chunk < (1u << 28)) chunk *= 2;
    if (got == 0) break;
  }
  return kr::autorelease(data);
}
id Fd_readRestOfFile(KRPosixFileDescriptor *self, SEL) { return kr::readFileLength_(self, 0xFFFFFFFFu); }
id Fd_readEntireFile(KRPosixFileDescriptor *self, SEL) {
  kr::seekToPosition_(self, 0u);
  return kr::readFileLength_(self, 0xFFFFFFFFu);
}
id Fd_readFileRange(KRPosixFileDescriptor *self, SEL, KRRange range) {
  kr::seekToPosition_(self, range.location);
  return kr::readFileLength_(self, range.length);
}

// Large ranges are mapped copy-on-write. A range that is not page-aligned
// in the file is read instead (mappings start on page boundaries), and a
// range that runs past the file's end fails (EINVAL) instead of leaving
// pages whose access would raise a bus error.
id Fd_mapFileRange(KRPosixFileDescriptor *self, SEL, KRRange range) {
  if (range.length < kMapThreshold || range.location % KRPageSize() != 0) return kr::readFileRange_(self, range);
  id operation = KRSTR("mapFileRange:appendToData:");
  struct stat st;
  if (fstat(self->fd, &st) != 0) fail(operation, errno);
  if (!S_ISREG(st.st_mode) || uint64_t(range.location) + range.length > uint64_t(st.st_size)) fail(operation, EINVAL);
  void *p = mmap(nullptr, range.length, PROT_READ | PROT_WRITE, MAP_PRIVATE, self->fd, off_t(range.location));
  if (p == MAP_FAILED) fail(operation, errno);
  KXAddRegion(p, range.length);
  if (lseek(self->fd, off_t(range.location) + range.length, SEEK_SET) < 0) {
    int error = errno;
    KXFree(p);
    fail(operation, error);
  }
  return kr::dataWithBytesNoCopy_length_(KR_CLASS(KRData), p, range.length);
}

// ---- writing

// Writes until every byte is out: a short write is continued, an error fails.
void write_all(KRPosixFileDescriptor *self, const char *bytes, unsigned n, id operation) {
  while (n > 0) {
    ssize_t put = write(self->fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) fail(operation, put < 0 ? errno : EIO);
    bytes += put;
    n -= unsigned(put);
  }
}
void Fd_writeData(KRPosixFileDescriptor *self, SEL, id data) {
  write_all(self, static_cast<const char *>(kr::bytes(data)), kr::length(data), KRSTR("writeData:"));
}
void Fd_writeDataRange(KRPosixFileDescriptor *self, SEL, id data, KRRange range) {
  if (range.length == 0) return;
  if (!_KRRangeInside(range.location, range.length, kr::length(data))) fail(KRSTR("writeData:range:"), EINVAL);
  write_all(self, static_cast<const char *>(kr::bytes(data)) + range.location, range.length, KRSTR("writeData:range:"));
}

// Descriptor 0 is never closed. The object is freed before a failing close
// is raised, so it never leaks.
void Fd_dealloc(KRPosixFileDescriptor *self, SEL cmd) {
  int rc = self->fd > 0 ? close(self->fd) : 0;
  int error = errno;
  objc_super s = {self, KR_CLASS(KRPosixFileDescriptor)};
  objc_msgSendSuper<void>(&s, cmd);
  if (rc != 0) fail(KRSTR("dealloc"), error);
}

}  // namespace

KR_DEFINE_CLASS(KRPosixFileDescriptor, KRObject,
    KR_METHOD("initWithStandardInput", Fd_initWithStandardInput),
    KR_METHOD("initWithStandardOutput", Fd_initWithStandardOutput),
    KR_METHOD("initWithStandardError", Fd_initWithStandardError),
    KR_METHOD("initWithPath:", Fd_initWithPath),
    KR_METHOD("initWithPath:flags:", Fd_initWithPathFlags),
    KR_METHOD("initWithPath:flags:createMode:", Fd_initWithPathFlagsMode),
    KR_METHOD("initWithCStringPath:flags:createMode:", Fd_initWithCStringPath),
    KR_METHOD("fd", Fd_fd),
    KR_METHOD("readEntireFile", Fd_readEntireFile),
    KR_METHOD("readRestOfFile", Fd_readRestOfFile),
    KR_METHOD("readFileRange:", Fd_readFileRange),
    KR_METHOD("readFileLength:", Fd_readFileLength),
    KR_METHOD("writeData:", Fd_writeData),
    KR_METHOD("writeData:range:", Fd_writeDataRange),
    KR_METHOD("mapFileRange:", Fd_mapFileRange),
    KR_METHOD("position", Fd_position),
    KR_METHOD("seekToEnd", Fd_seekToEnd),
    KR_METHOD("seekToPosition:", Fd_seekToPosition),
    KR_METHOD("truncateAtPosition:", Fd_truncateAtPosition),
    KR_METHOD("synchronize", Fd_synchronize),
    KR_METHOD("dealloc", Fd_dealloc));
