// The typed-stream item encoding and typed streams over memory streams.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/kx/KXTypedItems.h"
#include "platform/kx/KXTypedStream.h"

namespace {

std::vector<unsigned char> bytes_of(const KXItemBytes &item) { return {item.b, item.b + item.n}; }

// From -110 to 127 the cases take one byte. Beyond that, 0x81 leads two bytes and 0x82 four, low
// byte first: 300 is 0x012C and becomes 81 2C 01. As an int, -32768 already takes the four-byte
// form.
TEST(TypedItems, IntegersTakeTheShortestForm) {
  struct Case {
    int value;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {0, {0x00}},           {127, {0x7F}},
      {-110, {0x92}},        {-111, {0x81, 0x91, 0xFF}},
      {300, {0x81, 0x2C, 0x01}}, {-32767, {0x81, 0x01, 0x80}},
      {-32768, {0x82, 0x00, 0x80, 0xFF, 0xFF}}, {1000, {0x81, 0xE8, 0x03}},
      {70000, {0x82, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case &c : cases) {
    KXItemBytes item;
    KXEncodeInteger(c.value, item);
    EXPECT_EQ(bytes_of(item), c.bytes) << c.value;
  }
  // The short encoder keeps -32768 in the two-byte form, unlike the integer encoder above.
  KXItemBytes s;
  KXEncodeShort(-32768, s);
  EXPECT_EQ(bytes_of(s), (std::vector<unsigned char>{0x81, 0x00, 0x80}));
}

// A float without a fraction is written as an integer, so 2.0 takes one byte. 2.5 takes 0x83 and
// its IEEE bytes, low byte first. The double 2147483646.0 takes 0x83 and eight bytes, while its
// negative still fits the integer form.
TEST(TypedItems, IntegralFloatsAreIntegers) {
  KXItemBytes two, half, big, d;
  KXEncodeFloat(2.0f, two);
  KXEncodeFloat(2.5f, half);
  KXEncodeDouble(2147483646.0, big);
  KXEncodeDouble(-2147483646.0, d);
  EXPECT_EQ(bytes_of(two), (std::vector<unsigned char>{0x02}));
  EXPECT_EQ(bytes_of(half), (std::vector<unsigned char>{0x83, 0x00, 0x00, 0x20, 0x40}));
  EXPECT_EQ(big.n, 9u);  // not below the limit: the IEEE form
  EXPECT_EQ(big.b[0], 0x83);
  EXPECT_EQ(bytes_of(d), (std::vector<unsigned char>{0x82, 0x02, 0x00, 0x00, 0x80}));
}

struct Failed {
  KXItemFailure failure;
};
// Throwing leaves the reader at once, so decoding does not go on after a failure and the test can
// inspect the reason.
void throw_failure(KXItemReader *, KXItemFailure f, unsigned) { throw Failed{f}; }

// The reader borrows the vector's bytes, so the vector must outlive it and must not be resized
// meanwhile.
KXItemReader reader_over(const std::vector<unsigned char> &b, bool swap = false) {
  KXItemReader r;
  r.bytes = b.data();
  r.length = unsigned(b.size());
  r.swap = swap;
  r.fail = throw_failure;
  return r;
}

TEST(TypedItems, ReaderDecodesAndSwaps) {
  std::vector<unsigned char> b = {0x81, 0x2C, 0x01, 0x92, 0x82, 0x00, 0x00, 0x01, 0x00, 0x83, 0x00, 0x00, 0x20, 0x40};
  KXItemReader r = reader_over(b);
  EXPECT_EQ(r.integer_item(), 300);
  EXPECT_EQ(r.integer_item(), -110);
  EXPECT_EQ(r.integer_item(), 65536);
  EXPECT_EQ(r.float_item(), 2.5f);
  // The same values with the high byte first: with swapping on, 01 2C is again 300 and 40 20 00 00
  // is again 2.5.
  std::vector<unsigned char> big = {0x81, 0x01, 0x2C, 0x83, 0x40, 0x20, 0x00, 0x00};
  KXItemReader s = reader_over(big, true);
  EXPECT_EQ(s.integer_item(), 300);
  EXPECT_EQ(s.float_item(), 2.5f);
}

TEST(TypedItems, ReaderNeverPassesTheEnd) {
  // The lead byte 0x82 promises four bytes and only two follow, which counts as truncated. Asking
  // for a byte when none is left is reported differently, as being at the end.
  std::vector<unsigned char> truncated = {0x82, 0x01, 0x02};
  KXItemReader r = reader_over(truncated);
  try {
    r.integer_item();
    FAIL();
  } catch (const Failed &f) {
    EXPECT_EQ(f.failure, KX_ITEM_TRUNCATED);
  }
  std::vector<unsigned char> empty;
  KXItemReader e = reader_over(empty);
  try {
    e.byte();
    FAIL();
  } catch (const Failed &f) {
    EXPECT_EQ(f.failure, KX_ITEM_AT_END);
  }
}

// Copies the bytes out, so the result stays valid after the stream and its buffer are closed.
std::string contents(KXStream *s) {
  char *p;
  int n, max;
  KXGetMemoryBuffer(s, &p, &n, &max);
  return std::string(p ? p : "", size_t(n));
}

TEST(TypedStreams, WrittenValuesReadBackUnderTheirTypes) {
  KXStream *s = KXOpenMemory(nullptr, 0, KX_WRITEONLY);
  KXTypedStream *ts = KXOpenTypedStream(s, KX_WRITEONLY);
  int length = 5;
  double d = 0.25;
  const char *name = "abc";
  ASSERT_EQ(KXWriteTypes(ts, "id*", &length, &d, &name), 1);
  ASSERT_EQ(KXWriteArray(ts, "c", length, "hello"), 1);
  EXPECT_EQ(KXWriteTypes(ts, "q", &length), 0);  // not a typed-stream type
  KXCloseTypedStream(ts);
  std::string written = contents(s);
  // The header is 16 bytes long: 0x0b is 11, the length of the word after it, and the last three
  // bytes are the integer item for 1000.
  EXPECT_EQ(written.substr(0, 16), std::string("\x04\x0bstreamtyped\x81\xe8\x03", 16));
  KXCloseMemory(s, KX_FREEBUFFER);

  KXStream *in = KXOpenMemory(written.data(), int(written.size()), KX_READONLY);
  KXTypedStream *rs = KXOpenTypedStream(in, KX_READONLY);
  ASSERT_NE(rs, nullptr);
  int n = 0;
  double e = 0;
  char *text = nullptr;
  // A read under the wrong types answers 0 and uses nothing up: the right read just after it still
  // gets all three values. The array read with count 6 behaves the same way.
  EXPECT_EQ(KXReadTypes(rs, "i", &n), 0);  // the stream holds "id*"
  ASSERT_EQ(KXReadTypes(rs, "id*", &n, &e, &text), 1);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(e, 0.25);
  EXPECT_STREQ(text, "abc");
  // The string that was read is a heap block that belongs to the caller.
  free(text);
  char buffer[6] = {};
  EXPECT_EQ(KXReadArray(rs, "c", 6, buffer), 0);  // another count
  ASSERT_EQ(KXReadArray(rs, "c", n, buffer), 1);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(KXReadTypes(rs, "i", &n), 0);  // at the end
  KXCloseTypedStream(rs);
  KXCloseMemory(in, KX_FREEBUFFER);
}

// The four inputs are an empty stream, a header word with a wrong last letter, a header cut one
// byte short, and a length of 0x7f (127) with only six characters behind it. The refused stream
// still has to be closed by the caller.
TEST(TypedStreams, ForeignOrTruncatedBytesAreRefused) {
  for (std::string bad : {std::string(""), std::string("\x04\x0bstreamtypes\x81\xe8\x03", 16),
                          std::string("\x04\x0bstreamtyped\x81\xe8", 15), std::string("\x04\x7fstream", 8)}) {
    KXStream *in = KXOpenMemory(bad.data(), int(bad.size()), KX_READONLY);
    EXPECT_EQ(KXOpenTypedStream(in, KX_READONLY), nullptr) << bad.size();
    KXCloseMemory(in, KX_FREEBUFFER);
  }
}

}  // namespace
