// Trees for the property-list tests and tools: an unambiguous picture of a
// tree (kinds included), small builders, and a seeded generator of random
// trees.
#pragma once
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "ondrel/Ondrel.h"

namespace plisttest {

inline id S(const std::string &s) { return KRStringWithCStringLength(s.data(), unsigned(s.size())); }
inline id U(const std::u16string &s) {
  return KRStringWithCharacters(reinterpret_cast<const unichar *>(s.data()), unsigned(s.size()));
}
inline id array_of(const std::vector<id> &items) {
  return kr::autorelease(
      kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRArray)), items.data(), unsigned(items.size())));
}
inline id dictionary_of(const std::vector<std::pair<id, id>> &pairs) {
  id d = kr::dictionary(KR_CLASS(KRMutableDictionary));
  for (auto &p : pairs) kr::setObject_forKey_(d, p.second, p.first);
  return d;
}

// Strings as "..." with characters above 0x7E and controls as \u{hex};
// data as <hex>; arrays as [a, b]; dictionaries as {k: v, ...} in sorted key
// order. A string key of a dictionary is shown like any string.
inline std::string shape(id object) {
  char buffer[16];
  if (!object) return "nil";
  if (kr::isKindOfClass_(object, KR_CLASS(KRString))) {
    std::string out = "\"";
    for (unsigned i = 0, n = kr::length(object); i < n; i++) {
      unichar c = kr::characterAtIndex_(object, i);
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        out.push_back(char(c));
      } else {
        snprintf(buffer, sizeof buffer, "\\u{%x}", unsigned(c));
        out += buffer;
      }
    }
    return out + "\"";
  }
  if (kr::isKindOfClass_(object, KR_CLASS(KRData))) {
    std::string out = "<";
    const unsigned char *b = static_cast<const unsigned char *>(kr::bytes(object));
    for (unsigned i = 0, n = kr::length(object); i < n; i++) {
      snprintf(buffer, sizeof buffer, "%02x", b[i]);
      out += buffer;
    }
    return out + ">";
  }
  if (kr::isKindOfClass_(object, KR_CLASS(KRArray))) {
    std::string out = "[";
    for (unsigned i = 0, n = kr::count(object); i < n; i++) out += (i ? ", " : "") + shape(kr::objectAtIndex_(object, i));
    return out + "]";
  }
  if (kr::isKindOfClass_(object, KR_CLASS(KRDictionary))) {
    id keys = kr::sortedArrayUsingSelector_(kr::allKeys(object), KR_SEL("compare:"));
    std::string out = "{";
    for (unsigned i = 0, n = kr::count(keys); i < n; i++) {
      id key = kr::objectAtIndex_(keys, i);
      out += (i ? ", " : "") + shape(key) + ": " + shape(kr::objectForKey_(object, key));
    }
    return out + "}";
  }
  id d = kr::description(object);
  return "?" + std::string(kr::cString(d), kr::cStringLength(d));
}

// Random trees of strings, data, arrays and dictionaries: strings mix plain
// words, text that needs quotes, escapes, controls, KORVANOS letters, other
// Unicode, the empty string and text that opens a comment.
class TreeGenerator {
 public:
  explicit TreeGenerator(unsigned seed) : random_(seed) {}

  id tree(int depth) {
    switch (pick(depth > 0 ? 4 : 2)) {
      case 0: return string();
      case 1: return data();
      case 2: {
        std::vector<id> items;
        for (int i = pick(6); i > 0; i--) items.push_back(tree(depth - 1));
        return array_of(items);
      }
      default: {
        std::vector<std::pair<id, id>> pairs;
        for (int i = pick(6); i > 0; i--) pairs.push_back({string(), tree(depth - 1)});
        return dictionary_of(pairs);
      }
    }
  }

  id string() {
    static const char16_t *const pieces[] = {u"abc", u"x", u"12", u"3.5", u"a/b", u"$_.", u"//", u"/*", u"*/",
                                             u" ", u"\"", u"\\", u":", u"-", u"=", u";", u",", u"(", u"{", u"<",
                                             u"\t", u"\n", u"\r", u"\x07", u"\x7f", u"\u00e9", u"\u00fc",
                                             u"\u20ac", u"\u4e00", u"\U0001F600"};
    std::u16string s;
    for (int i = pick(5); i > 0; i--) s += pieces[pick(sizeof pieces / sizeof *pieces)];
    if (pick(20) == 0) s.push_back(u'\0');
    return U(s);
  }

  id data() {
    std::string bytes;
    for (int i = pick(12); i > 0; i--) bytes.push_back(char(pick(256)));
    return kr::dataWithBytes_length_(KR_CLASS(KRData), bytes.data(), unsigned(bytes.size()));
  }

  int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random_)); }

 private:
  std::mt19937 random_;
};

}  // namespace plisttest
