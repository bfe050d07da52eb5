// The typed-stream archiver and unarchiver: archives traced byte by byte,
// round trips of shared, cyclic and conditional graphs, and the refusals of
// bad archives.
#include <stdlib.h>
#include <unistd.h>

#include "ondrel/archiving/test/KRArchiverTestSupport.h"

namespace {
using namespace artest;

// Pins the archive format from both sides: what the archiver writes is compared with expected
// bytes, and handwritten bytes are fed to the unarchiver. Whole graphs go through archive_of and
// unarchive, single values through fresh_archiver and reader_of, which must read in the order
// written. In the bytes, 84 opens something new, 85 is nil, 86 ends an object, and 81, 82 and 83
// announce a two-byte integer, a four-byte integer and a floating value. Labels count up from 92,
// separately for strings and for objects with their classes. Name substitutions and versions are
// set on classes and so outlive a test.
class Archiver : public InPool {};

id archive_of(id root) { return kr::archivedDataWithRootObject_(KR_CLASS(KRArchiver), root); }
id unarchive(id data) { return kr::unarchiveObjectWithData_(KR_CLASS(KRUnarchiver), data); }

// An archiver on fresh data, for writing single values (autoreleased).
id fresh_archiver() {
  id data = kr::dataWithCapacity_(KR_CLASS(KRMutableData), 16u);
  return kr::autorelease(kr::initForWritingWithMutableData_(kr::alloc(KR_CLASS(KRArchiver)), data));
}
id reader_of(id data) {
  return kr::autorelease(kr::initForReadingWithData_(kr::alloc(KR_CLASS(KRUnarchiver)), data));
}

// Even a nil root is preceded by its type: 84 01 40 is the new one-character string "@", then 85
// stands for the object.
TEST_F(Archiver, NilRootIsTheHeaderAndANilObject) {
  EXPECT_EQ(hex(archive_of(nil)), hex(bytes(std::string(header()) + "84 01 40 85")));
}

// 5 is its own byte, while 300 is 0x012c and takes 81 with the low byte first, 2c 01. -111 would
// fit one byte as 91, but that lies below 92, among the values kept from plain integers, so it too
// takes two. A whole float such as 2.0 shrinks to the integer 02; 2.5 needs 83 and its four bytes.
TEST_F(Archiver, ValuesTakeTheirShortestItems) {
  struct Case {
    const char *type;
    double value;
    const char *body;
  } cases[] = {
      {"i", 300, "84 01 69 81 2c 01"},         {"i", -111, "84 01 69 81 91 ff"},
      {"i", 5, "84 01 69 05"},                 {"f", 2.0, "84 01 66 02"},
      {"f", 2.5, "84 01 66 83 00 00 20 40"},   {"d", 0.5, "84 01 64 83 00 00 00 00 00 00 e0 3f"},
      {"s", -200, "84 01 73 81 38 ff"},        {"c", 65, "84 01 63 41"},
  };
  for (const Case &c : cases) {
    id a = fresh_archiver();
    int i = int(c.value);
    short s = short(c.value);
    char ch = char(c.value);
    float f = float(c.value);
    double d = c.value;
    // The archiver reads raw memory according to the type code, so the address must be that of the
    // variable of the matching C type.
    const void *at = *c.type == 'i' ? static_cast<const void *>(&i)
                     : *c.type == 's' ? static_cast<const void *>(&s)
                     : *c.type == 'c' ? static_cast<const void *>(&ch)
                     : *c.type == 'f' ? static_cast<const void *>(&f)
                                      : static_cast<const void *>(&d);
    kr::encodeValueOfObjCType_at_(a, c.type, at);
    EXPECT_EQ(body(kr::archiverData(a)), c.body) << c.type << " " << c.value;
  }
}

// Type strings are shared strings too: "{?=cds}", "[2i]" and "**%" take labels 92, 93 and 94,
// which makes "hi" the fourth, 95. The pointer to "hi" is counted with the objects and so gets 92.
TEST_F(Archiver, StructuresArraysAndStringsFollowTheirTypes) {
  id a = fresh_archiver();
  // The compiler pads this record in memory, but the archive holds just the three fields, 78 01
  // 07, with 1.0 shortened to an integer.
  struct {
    char c;
    double d;
    short s;
  } record = {'x', 1.0, 7};
  kr::encodeValueOfObjCType_at_(a, "{?=cds}", &record);
  int pair[2] = {1, 2};
  kr::encodeValueOfObjCType_at_(a, "[2i]", pair);
  const char *text = "hi";
  kr::encodeValuesOfObjCTypes(a, "**%", &text, &text, &text);  // one pointer twice, then a shared string
  // Count and element type are joined into "[3c]", and the characters follow as raw bytes.
  kr::encodeArrayOfObjCType_count_at_(a, "c", 3u, "abc");
  EXPECT_EQ(body(kr::archiverData(a)),
            "84 07 7b 3f 3d 63 64 73 7d 78 01 07 "      // {?=cds} 'x' 1 7
            "84 04 5b 32 69 5d 01 02 "                  // [2i] 1 2
            "84 03 2a 2a 25 84 84 02 68 69 92 95 "      // "**%": new pointer, new "hi"; its label; the string's label (the fourth)
            "84 04 5b 33 63 5d 61 62 63");              // [3c] abc

  id r = reader_of(kr::archiverData(a));
  decltype(record) back = {};
  kr::decodeValueOfObjCType_at_(r, "{?=cds}", &back);
  EXPECT_EQ(back.c, 'x');
  EXPECT_EQ(back.d, 1.0);
  EXPECT_EQ(back.s, 7);
  int pairBack[2] = {};
  kr::decodeValueOfObjCType_at_(r, "[2i]", pairBack);
  EXPECT_EQ(pairBack[1], 2);
  char *first = nullptr, *second = nullptr;
  const char *unique = nullptr;
  // The two "*" results are copies to be freed below; the "%" result is a shared string and is not
  // freed.
  kr::decodeValuesOfObjCTypes(r, "**%", &first, &second, &unique);
  // One pointer read twice through its label: two copies, each the caller's.
  EXPECT_STREQ(first, "hi");
  EXPECT_STREQ(second, "hi");
  EXPECT_NE(first, second);
  KRZoneFree(KRDefaultMallocZone(), first);  // copies come from the object zone
  KRZoneFree(KRDefaultMallocZone(), second);
  EXPECT_STREQ(unique, "hi");
  // The fourth byte stays zero and ends the string, since the decoder fills in three.
  char abc[4] = {};
  kr::decodeArrayOfObjCType_count_at_(r, "c", 3u, abc);
  EXPECT_STREQ(abc, "abc");
  // Shows that the reads above consumed every byte, with nothing skipped or left over.
  EXPECT_TRUE(kr::isAtEnd(r));
}

// A zero length is still followed by the array type "[0c]", with no bytes after it, so the reader
// finds the same two items as for any other data.
TEST_F(Archiver, EmptyDataObject) {
  id a = fresh_archiver();
  kr::encodeDataObject_(a, kr::data(KR_CLASS(KRData)));
  EXPECT_EQ(body(kr::archiverData(a)), "84 01 69 00 84 04 5b 30 63 5d");
  EXPECT_EQ(kr::length(kr::decodeDataObject(reader_of(kr::archiverData(a)))), 0u);
}

// A{1, next B, weak C}, B{2, next A (a cycle), weak nil}; C is never reached
// unconditionally, so it is written as nil.
TEST_F(Archiver, SharedCyclicAndConditionalGraph) {
  id c = kr::autorelease(node(3));
  id b = kr::autorelease(node(2));
  id a = kr::autorelease(node(1, b, c));
  static_cast<TNode *>(b)->next = a;  // not retained: a cycle
  id data = archive_of(a);
  // The link is needed only while archiving. It is taken out before the pool releases the nodes,
  // because B never retained A.
  static_cast<TNode *>(b)->next = nil;
  // Objects and classes share one count: A is 92, TNode 93, KRObject 94 and B 95. Strings have
  // their own: "@" is 92, "TNode" 93, "KRObject" 94 and "i" 95. So in B's "92 92 92 85" the first
  // and third 92 are the type "@", and the second is the object A.
  EXPECT_EQ(hex(data), hex(bytes(std::string(header()) +
                                 "84 01 40 "                                     // "@"
                                 "84 84 84 05 'TNode' 00 84 84 08 'KRObject' 00 85 "  // A, its class chain
                                 "84 01 69 01 "                                  // "i" 1
                                 "92 84 93 95 02 92 92 92 85 86 "                // B: class label, 2, A's label, nil
                                 "92 85 86")));                                  // C as nil; end of A

  TNode *a2 = static_cast<TNode *>(unarchive(data));
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a2->value, 1);
  TNode *b2 = static_cast<TNode *>(a2->next);
  EXPECT_EQ(b2->value, 2);
  EXPECT_EQ(b2->next, a2);  // the cycle is restored
  EXPECT_EQ(a2->weak, nil);
  b2->next = nil;           // break the cycle for release (b2 owned its retain of a2)
  kr::release(a2);
}

// One node is both next and weak. The strong reference makes it part of the archive, so the weak
// one must come back as the very same object, not as nil or a second copy.
TEST_F(Archiver, ConditionalObjectsReachedElsewhereAreKept) {
  id b = kr::autorelease(node(2));
  id a = kr::autorelease(node(1, b, b));
  TNode *a2 = static_cast<TNode *>(unarchive(archive_of(a)));
  EXPECT_EQ(a2->weak, a2->next);
  EXPECT_EQ(static_cast<TNode *>(a2->next)->value, 2);
}

// The weak reference is met (and skipped) before the strong one, and the
// node archives as its replacement: the weak reference still survives.
TEST_F(Archiver, ReplacedObjectsFirstMetConditionally) {
  id stand_in = node(9);
  id x = kr::autorelease(node(5));
  static_cast<TNode *>(x)->replacement = stand_in;
  id holder = kr::autorelease(node(1, nil, x));
  id root = kr::autorelease(node(0, holder, nil));
  static_cast<TNode *>(root)->weak = nil;
  static_cast<TNode *>(holder)->next = nil;
  // root -> holder (weak x), then root's weak is nil; x is reached only
  // through a strong reference added last.
  id tail = kr::autorelease(node(7, x));
  // The field is assigned directly, so the reference the holder is to own has to be retained by
  // hand.
  static_cast<TNode *>(holder)->next = kr::retain(tail);
  TNode *r2 = static_cast<TNode *>(unarchive(archive_of(root)));
  TNode *h2 = static_cast<TNode *>(r2->next);
  TNode *t2 = static_cast<TNode *>(h2->next);
  ASSERT_NE(t2->next, nil);
  EXPECT_EQ(static_cast<TNode *>(t2->next)->value, 9);  // archived as its replacement
  EXPECT_EQ(h2->weak, t2->next);
}

// The archive stores the substituted name with its own length, 07 'OldNode', followed by the class
// version 00.
TEST_F(Archiver, ClassNamesAreSubstitutedBothWays) {
  kr::encodeClassName_intoClassName_(KR_CLASS(KRArchiver), S("TNode"), S("OldNode"));
  id data = archive_of(kr::autorelease(node(4)));
  // Mapping the name to itself undoes the substitution, which is set on the archiver class and
  // would otherwise change the bytes of later tests.
  kr::encodeClassName_intoClassName_(KR_CLASS(KRArchiver), S("TNode"), S("TNode"));
  EXPECT_NE(hex(data).find(hex(bytes("07 'OldNode' 00"))), std::string::npos);
  EXPECT_EQ(text(kr::classNameEncodedForTrueClassName_(KR_CLASS(KRArchiver), S("Other"))), "Other");
  EXPECT_EQ(kr::classNameEncodedForTrueClassName_(KR_CLASS(KRArchiver), nil), nil);

  // Asserted before the decoding name is set, for after that OldNode is read as TNode and no
  // longer refused.
  EXPECT_EQ(raised([&] { unarchive(data); }), "*** class error for 'OldNode': class not loaded");
  kr::decodeClassName_asClassName_(KR_CLASS(KRUnarchiver), S("OldNode"), S("TNode"));
  id r = reader_of(data);
  TNode *n = static_cast<TNode *>(kr::decodeObject(r));
  EXPECT_EQ(n->value, 4);
  // Versions are looked up by the name after translation, so the name that stands in the archive
  // itself is not found.
  EXPECT_EQ(kr::versionForClassName_(r, S("TNode")), 0u);
  EXPECT_EQ(raised([&] { kr::versionForClassName_(r, S("OldNode")); }), "Class OldNode not in archive");
  EXPECT_EQ(text(kr::classNameDecodedForArchiveClassName_(KR_CLASS(KRUnarchiver), S("OldNode"))), "TNode");
}

TEST_F(Archiver, ClassVersionsTravelWithTheArchive) {
  kr::setVersion_(KR_CLASS(TNode), 3);
  id data = archive_of(kr::autorelease(node(4)));
  // Set back before reading. The 3 found below can then only come from the archive, not from the
  // live class, and other tests see version 0 again.
  kr::setVersion_(KR_CLASS(TNode), 0);
  EXPECT_NE(hex(data).find(hex(bytes("05 'TNode' 03"))), std::string::npos);
  id r = reader_of(data);
  kr::decodeObject(r);
  EXPECT_EQ(kr::versionForClassName_(r, S("TNode")), 3u);
  EXPECT_EQ(kr::versionForClassName_(r, S("KRObject")), 0u);
  EXPECT_EQ(kr::systemVersion(r), 1000u);
}

// The signature 'typedstream' marks the opposite byte order: 81 03 e8 is 1000, 81 01 2c is 300 and
// 40 20 00 00 is 2.5f, each with the high byte first. In the version 3 archive 07 is the extra
// integer and 2a is 42; the two references are bare 85 bytes without a type.
TEST_F(Archiver, ByteSwappedAndVersionThreeArchives) {
  id swapped = reader_of(bytes("04 0b 'typedstream' 81 03 e8 84 01 69 81 01 2c 84 01 66 83 40 20 00 00 "
                               "84 01 64 83 3f e0 00 00 00 00 00 00"));
  ASSERT_NE(swapped, nil);
  EXPECT_EQ(kr::systemVersion(swapped), 1000u);
  int i = 0;
  float f = 0;
  double d = 0;
  kr::decodeValueOfObjCType_at_(swapped, "i", &i);
  kr::decodeValueOfObjCType_at_(swapped, "f", &f);
  kr::decodeValueOfObjCType_at_(swapped, "d", &d);
  EXPECT_EQ(i, 300);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(d, 0.5);

  // Version 3: no "@" before an object, an extra integer after its class.
  TNode *n = static_cast<TNode *>(unarchive(bytes("03 0b 'streamtyped' 81 e8 03 "
                                                  "84 84 84 05 'TNode' 00 84 84 08 'KRObject' 00 85 07 "
                                                  "84 01 69 2a 85 85 86")));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->value, 42);
}

// The reason names the character at which parsing stopped: '}' in "[3i}", where a ']' was due, and
// the second 'i' in "ii".
TEST_F(Archiver, WritingRefusals) {
  struct Case {
    const char *type;
    const char *reason;
  } cases[] = {
      {"q", "*** type descriptor error for 'q': unknown type descriptor"},
      {"^i", "*** type descriptor error for '^': unknown type descriptor"},
      {"[3i}", "*** type descriptor error for '}': missing ']' in type descriptor"},
      {"ii", "*** type descriptor error for 'i': excess characters in type descriptor"},
  };
  // Room for the three integers of "[3i}", in case they are read before the bad bracket is met.
  int values[4] = {};
  std::string name;
  for (const Case &c : cases) {
    // Each case gets a new archiver, so nothing left by one refusal can influence the next.
    EXPECT_EQ(raised([&] { kr::encodeValueOfObjCType_at_(fresh_archiver(), c.type, values); }, &name), c.reason);
    EXPECT_EQ(name, "KRArchiverDescriptorError");
  }
  // A conditional object can be judged only once the whole graph has been walked from a root, so
  // outside a root archive it is refused.
  EXPECT_EQ(raised([&] { kr::encodeConditionalObject_(fresh_archiver(), S("x")); }, &name),
            "*** encodeConditionalObject: -encodeRootObject: has not been previously done");
  EXPECT_EQ(name, "KRArchiverWriteReferenceError");
  EXPECT_EQ(raised([] { kr::initForWritingWithMutableData_(kr::alloc(KR_CLASS(KRArchiver)), nil); }),
            "*** -initForWritingWithMutableData: nil argument");
  EXPECT_EQ(raised([] { kr::initForReadingWithData_(kr::alloc(KR_CLASS(KRUnarchiver)), nil); }),
            "*** -initForReadingWithData: nil argument");
  // The plain KRCoder has no storage behind it; the call raises even for a count of zero.
  EXPECT_EQ(raised([] { kr::encodeArrayOfObjCType_count_at_(kr::autorelease(kr::new_(KR_CLASS(KRCoder))), "c", 0u, ""); }),
            "NYI -[KRCoder encodeArrayOfObjCType:count:at:]");
}

// A node whose encoding starts another root archive during the first pass.
void Nested_encode(TNode *, SEL, id coder) { kr::encodeRootObject_(coder, nil); }
}  // namespace
// Adds no fields, so it keeps TNode's layout and differs only in how it encodes.
struct TNestedRoot : TNode {};
KR_DEFINE_CLASS(TNestedRoot, TNode, KR_METHOD("encodeWithCoder:", Nested_encode));
namespace {

// archive_of has already begun a root on this coder when Nested_encode asks for another. The
// second request is refused even though its object is nil, so the state of the coder decides, not
// the argument.
TEST_F(Archiver, RootWithinTheFirstPassIsRefused) {
  id n = kr::autorelease(kr::new_(KR_CLASS(TNestedRoot)));
  std::string name;
  EXPECT_EQ(raised([&] { archive_of(n); }, &name), "*** encodeRootObject: already done");
  EXPECT_EQ(name, "KRArchiverWriteReferenceError");
}

// In turn: no bytes at all, an unknown version 5, a wrong last letter in the signature, a
// signature shorter than its length 0b, and a missing system version. These give nil instead of an
// exception, and unarchive passes that on.
TEST_F(Archiver, UnrecognisedHeadersGiveNil) {
  for (const char *text : {"", "05 0b 'streamtyped' 81 e8 03", "04 0b 'streamtypes' 81 e8 03", "04 0b 'stream'",
                           "04 0b 'streamtyped'"}) {
    EXPECT_EQ(kr::initForReadingWithData_(kr::alloc(KR_CLASS(KRUnarchiver)), bytes(text)), nil) << text;
    EXPECT_EQ(unarchive(bytes(text)), nil);
  }
}

// Offsets in the reasons count from the start of the archive, whose header takes 16 bytes. In the
// third case the tag 82 sits at 45 and promises four bytes from 46, but the archive is 47 long and
// has one. In the case ending "85 92 85 85" the last byte stands where 86 should end the object.
TEST_F(Archiver, ReadingRefusals) {
  std::string h = header();
  struct Case {
    std::string archive;
    const char *reason;
    const char *name;
  } cases[] = {
      {h + "84 01 69 05", "*** file inconsistency: read 'i', expecting '@'", "KRArchiverArchiveInconsistency"},
      {h + "84 01 40", "*** End of archive encountered prematurely at 19", "KRArchiverArchiveInconsistency"},
      {h + "84 01 40 84 84 84 05 'TNode' 00 84 84 08 'KRObject' 00 85 84 01 69 82 01",
       "*** -[KRData getBytes:range:] outside range: 46 (length=47)", "KRRangeException"},
      {h + "84 01 40 84 84 84 06 'NoSuch' 00 85", "*** class error for 'NoSuch': class not loaded", "KRArchiverClassError"},
      {h + "84 01 40 84 84 84 05 'TNode' 00 84 84 0b 'KRException' 00 84 84 08 'KRObject' 00 85",
       "*** class error for 'TNode': wrong super class", "KRArchiverClassError"},
      {h + "84 01 40 84 85", "*** class error for 'NULL': found null class", "KRArchiverClassError"},
      // A root class of the older object system: no coder methods.
      {h + "84 01 40 84 84 84 06 'Object' 00 85", "*** class error for 'Object': class cannot be decoded",
       "KRArchiverClassError"},
      {h + "84 01 40 84 84 84 05 'TNode' 00 84 84 08 'KRObject' 00 85 84 01 69 01 92 85 92 85 85",
       "*** KRUnarchiver: inconsistency between written data and read:", "KRArchiverArchiveInconsistency"},
      // Labels never handed out, and labels of another kind.
      {h + "84 01 40 a0", "*** Incorrect archive", "KRArchiverArchiveInconsistency"},
      {h + "93", "*** Incorrect archive", "KRArchiverArchiveInconsistency"},
      {h + "84 01 40 82 ff ff ff 7f", "*** Incorrect archive", "KRArchiverArchiveInconsistency"},
      // A dictionary whose key is the dictionary itself, still being read.
      {h + "84 01 40 84 84 84 0c 'KRDictionary' 00 84 84 08 'KRObject' 00 85 84 01 69 01 92 92",
       "*** Incorrect archive: object -110 refers to itself before it is decoded", "KRArchiverArchiveInconsistency"},
      {h + "84 01 40 84 84 84 05 'TNode' 00 84 84 08 'KRObject' 00 85 84 01 69 01 92 93",
       "*** Incorrect archive: label -109 is not an object", "KRArchiverArchiveInconsistency"},
      {h + "84 01 40 84 84 84 05 'TNode' 00 84 84 08 'KRObject' 00 85 84 01 69 01 92 84 92",
       "*** class error for 'NULL': label of something that is not a class", "KRArchiverClassError"},
      {h + "84 01 40 84 84 84 05 'TNode' 00 92", "*** class error for 'NULL': label of something that is not a class",
       "KRArchiverClassError"},
      // Lengths beyond the bytes that remain, negative lengths.
      {h + "84 82 ff ff ff 7f '@'", "*** length 2147483647 exceeds the 1 bytes left in the archive",
       "KRArchiverArchiveInconsistency"},
      {h + "84 ff '@'", "*** length -1 exceeds the 1 bytes left in the archive", "KRArchiverArchiveInconsistency"},
  };
  for (const Case &c : cases) {
    std::string name;
    // The reason is compared in full, so a case that fails for some other cause than the intended
    // one does not pass.
    EXPECT_EQ(raised([&] { unarchive(bytes(c.archive)); }, &name), c.reason) << c.archive;
    EXPECT_EQ(name, c.name) << c.archive;
  }
  double d;
  // The same check holds for single values: an archived integer is not converted for a caller that
  // asks for a double.
  id r = reader_of(bytes(h + "84 01 69 05"));
  EXPECT_EQ(raised([&] { kr::decodeValueOfObjCType_at_(r, "d", &d); }), "*** file inconsistency: read 'i', expecting 'd'");
}

// The three lengths are 0x40000000, about a billion bytes, then -1, then 0x80000000, the most
// negative four-byte integer.
TEST_F(Archiver, DataLengthsAreCheckedBeforeAllocating) {
  std::string h = header();
  for (const char *length : {"82 00 00 00 40", "ff", "82 00 00 00 80"}) {
    std::string name;
    // Just the exception name is checked here, not the wording of the reason.
    raised([&] { kr::decodeDataObject(reader_of(bytes(h + "84 01 69 " + length))); }, &name);
    EXPECT_EQ(name, "KRArchiverArchiveInconsistency") << length;
  }
  std::string name;
  // A length of 8 gets past the first check, as 9 bytes still follow it: six for the type "[8c]"
  // and three for 'abc'. The refusal comes when the characters themselves are read, from offset 26
  // of 29.
  EXPECT_EQ(raised([&] { kr::decodeDataObject(reader_of(bytes(h + "84 01 69 08 84 04 '[8c]' 'abc'"))); }, &name),
            "*** -[KRData getBytes:range:] outside range: 26 (length=29)");
  EXPECT_EQ(name, "KRRangeException");
}

TEST_F(Archiver, ExtraDataIsDiscardedWithALogLine) {
  id data = bytes(std::string(header()) + "84 01 40 85 00");
  testing::internal::CaptureStderr();
  // The nil is the archived root itself, not a sign of failure; the extra byte 00 leads to the log
  // line alone.
  EXPECT_EQ(unarchive(data), nil);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("*** +[KRUnarchiver unarchiveObjectWithData:]: extra data discarded"), std::string::npos);
}

TEST_F(Archiver, ArchivesGoToFilesAndBack) {
  // Must be a writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/archiver-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/graph.archive";
  EXPECT_TRUE(kr::archiveRootObject_toFile_(KR_CLASS(KRArchiver), kr::autorelease(node(6)), S(path.c_str())));
  TNode *back = static_cast<TNode *>(kr::unarchiveObjectWithFile_(KR_CLASS(KRUnarchiver), S(path.c_str())));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->value, 6);
  // A missing file gives nil and an unwritable path gives false; neither raises.
  EXPECT_EQ(kr::unarchiveObjectWithFile_(KR_CLASS(KRUnarchiver), S((std::string(dir) + "/none").c_str())), nil);
  EXPECT_FALSE(kr::archiveRootObject_toFile_(KR_CLASS(KRArchiver), kr::autorelease(node(6)),
                                             S((std::string(dir) + "/no/such/dir/x").c_str())));
  // The file goes first, since rmdir removes only an empty directory.
  unlink(path.c_str());
  rmdir(dir);
}

TEST_F(Archiver, PlatformTypedStreamsCarryArchives) {
  KXStream *s = KXOpenMemory(nullptr, 0, KX_WRITEONLY);
  KXTypedStream *ts = KXOpenTypedStream(s, KX_WRITEONLY);
  KXWriteKRObject(ts, kr::autorelease(node(12)));
  // The typed stream is closed before the buffer is fetched, so that the archive in it is
  // finished.
  KXCloseTypedStream(ts);
  char *p;
  int n, max;
  KXGetMemoryBuffer(s, &p, &n, &max);
  KXStream *in = KXOpenMemory(p, n, KX_READONLY);
  KXCloseMemory(s, KX_FREEBUFFER);
  KXTypedStream *rs = KXOpenTypedStream(in, KX_READONLY);
  TNode *back = static_cast<TNode *>(KXReadKRObject(rs));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->value, 12);
  // At the end of the stream a further read gives nil instead of raising, so a caller can read
  // objects until nil.
  EXPECT_EQ(KXReadKRObject(rs), nil);  // nothing more
  KXCloseTypedStream(rs);
  KXCloseMemory(in, KX_FREEBUFFER);
}

}  // namespace
