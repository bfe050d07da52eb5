// Data objects and files: reading, mapping, writing (atomically or not)
// through file descriptors, and the failures of each.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "KRDataTestSupport.h"
#include "platform/kx/KXRegion.h"

using namespace datatest;

namespace {

// Exercises data objects and file descriptors against real files. The fixture makes a temporary
// directory per test; tests put known bytes there, let the library read, map or write them, then
// look at the result with plain streams and directory listings, so the library is not checked
// against itself. Failure tests also compare the reported operation and errno, and some count open
// descriptors before and after to show that nothing leaks.
class DataFiles : public InPool {
 protected:
  void SetUp() override {
    InPool::SetUp();
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/krdata.XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    InPool::TearDown();
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string file(const std::string &name, const std::string &bytes) {
    std::string p = dir + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // caller can open the path.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string contents(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Sorted because readdir promises no order. Names starting with a dot, "." and ".." among them,
  // are left out.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir;
};

// The count includes the descriptor opendir itself holds and the two dot entries, so only the
// difference between two calls means anything.
unsigned open_descriptors() {
  unsigned n = 0;
  DIR *d = opendir("/proc/self/fd");
  while (readdir(d)) n++;
  closedir(d);
  return n;
}

// The i / 256 term shifts each 256-byte block by one, so s[0] is 0 but s[256] is 1 and a misplaced
// block shows. A shorter pattern is a prefix of a longer one, which the partial reads rely on.
std::string pattern(unsigned n) {
  std::string s(n, '\0');
  for (unsigned i = 0; i < n; i++) s[i] = char(i * 31 + i / 256);
  return s;
}

id path(const std::string &p) { return S(p.c_str()); }

TEST_F(DataFiles, ReadingAFileGivesItsBytes) {
  for (unsigned n : {0u, 100u, 1024u, 1025u, 300000u}) {
    std::string p = file("f", pattern(n));
    EXPECT_EQ(bytes_of(kr::dataWithContentsOfFile_(KR_CLASS(KRData), path(p))), pattern(n)) << n;
    EXPECT_EQ(bytes_of(kr::dataWithContentsOfFile_(KR_CLASS(KRMutableData), path(p))), pattern(n)) << n;
    EXPECT_EQ(bytes_of(kr::dataWithContentsOfMappedFile_(KR_CLASS(KRData), path(p))), pattern(n)) << n;
  }
}

TEST_F(DataFiles, AMissingFileIsNilOrEmpty) {
  id missing = path(dir + "/none");
  EXPECT_EQ(kr::dataWithContentsOfFile_(KR_CLASS(KRData), missing), nil);
  EXPECT_EQ(kr::dataWithContentsOfMappedFile_(KR_CLASS(KRData), missing), nil);
  // The mutable class answers an empty object where the immutable one answers nil, so nil cannot
  // be used to detect a missing file here.
  id m = kr::dataWithContentsOfFile_(KR_CLASS(KRMutableData), missing);
  ASSERT_NE(m, nil);
  EXPECT_EQ(kr::length(m), 0u);
  EXPECT_EQ(kr::dataWithContentsOfFile_(KR_CLASS(KRData), nil), nil);
}

TEST_F(DataFiles, MappingStartsAtSixteenKilobytes) {
  std::string p = file("f", pattern(20000));
  // Both ranges lie inside the 20000-byte file, so the length alone decides between reading and
  // mapping.
  for (unsigned n : {16383u, 16384u}) {
    id fd = kr::autorelease(kr::initWithPath_(kr::alloc(KR_CLASS(KRPosixFileDescriptor)), path(p)));
    id d = kr::mapFileRange_(fd, KRMakeRange(0, n));
    EXPECT_EQ(bytes_of(d), pattern(n));
    // Reading answers mutable data; a mapping is immutable data over the mapped pages.
    EXPECT_STREQ(object_getClassName(d), n == 16384 ? "KRConcreteData" : "KRConcreteMutableData");
    if (n == 16384) {
      EXPECT_TRUE(KXIsRegion(kr::bytes(d)));
    }
    // Mapping moves the file position just as reading does; each round opens a new descriptor so
    // that it starts at 0.
    EXPECT_EQ(kr::position(fd), n);
  }
  id fd = kr::autorelease(kr::initWithPath_(kr::alloc(KR_CLASS(KRPosixFileDescriptor)), path(p)));
  PlatformError e = platform_error([&] { kr::mapFileRange_(fd, KRMakeRange(0, 30000)); });
  EXPECT_EQ(e.code, 123456) << "a range past the end of the file is not mapped";
  EXPECT_EQ(e.operation, "mapFileRange:appendToData:");
  EXPECT_EQ(e.error, EINVAL);
}

TEST_F(DataFiles, ReadingALengthStopsAtItOrAtTheEnd) {
  std::string p = file("f", pattern(5000));
  id fd = kr::autorelease(kr::initWithPath_(kr::alloc(KR_CLASS(KRPosixFileDescriptor)), path(p)));
  // This leaves the position at 1500, so the rest of the file is the remaining 3500 bytes.
  EXPECT_EQ(bytes_of(kr::readFileLength_(fd, 1500u)), pattern(1500));
  EXPECT_EQ(bytes_of(kr::readRestOfFile(fd)), pattern(5000).substr(1500));
  // Reading a range is cut at the end of the file, 100 bytes here, whereas mapping one past the
  // end raises.
  EXPECT_EQ(bytes_of(kr::readFileRange_(fd, KRMakeRange(4900, 1000))), pattern(5000).substr(4900));
  std::string q = file("g", pattern(100));
  id small = kr::autorelease(kr::initWithPath_(kr::alloc(KR_CLASS(KRPosixFileDescriptor)), path(q)));
  EXPECT_EQ(kr::length(kr::readFileLength_(small, 1500u)), 100u);
}

TEST_F(DataFiles, APipeIsReadInDoublingChunksToItsEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string bytes = pattern(40000);
  // The write runs before there is a reader, so the bytes must fit the pipe's buffer, 64 KB by
  // default on Linux.
  ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  // Without this close the reader would never see the end of the pipe and would block.
  close(ends[1]);
  auto *fd = static_cast<KRPosixFileDescriptor *>(static_cast<void *>(kr::alloc(KR_CLASS(KRPosixFileDescriptor))));
  fd->fd = ends[0];
  EXPECT_EQ(bytes_of(kr::readRestOfFile(fd)), bytes);
  kr::release(fd);
}

TEST_F(DataFiles, DirectoriesFifosAndLongPathsFailCleanly) {
  unsigned before = open_descriptors();
  PlatformError e = platform_error([&] { kr::initWithPath_(kr::alloc(KR_CLASS(KRPosixFileDescriptor)), path(dir)); });
  EXPECT_EQ(e.code, 123456);
  EXPECT_EQ(e.operation, "initWithPath:flags:createMode:");
  EXPECT_EQ(e.error, EISDIR);
  EXPECT_EQ(kr::dataWithContentsOfMappedFile_(KR_CLASS(KRData), path(dir)), nil);
  EXPECT_EQ(kr::dataWithContentsOfFile_(KR_CLASS(KRData), path(dir)), nil);
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a fifo for reading normally blocks until a writer appears, and none does here, so a
  // blocking open would hang the test.
  EXPECT_EQ(kr::dataWithContentsOfMappedFile_(KR_CLASS(KRData), path(fifo)), nil) << "fails without waiting";
  std::string longName = dir + "/" + std::string(1100, 'n');
  e = platform_error([&] { kr::initWithPath_(kr::alloc(KR_CLASS(KRPosixFileDescriptor)), path(longName)); });
  EXPECT_EQ(e.error, ENAMETOOLONG) << "a long path is not cut short";
  EXPECT_EQ(open_descriptors(), before) << "no descriptor is left open";
}

TEST_F(DataFiles, WritingReplacesTheFile) {
  std::string p = file("out", "old contents that are longer");
  // The new contents are shorter than the old, so a write that did not truncate would leave a tail
  // behind.
  EXPECT_TRUE(kr::writeToFile_atomically_(D("new"), path(p), NO));
  EXPECT_EQ(contents(p), "new");
  EXPECT_TRUE(kr::writeToFile_atomically_(D(pattern(100000)), path(p), YES));
  EXPECT_EQ(contents(p), pattern(100000));
  EXPECT_EQ(entries(), std::vector<std::string>{"out"}) << "no temporary file is left";
  EXPECT_FALSE(kr::writeToFile_atomically_(D("x"), nil, YES));
}

TEST_F(DataFiles, AnAtomicWriteGetsTheUsualMode) {
  // New files normally get 0666 less the umask: 0666 & ~027 is 0640. A temporary file left at
  // mkstemp's 0600 would fail this. The umask belongs to the whole process, so it is restored
  // before any check can return early.
  mode_t old = umask(027);
  std::string p = dir + "/fresh";
  EXPECT_TRUE(kr::writeToFile_atomically_(D("x"), path(p), YES));
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DataFiles, AFailedWriteAnswersNoAndLeavesTheTargetAlone) {
  unsigned before = open_descriptors();
  std::string target = dir + "/sub";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  EXPECT_FALSE(kr::writeToFile_atomically_(D("x"), path(target), YES)) << "a directory cannot be replaced";
  EXPECT_EQ(entries(), std::vector<std::string>{"sub"}) << "the temporary file is removed";
  EXPECT_FALSE(kr::writeToFile_atomically_(D("x"), path(target), NO));
  EXPECT_FALSE(kr::writeToFile_atomically_(D("x"), path(dir + "/no/such/file"), YES));
  // /dev/full opens normally and fails each write with ENOSPC, so this reaches the write error and
  // not the open error.
  EXPECT_FALSE(kr::writeToFile_atomically_(D("x"), path("/dev/full"), NO)) << "a write error is a failure";
  EXPECT_FALSE(kr::writeToFile_atomically_(D("x"), path(dir + "/" + std::string(1010, 'l')), YES));
  EXPECT_EQ(entries(), std::vector<std::string>{"sub"});
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(DataFiles, WritingARangeChecksIt) {
  std::string p = dir + "/w";
  id fd = kr::autorelease(kr::initWithPath_flags_createMode_(kr::alloc(KR_CLASS(KRPosixFileDescriptor)), path(p),
                                                            O_RDWR | O_CREAT, 0600));
  kr::writeData_range_(fd, D("abcdef"), KRMakeRange(2, 3));
  // An empty range is accepted even beyond the data's end, and writes nothing.
  kr::writeData_range_(fd, D("abcdef"), KRMakeRange(9, 0));
  // 4 + 0xFFFFFFFF wraps to 3 in 32 bits, which would pass a plain end check against 6 bytes.
  PlatformError e = platform_error([&] { kr::writeData_range_(fd, D("abcdef"), KRMakeRange(4, 0xFFFFFFFFu)); });
  EXPECT_EQ(e.operation, "writeData:range:");
  kr::synchronize(fd);
  EXPECT_EQ(contents(p), "cde");
  kr::truncateAtPosition_(fd, 1u);
  EXPECT_EQ(contents(p), "c");
  EXPECT_EQ(kr::seekToEnd(fd), 1u);
}

TEST_F(DataFiles, StandardDescriptorsAreShared) {
  // Two allocations come back as one object, so a caller must keep what init returns, not what
  // alloc gave.
  id a = kr::initWithStandardError(kr::alloc(KR_CLASS(KRPosixFileDescriptor)));
  id b = kr::initWithStandardError(kr::alloc(KR_CLASS(KRPosixFileDescriptor)));
  EXPECT_EQ(a, b);
  EXPECT_EQ(kr::fd(a), 2);
  kr::release(b);
}

}  // namespace
