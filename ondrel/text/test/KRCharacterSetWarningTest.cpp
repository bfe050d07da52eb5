// Without set files the loading warning is logged once per process, however
// many sets fail; this program is that one process.
#include "KRCharacterSetTestSupport.h"

using namespace settest;

namespace {

class LoadingWarning : public InPool {};

TEST_F(LoadingWarning, IsLoggedOnceForEverySetThatFails) {
  std::string log = logged([] {
    EXPECT_EQ(kr::characterSetWithName_(KR_CLASS(KRConcreteMutableCharacterSet), S("letterCharacterSet")), nil);
    for (int offset = 0; offset < KRStandardCharacterSetCount; offset++) {
      EXPECT_FALSE(kr::characterIsMember_(standard_set(offset), unichar(0x4E00)));
      EXPECT_FALSE(kr::characterIsMember_(standard_set(offset), unichar(0x100)));
    }
  });
  EXPECT_EQ(count_of(log, "Unable to load extended character set(s); using builtin.\n"), 1u) << log;
  EXPECT_EQ(count_of(log, "\n"), 1u) << log;
}

}  // namespace
