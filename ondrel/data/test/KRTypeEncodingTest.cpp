// Sizes and alignments of encoded types, checked against the i386
// compiler where the table and the compiler agree, bitfield runs, and the
// selector and class name conversions.
#include <stddef.h>

#include "KRDataTestSupport.h"

using namespace datatest;

namespace {

// Feeds type encoding strings to _KRSizeAndAlign and the bitfield functions and compares the
// sizes, alignments and errors they give. The reader moves the caller's pointer past the type it
// has read, and several tests check where it stops. One table takes its expected values from the
// compiler, partly through structures that mirror the encodings; another holds fixed numbers. The
// last test turns names into selectors and classes and back.
class TypeEncoding : public InPool {};

// Where a T lands after a char inside a structure: its alignment as the
// i386 structure layout sees it (4 for 8-byte values).
template <class T> struct AfterChar {
  char c;
  T t;
};
// The char ends at byte 1, so t lands on the next multiple of its member alignment: a short at 2,
// an int at 4.
template <class T> constexpr unsigned member_align() { return offsetof(AfterChar<T>, t); }

struct CharDouble { char c; double d; };
struct CharInt { char c; int i; };
struct CharShort { char c; short s; };
// The inner structure takes 4 bytes and c is the fifth; rounding up to the alignment of 2 gives 6.
struct Nested { CharShort inner; char c; };
// 3 + 5 bits leave 24 in the first unit, so the 30 bits open a second one, for 8 bytes in all.
struct Bits { unsigned a : 3, b : 5, c : 30; };
struct CharBits { char c; unsigned x : 3; };
struct LongLongs { char c; long long q; unsigned long long Q; };

struct Expect {
  const char *type;
  unsigned size, align;
};

void expect_size(const Expect &e) {
  const char *t = e.type;
  // No case expects 99, so an output left unwritten makes the comparison fail.
  unsigned size = 99, align = 99;
  _KRSizeAndAlign(&t, &size, &align);
  EXPECT_EQ(size, e.size) << e.type;
  EXPECT_EQ(align, e.align) << e.type;
  EXPECT_EQ(*t, '\0') << e.type << ": the whole type is read";
}

TEST_F(TypeEncoding, SizesMatchTheCompiler) {
  // The pointer case needs no layout for Opaque, and in the last case the letters before i are
  // qualifiers that add nothing to the size.
  const Expect cases[] = {
      {"c", sizeof(char), alignof(char)},
      {"C", sizeof(unsigned char), alignof(unsigned char)},
      {"s", sizeof(short), alignof(short)},
      {"S", sizeof(unsigned short), alignof(unsigned short)},
      {"i", sizeof(int), alignof(int)},
      {"I", sizeof(unsigned), alignof(unsigned)},
      {"l", sizeof(long), alignof(long)},
      {"L", sizeof(unsigned long), alignof(unsigned long)},
      {"q", sizeof(long long), member_align<long long>()},
      {"Q", sizeof(unsigned long long), member_align<unsigned long long>()},
      {"f", sizeof(float), alignof(float)},
      {"d", sizeof(double), member_align<double>()},
      {"@", sizeof(id), alignof(id)},
      {"#", sizeof(Class), alignof(Class)},
      {":", sizeof(SEL), alignof(SEL)},
      {"*", sizeof(char *), alignof(char *)},
      {"^{Opaque}", sizeof(void *), alignof(void *)},
      {"[3s]", sizeof(short[3]), alignof(short[3])},
      {"{?=cd}", sizeof(CharDouble), alignof(CharDouble)},
      {"{CharInt=ci}", sizeof(CharInt), alignof(CharInt)},
      {"{?={?=cs}c}", sizeof(Nested), alignof(Nested)},
      {"[10{?=cd}]", sizeof(CharDouble[10]), alignof(CharDouble)},
      {"{?=b3b5b30}", sizeof(Bits), alignof(Bits)},
      {"{?=cb3}", sizeof(CharBits), alignof(CharBits)},
      {"{?=cqQ}", sizeof(LongLongs), alignof(LongLongs)},
      {"rnNoOVi", 4, 4},
  };
  for (const Expect &e : cases) expect_size(e);
}

TEST_F(TypeEncoding, TheTableHoldsWhereItDiffersFromTheCompiler) {
  union ThreeCharsOrShort { char c[3]; short s; };
  EXPECT_EQ(sizeof(ThreeCharsOrShort), 4u) << "the compiler rounds a union up";
  // A structure with only sizeless members still has an alignment of 1, while a bare sizeless type
  // reports 0.
  const Expect cases[] = {
      {"([3c]s)", 3, 2},           // the largest member, not rounded
      {"(cslqfd:@^v^v)", 8, 4},
      {"%", 4, 4},
      {"$", 1, 1},
      {"v", 0, 0},
      {"?", 0, 0},
      {"[4v]", 0, 0},              // sizeless elements: no division by zero
      {"{?=v[2v]}", 0, 1},
      {"", 0, 0},
  };
  for (const Expect &e : cases) expect_size(e);
}

TEST_F(TypeEncoding, ThePointerStopsAfterTheType) {
  const char *text = "ri@";
  const char *t = text;
  // Null outputs are allowed, so the function can be used just to step over a type. The qualifier
  // r counts as part of it, which leaves t on the @.
  _KRSizeAndAlign(&t, nullptr, nullptr);
  EXPECT_EQ(t, text + 2);
  text = "^{Opaque}i";
  t = text;
  _KRSizeAndAlign(&t, nullptr, nullptr);
  EXPECT_EQ(t, text + 9);
  text = "{Opaque}";
  t = text;
  _KRSizeAndAlign(&t, nullptr, nullptr);  // no output asked: no error
  EXPECT_EQ(t, text + 8);
}

TEST_F(TypeEncoding, BadTypesRaise) {
  // An empty name and reason mean that nothing may be raised. The limits differ: 2000000000 fits a
  // 32-bit count but times 4 exceeds the largest size, 99999999999 does not fit the count at all,
  // and two arrays of 3000000000 bytes fit alone but not as a sum.
  struct Case {
    const char *type, *name, *reason;
  } cases[] = {
      {"{Opaque}", "KRObjCInadequateRuntimeInformation",
       "can't determine size of struct/union: {Opaque} (forward use?)"},
      {"{Open=ci", "", ""},  // a structure running to the end is read to the end
      {"{Never", "KRInternalInconsistencyException", "can't determine size of struct/union: {Never (parsing error)"},
      {"[3i", "KRGenericException", "badly formed array description"},
      {"[2000000000i]", "KRInvalidArgumentException", "*** type larger than 4294967295 bytes: [2000000000i]"},
      {"[99999999999c]", "KRInvalidArgumentException", "*** count out of range in type [99999999999c]"},
      {"{?=[3000000000c][3000000000c]}", "KRInvalidArgumentException",
       "*** type larger than 4294967295 bytes: {?=[3000000000c][3000000000c]}"},
  };
  for (const Case &c : cases) {
    std::string name;
    EXPECT_EQ(raised([&] {
                const char *t = c.type;
                unsigned size;
                // Asking for the size matters: {Opaque} raises nothing when both outputs are null.
                _KRSizeAndAlign(&t, &size, nullptr);
              }, &name),
              c.reason)
        << c.type;
    EXPECT_EQ(name, c.name) << c.type;
  }
  std::string deep(2000, '^');
  std::string name;
  EXPECT_NE(raised([&] {
              const char *t = deep.c_str();
              _KRSizeAndAlign(&t, nullptr, nullptr);
            }, &name),
            "");
  EXPECT_EQ(name, "KRInvalidArgumentException") << "deep nesting is refused, not a stack overflow";
}

TEST_F(TypeEncoding, BitfieldRunsFillThirtyTwoBitUnits) {
  // Sizes are whole bytes counted from the offset, skipped bits included. For b20 at 3 the field
  // moves to byte 4 and needs 3 bytes, so 1 + 3 = 4. For b8b0b4 the zero width jumps to byte 4 and
  // four bits need one byte, so 5.
  struct Case {
    const char *run;
    unsigned offset, size;
  } cases[] = {
      {"b3b5b30", 0, 8},  // 3 and 5 share the first unit, 30 starts the second
      {"b3", 1, 1},
      {"b8b0b4", 0, 5},   // a zero width pads to the next unit
      {"b32b1", 0, 5},
      {"b20", 3, 4},      // 8 bits left in the unit at byte 3: the field moves on
  };
  for (const Case &c : cases) {
    unsigned align = 0;
    EXPECT_EQ(getBitfieldSize(c.run, &align, c.offset), c.size) << c.run << " at " << c.offset;
    EXPECT_EQ(align, 4u);
    const char *t = c.run;
    getBitfieldSizeAndAdvance(&t, &align, c.offset);
    EXPECT_EQ(*t, '\0');
  }
}

TEST_F(TypeEncoding, NamesConvertToSelectorsAndClasses) {
  // An unknown name gives null here, not a newly made selector.
  EXPECT_EQ(KRSelectorFromString(S("aSelectorNoCodeEverUses:withThis:")), nullptr);
  EXPECT_EQ(KRSelectorFromString(S("length")), sel_registerName("length"));
  EXPECT_EQ(text(KRStringFromSelector(sel_registerName("getBytes:range:"))), "getBytes:range:");
  EXPECT_EQ(KRClassFromString(S("KRMutableData")), KR_CLASS(KRMutableData));
  EXPECT_EQ(KRClassFromString(S("KRNoSuchClassAnywhere")), Nil);
  EXPECT_EQ(text(KRStringFromClass(KR_CLASS(KRSubrangeData))), "KRSubrangeData");
  EXPECT_EQ(KRStringFromClass(Nil), nil);
  EXPECT_EQ(KRSelectorFromString(nil), nullptr);
}

}  // namespace
