// Data objects in memory: the cluster, descriptions, subranges, equality,
// mutable editing and growth, integer serialization, string conversions.
#include "KRDataTestSupport.h"
#include "platform/kx/KXRegion.h"

using namespace datatest;

namespace {

// Checks the in-memory data classes by building immutable and mutable objects from known bytes and
// comparing contents, concrete class names and object identity. Class name and identity matter
// because they show whether bytes were shared or copied. Range tests use lengths near 2^32, whose
// 32-bit sums wrap, to show that bounds are checked without trusting the sum. Exception texts are
// mostly compared whole, so rewording a message in the library breaks these tests.
class Data : public InPool {};

const char *class_of(id o) { return object_getClassName(o); }

TEST_F(Data, TheClusterHandsOutConcreteClasses) {
  EXPECT_STREQ(class_of(kr::data(KR_CLASS(KRData))), "KRConcreteData");
  EXPECT_STREQ(class_of(kr::data(KR_CLASS(KRMutableData))), "KRConcreteMutableData");
  id d = kr::initWithBytes_length_(kr::alloc(KR_CLASS(KRData)), "abc", 3u);
  EXPECT_EQ(kr::retainCount(d), 1u);
  kr::retain(d);
  EXPECT_EQ(kr::retainCount(d), 2u);
  kr::release(d);
  kr::release(d);
  EXPECT_EQ(kr::length(kr::data(KR_CLASS(KRData))), 0u);
  EXPECT_EQ(kr::bytes(kr::data(KR_CLASS(KRData))), nullptr) << "empty data holds no buffer";
}

TEST_F(Data, AbstractPrimitivesAskForAConcreteClass) {
  // Allocating directly bypasses the cluster's alloc, so the object stays an instance of the
  // abstract class and its unimplemented primitives can be reached.
  id abstract = KRAllocateObject(KR_CLASS(KRData), 0, nullptr);
  EXPECT_EQ(raised([&] { kr::length(abstract); }),
            "*** -length cannot be sent to an abstract object of class KRData: Create an concrete instance!");
  KRDeallocateObject(abstract);
  id mabstract = KRAllocateObject(KR_CLASS(KRMutableData), 0, nullptr);
  EXPECT_EQ(raised([&] { kr::setLength_(mabstract, 1u); }),
            "*** -setLength: cannot be sent to an abstract object of class KRMutableData: Create an concrete instance!");
  KRDeallocateObject(mabstract);
}

TEST_F(Data, DescriptionGroupsFourBytes) {
  // A space follows each full group of four bytes, even the last one, so four bytes give
  // "<01020304 >" while two give "<abcd>". Lengths are passed explicitly because one case contains
  // a zero byte.
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"", "<>"},
      {std::string("\x01\x02\x03\x04\x05", 5), "<01020304 05>"},
      {std::string("\x01\x02\x03\x04", 4), "<01020304 >"},
      {std::string("\xde\xad\xbe\xef\x00\xff\x10\x20", 8), "<deadbeef 00ff1020 >"},
      {std::string("\xab\xcd", 2), "<abcd>"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(text(kr::description(D(c.bytes))), c.text);
    EXPECT_EQ(text(kr::stringRepresentation(M(c.bytes))), c.text);
  }
}

TEST_F(Data, SubrangesCopySmallPiecesAndShareLargeOnes) {
  std::string big(70000, 'x');
  // Multiplying by 7 steps through all 256 byte values before repeating, so a subrange taken at a
  // slightly wrong offset compares unequal.
  for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 7);
  id d = D(big);
  id empty = kr::subdataWithRange_(d, KRMakeRange(1000000, 0));
  EXPECT_EQ(kr::length(empty), 0u) << "an empty range far beyond the end is fine";
  EXPECT_EQ(kr::subdataWithRange_(d, KRMakeRange(0, 70000)), d) << "the whole range is the object itself";
  // The limit is 32768 bytes: one byte less is copied into a concrete object, and from there on
  // the subrange points into its source.
  id small = kr::subdataWithRange_(d, KRMakeRange(5, 32767));
  EXPECT_STREQ(class_of(small), "KRConcreteData");
  id shared = kr::subdataWithRange_(d, KRMakeRange(5, 32768));
  EXPECT_STREQ(class_of(shared), "KRSubrangeData");
  EXPECT_EQ(kr::bytes(shared), static_cast<const char *>(kr::bytes(d)) + 5);
  EXPECT_EQ(bytes_of(shared), big.substr(5, 32768));
  // The copy is the same object with one more retain, which the release below balances.
  EXPECT_EQ(kr::copy(shared), shared) << "immutable: copies are retains";
  kr::release(shared);

  id m = M(big);
  id whole = kr::subdataWithRange_(m, KRMakeRange(0, 70000));
  EXPECT_NE(whole, m);
  EXPECT_STREQ(class_of(whole), "KRConcreteData") << "a mutable source is copied";
  // 40000 bytes is above the sharing limit, so this would show the zeros written next if it
  // pointed into the mutable buffer.
  id cut = kr::subdataWithRange_(m, KRMakeRange(100, 40000));
  kr::resetBytesInRange_(m, KRMakeRange(0, 70000));
  EXPECT_EQ(bytes_of(cut), big.substr(100, 40000)) << "the subrange holds its own immutable copy";
}

TEST_F(Data, SubrangeChecksNeverWrap) {
  id d = D("0123456789");
  std::string name;
  EXPECT_EQ(raised([&] { kr::subdataWithRange_(d, KRMakeRange(8, 3)); }, &name),
            "*** -[KRSubrangeData subdataWithRange:] outside range: (8 3)");
  EXPECT_EQ(name, "KRRangeException");
  // 2 + 0xFFFFFFFF wraps to 1 in 32 bits.
  EXPECT_EQ(raised([&] { kr::subdataWithRange_(d, KRMakeRange(2, 0xFFFFFFFFu)); }),
            "*** -[KRSubrangeData subdataWithRange:] outside range: (2 -1)");
  std::string big(40000, 'b');
  EXPECT_EQ(raised([&] {
              // 39999 + 0xFFFFFFF0 wraps to 39983, which looks like an end inside the 40000 bytes.
              // The message prints the length as signed, hence -16.
              kr::initWithData_range_(kr::alloc(KR_CLASS(KRSubrangeData)), D(big), KRMakeRange(39999, 0xFFFFFFF0u));
            }),
            "*** -[KRSubrangeData initWithData:range:] outside range: (39999 -16)");
  // A subrange has no meaning without a source, so plain init is refused.
  EXPECT_EQ(raised([&] { kr::init(kr::alloc(KR_CLASS(KRSubrangeData))); }, &name), "*** -[KRSubrangeData init]");
  EXPECT_EQ(name, "KRGenericException");
}

TEST_F(Data, EqualityComparesBytesAndHashIsTheLength) {
  std::string a(40000, 'a'), b(50000, 'a');
  // 33000 bytes is over the sharing limit, so both sides are subranges, and comparison has to go
  // by bytes across different sources and offsets.
  id sa = kr::subdataWithRange_(D(a), KRMakeRange(1, 33000));
  id sb = kr::subdataWithRange_(D(b), KRMakeRange(7, 33000));
  EXPECT_TRUE(kr::isEqual_(sa, sb)) << "subranges of different sources with the same bytes";
  id whole = D(a);
  EXPECT_FALSE(kr::isEqual_(kr::subdataWithRange_(whole, KRMakeRange(0, 39999)), whole));
  EXPECT_TRUE(kr::isEqual_(D("abc"), M("abc")));
  EXPECT_FALSE(kr::isEqual_(D("abc"), D("abd")));
  EXPECT_FALSE(kr::isEqual_(D("abc"), S("abc")));
  // Equal data must hash alike whatever its class, and the length satisfies that; different data
  // of the same length simply collides.
  EXPECT_EQ(kr::hash(D("abc")), kr::hash(D("xyz")));
  EXPECT_EQ(kr::hash(D("abc")), 3u);
}

TEST_F(Data, GetBytesCopiesUpToTheEnd) {
  id d = D("abcdef");
  char out[16] = {};
  // Only 2 bytes remain from location 4, so the length of 10 is cut to 2. The zeroed buffer
  // supplies the terminator for the string comparison.
  kr::getBytes_range_(d, out, KRMakeRange(4, 10));
  EXPECT_EQ(std::string(out), "ef");
  memset(out, 0, sizeof out);
  kr::getBytes_range_(d, out, KRMakeRange(2, 0xFFFFFFFFu));
  EXPECT_EQ(std::string(out), "cdef") << "a range length that would wrap still stops at the end";
  memset(out, 0, sizeof out);
  kr::getBytes_length_(d, out, 3u);
  EXPECT_EQ(std::string(out), "abc");
  kr::getBytes_range_(d, out, KRMakeRange(99, 0));  // empty: nothing happens
  // Only the length is clipped: a location at the very end with a non-empty range still raises.
  EXPECT_EQ(raised([&] { kr::getBytes_range_(d, out, KRMakeRange(6, 1)); }),
            "*** -[KRData getBytes:range:] outside range: 6 (length=6)");
}

TEST_F(Data, CopiesFollowMutability) {
  id d = D("abc");
  EXPECT_EQ(kr::copy(d), d);
  // Balances the retain that copying an immutable object amounts to.
  kr::release(d);
  id m = M("abc");
  id c = kr::copy(m);
  EXPECT_STREQ(class_of(c), "KRConcreteData");
  id mc = kr::mutableCopy(d);
  EXPECT_STREQ(class_of(mc), "KRConcreteMutableData");
  kr::appendBytes_length_(mc, "d", 1u);
  EXPECT_EQ(bytes_of(mc), "abcd");
  EXPECT_EQ(bytes_of(d), "abc");
  KRZone *z = KRCreateZone(4096, 4096, YES);
  id inZone = kr::copyWithZone_(d, z);
  EXPECT_NE(inZone, d) << "another zone gets its own copy";
  EXPECT_EQ(KRZoneFromPtr(inZone), z);
  // Released before the zone is recycled, since the object's memory belongs to that zone.
  kr::release(inZone);
  kr::release(c);
  kr::release(mc);
  KRRecycleZone(z);
}

TEST_F(Data, MutableLengthChangesExposeZeros) {
  id m = M("abcdefgh");
  // Shrinking and growing again must not bring back the old "defgh"; bytes 3 to 7 have to read as
  // zero.
  kr::setLength_(m, 3u);
  kr::setLength_(m, 8u);
  EXPECT_EQ(bytes_of(m), std::string("abc\0\0\0\0\0", 8));
  kr::increaseLengthBy_(m, 100u);
  EXPECT_EQ(bytes_of(m).substr(3), std::string(105, '\0'));
  id fresh = kr::dataWithLength_(KR_CLASS(KRMutableData), 20u);
  EXPECT_EQ(bytes_of(fresh), std::string(20, '\0'));
  // Capacity is only reserved room and does not count as length.
  EXPECT_EQ(kr::length(kr::dataWithCapacity_(KR_CLASS(KRMutableData), 100u)), 0u);
}

TEST_F(Data, AppendingGrowsGeometricallyAndKeepsBytes) {
  id m = kr::dataWithCapacity_(KR_CLASS(KRMutableData), 0u);
  std::string expect;
  unsigned grows = 0;
  const void *last = nullptr;
  for (unsigned i = 0; i < 100000; i++) {
    char c = char(i % 251);
    kr::appendBytes_length_(m, &c, 1u);
    expect.push_back(c);
    // Growth is counted as a change of buffer address, so the first allocation counts too, and
    // growing in place does not.
    if (kr::bytes(m) != last) grows++, last = kr::bytes(m);
  }
  EXPECT_EQ(bytes_of(m), expect);
  // Doubling passes 100000 bytes in about 17 steps, so 40 leaves room for size rounding and yet
  // fails growth by a small fixed amount.
  EXPECT_LT(grows, 40u) << "capacity grows by doubling";
  auto *cm = static_cast<KRConcreteMutableData *>(static_cast<void *>(m));
  EXPECT_TRUE(KXIsRegion(cm->bytes)) << "a large buffer is whole pages";
  EXPECT_EQ(uintptr_t(cm->bytes) % KRPageSize(), 0u);
  // The spare bytes between length and capacity must be zero as well, not just those inside the
  // length.
  for (unsigned i = cm->length; i < cm->capacity; i++) ASSERT_EQ(static_cast<char *>(cm->bytes)[i], 0);
}

TEST_F(Data, AppendingItsOwnBytesSurvivesGrowth) {
  for (unsigned n : {8u, 5000u, 70000u}) {
    std::string s(n, 'q');
    s[0] = 'A';
    id m = M(s);
    // The source lies in the buffer being grown. If growth released the old block before the copy,
    // the source pointer would dangle.
    kr::appendData_(m, m);
    kr::appendBytes_length_(m, kr::bytes(m), kr::length(m));
    EXPECT_EQ(bytes_of(m), s + s + s + s);
    // After two doublings the length is 4n. Writing n bytes there extends it to 5n, and byte 4n
    // must be the 'A' that starts the original string.
    kr::replaceBytesInRange_withBytes_(m, KRMakeRange(kr::length(m), n), kr::bytes(m));
    EXPECT_EQ(kr::length(m), 5 * n);
    EXPECT_EQ(static_cast<const char *>(kr::bytes(m))[4 * n], 'A');
  }
}

TEST_F(Data, ReplacingAndResettingCheckTheLocation) {
  id m = M("abcd");
  // The location may equal the length but not exceed it, so a replacement can extend the data
  // without leaving a gap.
  kr::replaceBytesInRange_withBytes_(m, KRMakeRange(4, 2), "ef");
  EXPECT_EQ(bytes_of(m), "abcdef") << "a range starting at the end appends";
  kr::replaceBytesInRange_withBytes_(m, KRMakeRange(1, 2), "XY");
  EXPECT_EQ(bytes_of(m), "aXYdef");
  // Only one of the three bytes exists; the data grows from 6 to 8 to hold the rest.
  kr::resetBytesInRange_(m, KRMakeRange(5, 3));
  EXPECT_EQ(bytes_of(m), std::string("aXYde\0\0\0", 8));
  kr::replaceBytesInRange_withBytes_(m, KRMakeRange(100, 0), "zz");  // empty range: nothing
  EXPECT_EQ(raised([&] { kr::replaceBytesInRange_withBytes_(m, KRMakeRange(9, 1), "z"); }),
            "*** -[KRMutableData replaceBytesInRange:withBytes:] outside range: 9 (length=8)");
  // 4 + 0xFFFFFFFF wraps to 3, so an end check on the sum alone would accept it.
  EXPECT_EQ(raised([&] { kr::resetBytesInRange_(m, KRMakeRange(4, 0xFFFFFFFFu)); }),
            "*** -[KRMutableData resetBytesInRange:] outside range: 4 (length=8)");
  EXPECT_EQ(kr::length(m), 8u);
  std::string name;
  // 8 + 4294967292 wraps to 4, so an unchecked increase would shrink the data.
  EXPECT_EQ(raised([&] { kr::increaseLengthBy_(m, 0xFFFFFFFCu); }, &name),
            "*** -[KRConcreteMutableData increaseLengthBy:]: length 8 + 4294967292 does not fit in 32 bits");
  EXPECT_EQ(name, "KRInvalidArgumentException");
  EXPECT_NE(raised([&] { kr::appendBytes_length_(m, "", 0xFFFFFFFFu); }), "");
  EXPECT_EQ(kr::length(m), 8u) << "a refused append changes nothing";
}

TEST_F(Data, IntegersReadAndWriteInMachineOrder) {
  id m = kr::dataWithCapacity_(KR_CLASS(KRMutableData), 0u);
  kr::serializeInt_(m, 0x01020304);
  int more[] = {-1, 7};
  kr::serializeInts_count_(m, more, 2u);
  // The expected bytes are little-endian: 0x01020304 is stored lowest byte first.
  EXPECT_EQ(bytes_of(m), std::string("\x04\x03\x02\x01\xff\xff\xff\xff\x07\0\0\0", 12));
  // The write covers bytes 10 to 13 of 12-byte data, so the length becomes 14. Index 15 below is
  // refused because it would leave a gap.
  kr::serializeInt_atIndex_(m, 9, 10u);
  EXPECT_EQ(kr::length(m), 14u) << "an int ending beyond extends the data";
  EXPECT_EQ(raised([&] { kr::serializeInt_atIndex_(m, 1, 15u); }),
            "*** -[KRMutableData serializeInt:atIndex:] outside range: 15 (length=14)");
  // The write at 10 overwrote the upper half of the int at 8, so that int is put back to 7 and the
  // data cut to its 12 bytes for the reads below.
  kr::serializeInt_atIndex_(m, 7, 8u);
  kr::setLength_(m, 12u);
  // The same reads through the concrete classes and through a subrange
  // (which uses the generic operations).
  id big = M(bytes_of(m) + std::string(40000, 'p'));
  // The range is 40001 of 40012 bytes: long enough to be a subrange object, and short of the
  // whole.
  id sources[] = {m, kr::copy(m), kr::subdataWithRange_(big, KRMakeRange(0, 40001))};
  kr::autorelease(sources[1]);
  EXPECT_STREQ(class_of(sources[2]), "KRSubrangeData");
  for (id d : sources) {
    unsigned length = kr::length(d);
    EXPECT_EQ(kr::deserializeIntAtLocation_(d, 0u), 0x01020304) << class_of(d);
    unsigned cursor = 4;
    EXPECT_EQ(kr::deserializeIntAtCursor_(d, &cursor), -1);
    EXPECT_EQ(cursor, 8u);
    int two[2] = {};
    kr::deserializeInts_count_atLocation_(d, two, 2u, 4u);
    EXPECT_EQ(two[1], 7);
    // Starting at length - 3 leaves three bytes, one too few for an int.
    EXPECT_EQ(raised([&] { kr::deserializeIntAtLocation_(d, length - 3); }),
              "*** -[KRData deserializeIntAtLocation:] outside range: " + std::to_string(length - 3) +
                  " (length=" + std::to_string(length) + ")")
        << "a truncated int raises in " << class_of(d);
    // 0xFFFFFFFE + 4 wraps to 2, which would seem to end inside the data.
    EXPECT_NE(raised([&] { kr::deserializeIntAtLocation_(d, 0xFFFFFFFEu); }), "");
    int many[4];
    // 0x40000001 ints take 4 bytes once the product wraps in 32 bits, so the count has to be
    // checked before it is multiplied.
    EXPECT_NE(raised([&] { kr::deserializeInts_count_atLocation_(d, many, 0x40000001u, 0u); }), "")
        << "a count whose byte size wraps is refused";
    cursor = length - 1;
    EXPECT_NE(raised([&] { kr::deserializeIntAtCursor_(d, &cursor); }), "");
    // The cursor moves only after a successful read, so a caller that catches the exception still
    // knows where it was.
    EXPECT_EQ(cursor, length - 1) << "the cursor stays where it was";
  }
}

TEST_F(Data, StringsConvertToAndFromData) {
  id abc = kr::dataUsingEncoding_(S("abc"), KRStringEncoding(KRASCIIStringEncoding));
  EXPECT_STREQ(class_of(abc), "KRConcreteMutableData");
  EXPECT_EQ(bytes_of(abc), "abc");
  const unichar e_acute[] = {'c', 'a', 'f', 0xE9};
  id cafe = KRStringWithCharacters(e_acute, 4);
  // ASCII has no code for 0xE9: the strict conversion answers nil, and the lossy one puts '?' in
  // its place.
  EXPECT_EQ(kr::dataUsingEncoding_(cafe, KRStringEncoding(KRASCIIStringEncoding)), nil);
  EXPECT_EQ(bytes_of(kr::dataUsingEncoding_allowLossyConversion_(cafe, KRStringEncoding(KRASCIIStringEncoding), YES)),
            "caf?");
  EXPECT_EQ(bytes_of(kr::dataUsingEncoding_(cafe, KRStringEncoding(KRUTFStringEncoding))), "caf\xc3\xa9");
  // The two-byte form starts with the byte order mark FF FE, so one character makes four bytes.
  EXPECT_EQ(bytes_of(kr::dataUsingEncoding_(S("a"), KRStringEncoding(KRUnicodeStringEncoding))),
            std::string("\xff\xfe" "a\0", 4));
  ::testing::internal::CaptureStderr();
  // An unknown encoding is logged and answered with nil, not raised, which is why stderr is
  // captured around the call.
  EXPECT_EQ(kr::dataUsingEncoding_(S("a"), KRStringEncoding(77)), nil);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Unknown encoding 77"), std::string::npos) << log;

  id back = kr::autorelease(
      kr::initWithData_encoding_(kr::alloc(KR_CLASS(KRString)), D("caf\xc3\xa9"), KRStringEncoding(KRUTFStringEncoding)));
  // Five bytes make four characters, since C3 A9 decodes to the single character 0xE9.
  EXPECT_EQ(kr::length(back), 4u);
  EXPECT_EQ(kr::characterAtIndex_(back, 3), 0xE9);
  id eight = kr::autorelease(
      kr::initWithData_encoding_(kr::alloc(KR_CLASS(KRString)), D("plain"), KRStringEncoding(KRKORVANOSStringEncoding)));
  EXPECT_STREQ(class_of(eight), "KRInlineCString") << "the storage encoding stays 8-bit";
  // The byte FF cannot occur in UTF-8, so init answers nil instead of an object.
  EXPECT_EQ(kr::initWithData_encoding_(kr::alloc(KR_CLASS(KRString)), D("\xff"), KRStringEncoding(KRUTFStringEncoding)),
            nil);
}

}  // namespace
