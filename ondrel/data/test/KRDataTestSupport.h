// Helpers of the data tests: those of the collection tests, data from byte
// strings and the data of a platform error.
#pragma once
#include "../../collections/test/KRCollectionTestSupport.h"

namespace datatest {

// The pool fixture, S(), text() and raised() of the collection tests.
using coltest::InPool;
using coltest::raised;
using coltest::S;
using coltest::text;

inline id D(const std::string &bytes) {
  return kr::dataWithBytes_length_(KR_CLASS(KRData), bytes.data(), unsigned(bytes.size()));
}
inline id M(const std::string &bytes) {
  return kr::dataWithBytes_length_(KR_CLASS(KRMutableData), bytes.data(), unsigned(bytes.size()));
}
inline std::string bytes_of(id data) {
  return std::string(static_cast<const char *>(kr::bytes(data)), kr::length(data));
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
