// The property-list text writers: quoted strings, array and dictionary
// layouts around the 79-character line, nesting and indentation.
#include <gtest/gtest.h>

#include <string>

#include "ondrel/Ondrel.h"

namespace {

// Compares the exact text of strings, arrays and dictionaries with hand-written expectations. The
// tests build autoreleased objects with the small helpers, ask them for a description or another
// text form, and turn the answer into a std::string through text(). The fixture opens a pool
// before the test body and releases it afterwards, so what the helpers return needs no release of
// its own.
class Writer : public ::testing::Test {
 protected:
  void SetUp() override { pool = kr::new_(KR_CLASS(KRAutoreleasePool)); }
  void TearDown() override { kr::release(pool); }
  id pool = nil;
};

id S(const std::string &s) { return KRStringWithCStringLength(s.data(), unsigned(s.size())); }
id U(const std::u16string &s) {
  return KRStringWithCharacters(reinterpret_cast<const unichar *>(s.data()), unsigned(s.size()));
}
// Keeps only the low byte of each character, which is enough for output that escapes the others;
// an unescaped U+20AC would come out as the byte 0xAC.
std::string text(id s) {
  unsigned n = kr::length(s);
  std::string out;
  for (unsigned i = 0; i < n; i++) out.push_back(char(kr::characterAtIndex_(s, i)));
  return out;
}
id array(std::initializer_list<id> items) {
  std::vector<id> v(items);
  return kr::autorelease(kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRArray)), v.data(), unsigned(v.size())));
}
id dictionary(std::initializer_list<std::pair<const char *, id>> pairs) {
  id d = kr::dictionary(KR_CLASS(KRMutableDictionary));
  for (auto &p : pairs) kr::setObject_forKey_(d, p.second, S(p.first));
  return d;
}

TEST_F(Writer, QuotedStrings) {
  // The expected octal escape follows whatever byte the conversion table gives; a byte of 65 would
  // print as \101.
  unsigned char eAcute = 0;
  ASSERT_TRUE(KRPrecompUnicodeToKORVANOS(0xE9, &eAcute));
  char eOctal[8];
  snprintf(eOctal, sizeof eOctal, "\\%03o", unsigned(eAcute));
  // Letters, digits and . / _ $ stay bare, while a space, colon, hyphen or empty string brings
  // quotes. Controls with a C letter use it, others take three octal digits, and U+4E00 becomes \U
  // with four hex digits.
  struct {
    id in;
    std::string out;
  } cases[] = {
      {S(""), "\"\""},
      {S("abc"), "abc"},
      {S("a/b.c_$1"), "a/b.c_$1"},
      {S("a b"), "\"a b\""},
      {S("a:b"), "\"a:b\""},
      {S("a-b"), "\"a-b\""},
      {S("q\"b\\"), "\"q\\\"b\\\\\""},
      {S("\a\b\t\n\v\f"), "\"\\a\\b\\t\\n\\v\\f\""},
      {S("\r"), "\"\\015\""},
      {U(std::u16string(1, u'\0')), "\"\\000\""},
      {S("\x7f"), "\"\\177\""},
      {U(u"caf\u00e9"), "\"caf" + std::string(eOctal) + "\""},
      {U(u"\u4e00!"), "\"\\U4e00!\""},
  };
  for (auto &c : cases) EXPECT_EQ(text(kr::stringRepresentation(c.in)), c.out) << c.out;
}

TEST_F(Writer, ArraysOnOneLine) {
  EXPECT_EQ(text(kr::description(array({S("a"), S("b")}))), "(a, b)");
  EXPECT_EQ(text(kr::description(array({}))), "()");
  EXPECT_EQ(text(kr::description(array({array({S("a")}), S("x y")}))), "((a), \"x y\")");
  EXPECT_EQ(text(kr::stringRepresentation(array({S("a")}))), "(a)");
  EXPECT_EQ(text(KRStringWithFormat(KRSTR("%@"), array({S("a"), S("b")}))), "(a, b)");
}

// "(" + 37 + ", " + 38 + ")" is 79 characters: one line; one more is 80.
TEST_F(Writer, ArraysAtTheLineLimit) {
  std::string a(37, 'a'), b(38, 'b');
  EXPECT_EQ(text(kr::description(array({S(a), S(b)}))), "(" + a + ", " + b + ")");
  // 1 + 37 + 2 + 39 + 1 makes 80, so the layout breaks; the space after the comma stays at the end
  // of its line.
  std::string c(39, 'c');
  EXPECT_EQ(text(kr::description(array({S(a), S(c)}))), "(\n    " + a + ", \n    " + c + "\n)");
  std::string e80(80, 'e');
  EXPECT_EQ(text(kr::description(array({S(e80)}))), "(\n    " + e80 + "\n)");
}

// A nested array lays itself out at the next level: its lines are
// indented by a tab and it closes at the four spaces of level 1.
TEST_F(Writer, NestedLayouts) {
  std::string x(40, 'x'), y(40, 'y');
  id inner = array({S(x), S(y)});
  std::string innerText = "(\n\t" + x + ", \n\t" + y + "\n    )";
  // The first line carries no indent, since the enclosing text has already placed it. The same
  // innerText therefore fits after four spaces and after "list = ".
  EXPECT_EQ(text(kr::descriptionWithIndent_(inner, 1u)), innerText);
  EXPECT_EQ(text(kr::description(array({inner, S("z")}))), "(\n    " + innerText + ", \n    z\n)");
  id d = dictionary({{"list", inner}});
  EXPECT_EQ(text(kr::description(d)), "{\n    list = " + innerText + "; \n}");
}

TEST_F(Writer, Dictionaries) {
  // The keys go in as b, a and come out sorted, and the last entry keeps its "; " too.
  EXPECT_EQ(text(kr::description(dictionary({{"b", S("1")}, {"a", S("2")}}))), "{a = 2; b = 1; }");
  EXPECT_EQ(text(kr::description(kr::dictionary(KR_CLASS(KRDictionary)))), "{}");
  EXPECT_EQ(text(kr::description(dictionary({{"key with space", S("v:1")}}))), "{\"key with space\" = \"v:1\"; }");
  std::string v(75, 'v');
  EXPECT_EQ(text(kr::description(dictionary({{"k", S(v)}}))), "{\n    k = " + v + "; \n}")
      << "{k = " + v + "; } would be 83 characters";
  std::string w(70, 'w');
  EXPECT_EQ(text(kr::description(dictionary({{"k", S(w)}}))), "{k = " + w + "; }");
}

TEST_F(Writer, StringsFileForm) {
  EXPECT_EQ(text(kr::descriptionInStringsFileFormat(kr::dictionary(KR_CLASS(KRDictionary)))), "");
  EXPECT_EQ(text(kr::descriptionInStringsFileFormat(dictionary({{"greeting", S("hello there")}}))),
            "greeting = \"hello there\";\n");
  id d = dictionary({{"a", S("1")}, {"b", S("2")}, {"c", array({S("x")})}});
  std::string expected;
  // Walks the dictionary's own enumerator, as its order is not known in advance. Keys are appended
  // raw, which works because a, b and c need no quotes.
  for (id e = kr::keyEnumerator(d), k; (k = kr::nextObject(e));)
    expected += text(k) + " = " + text(kr::stringRepresentation(kr::objectForKey_(d, k))) + ";\n";
  EXPECT_EQ(text(kr::descriptionInStringsFileFormat(d)), expected) << "in enumeration order, not sorted";
  EXPECT_NE(expected.find("c = (x);\n"), std::string::npos);
}

TEST_F(Writer, IndentSpace) {
  // Each level is four columns and two levels become one tab, so level 5 is two tabs and four
  // spaces.
  EXPECT_EQ(text(_KRIndentSpace(5)), "\t\t    ");
  EXPECT_EQ(text(_KRIndentSpace(0)), "");
  EXPECT_EQ(text(_KRIndentSpace(1)), "    ");
  EXPECT_EQ(text(_KRIndentSpace(2)), "\t");
  EXPECT_EQ(text(_KRIndentSpace(3)), "\t    ");
  EXPECT_EQ(text(_KRIndentSpace(4)), "\t\t");
  EXPECT_EQ(_KRIndentSpace(4), _KRIndentSpace(4)) << "cached";
}

}  // namespace
