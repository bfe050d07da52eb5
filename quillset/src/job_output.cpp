/*
 * Decides where the job's PostScript goes and brings that output to a close. open_output leaves a
 * buffered stream in job.out, pointing at standard output, a named file or a new temporary file;
 * finish_output flushes and closes it. The two share the job record: a set job.final_path tells
 * finish_output to rename job.temp_path over it, so a reader of that path meets either the old
 * file or the complete new one.
 */
#include "quillset/src/job_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "quillset/src/settings.h"

namespace qs {

namespace {

constexpr int kTempAttempts = 100;

std::string unique_suffix() {
  static const char chars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // The process id is mixed in so that two processes get different seeds even if random_device
  // repeats itself. Uniqueness does not rest on this: the O_EXCL open in make_temp_file settles
  // it.
  static std::mt19937 gen(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  std::string s(6, 'X');
  for (char& c : s) c = chars[gen() % (sizeof chars - 1)];
  return s;
}

void remember_temp(const std::string& path) {
  snprintf(job.temp_path, sizeof job.temp_path, "%s", path.c_str());
}

constexpr int kMaxLinks = 40;  // the kernel's own limit on links in a path

// The file that path names once its symbolic links are followed; it need
// not exist yet. A link's relative text counts from the link's folder.
// Answers false for a loop or an unreadable link.
bool follow_links(const std::string& path, std::string& target) {
  target = path;
  for (int i = 0; i < kMaxLinks; i++) {
    struct stat st;
    // A name that cannot be examined ends the walk as success, since the target may not exist yet;
    // replaced_atomically looks at errno afterwards. A link out/a.ps holding b.ps leads to
    // out/b.ps here.
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char text[4096];
    ssize_t n = readlink(target.c_str(), text, sizeof text - 1);
    if (n <= 0) return false;
    std::string link(text, static_cast<size_t>(n));
    size_t slash = target.rfind('/');
    if (link[0] == '/' || slash == std::string::npos)
      target = link;
    else
      target = target.substr(0, slash + 1) + link;
  }
  return false;
}

// A named output that is a regular file (or does not exist yet) is written
// beside it and renamed into place; anything else is written directly.
bool replaced_atomically(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

void open_named_output(const std::string& path) {
  std::string target;
  if (!follow_links(path, target)) fail(1, "%s: can't create PS file %s\n", settings.prog, path.c_str());
  if (!replaced_atomically(target)) {
    // A device or pipe has to be opened in place: a rename would put a regular file where it
    // stood. job.final_path is not set on this path, so finish_output skips the rename.
    job.out = fopen(path.c_str(), "w");
    if (!job.out) fail(1, "%s: can't create PS file %s\n", settings.prog, path.c_str());
    job.output_file = path;
    return;
  }
  // Beside the link's target, so the rename replaces the file and keeps the link.
  char name[sizeof job.temp_path];
  int len = snprintf(name, sizeof name, "%s.XXXXXX", target.c_str());
  if (len < 0 || static_cast<size_t>(len) >= sizeof name)
    fail(1, "%s: can't create PS file %s\n", settings.prog, path.c_str());
  int fd = mkstemp(name);
  if (fd < 0) fail(1, "%s: can't create PS file %s\n", settings.prog, path.c_str());
  // Recorded before fdopen, so the name is known if that fails.
  remember_temp(name);
  job.final_path = target;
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
    // Only a name already taken is worth another try. Other errors go back at once, with name_made
    // true so that the caller can report the name.
    if (fd >= 0 || errno != EEXIST) {
      name_made = true;
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

namespace {

// Device and inode identify a file whatever name or link leads to it. Devices are left out, as a
// terminal may serve as input and output at once.
bool same_regular_file(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void refuse_output_over_input(const std::vector<const char*>& inputs) {
  struct stat output;
  const bool to_stdout = settings.output_name.set && settings.output_name.text == "-";
  if (to_stdout) {
    if (fstat(1, &output) != 0) return;
  } else if (!settings.output_name.set || stat(settings.output_name.text.c_str(), &output) != 0) {
    return;
  }
  struct stat input;
  for (const char* name : inputs)
    if (stat(name, &input) == 0 && same_regular_file(output, input))
      fail(1, "%s: output %s is the same file as input %s\n", settings.prog,
           settings.output_name.text.c_str(), name);
  if (inputs.empty() && fstat(0, &input) == 0 && same_regular_file(output, input))
    fail(1, "%s: output %s is the same file as the standard input\n", settings.prog,
         settings.output_name.text.c_str());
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
  // Static because the stream uses the buffer after this function returns; setvbuf has to come
  // before the first write.
  static char buffer[1 << 16];
  setvbuf(job.out, buffer, _IOFBF, sizeof buffer);
  job.output_opened = true;
}

void finish_output() {
  // The earliest error wins, starting with one process_file saved. ferror covers a failed write
  // whose errno is gone, hence EIO.
  int failed_errno = job.write_errno;
  if (fflush(job.out) != 0 && !failed_errno) failed_errno = errno;
  if (ferror(job.out) && !failed_errno) failed_errno = EIO;
  if (!job.out_is_stdout && fclose(job.out) != 0 && !failed_errno) failed_errno = errno;
  job.out = nullptr;
  if (failed_errno) fail(1, "quillset: couldn't close output %s\n", strerror(failed_errno));
  if (!job.final_path.empty()) {
    // umask can only be read by setting it, so it is put back at once. An existing file keeps its
    // permission bits; a new one under mask 022 gets 0666 & ~022 = 0644, in place of the 0600 from
    // mkstemp.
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
