// Character sets without set files: the set classes and their forms, the
// built-in Latin-1 members of the standard sets, set algebra, bitmaps,
// dumps, and set dictionaries and set files that must not be trusted.
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "KRCharacterSetTestSupport.h"

using namespace settest;

namespace {

using Runs = std::vector<std::pair<unsigned, unsigned>>;
// Both ends of a run are inclusive. The counter is wider than 16 bits, so a run ending at 0xFFFF
// stops when c reaches 0x10000 instead of wrapping to 0 and looping forever. Bounds must stay at
// or below 0xFFFF, because bitset's operator[] does no range check.
std::bitset<65536> of_runs(const Runs &runs) {
  std::bitset<65536> m;
  for (auto [a, b] : runs)
    for (unsigned c = a; c <= b; c++) m[c] = true;
  return m;
}

// Asking the mutable class gives the general form even for a short string; the immutable class
// would give a listed-character set for up to 16 characters, and as_general could not be used on
// that.
id general_set(const char *chars) {
  return kr::characterSetWithCharactersInString_(KR_CLASS(KRMutableCharacterSet), S(chars));
}
// The cast is unchecked, so pass only sets whose class is KRConcreteMutableCharacterSet. The tests
// use it to look at the fields set and data directly.
KRConcreteMutableCharacterSet *as_general(id set) { return static_cast<KRConcreteMutableCharacterSet *>(set); }

class CharacterSets : public InPool {};

// The first two strings sit on either side of a limit: 16 characters still give the
// listed-character class, 17 give the general one.
TEST_F(CharacterSets, ClassesOfTheClassOperations) {
  EXPECT_STREQ(object_getClassName(kr::characterSetWithCharactersInString_(KR_CLASS(KRCharacterSet),
                                                                           S("abcdefghijklmnop"))),
               "KRImmutableStringCharacterSet");
  EXPECT_STREQ(object_getClassName(kr::characterSetWithCharactersInString_(KR_CLASS(KRCharacterSet),
                                                                           S("abcdefghijklmnopq"))),
               "KRConcreteMutableCharacterSet");
  EXPECT_STREQ(object_getClassName(kr::characterSetWithCharactersInString_(KR_CLASS(KRMutableCharacterSet), S("a"))),
               "KRConcreteMutableCharacterSet");
  EXPECT_STREQ(object_getClassName(kr::characterSetWithRange_(KR_CLASS(KRCharacterSet), KRMakeRange(1, 2))),
               "KRImmutableRangeCharacterSet");
  EXPECT_STREQ(object_getClassName(kr::letterCharacterSet(KR_CLASS(KRCharacterSet))), "KRBuiltinCharacterSet");
  EXPECT_STREQ(object_getClassName(kr::autorelease(kr::init(kr::alloc(KR_CLASS(KRCharacterSet))))),
               "KRConcreteMutableCharacterSet");
  // Duplicates are allowed in both forms, and both find every listed character.
  for (const char *chars : {"aabbcc", "zyxwvutsrqponmlkjihgfedcbaa"}) {
    // "aabbcc" has 6 characters and stays a listed set; the other string has 27 and becomes a
    // general set, so the same checks run over both forms.
    id set = kr::characterSetWithCharactersInString_(KR_CLASS(KRCharacterSet), S(chars));
    for (const char *c = chars; *c; c++) EXPECT_TRUE(kr::characterIsMember_(set, unichar(*c))) << chars;
    EXPECT_FALSE(kr::characterIsMember_(set, unichar('A'))) << chars;
    // U+0000 must not be found, although the C string that listed the characters ends in a zero
    // byte.
    EXPECT_FALSE(kr::characterIsMember_(set, unichar(0))) << chars;
  }
}

TEST_F(CharacterSets, RangeSets) {
  // A range is a start and a length, so the end is exclusive: 0x41 + 26 = 0x5B, which makes 0x5A
  // the last member.
  id upper = kr::characterSetWithRange_(KR_CLASS(KRCharacterSet), KRMakeRange(0x41, 26));
  EXPECT_EQ(members_of(upper), of_runs({{0x41, 0x5A}}));
  EXPECT_FALSE(kr::characterIsMember_(upper, unichar(0x5B)));
  EXPECT_EQ(bitmap_members(upper), of_runs({{0x41, 0x5A}}));
  // 16-bit bounds cannot hold an end beyond U+FFFF: such ranges, and those
  // whose end does not fit in 32 bits, hold the characters up to U+FFFF.
  struct Case {
    // The sums show why each case is hard. 0xFF00 + 0x100 is 0x10000, which is 0 in 16 bits.
    // 0xFFF0 + 0xFFFFFFF0 wraps in 32 bits to 0xFFE0, below its own start. 0xFFFFFFF0 + 0x20 wraps
    // to 0x10, yet the range starts beyond U+FFFF and so must hold nothing, not U+0000 to U+000F.
    KRRange range;
    Runs members;
  } cases[] = {
      {{0xFF00, 0x100}, {{0xFF00, 0xFFFF}}},
      {{0xFFF0, 0xFFFFFFF0u}, {{0xFFF0, 0xFFFF}}},
      {{0xFFFFFFF0u, 0x20}, {}},
      {{0x10, 0}, {}},
  };
  for (const Case &c : cases) {
    id set = kr::characterSetWithRange_(KR_CLASS(KRCharacterSet), c.range);
    EXPECT_EQ(members_of(set), of_runs(c.members)) << c.range.location << "+" << c.range.length;
  }
}

TEST_F(CharacterSets, InvertedSets) {
  id white = kr::whitespaceCharacterSet(KR_CLASS(KRCharacterSet));
  id inverted = kr::invertedSet(white);
  EXPECT_STREQ(object_getClassName(inverted), "KRInvertedCharacterSet");
  EXPECT_TRUE(kr::characterIsMember_(inverted, unichar('a')));
  EXPECT_FALSE(kr::characterIsMember_(inverted, unichar(' ')));
  // This compares object pointers: inverting an inverted set hands back the very set it was made
  // from, not a second wrapper around it.
  EXPECT_EQ(kr::invertedSet(inverted), white);
  EXPECT_EQ(bitmap_members(inverted), ~bitmap_members(white));
  // The mutable copy has to carry the inverted membership over, not that of the set underneath.
  id copy = kr::autorelease(kr::mutableCopy(inverted));
  EXPECT_EQ(members_of(copy), members_of(inverted));
  // A general set inverts into a general set of the other members.
  id vowels = general_set("aeiou");
  EXPECT_EQ(members_of(kr::invertedSet(vowels)), ~members_of(vowels));
}

// The built-in members for U+0000 ... U+00FF, and nothing above but
// U+FFFF for the illegal set, since there are no set files here.
TEST_F(CharacterSets, StandardSetsWithoutSetFiles) {
  Runs letters = {{0x41, 0x5A}, {0x5E, 0x5E}, {0x60, 0x7A}, {0xA8, 0xA8}, {0xAF, 0xAF}, {0xB4, 0xB4},
                  {0xB8, 0xB8}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0xFF}};
  // The digits may be appended after the higher letter runs because of_runs only sets bits, so the
  // order of runs has no effect.
  Runs alphanumeric = letters;
  alphanumeric.push_back({0x30, 0x39});
  // The index in this table is the standard set's offset, so the entries must stay in offset
  // order. A missing last entry would still compile and would be taken as an empty set.
  const Runs expected[KRStandardCharacterSetCount] = {
      {{0x00, 0x1F}, {0x7F, 0x9F}},
      {{0x09, 0x09}, {0x20, 0x20}, {0xA0, 0xA0}},
      {{0x09, 0x0A}, {0x20, 0x20}, {0xA0, 0xA0}},
      {{0x30, 0x39}},
      letters,
      {{0x61, 0x7A}, {0xDF, 0xF6}, {0xF8, 0xFF}},
      {{0x41, 0x5A}, {0xC0, 0xD6}, {0xD8, 0xDE}},
      alphanumeric,
      {},
      {{0x5E, 0x60}, {0xA8, 0xA8}, {0xAF, 0xAF}, {0xB4, 0xB5}, {0xB8, 0xB8}, {0xC0, 0xC5}, {0xC7, 0xCF},
       {0xD1, 0xD6}, {0xD8, 0xDD}, {0xE0, 0xE5}, {0xE7, 0xEF}, {0xF1, 0xF6}, {0xF8, 0xFD}, {0xFF, 0xFF}},
      {{0xFFFF, 0xFFFF}},
  };
  for (int offset = 0; offset < KRStandardCharacterSetCount; offset++) {
      id set = standard_set(offset);
      EXPECT_EQ(members_of(set), of_runs(expected[offset])) << _KRStandardCharacterSetName(offset);
      // The bitmap says what the set answers (U+FFFF included).
      EXPECT_EQ(bitmap_members(set), members_of(set)) << _KRStandardCharacterSetName(offset);
      // One bit for each of the 65536 characters makes 8192 bytes, whatever number of members the
      // set has.
      EXPECT_EQ(kr::length(kr::bitmapRepresentation(set)), 8192u);
  }
  id letter = kr::letterCharacterSet(KR_CLASS(KRCharacterSet));
  EXPECT_TRUE(kr::characterIsMember_(letter, unichar(0xE9)));
  EXPECT_FALSE(kr::characterIsMember_(letter, unichar(0x100)));
  // Pointer equality again: a standard set is one shared object, whether it is reached by offset,
  // through the immutable class or through the mutable class.
  EXPECT_EQ(letter, standard_set(KRLetterCharacterSetOffset));
  EXPECT_EQ(letter, kr::letterCharacterSet(KR_CLASS(KRMutableCharacterSet)));
}

TEST_F(CharacterSets, StandardSetsAreNeverFreed) {
  id digits = kr::decimalDigitCharacterSet(KR_CLASS(KRCharacterSet));
  // 4294967295 is the largest 32-bit unsigned value, reported here as a fixed count and not as a
  // number of owners.
  EXPECT_EQ(kr::retainCount(digits), 4294967295u);
  EXPECT_EQ(kr::retain(digits), digits);
  // These releases have no matching retains and would destroy an ordinary object. Here the direct
  // dealloc only leaves a log line, and the set must still answer afterwards.
  std::string log = logged([&] {
    kr::release(digits);
    kr::release(digits);
    kr::dealloc(digits);
  });
  EXPECT_NE(log.find("*** dealloc called for KRBuiltinCharacterSet"), std::string::npos) << log;
  EXPECT_TRUE(kr::characterIsMember_(digits, unichar('5')));
  // A mutable copy is a general set of its own.
  id copy = kr::autorelease(kr::mutableCopy(digits));
  EXPECT_STREQ(object_getClassName(copy), "KRConcreteMutableCharacterSet");
  // One addition and one removal, each checked on both objects, show that the copy shares no
  // storage with the standard set that the rest of the process uses.
  kr::addCharactersInString_(copy, S("x"));
  kr::removeCharactersInString_(copy, S("5"));
  EXPECT_TRUE(kr::characterIsMember_(copy, unichar('x')));
  EXPECT_FALSE(kr::characterIsMember_(copy, unichar('5')));
  EXPECT_FALSE(kr::characterIsMember_(digits, unichar('x')));
  EXPECT_TRUE(kr::characterIsMember_(digits, unichar('5')));
}

TEST_F(CharacterSets, OffsetsOutsideTheElevenRaise) {
  std::string name, reason;
  // Valid offsets run from 0 to 10, so 11 is the first one too high. The exception is caught
  // inside the logging lambda, so that both the log text and the reason are still there to be
  // compared.
  std::string log = logged([&] { reason = raised([] { standard_set(11); }, &name); });
  EXPECT_EQ(name, "KRInvalidArgumentException");
  EXPECT_EQ(reason, "KRBuiltinCharacterSet _setWithOffset:: Illegal operation on this class or instance");
  EXPECT_NE(log.find("KRExpandedBuiltinCharacterSet: illegal offset 11 encountered.\n"), std::string::npos);
  // The other side of the limit: a negative offset must raise as well and not index in front of
  // the first set.
  EXPECT_NE(raised([] { kr::expandSetWithOffset_(standard_set(0), -1); }), "");
}

TEST_F(CharacterSets, AbstractPrimitivesLogAndFail) {
  // This class can be instantiated but has no characterIsMember: of its own, so the call ends in
  // the abstract method, which logs the receiver's class and then raises.
  id abstract = kr::autorelease(kr::init(kr::alloc(KR_CLASS(KRExpandedBuiltinCharacterSet))));
  std::string reason;
  std::string log = logged([&] { reason = raised([&] { kr::characterIsMember_(abstract, unichar('a')); }); });
  EXPECT_NE(log.find("Class KRExpandedBuiltinCharacterSet does not implement abstract method characterIsMember:."),
            std::string::npos)
      << log;
  EXPECT_NE(reason.find("characterIsMember:"), std::string::npos) << reason;
}

// The compact form: linear search up to 15 singles, binary search beyond.
TEST_F(CharacterSets, CompactSetsFindEverySingle) {
  // 15 is the last count searched linearly and 16 the first searched by halving; 1 and 40 lie well
  // inside the two ways.
  for (unsigned count : {1u, 15u, 16u, 40u}) {
    id set = kr::autorelease(kr::init(kr::alloc(KR_CLASS(KRMutableCharacterSet))));
    std::bitset<65536> expected;
    for (unsigned i = 0; i < count; i++) {
      // The gaps keep the characters from joining into ranges, which the nsingles check needs. The
      // largest is 0x100 + 39 * 1500 = 58756, still below 65536.
      unsigned c = 0x100 + i * 1500;  // spread over many blocks
      kr::addCharactersInRange_(set, KRMakeRange(c, 1));
      expected[c] = true;
    }
    kr::makeCharacterSetCompact(set);
    ASSERT_TRUE(kr::isCompact(set));
    EXPECT_EQ(as_general(set)->set->nsingles, int(count));
    EXPECT_EQ(members_of(set), expected) << count;
  }
}

// Past 15 ranges they are searched by halving; both ways find every member.
TEST_F(CharacterSets, CompactSetsFindEveryRange) {
  for (unsigned count : {15u, 16u, 40u}) {
    id set = kr::autorelease(kr::init(kr::alloc(KR_CLASS(KRMutableCharacterSet))));
    Runs runs;
    // A run has at least two characters (i = 0 gives 100 to 101), so it is never stored as a
    // single. It is also too short to reach the next start 1600 further on: i = 39 gives 62500 to
    // 62544, below the last range at 0xFFF0.
    for (unsigned i = 0; i < count; i++) runs.push_back({i * 1600 + 100, i * 1600 + 101 + (i * 37) % 700});
    runs.push_back({0xFFF0, 0xFFFF});
    // Turns inclusive bounds into a length: 0xFFF0 to 0xFFFF becomes 0xFFFF - 0xFFF0 + 1 = 16.
    for (auto [a, b] : runs) kr::addCharactersInRange_(set, KRMakeRange(a, b - a + 1));
    kr::makeCharacterSetCompact(set);
    EXPECT_EQ(as_general(set)->set->nranges, int(count + 1));
    EXPECT_EQ(members_of(set), of_runs(runs)) << count;
  }
}

TEST_F(CharacterSets, RecordsFromBitmaps) {
  unsigned char bits[8192] = {};
  // Character c is bit c & 7, counted from the lowest, of byte c >> 3. For 0x61 below that is bit
  // 1 of byte 12.
  for (unsigned c = 0x41; c <= 0x5A; c++) bits[c >> 3] |= 1 << (c & 7);
  bits[0x61 >> 3] |= 1 << (0x61 & 7);
  KRSetStruct *s = KRMakeSetStructFromBitmap(bits);
  EXPECT_EQ(s->type, 1);
  EXPECT_EQ(s->nsingles, 1);
  EXPECT_EQ(s->nranges, 1);
  EXPECT_EQ(s->singmin, 0x61);
  EXPECT_EQ(s->singmax, 0x61);
  // The members array holds the singles first and then a first and last character for each range,
  // so the ranges begin at index nsingles.
  EXPECT_EQ(s->members[0], 0x61);
  EXPECT_EQ(s->members[1], 0x41);
  EXPECT_EQ(s->members[2], 0x5A);
  EXPECT_EQ(s->blocks[0], 1u);
  // 40 bytes of fixed fields, 4 for the one single and 8 for the two bounds of the one range, 52
  // in total.
  EXPECT_EQ(KRSetStructSize(s), 40u + 4 + 8);
  unsigned char *back = KRMakeSetBitmapFromSet(s);
  EXPECT_EQ(memcmp(back, bits, 8192), 0);
  KRSetStruct *copy = KRCopySetStructFromZone(s, nullptr);
  EXPECT_EQ(memcmp(copy, s, KRSetStructSize(s)), 0);
  // Records and bitmaps are zone memory, not objects: the autorelease pool does not reach them, so
  // the caller frees each one.
  KRZoneFree(KRCharSetZone(), back);
  KRZoneFree(KRCharSetZone(), copy);
  KRZoneFree(KRCharSetZone(), s);
  KRSetStruct *empty = KRNewEmptySet();
  EXPECT_EQ(empty->type, 1);
  EXPECT_EQ(empty->nsingles + empty->nranges, 0);
  // With the minimum above the maximum, no character satisfies singmin <= c <= singmax, so an
  // empty record needs no special case in such a test.
  EXPECT_EQ(empty->singmin, 0xFFFF);
  EXPECT_EQ(empty->singmax, 0);
  KRZoneFree(KRCharSetZone(), empty);
}

TEST_F(CharacterSets, MutationsOfRanges) {
  id set = kr::autorelease(kr::init(kr::alloc(KR_CLASS(KRMutableCharacterSet))));
  kr::addCharactersInRange_(set, KRMakeRange(0x20, 0));
  EXPECT_TRUE(kr::isCompact(set)) << "an empty range prepares nothing";
  kr::addCharactersInRange_(set, KRMakeRange(0xFF00, 0x100));
  EXPECT_EQ(members_of(set), of_runs({{0xFF00, 0xFFFF}}));
  // 0xFF10 + 0xFFFFFFFF wraps in 32 bits to 0xFF0F, one below the start. The removal must run to
  // U+FFFF all the same, which leaves 0xFF00 to 0xFF0F.
  kr::removeCharactersInRange_(set, KRMakeRange(0xFF10, 0xFFFFFFFFu));
  EXPECT_EQ(members_of(set), of_runs({{0xFF00, 0xFF0F}}));
  kr::invert(set);
  EXPECT_EQ(members_of(set), ~of_runs({{0xFF00, 0xFF0F}}));
}

// A form change never changes membership.
TEST_F(CharacterSets, FormChangesKeepMembership) {
  id set = general_set("the quick brown fox jumps over the lazy dog");
  kr::addCharactersInRange_(set, KRMakeRange(0x3000, 0x500));
  kr::addCharactersInString_(set, S("\xc3\xa9"));
  // Taken before the first change of form; the results after each later step are compared with
  // this one snapshot.
  std::bitset<65536> before = members_of(set);
  kr::makeCharacterSetCompact(set);
  EXPECT_TRUE(kr::isCompact(set));
  EXPECT_EQ(members_of(set), before);
  EXPECT_EQ(bitmap_members(set), before);
  EXPECT_TRUE(kr::isCompact(set)) << "the bitmap leaves the form as it was";
  kr::makeCharacterSetFast(set);
  EXPECT_FALSE(kr::isCompact(set));
  EXPECT_EQ(members_of(set), before);
  // Listed-character sets and their general copies agree too.
  id listed = kr::characterSetWithCharactersInString_(KR_CLASS(KRCharacterSet), S("xyz"));
  id copy = kr::autorelease(kr::mutableCopy(listed));
  EXPECT_EQ(members_of(copy), members_of(listed));
  EXPECT_EQ(bitmap_members(listed), members_of(listed));
}

TEST_F(CharacterSets, UnionAndIntersection) {
  id set = general_set("abc");
  kr::formUnionWithCharacterSet_(set, kr::characterSetWithRange_(KR_CLASS(KRCharacterSet), KRMakeRange('x', 3)));
  EXPECT_EQ(members_of(set), of_runs({{'a', 'c'}, {'x', 'z'}}));
  // From a, b, c, x, y, z only b, c and x are also in the argument; its q must not come in, since
  // an intersection only removes.
  kr::formIntersectionWithCharacterSet_(set, general_set("bcxq"));
  EXPECT_EQ(members_of(set), of_runs({{'b', 'c'}, {'x', 'x'}}));
  // Receiver and argument are the same object here, so the set is read while it is being changed,
  // and it must come out as it was.
  kr::formUnionWithCharacterSet_(set, set);
  EXPECT_EQ(members_of(set), of_runs({{'b', 'c'}, {'x', 'x'}}));
  // An object without a bitmap is asked character by character.
  Class cls = objc_allocateClassPair(objc_getClass("KRObject"), "KRTestOddSet", 0);
  // The unary plus turns the captureless lambda into a plain function pointer, which is what a
  // method implementation has to be.
  class_addMethod(cls, "characterIsMember:", +[](id, SEL, unichar c) -> BOOL { return c >= 'c' && c <= 'x'; });
  objc_registerClassPair(cls);
  id odd = kr::autorelease(kr::init(kr::alloc(cls)));
  EXPECT_FALSE(kr::respondsToSelector_(odd, KR_SEL("bitmapRepresentation")));
  id more = general_set("a");
  kr::formUnionWithCharacterSet_(more, odd);
  EXPECT_EQ(members_of(more), of_runs({{'a', 'a'}, {'c', 'x'}}));
  // The set holds b, c and x at this point; the odd set answers yes from c to x, so only b drops
  // out.
  kr::formIntersectionWithCharacterSet_(set, odd);
  EXPECT_EQ(members_of(set), of_runs({{'c', 'c'}, {'x', 'x'}}));
}

TEST_F(CharacterSets, BitmapRepresentations) {
  std::string bytes(8192, '\0');
  // 0x41 / 8 is byte 8 and 0x41 % 8 is bit 1, so the byte becomes 2.
  bytes[0x41 / 8] = char(1 << (0x41 % 8));
  bytes[8191] = char(0x80);  // U+FFFF
  id data = kr::dataWithBytes_length_(KR_CLASS(KRData), bytes.data(), 8192u);
  id set = kr::characterSetWithBitmapRepresentation_(KR_CLASS(KRCharacterSet), data);
  EXPECT_EQ(members_of(set), of_runs({{0x41, 0x41}, {0xFFFF, 0xFFFF}}));
  // The set hands out the data object it keeps, without building a new one. A mutation makes that
  // object out of date, so the field must be nil after the addition below.
  EXPECT_EQ(kr::bitmapRepresentation(set), as_general(set)->data) << "the data itself until a mutation";
  kr::addCharactersInString_(set, S("B"));
  EXPECT_EQ(as_general(set)->data, nil);
  EXPECT_EQ(members_of(set), of_runs({{0x41, 0x42}, {0xFFFF, 0xFFFF}}));
  EXPECT_EQ(bytes[0x42 / 8] & (1 << (0x42 % 8)), 0) << "the caller's bytes stay as they were";
  // Data shorter than a bitmap holds its first bytes; nothing is read past it.
  for (unsigned length : {0u, 1u, 8191u}) {
    id shortData = kr::dataWithBytes_length_(KR_CLASS(KRData), "\x02", length ? 1u : 0u);
    id part = kr::characterSetWithBitmapRepresentation_(KR_CLASS(KRCharacterSet), shortData);
    EXPECT_EQ(members_of(part), length ? of_runs({{1, 1}}) : of_runs({})) << length;
    // The representation is filled up to full size, so readers can index it with any 16-bit
    // character even when the source data was shorter.
    EXPECT_EQ(kr::length(kr::bitmapRepresentation(part)), 8192u);
  }
  // The digits' bitmap without set files: exactly 0x30 ... 0x39.
  id digits = kr::bitmapRepresentation(kr::decimalDigitCharacterSet(KR_CLASS(KRCharacterSet)));
  std::string expected(8192, '\0');
  // Byte 6 covers 0x30 to 0x37, which are all digits, hence 0xFF. Byte 7 covers 0x38 to 0x3F, of
  // which only the lowest two are digits, hence 0x03.
  expected[6] = char(0xFF);
  expected[7] = char(0x03);
  EXPECT_EQ(std::string(static_cast<const char *>(kr::bytes(digits)), kr::length(digits)), expected);
}

TEST_F(CharacterSets, Dumps) {
  id set = general_set("\x01");
  kr::addCharactersInRange_(set, KRMakeRange(0x100, 3));
  std::string bits = text(kr::dumpBits(set));
  const std::string head = "10 10 translate\n256 256 scale\n256 256 1 [256 0 0 -256 0 256]\n{<\n";
  ASSERT_EQ(bits.substr(0, head.size()), head);
  // Byte 0 holds U+0001: reversed 0x40, complemented 0xBF.
  EXPECT_EQ(bits.substr(head.size(), 4), "BFFF");
  // Byte 32 (U+0100 ... U+0107) holds bits 0-2: reversed 0xE0, complemented 0x1F.
  EXPECT_EQ(bits.substr(head.size() + 64, 3), "\n1F");
  // 8192 bytes give two digits each, and the 256 lines of 32 bytes have 255 newlines between them;
  // the last line runs straight into the trailer.
  EXPECT_EQ(bits.size(), head.size() + 8192 * 2 + 255 + std::string(">} image\nshowpage\n").size());
  EXPECT_EQ(bits.substr(bits.size() - 18), ">} image\nshowpage\n");
  // Each of the two dumps covers one form and gives <NIL> for the other, while dump picks the one
  // that fits. After compaction the roles are swapped.
  EXPECT_EQ(text(kr::dumpSet(set)), "<NIL>");
  EXPECT_EQ(text(kr::dump(set)), bits);

  kr::makeCharacterSetCompact(set);
  EXPECT_EQ(text(kr::dumpBits(set)), "<NIL>");
  id dump = kr::autorelease(kr::dumpSet(set));
  EXPECT_EQ(text(dump),
            "{\n\tnsingles = 1;\n\tnranges = 1;\n\tsingmin = 1;\n\tsingmax = 1;\n\tsingles = ( 1 );\n"
            "\tranges = ( 256, 258 );\n}\n");
  EXPECT_TRUE(kr::isKindOfClass_(dump, KR_CLASS(KRMutableString)));
  EXPECT_EQ(text(kr::dump(set)), text(dump));
  // The dump reads back to the same members.
  KRSetStruct *back = KRMakeSetFromDictionary(kr::propertyList(dump));
  ASSERT_NE(back, nullptr);
  unsigned char *b = KRMakeSetBitmapFromSet(back);
  id again = kr::characterSetWithBitmapRepresentation_(KR_CLASS(KRCharacterSet),
                                                       kr::dataWithBytes_length_(KR_CLASS(KRData), b, 8192u));
  EXPECT_EQ(members_of(again), members_of(set));
  KRZoneFree(KRCharSetZone(), b);
  KRZoneFree(KRCharSetZone(), back);
}

// ---------------------------------------------------------------- set dictionaries

KRSetStruct *record_of(const char *plist) { return KRMakeSetFromDictionary(kr::propertyList(S(plist))); }

TEST_F(CharacterSets, SetDictionariesAreRead) {
  KRSetStruct *s = record_of("{nsingles = 2; nranges = 1; singmin = 5; singmax = 0x30;"
                             " singles = (0x30, \" 5\"); ranges = (0x100, 0x1FF);}");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nsingles, 2);
  // The dictionary lists 0x30 before 5, and 5 as text with a leading space. The record must hold
  // the singles in ascending order, since long lists are searched by halving.
  EXPECT_EQ(s->members[0], 5);
  EXPECT_EQ(s->members[1], 0x30);
  EXPECT_EQ(s->singmin, 5);
  EXPECT_EQ(s->singmax, 0x30);
  EXPECT_EQ(s->members[2], 0x100);
  EXPECT_EQ(s->members[3], 0x1FF);
  EXPECT_EQ(s->blocks[0], 1u) << "the summary bits are made anew";
  KRZoneFree(KRCharSetZone(), s);
  EXPECT_EQ(KRParseIntegerFromString(S("0x1fZ")), 0x1Fu);
  // Read as decimal, the text gives the 0 after the spaces and stops at the x.
  EXPECT_EQ(KRParseIntegerFromString(S("  0x1f")), 0u) << "hexadecimal only when the whole text begins with 0x";
  EXPECT_EQ(KRParseIntegerFromString(S("  42 apples")), 42u);
  EXPECT_EQ(KRParseIntegerFromString(S("x")), 0u);
}

TEST_F(CharacterSets, SetDictionariesAreNeverTrusted) {
  // Three of the counts are chosen for 32-bit arithmetic: 1073741824 singles of 4 bytes and
  // 536870912 ranges of 8 bytes both come to 2^32, which wraps to 0, and 4294967297 cut to 32 bits
  // is 1. Such a count could pass a size check made after the multiplication or truncation.
  const char *refused[] = {
      "{nsingles = 2; nranges = 0; singles = (1);}",                       // fewer numbers than announced
      "{nsingles = 1; nranges = 0; singles = (1, 2);}",                    // more numbers than announced
      "{nsingles = 0; nranges = 1; ranges = (1);}",                        // half a range
      "{nsingles = 1; nranges = 0; singles = (0x10000);}",                 // beyond U+FFFF
      "{nsingles = 0; nranges = 1; ranges = (1, 70000);}",
      "{nsingles = 1; nranges = 0; singles = (-1);}",                      // negative
      "{nsingles = -1; nranges = 0; singles = ();}",
      "{nsingles = 1073741824; nranges = 0; singles = ();}",               // size wraps in 32 bits
      "{nsingles = 0; nranges = 536870912; ranges = ();}",
      "{nsingles = 4294967297; nranges = 0; singles = ();}",
      "{nsingles = 1; nranges = 0; singles = ((1));}",                     // not a number
      "{nsingles = 1; nranges = 0; singles = (abc);}",
      "{nsingles = 1; nranges = 0; singles = 1;}",                         // not an array
      "{nranges = 0; singles = ();}",                                      // counts missing
      "{nsingles = 0; nranges = 0; singmin = -5; singles = (); ranges = ();}",
      "(1, 2)",                                                            // not a dictionary
  };
  for (const char *plist : refused) EXPECT_EQ(record_of(plist), nullptr) << plist;
  EXPECT_EQ(KRMakeSetFromDictionary(nil), nullptr);
  KRSetStruct *empty = record_of("{nsingles = 0; nranges = 0; singles = (); ranges = ();}");
  // An empty set is a valid record and differs from null, which stands for a refused dictionary.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->nsingles + empty->nranges, 0);
  KRZoneFree(KRCharSetZone(), empty);
}

// Set files of a tree of the test's own: a damaged source counts as missing.
class SetFiles : public InPool {
 protected:
  void SetUp() override {
    InPool::SetUp();
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/krsets.XXXXXX";
    root = mkdtemp(tmpl);
    folder = root + "/KorvanLibrary/SystemResources/Ondrel/CharacterSets";
    std::string cmd = "mkdir -p '" + folder + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    const char *old = getenv("ONDREL_ROOT");
    // Copied into a string before setenv runs, because changing the variable may invalidate the
    // pointer that getenv returned.
    saved = old ? old : "";
    setenv("ONDREL_ROOT", root.c_str(), 1);
  }
  void TearDown() override {
    setenv("ONDREL_ROOT", saved.c_str(), 1);
    std::string cmd = "rm -rf '" + root + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    InPool::TearDown();
  }
  void write(const std::string &name, const std::string &bytes) {
    // The stream is a temporary and closes at the end of the statement, so the whole file is
    // written before a load reads it. The folder must already exist; SetUp makes it.
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  }
  // Loads into a new set; the set's members, or nothing when loading failed.
  bool load(const char *name, std::bitset<65536> *members) {
    // A fresh set for each load keeps members of an earlier load from hiding a failed one.
    id set = kr::autorelease(kr::init(kr::alloc(KR_CLASS(KRConcreteMutableCharacterSet))));
    bool ok = kr::readBitmapOrDictionaryForSetNamed_(set, S(name));
    *members = members_of(set);
    return ok;
  }
  std::string root, folder, saved;
};

// The sources are tried in the order name.bitmap, name.dict, then the entry called name in
// SystemCharacterSetAux.dict. The sources hold different characters, so the members found tell
// which one was used.
TEST_F(SetFiles, DamagedSourcesFallBackInOrder) {
  std::string bitmap(8192, '\0');
  bitmap[1] = 1;  // U+0008
  std::bitset<65536> m;
  // Bytes after the first 8192 are ignored and do not count as damage.
  write("wholeSet.bitmap", bitmap + "extra");
  EXPECT_TRUE(load("wholeSet", &m));
  EXPECT_EQ(m, of_runs({{8, 8}}));

  // One byte short of a full bitmap. Had it been accepted, the result would be U+0008 and not the
  // dictionary's U+0007.
  write("shortSet.bitmap", bitmap.substr(0, 8191));
  write("shortSet.dict", "{nsingles = 1; nranges = 0; singles = (7); ranges = ();}");
  EXPECT_TRUE(load("shortSet", &m));
  EXPECT_EQ(m, of_runs({{7, 7}})) << "a short bitmap gives way to the dictionary";

  write("badSet.dict", "{nsingles = 2; nranges = 0; singles = (7); ranges = ();}");
  write("SystemCharacterSetAux.dict", "{badSet = {nsingles = 0; nranges = 1; singles = (); ranges = (3, 4);};"
                                      " worseSet = {nsingles = 1; nranges = 0; singles = (70000);};}");
  EXPECT_TRUE(load("badSet", &m));
  EXPECT_EQ(m, of_runs({{3, 4}})) << "a damaged dictionary gives way to the auxiliary file";

  // This text breaks off in the middle, and the auxiliary entry for worseSet holds 70000, which is
  // beyond U+FFFF. With both sources refused the load reports failure and the set stays empty.
  write("worseSet.dict", "{nsingles = ");
  EXPECT_FALSE(load("worseSet", &m));
  EXPECT_EQ(m, of_runs({}));
  // No source has this name at all, and the outcome is the same as for damaged ones: a plain NO
  // and no exception.
  EXPECT_FALSE(load("missingSet", &m));
}

}  // namespace
