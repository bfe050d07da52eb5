// The grammar-driven parser: a tokenizer over the characters of a string,
// the leaf operations that accept tokens and build values, rules written
// as text, and the leaves that name operations or other rules.
#include "ondrel/data/KRParser.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "ondrel/collections/KRArray.h"
#include "ondrel/data/KRData.h"
#include "ondrel/data/KRStackRoom.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRCharConversion.h"

namespace {

// ------------------------------------------------------------ character classes (ASCII only)

bool is_space(unichar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_alnum(unichar c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Printable ASCII that is neither a letter, a digit nor the space. Control characters other than
// white space, DEL and everything above 0x7E fall outside it, and nextToken files those as
// KRParserOtherCharacter unless a starter set claims them.
bool is_punct(unichar c) { return c > 0x20 && c < 0x7F && !is_alnum(c); }
// Answers -1 for anything that is not a hex digit, so callers can use the sign as the test for
// where a run of digits stops.
int hex_value(unichar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
// The set is zero-terminated, so a zero character is never found in it: the loop stops before
// comparing the terminator.
bool in_set(const unichar *set, unichar c) {
  for (; *set; set++)
    if (*set == c) return true;
  return false;
}

void set_characters(unichar *set, const char *chars) {
  unsigned i = 0;
  // The limit of 5 leaves the sixth element of the set arrays for the terminator.
  for (; chars[i] && i < 5; i++) set[i] = static_cast<unsigned char>(chars[i]);
  set[i] = 0;
}

// ------------------------------------------------------------ errors

void log_and_raise(KRParser *self, id format, va_list arguments);

// Raises from within the C++ helpers. log_and_raise takes a va_list so that this function and the
// parseError: method share one path.
[[noreturn]] void parse_error(KRParser *self, id format, ...) {
  va_list ap;
  va_start(ap, format);
  log_and_raise(self, format, ap);
  va_end(ap);
  abort();  // not reached: the error is raised
}

// ------------------------------------------------------------ tokens

void growBuffer(KRParser *self) {
  // The capacity runs 0, 1, 3, 7, 15 and so on. The + 1 is what lets it leave zero, where doubling
  // alone would stay.
  self->tokenMax = 2 * self->tokenMax + 1;
  self->tokenBuffer = static_cast<unichar *>(realloc(self->tokenBuffer, sizeof(unichar) * self->tokenMax));
  if (!self->tokenBuffer) abort();
}

void store(KRParser *self, unichar c) {
  // Growing once is enough, because tokenCount is at most tokenMax on entry and the new capacity
  // exceeds that. The buffer is kept from token to token; nextToken resets just the count.
  if (self->tokenMax <= self->tokenCount + 1) growBuffer(self);
  self->tokenBuffer[self->tokenCount++] = c;
  // One character above 0x7F marks the whole token, which decides how makeNewString builds its
  // string.
  if (c > 0x7F) self->tokenIsASCII = NO;
}

bool more(const KRParser *self) { return self->inputPos < self->inputLength; }
// Neither take nor ahead checks the bounds, so more() has to be true before either is called.
unichar take(KRParser *self) { return self->input[self->inputPos++]; }
unichar ahead(const KRParser *self) { return self->input[self->inputPos]; }

// One escape of a quoted string; the backslash has been taken.
unichar getSlashedChar(KRParser *self) {
  if (!more(self)) parse_error(self, KRSTR("Unterminated string constant"));
  unichar c = take(self);
  switch (c) {
    case 'a': return 0x07;
    case 'b': return 0x08;
    case 'f': return 0x0C;
    case 'n': return 0x0A;
    case 'r': return 0x0D;
    case 't': return 0x09;
    case 'v': return 0x0B;
    // A backslash before a newline keeps the newline in the string. The line is counted here
    // because nextToken saw the backslash, not the newline.
    case '\n': self->inputLine++; return '\n';
    case 'U': {
      unsigned value = 0;
      // Takes up to four hex digits and stops early at the first other character, so the value
      // fits 16 bits. For \U00E9 the value goes 0, 0, 14, then 14 * 16 + 9 = 233.
      for (int k = 0; k < 4 && more(self) && hex_value(ahead(self)) >= 0; k++) value = value * 16 + hex_value(take(self));
      return unichar(value);
    }
    default:
      if (c >= '0' && c <= '7') {
        // An octal escape has one to three digits, the first already in c. For \101 the value goes
        // 1, then 1 * 8 + 0 = 8, then 8 * 8 + 1 = 65. The result is a byte of an 8-bit encoding,
        // hence the conversion to Unicode.
        unsigned value = c - '0';
        for (int k = 0; k < 2 && more(self) && ahead(self) >= '0' && ahead(self) <= '7'; k++)
          value = value * 8 + (take(self) - '0');
        return KRKORVANOSToPrecompUnicode(static_cast<unsigned char>(value));
      }
      return c;
  }
}

// Skips white space and comments; answers whether a character remains,
// taken into *c.
bool next_significant(KRParser *self, unichar *c) {
  // Comments have to be recognised here, before nextToken classifies the character, because '/' is
  // a token starter by default. They are seen just between tokens: with the default finishers a//b
  // is read as one word, slashes included.
  while (more(self)) {
    unichar ch = take(self);
    if (ch == 0) {
      self->inputPos = self->inputLength;  // a zero character ends the input
      return false;
    }
    if (ch == '\n') {
      self->inputLine++;
    } else if (ch == '/' && more(self) && ahead(self) == '/') {
      while (more(self) && ahead(self) != '\n') self->inputPos++;  // the newline is counted above
    } else if (ch == '/' && more(self) && ahead(self) == '*') {
      self->inputPos++;
      for (;;) {
        // A block comment left open is not an error: it runs to the end of the input, and the
        // caller sees no further token.
        if (!more(self)) return false;
        unichar in = take(self);
        if (in == '\n') self->inputLine++;
        if (in == '*' && more(self) && ahead(self) == '/') {
          self->inputPos++;
          break;
        }
      }
    } else if (!is_space(ch)) {
      *c = ch;
      return true;
    }
  }
  return false;
}

// Reads one token into tokenBuffer and marks it pending. The accepting methods look at it through
// pending() and call consume() when they take it, so a method that declines leaves the same token
// for the next one to try. That one token of lookahead is all the parser has.
void nextToken(KRParser *self) {
  unichar c = 0;
  self->tokenCount = 0;
  // Set before the token is complete, so an error raised halfway through a quoted string can still
  // log the part read so far.
  self->tokenBufferReady = YES;
  if (!next_significant(self, &c)) {
    self->tokenType = KRParserEndOfInput;
    self->tokenFirst = 0;
    self->tokenRange = KRMakeRange(self->inputPos, 0);
    return;
  }
  self->tokenFirst = c;
  self->tokenIsASCII = YES;
  // next_significant has already moved past c, so the token starts one position back. The length
  // is filled in at the end: for "ab" in quotes at position 10 the range is 10, 4 while tokenCount
  // is 2.
  self->tokenRange = KRMakeRange(self->inputPos - 1, 0);
  if (c == '"') {
    self->tokenType = KRParserQuotedString;
    for (;;) {
      if (!more(self)) parse_error(self, KRSTR("Unterminated string constant"));
      unichar ch = take(self);
      if (ch == '"') break;
      if (ch == '\n') self->inputLine++;
      // An escape's result is stored without being looked at again, so an escaped quote does not
      // end the string.
      store(self, ch == '\\' ? getSlashedChar(self) : ch);
    }
  } else {
    store(self, c);
    // The starter set is consulted before punctuation. A character in it begins a word, and
    // parseMonochar: will not match it: with the default set that holds for '_', '$', ':', '.' and
    // '/'.
    if (is_alnum(c) || in_set(self->tokenStarters, c)) {
      self->tokenType = KRParserWord;
      while (more(self) && (is_alnum(ahead(self)) || in_set(self->tokenFinishers, ahead(self)))) store(self, take(self));
    } else {
      self->tokenType = is_punct(c) ? KRParserPunctuation : KRParserOtherCharacter;
    }
  }
  self->tokenRange.length = self->inputPos - self->tokenRange.location;
}

// Reads a token unless one is already waiting. The methods that inspect tokenType or the buffer
// call it first; calling it repeatedly does not advance the input.
void pending(KRParser *self) {
  if (!self->tokenBufferReady) nextToken(self);
}
void consume(KRParser *self) { self->tokenBufferReady = NO; }

// The caller owns the string returned. An ASCII token is narrowed to one byte per character, which
// loses nothing since each value is at most 0x7F; other tokens are passed on as unichars.
id makeNewString(KRParser *self) {
  unsigned n = self->tokenCount;
  if (!self->tokenIsASCII)
    return kr::initWithCharacters_length_(kr::alloc(KR_CLASS(KRString)), self->tokenBuffer, n);
  char *bytes = nullptr;
  if (n) {
    bytes = static_cast<char *>(malloc(n));
    if (!bytes) abort();
    for (unsigned i = 0; i < n; i++) bytes[i] = char(self->tokenBuffer[i]);
  }
  // The malloc'd bytes go to the string, which is to free them. An empty quoted string passes a
  // null pointer with length 0.
  return kr::initWithCStringNoCopy_length_freeWhenDone_(kr::alloc(KR_CLASS(KRString)), bytes, n, YES);
}

// The pending token's text when it is of `type` (consumed), else nil.
id accept_text(KRParser *self, unsigned char type) {
  pending(self);
  if (self->tokenType != type) return nil;
  consume(self);
  return kr::autorelease(makeNewString(self));
}

// The order matters: the unit stack is logged first, then emptied, because the raise skips the
// removeLastObject calls of every parse: under way.
void log_and_raise(KRParser *self, id format, va_list arguments) {
  KRLog(KRSTR("*** Parse error line %d for units: %@;"), self->inputLine, self->parseStack);
  // The arguments are read twice, once for the log and once for the reason, and a va_list can be
  // walked just once, so each use gets its own copy.
  va_list copy;
  va_copy(copy, arguments);
  KRLogv(format, copy);
  va_end(copy);
  if (self->tokenBufferReady)
    KRLog(KRSTR("Next token is '%@'"), kr::autorelease(makeNewString(self)));
  else
    KRLog(KRSTR(""));
  kr::removeAllObjects(self->parseStack);
  va_copy(copy, arguments);
  id reason = KRStringWithFormatArguments(format, copy);
  va_end(copy);
  // The reason goes in as an argument, not as the format, so a percent sign coming from the parsed
  // text is not taken for a conversion.
  KRRaise(KRParseErrorException, KRSTR("%@"), reason);
}

// ------------------------------------------------------------ life

id Parser_initWithGrammarFromString(KRParser *self, SEL, id grammar, id text) {
  self->grammar = kr::copy(grammar);
  self->inputLength = kr::length(text);
  self->input = static_cast<unichar *>(malloc(sizeof(unichar) * (self->inputLength ? self->inputLength : 1)));
  if (!self->input) abort();
  if (self->inputLength) kr::getCharacters_(text, self->input);
  self->inputLine = 1;
  self->parseStack = kr::new_(KR_CLASS(KRMutableArray));
  set_characters(self->tokenStarters, "_$:./");
  set_characters(self->tokenFinishers, "_$:./");
  return self;
}

void Parser_dealloc(KRParser *self, SEL _cmd) {
  free(self->input);
  free(self->tokenBuffer);
  kr::release(self->grammar);
  kr::release(self->parseStack);
  objc_super super = {self, KR_CLASS(KRParser)};
  objc_msgSendSuper<void>(&super, _cmd);
}

// Checks the length before writing, so a set that is too large leaves the old one in place. An
// empty string clears the set. A token already pending keeps its classification; the change
// applies from the next one read.
void replace_set(unichar *set, id characters) {
  unsigned n = kr::length(characters);
  if (n > 4) KRRaise(KRParseErrorException, KRSTR("starter set too large"));
  if (n) kr::getCharacters_(characters, set);
  set[n] = 0;
}
void Parser_setTokenStarters(KRParser *self, SEL, id s) { replace_set(self->tokenStarters, s); }
void Parser_setTokenFinishers(KRParser *self, SEL, id s) { replace_set(self->tokenFinishers, s); }

void Parser_parseError(KRParser *self, SEL, id format, ...) {
  va_list ap;
  va_start(ap, format);
  log_and_raise(self, format, ap);
  va_end(ap);
}

// ------------------------------------------------------------ units

id Parser_parse(KRParser *self, SEL, id unit) {
  id rule = kr::objectForKey_(self->grammar, unit);
  if (!rule) parse_error(self, KRSTR("Unknown unit %@"), unit);
  kr::addObject_(self->parseStack, unit);
  id result = kr::executeForParser_(rule, self);
  kr::removeLastObject(self->parseStack);
  return result;
}

id Parser_expect(KRParser *self, SEL, id unit) {
  id result = kr::parse_(self, unit);
  if (!result) {
    // parse: has already popped the unit, so it is pushed again to appear in the logged stack. No
    // pop is needed, as raising the error empties the stack.
    kr::addObject_(self->parseStack, unit);
    parse_error(self, KRSTR("%@ expected"), unit);
  }
  return result;
}

// Leaves the end token pending, so calling it again gives the same answer.
void Parser_expectEndOfInput(KRParser *self, SEL) {
  pending(self);
  if (self->tokenType != KRParserEndOfInput) parse_error(self, KRSTR("End of input expected"));
}

// ------------------------------------------------------------ tokens as values

id Parser_parseToken(KRParser *self, SEL) { return accept_text(self, KRParserWord); }
id Parser_parseQuotedString(KRParser *self, SEL) { return accept_text(self, KRParserQuotedString); }
// Sent as messages rather than direct calls, so a subclass that overrides either one changes this
// too.
id Parser_parseString(KRParser *self, SEL) {
  id s = kr::parseToken(self);
  return s ? s : kr::parseQuotedString(self);
}
id Parser_peekToken(KRParser *self, SEL) {
  pending(self);
  return self->tokenType == KRParserWord ? kr::autorelease(makeNewString(self)) : nil;
}
// Accepts a token of any kind and drops the distinction: the quoted string "=" and the bare
// character = give equal text.
id Parser_parseAny(KRParser *self, SEL) {
  pending(self);
  if (self->tokenType == KRParserEndOfInput) return nil;
  consume(self);
  return kr::autorelease(makeNewString(self));
}

id Parser_parseKeyword(KRParser *self, SEL, id keyword) {
  pending(self);
  // Compares type and length, then the characters, before consuming, so a mismatch costs no string
  // and leaves the token for another attempt. A quoted string does not match a keyword even when
  // its text is the same.
  if (self->tokenType != KRParserWord || self->tokenCount != kr::length(keyword)) return nil;
  for (unsigned i = 0; i < self->tokenCount; i++)
    if (self->tokenBuffer[i] != kr::characterAtIndex_(keyword, i)) return nil;
  consume(self);
  return kr::autorelease(kr::copy(keyword));
}

BOOL Parser_parseMonochar(KRParser *self, SEL, unichar c) {
  pending(self);
  // The type is tested as well as the character, so a word that begins with c is not mistaken for
  // it.
  if (self->tokenType != KRParserPunctuation || self->tokenFirst != c) return NO;
  consume(self);
  return YES;
}
void Parser_expectMonochar(KRParser *self, SEL, unichar c) {
  if (!kr::parseMonochar_(self, c)) parse_error(self, KRSTR("%c expected"), int(c));
}

// ------------------------------------------------------------ containers

id Parser_parseSuiteOfPairs(KRParser *self, SEL, id keyUnit, id valueUnit) {
  id d = kr::autorelease(kr::new_(KR_CLASS(KRMutableDictionary)));
  while (id key = kr::parse_(self, keyUnit)) {
    kr::expectMonochar_(self, unichar('='));
    kr::setObject_forKey_(d, kr::expect_(self, valueUnit), key);
    pending(self);
    // Looks at the closing brace without taking it, since the caller expects it. This makes the
    // last ';' optional before '}', while at the end of the input, as in a grammar, it stays
    // required.
    if (self->tokenType == KRParserPunctuation && self->tokenFirst == '}') break;
    kr::expectMonochar_(self, unichar(';'));
  }
  return d;
}

id Parser_parseDictionaryOfKeyValue(KRParser *self, SEL, id keyUnit, id valueUnit) {
  if (!kr::parseMonochar_(self, unichar('{'))) return nil;
  // Opened once the brace has matched, so an attempt that answers nil is not counted. The scope
  // closes on each way out, including an error in a nested value.
  KRParserContainerScope nesting(self);
  if (kr::parseMonochar_(self, unichar('}'))) return kr::autorelease(kr::new_(KR_CLASS(KRDictionary)));
  id d = kr::parseSuiteOfPairsKey_value_(self, keyUnit, valueUnit);
  kr::expectMonochar_(self, unichar('}'));
  return d;
}

// The strings-file body: key = value; entries, a key alone mapping to
// itself, the last ";" optional.
id Parser_parseDictionaryBracketLess(KRParser *self, SEL) {
  id d = kr::autorelease(kr::new_(KR_CLASS(KRMutableDictionary)));
  while (id key = kr::parse_(self, KRSTR("String"))) {
    // Once '=' is seen a value must follow. Without it the key object itself is stored as the
    // value.
    id value = kr::parseMonochar_(self, unichar('=')) ? kr::expect_(self, KRSTR("Object")) : key;
    kr::setObject_forKey_(d, value, key);
    if (!kr::parseMonochar_(self, unichar(';'))) break;
  }
  return d;
}

// The opening character has already been taken by the caller; this reads up to and including
// butoir. An immediate butoir gives an empty array, and a separator just before butoir is
// accepted, so (a, b,) has two elements.
id Parser_parseSuiteOf(KRParser *self, SEL, id unit, unichar separator, unichar butoir) {
  id a = kr::autorelease(kr::new_(KR_CLASS(KRMutableArray)));
  if (kr::parseMonochar_(self, butoir)) return a;
  for (;;) {
    kr::addObject_(a, kr::expect_(self, unit));
    if (!kr::parseMonochar_(self, separator)) {
      kr::expectMonochar_(self, butoir);
      break;
    }
    if (kr::parseMonochar_(self, butoir)) break;
  }
  return a;
}

// Answers nil without consuming anything when the opening character is absent, which lets a rule
// try another alternative.
id Parser_parseArrayOfOpenSeparatorClose(KRParser *self, SEL, id unit, unichar open, unichar separator,
                                         unichar close) {
  if (!kr::parseMonochar_(self, open)) return nil;
  KRParserContainerScope nesting(self);
  return kr::parseSuiteOf_separator_butoir_(self, unit, separator, close);
}
id Parser_parseArrayOf(KRParser *self, SEL, id unit) {
  return kr::parseArrayOf____(self, unit, unichar('('), unichar(','), unichar(')'));
}

int fromHexDigit(KRParser *self, unichar c) {
  int v = hex_value(c);
  if (v < 0) parse_error(self, KRSTR("Incorrect hex digit: %c"), int(c));
  return v;
}
unsigned char from2HexDigits(KRParser *self, const unichar *two) {
  // For the digits 4F this is 4 * 16 + 15 = 79.
  return static_cast<unsigned char>(fromHexDigit(self, two[0]) * 16 + fromHexDigit(self, two[1]));
}

id Parser_parseData(KRParser *self, SEL) {
  if (!kr::parseMonochar_(self, unichar('<'))) return nil;
  id data = kr::autorelease(kr::new_(KR_CLASS(KRMutableData)));
  while (id word = kr::parseToken(self)) {
    unsigned n = kr::length(word);
    // The digits may be split by spaces, but each group must hold whole bytes: <0fbd 77> is three
    // bytes, whereas <0fb d77> is an error although it has six digits.
    if (n % 2)
      parse_error(self, KRSTR("Data representation should always contain an even number of hex digits: '%@'"), word);
    unichar pair[2];
    unsigned start = kr::length(data);
    kr::increaseLengthBy_(data, n / 2);
    // The pointer is fetched after the growth, which may move the buffer, and offset by the
    // earlier length so the group is appended. For <0fbd 77> start is 0 for the first group and 2
    // for the second.
    unsigned char *bytes = static_cast<unsigned char *>(kr::mutableBytes(data)) + start;
    for (unsigned i = 0; i < n; i += 2) {
      kr::getCharacters_range_(word, pair, KRMakeRange(i, 2));
      bytes[i / 2] = from2HexDigits(self, pair);
    }
  }
  kr::expectMonochar_(self, unichar('>'));
  return data;
}

// ------------------------------------------------------------ grammars

id Parser_parseMetaSyntaxLeaf(KRParser *self, SEL) {
  id word = kr::parseToken(self);
  if (!word) parse_error(self, KRSTR("Meta syntax error: method expected"));
  return kr::autorelease(kr::initWithName_(kr::alloc(KR_CLASS(KRParserSyntaxLeaf)), word));
}

id Parser_parseMetaRuleBody(KRParser *self, SEL) {
  id alternatives = kr::autorelease(kr::new_(KR_CLASS(KRMutableArray)));
  kr::addObject_(alternatives, kr::parseMetaSyntaxLeaf(self));
  while (kr::parseMonochar_(self, unichar('|'))) kr::addObject_(alternatives, kr::parseMetaSyntaxLeaf(self));
  return alternatives;
}

id leaf_named(const char *name) {
  return kr::autorelease(kr::initWithName_(kr::alloc(KR_CLASS(KRParserSyntaxLeaf)), KRStringWithCString(name)));
}

// Reads a grammar with the parser itself, using a two-entry grammar built by hand: names are
// tokens, bodies are lists of leaves. The text "Object = Array | String;" yields one entry,
// Object, whose value is an array of two leaves. Whether the rules named exist is not checked
// here; parse: raises when it reaches an unknown one.
id Parser_parseGrammarFrom(Class self, SEL, id text) {
  id meta = kr::dictionary(KR_CLASS(KRMutableDictionary));
  kr::setObject_forKey_(meta, leaf_named("parseToken"), KRSTR("Token"));
  kr::setObject_forKey_(meta, leaf_named("parseMetaRuleBody"), KRSTR("MetaRuleBody"));
  // Allocated from the receiving class, so a subclass reads the grammar with its own methods.
  KRReleaseOnExit parser(kr::initWithGrammar_fromString_(kr::alloc(self), meta, text));
  id rules = kr::parseSuiteOfPairsKey_value_(parser.get(), KRSTR("Token"), KRSTR("MetaRuleBody"));
  kr::expectEndOfInput(parser.get());
  return rules;
}

// ------------------------------------------------------------ leaves

// The operations a grammar may name: those that read a value and answer it.
// Any other name stands for a rule, so a grammar from a file cannot send
// the parser arbitrary messages.
bool is_leaf_operation(const char *name) {
  // parseArray and parseDictionary are not in KRParser's method table, so a grammar that names
  // them needs a parser subclass implementing them. Operations added here must take no arguments
  // and return an object, since the leaf performs them that way.
  static const char *const operations[] = {
      "parseToken", "peekToken", "parseQuotedString", "parseString", "parseAny", "parseData", "parseArray",
      "parseDictionary", "parseDictionaryBracketLess", "parseMetaSyntaxLeaf", "parseMetaRuleBody"};
  for (const char *op : operations)
    if (strcmp(op, name) == 0) return true;
  return false;
}

SEL stringToSel(id name) {
  unsigned n = kr::length(name);
  if (n == 0 || n > 256) {
    KRLog(KRSTR("*** Incorrect ObjC selector %@"), name);
    return nullptr;
  }
  const char *text = kr::cString(name);
  SEL sel = sel_getUid(text);
  if (!sel) {
    KRLog(KRSTR("*** Unimplemented ObjC selector %@"), name);
    return nullptr;
  }
  return is_leaf_operation(text) ? sel : nullptr;
}

id Leaf_initWithName(KRParserSyntaxLeaf *self, SEL, id name) {
  self->name = kr::copy(name);
  unsigned n = kr::length(name);
  unichar first = n ? kr::characterAtIndex_(name, 0) : 0;
  // Only a name beginning with a lower-case ASCII letter is looked up as an operation. In every
  // other case, and when the lookup fails, sel stays null and the leaf refers to a rule.
  if (first >= 'a' && first <= 'z') self->sel = stringToSel(name);
  return self;
}
void Leaf_dealloc(KRParserSyntaxLeaf *self, SEL _cmd) {
  kr::release(self->name);
  objc_super super = {self, KR_CLASS(KRParserSyntaxLeaf)};
  objc_msgSendSuper<void>(&super, _cmd);
}
id Leaf_executeForParser(KRParserSyntaxLeaf *self, SEL, id parser) {
  // A rule name goes through parse:, which puts it on the unit stack; an operation is performed
  // directly and leaves no entry there.
  return self->sel ? kr::perform_(parser, self->sel) : kr::parse_(parser, self->name);
}
id Leaf_description(KRParserSyntaxLeaf *self, SEL) { return KRStringWithFormat(KRSTR("Unit <%@>"), self->name); }
id Leaf_copyWithZone(KRParserSyntaxLeaf *self, SEL, void *zone) {
  // Goes through the initializer, so the copy has its own name and works out its selector again.
  return kr::initWithName_(kr::allocWithZone_(KR_CLASS(KRParserSyntaxLeaf), zone), self->name);
}
id Leaf_copy(KRParserSyntaxLeaf *self, SEL) { return kr::copyWithZone_(self, nullptr); }

// The alternatives of a rule, in order: the first result that is not nil.
id Array_executeForParser(KRArray *self, SEL, id parser) {
  for (unsigned i = 0, n = kr::count(self); i < n; i++)
    if (id result = kr::executeForParser_(kr::objectAtIndex_(self, i), parser)) return result;
  return nil;
}

}  // namespace

// Both limits are tested before the count goes up. When either raises, the scope object was never
// constructed, its destructor does not run, and _nesting stays balanced.
extern "C" void _KRParserEnterContainer(KRParser *parser) {
  if (parser->_nesting >= KRPropertyListMaximumDepth)
    parse_error(parser, KRSTR("Nesting deeper than %u levels"), unsigned(KRPropertyListMaximumDepth));
  if (!_KRStackHasRoom()) parse_error(parser, KRSTR("Nesting too deep for the stack"));
  parser->_nesting++;
}
extern "C" void _KRParserLeaveContainer(KRParser *parser) { parser->_nesting--; }

KR_DEFINE_CLASS(KRParser, KRObject,
    KR_CLASS_METHOD("parseGrammarFrom:", Parser_parseGrammarFrom),
    KR_METHOD("initWithGrammar:fromString:", Parser_initWithGrammarFromString),
    KR_METHOD("dealloc", Parser_dealloc),
    KR_METHOD("setTokenStarters:", Parser_setTokenStarters),
    KR_METHOD("setTokenFinishers:", Parser_setTokenFinishers),
    KR_METHOD("parse:", Parser_parse),
    KR_METHOD("expect:", Parser_expect),
    KR_METHOD("expectEndOfInput", Parser_expectEndOfInput),
    KR_METHOD("parseToken", Parser_parseToken),
    KR_METHOD("peekToken", Parser_peekToken),
    KR_METHOD("parseQuotedString", Parser_parseQuotedString),
    KR_METHOD("parseString", Parser_parseString),
    KR_METHOD("parseKeyword:", Parser_parseKeyword),
    KR_METHOD("parseMonochar:", Parser_parseMonochar),
    KR_METHOD("expectMonochar:", Parser_expectMonochar),
    KR_METHOD("parseAny", Parser_parseAny),
    KR_METHOD("parseSuiteOfPairsKey:value:", Parser_parseSuiteOfPairs),
    KR_METHOD("parseDictionaryOfKey:value:", Parser_parseDictionaryOfKeyValue),
    KR_METHOD("parseDictionaryBracketLess", Parser_parseDictionaryBracketLess),
    KR_METHOD("parseSuiteOf:separator:butoir:", Parser_parseSuiteOf),
    KR_METHOD("parseArrayOf::::", Parser_parseArrayOfOpenSeparatorClose),
    KR_METHOD("parseArrayOf:", Parser_parseArrayOf),
    KR_METHOD("parseData", Parser_parseData),
    KR_METHOD("parseError:", Parser_parseError),
    KR_METHOD("parseMetaSyntaxLeaf", Parser_parseMetaSyntaxLeaf),
    KR_METHOD("parseMetaRuleBody", Parser_parseMetaRuleBody));

KR_DEFINE_CLASS(KRParserSyntaxLeaf, KRObject,
    KR_METHOD("initWithName:", Leaf_initWithName),
    KR_METHOD("dealloc", Leaf_dealloc),
    KR_METHOD("executeForParser:", Leaf_executeForParser),
    KR_METHOD("description", Leaf_description),
    KR_METHOD("copyWithZone:", Leaf_copyWithZone),
    KR_METHOD("copy", Leaf_copy));

// Gives arrays the same message as leaves, so parse: can run a rule without asking whether it is a
// single leaf or a list of alternatives.
KR_DEFINE_CATEGORY(KRArray, KRExtendedArrayParsing,
    KR_METHOD("executeForParser:", Array_executeForParser));
