// The property-list parsers on the grammar-driven engine, and strings files
// read through them.
#include "ondrel/collections/KRArray.h"
#include "ondrel/data/KRParser.h"
#include "ondrel/runtime/KRMessages.h"

namespace {

// The grammar of property-list text; the operations do the rest.
const char kPropertyListGrammar[] =
    "Object     = Array | Dictionary | Data | String;\n"
    "String     = parseString;\n"
    "Array      = parseArray;\n"
    "Dictionary = parseDictionary;\n"
    "Data       = parseData;\n";

// Built on first use and kept for the life of the process; every parser
// works on its own copy.
id _plistGrammar = nil;

id PListParser_initWithString(_KRPListParser *self, SEL, id text) {
  if (!_plistGrammar)
    _plistGrammar = kr::copy(kr::parseGrammarFrom_(self->isa, KRStringWithCString(kPropertyListGrammar)));
  return kr::initWithGrammar_fromString_(self, _plistGrammar, text);
}

id PListParser_parseArray(_KRPListParser *self, SEL) { return kr::parseArrayOf_(self, KRSTR("Object")); }
id PListParser_parseDictionary(_KRPListParser *self, SEL) {
  return kr::parseDictionaryOfKey_value_(self, KRSTR("String"), KRSTR("Object"));
}

// Dictionaries hold the strings-file body in braces.
id OldStyle_parseDictionary(_KRPListParserOldStyle *self, SEL) {
  if (!kr::parseMonochar_(self, unichar('{'))) return nil;
  KRParserContainerScope nesting(self);
  if (kr::parseMonochar_(self, unichar('}'))) return kr::autorelease(kr::new_(KR_CLASS(KRDictionary)));
  id d = kr::parseDictionaryBracketLess(self);
  kr::expectMonochar_(self, unichar('}'));
  return d;
}

id String_propertyListFromStringsFileFormat(KRString *self, SEL) {
  KRReleaseOnExit parser(kr::initWithString_(kr::alloc(KR_CLASS(_KRPListParserOldStyle)), self));
  id d = kr::parseDictionaryBracketLess(parser.get());
  kr::expectEndOfInput(parser.get());
  return d;
}

}  // namespace

KR_DEFINE_CLASS(_KRPListParser, KRParser,
    KR_METHOD("initWithString:", PListParser_initWithString),
    KR_METHOD("parseArray", PListParser_parseArray),
    KR_METHOD("parseDictionary", PListParser_parseDictionary));

KR_DEFINE_CLASS(_KRPListParserOldStyle, _KRPListParser,
    KR_METHOD("parseDictionary", OldStyle_parseDictionary));

KR_DEFINE_CATEGORY(KRString, KROldExtendedStringPListParsing,
    KR_METHOD("propertyListFromStringsFileFormat", String_propertyListFromStringsFileFormat));
