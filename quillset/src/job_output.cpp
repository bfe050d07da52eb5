#include "quillset/src/job_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "quillset/src/settings.h"

namespace qs {

namespace {

constexpr int kTempAttempts = 100;

std::string unique_suffix() {
  static const char chars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 gen(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  std::string s(6, 'X');
  for (char& c : s) c = chars[gen() % (sizeof chars - 1)];
  return s;
}

void remember_temp(const std::string& path) {
  snprintf(job.temp_path, sizeof job.temp_path, "%s", path.c_str());
}

// A named output that is a regular file (or does not exist yet) is written
// beside it and renamed into place; anything else is written directly.
bool replaced_atomically(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

void open_named_output(const std::string& path) {
  if (!replaced_atomically(path)) {
    job.out = fopen(path.c_str(), "w");
    if (!job.out) fail(1, "%s: can't create PS file %s\n", settings.prog, path.c_str());
    job.output_file = path;
    return;
  }
  char name[sizeof job.temp_path];
  int len = snprintf(name, sizeof name, "%s.XXXXXX", path.c_str());
  if (len < 0 || static_cast<size_t>(len) >= sizeof name)
    fail(1, "%s: can't create PS file %s\n", settings.prog, path.c_str());
  int fd = mkstemp(name);
  if (fd < 0) fail(1, "%s: can't create PS file %s\n", settings.prog, path.c_str());
  remember_temp(name);
  job.final_path = path;
  job.output_file = path;
  job.out = fdopen(fd, "w");
  if (!job.out) fail(1, "%s: can't create PS file %s\n", settings.prog, path.c_str());
}

void open_temp_output() {
  std::string name;
  bool name_made;
  umask(077);
  int fd = make_temp_file(settings.temp_dir, "QS", name, name_made);
  if (!name_made) {
    int e = errno;
    fprintf(stderr, "quillset: couldn't create temp file name.\n%s\n", strerror(e));
    exit(1);
  }
  job.output_file = name;
  if (fd < 0) fail(1, "%s: can't create PS file %s\n", settings.prog, name.c_str());
  remember_temp(name);
  job.out = fdopen(fd, "w");
  if (!job.out) fail(1, "%s: can't create PS file %s\n", settings.prog, name.c_str());
}

}  // namespace

int make_temp_file(const std::string& directory, const char* prefix, std::string& name,
                   bool& name_made) {
  name_made = false;
  if (strlen(prefix) > 5) {
    errno = EINVAL;
    return -1;
  }
  const char* tmpdir = getenv("TMPDIR");
  std::string dir = tmpdir ? tmpdir : (directory.empty() ? "/usr/tmp/" : directory);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  for (int i = 0; i < kTempAttempts; i++) {
    name = dir;
    name += prefix;
    name += unique_suffix();
    if (name.size() >= sizeof job.temp_path) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) {
      name_made = true;
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

void open_output() {
  if (settings.output_name.set && settings.output_name.text == "-") {
    job.out = stdout;
    job.out_is_stdout = true;
    job.output_file.assign(1, '-');
  } else if (settings.output_name.set) {
    open_named_output(settings.output_name.text);
  } else {
    open_temp_output();
  }
  static char buffer[1 << 16];
  setvbuf(job.out, buffer, _IOFBF, sizeof buffer);
  job.output_opened = true;
}

void finish_output() {
  int failed_errno = job.write_errno;
  if (fflush(job.out) != 0 && !failed_errno) failed_errno = errno;
  if (ferror(job.out) && !failed_errno) failed_errno = EIO;
  if (!job.out_is_stdout && fclose(job.out) != 0 && !failed_errno) failed_errno = errno;
  job.out = nullptr;
  if (failed_errno) fail(1, "quillset: couldn't close output %s\n", strerror(failed_errno));
  if (!job.final_path.empty()) {
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    mode_t mode = stat(job.final_path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask);
    if (chmod(job.temp_path, mode) != 0 || rename(job.temp_path, job.final_path.c_str()) != 0)
      fail(1, "%s: can't create PS file %s\n", settings.prog, job.final_path.c_str());
    job.temp_path[0] = 0;
  }
}

}  // namespace qs
