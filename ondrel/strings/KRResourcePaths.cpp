#include "ondrel/strings/KRResourcePaths.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#ifndef KR_ONDREL_DEFAULT_ROOT
#error "KR_ONDREL_DEFAULT_ROOT must name the installed resource tree"
#endif

std::string KRDefaultResourceRoot() { return KR_ONDREL_DEFAULT_ROOT; }

std::string KRResourceRoot() {
  const char *root = getenv("ONDREL_ROOT");
  if (root && *root) return root;
  return KR_ONDREL_DEFAULT_ROOT;
}

std::string KRResolveResourcePath(const char *fixedPath) {
  std::string root = KRResourceRoot();
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root + fixedPath;
}

namespace {

KRStringEncoding ReadDefaultCStringEncoding() {
  KRStringEncoding encoding = KRKORVANOSStringEncoding;
  std::string path = KRResolveResourcePath(KR_RESOURCE_FOLDER "CStringEncoding");
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    unsigned char byte;
    ssize_t got;
    do got = read(fd, &byte, 1);
    while (got < 0 && errno == EINTR);
    if (got == 1 && byte >= '1' && byte <= '9') encoding = byte - '0';
    close(fd);
  }
  return encoding;
}

}  // namespace

KRStringEncoding _KRGetDefaultCStringEncoding(void) {
  // -1 until first needed, then fixed for the life of the process.
  static std::atomic<int> cached{-1};
  static std::once_flag once;
  int value = cached.load(std::memory_order_acquire);
  if (value >= 0) return (KRStringEncoding)value;
  std::call_once(once, [] { cached.store((int)ReadDefaultCStringEncoding(), std::memory_order_release); });
  return (KRStringEncoding)cached.load(std::memory_order_acquire);
}
