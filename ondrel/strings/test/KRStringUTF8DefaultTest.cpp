// A process whose default C-string encoding is UTF-8 (the resource tree's
// CStringEncoding file holds "4"): C strings are read and written as UTF-8,
// while 8-bit strings keep KORVANOS bytes inside.
#include "KRStringTestSupport.h"

using namespace strtest;

namespace {

KR_MESSAGE(id, newWithCString_length_zone_, const char *, unsigned, KRZone *);

class UTF8Default : public InPool {};

TEST_F(UTF8Default, TheEncodingComesFromTheResourceFile) {
  EXPECT_EQ(kr::defaultCStringEncoding(KR_CLASS(KRString)), KRStringEncoding(KRUTFStringEncoding));
}

TEST_F(UTF8Default, NonAsciiCStringsAreDecodedAsciiStaysEightBit) {
  id s = C("caf\xc3\xa9");
  EXPECT_STREQ(class_name(s), "KRUnicodeString");
  EXPECT_EQ(chars(s), u"caf\u00e9");
  EXPECT_STREQ(class_name(C("plain")), "KRInlineCString");
}

// An 8-bit string of 4 characters needs 5 bytes of UTF-8: the C string is
// sized by the conversion, not by the character count.
TEST_F(UTF8Default, EightBitStringsConvertToTheDefaultEncoding) {
  id cstr = kr::autorelease(kr::initWithCString_length_(kr::alloc(KR_CLASS(KRCString)), "caf\xdd", 4u));
  id inl = kr::autorelease(newWithCString_length_zone_(KR_CLASS(KRInlineCString), "caf\xdd", 4u, nullptr));
  id big = kr::autorelease(kr::initWithCString_length_(kr::alloc(KR_CLASS(KRCString)), std::string(600, '\xdd').c_str(), 600u));
  for (id s : {cstr, inl}) {
    EXPECT_EQ(kr::cStringLength(s), 5u) << class_name(s);
    EXPECT_STREQ(kr::cString(s), "caf\xc3\xa9") << class_name(s);
  }
  EXPECT_EQ(kr::cStringLength(big), 1200u);
  std::string want;
  for (int i = 0; i < 600; i++) want += "\xc3\xa9";
  EXPECT_EQ(std::string(kr::cString(big)), want) << "larger than a scratch chunk";
  EXPECT_STREQ(kr::cString(KRSTR("plain literal")), "plain literal");
  std::string shown = text(kr::displayableString(U(u"\u00e9!")));
  EXPECT_EQ(shown, "\\U00e9!") << "only ASCII is shown as it is";
}

}  // namespace
