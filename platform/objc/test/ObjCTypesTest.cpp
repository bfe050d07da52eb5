// Reading type strings, well-formed and malformed.
#include <gtest/gtest.h>

#include "platform/objc/ObjCTypes.h"

namespace {

struct SizeCase {
  const char *type;
  unsigned size, align;
  size_t consumed;
};

TEST(TypeStrings, SizeAndAlignmentOfOneType) {
  // Sizes follow i386 rules: pointers take 4 bytes and a double is aligned to 4. In {?=cd} the
  // char is at 0 and the double at 4, which makes 12, and an array of two makes 24. The union (cd)
  // takes its largest member, 8.
  const SizeCase cases[] = {
      {"c", 1, 1, 1},        {"S", 2, 2, 1},          {"i", 4, 4, 1},         {"d", 8, 4, 1},
      {"q", 8, 4, 1},        {"@", 4, 4, 1},          {"r*", 4, 4, 2},        {"^{foo=ii}", 4, 4, 9},
      {"{?=cd}", 12, 4, 6},  {"[3c]", 3, 1, 4},       {"[2{?=cd}]", 24, 4, 9}, {"(cd)", 8, 4, 4},
      {"{a={b=c}i}", 8, 4, 10}, {"v", 0, 0, 1},       {"{empty}", 0, 1, 7},
  };
  for (const SizeCase &c : cases) {
    // No case expects 99, so an output left unwritten fails the comparison.
    unsigned size = 99, align = 99;
    const char *end = _objc_skipType(c.type, &size, &align);
    ASSERT_NE(end, nullptr) << c.type;
    EXPECT_EQ(size, c.size) << c.type;
    EXPECT_EQ(align, c.align) << c.type;
    EXPECT_EQ(size_t(end - c.type), c.consumed) << c.type;
  }
}

TEST(TypeStrings, MalformedTypesAreRefused) {
  const char *bad[] = {"", "{unterminated=ii", "[12", "[x]", "(ci", "^", "r", "{a=[3i}", "b"};
  for (const char *t : bad) EXPECT_EQ(_objc_skipType(t, nullptr, nullptr), nullptr) << t;
  // Two hundred pointer marks before a valid type: well formed, but nested too deeply to be
  // accepted.
  std::string deep(200, '^');
  deep += 'i';
  EXPECT_EQ(_objc_skipType(deep.c_str(), nullptr, nullptr), nullptr) << "nesting is bounded";
}

TEST(TypeStrings, MethodTypes) {
  const char *types[8];
  int offsets[8];
  unsigned frame = 0;
  // The count includes the receiver and the selector, and the result type is not counted.
  EXPECT_EQ(_objc_parseMethodTypes("c12@0:4@8", &frame, types, offsets, 8), 3);
  EXPECT_EQ(frame, 12u);
  EXPECT_EQ(offsets[2], 8);
  EXPECT_EQ(*types[1], ':');
  // Null outputs with room for 0 entries are allowed; the arguments are still counted.
  EXPECT_EQ(_objc_parseMethodTypes("v8@0:4", nullptr, nullptr, nullptr, 0), 2);
  EXPECT_EQ(_objc_parseMethodTypes("{broken", nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(_objc_parseMethodTypes("v12@0:4{x=i", nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(_objc_parseMethodTypes(nullptr, nullptr, nullptr, nullptr, 0), -1);
}

}  // namespace
