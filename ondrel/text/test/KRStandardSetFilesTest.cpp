// The standard sets with the committed set files: every set loads, keeps
// the form it is meant to have, answers as its bitmap says, and agrees with
// the built-in Latin-1 members. With KR_SET_MEMBERSHIP_DIR set, each set's
// membership of every code unit is written there as a bitmap, for the
// check against the Unicode data.
#include <stdlib.h>

#include <fstream>

#include "KRCharacterSetTestSupport.h"

using namespace settest;

namespace {

class StandardSetFiles : public InPool {};

TEST_F(StandardSetFiles, EverySetLoadsAndAgreesWithItsBitmapAndTheBuiltInMembers) {
  const char *dump = getenv("KR_SET_MEMBERSHIP_DIR");
  std::string log = logged([&] {
    for (int offset = 0; offset < KRStandardCharacterSetCount; offset++) {
      const char *name = _KRStandardCharacterSetName(offset);
      id set = standard_set(offset);
      std::bitset<65536> members = members_of(set);
      EXPECT_EQ(bitmap_members(set), members) << name;
      for (unsigned c = 0; c <= 0xFF; c++)
        EXPECT_EQ(members[c], bool(_KRBuiltinCharacterIsMember(offset, unichar(c)))) << name << " " << c;
      EXPECT_EQ(members[0xFFFF], offset == KRIllegalCharacterSetOffset) << name;
      id loaded = static_cast<KRBuiltinCharacterSet *>(set)->expandedset;
      ASSERT_NE(loaded, set) << name << " did not load";
      EXPECT_EQ(bool(kr::isCompact(loaded)), offset <= KRDecimalDigitCharacterSetOffset) << name;
      EXPECT_EQ(kr::retainCount(loaded), 4294967295u);
      if (dump) {
        std::string bits(8192, '\0');
        for (unsigned c = 0; c < 65536; c++)
          if (members[c]) bits[c >> 3] = char(bits[c >> 3] | (1 << (c & 7)));
        std::ofstream(std::string(dump) + "/" + name, std::ios::binary) << bits;
      }
    }
  });
  EXPECT_EQ(log, "");
  // A few characters that the Unicode data decides.
  EXPECT_TRUE(kr::characterIsMember_(kr::letterCharacterSet(KR_CLASS(KRCharacterSet)), unichar(0x4E00)));
  EXPECT_TRUE(kr::characterIsMember_(kr::nonBaseCharacterSet(KR_CLASS(KRCharacterSet)), unichar(0x0301)));
  EXPECT_TRUE(kr::characterIsMember_(kr::decimalDigitCharacterSet(KR_CLASS(KRCharacterSet)), unichar(0x0663)));
  EXPECT_TRUE(kr::characterIsMember_(kr::whitespaceCharacterSet(KR_CLASS(KRCharacterSet)), unichar(0x3000)));
  EXPECT_FALSE(kr::characterIsMember_(kr::whitespaceCharacterSet(KR_CLASS(KRCharacterSet)), unichar(0x2028)));
  EXPECT_TRUE(kr::characterIsMember_(kr::whitespaceAndNewlineCharacterSet(KR_CLASS(KRCharacterSet)), unichar(0x2028)));
  EXPECT_TRUE(kr::characterIsMember_(kr::uppercaseLetterCharacterSet(KR_CLASS(KRCharacterSet)), unichar(0x0391)));
  EXPECT_TRUE(kr::characterIsMember_(kr::lowercaseLetterCharacterSet(KR_CLASS(KRCharacterSet)), unichar(0x03B1)));
  EXPECT_TRUE(kr::characterIsMember_(kr::illegalCharacterSet(KR_CLASS(KRCharacterSet)), unichar(0x0378)));
  EXPECT_FALSE(kr::characterIsMember_(kr::illegalCharacterSet(KR_CLASS(KRCharacterSet)), unichar(0xD800)));
}

// Every member of the decomposable set has an entry in the decomposition
// table, which decomposes it without error.
TEST_F(StandardSetFiles, DecomposableMembersAllDecompose) {
  id decomposable = kr::decomposableCharacterSet(KR_CLASS(KRCharacterSet));
  unsigned members = 0;
  for (unsigned c = 0; c < 65536; c++) {
    if (!kr::characterIsMember_(decomposable, unichar(c))) continue;
    members++;
    unichar out[KRMaximumDecompositionLength];
    EXPECT_GT(KRDecomposeCharacter(unichar(c), out), 0u) << c;
  }
  EXPECT_GT(members, 1000u);
}

}  // namespace
