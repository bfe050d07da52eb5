// The fast property-list reader: values, separators, data, escapes,
// comments, zero bytes, error positions and the log line, nesting limits,
// round trips through the writers, and dictionary files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "ondrel/data/test/KRPropertyListTestSupport.h"

namespace {

using namespace plisttest;
using datatest::InPool;

// The tree read from raw bytes, or "fail L:P reason".
std::string read_bytes(const std::string &bytes) {
  KRPropertyListError error = {0, 0, nullptr};
  id tree = _KRNewPropertyListFromBytes(bytes.data(), unsigned(bytes.size()), nullptr, &error);
  // Lines count from 1 and positions on the first line from 0. The reason is joined on as a C
  // string, so the reader must have set it whenever it returns nil.
  if (!tree) return "fail " + std::to_string(error.line) + ":" + std::to_string(error.position) + " " + error.reason;
  std::string out = shape(tree);
  // The tree comes back owned by the caller, so it is released here, once shape has turned it into
  // text.
  kr::release(tree);
  return out;
}

class FastReader : public InPool {};

TEST_F(FastReader, Values) {
  // Digits alone stay a string, the last of two equal keys wins, and a separator may follow the
  // last element or entry. Inside data, white space and comments may stand between pairs of digits
  // but not within a pair.
  struct {
    const char *text, *tree;
  } cases[] = {
      {"abc", "\"abc\""},
      {"  a/b.c:d_$9  ", "\"a/b.c:d_$9\""},
      {"\"a b\"", "\"a b\""},
      {"\"\"", "\"\""},
      {"12", "\"12\""},
      {"()", "[]"},
      {"(a b)", "[\"a\", \"b\"]"},
      {"(a, b,)", "[\"a\", \"b\"]"},
      {"(a,b)", "[\"a\", \"b\"]"},
      {"((a), {})", "[[\"a\"], {}]"},
      {"{}", "{}"},
      {"{a = b}", "{\"a\": \"b\"}"},
      {"{a = b; c = (d); }", "{\"a\": \"b\", \"c\": [\"d\"]}"},
      {"{a = 1; a = 2;}", "{\"a\": \"2\"}"},
      {"{\"k y\" = <00>;}", "{\"k y\": <00>}"},
      {"<0f ab 12>", "<0fab12>"},
      {"<0fab12>", "<0fab12>"},
      {"<>", "<>"},
      {"< >", "<>"},
      {"<0f /* c */ ab // x\n 12>", "<0fab12>"},
      {"<\n\t0F\tAb\n>", "<0fab>"},
  };
  for (auto &c : cases) EXPECT_EQ(read_bytes(c.text), c.tree) << c.text;
}

TEST_F(FastReader, Refusals) {
  // The position is that of the character that could not be used: in (a,,b) the opening bracket is
  // 0, so the second comma is 3. When a one-line text runs out, the position is its length, as for
  // <0f with 3. A digit without a partner is reported at the character after it, which gives 2 for
  // <0 f> and 4 for <0fa>.
  struct {
    const char *text, *failure;
  } cases[] = {
      {"", "fail 1:0 unexpected end of text"},
      {"abc def", "fail 1:4 text after the property list"},
      {"(a,,b)", "fail 1:3 unexpected character"},
      {"(a", "fail 1:2 unexpected end of text"},
      {"{a = b c = d}", "fail 1:7 ';' or '}' expected"},
      {"{a b}", "fail 1:3 '=' expected"},
      {"{(a) = b}", "fail 1:1 unexpected character"},
      {"{a = }", "fail 1:5 unexpected character"},
      {"<0 f>", "fail 1:2 hexadecimal digits of data must come in pairs"},
      {"<0fa>", "fail 1:4 hexadecimal digits of data must come in pairs"},
      {"<0f", "fail 1:3 unterminated data"},
      {"<0f x>", "fail 1:4 '>' expected"},
      {"<0f /x>", "fail 1:4 '>' expected"},
      {"<0f /* 1 */ a b>", "fail 1:13 hexadecimal digits of data must come in pairs"},
      {"\"abc", "fail 1:4 unterminated quoted string"},
      {"\"a\\tbc", "fail 1:6 unterminated quoted string"},
      {"\"a\\", "fail 1:3 unterminated quoted string"},
      {")", "fail 1:0 unexpected character"},
      {"(a,\n,b)", "fail 2:1 unexpected character"},
      {"(a\n)\nb", "fail 3:1 text after the property list"},
      {"(a,\n\n", "fail 3:1 unexpected end of text"},
  };
  for (auto &c : cases) EXPECT_EQ(read_bytes(c.text), c.failure) << c.text;
}

TEST_F(FastReader, ZeroBytes) {
  using namespace std::string_literals;
  // The texts are std::string values made with the s suffix, because a plain C string would stop
  // at the first zero byte. After a bare string, or after white space that follows a complete
  // value, a zero byte ends the text and the rest is ignored. Directly after a closing bracket, or
  // where something is still expected, it is refused at its own position.
  struct {
    std::string text;
    const char *tree;
  } cases[] = {
      {"abc\0junk"s, "\"abc\""},
      {"(a) \0)"s, "[\"a\"]"},
      {"{a = b;}\n\0"s, "{\"a\": \"b\"}"},
      {"(a)\0"s, "fail 1:3 unexpected zero byte"},
      {"{}\0"s, "fail 1:2 unexpected zero byte"},
      {"<>\0"s, "fail 1:2 unexpected zero byte"},
      {"<\0>"s, "fail 1:1 unexpected zero byte"},
      {"(\0)"s, "fail 1:1 unexpected zero byte"},
      {"(a, \0)"s, "fail 1:4 unexpected zero byte"},
      {"{a =\0b}"s, "fail 1:4 unexpected zero byte"},
      {"\0"s, "fail 1:0 unexpected zero byte"},
  };
  for (auto &c : cases) EXPECT_EQ(read_bytes(c.text), c.tree) << c.text;
}

TEST_F(FastReader, Escapes) {
  // The way shape prints the character for KORVANOS byte 0xE9. It is worked out through the
  // conversion function, so the expected texts follow the table instead of repeating a value from
  // it.
  std::string e9 = "\\u{" + [] {
    char b[8];
    snprintf(b, sizeof b, "%x", unsigned(KRKORVANOSToPrecompUnicode(0xE9)));
    return std::string(b);
  }() + "}";
  // An octal escape takes at most three digits, so \1012 is the letter A followed by 2. \U uses up
  // the next four characters and skips those that are not hexadecimal digits: \U41zz! gives A and
  // then !. In the case with \U41 and a closing quote, the quote is used up too, so the string is
  // unterminated at 6, the end of the text.
  struct {
    const char *text, *tree;
  } cases[] = {
      {"\"\\101\"", "\"A\""},
      {"\"\\1012\"", "\"A2\""},
      {"\"\\7\"", "\"\\u{7}\""},
      {"\"\\0\"", "\"\\u{0}\""},
      {"\"\\U00e9\"", "\"\\u{e9}\""},
      {"\"\\U4E00x\"", "\"\\u{4e00}x\""},
      {"\"\\U41zz!\"", "\"A!\""},
      {"\"\\U41\"", "fail 1:6 unterminated quoted string"},
      {"\"\\a\\b\\f\\n\\r\\t\\v\"", "\"\\u{7}\\u{8}\\u{c}\\u{a}\\u{d}\\u{9}\\u{b}\""},
      {"\"\\\"\\\\\\q\"", "\"\\u{22}\\u{5c}q\""},
      {"\"a\\\nb\"", "\"a\\u{a}b\""},
      {"\"x\\tab\"", "\"x\\u{9}ab\""},
  };
  for (auto &c : cases) EXPECT_EQ(read_bytes(c.text), c.tree) << c.text;
  // Octal escapes are KORVANOS bytes, keeping their low eight bits.
  EXPECT_EQ(read_bytes("\"\\351\""), "\"" + e9 + "\"");
  // Octal 751 is 489, or 0x1E9; its low eight bits are 0xE9, the same byte as octal 351.
  EXPECT_EQ(read_bytes("\"\\751\""), "\"" + e9 + "\"");
  // Bytes above 0x7F are text in the default C-string encoding, with or
  // without escapes beside them; a backslash before one is dropped.
  EXPECT_EQ(read_bytes("\"\xE9\""), "\"" + e9 + "\"");
  EXPECT_EQ(read_bytes("\"\\t\xE9z\""), "\"\\u{9}" + e9 + "z\"");
  EXPECT_EQ(read_bytes("\"\\\xE9\""), "\"" + e9 + "\"");
}

TEST_F(FastReader, Comments) {
  struct {
    const char *text, *tree;
  } cases[] = {
      {"// a comment\n(a /* x */, b) // end", "[\"a\", \"b\"]"},
      {"(a) /* runs to the end", "[\"a\"]"},
      {"{/**/a /**/=/***/b /* * / */;}", "{\"a\": \"b\"}"},
      {"{a/**/=b;}", "fail 1:3 '=' expected"},
      {"/usr/lib", "\"/usr/lib\""},
      {"a/b//c", "\"a/b//c\""},
      {"(a)//", "[\"a\"]"},
      {"/", "\"/\""},
      {"// only a comment", "fail 1:17 unexpected end of text"},
  };
  for (auto &c : cases) EXPECT_EQ(read_bytes(c.text), c.tree) << c.text;
}

TEST_F(FastReader, ResultKindsAndZone) {
  // The text is made in a zone of its own, and the checks at the end require the dictionary, the
  // array and both elements to lie in that zone too. Building any of them in the default zone
  // would fail here.
  KRZone *zone = KRCreateZone(4096, 4096, YES);
  id text = kr::autorelease(kr::initWithCString_(kr::allocWithZone_(KR_CLASS(KRString), zone), "{k = (s, <01>);}"));
  id tree = kr::propertyList(text);
  ASSERT_NE(tree, nil);
  // The containers are checked for their exact class, the data only for being of the mutable kind,
  // even though it sits in an array of the concrete class.
  EXPECT_TRUE(kr::isMemberOfClass_(tree, KR_CLASS(KRConcreteDictionary)));
  id a = kr::objectForKey_(tree, S("k"));
  EXPECT_TRUE(kr::isMemberOfClass_(a, KR_CLASS(KRConcreteArray)));
  EXPECT_TRUE(kr::isKindOfClass_(kr::objectAtIndex_(a, 1), KR_CLASS(KRMutableData)));
  EXPECT_EQ(KRZoneFromPtr(tree), zone);
  EXPECT_EQ(KRZoneFromPtr(a), zone);
  EXPECT_EQ(KRZoneFromPtr(kr::objectAtIndex_(a, 0)), zone);
  EXPECT_EQ(KRZoneFromPtr(kr::objectAtIndex_(a, 1)), zone);
}

TEST_F(FastReader, LogLine) {
  // The result starts as a string, so the nil checked below must come from the reader and not from
  // the initial value.
  id result = S("x");
  std::string log = stderr_of([&] { result = kr::propertyList(S("{a = b;\n  c d}")); });
  EXPECT_EQ(result, nil);
  EXPECT_NE(log.find("] *** Parser error line 2, character position 5\n"), std::string::npos) << log;
  log = stderr_of([&] { result = kr::propertyList(S("")); });
  EXPECT_NE(log.find("*** Parser error line 1, character position 0\n"), std::string::npos) << log;
  log = stderr_of([&] { result = kr::propertyList(S("(a, \"b\")")); });
  EXPECT_EQ(log, "");
  EXPECT_EQ(shape(result), "[\"a\", \"b\"]");
}

TEST_F(FastReader, LinePositions) {
  const char text[] = "ab\ncd\n\nef";
  // A newline counts as position 0 of the line it opens, so the first character after it has
  // position 1, while the very first character of the text has position 0. Offset 2 is the first
  // newline and gives 2:0, offset 3 is c and gives 2:1. Offset 9 is the end of the text and may be
  // asked for as well.
  struct {
    unsigned offset, line, position;
  } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 2, 0}, {3, 2, 1}, {5, 3, 0}, {6, 4, 0}, {7, 4, 1}, {9, 4, 3}};
  for (auto &c : cases) {
    unsigned line = 0, position = 0;
    LineAndCharPosOfPtrInBuf(text + c.offset, text, 9, &line, &position);
    EXPECT_EQ(line, c.line) << c.offset;
    EXPECT_EQ(position, c.position) << c.offset;
  }
}

// Text with exactly the given number of nested containers: the loop opens all but the innermost,
// which is written as an empty pair. Three levels give ((())) or {k={k={}}}. The count must be at
// least 1, since one less is used as a length.
std::string nested_text(char open, unsigned levels) {
  std::string s;
  for (unsigned i = 1; i < levels; i++) s += open == '(' ? "(" : "{k=";
  s += open == '(' ? "()" : "{}";
  s += std::string(levels - 1, open == '(' ? ')' : '}');
  return s;
}

// 10000 open containers are read; one more is refused where it opens.
TEST_F(FastReader, NestingLimit) {
  on_stack_of(kDeepStack, [] {
    for (char open : {'(', '{'}) {
      std::string ok = nested_text(open, KRPropertyListMaximumDepth);
      KRPropertyListError error = {};
      id tree = _KRNewPropertyListFromBytes(ok.data(), unsigned(ok.size()), nullptr, &error);
      EXPECT_NE(tree, nil) << open;
      kr::release(tree);
      std::string deep = nested_text(open, KRPropertyListMaximumDepth + 1);
      EXPECT_EQ(_KRNewPropertyListFromBytes(deep.data(), unsigned(deep.size()), nullptr, &error), nil);
      EXPECT_STREQ(error.reason, "nesting deeper than 10000 levels");
      // The refused container is number 10001, so 10000 levels stand before it: one byte each for
      // a list, three bytes each for {k= in a dictionary.
      EXPECT_EQ(error.position, open == '(' ? 10000u : 30000u);
      // None of these containers is closed, so the list case shows that the depth is checked on
      // the way in, before the missing brackets can matter.
      std::string deeper(200000, open);
      EXPECT_EQ(_KRNewPropertyListFromBytes(deeper.data(), unsigned(deeper.size()), nullptr, &error), nil);
      EXPECT_EQ(error.position, open == '(' ? 10000u : 1u) << "a brace without a key fails before going deeper";
    }
    std::string log = stderr_of([] { EXPECT_EQ(kr::propertyList(S(nested_text('(', 10001))), nil); });
    EXPECT_NE(log.find("*** Parser error line 1, character position 10000"), std::string::npos) << log;
  });
}

// On a thread whose stack cannot hold 10000 levels the readers refuse the
// text instead of overflowing the stack.
TEST_F(FastReader, ShortStacks) {
  on_stack_of(kShortStack, [] {
    // This depth is within the fixed limit, so only the check of the remaining stack can refuse
    // it.
    std::string deep = nested_text('(', KRPropertyListMaximumDepth);
    KRPropertyListError error = {};
    EXPECT_EQ(_KRNewPropertyListFromBytes(deep.data(), unsigned(deep.size()), nullptr, &error), nil);
    EXPECT_STREQ(error.reason, "nesting too deep for the stack");
    std::string reason;
    // The strings-file reader raises instead of returning nil. The outer capture only keeps its
    // log lines out of the test output.
    stderr_of([&] { reason = raised([&] { kr::propertyListFromStringsFileFormat(S("k = " + deep)); }); });
    EXPECT_EQ(reason, "Nesting too deep for the stack");
    // A refusal leaves the thread usable: 100 levels still read on the same short stack.
    id shallow = kr::propertyList(S(nested_text('(', 100)));
    EXPECT_NE(shallow, nil);
  });
}

// Strings that look like other things stay strings; whatever the writers
// produce reads back as an equal tree.
TEST_F(FastReader, WriterRoundTrip) {
  id fixed = array_of({S("//"), S("//x"), S("/*"), S("a//b"), S("/"), S(""), S("12"), S("a b"),
                       dictionary_of({{S("//k"), S("v")}, {S(""), datatest::D("")}})});
  // A bare string starting with two slashes would be read as a comment, so it must be quoted.
  // After a first slash and a letter, later slashes are part of the string and need no quotes.
  EXPECT_EQ(datatest::text(kr::stringRepresentation(S("//x"))), "\"//x\"");
  EXPECT_EQ(datatest::text(kr::stringRepresentation(S("/x//"))), "/x//");
  EXPECT_EQ(shape(kr::propertyList(kr::description(fixed))), shape(fixed));
  // Characters that the KORVANOS table maps onto another character's byte
  // are written in hexadecimal, so they do not come back as that character.
  unsigned char byte = 0;
  ASSERT_TRUE(KRPrecompUnicodeToKORVANOS(0x2029, &byte));
  // This confirms that the sample really is a character whose byte leads back to a different one;
  // otherwise the checks below would prove nothing.
  ASSERT_NE(KRKORVANOSToPrecompUnicode(byte), 0x2029);
  id separator = U(u"a\u2029b");
  // The b after the escape is itself a hexadecimal digit. It survives because the escape has its
  // full four digits and the reader takes no more than four.
  EXPECT_EQ(datatest::text(kr::stringRepresentation(separator)), "\"a\\U2029b\"");
  EXPECT_EQ(shape(kr::propertyList(kr::stringRepresentation(separator))), shape(separator));
  // Lone surrogates are included. The bound is strict because a 16-bit counter would wrap from
  // 0xFFFF to 0 and never leave a loop using <=. A failure is recorded without stopping, so one
  // run lists each character that does not read back.
  for (unichar c = 1; c < 0xFFFF; c++) {
    id one = U(std::u16string(1, char16_t(c)));
    id back = kr::propertyList(kr::stringRepresentation(one));
    if (!kr::isEqual_(back, one)) ADD_FAILURE() << "character " << std::hex << c << " does not read back";
  }
  TreeGenerator generate(12);
  for (int i = 0; i < 400; i++) {
    id tree = generate.tree(4);
    id text = kr::stringRepresentation(tree);
    id back = kr::propertyList(text);
    // The first mismatch ends the test and prints the text that caused it. Equality as the library
    // sees it is checked separately from the printed shape.
    ASSERT_EQ(shape(back), shape(tree)) << datatest::text(text);
    EXPECT_TRUE(kr::isEqual_(back, tree));
  }
}

class DictionaryFiles : public InPool {
 protected:
  // The process number keeps test runs going on at the same time from sharing a file. Tests within
  // one process use the same name, so TearDown removes the file after each of them.
  std::string path = ::testing::TempDir() + "plist-" + std::to_string(getpid()) + ".plist";
  void TearDown() override {
    unlink(path.c_str());
    InPool::TearDown();
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a test reads it. An existing file is replaced.
  void write(const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  id read() { return kr::autorelease(kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRDictionary)), S(path))); }
};

TEST_F(DictionaryFiles, WriteAndReadBack) {
  id d = dictionary_of({{S("name"), S("caf\xE9 au lait")},
                        {S("list"), array_of({S("a"), datatest::D("\x01\x02")})},
                        {S("nested"), dictionary_of({{S("k"), S("v w")}})}});
  ASSERT_TRUE(kr::writeToFile_atomically_(d, S(path), YES));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file holds the description and nothing more, with no header or final newline added.
  EXPECT_EQ(bytes, datatest::text(kr::description(d)));
  id back = read();
  EXPECT_EQ(shape(back), shape(d));
  EXPECT_TRUE(kr::isMemberOfClass_(back, KR_CLASS(KRConcreteDictionary)));
  id mutableBack = kr::autorelease(kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRMutableDictionary)), S(path)));
  EXPECT_TRUE(kr::isKindOfClass_(mutableBack, KR_CLASS(KRMutableDictionary)));
  // The second write goes over the existing file without the atomic option and must leave the same
  // content.
  ASSERT_TRUE(kr::writeToFile_atomically_(d, S(path), NO));
  EXPECT_EQ(shape(read()), shape(d));
}

TEST_F(DictionaryFiles, WhatIsNotADictionaryFileGivesNil) {
  // Lists and strings are valid property lists, yet the dictionary initialiser accepts neither of
  // them.
  write("(a, b)");
  EXPECT_EQ(read(), nil);
  write("text");
  EXPECT_EQ(read(), nil);
  std::string log = stderr_of([&] {
    // The missing brace is noticed at the end of the text, six characters in.
    write("{a = b");
    EXPECT_EQ(read(), nil);
  });
  EXPECT_NE(log.find("*** Parser error line 1, character position 6"), std::string::npos) << log;
  unlink(path.c_str());
  EXPECT_EQ(read(), nil);
  // Comments, odd quoting and split data as other programs write them.
  write("// settings\n{\n  \"Window Frame\" = \"0 0 100 100\"; /* x */\n  Icon = <4142 43\n 44>;\n"
        "  Path = /usr/lib; Empty = \"\";\n  List = (one, \"two\", (three,),);\n}\n");
  // The expected text has the keys in sorted order, not in the order of the file.
  EXPECT_EQ(shape(read()), "{\"Empty\": \"\", \"Icon\": <41424344>, \"List\": [\"one\", \"two\", [\"three\"]], "
                           "\"Path\": \"/usr/lib\", \"Window Frame\": \"0 0 100 100\"}");
}

}  // namespace
