// Mutable gap-buffer strings and format expansion.
#include "KRStringTestSupport.h"

using namespace strtest;

#if defined(__SANITIZE_ADDRESS__)
// The growth test asks for more memory than a 32-bit process can have; the
// sanitizer's allocator must answer null for it, as the C library's does.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// Mutable strings are edited through the public messages and compared with the text expected, with
// a std::u16string model, or with C library output. Some tests look through the string's contents
// field at the gap buffer behind it, to check when storage is shared, widened or grown. The format
// tests go through small variadic helpers that build an argument list and pass it to the string
// classes, either for a new string or for an existing receiver. Refused edits and bad directives
// are run inside raised, which reports the exception's name.
class MutableStrings : public InPool {};

id mutable_of(const char *s) {
  return objc_msgSend(KR_CLASS(KRMutableString), sel_registerName("stringWithCString:"), s);
}
// Nothing checks the arguments against the format at compile time, so each caller must pass values
// of the exact sizes its directives read.
id fmt_with(id format, ...) {
  va_list ap;
  va_start(ap, format);
  id s = KRStringWithFormatArguments(format, ap);
  va_end(ap);
  return s;
}
template <class... A> std::string fmt(const char *format, A... args) {
  return text(fmt_with(KRStringWithCString(format), args...));
}
// The receiver is a parameter of its own, so a test can pass the same object again among the
// arguments.
void set_with_format(id m, id format, ...) {
  va_list ap;
  va_start(ap, format);
  kr::setStringWithFormat_arguments_(m, format, ap);
  va_end(ap);
}
// The name of the exception a format raises ("" when it expands).
template <class... A> std::string format_raises(const char *format, A... args) {
  std::string name;
  raised([&] { fmt_with(KRStringWithCString(format), args...); }, &name);
  return name;
}
// A format with only one directive may be used too, since C ignores surplus arguments; the "%a x"
// case relies on this.
std::string c_formatted(const char *format, double value, int next) {
  char buffer[128];
  int n = snprintf(buffer, sizeof buffer, format, value, next);
  return std::string(buffer, size_t(n));
}

TEST_F(MutableStrings, CapacityEncoding) {
  // Capacities up to 32767 come back exactly. Larger ones are rounded up to steps of 256: 32769
  // gives 129 * 256 = 33024, and 33025 gives 130 * 256 = 33280.
  for (unsigned c : {0u, 1u, 100u, 32767u}) EXPECT_EQ(_KRCapacityToExternal(_KRCapacityToInternal(c)), c);
  EXPECT_EQ(_KRCapacityToExternal(_KRCapacityToInternal(32769)), 33024u);
  EXPECT_EQ(_KRCapacityToExternal(_KRCapacityToInternal(33025)), 33280u);
  // 8421120 is 32768 + 32767 * 256, the largest capacity the encoding gives back, so larger
  // requests are held to it.
  for (unsigned c : {8421120u, 8421121u, 100000000u, 0xFFFFFFFFu})
    EXPECT_EQ(_KRCapacityToExternal(_KRCapacityToInternal(c)), 8421120u);
}

TEST_F(MutableStrings, EditsInsertDeleteReplace) {
  id m = mutable_of("hello world");
  kr::replaceCharactersInRange_withString_(m, KRMakeRange(0, 5), C("HELLO"));
  kr::insertString_atIndex_(m, C(","), 5u);
  kr::appendString_(m, C("!"));
  // Index 6 is the space after the inserted comma in "HELLO, world!".
  kr::deleteCharactersInRange_(m, KRMakeRange(6, 1));
  EXPECT_EQ(text(m), "HELLO,world!");
  kr::insertString_atIndex_(m, C("[]"), 0u);
  kr::deleteCharactersInRange_(m, KRMakeRange(kr::length(m) - 1, 1));
  EXPECT_EQ(text(m), "[]HELLO,world");
  EXPECT_EQ(kr::characterAtIndex_(m, 2u), unichar('H'));
  // Mutable and constant strings with equal text must agree in hash and equality, wherever the gap
  // lies.
  EXPECT_EQ(kr::hash(m), kr::hash(C("[]HELLO,world")));
  EXPECT_TRUE(kr::isEqualToString_(m, C("[]HELLO,world")));
  EXPECT_EQ(kr::rangeOfString_(m, C("world")).location, 8u);
  EXPECT_EQ(text(kr::substringFromRange_(m, KRMakeRange(2, 5))), "HELLO");
  EXPECT_EQ(kr::compare_(m, C("[]HELLO,world")), KROrderedSame);
  std::string name;
  // In 32 bits 10 + 0xFFFFFFF8 wraps to 2, which is below the length of 13, so a bounds check that
  // only added the two would let this range through.
  EXPECT_EQ(raised([&] { kr::deleteCharactersInRange_(m, KRMakeRange(10, 0xFFFFFFF8u)); }, &name),
            "KRConcreteMutableString replaceCharactersInRange:withString:: Out of bounds");
  EXPECT_EQ(text(m), "[]HELLO,world") << "a refused edit changes nothing";
  kr::setString_(m, U(u"fresh"));
  EXPECT_EQ(text(m), "fresh");
}

TEST_F(MutableStrings, ManyEditsAgainstAModel) {
  id m = objc_msgSend(KR_CLASS(KRMutableString), sel_registerName("stringWithCapacity:"), 0u);
  std::u16string model;
  unsigned seed = 12345;
  // The generator has a fixed seed, so a failing step can be reached again by running the test.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int step = 0; step < 3000; step++) {
    unsigned len = unsigned(model.size());
    // The position may equal the length, which makes the edit an append. The deletion below takes
    // at most 4 characters and stays inside the text.
    unsigned loc = len ? next() % (len + 1) : 0;
    unsigned del = len - loc ? next() % std::min(len - loc + 1, 5u) : 0;
    // Steps 499, 999 and so on delete everything after the first character.
    if (step % 500 == 499) loc = 1 < len ? 1 : 0, del = len - loc;  // a big deletion shrinks the buffer
    id before = step % 250 == 0 ? kr::autorelease(kr::copy(m)) : nil;  // shared until the next edit
    std::u16string ins;
    // After step 2000 the last character of each non-empty insertion is U+4E01, so text outside 8
    // bits takes part as well.
    for (unsigned k = next() % 6; k; k--) ins.push_back(char16_t(step > 2000 && k == 1 ? 0x4E00 + k : 'a' + next() % 26));
    kr::replaceCharactersInRange_withString_(m, KRMakeRange(loc, del), U(ins));
    if (before) {
      // The model still holds the text from before the edit at this point, so it must be updated
      // only after this check.
      EXPECT_EQ(chars(before), model) << "the copy keeps the text of its time";
    }
    model.replace(loc, del, ins);
    if (step % 97 == 0) {
      ASSERT_EQ(chars(m), model) << "step " << step;
    }
  }
  EXPECT_EQ(chars(m), model);
}

TEST_F(MutableStrings, SelfInsertionAndAppending) {
  id m = mutable_of("abc");
  kr::appendString_(m, m);
  EXPECT_EQ(text(m), "abcabc");
  id n = mutable_of("xyz");
  // The inserted text is the receiver's own from before the edit: "x" + "xyz" + "yz". An edit that
  // read its source while moving the bytes would mix the two.
  kr::insertString_atIndex_(n, n, 1u);
  EXPECT_EQ(text(n), "xxyzyz");
  id r = mutable_of("12345");
  // The range covers "23", which is replaced by the full old text while "1" and "45" stay around
  // it.
  kr::replaceCharactersInRange_withString_(r, KRMakeRange(1, 2), r);
  EXPECT_EQ(text(r), std::string("1") + "12345" + "45");
}

TEST_F(MutableStrings, EightBitTextWidensOnlyForUnicodeInsertions) {
  id m = mutable_of("plain text");
  kr::deleteCharactersInRange_(m, KRMakeRange(0, 6));
  // The class of the contents object tells the storage width, which the text alone cannot show.
  auto *cms = static_cast<KRConcreteMutableString *>(m);
  EXPECT_STREQ(class_name(cms->contents), "KRCStringWithGap");
  kr::appendString_(m, C("more"));
  EXPECT_STREQ(class_name(cms->contents), "KRCStringWithGap");
  kr::appendString_(m, U(u"abc"));
  EXPECT_STREQ(class_name(cms->contents), "KRUnicodeStringWithGap") << "a Unicode string widens even if ASCII";
  EXPECT_EQ(text(m), "textmoreabc");
  kr::deleteCharactersInRange_(m, KRMakeRange(0, 4));
  EXPECT_STREQ(class_name(cms->contents), "KRUnicodeStringWithGap") << "never back";
}

TEST_F(MutableStrings, CopiesShareUntilTheNextEdit) {
  id m = mutable_of("shared text");
  kr::appendString_(m, C("!"));
  id copy = kr::autorelease(kr::copy(m));
  EXPECT_STREQ(class_name(copy), "KRCStringWithGap");
  EXPECT_EQ(copy, static_cast<KRConcreteMutableString *>(m)->contents) << "no copying yet";
  id mcopy = kr::autorelease(kr::mutableCopy(m));
  kr::appendString_(m, C(" changed"));
  kr::insertString_atIndex_(mcopy, C(">"), 0u);
  EXPECT_EQ(text(copy), "shared text!");
  EXPECT_EQ(text(m), "shared text! changed");
  EXPECT_EQ(text(mcopy), ">shared text!");
  // After both edits only the reference made by the copy remains, so the edited strings have let
  // go of the shared buffer.
  EXPECT_EQ(kr::retainCount(copy), 1u);
}

TEST_F(MutableStrings, FirstAppendAllocatesOneAndAHalfTimes) {
  id m = objc_msgSend(KR_CLASS(KRMutableString), sel_registerName("stringWithCapacity:"), 0u);
  kr::appendString_(m, C("0123456789"));
  auto *g = static_cast<KRCStringWithGap *>(static_cast<KRConcreteMutableString *>(m)->contents);
  // The buffer size is the text plus the gap: 10 bytes of text and 5 of gap make 15.
  EXPECT_EQ(g->numBytes + g->gapEnd - g->gapBegin, 15u);
  EXPECT_EQ(text(m), "0123456789");
}

TEST_F(MutableStrings, FormatDirectivesOfTheLanguage) {
  // The numbered cases depend on argument sizes. In "%2$s-%1$lld-%3$d" the first argument takes 8
  // bytes, so the second starts at offset 8 and the third at 12. A numbered '*' value of -5 counts
  // as 0, so no width is written. %hd keeps the low 16 bits, turning 70000 into 4464.
  id a = C("a"), b = C("b");
  struct Case {
    std::string got, expected;
  } cases[] = {
      {fmt("%d%%", 5), "5%"},
      {fmt("lone %"), "lone %"},
      {fmt("%2$@ %1$@", a, b), "b a"},
      {fmt("[%1$*2$d]", 42, 5), "[   42]"},
      {fmt("[%*d]", 5, 42), "[   42]"},
      {fmt("[%1$.*2$f]", 3.14159, 2), "[3.14]"},
      {fmt("%@", id(nil)), "*nil*"},
      {fmt("[%5@]", a), "[a]"},
      {fmt("%2$s-%1$lld-%3$d", 1234567890123ll, "s", 7), "s-1234567890123-7"},
      {fmt("%lld %d %qd %d", 1ll << 40, 1, -2ll, 3), "1099511627776 1 -2 3"},
      {fmt("%Lf|%d", 1.5L, 9), "1.500000|9"},
      {fmt("%jd|%zu|%td|%hhd|%hd|%ld", intmax_t(-9), size_t(8), ptrdiff_t(7), 300, 70000, 6l), "-9|8|7|44|4464|6"},
      {fmt("%1$d %1$d %2$x", 10, 255), "10 10 ff"},
      {fmt("%1$d%% of %2$s", 50, "all"), "50% of all"},
      {fmt("%1$*2$d|", 1, -5), "1|"} ,
      {fmt("x\xdd%d", 3), "x?3"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(fmt("%1$d%2$d%3$d%4$d%5$d%6$d%7$d%8$d%9$d%1$d", 1, 2, 3, 4, 5, 6, 7, 8, 9), "1234567891")
      << "a tenth numbered directive expands too";
  const unichar wide[] = {0x4E00};
  // A wide argument goes into an 8-bit format here, and the next line puts 8-bit digits into a
  // wide format.
  EXPECT_EQ(chars(fmt_with(KRSTR("<%@>"), KRStringWithCharacters(wide, 1))), u"<\u4e00>");
  EXPECT_EQ(chars(fmt_with(U(u"\u4e00%d"), 7)), u"\u4e007");
  // Each piece is longer than the formatter's 256-byte local buffer, so it takes the second,
  // heap-allocated pass. The temporary strings live until the end of the full expression, which
  // keeps their pointers valid during the call.
  id big = fmt_with(KRSTR("%s%s"), std::string(4000, 'x').c_str(), std::string(4000, 'y').c_str());
  EXPECT_EQ(kr::length(big), 8000u);
  id m = mutable_of("n=");
  // The expansion is added after the existing "n=" and does not replace it.
  objc_msgSendVariadic<void>(m, sel_registerName("appendFormat:"), KRSTR("%d/%@"), 3, KRSTR("4"));
  EXPECT_EQ(text(m), "n=3/4");
  id sm = objc_msgSendVariadic(KR_CLASS(KRMutableString), sel_registerName("stringWithFormat:"), KRSTR("%03d"), 7);
  EXPECT_EQ(text(sm), "007");
  EXPECT_TRUE(kr::isKindOfClass_(sm, KR_CLASS(KRMutableString)));
}

// Every directive takes exactly its own argument, whatever its length and
// conversion; a conversion the language does not know is refused before
// anything is read for it.
TEST_F(MutableStrings, DirectivesNeverShiftTheArguments) {
  // Long runs of '0' are read as repeated flags, and the width starts at the first other digit.
  // For the second case "+005" is padded on the right to 12 characters.
  id x = C("x");
  struct Case {
    std::string got, expected;
  } cases[] = {
      {fmt("%0000000000000000000000000000000005d %@", 7, x), "00007 x"},
      {fmt("[%-+0000000000000000000000000000012.3d]%@", 5, x), "[+005        ]x"},
      {fmt("[%a]|%d", 1.0, 7), c_formatted("[%a]|%d", 1.0, 7)},
      {fmt("[%A]|%d", -0.375, 7), c_formatted("[%A]|%d", -0.375, 7)},
      {fmt("[%.2a]|%d", 3.14159, 7), c_formatted("[%.2a]|%d", 3.14159, 7)},
      {fmt("%2$a %1$@", x, 0.5), c_formatted("%a x", 0.5, 0)},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected);
  // The list mixes unknown conversions with lengths that do not fit, such as "%hf" and "%qc". In
  // "%12$d" only one digit may come before '$', so 12 is read as a width and '$' as the
  // conversion.
  for (const char *unknown : {"%C", "%S", "%m", "%k|%@", "%5!", "%hf", "%qc", "%12$d", "%\xdd"}) {
    EXPECT_EQ(format_raises(unknown, 65, x), "KRInvalidArgumentException") << unknown;
  }
}

// Fields too wide to expand, and failures of the C formatter, raise
// instead of ending the process or dropping the directive.
TEST_F(MutableStrings, HugeFieldsAndFormatterFailuresRaise) {
  // For -2^31 the width is negated in 64 bits, giving 2147483648 without overflow, which is then
  // refused as too wide. The numbered '*' is first limited to 999999999, still above the largest
  // field of 16777215.
  struct Case {
    const char *what;
    std::string name;
  } cases[] = {
      {"%2147483647d", format_raises("%2147483647d", 1)},
      {"%*d with 2^31-1", format_raises("%*d", 2147483647, 1)},
      {"%.*f with 2^31-1", format_raises("%.*f", 2147483647, 1.0)},
      {"%*d with -2^31", format_raises("%*d", -2147483647 - 1, 1)},
      {"%.999999999f", format_raises("%.999999999f", 1.0)},
      {"%2147483648d|%d", format_raises("%2147483648d|%d", 1, 2)},
      {"%1$*2$d with 2^31-1", format_raises("%1$*2$d", 1, 2147483647)},
      {"%lc of a character the C locale cannot write", format_raises("%lc", 0x4E00)},
  };
  for (const Case &c : cases) EXPECT_EQ(c.name, "KRInvalidArgumentException") << c.what;
  EXPECT_EQ(fmt("[%*d]", -4, 7), "[7   ]") << "a negative '*' width is a left-aligned field";
  EXPECT_EQ(fmt("[%.*d]", -1, 7), "[7]") << "a negative '*' precision is none";
}

// A numbered argument may be used any number of times, and any number of
// numbered directives expand.
TEST_F(MutableStrings, NumberedDirectivesAreNotCounted) {
  EXPECT_EQ(fmt("%1$d%1$d%1$d%1$d%1$d%1$d%1$d%1$d%1$d%1$d", 7), "7777777777");
  // In numbered mode %% takes no argument, so the numbers around it keep their meaning.
  EXPECT_EQ(fmt("%2$@%1$d%%%2$@%1$d%%%2$@%1$d%%%2$@%1$d%%%2$@%1$d%%", 1, C("a")), "a1%a1%a1%a1%a1%");
  std::string many, expected;
  // Arguments 2 to 8 are named by no directive and are stepped over as 4 bytes each, which puts
  // the ninth at offset 32.
  for (int i = 0; i < 40; i++) {
    many += "%9$d%1$s";
    expected += "9-";
  }
  EXPECT_EQ(fmt(many.c_str(), "-", 2, 3, 4, 5, 6, 7, 8, 9), expected);
}

// The receiver as one of its own %@ arguments gives its text from before
// the expansion.
TEST_F(MutableStrings, FormatIntoTheReceiverWithItselfAsArgument) {
  id m = mutable_of("abcd");
  // The receiver's text is overwritten by the format before any directive expands, so %@ has to
  // use the copy taken earlier.
  set_with_format(m, KRSTR("<%@|%d>"), m, 5);
  EXPECT_EQ(text(m), "<abcd|5>");
  id u = objc_msgSend(KR_CLASS(KRMutableString), sel_registerName("stringWithCharacters:length:"),
                      reinterpret_cast<const unichar *>(u"\u4e00b"), 2u);
  set_with_format(u, KRSTR("%@=%@%d"), u, u, 1);
  EXPECT_EQ(chars(u), u"\u4e00b=\u4e00b1");
  // The receiver now holds the result of the previous call, and here it is reached through a
  // numbered argument.
  set_with_format(u, KRSTR("%2$@%1$@"), C("!"), u);
  EXPECT_EQ(chars(u), u"\u4e00b=\u4e00b1!");
}

// Out of memory while a string grows raises the memory exception and
// leaves the string as it was; it stays usable.
TEST_F(MutableStrings, GrowingPastMemoryRaisesAndLeavesTheText) {
  for (const char *start : {"8-bit", "unicode"}) {
    id m = mutable_of("keep");
    // Appending U+4E00 moves the string to 16-bit storage, so both kinds of buffer go through the
    // same failures.
    if (start[0] == 'u') kr::appendString_(m, U(u"\u4e00"));
    std::u16string before = chars(m);
    // 0x50000000 more characters: a buffer of 3.75 GiB, which a 32-bit
    // process cannot get; 0x7FFFFFF0 more: a size that does not fit in
    // 32 bits at all.
    for (unsigned more : {0x50000000u, 0x7FFFFFF0u}) {
      std::string name;
      EXPECT_NE(raised([&] { kr::appendString_(m, repeated('z', more)); }, &name), "") << start << " " << more;
      EXPECT_EQ(name, "KRInvalidArgumentException");
      EXPECT_EQ(chars(m), before) << start << " " << more;
    }
    std::string name;
    // At two bytes a character this length needs 0x100000004 bytes, which would wrap to 4 in 32
    // bits.
    EXPECT_NE(raised([&] { kr::setString_(m, repeated('z', 0x80000002u)); }, &name), "") << start;
    EXPECT_EQ(name, "KRInvalidArgumentException");
    EXPECT_EQ(chars(m), before) << start << ": a whole text too long for memory";
    // A successful append after the failures shows that the buffer and its bookkeeping are still
    // consistent.
    kr::appendString_(m, C("!"));
    EXPECT_EQ(chars(m), before + u"!");
  }
}

}  // namespace
