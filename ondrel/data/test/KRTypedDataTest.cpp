// Typed values written into data objects and read back: the byte form of
// each type, pointers, structures with bitfields, objects through a
// context, and reads that run past the data.
#include "KRDataTestSupport.h"
#include "platform/kx/KXHashTable.h"

using namespace datatest;

// A context that writes an object as its 4-byte tag and reads one back as
// a tracked object, counting the C-string containers it is handed.
struct TContext : KRObject {
  int containers;
  id lastContainer;
  // Borrowed from the fixture, which sets it right after creation. Both type callbacks append to
  // it without a check, so a context must not be used before then. The "|" after each type text
  // keeps successive calls apart.
  std::string *types;
};
struct TTagged : KRObject {
  int tag;
};
KR_DECLARE_CLASS(TTagged);

namespace {
void Context_serialize(TContext *self, SEL, id *slot, const char *type, id data) {
  self->types->append(type).append("|");
  // A nil object is written as tag -1, so a nil and a live object both take four bytes.
  int tag = *slot ? static_cast<TTagged *>(static_cast<void *>(*slot))->tag : -1;
  kr::appendBytes_length_(data, &tag, 4u);
}
void Context_deserialize(TContext *self, SEL, id *slot, const char *type, id data, unsigned *cursor) {
  self->types->append(type).append("|");
  // The object goes into the slot with its creation reference still on it; the reader decides what
  // becomes of that reference, as the retain counts in ObjectsGoThroughTheContext show.
  auto *t = static_cast<TTagged *>(static_cast<void *>(kr::new_(KR_CLASS(TTagged))));
  t->tag = kr::deserializeIntAtCursor_(data, cursor);
  *slot = t;
}
void Context_retainCStringContainer(TContext *self, SEL, id data) {
  self->containers++;
  // Kept only to compare identity, so the data is not retained.
  self->lastContainer = data;
}
}  // namespace

KR_DEFINE_CLASS(TContext, KRObject,
    KR_METHOD("serializeObjectAt:ofObjCType:intoData:", Context_serialize),
    KR_METHOD("deserializeObjectAt:ofObjCType:fromData:atCursor:", Context_deserialize),
    KR_METHOD("retainCStringContainer:", Context_retainCStringContainer));
KR_DEFINE_CLASS(TTagged, KRObject);

namespace {

class TypedData : public InPool {
 protected:
  void SetUp() override {
    InPool::SetUp();
    context = static_cast<TContext *>(static_cast<void *>(kr::new_(KR_CLASS(TContext))));
    // The log lives in the fixture, so each test starts with an empty one.
    context->types = &types;
  }
  void TearDown() override {
    kr::release(context);
    InPool::TearDown();
  }
  std::string write(const void *value, const char *type) {
    // A fresh data object for each call, so the answer holds the bytes of this one value.
    id m = kr::dataWithCapacity_(KR_CLASS(KRMutableData), 0u);
    kr::serializeDataAt_ofObjCType_context_(m, value, type, context);
    return bytes_of(m);
  }
  // Reads one value of the type from the bytes; answers the cursor after it.
  unsigned read(const std::string &bytes, void *value, const char *type, id *data = nullptr) {
    id d = D(bytes);
    if (data) *data = d;
    unsigned cursor = 0;
    kr::deserializeDataAt_ofObjCType_atCursor_context_(d, value, type, &cursor, context);
    return cursor;
  }
  TContext *context = nullptr;
  std::string types;
};

// Copies the memory of the word, so expectations follow machine order: on a little-endian machine
// le(7) is 07 00 00 00.
std::string le(unsigned v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

TEST_F(TypedData, ScalarsAreMachineOrderWithHighWordFirst) {
  char c = -2;
  short s = 0x0102;
  int i = 0x01020304;
  long long q = 0x1122334455667788ll;
  double d = 1.0;
  EXPECT_EQ(write(&c, "c"), "\xfe");
  EXPECT_EQ(write(&s, "s"), "\x02\x01");
  // The "r" qualifier adds nothing to the bytes; only the int that follows it is written.
  EXPECT_EQ(write(&i, "ri"), "\x04\x03\x02\x01");
  // The high word 0x11223344 comes first as 44 33 22 11, then the low word 0x55667788 as 88 77 66
  // 55.
  EXPECT_EQ(write(&q, "q"), "\x44\x33\x22\x11\x88\x77\x66\x55");
  // The high word of 1.0 is 0x3ff00000. The explicit length is needed because the literal holds
  // zeros that would end it early.
  EXPECT_EQ(write(&d, "d"), std::string("\0\0\xf0\x3f\0\0\0\0", 8));
  long long back = 0;
  EXPECT_EQ(read(write(&q, "q"), &back, "q"), 8u);
  EXPECT_EQ(back, q);
  double dback = 0;
  read(write(&d, "d"), &dback, "d");
  EXPECT_EQ(dback, 1.0);
}

TEST_F(TypedData, CStringsAreLengthPrefixedWithTheirZero) {
  const char *abc = "abc", *none = nullptr;
  // "Y" marks a string that is present. The count is 4 because it includes the zero, so the total
  // is 1 + 4 + 4 = 9 bytes.
  EXPECT_EQ(write(&abc, "*"), std::string("Y\x04\0\0\0abc\0", 9));
  EXPECT_EQ(write(&none, "*"), "N");
  const char *out = "stale";
  id data = nil;
  EXPECT_EQ(read(write(&abc, "*"), &out, "*", &data), 9u);
  EXPECT_STREQ(out, "abc");
  // The text starts after the one-byte marker and the four-byte count. Since no copy is made, the
  // string lives only as long as the data, which is why the context is told to hold the container.
  EXPECT_EQ(out, static_cast<const char *>(kr::bytes(data)) + 5) << "points into the data";
  EXPECT_EQ(context->containers, 1);
  EXPECT_EQ(context->lastContainer, data);
  read("N", &out, "*");
  EXPECT_EQ(out, nullptr);
  const char *unique = nullptr;
  // "%" shares the byte form of "*", but reading it answers the uniqued pointer, so identity can
  // be compared instead of text.
  read(write(&abc, "%"), &unique, "%");
  EXPECT_EQ(unique, KXUniqueString("abc"));
}

TEST_F(TypedData, SelectorsAndClassesTravelByName) {
  SEL sel = sel_registerName("appendData:");
  Class cls = KR_CLASS(KRSubrangeData);
  // "appendData:" has 11 characters and a zero, hence the count 0x0c and 1 + 4 + 12 = 17 bytes.
  EXPECT_EQ(write(&sel, ":"), std::string("Y\x0c\0\0\0appendData:\0", 17));
  SEL sback = nullptr;
  read(write(&sel, ":"), &sback, ":");
  EXPECT_EQ(sback, sel);
  Class cback = Nil;
  read(write(&cls, "#"), &cback, "#");
  EXPECT_EQ(cback, cls);
  Class none = Nil;
  EXPECT_EQ(write(&none, "#"), "N");
}

TEST_F(TypedData, OnlyOutermostPointersAreFollowed) {
  int target = 7;
  int *p = &target, *null = nullptr;
  EXPECT_EQ(write(&p, "^i"), "Y" + le(7));
  EXPECT_EQ(write(&null, "^i"), "N");
  struct WithPointer {
    int a;
    int *p;
    int b;
  } w = {1, &target, 2};
  EXPECT_EQ(write(&w, "{?=i^ii}"), le(1) + le(2)) << "a pointer field writes nothing";
  // The pointer is set beforehand so that a read which touched the field would show.
  WithPointer wback = {0, &target, 0};
  read(le(5) + le(6), &wback, "{?=i^ii}");
  EXPECT_EQ(wback.a, 5);
  EXPECT_EQ(wback.p, &target) << "and restores nothing";
  EXPECT_EQ(wback.b, 6);
  int storage = 0;
  // For an outermost pointer the caller supplies the storage: the value goes where the pointer
  // already points, and the pointer itself stays.
  int *into = &storage;
  read("Y" + le(42), &into, "^i");
  EXPECT_EQ(storage, 42);
  // "N" clears the caller's pointer. The last read of this test relies on that null.
  read("N", &into, "^i");
  EXPECT_EQ(into, nullptr);
  EXPECT_EQ(raised([&] { read("Q", &into, "^i"); }), "error in decoding boolean");
  EXPECT_NE(raised([&] { read("Y" + le(1), &into, "^i"); }), "") << "no storage to read into";
}

TEST_F(TypedData, StructuresArraysAndBitfieldsRoundTrip) {
  struct Mixed {
    char c;
    double d;
    short s[3];
    // The widths add up to 38 bits, more than one unsigned holds, so the fields cover more than
    // one storage unit.
    unsigned a : 3, b : 5, wide : 30;
    long long q;
  } m = {'x', 2.5, {1, -2, 3}, 5, 17, 0x2ABCDEF1, -3};
  const char *type = "{Mixed=cd[3s]b3b5b30q}";
  std::string bytes = write(&m, type);
  // The written form has no padding. The bitfields start at offset 15, after 1 byte of char, 8 of
  // double and 6 of shorts.
  EXPECT_EQ(bytes.size(), 1u + 8 + 6 + 3 * 4 + 8) << "each bitfield is a 4-byte word";
  EXPECT_EQ(bytes.substr(15, 12), le(5) + le(17) + le(0x2ABCDEF1));
  Mixed back;
  // Starting from all ones shows bits that a bitfield read fails to clear.
  memset(&back, 0xff, sizeof back);
  EXPECT_EQ(read(bytes, &back, type), bytes.size());
  EXPECT_EQ(back.c, 'x');
  EXPECT_EQ(back.d, 2.5);
  EXPECT_EQ(back.s[1], -2);
  EXPECT_EQ(back.a, 5u);
  EXPECT_EQ(back.b, 17u);
  EXPECT_EQ(back.wide, 0x2ABCDEF1u);
  EXPECT_EQ(back.q, -3);
  int ints[4] = {1, 2, 3, 4}, iback[4] = {};
  read(write(ints, "[4i]"), iback, "[4i]");
  EXPECT_EQ(iback[3], 4);
}

TEST_F(TypedData, ObjectsGoThroughTheContext) {
  auto *t = static_cast<TTagged *>(static_cast<void *>(kr::new_(KR_CLASS(TTagged))));
  t->tag = 99;
  struct Holder {
    int n;
    id o;
  } h = {3, t};
  std::string bytes = write(&h, "{?=i@}");
  EXPECT_EQ(bytes, le(3) + le(99));
  // The text is not cut after the object, so the closing brace of the structure is passed along
  // too.
  EXPECT_EQ(types, "@}|") << "the context sees the type text from the object's own character";
  Holder back = {};
  read(bytes, &back, "{?=i@}");
  EXPECT_EQ(static_cast<TTagged *>(static_cast<void *>(back.o))->tag, 99);
  EXPECT_EQ(kr::retainCount(back.o), 1u) << "a field object is autoreleased into the pool";
  id top = nil;
  read(le(7), &top, "@");
  EXPECT_EQ(kr::retainCount(top), 1u);
  // Unlike a field object, an outermost object belongs to the caller, who must release it.
  kr::release(top);
  types.clear();
  top = t;
  id *byCopy = &top;
  EXPECT_EQ(write(&byCopy, "O^@"), "Y" + le(99));
  // The qualifier before the pointer is carried over to the pointed-to object: "O^@" reaches the
  // context as "O@". With "O^i" there is no object to take it, and the write raises.
  EXPECT_EQ(types, "O@|");
  EXPECT_EQ(raised([&] { write(&byCopy, "O^i"); }), "encodeDataAt:ofObjCType: unencodable type (O^i)");
  kr::release(t);
  // A non-nil pattern, never followed, so that the nil stored by the read can be seen.
  id unfilled = reinterpret_cast<id>(uintptr_t(0xdead));
  unsigned cursor = 0;
  kr::deserializeDataAt_ofObjCType_atCursor_context_(D(""), &unfilled, "[1@]", &cursor, nil);
  EXPECT_EQ(unfilled, nil) << "without a context an object slot reads as nil";
}

TEST_F(TypedData, UnencodableTypesRaise) {
  int v = 0;
  struct Case {
    const char *type, *reason;
  } cases[] = {
      {"v", "encodeDataAt:ofObjCType: unencodable type (v)"},
      {"(ci)", "encodeDataAt:ofObjCType: unencodable type ((ci))"},
      {"!", "encodeDataAt:ofObjCType: unencodable type (!)"},
      {"j", "encodeDataAt: unknown type descriptor j"},
      {"{Opaque}", "encodeDataAt:ofObjCType: can't encode struct {Opaque}"},
      {"{?=ii", "encodeDataAt:ofObjCType: couldn't encode {?=ii"},
      {"[1i", "badly formed array description"},
  };
  for (const Case &c : cases) EXPECT_EQ(raised([&] { write(&v, c.type); }), c.reason) << c.type;
  char buffer[16];
  EXPECT_EQ(raised([&] { read("", buffer, "(ci)"); }), "decodeDataTo: unknown type descriptor (ci)");
  // The data holds both ints, so the raise comes from the missing brace and not from a short read.
  EXPECT_EQ(raised([&] { read(le(1) + le(2), buffer, "{?=ii"); }), "decodeDataTo:ofObjCType: couldn't decode {?=ii");
  EXPECT_EQ(raised([&] { read("", buffer, "{Opaque}"); }), "decodeDataTo:ofObjCType: can't decode struct {Opaque}");
  EXPECT_EQ(read("", buffer, "v"), 0u) << "void reads nothing";
  EXPECT_EQ(read("", buffer, "[0C]"), 0u) << "an empty array reads nothing, even from empty data";
  EXPECT_EQ(read("", buffer, "[C]"), 0u);
  EXPECT_EQ(read("", buffer, "[4000000000!]"), 0u) << "sizeless elements are not walked one by one";
  EXPECT_EQ(raised([&] { read("", buffer, "[4000000000v]"); }), "");
  // Writing differs from reading here: void elements raise, and the message shows the type text
  // from the element onwards, bracket included.
  EXPECT_EQ(raised([&] { write(&v, "[4000000000v]"); }), "encodeDataAt:ofObjCType: unencodable type (v])");
}

TEST_F(TypedData, ReadsPastTheDataRaiseAndKeepTheCursor) {
  struct Case {
    std::string bytes;
    const char *type;
    const char *reason;
  } cases[] = {
      {"\x01\x02", "i", "*** -[KRData deserializeDataAt:ofObjCType:atCursor:context:] 4 bytes at 0 out of range (length 2)"},
      {"Y\xff\xff\xff\x7f" "abc", "*", "*** _KXDecodeCharStar: 2147483647 bytes at 0 out of range (length 8)"},
      {std::string("Y\x03\0\0\0abc", 8), "*", "*** _KXDecodeCharStar: string at 0 has no terminating zero in range"},
      {std::string("Y\0\0\0\0", 5), "*", "*** _KXDecodeCharStar: 0 bytes at 0 out of range (length 5)"},
      {std::string("Y\x02\0", 3), "*", "*** _KXDecodeCharStar: 5 bytes at 0 out of range (length 3)"},
      {"", "%", "*** _KXDecodeCharStar: 1 bytes at 0 out of range (length 0)"},
      {std::string(12, 'a'), "[1000000000c]",
       "*** -[KRData deserializeDataAt:ofObjCType:atCursor:context:] 1000000000 bytes at 0 out of range (length 12)"},
      {le(1) + le(2), "{?=iii}", "*** -[KRData deserializeDataAt:ofObjCType:atCursor:context:] 4 bytes at 8 out of range (length 8)"},
      {"X", "*", "error in decoding boolean"},
  };
  for (const Case &c : cases) {
    id d = D(c.bytes);
    // Far smaller than the 1000000000 bytes one case asks for, so the range has to be checked
    // before anything is copied.
    std::vector<char> buffer(16);
    unsigned cursor = 0;
    std::string name;
    EXPECT_EQ(raised([&] {
                kr::deserializeDataAt_ofObjCType_atCursor_context_(d, buffer.data(), c.type, &cursor, context);
              }, &name),
              c.reason)
        << c.type;
    // In this table the range failures are the reasons that start with "*"; a bad marker byte
    // raises the generic exception.
    EXPECT_EQ(name, c.reason[0] == '*' ? "KRRangeException" : "KRGenericException") << c.type;
    // This holds even for "{?=iii}", where two ints are read before the third fails at offset 8.
    EXPECT_EQ(cursor, 0u) << "the cursor is not moved";
  }
  // A cursor that already lies past the three bytes raises as well and keeps its value.
  unsigned beyond = 9;
  int v;
  EXPECT_NE(raised([&] { kr::deserializeDataAt_ofObjCType_atCursor_context_(D("abc"), &v, "c", &beyond, context); }), "");
  EXPECT_EQ(beyond, 9u);
  // The failed string reads above raised before the context was asked to hold their data.
  EXPECT_EQ(context->containers, 0) << "nothing was handed out";
}

}  // namespace
