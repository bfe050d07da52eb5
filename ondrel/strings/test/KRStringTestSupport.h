// Helpers of the string tests: a pool per test, strings from UTF-16
// literals, and the characters or raised reason of an operation.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ondrel/Ondrel.h"

namespace strtest {

class InPool : public ::testing::Test {
 protected:
  void SetUp() override { pool = kr::new_(KR_CLASS(KRAutoreleasePool)); }
  void TearDown() override { kr::release(pool); }
  id pool = nil;
};

inline id U(const std::u16string &s) {
  return KRStringWithCharacters(reinterpret_cast<const unichar *>(s.data()), unsigned(s.size()));
}
inline id C(const char *s) { return KRStringWithCString(s); }

inline std::u16string chars(id s) {
  std::u16string out(kr::length(s), u'\0');
  if (!out.empty()) kr::getCharacters_range_(s, reinterpret_cast<unichar *>(out.data()), KRMakeRange(0, unsigned(out.size())));
  return out;
}
inline std::string text(id s) {
  std::u16string c = chars(s);
  std::string out;
  for (char16_t u : c) out.push_back(u < 0x80 ? char(u) : '?');
  return out;
}

// The reason of the exception the work raises ("" when none), and its name.
inline std::string raised(const std::function<void()> &work, std::string *name = nullptr) {
  std::string reason;
  KR_DURING
    work();
  KR_HANDLER
    reason = text(kr::exceptionReason(localException));
    if (name) *name = text(kr::exceptionName(localException));
  KR_ENDHANDLER
  return reason;
}

inline const char *class_name(id s) { return object_getClassName(s); }

// An autoreleased string of n copies of c that supplies only the two
// primitives, so n may be far more than memory could hold.
id repeated(unichar c, unsigned n);

}  // namespace strtest
