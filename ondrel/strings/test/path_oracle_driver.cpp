// Answers path operations for the POSIX agreement check: each input line is
// "operation<TAB>path[<TAB>argument]", each output line the result ("<nil>"
// for nil).
#include <iostream>
#include <string>

#include "ondrel/Ondrel.h"

namespace {

// Only join uses the argument, though main builds one for each line. An operation that matches no
// name gives a text of its own, so it stays apart from a path function that answered nil.
id answer(const std::string &op, id path, id argument) {
  if (op == "last") return kr::lastPathComponent(path);
  if (op == "parent") return kr::stringByDeletingLastPathComponent(path);
  if (op == "join") return kr::stringByAppendingPathComponent_(path, argument);
  if (op == "expand") return kr::stringByExpandingTildeInPath(path);
  if (op == "standardize") return kr::stringByStandardizingPath(path);
  if (op == "resolve") return kr::stringByResolvingSymlinksInPath(path);
  return KRSTR("<unknown operation>");
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    // One pool serves one line, so result must be printed before the pool is released.
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    // Without a tab, tab + 1 wraps to 0, so op and path both become the whole line. A missing
    // second tab gives an empty argument.
    size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
    std::string op = line.substr(0, tab);
    std::string path = line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1);
    std::string argument = tab2 == std::string::npos ? "" : line.substr(tab2 + 1);
    id result = answer(op, KRStringWithCString(path.c_str()), KRStringWithCString(argument.c_str()));
    std::cout << (result ? kr::cString(result) : "<nil>") << '\n';
    kr::release(pool);
  }
  return 0;
}
