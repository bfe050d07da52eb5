// Literal strings, the 8-bit string, equality and hashing, the displayable
// form, and format expansion.
#include <gtest/gtest.h>

#include <string>

#include "ondrel/Ondrel.h"

namespace {

// Each test runs inside its own autorelease pool, made before it and released after it, so the
// strings returned by the constructor functions need no release. The tests start with literals,
// which ignore reference counting, and go on to equality, bounds, the displayable form and
// formatting. Results are mostly read back through cString and compared as C text.
class Strings : public ::testing::Test {
 protected:
  void SetUp() override { pool = kr::new_(KR_CLASS(KRAutoreleasePool)); }
  void TearDown() override { kr::release(pool); }
  id pool = nil;
};

// Both calls evaluate the same KRSTR expression, which is what lets the test expect the same
// object twice.
id literal() { return KRSTR("same"); }

TEST_F(Strings, LiteralsAreStaticObjectsThatIgnoreCounting) {
  id s = literal();
  EXPECT_EQ(s, literal()) << "one object per literal expression";
  EXPECT_EQ(kr::class_(s), KR_CLASS(KRConstantString));
  EXPECT_EQ(kr::retainCount(s), 4294967295u);
  EXPECT_EQ(kr::retain(s), s);
  // Two releases against one retain would destroy a counted object; a literal must still be usable
  // below.
  kr::release(s);
  kr::release(s);
  EXPECT_EQ(kr::autorelease(s), s);
  EXPECT_EQ(kr::copy(s), s);
  EXPECT_EQ(kr::length(s), 4u);
  EXPECT_STREQ(kr::cString(s), "same");
  EXPECT_EQ(kr::description(s), s) << "a string describes itself";
}

TEST_F(Strings, LiteralDeallocIsLoggedAndFreesNothing) {
  ::testing::internal::CaptureStderr();
  kr::dealloc(KRSTR("keep"));
  std::string err = ::testing::internal::GetCapturedStderr();
  // Only the end of the line is matched, because the text before the bracket is not fixed by the
  // test.
  EXPECT_NE(err.find("] *** dealloc called for KRConstantString\n"), std::string::npos) << err;
  EXPECT_STREQ(kr::cString(KRSTR("keep")), "keep");
}

TEST_F(Strings, EqualityAndHashFollowTheCharacters) {
  id a = KRStringWithCString("abc");
  EXPECT_TRUE(kr::isEqualToString_(a, KRSTR("abc")));
  // Asked with the literal as receiver this time, so the other class's comparison is covered too.
  EXPECT_TRUE(kr::isEqual_(KRSTR("abc"), a));
  EXPECT_FALSE(kr::isEqual_(a, KRSTR("abd")));
  // An object that is not a string compares unequal and must not raise.
  EXPECT_FALSE(kr::isEqual_(a, kr::autorelease(kr::new_(KR_CLASS(KRObject)))));
  // Exact values pin the hash function, so a change to it shows up here even if equal strings
  // still hash alike.
  EXPECT_EQ(kr::hash(a), 63838821u);
  EXPECT_EQ(kr::hash(KRSTR("a")), 451u);
  EXPECT_EQ(kr::hash(KRSTR("")), 0u);
  // The two texts differ only at index 69, beyond the 63 characters that are hashed, so different
  // strings share a hash.
  std::string x(70, 'x'), y(70, 'x');
  y[69] = 'y';
  EXPECT_EQ(kr::hash(KRStringWithCString(x.c_str())), kr::hash(KRStringWithCString(y.c_str())))
      << "only the first 63 characters count";
}

TEST_F(Strings, CharacterAtIndexChecksBounds) {
  id s = KRStringWithCString("ab");
  EXPECT_EQ(kr::characterAtIndex_(s, 1u), unichar('b'));
  // Stays empty if nothing is raised, and the comparison after the handler then fails.
  std::string reason;
  KR_DURING
    kr::characterAtIndex_(s, 2u);
  KR_HANDLER
    EXPECT_TRUE(kr::isEqualToString_(kr::exceptionName(localException), KRRangeException));
    // Copied into a std::string because localException exists only inside the handler.
    reason = kr::cString(kr::exceptionReason(localException));
  KR_ENDHANDLER
  EXPECT_EQ(reason, "KRInlineCString characterAtIndex:: Out of bounds") << "short C strings are inline strings";
}

TEST_F(Strings, DisplayableForm) {
  id plain = KRStringWithCString("tab\tnew\nline\r ok~");
  EXPECT_EQ(kr::displayableString(plain), plain) << "all displayable: the receiver itself";
  // 0xFF is a KORVANOS byte (U+FFFD), shown as that byte; U+00E9 is 0xDD.
  id odd = KRStringWithCStringLength("a\001b\x7f\xff", 5);
  // Control characters become a backslash and three octal digits, so 0x7F is shown as \177.
  EXPECT_STREQ(kr::cString(kr::displayableString(odd)), "a\\001b\\177\xff");
  const unichar wide[] = {'x', 0x00E9, 0x4E00, 0x1F};
  // A character without an 8-bit form is written as \U and four hex digits, while U+00E9 has one
  // and appears as the byte 0xDD.
  EXPECT_STREQ(kr::cString(kr::displayableString(KRStringWithCharacters(wide, 4))), "x\xdd\\U4e00\\037");
}

struct FormatCase {
  const char *name;
  // Both texts are std::string, so a case keeps its own copy after the formatted object is gone.
  std::string expected;
  std::string got;
};

TEST_F(Strings, FormatExpansion) {
  // The C string belongs to the formatted string, so it is copied at once.
  auto fmt = [](id f, auto... args) { return std::string(kr::cString(KRStringWithFormat(f, args...))); };
  id obj = kr::autorelease(kr::new_(KR_CLASS(KRObject)));
  char objText[48];
  // The expected description shows the address cut to 32 bits, hence the cast to unsigned.
  snprintf(objText, sizeof objText, "<KRObject: 0x%x>", unsigned(uintptr_t(obj)));
  // All expansions run while this table is built, before the first comparison. The %n directive
  // stays in the text and stores nothing, which is why a null pointer can be passed for it. Width
  // is ignored for %@, and a nil object prints as *nil*.
  const FormatCase cases[] = {
      {"integers", "7 -3 ff 0x1f", fmt(KRSTR("%d %i %x %#x"), 7, -3, 255u, 31u)},
      {"64-bit", "12345678901 -1", fmt(KRSTR("%lld %qd"), 12345678901ll, -1ll)},
      {"doubles", "2.50 1e+06", fmt(KRSTR("%.2f %g"), 2.5, 1e6)},
      {"char and string", "c=Q s=text", fmt(KRSTR("c=%c s=%s"), 'Q', "text")},
      {"star width and precision", "[   42] [3.14]", fmt(KRSTR("[%*d] [%.*f]"), 5, 42, 2, 3.14159)},
      {"percent", "100%", fmt(KRSTR("100%%"))},
      {"object", std::string("is ") + objText, fmt(KRSTR("is %@"), obj)},
      {"nil object", "*nil*", fmt(KRSTR("%@"), id(nil))},
      {"width ignored for objects", "[abc]", fmt(KRSTR("[%5@]"), KRSTR("abc"))},
      {"class", "KRObject", fmt(KRSTR("%@"), KR_CLASS(KRObject))},
      {"unfinished directive stays", "end %", fmt(KRSTR("end %"))},
      {"no write through %n", "x%n", fmt(KRSTR("x%n"), static_cast<int *>(nullptr))},
      {"mixed", "a1b2.0c*nil*d", fmt(KRSTR("a%db%.1fc%@d"), 1, 2.0, id(nil))},
  };
  for (const FormatCase &c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  // A long argument must come out whole, with nothing cut at a fixed buffer size.
  std::string big(3000, 'q');
  EXPECT_EQ(fmt(KRSTR("<%s>"), big.c_str()), "<" + big + ">");
}

TEST_F(Strings, ClassMessagesMakeAutoreleasedStrings) {
  id s = objc_msgSendVariadic(KR_CLASS(KRString), sel_registerName("stringWithFormat:"), KRSTR("%d-%s"), 4, "x");
  EXPECT_STREQ(kr::cString(s), "4-x");
  // The single reference is the one the pool will drop.
  EXPECT_EQ(kr::retainCount(s), 1u);
  id c = objc_msgSend(KR_CLASS(KRString), sel_registerName("stringWithCString:"), static_cast<const char *>("plain"));
  EXPECT_STREQ(kr::cString(c), "plain");
  id copy = kr::copy(c);
  EXPECT_EQ(copy, c) << "an immutable string copies by retaining";
  // The copy is the same object with one more reference, which has to be given back here.
  kr::release(copy);
}

}  // namespace
