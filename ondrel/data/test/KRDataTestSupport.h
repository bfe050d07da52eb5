// Helpers of the data tests: a pool per test, data from byte strings, the
// reason of a raised exception and the datum of a platform error.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ondrel/Ondrel.h"

namespace datatest {

class InPool : public ::testing::Test {
 protected:
  void SetUp() override { pool = kr::new_(KR_CLASS(KRAutoreleasePool)); }
  void TearDown() override { kr::release(pool); }
  id pool = nil;
};

inline id D(const std::string &bytes) {
  return kr::dataWithBytes_length_(KR_CLASS(KRData), bytes.data(), unsigned(bytes.size()));
}
inline id M(const std::string &bytes) {
  return kr::dataWithBytes_length_(KR_CLASS(KRMutableData), bytes.data(), unsigned(bytes.size()));
}
inline std::string bytes_of(id data) {
  return std::string(static_cast<const char *>(kr::bytes(data)), kr::length(data));
}
// The characters of a string made of ASCII text.
inline std::string text(id s) {
  std::string out;
  for (unsigned i = 0, n = kr::length(s); i < n; i++) out.push_back(char(kr::characterAtIndex_(s, i)));
  return out;
}
inline id S(const char *s) { return KRStringWithCString(s); }

// The reason of the exception the work raises ("" when none), and its name.
inline std::string raised(const std::function<void()> &work, std::string *name = nullptr) {
  std::string reason;
  KR_DURING
    work();
  KR_HANDLER
    reason = localException ? text(kr::exceptionReason(localException)) : "(no exception)";
    if (name && localException) *name = text(kr::exceptionName(localException));
  KR_ENDHANDLER
  return reason;
}

// A platform error raised by the work: its code, the operation it names
// and the error number; code 0 when nothing was raised.
struct PlatformError {
  int code = 0;
  std::string operation;
  int error = 0;
};
inline PlatformError platform_error(const std::function<void()> &work) {
  PlatformError e;
  KRHandler h;
  try {
    KXHandlerScope scope(&h);
    work();
  } catch (const KXRaiseToken &t) {
    if (t.handler != &h) throw;
    e.code = h.code;
    if (h.data1 && h.code == KRPosixFileDescriptorErrorCode) e.operation = text(static_cast<id>(const_cast<void *>(h.data1)));
    e.error = int(intptr_t(h.data2));
  }
  return e;
}

}  // namespace datatest
