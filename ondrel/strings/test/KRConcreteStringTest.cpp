// The concrete immutable strings: which class the cluster hands out,
// substrings that share and detach, inline reference counts, literals.
#include "KRStringTestSupport.h"

using namespace strtest;

namespace {

// Declares the typed caller with which the tests send newWithCString:length:zone: straight to
// KRInlineCString. Elsewhere strings are mostly made through the C() and U() helpers or the
// cluster, and the tests then look at the class name, byte pointer or retain count of the result.
// Strings made for a test are usually autoreleased, so the explicit releases balance only what a
// test itself created, copied or retained.
KR_MESSAGE(id, newWithCString_length_zone_, const char *, unsigned, KRZone *);
KR_MESSAGE(id, initWithCStringNoCopy_length_referencedString_, char *, unsigned, id);

class ConcreteStrings : public InPool {};

// Allocates KRCString directly instead of going through the cluster, so even a short text gets
// that class and not KRInlineCString. The letters repeat every 26 places, and the initialiser has
// to copy them because the local buffer dies on return.
id long_c_string(unsigned n) {
  std::string s;
  for (unsigned i = 0; i < n; i++) s.push_back(char('a' + i % 26));
  return kr::autorelease(kr::initWithCString_length_(kr::alloc(KR_CLASS(KRCString)), s.data(), n));
}

TEST_F(ConcreteStrings, TheClusterChoosesTheClass) {
  EXPECT_STREQ(class_name(C("short")), "KRInlineCString");
  EXPECT_STREQ(class_name(U(u"wide")), "KRUnicodeString");
  // Initialising from another string gives 16-bit storage even when the source is an 8-bit string.
  EXPECT_STREQ(class_name(kr::autorelease(kr::initWithString_(kr::alloc(KR_CLASS(KRString)), C("x")))),
               "KRUnicodeString");
  // The heap buffer passes to the string with freeWhenDone YES, so the test must not free it. The
  // equal pointers below show that the bytes were adopted and not copied.
  char *owned = strdup("owned");
  id taken = kr::autorelease(kr::initWithCStringNoCopy_length_freeWhenDone_(kr::alloc(KR_CLASS(KRString)), owned, 5u, YES));
  EXPECT_STREQ(class_name(taken), "KRCString");
  EXPECT_EQ(kr::_bytes(taken), owned);
  id fromBytes = kr::autorelease(kr::initWithBytes_length_encoding_(kr::alloc(KR_CLASS(KRString)), "ab", 2u,
                                                                    KRStringEncoding(KRKORVANOSStringEncoding)));
  EXPECT_STREQ(class_name(fromBytes), "KRInlineCString") << "bytes in the storage encoding stay 8-bit";
  EXPECT_EQ(kr::fastestEncoding(C("x")), KRStringEncoding(KRKORVANOSStringEncoding));
  EXPECT_EQ(kr::fastestEncoding(U(u"x")), KRStringEncoding(KRUnicodeStringEncoding));
  // 16777216 is 2^24, one more than a 24-bit length can hold. The literal has only one character,
  // so the length has to be refused before the bytes are read.
  EXPECT_EQ(newWithCString_length_zone_(KR_CLASS(KRInlineCString), "x", 16777216u, nullptr), nil);
  id inl = newWithCString_length_zone_(KR_CLASS(KRInlineCString), "inline", 6u, nullptr);
  EXPECT_EQ(kr::retainCount(inl), 1u) << "not autoreleased";
  EXPECT_STREQ(kr::cString(inl), "inline");
  kr::release(inl);
}

TEST_F(ConcreteStrings, EightBitSubstringsShareAboveTwentyFourBytes) {
  id s = long_c_string(100);
  // 24 characters is the longest 8-bit substring copied into an inline string; 25 is the first
  // length that shares the receiver's bytes.
  id small = kr::substringFromRange_(s, KRMakeRange(3, 24));
  EXPECT_STREQ(class_name(small), "KRInlineCString");
  id big = kr::substringFromRange_(s, KRMakeRange(3, 25));
  EXPECT_STREQ(class_name(big), "KRCSubstring");
  EXPECT_EQ(kr::_bytes(big), kr::_bytes(s) + 3) << "shares the bytes";
  EXPECT_EQ(kr::substringFromRange_(s, KRMakeRange(0, 100)), s) << "the whole range is the receiver";
  id longer = kr::substringFromRange_(s, KRMakeRange(3, 40));
  // A substring of a substring points at the original string, not at the one in between, so chains
  // never build up. Here the text starts at 3 + 1 = 4 in s.
  id nested = kr::substringFromRange_(longer, KRMakeRange(1, 30));
  EXPECT_EQ(static_cast<KRCSubstring *>(nested)->_referenceString, s) << "refers to the first string";
}

// An unretained substring shares its parent's storage. The first retain or copy decides whether it
// keeps doing so: below 90% of the parent's length it takes its own characters and lets go of the
// parent. With a parent of 100, a length of 30 detaches and 95 stays.
TEST_F(ConcreteStrings, KeptSubstringsDetachBelowNinetyPercent) {
  for (bool unicode : {false, true}) {
    id s = unicode ? U(std::u16string(100, u'\u4e00')) : long_c_string(100);
    // Read before any substring exists, because the later checks are relative to this count.
    unsigned before = kr::retainCount(s);
    id thirty = kr::substringFromRange_(s, KRMakeRange(10, 30));
    id ninety_five = kr::substringFromRange_(s, KRMakeRange(0, 95));
    EXPECT_EQ(kr::retainCount(s), before + 2) << "each substring holds the string";
    id kept = kr::copy(thirty);  // a copy of an immutable string retains it
    EXPECT_EQ(kept, thirty);
    EXPECT_EQ(kr::retainCount(s), before + 1) << "the 30-character substring let go";
    EXPECT_EQ(chars(thirty), chars(s).substr(10, 30)) << "the detached copy keeps the text";
    kr::retain(ninety_five);
    EXPECT_EQ(kr::retainCount(s), before + 1) << "95 is not below 100 - 10: still sharing";
    kr::release(ninety_five);
    // kept is the same object as thirty, so this release balances the copy above.
    kr::release(kept);
  }
  // 16-bit substrings have no inline form: even a single character gives a sharing substring.
  EXPECT_STREQ(class_name(kr::substringFromRange_(U(u"abc"), KRMakeRange(1, 1))), "KRUnicodeSubstring");
}

TEST_F(ConcreteStrings, SubstringClassesRefuseThePlainInitialisers) {
  std::string name;
  char bytes[] = "abc";
  // Allocated but never initialised, since the initialiser raises. The object is therefore given
  // back with KRDeallocateObject at the end and not with release.
  id sub = kr::alloc(KR_CLASS(KRCSubstring));
  EXPECT_EQ(raised([&] { kr::initWithCStringNoCopy_length_(sub, bytes, 3u); }, &name),
            "Can't call initWithCStringNoCopy:length: in KRCSubstring");
  EXPECT_EQ(name, "KRInvalidArgumentException");
  unichar wide[] = {'a'};
  id usub = kr::alloc(KR_CLASS(KRUnicodeSubstring));
  EXPECT_EQ(raised([&] { kr::initWithCharactersNoCopy_length_freeWhenDone_(usub, wide, 1u, NO); }),
            "Can't call initWithCharactersNoCopy:length:freeWhenDone: in KRUnicodeSubstring");
  KRDeallocateObject(sub);
  KRDeallocateObject(usub);
}

// Drives the 8-bit count past its limit and back. The first 255 retains fill the field and the
// other 45 go to the external table, giving 256 + 45 = 301. On the way down 45 releases empty the
// table, the next finds it at zero and sets the field to 254, and the last 254 bring it to 0,
// which reads as a count of 1.
TEST_F(ConcreteStrings, InlineCountsOverflowIntoTheTable) {
  const unichar wide[] = {'c', 'o', 'u', 'n', 't'};
  for (id s : {kr::initWithCString_length_(kr::alloc(KR_CLASS(KRCString)), "count", 5u),
               _KRNewStringWithCStringLength("count", 5),
               kr::initWithCharacters_length_(kr::alloc(KR_CLASS(KRUnicodeString)), wide, 5u)}) {
    for (int i = 0; i < 300; i++) kr::retain(s);
    EXPECT_EQ(kr::retainCount(s), 301u) << class_name(s);
    // The extra count may live in either the map or the set, so both are asked. After the releases
    // neither may still hold an entry for the object.
    EXPECT_TRUE(_KRInExtraRefCountMap(s) || _KRInExtraRefCountSet(s));
    for (int i = 0; i < 300; i++) kr::release(s);
    EXPECT_EQ(kr::retainCount(s), 1u);
    EXPECT_FALSE(_KRInExtraRefCountMap(s) || _KRInExtraRefCountSet(s));
    // The strings are owned by the loop and not autoreleased; this last release deallocates them,
    // so nothing may touch s afterwards.
    kr::release(s);
  }
}

TEST_F(ConcreteStrings, LiteralsAndEightBitStringsCompareByBytes) {
  id lit = KRSTR("same bytes");
  // The largest 32-bit unsigned value marks an object that is not counted. That is why ten retains
  // against one release below leave it unchanged.
  EXPECT_EQ(kr::retainCount(lit), 4294967295u);
  for (int i = 0; i < 10; i++) kr::retain(lit);
  kr::release(lit);
  EXPECT_EQ(kr::retainCount(lit), 4294967295u);
  // Tried in both directions, because the receiver's class decides which comparison code runs.
  EXPECT_TRUE(kr::isEqualToString_(C("same bytes"), lit));
  EXPECT_TRUE(kr::isEqualToString_(lit, C("same bytes")));
  EXPECT_FALSE(kr::isEqualToString_(lit, C("same byte")));
  EXPECT_TRUE(kr::isEqualToString_(U(u"same bytes"), lit));
  // Equal strings must hash alike whatever their storage, or a lookup with a 16-bit key would miss
  // an entry stored under an 8-bit one.
  EXPECT_EQ(kr::hash(U(u"same bytes")), kr::hash(lit));
  EXPECT_NE(raised([] { kr::initWithCharactersNoCopy_length_(KRSTR("x"), nullptr, 0u); }), "")
      << "a literal refuses to be initialised";
}

// The comparison does not check the receiver's range; reading stays inside
// the text all the same.
TEST_F(ConcreteStrings, ComparisonRangeBeyondTheTextReadsNothingOutside) {
  id u = U(u"abc");
  // The huge length is cut to the two characters left after index 1, so "bc" compares equal to
  // "bc".
  EXPECT_EQ(kr::compare_options_range_(u, C("bc"), 0u, KRMakeRange(1, 0xFFFFFFF0u)), KROrderedSame);
  // Location 9 lies past the three characters, so nothing is left to compare and the empty text
  // sorts before "a".
  EXPECT_EQ(kr::compare_options_range_(u, C("a"), 0u, KRMakeRange(9, 5)), KROrderedAscending);
  EXPECT_EQ(objc_msgSend<Class>(C("x"), sel_registerName("classForCoder")), KR_CLASS(KRString));
  EXPECT_EQ(objc_msgSend<Class>(U(u"x"), sel_registerName("classForCoder")), KR_CLASS(KRString));
}

TEST_F(ConcreteStrings, OutOfBoundsNamesClassAndSelector) {
  // Index 2 equals the length and is the first invalid one. The double colon in the message is the
  // selector's own colon followed by the separator.
  EXPECT_EQ(raised([] { kr::characterAtIndex_(U(u"ab"), 2u); }), "KRUnicodeString characterAtIndex:: Out of bounds");
  // The location is valid but the range ends at 1 + 2 = 3, past the length of 2.
  EXPECT_EQ(raised([] { kr::substringFromRange_(U(u"ab"), KRMakeRange(1, 2)); }),
            "KRUnicodeString substringFromRange:: Out of bounds");
  EXPECT_EQ(raised([] { kr::characterAtIndex_(long_c_string(30), 30u); }), "KRCString characterAtIndex:: Out of bounds");
}

}  // namespace
