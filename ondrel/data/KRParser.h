// A small parser engine driven by a grammar written as text, and the
// property-list parsers built on it. A grammar is a series of rules
//
//   Object = Array | Dictionary | Data | String;
//   String = parseString;
//
// each naming alternatives tried in order: a name beginning with a
// lower-case letter is one of the parser's leaf operations, any other name
// another rule. Errors are logged (three lines) and raised as
// KRParseErrorException with the message as reason.
//
//   id d = kr::propertyListFromStringsFileFormat(KRSTR("a = b; c;"));  // a -> b, c -> c
#pragma once
#include "ondrel/collections/KRDictionary.h"
#include "ondrel/data/KRPropertyList.h"

struct KRParser : KRObject {
  id grammar;               // unit name -> rule (a leaf or an array of leaves); a copy
  unichar *input;           // the text's characters, owned
  unsigned inputLength;
  unsigned inputPos;        // the next character to read
  unsigned inputLine;       // from 1
  KRRange tokenRange;       // the pending token's place in `input`, quotes included
  unichar *tokenBuffer;     // its characters, quotes removed and escapes resolved
  unsigned tokenMax;        // capacity of tokenBuffer
  unsigned tokenCount;
  BOOL tokenBufferReady;    // a token has been read and not consumed
  BOOL tokenIsASCII;
  int tokenFirst;           // the character that began it (0 at the end of the input)
  unsigned char tokenType;  // 0 end, 1 quoted string, 2 word, 4 punctuation, 8 other
  id parseStack;            // names of the units under way, outermost first
  unichar tokenStarters[6];
  unichar tokenFinishers[6];
  unsigned _nesting;        // containers open at the moment
};

// A unit of a grammar: either one of the parser's operations (it has a
// selector) or another rule, by name.
struct KRParserSyntaxLeaf : KRObject {
  id name;
  SEL sel;
};

struct _KRPListParser : KRParser {};
struct _KRPListParserOldStyle : _KRPListParser {};

KR_DECLARE_CLASS(KRParser);
KR_DECLARE_CLASS(KRParserSyntaxLeaf);
KR_DECLARE_CLASS(_KRPListParser);
KR_DECLARE_CLASS(_KRPListParserOldStyle);

// The token kinds of tokenType.
enum : unsigned char {
  KRParserEndOfInput = 0,
  KRParserQuotedString = 1,
  KRParserWord = 2,
  KRParserPunctuation = 4,
  KRParserOtherCharacter = 8,
};

extern "C" {
// One more container open in the parser; past KRPropertyListMaximumDepth
// this is the parse error "Nesting deeper than 10000 levels".
void _KRParserEnterContainer(KRParser *parser);
void _KRParserLeaveContainer(KRParser *parser);
}

// Counts a container for as long as it is being read.
class KRParserContainerScope {
 public:
  explicit KRParserContainerScope(id parser) : parser_(static_cast<KRParser *>(static_cast<void *>(parser))) {
    _KRParserEnterContainer(parser_);
  }
  ~KRParserContainerScope() { _KRParserLeaveContainer(parser_); }
  KRParserContainerScope(const KRParserContainerScope &) = delete;
  KRParserContainerScope &operator=(const KRParserContainerScope &) = delete;

 private:
  KRParser *parser_;
};

// Releases an object however the scope is left (a raise included).
class KRReleaseOnExit {
 public:
  explicit KRReleaseOnExit(id object) : object_(object) {}
  ~KRReleaseOnExit() { objc_msgSend<void>(object_, KR_SEL("release")); }
  KRReleaseOnExit(const KRReleaseOnExit &) = delete;
  KRReleaseOnExit &operator=(const KRReleaseOnExit &) = delete;
  id get() const { return object_; }

 private:
  id object_;
};

namespace kr {
KR_MESSAGE(id, parseGrammarFrom_, id);
KR_MESSAGE(id, initWithGrammar_fromString_, id, id);
KR_MESSAGE(void, setTokenStarters_, id);
KR_MESSAGE(void, setTokenFinishers_, id);
KR_MESSAGE(id, parse_, id);
KR_MESSAGE(id, expect_, id);
KR_MESSAGE(void, expectEndOfInput);
KR_MESSAGE(id, parseToken);
KR_MESSAGE(id, peekToken);
KR_MESSAGE(id, parseQuotedString);
KR_MESSAGE(id, parseString);
KR_MESSAGE(id, parseKeyword_, id);
KR_MESSAGE(BOOL, parseMonochar_, unichar);
KR_MESSAGE(void, expectMonochar_, unichar);
KR_MESSAGE(id, parseAny);
KR_MESSAGE(id, parseSuiteOfPairsKey_value_, id, id);
KR_MESSAGE(id, parseDictionaryOfKey_value_, id, id);
KR_MESSAGE(id, parseDictionaryBracketLess);
KR_MESSAGE(id, parseSuiteOf_separator_butoir_, id, unichar, unichar);
KR_MESSAGE_NAMED(id, parseArrayOf____, "parseArrayOf::::", id, unichar, unichar, unichar);
KR_MESSAGE(id, parseArrayOf_, id);
KR_MESSAGE(id, parseData);
KR_MESSAGE(id, parseArray);
KR_MESSAGE(id, parseDictionary);
KR_MESSAGE(id, parseMetaSyntaxLeaf);
KR_MESSAGE(id, parseMetaRuleBody);
KR_MESSAGE(id, initWithName_, id);
KR_MESSAGE(id, executeForParser_, id);
template <class... A> inline void parseError_(id parser, id format, A... arguments) {
  objc_msgSendVariadic<void>(parser, KR_SEL("parseError:"), format, arguments...);
}
}  // namespace kr
