// ondrel-archive dump|print FILE: lists the items of a typed-stream archive,
// or unarchives its root object and prints its description. "-" reads
// standard input.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "ArchiveDump.h"
#include "ondrel/Ondrel.h"

namespace {

constexpr const char *kUsage = "usage: ondrel-archive dump|print FILE";

bool read_all(const char *path, std::string *bytes) {
  FILE *f = strcmp(path, "-") == 0 ? stdin : fopen(path, "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
  bool ok = !ferror(f);
  if (f != stdin) fclose(f);
  return ok;
}

int fail(const char *path, const std::string &reason) {
  fprintf(stderr, "ondrel-archive: %s: %s\n", path, reason.c_str());
  return 1;
}

int print_root(const char *path, const std::string &bytes) {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  int status = 0;
  KR_DURING
    id data = kr::dataWithBytes_length_(KR_CLASS(KRData), bytes.data(), unsigned(bytes.size()));
    id unarchiver = kr::autorelease(kr::initForReadingWithData_(kr::alloc(KR_CLASS(KRUnarchiver)), data));
    if (!unarchiver) {
      status = fail(path, "not a typed-stream archive");
    } else {
      id root = kr::decodeObject(unarchiver);
      const char *text = root ? kr::cString(kr::description(root)) : "nil";
      printf("%s\n", text ? text : "");
    }
  KR_HANDLER
    const char *reason = kr::cString(kr::exceptionReason(localException));
    status = fail(path, reason ? reason : "unreadable archive");
  KR_ENDHANDLER
  kr::release(pool);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 || (strcmp(argv[1], "dump") != 0 && strcmp(argv[1], "print") != 0)) {
    fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  const char *path = argv[2];
  std::string bytes;
  if (!read_all(path, &bytes)) return fail(path, strerror(errno));
  if (strcmp(argv[1], "print") == 0) return print_root(path, bytes);
  try {
    fputs(dump_archive(bytes).c_str(), stdout);
  } catch (const ArchiveDumpError &e) {
    fflush(stdout);
    return fail(path, e.what());
  }
  return 0;
}
