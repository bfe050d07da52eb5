// Shared pieces of the table and set tests: keys whose hash and equality a
// test chooses, a log of what happens to them, and a fixture that runs each
// test inside its own autorelease pool.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ondrel/Ondrel.h"

// Equal when their values are equal; -hash is `hashValue`. -description is
// "k<value>", and retain, release and dealloc are logged with the tag.
struct TKey : KRObject {
  int value;
  unsigned hashValue;
  int tag;
};
KR_DECLARE_CLASS(TKey);

namespace ttables {
// "retain T", "release T", "dealloc T", "copy T" with the key's tag.
std::vector<std::string> &log();
// A new key (retain count 1, owned by the caller).
id key(int value, int tag, unsigned hash);
inline id key(int value, int tag) { return key(value, tag, unsigned(value)); }
inline void *ptr(unsigned v) { return reinterpret_cast<void *>(uintptr_t(v)); }
inline std::string text(id s) { return kr::cString(s); }
}  // namespace ttables

class InTablePool : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    ttables::log().clear();
  }
  void TearDown() override { kr::release(pool); }
  id pool = nil;
};
