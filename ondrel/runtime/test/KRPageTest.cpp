// Page size, rounding, whole-page memory and the physical-memory answer.
#include <string.h>

#include "KRTestSupport.h"

namespace {

// Runs f and hands back the reason text of the exception it raises, checking on the way that the
// name is KRInvalidArgumentException. If f raises nothing, r stays empty, so the caller's
// comparison with the expected text fails.
std::string reason_of(void (*f)()) {
  std::string r;
  KR_DURING
    f();
  KR_HANDLER
    EXPECT_TRUE(kr::isEqualToString_(kr::exceptionName(localException), KRInvalidArgumentException));
    r = kr::cString(kr::exceptionReason(localException));
  KR_ENDHANDLER
  return r;
}

class Pages : public InPool {};

TEST_F(Pages, SizeAndRounding) {
  ASSERT_EQ(KRPageSize(), 4096u);
  EXPECT_EQ(KRLogPageSize(), 12u);
  struct Case {
    unsigned bytes, up, down;
  };
  // The pairs sit on both sides of a page boundary: 4095 goes up to 4096 and down to 0, 4096 stays
  // put, 4097 goes up to 8192. 0xFFFFF000 is the largest page multiple that 32 bits can hold, so
  // it must still round to itself.
  const Case cases[] = {{0, 0, 0}, {1, 4096, 0}, {4095, 4096, 0}, {4096, 4096, 4096}, {4097, 8192, 4096},
                        {0xFFFFF000u, 0xFFFFF000u, 0xFFFFF000u}};
  for (const Case &c : cases) {
    EXPECT_EQ(KRRoundUpToMultipleOfPageSize(c.bytes), c.up) << c.bytes;
    EXPECT_EQ(KRRoundDownToMultipleOfPageSize(c.bytes), c.down) << c.bytes;
  }
  EXPECT_EQ(KRRoundDownToMultipleOfPageSize(0xFFFFFFFFu), 0xFFFFF000u);
}

// The next multiple above 0xFFFFF000 is 0x100000000, which needs 33 bits; both values here would
// have to round up to it.
TEST_F(Pages, RoundingUpPastTheTopRaisesInsteadOfWrappingToZero) {
  for (unsigned bytes : {0xFFFFF001u, 0xFFFFFFFFu}) {
    std::string r;
    KR_DURING
      KRRoundUpToMultipleOfPageSize(bytes);
    KR_HANDLER
      EXPECT_TRUE(kr::isEqualToString_(kr::exceptionName(localException), KRInvalidArgumentException));
      r = kr::cString(kr::exceptionReason(localException));
    KR_ENDHANDLER
    char want[96];
    snprintf(want, sizeof want, "*** can't round %u bytes up to a multiple of the page size", bytes);
    EXPECT_EQ(r, want);
  }
}

TEST_F(Pages, AllocatedPagesAreZeroAlignedCopiedAndFreed) {
  unsigned size = 3 * KRPageSize();
  auto *a = static_cast<unsigned char *>(KRAllocateMemoryPages(size));
  auto *b = static_cast<unsigned char *>(KRAllocateMemoryPages(size));
  EXPECT_EQ(uintptr_t(a) % KRPageSize(), 0u);
  // ASSERT stops at the first byte that is not zero instead of reporting up to 12288 failures.
  for (unsigned i = 0; i < size; i++) ASSERT_EQ(a[i], 0) << i;
  memset(a, 0x5A, size);
  KRCopyMemoryPages(a, b, size);
  EXPECT_EQ(memcmp(a, b, size), 0);
  KRDeallocateMemoryPages(a, size);
  KRDeallocateMemoryPages(b, size);
}

TEST_F(Pages, FailuresRaiseWithTheirTexts) {
  // The size appears in the text as a signed number: 0xFFFFF000 reads as -4096.
  EXPECT_EQ(reason_of([] { KRAllocateMemoryPages(0xFFFFF000u); }), "*** can't vm_allocate -4096 bytes");
  EXPECT_EQ(reason_of([] {
              static char unaligned[8192];
              KRDeallocateMemoryPages(unaligned + 1, 4096);
            }),
            "*** can't vm_deallocate 4096 bytes");
  EXPECT_EQ(reason_of([] {
              void *p = KRAllocateMemoryPages(4096);
              KRDeallocateMemoryPages(p, 4096);
              KRDeallocateMemoryPages(p, 4096);  // no longer mapped
            }),
            "*** can't vm_deallocate 4096 bytes");
  // The source starts 8 bytes into a page and 16 is not a multiple of the page size.
  EXPECT_EQ(reason_of([] {
              void *p = KRAllocateMemoryPages(4096);
              KRCopyMemoryPages(static_cast<char *>(p) + 8, p, 16);
            }),
            "*** can't vm_copy");
}

TEST_F(Pages, PhysicalMemorySaturatesInsteadOfWrapping) {
  struct Case {
    uint64_t reported;
    unsigned answer;
  };
  const Case cases[] = {{16777216ull, 16777216u},
                        {0xFFFFFFFFull, 0xFFFFFFFFu},
                        {0x100000000ull, 0xFFFFFFFFu},       // 4 GiB would wrap to 0
                        {24ull << 30, 0xFFFFFFFFu},           // 24 GiB would wrap to 2 GiB... or worse
                        {(5ull << 30) + 4096, 0xFFFFFFFFu}};
  // The low 32 bits of 5 GiB + 4096 are 1 GiB + 4096, a believable wrong answer, so the result is
  // compared exactly with the maximum.
  for (const Case &c : cases) EXPECT_EQ(_KRSaturatedMemorySize(c.reported), c.answer) << c.reported;
  unsigned real = KRRealMemoryAvailable();
  EXPECT_GT(real, 16u << 20);
  EXPECT_EQ(KRRealMemoryAvailable(), real) << "computed once";
}

}  // namespace
