// The inline reference-count helper with fields of different widths: the
// field fills, then the external table counts on; the bits around a
// low-bits field never change.
#include "KRTestSupport.h"
#include "ondrel/runtime/KRInlineRefCount.h"

namespace {

struct Flags16 {
  unsigned short refs;
  unsigned short other;
};

// Retains `extra` times, checks the counts, then releases back down and
// answers how many releases it took until the caller had to free.
template <class Make> unsigned round_trip(id obj, Make field, unsigned max, unsigned extra) {
  for (unsigned i = 0; i < extra; i++) kr_refcount::inline_retain(obj, field());
  EXPECT_EQ(kr_refcount::inline_retain_count(obj, field()), extra + 1);
  EXPECT_EQ(_KRExtraRefCount(obj), extra > max ? extra - max : 0u);
  unsigned releases = 1;
  while (!kr_refcount::inline_release_was_zero(obj, field())) releases++;
  EXPECT_EQ(_KRExtraRefCount(obj), 0u);
  return releases;
}

class InlineRefCount : public InPool {};

TEST_F(InlineRefCount, LowBitsKeepTheRestOfTheWord) {
  id obj = kr::new_(KR_CLASS(KRObject));
  unsigned word = 7u << 2;  // a count of 7 above a 2-bit field
  auto field = [&] { return kr_refcount::LowBits<2>{word}; };
  for (unsigned extra : {0u, 2u, 3u, 6u}) {
    EXPECT_EQ(round_trip(obj, field, 3, extra), extra + 1);
    EXPECT_EQ(word, 7u << 2) << "the count bits are untouched";
  }
  kr::release(obj);
}

TEST_F(InlineRefCount, SixteenBitField) {
  id obj = kr::new_(KR_CLASS(KRObject));
  Flags16 flags{0, 0xBEEF};
  auto field = [&] { return kr_refcount::RefsField<Flags16, 65535>{flags}; };
  EXPECT_EQ(round_trip(obj, field, 65535, 65537), 65538u);
  EXPECT_EQ(flags.other, 0xBEEF);
  kr::release(obj);
}

}  // namespace
