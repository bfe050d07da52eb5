// The grammar-driven parser: strings files, the property-list grammar,
// error texts and log lines, grammars written as text, the operations a
// grammar may name, token sets, nesting limits, and agreement with the fast
// reader on what the writers produce.
#include <gtest/gtest.h>

#include <string>

#include "ondrel/data/test/KRPropertyListTestSupport.h"

namespace {

using namespace plisttest;
using datatest::InPool;
using datatest::text;

class Parser : public InPool {};

// Broken text makes this raise, so tests that expect a failure go through strings_failure.
id strings_file(const std::string &s) { return kr::propertyListFromStringsFileFormat(S(s)); }

// The reason of the parse error raised while reading `s` as a strings file,
// and the lines logged.
struct Failure {
  std::string name, reason, log;
};
Failure strings_failure(const std::string &s) {
  Failure f;
  // The raise is caught inside the captured work. If it left the work, the capture would never be
  // ended and the log would be lost.
  f.log = stderr_of([&] { f.reason = raised([&] { strings_file(s); }, &f.name); });
  return f;
}

// The log lines without their time stamp and process number.
std::vector<std::string> messages(const std::string &log) {
  // The prefix of a line ends at the first bracket followed by a space; a line without one is kept
  // whole. A final newline adds no empty entry, because the loop stops once start reaches the
  // size. If the last line has no newline, the length passed to substr is far too large and is cut
  // to what remains.
  std::vector<std::string> out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    std::string line = log.substr(start, end - start);
    size_t bracket = line.find("] ");
    out.push_back(bracket == std::string::npos ? line : line.substr(bracket + 2));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

TEST_F(Parser, StringsFiles) {
  // A key without a value stands for itself, so c; gives c = c, and an empty file is an empty
  // dictionary. Here \U stops at the first character that is not a hexadecimal digit and keeps it:
  // \U41g gives Ag, where the fast reader would skip the g.
  struct {
    const char *text, *tree;
  } cases[] = {
      {"", "{}"},
      {"a = b; c;", "{\"a\": \"b\", \"c\": \"c\"}"},
      {"a = b", "{\"a\": \"b\"}"},
      {"\"key one\" = \"value\\tone\";\n// note\nk2 = (x, y,);", "{\"k2\": [\"x\", \"y\"], \"key one\": \"value\\u{9}one\"}"},
      {"a = {x = y; z;}; b = {}; c = <0fab 12>;", "{\"a\": {\"x\": \"y\", \"z\": \"z\"}, \"b\": {}, \"c\": <0fab12>}"},
      {"a = 1; a = 2;", "{\"a\": \"2\"}"},
      {"a = \"\\U41g\"; b = \"\\101\\U00e9\";", "{\"a\": \"Ag\", \"b\": \"A\\u{e9}\"}"},
      {"/* c */ a /* c */ = /* c */ b /* c", "{\"a\": \"b\"}"},
      {"p = /usr/lib; q = a//b;", "{\"p\": \"/usr/lib\", \"q\": \"a//b\"}"},
  };
  for (auto &c : cases) EXPECT_EQ(shape(strings_file(c.text)), c.tree) << c.text;
  id d = strings_file("a = (b); c = {d = e;}; f = {};");
  // Containers with content come back mutable, but the empty dictionary f does not, so callers
  // cannot count on changing each nested dictionary.
  EXPECT_TRUE(kr::isKindOfClass_(d, KR_CLASS(KRMutableDictionary)));
  EXPECT_TRUE(kr::isKindOfClass_(kr::objectForKey_(d, S("a")), KR_CLASS(KRMutableArray)));
  EXPECT_TRUE(kr::isKindOfClass_(kr::objectForKey_(d, S("c")), KR_CLASS(KRMutableDictionary)));
  EXPECT_FALSE(kr::isKindOfClass_(kr::objectForKey_(d, S("f")), KR_CLASS(KRMutableDictionary)));
  EXPECT_TRUE(kr::isKindOfClass_(kr::objectForKey_(strings_file("g = <00>;"), S("g")), KR_CLASS(KRMutableData)));
}

TEST_F(Parser, ErrorTexts) {
  // After a comma either a closing bracket or another object may follow, so text that ends there
  // reports a missing object, whereas text that ends after a complete entry reports the missing
  // brace. The digits of odd-length data are quoted in the reason.
  struct {
    const char *text, *reason;
  } cases[] = {
      {"a = b c", "End of input expected"},
      {"a = (b c)", ") expected"},
      {"a = (b,", "Object expected"},
      {"a = ;", "Object expected"},
      {"a = \"open", "Unterminated string constant"},
      {"a = \"open\\", "Unterminated string constant"},
      {"a = <0f1>;", "Data representation should always contain an even number of hex digits: '0f1'"},
      {"a = <0g>;", "Incorrect hex digit: g"},
      {"a = <0f", "> expected"},
      {"a = {b = c", "} expected"},
      {"a = {b = c; d = }", "Object expected"},
  };
  for (auto &c : cases) {
    Failure f = strings_failure(c.text);
    EXPECT_EQ(f.name, "KRParseErrorException") << c.text;
    EXPECT_EQ(f.reason, c.reason) << c.text;
  }
}

TEST_F(Parser, LogLines) {
  // The failure comes after the whole entry has been read, when no unit is under way, so the list
  // of units is empty.
  Failure f = strings_failure("a = b c");
  EXPECT_EQ(messages(f.log),
            (std::vector<std::string>{"*** Parse error line 1 for units: ();", "End of input expected",
                                      "Next token is 'c'"}));
  // Newlines ending // comments and inside quoted strings count once each.
  f = strings_failure("a = b;\n// comment\nc = \"x\ny\";\n/* two\nlines */ d = (e f)");
  std::vector<std::string> lines = messages(f.log);
  ASSERT_EQ(lines.size(), 3u) << f.log;
  EXPECT_EQ(lines[0], "*** Parse error line 6 for units: (Object, Array);");
  EXPECT_EQ(lines[1], ") expected");
  EXPECT_EQ(lines[2], "Next token is 'f'");
  // The units under way, outermost first, with the one that failed.
  f = strings_failure("a = (b, ;");
  // The outer Object is the value of a, Array is the list, and the inner Object is the second
  // element, which cannot start with a semicolon. In the case above, the missing bracket is the
  // business of Array itself, so the list is one unit shorter.
  EXPECT_EQ(messages(f.log)[0], "*** Parse error line 1 for units: (Object, Array, Object);") << f.log;
  f = strings_failure("a = (b,");
  EXPECT_EQ(messages(f.log)[2], "Next token is ''") << f.log;
}

TEST_F(Parser, PropertyListGrammar) {
  id parser = kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(_KRPListParser)),
                                                  S("{a = (b, \"c d\"); e = <0001 02>; f = {}; g = {x = y}}")));
  id tree = kr::parse_(parser, S("Object"));
  EXPECT_EQ(shape(tree), "{\"a\": [\"b\", \"c d\"], \"e\": <000102>, \"f\": {}, \"g\": {\"x\": \"y\"}}");
  EXPECT_TRUE(kr::isKindOfClass_(tree, KR_CLASS(KRMutableDictionary)));
  // Parsing a unit stops where the unit ends and does not look at what follows, so leftover text
  // is noticed only by this separate call.
  kr::expectEndOfInput(parser);
  // Commas are required between elements; a trailing one is allowed.
  id commas = kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(_KRPListParser)), S("(a, b,)")));
  EXPECT_EQ(shape(kr::parse_(commas, S("Object"))), "[\"a\", \"b\"]");
  // Without a comma the list can only be closed, which is why the second element is reported as a
  // missing bracket.
  id none = kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(_KRPListParser)), S("(a b)")));
  std::string reason;
  stderr_of([&] { reason = raised([&] { kr::parse_(none, S("Object")); }); });
  EXPECT_EQ(reason, ") expected");
}

TEST_F(Parser, Grammars) {
  // In a rule, a name can refer to an operation of the parser or to another rule: Word offers two
  // operations as alternatives, and Top refers to Word.
  id g = kr::parseGrammarFrom_(KR_CLASS(KRParser), S("Word = parseToken | parseQuotedString;\nTop = Word;"));
  ASSERT_EQ(kr::count(g), 2u);
  EXPECT_EQ(text(kr::description(kr::objectForKey_(g, S("Word")))), "(Unit <parseToken>, Unit <parseQuotedString>)");
  // The two units read one after the other from the same text. Top reaches the quoted string
  // through the second alternative of Word, the next call takes w, and the third finds nothing
  // left. Unlike an optional match, expect_ raises when its unit is not there.
  id parser = kr::autorelease(kr::initWithGrammar_fromString_(kr::alloc(KR_CLASS(KRParser)), g, S("\"q\" w")));
  EXPECT_EQ(text(kr::parse_(parser, S("Top"))), "q");
  EXPECT_EQ(text(kr::expect_(parser, S("Word"))), "w");
  std::string reason;
  std::string log = stderr_of([&] { reason = raised([&] { kr::expect_(parser, S("Word")); }); });
  EXPECT_EQ(reason, "Word expected");
  EXPECT_EQ(messages(log)[0], "*** Parse error line 1 for units: (Word);") << log;
  struct {
    const char *grammar, *reason;
  } bad[] = {
      {"A = ;", "Meta syntax error: method expected"},
      {"A = b |;", "Meta syntax error: method expected"},
      {"A = b", "; expected"},
      {"A = b; ;", "End of input expected"},
      {"A b;", "= expected"},
  };
  for (auto &c : bad) {
    stderr_of([&] { reason = raised([&] { kr::parseGrammarFrom_(KR_CLASS(KRParser), S(c.grammar)); }); });
    EXPECT_EQ(reason, c.reason) << c.grammar;
  }
  // A reference to a rule that does not exist passes when the grammar is read; it raises only when
  // parsing reaches it.
  id missing = kr::parseGrammarFrom_(KR_CLASS(KRParser), S("Top = Missing;"));
  id p2 = kr::autorelease(kr::initWithGrammar_fromString_(kr::alloc(KR_CLASS(KRParser)), missing, S("x")));
  stderr_of([&] { reason = raised([&] { kr::parse_(p2, S("Top")); }); });
  EXPECT_EQ(reason, "Unknown unit Missing");
}

// A grammar may name only the parser's leaf operations; any other method
// name is an unknown unit, so a grammar cannot release the parser or call
// its private methods.
TEST_F(Parser, GrammarsNameOnlyLeafOperations) {
  for (const char *name : {"dealloc", "release", "retain", "expectEndOfInput", "init", "class", "_nesting"}) {
    std::string rules = std::string("Top = ") + name + ";";
    id g = kr::parseGrammarFrom_(KR_CLASS(KRParser), S(rules));
    id parser = kr::autorelease(kr::initWithGrammar_fromString_(kr::alloc(KR_CLASS(KRParser)), g, S("x")));
    std::string reason, log;
    log = stderr_of([&] { reason = raised([&] { kr::parse_(parser, S("Top")); }); });
    if (name[0] == '_') EXPECT_EQ(reason, "Unknown unit _nesting");
    else EXPECT_EQ(reason, std::string("Unknown unit ") + name) << name;
    // The pool still owes the parser its release, so the count stays 1 as long as the named method
    // has not run. A retain or release carried out by the grammar would show here.
    EXPECT_EQ(kr::retainCount(parser), 1u) << name;
  }
  // An operation name that no class implements is logged while the grammar is being read, before
  // any parser exists.
  std::string log = stderr_of([&] { kr::parseGrammarFrom_(KR_CLASS(KRParser), S("Top = zzNoSuchOperation;")); });
  EXPECT_NE(log.find("*** Unimplemented ObjC selector zzNoSuchOperation"), std::string::npos) << log;
  // The name is 301 characters long and is logged as incorrect when the leaf is created.
  id longName = S("a" + std::string(300, 'b'));
  log = stderr_of([&] { kr::autorelease(kr::initWithName_(kr::alloc(KR_CLASS(KRParserSyntaxLeaf)), longName)); });
  EXPECT_NE(log.find("*** Incorrect ObjC selector"), std::string::npos) << log;
  // Named operations do run.
  id g = kr::parseGrammarFrom_(KR_CLASS(KRParser), S("Top = parseAny;"));
  id parser = kr::autorelease(kr::initWithGrammar_fromString_(kr::alloc(KR_CLASS(KRParser)), g, S("%")));
  EXPECT_EQ(text(kr::parse_(parser, S("Top"))), "%");
}

TEST_F(Parser, Tokens) {
  // The grammar is empty because the leaf operations are called directly here. The calls take the
  // text from left to right, so each check depends on what the earlier ones consumed, and a
  // changed line shifts those after it.
  id parser = kr::autorelease(kr::initWithGrammar_fromString_(kr::alloc(KR_CLASS(KRParser)), kr::dictionary(KR_CLASS(KRDictionary)),
                                                              S("hello, w:o.r/l$d_ -x \xE9 \"\\U4e00\"")));
  EXPECT_EQ(text(kr::peekToken(parser)), "hello");
  // Keywords are compared with the whole token. A failed attempt returns nil and consumes nothing,
  // so hello is still there for the next call.
  EXPECT_EQ(kr::parseKeyword_(parser, S("help")), nil);
  EXPECT_EQ(text(kr::parseKeyword_(parser, S("hello"))), "hello");
  EXPECT_FALSE(kr::parseMonochar_(parser, unichar(';')));
  EXPECT_TRUE(kr::parseMonochar_(parser, unichar(',')));
  EXPECT_EQ(text(kr::parseString(parser)), "w:o.r/l$d_");
  // A hyphen does not start a token by default, so this returns nil and leaves the hyphen for the
  // single-character match.
  EXPECT_EQ(kr::parseToken(parser), nil);
  EXPECT_TRUE(kr::parseMonochar_(parser, unichar('-')));
  EXPECT_EQ(text(kr::parseToken(parser)), "x");
  id other = kr::parseAny(parser);  // a character of kind 8
  EXPECT_EQ(kr::length(other), 1u);
  EXPECT_EQ(kr::characterAtIndex_(other, 0), KRKORVANOSToPrecompUnicode(0xE9));
  id quoted = kr::parseQuotedString(parser);
  EXPECT_EQ(kr::characterAtIndex_(quoted, 0), 0x4e00);
  EXPECT_EQ(kr::parseAny(parser), nil);
  kr::expectEndOfInput(parser);
  // Token sets: at most four characters.
  id p = kr::autorelease(kr::initWithGrammar_fromString_(kr::alloc(KR_CLASS(KRParser)), kr::dictionary(KR_CLASS(KRDictionary)), S("-a-b c.d")));
  std::string reason, name;
  // The set has five characters, one more than is allowed.
  std::string log = stderr_of([&] { reason = raised([&] { kr::setTokenStarters_(p, S("-+*/.")); }, &name); });
  EXPECT_EQ(reason, "starter set too large");
  EXPECT_EQ(name, "KRParseErrorException");
  EXPECT_EQ(log, "") << "raised without the log lines";
  EXPECT_EQ(raised([&] { kr::setTokenFinishers_(p, S("abcde")); }), "starter set too large");
  // With the hyphen in both sets, a token may begin with it and also run on through it, so -a-b is
  // a single token. The dot is in neither set: it ends c and is left for parseMonochar_.
  kr::setTokenStarters_(p, S("-"));
  kr::setTokenFinishers_(p, S("-"));
  EXPECT_EQ(text(kr::parseToken(p)), "-a-b");
  EXPECT_EQ(text(kr::parseToken(p)), "c");
  EXPECT_TRUE(kr::parseMonochar_(p, unichar('.')));
}

TEST_F(Parser, NestingLimit) {
  on_stack_of(kDeepStack, [] {
    // The entry itself does not count as a level, so the number of brackets is the depth that the
    // limit is compared with.
    auto nested = [](unsigned levels) { return "a = " + std::string(levels, '(') + std::string(levels, ')') + ";"; };
    EXPECT_EQ(kr::count(strings_file(nested(KRPropertyListMaximumDepth))), 1u);
    Failure f = strings_failure(nested(KRPropertyListMaximumDepth + 1));
    EXPECT_EQ(f.name, "KRParseErrorException");
    EXPECT_EQ(f.reason, "Nesting deeper than 10000 levels");
    // No bracket is closed here, so the depth must be refused before the end of the text is
    // reached.
    f = strings_failure("a = " + std::string(50000, '('));
    EXPECT_EQ(f.reason, "Nesting deeper than 10000 levels");
    // The count falls back as containers close.
    std::string many;
    // Three lists of 9000 levels open 27000 containers in all but never more than 9000 at once. If
    // the count did not fall back, the second list would pass the limit after 1000 levels.
    for (int i = 0; i < 3; i++)
      many += "k" + std::to_string(i) + " = " + std::string(9000, '(') + std::string(9000, ')') + ";";
    EXPECT_EQ(kr::count(strings_file(many)), 3u);
  });
}

// What the writers produce, both readers read as the same tree.
TEST_F(Parser, AgreesWithTheFastReader) {
  TreeGenerator generate(2027);
  for (int i = 0; i < 300; i++) {
    id tree = generate.tree(4);
    // This reader takes entries, not a bare value, so the tree is wrapped as the value of k and
    // taken out again for the comparison.
    id entry = KRStringWithFormat(KRSTR("k = %@;"), kr::stringRepresentation(tree));
    id d = kr::propertyListFromStringsFileFormat(entry);
    ASSERT_EQ(shape(kr::objectForKey_(d, S("k"))), shape(tree)) << text(entry);
  }
  // The key made of two slashes has to be quoted by the writer, or the reader would take the rest
  // of its line for a comment. Its value is empty, which must also survive the trip.
  id table = dictionary_of({{S("greeting"), S("hello there")}, {S("list"), array_of({S("a"), S("b c")})},
                            {S("//"), S("")}});
  EXPECT_EQ(shape(kr::propertyListFromStringsFileFormat(kr::descriptionInStringsFileFormat(table))), shape(table));
}

}  // namespace
