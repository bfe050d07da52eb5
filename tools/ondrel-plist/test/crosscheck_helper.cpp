// The library's side of the cross-check with the independent reader:
//   table            the 256 characters of the KORVANOS bytes, one line
//   trees SEED N     N random trees: their text form (hex of the bytes) and
//                    the tree as JSON, one JSON object a line
//   read             for every line of hex on standard input, the tree the
//                    fast reader makes of those bytes as JSON, or null
// Trees in JSON: a string is {"s": [code units]}, data {"d": "hex"}, an
// array a list, a dictionary {"k": [[key, value], ...]} sorted by the code
// units of the keys.
#include <stdio.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "ondrel/data/test/KRPropertyListTrees.h"

namespace {

std::string hex_of(const unsigned char *b, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; i++) out += {digits[b[i] >> 4], digits[b[i] & 15]};
  return out;
}

std::vector<unichar> units_of(id s) {
  std::vector<unichar> u(kr::length(s));
  if (!u.empty()) kr::getCharacters_(s, u.data());
  return u;
}

std::string json_of_units(const std::vector<unichar> &u) {
  std::string out = "{\"s\": [";
  for (size_t i = 0; i < u.size(); i++) out += (i ? "," : "") + std::to_string(u[i]);
  return out + "]}";
}

std::string json_tree(id t) {
  if (kr::isKindOfClass_(t, KR_CLASS(KRString))) return json_of_units(units_of(t));
  if (kr::isKindOfClass_(t, KR_CLASS(KRData)))
    return "{\"d\": \"" + hex_of(static_cast<const unsigned char *>(kr::bytes(t)), kr::length(t)) + "\"}";
  if (kr::isKindOfClass_(t, KR_CLASS(KRArray))) {
    std::string out = "[";
    for (unsigned i = 0, n = kr::count(t); i < n; i++) out += (i ? ", " : "") + json_tree(kr::objectAtIndex_(t, i));
    return out + "]";
  }
  std::vector<std::pair<std::vector<unichar>, id>> pairs;
  id e = kr::keyEnumerator(t);
  while (id key = kr::nextObject(e)) pairs.push_back({units_of(key), kr::objectForKey_(t, key)});
  std::sort(pairs.begin(), pairs.end(), [](auto &a, auto &b) { return a.first < b.first; });
  std::string out = "{\"k\": [";
  for (size_t i = 0; i < pairs.size(); i++)
    out += (i ? ", " : "") + ("[" + json_of_units(pairs[i].first) + ", " + json_tree(pairs[i].second) + "]");
  return out + "]}";
}

std::string bytes_of_hex(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "table") {
    for (int b = 0; b < 256; b++) printf("%s%u", b ? " " : "", unsigned(KRKORVANOSToPrecompUnicode(b)));
    printf("\n");
  } else if (mode == "trees" && argc == 4) {
    plisttest::TreeGenerator generate(unsigned(std::stoul(argv[2])));
    for (int i = 0, n = std::stoi(argv[3]); i < n; i++) {
      id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
      id tree = generate.tree(4);
      id text = kr::stringRepresentation(tree);
      printf("{\"text\": \"%s\", \"tree\": %s}\n",
             hex_of(reinterpret_cast<const unsigned char *>(kr::cString(text)), kr::cStringLength(text)).c_str(),
             json_tree(tree).c_str());
      kr::release(inner);
    }
  } else if (mode == "read") {
    std::string line;
    while (std::getline(std::cin, line)) {
      id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
      std::string bytes = bytes_of_hex(line);
      id tree = kr::autorelease(_KRNewPropertyListFromBytes(bytes.data(), unsigned(bytes.size()), nullptr, nullptr));
      printf("%s\n", tree ? json_tree(tree).c_str() : "null");
      kr::release(inner);
    }
  } else {
    fprintf(stderr, "usage: plist_crosscheck_helper table | trees SEED COUNT | read\n");
    return 2;
  }
  kr::release(pool);
  return 0;
}
