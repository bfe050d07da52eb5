// Archives of the library's own classes, traced by hand, and their round
// trips; counts and lengths read back are checked before use.
#include <stdio.h>
#include <string.h>

#include "ondrel/archiving/test/KRArchiverTestSupport.h"

KR_MESSAGE(id, exceptionWithName_reason_userInfo_, id, id, id);
KR_MESSAGE(id, dictionaryWithObjects_forKeys_count_, id const *, id const *, unsigned);

namespace {
using namespace artest;

class ClassCoding : public InPool {};

id archive_of(id root) { return kr::archivedDataWithRootObject_(KR_CLASS(KRArchiver), root); }
id unarchive(id data) { return kr::unarchiveObjectWithData_(KR_CLASS(KRUnarchiver), data); }
id number(int v) { return kr::numberWithInt_(KR_CLASS(KRNumber), v); }

TEST_F(ClassCoding, NumbersArchiveAsTheValueDecoder) {
  // After the header, 84 opens something new, 85 stands for nil and 86 ends an object. Strings
  // already written are named by labels that count from 92: @ is 92, the two class names are 93
  // and 94, * is 95 and i is 96. The closing 96 05 is therefore an int 5 whose type is given by
  // label.
  id data = archive_of(number(5));
  EXPECT_EQ(hex(data), hex(bytes(std::string(header()) +
                                 "84 01 40 84 84 84 0e 'KRValueDecoder' 00 84 84 08 'KRObject' 00 85 "
                                 "84 01 2a 84 84 01 69 96 05 86")));
  id back = unarchive(data);
  EXPECT_EQ(class_name(back), "KRintNumber");
  EXPECT_EQ(kr::intValue(back), 5);

  // The values need their own types: 200 does not fit a signed char and 4000000000 does not fit an
  // int, so a number restored with the wrong signedness would compare unequal. The fractions are
  // exact in binary, so no rounding enters the comparison.
  struct Case {
    id number;
    const char *cls;
  } cases[] = {
      {kr::numberWithChar_(KR_CLASS(KRNumber), 'x'), "KRcharNumber"},
      {kr::numberWithUnsignedChar_(KR_CLASS(KRNumber), 200), "KRunsignedCharNumber"},
      {objc_msgSend<id>(KR_CLASS(KRNumber), sel_registerName("numberWithShort:"), short(-300)), "KRshortNumber"},
      {objc_msgSend<id>(KR_CLASS(KRNumber), sel_registerName("numberWithUnsignedInt:"), 4000000000u), "KRunsignedIntNumber"},
      {objc_msgSend<id>(KR_CLASS(KRNumber), sel_registerName("numberWithFloat:"), 2.5f), "KRfloatNumber"},
      {objc_msgSend<id>(KR_CLASS(KRNumber), sel_registerName("numberWithDouble:"), -0.125), "KRdoubleNumber"},
  };
  for (const Case &c : cases) {
    id copy = unarchive(archive_of(c.number));
    // The archive names KRValueDecoder, so the class of the copy has to be worked out from the
    // type string stored with the value.
    EXPECT_EQ(class_name(copy), c.cls);
    EXPECT_TRUE(kr::isEqual_(copy, c.number)) << c.cls;
  }
}

TEST_F(ClassCoding, ValuesKeepTheirTypeAndBytes) {
  struct {
    int a, b;
  } pair = {1, -2};
  id value = kr::value_withObjCType_(KR_CLASS(KRValue), &pair, "{?=ii}");
  id data = archive_of(value);
  // The value's own type string is written first and then serves, by its label 96, as the type of
  // the data: 01 is the member a, and fe is -2 as a signed byte.
  EXPECT_NE(body(data).find(hex(bytes("84 01 2a 84 84 06 '{?=ii}' 96 01 fe 86"))), std::string::npos) << body(data);
  id back = unarchive(data);
  EXPECT_EQ(class_name(back), "KRConcreteValue");
  EXPECT_STREQ(kr::objCType(back), "{?=ii}");
  decltype(pair) got = {};
  kr::getValue_(back, &got);
  EXPECT_EQ(got.b, -2);
  // Long long numbers have no typed-stream type.
  id big = kr::numberWithLongLong_(KR_CLASS(KRNumber), 1LL << 40);
  EXPECT_EQ(raised([&] { archive_of(big); }), "*** type descriptor error for 'q': unknown type descriptor");
}

// The same number twice: written once, then by its label.
TEST_F(ClassCoding, ArraysWriteTheirCountAndElements) {
  id n = number(5);
  id array = kr::arrayWithObjects_(KR_CLASS(KRArray), n, n, nil);
  id data = archive_of(array);
  // Strings and objects are labelled separately, both from 92, so 95 has two meanings here. In 84
  // 95 95 05 it is the string i, first as the number's stored type and then as the type of the
  // value 5. In the final 92 95 it is the fourth object, after the array and its two classes: the
  // same number again.
  EXPECT_EQ(hex(data), hex(bytes(std::string(header()) +
                                 "84 01 40 84 84 84 07 'KRArray' 00 84 84 08 'KRObject' 00 85 84 01 69 02 "
                                 "92 84 84 84 0e 'KRValueDecoder' 00 94 84 01 2a 84 95 95 05 86 92 95 86")));
  id back = unarchive(data);
  // An assertion, not an expectation, because the next line reads both elements by index.
  ASSERT_EQ(kr::count(back), 2u);
  // Compares pointers, not values: two equal but separate numbers would fail here.
  EXPECT_EQ(kr::objectAtIndex_(back, 0), kr::objectAtIndex_(back, 1));
  EXPECT_EQ(class_name(back), "KRConcreteArray");
  id mutableCopy = kr::autorelease(kr::mutableCopy(array));
  // The archive carries the general class name and decoding picks the concrete class, so
  // mutability survives only through the name written here.
  EXPECT_NE(hex(archive_of(mutableCopy)).find(hex(bytes("0e 'KRMutableArray' 00"))), std::string::npos);
  EXPECT_EQ(class_name(unarchive(archive_of(mutableCopy))), "KRConcreteMutableArray");
}

TEST_F(ClassCoding, CountedSetsKeepTheirCounts) {
  id set = kr::autorelease(kr::new_(KR_CLASS(KRCountedSet)));
  // Three adds of equal numbers leave one member with a count of 3, which is why count gives 1
  // below and countForObject_ gives 3.
  for (int i = 0; i < 3; i++) kr::addObject_(set, number(7));
  id data = archive_of(set);
  EXPECT_EQ(hex(data), hex(bytes(std::string(header()) +
                                 "84 01 40 84 84 84 0c 'KRCountedSet' 00 84 84 0c 'KRMutableSet' 00 84 84 05 'KRSet' 00 "
                                 "84 84 08 'KRObject' 00 85 84 01 49 01 97 03 "
                                 "92 84 84 84 0e 'KRValueDecoder' 00 96 84 01 2a 84 84 01 69 9a 07 86 86")));
  id back = unarchive(data);
  EXPECT_EQ(class_name(back), "KRCountedSet");
  EXPECT_EQ(kr::count(back), 1u);
  EXPECT_EQ(kr::countForObject_(back, number(7)), 3u);

  // A count read back is stored at once, however large.
  std::string big = hex(data);
  // 82 announces a four-byte value, lowest byte first: 00 28 6b ee is 0xee6b2800, or 4000000000.
  // That is above the largest signed int, so the count must be read as unsigned.
  big.replace(big.find("97 03"), 5, "97 82 00 28 6b ee");
  EXPECT_EQ(kr::countForObject_(unarchive(bytes(big)), number(7)), 4000000000u);
  std::string zero = hex(data);
  // A member with count 0 contradicts its own presence, so decoding raises instead of dropping it;
  // the 0 after "element" in the text is its index.
  zero.replace(zero.find("97 03"), 5, "97 00");
  EXPECT_EQ(raised([&] { unarchive(bytes(zero)); }), "*** counted set element 0 with count 0");
}

TEST_F(ClassCoding, SetsAndDictionariesRoundTrip) {
  id one = number(1), two = number(2), three = number(3);
  id set = kr::setWithObjects_(KR_CLASS(KRSet), one, two, three, nil);  // hash order: compared by round trip
  id setBack = unarchive(archive_of(set));
  EXPECT_EQ(class_name(setBack), "KRConcreteSet");
  EXPECT_TRUE(kr::isEqual_(setBack, set));

  // Dictionaries compare keys as strings, and strings archive through the
  // serialized property-list form: one number key, looked up as stored.
  id value = kr::arrayWithObjects_(KR_CLASS(KRArray), three, three, nil);
  id dict = kr::dictionaryWithObjects_forKeys_count_(KR_CLASS(KRDictionary), &value, &one, 1u);
  // The array holds the same number twice inside a dictionary, so sharing has to survive one level
  // further down than in the plain array test.
  id dictBack = unarchive(archive_of(dict));
  EXPECT_EQ(class_name(dictBack), "KRConcreteDictionary");
  ASSERT_EQ(kr::count(dictBack), 1u);
  id keyBack = kr::nextObject(kr::keyEnumerator(dictBack));
  EXPECT_EQ(kr::intValue(keyBack), 1);
  id arrayBack = kr::objectForKey_(dictBack, keyBack);
  ASSERT_EQ(kr::count(arrayBack), 2u);
  EXPECT_EQ(kr::intValue(kr::objectAtIndex_(arrayBack, 0)), 3);
  EXPECT_EQ(kr::objectAtIndex_(arrayBack, 0), kr::objectAtIndex_(arrayBack, 1));  // decoded once

  // One entry: the count, then the key and its value.
  id single = kr::dictionaryWithObjects_forKeys_count_(KR_CLASS(KRDictionary), &three, &one, 1u);
  std::string b = body(archive_of(single));
  // Only the start is compared here, cut to the length of the expected text; the count and the
  // start of the key are searched for separately below.
  EXPECT_EQ(b.substr(0, hex(bytes("84 01 40 84 84 84 0c 'KRDictionary' 00")).size()),
            hex(bytes("84 01 40 84 84 84 0c 'KRDictionary' 00")));
  EXPECT_NE(b.find(hex(bytes("84 01 69 01 92 84"))), std::string::npos);  // count 1, the key object
}

TEST_F(ClassCoding, DataObjectsAndExceptions) {
  id data = kr::dataWithBytes_length_(KR_CLASS(KRData), "ab", 2u);
  id archived = archive_of(data);
  // The length 2 is written as an int and again inside the array type [2c], after which the two
  // characters follow as raw bytes.
  EXPECT_EQ(hex(archived),
            hex(bytes(std::string(header()) + "84 01 40 84 84 84 0e 'KRConcreteData' 00 84 84 06 'KRData' 00 "
                                              "84 84 08 'KRObject' 00 85 84 01 69 02 84 04 '[2c]' 'ab' 86")));
  id back = unarchive(archived);
  EXPECT_TRUE(kr::isEqualToData_(back, data));

  id exception = exceptionWithName_reason_userInfo_(KR_CLASS(KRException), id(nil), id(nil), id(nil));
  id e = archive_of(exception);
  // The three 92 85 pairs are the name, reason and user info, each an object type followed by nil.
  // Absent fields still take their place, so the reader can rely on a fixed order.
  EXPECT_EQ(body(e), hex(bytes("84 01 40 84 84 84 0b 'KRException' 00 84 84 08 'KRObject' 00 85 92 85 92 85 92 85 86")));
  EXPECT_EQ(class_name(unarchive(e)), "KRException");
}

// Strings archive as KRString through the serialized property-list form:
// the data object of their serialization.
TEST_F(ClassCoding, StringsTravelInTheirSerializedForm) {
  id serialized = kr::serializePList_(KR_CLASS(KRSerializer), S("abc"));
  unsigned n = kr::length(serialized);
  // Below 100 the array type has at most five characters, such as [99c], which keeps both text
  // buffers large enough.
  ASSERT_LT(n, 100u);
  char arrayType[16];
  snprintf(arrayType, sizeof arrayType, "[%uc]", n);
  id data = archive_of(S("abc"));
  std::string b = body(data);
  std::string prefix = hex(bytes("84 01 40 84 84 84 08 'KRString' 00 84 84 08 'KRObject' 00 85 84 01 69"));
  // The head and the tail are compared apart because the serialized form has no fixed bytes here;
  // the length between them is not compared.
  EXPECT_EQ(b.substr(0, prefix.size()), prefix);
  char typeItem[8];
  snprintf(typeItem, sizeof typeItem, "84 %02x '", unsigned(strlen(arrayType)));
  std::string tail = hex(bytes(typeItem + std::string(arrayType) + "'")) + " " + hex(serialized) + " 86";
  EXPECT_EQ(b.substr(b.size() - tail.size()), tail);
  id back = unarchive(data);
  EXPECT_EQ(text(back), "abc");
  EXPECT_TRUE(kr::isKindOfClass_(back, KR_CLASS(KRString)));

  id m = kr::autorelease(kr::mutableCopy(S("grow")));
  id mBack = unarchive(archive_of(m));
  // Tested by kind, since the concrete string class is of no concern, but a mutable string must
  // not come back as an immutable one.
  EXPECT_TRUE(kr::isKindOfClass_(mBack, KR_CLASS(KRMutableString)));
  EXPECT_EQ(text(mBack), "grow");
}

TEST_F(ClassCoding, GraphsOfStringsRoundTrip) {
  id keys[] = {S("apple"), S("pear"), S("fig")};
  id shared = S("fruit");
  // One string object appears as two values and again inside the array, so the graph has sharing
  // both across entries and across levels.
  id values[] = {shared, kr::arrayWithObjects_(KR_CLASS(KRArray), shared, number(2), nil), shared};
  id dict = kr::dictionaryWithObjects_forKeys_count_(KR_CLASS(KRDictionary), values, keys, 3u);
  id back = unarchive(archive_of(dict));
  EXPECT_TRUE(kr::isEqual_(back, dict));
  EXPECT_EQ(kr::objectForKey_(back, S("apple")), kr::objectForKey_(back, S("fig")));  // decoded once

  id e = exceptionWithName_reason_userInfo_(KR_CLASS(KRException), S("Oops"), S("*** it broke"), dict);
  id eBack = unarchive(archive_of(e));
  EXPECT_EQ(text(kr::exceptionName(eBack)), "Oops");
  EXPECT_EQ(text(kr::exceptionReason(eBack)), "*** it broke");
  EXPECT_TRUE(kr::isEqual_(kr::exceptionUserInfo(eBack), dict));
}

TEST_F(ClassCoding, CountsBeyondTheArchiveAreRefused) {
  std::string h = header();
  // The archive stops right after the count, so no elements follow it. The counts are the largest
  // int, then ff, which is -1 as a signed byte, and then 50, which is 80: a small and plausible
  // number must be refused as well when the data cannot hold it.
  for (const char *count : {"82 ff ff ff 7f", "ff", "50"}) {
    std::string archive = h + "84 01 40 84 84 84 07 'KRArray' 00 84 84 08 'KRObject' 00 85 84 01 69 " + count;
    std::string name;
    // The first ten characters are enough, as the rest of the text is left free to vary with the
    // count.
    EXPECT_EQ(raised([&] { unarchive(bytes(archive)); }, &name).substr(0, 10), "*** count ") << count;
    EXPECT_EQ(name, "KRArchiverArchiveInconsistency");
  }
}

// Damaged type strings inside a value: refused, however deep.
TEST_F(ClassCoding, DeepTypesInAValueAreRefused) {
  // 200 is too large for one signed byte, so the length is written as 81 and two bytes, c8 00. No
  // bracket is closed and no value follows, so the error has to come from parsing the type itself,
  // at a bounded depth.
  std::string type(200, '[');
  std::string archive = std::string(header()) + "84 01 40 84 84 84 0e 'KRValueDecoder' 00 84 84 08 'KRObject' 00 85 " +
                        "84 01 2a 84 84 81 c8 00 '" + type + "'";
  std::string name;
  EXPECT_EQ(raised([&] { unarchive(bytes(archive)); }, &name), "*** type descriptor error for '[': type nested too deeply");
  EXPECT_EQ(name, "KRArchiverDescriptorError");
}

}  // namespace
