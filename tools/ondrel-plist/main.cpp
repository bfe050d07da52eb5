// ondrel-plist: checks, prints and converts property lists with the
// library's readers and writers. Input files are bytes in the default
// C-string encoding; "-" stands for standard input or output.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "ondrel/Ondrel.h"

namespace {

const char kUsage[] =
    "usage: ondrel-plist check FILE... | print FILE | serialize FILE OUT | deserialize FILE OUT | strings FILE\n";

int usage() {
  fputs(kUsage, stderr);
  return 2;
}

// ------------------------------------------------------------ input and output

bool read_all(FILE *f, std::string &bytes) {
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
  return !ferror(f);
}

// The bytes of a file or of standard input; false with the system's reason.
bool read_input(const std::string &path, std::string &bytes, std::string &reason) {
  if (path == "-") {
    if (read_all(stdin, bytes)) return true;
    reason = strerror(errno);
    return false;
  }
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) {
    reason = strerror(errno);
    return false;
  }
  bool ok = read_all(f, bytes);
  if (!ok) reason = strerror(errno);
  fclose(f);
  return ok;
}

// Standard output, or the file written atomically through a data object.
bool write_output(const std::string &path, const void *bytes, unsigned length) {
  if (path == "-") return fwrite(bytes, 1, length, stdout) == length && fflush(stdout) == 0;
  id data = kr::dataWithBytes_length_(KR_CLASS(KRData), bytes, length);
  return kr::writeToFile_atomically_(data, KRStringWithCString(path.c_str()), YES);
}

// The text form of a tree, ending in exactly one newline.
std::string text_form(id tree) {
  id text = kr::stringRepresentation(tree);
  std::string out(kr::cString(text), kr::cStringLength(text));
  out.push_back('\n');
  return out;
}

bool write_text_form(const std::string &path, id tree) {
  std::string text = text_form(tree);
  if (write_output(path, text.data(), unsigned(text.size()))) return true;
  fprintf(stderr, "ondrel-plist: %s: cannot write\n", path.c_str());
  return false;
}

// ------------------------------------------------------------ reading trees

std::string name_of(const std::string &path) { return path == "-" ? "(standard input)" : path; }

// The tree of a text file (autoreleased), or nil after one line on
// standard error: "FILE: line L, position P: REASON".
id read_text_tree(const std::string &path) {
  std::string bytes, reason;
  if (!read_input(path, bytes, reason)) {
    fprintf(stderr, "%s: %s\n", name_of(path).c_str(), reason.c_str());
    return nil;
  }
  KRPropertyListError error;
  id tree = _KRNewPropertyListFromBytes(bytes.data(), unsigned(bytes.size()), nullptr, &error);
  if (!tree)
    fprintf(stderr, "%s: line %u, position %u: %s\n", name_of(path).c_str(), error.line, error.position, error.reason);
  return kr::autorelease(tree);
}

// ------------------------------------------------------------ commands

int check(const std::vector<std::string> &files) {
  int status = 0;
  for (const std::string &file : files) {
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    if (!read_text_tree(file)) status = 1;
    kr::release(pool);
  }
  return status;
}

int print(const std::string &file) {
  id tree = read_text_tree(file);
  return tree && write_text_form("-", tree) ? 0 : 1;
}

int serialize(const std::string &file, const std::string &out) {
  id tree = read_text_tree(file);
  if (!tree) return 1;
  id data = kr::serializePList_(KR_CLASS(KRSerializer), tree);
  if (write_output(out, kr::bytes(data), kr::length(data))) return 0;
  fprintf(stderr, "ondrel-plist: %s: cannot write\n", out.c_str());
  return 1;
}

// The text of an exception's reason for a message line.
std::string reason_of(id exception) {
  id reason = kr::exceptionReason(exception);
  return reason ? std::string(kr::cString(reason), kr::cStringLength(reason)) : "unknown error";
}

int deserialize(const std::string &file, const std::string &out) {
  std::string bytes, reason;
  if (!read_input(file, bytes, reason)) {
    fprintf(stderr, "%s: %s\n", name_of(file).c_str(), reason.c_str());
    return 1;
  }
  id tree = nil;
  KR_DURING
    id data = kr::dataWithBytes_length_(KR_CLASS(KRData), bytes.data(), unsigned(bytes.size()));
    tree = kr::deserializePListFromData_mutableContainers_(KR_CLASS(KRDeserializer), data, NO);
    if (!tree) reason = "no property list (a nil element)";
  KR_HANDLER
    reason = reason_of(localException);
  KR_ENDHANDLER
  if (!tree) {
    fprintf(stderr, "%s: %s\n", name_of(file).c_str(), reason.c_str());
    return 1;
  }
  return write_text_form(out, tree) ? 0 : 1;
}

// A strings file through the grammar-driven parser; its parse errors are
// logged by the library and end in one line of ours.
int strings(const std::string &file) {
  std::string bytes, reason;
  if (!read_input(file, bytes, reason)) {
    fprintf(stderr, "%s: %s\n", name_of(file).c_str(), reason.c_str());
    return 1;
  }
  id table = nil;
  KR_DURING
    id text = KRStringWithCStringLength(bytes.data(), unsigned(bytes.size()));
    table = kr::propertyListFromStringsFileFormat(text);
  KR_HANDLER
    reason = reason_of(localException);
  KR_ENDHANDLER
  if (!table) {
    fprintf(stderr, "%s: %s\n", name_of(file).c_str(), reason.c_str());
    return 1;
  }
  return write_text_form("-", table) ? 0 : 1;
}

struct Command {
  const char *name;
  int minArguments, maxArguments;  // after the command name; -1: no limit
  std::function<int(const std::vector<std::string> &)> run;
};

const Command kCommands[] = {
    {"check", 1, -1, [](const std::vector<std::string> &a) { return check(a); }},
    {"print", 1, 1, [](const std::vector<std::string> &a) { return print(a[0]); }},
    {"serialize", 2, 2, [](const std::vector<std::string> &a) { return serialize(a[0], a[1]); }},
    {"strings", 1, 1, [](const std::vector<std::string> &a) { return strings(a[0]); }},
    {"deserialize", 2, 2, [](const std::vector<std::string> &a) { return deserialize(a[0], a[1]); }},
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  std::string name = argv[1];
  std::vector<std::string> arguments(argv + 2, argv + argc);
  for (const Command &c : kCommands) {
    if (name != c.name) continue;
    int n = int(arguments.size());
    for (const std::string &a : arguments)
      if (a.size() > 1 && a[0] == '-') return usage();  // no options; "-" alone is a stream
    if (n < c.minArguments || (c.maxArguments >= 0 && n > c.maxArguments)) return usage();
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    int status = c.run(arguments);
    kr::release(pool);
    return status;
  }
  return usage();
}
