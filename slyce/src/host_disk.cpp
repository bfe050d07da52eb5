/*
 * Wraps the system calls behind the disk editor: opening, locking, measuring, reading and writing.
 * Paths get their root prefix at the moment of opening, while callers keep the logical form.
 * Regular image files and block devices can both be measured, and other file types are refused at
 * that step. Failures come back as false or -1, leaving the message to the caller.
 */
#include "slyce/src/host_disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace slyce {
namespace {

constexpr uint32_t kImageBlockSize = 512;

// Files that are only read are opened without blocking, so that a pipe
// in their place fails at once instead of waiting for a writer.
int open_retrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads exactly size bytes at offset unless the file ends first; answers
// the byte count, or -1 on an error.
ssize_t read_at(int fd, uint8_t* buffer, size_t size, int64_t offset) {
  size_t done = 0;
  // pread may return fewer bytes than asked, so the loop goes on from done until the buffer is
  // full or the file ends.
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer + done, size - done, offset + int64_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}

}  // namespace

std::string rooted_path(const std::string& logical_path) {
  const char* root = std::getenv("SLYCE_ROOT");
  if (root == nullptr) return logical_path;
  // Trailing slashes go because logical paths begin with one: /tmp/disk/ and /dev/rhd0h join as
  // /tmp/disk/dev/rhd0h, and a root of / becomes an empty prefix.
  std::string prefix(root);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix + logical_path;
}

int open_device(const std::string& logical_path, bool writable) {
  const int fd = open_retrying(rooted_path(logical_path), writable ? O_RDWR : O_RDONLY);
  // A folder opens read-only, but is no disk.
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool lock_device(int fd) {
  int status;
  do {
    // The lock belongs to the open file, so closing its last descriptor drops it; the caller must
    // keep fd open.
    status = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (status != 0 && errno == EINTR);
  return status == 0;
}

bool query_block_size(int fd, uint32_t& block_size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISREG(st.st_mode)) {
    block_size = kImageBlockSize;
    return true;
  }
  if (!S_ISBLK(st.st_mode)) return false;
  int size = 0;
  if (::ioctl(fd, BLKSSZGET, &size) != 0 || size <= 0) return false;
  block_size = uint32_t(size);
  return true;
}

bool query_device_sectors(int fd, int64_t& sectors) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISREG(st.st_mode)) {
    // A partial sector at the end is not counted: 1000000 bytes give 1953 sectors.
    sectors = int64_t(st.st_size) / int64_t(kSectorSize);
    return true;
  }
  if (!S_ISBLK(st.st_mode)) return false;
  uint64_t bytes = 0;
  if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) return false;
  sectors = int64_t(bytes / kSectorSize);
  return true;
}

bool read_kernel_boot_struct(KernelBootStruct& out) {
  const int fd = open_retrying(rooted_path(kKernelMemory), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  const ssize_t n = read_at(fd, out.data(), out.size(), kBootStructOffset);
  ::close(fd);
  // A short read counts as failure, since fields are later picked from fixed offsets.
  return n == ssize_t(out.size());
}

uint32_t boot_struct_word(const KernelBootStruct& boot, size_t offset) {
  const uint8_t* p = boot.data() + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool read_boot_program(SectorBuffer& out) {
  const int fd = open_retrying(rooted_path(kBootProgram), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  const ssize_t n = read_at(fd, out.data(), out.size(), 0);
  ::close(fd);
  return n == ssize_t(out.size());
}

bool read_first_sector(int fd, SectorBuffer& out) {
  // Clearing first makes the unread part of a short or empty image zero, so has_signature then
  // rejects it.
  out.fill(0);
  return read_at(fd, out.data(), out.size(), 0) >= 0;
}

bool write_sector(int fd, int64_t sector_number, const SectorBuffer& data) {
  ssize_t n;
  do {
    n = ::pwrite(fd, data.data(), data.size(), sector_number * int64_t(kSectorSize));
  } while (n < 0 && errno == EINTR);
  // A partial write is reported as failure rather than continued.
  if (n != ssize_t(data.size())) return false;
  return ::fsync(fd) == 0;
}

}  // namespace slyce
