#include "ondrel/strings/KRResourcePaths.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#ifndef KR_ONDREL_DEFAULT_ROOT
#error "KR_ONDREL_DEFAULT_ROOT must name the installed resource tree"
#endif

#ifndef KR_ONDREL_ROOT_FROM_LIBDIR
#define KR_ONDREL_ROOT_FROM_LIBDIR "../share/ondrel"
#endif

namespace {

// The data tree installed beside the library that holds this code
// (<libdir>/../share/ondrel), found once; empty when there is none, as for
// code linked into a program of the build tree.
std::string InstalledRootBesideLibrary() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void *>(&KRDefaultResourceRoot), &info) || !info.dli_fname) return "";
  std::string library = info.dli_fname;
  size_t slash = library.rfind('/');
  if (slash == std::string::npos) return "";
  std::string root = library.substr(0, slash + 1) + KR_ONDREL_ROOT_FROM_LIBDIR;
  struct stat st;
  std::string folder = root + KR_RESOURCE_FOLDER;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return root;
}

}  // namespace

// The tree beside the installed library, else the configure-time prefix.
std::string KRDefaultResourceRoot() {
  static const std::string root = [] {
    std::string beside = InstalledRootBesideLibrary();
    return beside.empty() ? std::string(KR_ONDREL_DEFAULT_ROOT) : beside;
  }();
  return root;
}

std::string KRResourceRoot() {
  const char *root = getenv("ONDREL_ROOT");
  if (root && *root) return root;
  return KRDefaultResourceRoot();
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
