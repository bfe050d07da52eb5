/*
 * Puts a prefix on system paths and answers simple questions about files. The checks follow
 * symbolic links, and failure comes back as false, null or an empty string, so the caller decides
 * what to do.
 */
#include "quillset/src/host_layer.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace qs {

std::string rooted(const std::string& fixed_path) {
  const char* root = getenv("QUILLSET_ROOT");
  return std::string(root ? root : "") + fixed_path;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FILE* open_nonempty_regular_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  FILE* f = nullptr;
  // The checks read the open descriptor, so the file tested is the one read even if the path is
  // replaced meanwhile.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) f = fdopen(fd, "r");
  if (!f) close(fd);
  return f;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string install_data_dir() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string path(exe, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  std::string dir = path.substr(0, slash) + "/../share/quillset/";
  return is_directory(dir) ? dir : std::string();
}

}  // namespace qs
