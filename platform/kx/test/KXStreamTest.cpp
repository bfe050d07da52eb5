// Memory and file streams, the formatter and registered conversions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/kx/KXStream.h"

namespace {

// Copies the bytes written so far, taking the length from the stream and not from a terminator, so
// that each test can compare a memory stream's text.
std::string contents(KXStream *s) {
  char *p;
  int n, max;
  KXGetMemoryBuffer(s, &p, &n, &max);
  return std::string(p ? p : "", size_t(n));
}

TEST(Streams, MemoryStreamCollectsFormattedText) {
  KXStream *s = KXOpenMemory(nullptr, 0, KX_WRITEONLY);
  // 2.25 is exact in binary and lies halfway, so it rounds to the even digit: "7-x-2.2%", 8
  // characters.
  EXPECT_EQ(KXPrintf(s, "%d-%s-%.1f%%", 7, "x", 2.25), 8);
  KXPutc(s, '!');
  EXPECT_EQ(contents(s), "7-x-2.2%!");
  std::string big(10000, 'b');
  KXPrintf(s, "%s", big.c_str());
  // The 9 characters already there plus 10000 new ones.
  EXPECT_EQ(contents(s).size(), 10009u - 0u);
  KXCloseMemory(s, KX_FREEBUFFER);
}

struct Point {
  int x, y;
};
void write_point(KXStream *s, void *item, void *data) {
  auto *p = static_cast<Point *>(item);
  // Prints to the same stream while the outer KXPrintf is still running, so formatting has to be
  // re-entrant.
  KXPrintf(s, "%s(%d,%d)", static_cast<const char *>(data), p->x, p->y);
}

TEST(Streams, RegisteredConversionWritesItsArgument) {
  static char tag[] = "P";
  KXRegisterPrintfProc('P', write_point, tag);
  KXRegisterPrintfProc('d', write_point, tag);  // C conversions cannot be replaced
  KXStream *s = KXOpenMemory(nullptr, 0, KX_WRITEONLY);
  Point p = {3, -4};
  // If the 'd' registration had taken effect, 5 would be used as a Point address.
  KXPrintf(s, "at %P, %d", &p, 5);
  EXPECT_EQ(contents(s), "at P(3,-4), 5");
  KXCloseMemory(s, KX_FREEBUFFER);
}

TEST(Streams, UnfinishedDirectivesAndPercentN) {
  KXStream *s = KXOpenMemory(nullptr, 0, KX_WRITEONLY);
  // No argument is passed for %n: it must come out as text, and so must the lone percent sign at
  // the end.
  KXPrintf(s, "a%nb %");
  EXPECT_EQ(contents(s), "a%nb %");
  KXCloseMemory(s, KX_FREEBUFFER);
}

TEST(Streams, FileStreamWritesThroughOnFlush) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  KXStream *s = KXOpenFile(fds[1], KX_WRITEONLY);
  KXPrintf(s, "line %u\n", 42u);
  // Without the flush the text could still sit in the stream, and the read below would wait on an
  // empty pipe.
  KXFlush(s);
  char buf[32] = {};
  ASSERT_EQ(read(fds[0], buf, sizeof buf - 1), 8);
  EXPECT_STREQ(buf, "line 42\n");
  EXPECT_FALSE(KXStreamError(s));
  KXClose(s);
  close(fds[1]);
  KXStream *broken = KXOpenFile(fds[1], KX_WRITEONLY);  // closed descriptor
  KXPrintf(broken, "x");
  KXFlush(broken);
  EXPECT_TRUE(KXStreamError(broken)) << "a failed write is reported, not hidden";
  KXClose(broken);
  close(fds[0]);
}

}  // namespace
