// Helpers of the collection tests: a pool per test, short ways to make
// strings and arrays, and the reason an operation raises.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ondrel/Ondrel.h"

namespace coltest {

class InPool : public ::testing::Test {
 protected:
  void SetUp() override { pool = kr::new_(KR_CLASS(KRAutoreleasePool)); }
  void TearDown() override { kr::release(pool); }
  id pool = nil;
};

inline id S(const char *text) { return KRStringWithCString(text); }
// The C string of `s`; UTF-8 when the C-string encoding cannot hold it
// (a reason that quotes such a string, say), so no text reads as empty.
inline std::string text(id s) {
  const char *c = kr::cString(s);
  if ((c && *c) || kr::length(s) == 0) return c ? c : "";
  id utf8 = kr::dataUsingEncoding_(s, KRUTFStringEncoding);
  return std::string(static_cast<const char *>(kr::bytes(utf8)), kr::length(utf8));
}

// An autoreleased array (of class `cls`) holding strings made from `items`.
inline id strings(std::initializer_list<const char *> items, Class cls = KR_CLASS(KRArray)) {
  std::vector<id> objects;
  for (const char *i : items) objects.push_back(S(i));
  return kr::autorelease(kr::initWithObjects_count_(kr::alloc(cls), objects.data(), unsigned(objects.size())));
}

// The texts of an array's elements, in index order.
inline std::vector<std::string> texts(id array) {
  std::vector<std::string> out;
  for (unsigned i = 0, n = kr::count(array); i < n; i++) out.push_back(text(kr::objectAtIndex_(array, i)));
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

inline std::string class_name(id object) { return object_getClassName(object); }

}  // namespace coltest
