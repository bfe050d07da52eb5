// The serialized form: exact bytes of each element kind, the page-aligned
// length prefix, round trips in both formats and with mutable containers,
// refusals of damaged bytes, and the lazy element proxy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ondrel/data/test/KRPropertyListTestSupport.h"

namespace {

using namespace plisttest;
using datatest::bytes_of;
using datatest::D;
using datatest::InPool;
using datatest::text;

// Pins the bytes the serializer writes and the trees, errors and log lines that come back from
// reading them. Expected bytes come from words(), which lays out 32-bit words in the machine's own
// byte order, joined to literal payloads; random trees cover combinations not spelled out. The
// format is chosen by a flag on the serializer class, shared by its calls, so the fixture resets
// it after each test. Later tests wrap serialized bytes in a proxy that decodes on first use, and
// compare it with the plain element it stands for.
std::string words(std::initializer_list<unsigned> ws) {
  std::string out;
  for (unsigned w : ws) out.append(reinterpret_cast<const char *>(&w), 4);
  return out;
}
id serialized(id tree) { return kr::serializePList_(KR_CLASS(KRSerializer), tree); }
id deserialized(id data, BOOL mutableContainers = NO) {
  return kr::deserializePListFromData_mutableContainers_(KR_CLASS(KRDeserializer), data, mutableContainers);
}

class Serialization : public InPool {
 protected:
  // A test that ended with the flag still set would otherwise make the next one write the old
  // format.
  void TearDown() override {
    kr::_setCompatibilityFlag_(KR_CLASS(KRSerializer), NO);
    InPool::TearDown();
  }
};

TEST_F(Serialization, BytesOfEachKind) {
  // The first word is the version 0 and the second the kind: 0 nil, 2 array, 4 data, 5 string, 7
  // dictionary. A length or count follows, except for nil, and payloads are padded with zeros to
  // four bytes. A nested element is a whole serialization with its own version word, so "abc"
  // inside the array takes 12 + 4 = 16 bytes, the length written before it. In a dictionary the
  // key comes first, then the value's length, then the value.
  struct {
    id tree;
    std::string bytes;
  } cases[] = {
      {nil, words({0, 0})},
      {S("abc"), words({0, 5, 3}) + std::string("abc\0", 4)},
      {S(""), words({0, 5, 0})},
      {array_of({}), words({0, 2, 0})},
      {dictionary_of({}), words({0, 7, 0})},
      {array_of({S("abc")}), words({0, 2, 1, 16, 0, 5, 3}) + std::string("abc\0", 4)},
      {D("12345"), words({0, 4, 5}) + std::string("12345\0\0\0", 8)},
      {D(""), words({0, 4, 0})},
      {dictionary_of({{S("k"), S("v")}}),
       words({0, 7, 1, 0, 5, 1}) + std::string("k\0\0\0", 4) + words({16, 0, 5, 1}) + std::string("v\0\0\0", 4)},
  };
  for (auto &c : cases) EXPECT_EQ(bytes_of(serialized(c.tree)), c.bytes) << shape(c.tree);
}

TEST_F(Serialization, UnicodeStringsAndOtherObjects) {
  // The euro sign keeps the string out of the one-byte form: it gets kind 6 instead of 5, and a
  // log line.
  id euro = U(u"\u20ac1");
  std::string log = stderr_of([&] {
    id data = serialized(euro);
    std::string b = bytes_of(data);
    EXPECT_EQ(b.substr(0, 8), words({0, 6}));
    id back = deserialized(data);
    EXPECT_TRUE(kr::isEqual_(back, euro));
    EXPECT_EQ(b.size() % 4, 0u);
  });
  EXPECT_NE(log.find("Using unicode serialization for "), std::string::npos) << log;
  // A character that stops the KORVANOS conversion midway (U+FFFF) sends
  // the string to the Unicode form rather than losing its tail.
  // and so does one whose character the table maps onto another's byte.
  for (id odd : {U(std::u16string{u'a', u'\xff', 0xFFFF, u'b'}), U(u"a\u2029b")}) {
    stderr_of([&] {
      id data = serialized(odd);
      EXPECT_EQ(bytes_of(data).substr(0, 8), words({0, 6})) << shape(odd);
      EXPECT_EQ(shape(deserialized(data)), shape(odd));
    });
  }
  // An unsupported object raises nothing: it is logged and written as an 8-byte nil element.
  // NilElements shows that an array holding such an element is refused on reading.
  id other = kr::autorelease(kr::new_(KR_CLASS(KRObject)));
  log = stderr_of([&] { EXPECT_EQ(bytes_of(serialized(array_of({other}))), words({0, 2, 1, 8, 0, 0})); });
  EXPECT_NE(log.find("*** Can't serialize object of class KRObject"), std::string::npos) << log;
}

TEST_F(Serialization, PageAlignedLengths) {
  unsigned page = KRPageSize();
  id m = kr::dataWithLength_(KR_CLASS(KRMutableData), 8u);
  // The aligned prefix has three words: a marker with the top bit set, the length, and the size of
  // the padding that follows. With 8 bytes held and a page of 4096, 8 + 12 = 20, so 4076 zero
  // bytes bring the payload to offset 4096.
  kr::serializeAlignedBytesLength_(m, page);
  EXPECT_EQ(bytes_of(m), std::string(8, '\0') + words({0x80000000u, page, page - 20}) + std::string(page - 20, '\0'));
  EXPECT_EQ(kr::length(m) % page, 0u);
  // Short forms: a payload under a page, or one that already starts on a
  // page boundary after its single word.
  for (unsigned held : {0u, page - 4}) {
    // One word is enough in both rounds: page - 1 bytes are too few to be aligned, and after page
    // - 4 bytes held the word itself ends on the boundary.
    id s = kr::dataWithLength_(KR_CLASS(KRMutableData), held);
    kr::serializeAlignedBytesLength_(s, held ? page * 2 : page - 1);
    EXPECT_EQ(bytes_of(s).substr(held), words({held ? page * 2 : page - 1}));
  }
  // The bytes held plus the three words already end on a boundary, yet the padding is a full page
  // and not 0, so the total is two pages.
  id full = kr::dataWithLength_(KR_CLASS(KRMutableData), page - 12);
  kr::serializeAlignedBytesLength_(full, page);
  EXPECT_EQ(kr::length(full), page - 12 + 12 + page) << "a whole page of padding when already aligned";
  // Large data reads back, its bytes starting on a page boundary.
  std::string big(3 * page + 5, 'x');
  for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 7);
  id tree = array_of({S("a"), D(big), S("b")});
  id data = serialized(tree);
  EXPECT_EQ(shape(deserialized(data)), shape(tree));
  EXPECT_NE(bytes_of(data).find(big), std::string::npos);
  EXPECT_EQ(bytes_of(data).find(big) % page, 0u);
}

TEST_F(Serialization, RoundTrips) {
  TreeGenerator generate(77);
  for (int i = 0; i < 300; i++) {
    id tree = generate.tree(4);
    std::string log = stderr_of([&] {
      id data = serialized(tree);
      EXPECT_EQ(kr::length(data) % 4, 0u);
      // A failure here leaves only the lambda, so the isEqual check is skipped and the loop goes
      // on to the next tree. Comparing shapes catches a change of kind and prints the difference
      // in readable form.
      ASSERT_EQ(shape(deserialized(data)), shape(tree));
      EXPECT_TRUE(kr::isEqual_(deserialized(data), tree));
    });
  }
}

// Mutable containers at every level; keys stay immutable strings.
TEST_F(Serialization, MutableContainers) {
  id tree = dictionary_of({{S("a"), array_of({dictionary_of({{S("b"), S("c")}})})}});
  id back = deserialized(serialized(tree), YES);
  ASSERT_EQ(shape(back), shape(tree));
  EXPECT_TRUE(kr::isKindOfClass_(back, KR_CLASS(KRMutableDictionary)));
  id inner = kr::objectForKey_(back, S("a"));
  EXPECT_TRUE(kr::isKindOfClass_(inner, KR_CLASS(KRMutableArray)));
  EXPECT_TRUE(kr::isKindOfClass_(kr::objectAtIndex_(inner, 0), KR_CLASS(KRMutableDictionary)));
  EXPECT_FALSE(kr::isKindOfClass_(kr::lastObject(kr::allKeys(back)), KR_CLASS(KRMutableString)));
  // The same tree read with NO gives plain containers, so mutability is the reader's choice and
  // not part of what was written.
  id fixed = deserialized(serialized(tree), NO);
  EXPECT_FALSE(kr::isKindOfClass_(fixed, KR_CLASS(KRMutableDictionary)));
  EXPECT_FALSE(kr::isKindOfClass_(kr::objectForKey_(fixed, S("a")), KR_CLASS(KRMutableArray)));
}

TEST_F(Serialization, OldFormat) {
  kr::_setCompatibilityFlag_(KR_CLASS(KRSerializer), YES);
  // Old strings have kind 1 and no padding, so this one takes 12 + 2 = 14 bytes.
  EXPECT_EQ(bytes_of(serialized(S("ab"))), words({0, 1, 2}) + "ab");
  // The old dictionary is kind 3 and its key is just a length and its bytes, with no version or
  // kind; the value is a full element of 12 + 1 = 13 bytes.
  EXPECT_EQ(bytes_of(serialized(dictionary_of({{S("k"), S("v")}}))),
            words({0, 3, 1, 1}) + "k" + words({13, 0, 1, 1}) + "v");
  TreeGenerator generate(5);
  for (int i = 0; i < 100; i++) {
    id tree = generate.tree(3);
    id data = nil;
    // The old format cannot hold every generated tree. A refused one is skipped once the reason
    // names the refusal, and the others must round trip.
    std::string reason = raised([&] { data = serialized(tree); });
    if (!reason.empty()) {
      EXPECT_NE(reason.find("cannot serialize"), std::string::npos) << reason;
      continue;
    }
    EXPECT_EQ(shape(deserialized(data)), shape(tree));
  }
  // A string the C-string encoding cannot hold is refused, not written
  // empty; the flag off again, it is written in Unicode.
  std::string name;
  std::string reason = raised([&] { serialized(array_of({U(u"\u4e00")})); }, &name);
  EXPECT_EQ(name, "KRInvalidArgumentException");
  EXPECT_NE(reason.find("old format"), std::string::npos) << reason;
  // Keys are checked apart from elements because the old format writes them without a header of
  // their own.
  reason = raised([&] { serialized(dictionary_of({{U(u"\u4e00"), S("v")}})); }, &name);
  EXPECT_EQ(name, "KRInvalidArgumentException");
  kr::_setCompatibilityFlag_(KR_CLASS(KRSerializer), NO);
  stderr_of([&] { EXPECT_TRUE(kr::isEqual_(deserialized(serialized(U(u"\u4e00"))), U(u"\u4e00"))); });
}

TEST_F(Serialization, VersionsAndTags) {
  std::string name, log;
  log = stderr_of([&] { EXPECT_EQ(raised([&] { deserialized(D(words({1, 5, 0}))); }, &name), "*** serialized version = 1"); });
  EXPECT_EQ(name, "KRInvalidArgumentException");
  EXPECT_NE(log.find("*** Unknown version 1"), std::string::npos);
  unsigned cursor = 0;
  // An unknown kind is treated more mildly than an unknown version: the result is nil and nothing
  // is raised. The cursor stops at 8, past the version and the kind, with the 7 left unread.
  log = stderr_of([&] {
    EXPECT_EQ(kr::deserializePListFromData_atCursor_mutableContainers_(KR_CLASS(KRDeserializer), D(words({0, 9, 7})),
                                                                       &cursor, NO),
              nil);
  });
  EXPECT_EQ(cursor, 8u);
  EXPECT_NE(log.find("*** Unknown serialization type 9"), std::string::npos);
  log = stderr_of([&] { EXPECT_EQ(deserialized(nil), nil); });
  EXPECT_NE(log.find("*** deserializeFromMemory: internal error"), std::string::npos);
}

// Counts and lengths larger than what remains are refused before anything
// is allocated for them.
TEST_F(Serialization, CountsAndLengthsBeyondTheData) {
  // Some values defeat plain 32-bit arithmetic: 0x40000000 lengths of four bytes multiply to 0,
  // and 0xFFFFFFF0 added to the 20 bytes before an aligned payload wraps round to 4. Others are
  // only just too large, such as data of length 5 with four bytes there.
  std::string cases[] = {
      words({0, 2, 0x40000000}),                 // array count
      words({0, 2, 2, 12, 12}) + words({0, 0}),  // two elements, one there
      words({0, 7, 0x10000000}),                 // dictionary count
      words({0, 3, 0x7FFFFFFF}),                 // old dictionary count
      words({0, 5, 0x7FFFFF00}),                 // string length
      words({0, 6, 9}) + "abcd",                 // Unicode string length
      words({0, 4, 5}) + "abcd",                 // data length
      words({0, 1, 0xFFFFFFF0}),                 // old string length
      words({0, 4, 0x80000000u, 4, 0x7FFFFFF0}), // page padding
      words({0, 4, 0x80000000u, 0xFFFFFFF0, 0}), // page-aligned length
  };
  for (auto &bytes : cases) {
    std::string name;
    std::string reason = raised([&] { deserialized(D(bytes)); }, &name);
    EXPECT_EQ(name, "KRRangeException") << reason;
    EXPECT_NE(reason.find("out of range"), std::string::npos) << reason;
  }
  // Every cut of a serialization either still holds the tree (only padding
  // is missing) or raises KRRangeException.
  id tree = dictionary_of({{S("k"), array_of({S("abc"), D("\x01\x02\x03"), dictionary_of({{S("x"), S("")}})})}});
  std::string whole = bytes_of(serialized(tree));
  // name is new on each pass and stays empty when nothing was raised, which is how the loop tells
  // a readable cut from a refused one.
  for (size_t n = 0; n < whole.size(); n++) {
    std::string name;
    id back = nil;
    stderr_of([&] { raised([&] { back = deserialized(D(whole.substr(0, n))); }, &name); });
    if (name.empty()) EXPECT_EQ(shape(back), shape(tree)) << n;
    else EXPECT_EQ(name, "KRRangeException") << n;
  }
}

TEST_F(Serialization, NilElements) {
  std::string name;
  // Two elements of 8 bytes, both a complete nil. A nil is accepted as a whole property list, but
  // not inside an array.
  std::string reason = raised([&] { deserialized(D(words({0, 2, 2, 8, 8, 0, 0, 0, 0}))); }, &name);
  EXPECT_EQ(name, "KRInvalidArgumentException");
  EXPECT_NE(reason.find("nil object"), std::string::npos) << reason;
  stderr_of([&] { reason = raised([&] { deserialized(D(words({0, 2, 1, 12, 0, 9, 0}))); }, &name); });
  EXPECT_NE(reason.find("nil object"), std::string::npos) << "an unknown tag is a nil element";
  std::string log = stderr_of([&] {
    reason = raised([&] { deserialized(D(words({0, 7, 1, 0, 5, 1}) + std::string("k\0\0\0", 4) + words({8, 0, 0}))); },
                    &name);
  });
  EXPECT_EQ(name, "KRInvalidArgumentException");
  EXPECT_NE(reason.find("nil object"), std::string::npos) << reason;
  EXPECT_NE(log.find("*** Deserialization error"), std::string::npos) << log;
}

// levels counts the arrays only: 0 gives the bare string, 2 gives [["leaf"]].
id nested_arrays(unsigned levels) {
  id tree = S("leaf");
  for (unsigned i = 0; i < levels; i++) tree = array_of({tree});
  return tree;
}

TEST_F(Serialization, NestingLimit) {
  // The deep stack lets the counted limit decide, and not the stack check that ShortStacks covers.
  on_stack_of(kDeepStack, [] {
    id ok = serialized(nested_arrays(KRPropertyListMaximumDepth));
    EXPECT_NE(deserialized(ok), nil);
    std::string name;
    // The exception name shows that it is the reader that refuses the extra level; a writer short
    // of stack raises KRInvalidArgumentException instead.
    std::string reason = raised([&] { deserialized(serialized(nested_arrays(KRPropertyListMaximumDepth + 1))); }, &name);
    EXPECT_EQ(name, "KRRangeException");
    EXPECT_NE(reason.find("deeper than 10000"), std::string::npos) << reason;
    // The count is back to zero afterwards.
    EXPECT_NE(deserialized(ok), nil);
    // Dictionaries count too, their errors logged on the way out.
    id dict = S("leaf");
    for (unsigned i = 0; i <= KRPropertyListMaximumDepth; i++) dict = dictionary_of({{S("k"), dict}});
    stderr_of([&] { reason = raised([&] { deserialized(serialized(dict)); }, &name); });
    EXPECT_EQ(name, "KRRangeException");
  });
}

// A stack too short for the nesting: reading raises, writing refuses. The
// deep tree is made and freed on a deep stack.
TEST_F(Serialization, ShortStacks) {
  id bytes = nil, deep = nil;
  on_stack_of(kDeepStack, [&] {
    // This is exactly the permitted depth, so a refusal on the short stack comes from the lack of
    // stack and not from the count.
    deep = kr::retain(nested_arrays(KRPropertyListMaximumDepth));
    bytes = kr::retain(serialized(deep));
  });
  on_stack_of(kShortStack, [&] {
    std::string name;
    std::string reason = raised([&] { deserialized(bytes); }, &name);
    EXPECT_EQ(name, "KRRangeException");
    EXPECT_NE(reason.find("too deep for the stack"), std::string::npos) << reason;
    // Without this, a write that raised nothing would leave the reader's exception name behind.
    name.clear();
    reason = raised([&] { serialized(deep); }, &name);
    EXPECT_EQ(name, "KRInvalidArgumentException") << reason;
    EXPECT_NE(reason.find("too deep for the stack"), std::string::npos) << reason;
  });
  on_stack_of(kDeepStack, [&] {
    kr::release(bytes);
    kr::release(deep);
  });
}

TEST_F(Serialization, LazyProxy) {
  id tree = array_of({S("a"), S("b")});
  id bytes = serialized(tree);
  id proxy = kr::autorelease(kr::initFromSerialization_(kr::alloc(KR_CLASS(KRSerializedPList)), bytes));
  ASSERT_NE(proxy, nil);
  EXPECT_EQ(kr::retainCount(proxy), 1u);
  // Messages go to the decoded array, class tests included.
  EXPECT_EQ(kr::count(proxy), 2u);
  EXPECT_TRUE(kr::isKindOfClass_(proxy, KR_CLASS(KRArray)));
  EXPECT_EQ(text(kr::objectAtIndex_(proxy, 1)), "b");
  EXPECT_EQ(text(kr::description(proxy)), "(a, b)");
  EXPECT_EQ(kr::hash(proxy), kr::hash(tree));
  EXPECT_TRUE(kr::isEqual_(proxy, proxy));
  EXPECT_TRUE(kr::isEqual_(proxy, tree));
  id twin = kr::autorelease(kr::initFromSerialization_(kr::alloc(KR_CLASS(KRSerializedPList)), bytes));
  EXPECT_TRUE(kr::isEqual_(proxy, twin));
  // An immutable proxy copies as itself and writes its own bytes.
  id copy = kr::copy(proxy);
  EXPECT_EQ(copy, proxy);
  EXPECT_EQ(kr::retainCount(proxy), 2u);
  kr::release(copy);
  // The proxy's bytes go into the array as they are, headed by their length; this works because an
  // element is itself a complete serialization.
  EXPECT_EQ(bytes_of(serialized(array_of({proxy}))), words({0, 2, 1, unsigned(kr::length(bytes))}) + bytes_of(bytes));
  id mutableCopy = kr::autorelease(kr::mutableCopy(proxy));
  EXPECT_TRUE(kr::isKindOfClass_(mutableCopy, KR_CLASS(KRMutableArray)));
  // With mutable containers the decoded object is copied and re-serialized.
  id mutableProxy = kr::autorelease(
      kr::initFromSerialization_mutableContainers_(kr::alloc(KR_CLASS(KRSerializedPList)), bytes, YES));
  EXPECT_TRUE(kr::isKindOfClass_(kr::realObject(mutableProxy), KR_CLASS(KRMutableArray)));
  id copied = kr::autorelease(kr::copy(mutableProxy));
  EXPECT_NE(copied, mutableProxy);
  EXPECT_EQ(bytes_of(serialized(mutableProxy)), bytes_of(bytes));
  std::string log = stderr_of([&] {
    // A nil source makes the initializer return nil and log, so the result has to be checked
    // before use.
    EXPECT_EQ(kr::initFromSerialization_(kr::alloc(KR_CLASS(KRSerializedPList)), nil), nil);
  });
  EXPECT_NE(log.find("*** Making null KRSerializedPList: this should never be done"), std::string::npos);
}

id wrapped(id tree, BOOL mutableContainers = NO) {
  return kr::autorelease(kr::initFromSerialization_mutableContainers_(kr::alloc(KR_CLASS(KRSerializedPList)),
                                                                      serialized(tree), mutableContainers));
}
// Reads the fields directly, because sending the proxy a message to look at them could itself
// decode the element.
KRSerializedPList *fields_of(id proxy) { return static_cast<KRSerializedPList *>(proxy); }

// Messages of every argument and result kind reach the decoded element
// through invocations, and the element is decoded only once.
TEST_F(Serialization, LazyProxyForwardsToOneDecodedElement) {
  id tree = array_of({S("a"), D("xy"), S("a")});
  id array = wrapped(tree);
  EXPECT_EQ(fields_of(array)->real, nil) << "nothing is decoded before the first message";
  // count is the first message, so it decodes the element; the later checks on real must find this
  // same object.
  EXPECT_EQ(kr::count(array), 3u);
  id decoded = fields_of(array)->real;
  ASSERT_NE(decoded, nil);
  EXPECT_EQ(bytes_of(kr::objectAtIndex_(array, 1)), "xy");
  // These are the same pointers, not just equal strings: the proxy hands out the decoded array's
  // own elements.
  EXPECT_EQ(kr::objectAtIndex_(array, 0), kr::objectAtIndex_(decoded, 0));
  EXPECT_EQ(kr::indexOfObject_(array, S("a")), 2u);
  EXPECT_TRUE(kr::isEqualToArray_(array, tree));
  EXPECT_FALSE(kr::isEqualToArray_(array, array_of({S("a")})));
  EXPECT_EQ(text(kr::lastObject(array)), "a");
  EXPECT_TRUE(kr::isKindOfClass_(array, KR_CLASS(KRArray)));
  EXPECT_FALSE(kr::isKindOfClass_(array, KR_CLASS(KRDictionary)));
  EXPECT_TRUE(kr::respondsToSelector_(array, sel_registerName("objectAtIndex:")));
  EXPECT_FALSE(kr::respondsToSelector_(array, sel_registerName("objectForKey:")));
  EXPECT_TRUE(kr::isEqual_(array, tree));
  EXPECT_FALSE(kr::isEqual_(array, array_of({})));
  EXPECT_EQ(kr::hash(array), kr::hash(tree));
  EXPECT_EQ(fields_of(array)->real, decoded) << "decoded again";
  EXPECT_EQ(kr::realObject(array), decoded);
  EXPECT_EQ(bytes_of(serialized(array)), bytes_of(serialized(tree)));

  id string = wrapped(S("42.5"));
  EXPECT_EQ(kr::intValue(string), 42);
  // On i386 a float comes back in a floating-point register and not in the one used for an int, so
  // the forwarding of its result is checked separately.
  EXPECT_FLOAT_EQ(kr::floatValue(string), 42.5f);
  EXPECT_EQ(kr::characterAtIndex_(string, 2), unichar('.'));
  KRRange found = kr::rangeOfString_(string, S(".5"));
  EXPECT_EQ(found.location, 2u);
  EXPECT_EQ(found.length, 2u);
  EXPECT_TRUE(kr::hasPrefix_(string, S("42")));
  EXPECT_EQ(text(kr::description(string)), "42.5");
  EXPECT_EQ(bytes_of(serialized(string)), bytes_of(serialized(S("42.5"))));

  id data = wrapped(D("12345"));
  EXPECT_EQ(kr::length(data), 5u);
  // The answer arrives through a pointer argument while the range goes by value: 3 bytes from
  // index 1 of 12345 are 234.
  char middle[3] = {};
  kr::getBytes_range_(data, middle, KRMakeRange(1, 3));
  EXPECT_EQ(std::string(middle, 3), "234");
  EXPECT_EQ(bytes_of(kr::subdataWithRange_(data, KRMakeRange(3, 2))), "45");
  EXPECT_TRUE(kr::isEqualToData_(data, D("12345")));
  EXPECT_EQ(bytes_of(serialized(data)), bytes_of(serialized(D("12345"))));
}

// With mutable containers the decoded element can be changed through the
// proxy, and the proxy then writes the changed element.
TEST_F(Serialization, MutableLazyProxyWritesItsDecodedElement) {
  id proxy = wrapped(array_of({S("a")}), YES);
  kr::addObject_(proxy, S("b"));
  EXPECT_EQ(kr::count(proxy), 2u);
  // The bytes the proxy was made from describe only "a", so it has to serialize the decoded array
  // here.
  EXPECT_EQ(bytes_of(serialized(proxy)), bytes_of(serialized(array_of({S("a"), S("b")}))));
  id copy = kr::autorelease(kr::copy(proxy));
  EXPECT_NE(copy, proxy);
  EXPECT_EQ(kr::retainCount(proxy), 1u);
  EXPECT_TRUE(kr::isEqual_(copy, array_of({S("a"), S("b")})));
}

TEST_F(Serialization, LazyProxyCountsItsOwnReferences) {
  id proxy = kr::initFromSerialization_(kr::alloc(KR_CLASS(KRSerializedPList)), serialized(array_of({S("a")})));
  EXPECT_EQ(kr::retainCount(proxy), 1u);
  EXPECT_EQ(kr::retain(proxy), proxy);
  EXPECT_EQ(fields_of(proxy)->refCount, 2u);
  EXPECT_EQ(_KRExtraRefCount(proxy), 0u) << "the proxy keeps its count in its own field";
  EXPECT_EQ(kr::copy(proxy), proxy);
  EXPECT_EQ(kr::retainCount(proxy), 3u);
  kr::release(proxy);
  kr::release(proxy);
  EXPECT_EQ(kr::retainCount(proxy), 1u);
  // Its last release frees it with its bytes and its decoded element.
  EXPECT_EQ(kr::count(proxy), 1u);
  // The count above had to come first, as it fills real. The extra references keep both objects
  // alive past the proxy, so that the loss of one reference by each can be seen.
  id data = kr::retain(fields_of(proxy)->data);
  id real = kr::retain(fields_of(proxy)->real);
  unsigned dataCount = kr::retainCount(data), realCount = kr::retainCount(real);
  // A pool of its own makes the proxy's last release happen here and not at the end of the test.
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  kr::autorelease(proxy);
  kr::release(pool);
  EXPECT_EQ(kr::retainCount(data), dataCount - 1);
  EXPECT_EQ(kr::retainCount(real), realCount - 1);
  kr::release(data);
  kr::release(real);
}

// A proxy of the nil element drops what is handed to it; a message sent to
// it is not recognized, as no element describes it.
TEST_F(Serialization, LazyProxyOfNil) {
  id proxy = wrapped(nil);
  EXPECT_EQ(kr::realObject(proxy), nil);
  EXPECT_EQ(kr::description(proxy), nil);
  SEL count = sel_registerName("count");
  // The proxy has no element to describe the method, so the signature is taken from an ordinary
  // empty array.
  id invocation = kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation),
                                                     kr::methodSignatureForSelector_(array_of({}), count));
  kr::setSelector_(invocation, count);
  kr::setTarget_(invocation, proxy);
  // 7 is planted as the return value and the variable is cleared after forwarding, so reading 7
  // back shows that the proxy left the invocation's result alone.
  unsigned answer = 7;
  kr::setReturnValue_(invocation, &answer);
  kr::forwardInvocation_(proxy, invocation);
  answer = 0;
  kr::getReturnValue_(invocation, &answer);
  EXPECT_EQ(answer, 7u);
  EXPECT_EQ(kr::target(invocation), proxy);
  std::string name;
  std::string reason = raised([&] { kr::count(proxy); }, &name);
  EXPECT_EQ(name, "KRInvalidArgumentException");
  EXPECT_EQ(reason, "*** -[KRProxy doesNotRecognizeSelector:count] called!");
  EXPECT_EQ(bytes_of(serialized(proxy)), words({0, 0}));
}

// An element longer than any that can occur stays serialized.
TEST_F(Serialization, LazilyKeepsOnlyImpossibleLengths) {
  id bytes = serialized(S("abc"));
  unsigned cursor = 0;
  // 16 is the true length, a 12-byte header and "abc" padded to 4, so the cursor ends just behind
  // the string.
  id now = kr::deserializePListLazilyFromData_atCursor_length_mutableContainers_(KR_CLASS(KRDeserializer), bytes,
                                                                                 &cursor, 16u, NO);
  EXPECT_EQ(text(now), "abc");
  EXPECT_EQ(cursor, 16u);
  cursor = 0;
  std::string name;
  raised([&] {
    kr::deserializePListLazilyFromData_atCursor_length_mutableContainers_(KR_CLASS(KRDeserializer), bytes, &cursor,
                                                                          0x7FFFFFFFu, NO);
  }, &name);
  EXPECT_EQ(name, "KRRangeException") << "the proxy's bytes must be in the data";
}

TEST_F(Serialization, UnalignedResultWarnsOnce) {
  kr::_setCompatibilityFlag_(KR_CLASS(KRSerializer), YES);
  // The old form takes 14 bytes, not a multiple of four. The proxy writes them unchanged even with
  // the flag off, which leaves the result unaligned.
  id old = serialized(S("ab"));
  kr::_setCompatibilityFlag_(KR_CLASS(KRSerializer), NO);
  id proxy = kr::autorelease(kr::initFromSerialization_(kr::alloc(KR_CLASS(KRSerializedPList)), old));
  std::string first = stderr_of([&] { serialized(proxy); });
  std::string second = stderr_of([&] { serialized(proxy); });
  EXPECT_NE(first.find("*** mdata should be word aligned after serializing; still getting these old serializations!"),
            std::string::npos)
      << first;
  EXPECT_EQ(second, "");
}

}  // namespace
