// Data objects, typed values and numbers against the C++ and C facilities
// that do the same work.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

namespace {

// The harness prints with run() (or report() in its older form).
template <class C> auto finish(C &c, int) -> decltype(c.run(), void()) { c.run(); }
// The literal 0 passed by done() is an int, so the overload above is the exact match and wins
// whenever c.run() compiles. Otherwise substitution drops it and 0 converts to long. The body is a
// template, so c.report() need not exist unless this overload is chosen.
template <class C> void finish(C &c, long) { c.report(); }
void done(Compare &c) { finish(c, 0); }

// The retain gives the caller a reference of its own, to be released by hand. The length passes
// through unsigned, so n must fit in that type.
id data_of(size_t n, char fill) {
  std::string bytes(n, fill);
  return kr::retain(kr::dataWithBytes_length_(KR_CLASS(KRData), bytes.data(), unsigned(n)));
}

void bench_append() {
  // Fifteen characters and the terminating NUL fill the 16 bytes exactly.
  const char chunk[16] = "0123456789abcde";
  Compare c("appendBytes:length: 16 bytes, growing from empty", 1000000);
  c.ours([&](size_t n) {
    // Capacity 0 puts the cost of growing inside the timed work; the peer's vector starts empty
    // for the same effect.
    id m = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableData)), 0u);
    for (size_t i = 0; i < n; i++) kr::appendBytes_length_(m, chunk, 16u);
    DoNotOptimize(kr::bytes(m));
    kr::release(m);
  });
  c.peer("std::vector<char>::insert", [&](size_t n) {
    std::vector<char> v;
    for (size_t i = 0; i < n; i++) v.insert(v.end(), chunk, chunk + 16);
    DoNotOptimize(v.data());
  });
  done(c);
}

void bench_equality() {
  // Two separate objects with equal contents: with no differing byte to stop at, memcmp has to go
  // through all 65536 bytes.
  id a = data_of(65536, 'x'), b = data_of(65536, 'x');
  Compare c("isEqualToData: of 64 KB", 20000);
  c.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) DoNotOptimize(kr::isEqualToData_(a, b));
  });
  c.peer("memcmp", [&](size_t n) {
    for (size_t i = 0; i < n; i++) DoNotOptimize(memcmp(kr::bytes(a), kr::bytes(b), 65536));
  });
  done(c);
  kr::release(a);
  kr::release(b);
}

// Both subranges share the source: their time must not grow with length.
void bench_subrange() {
  id big = kr::initWithLength_(kr::alloc(KR_CLASS(KRMutableData)), 64u << 20);
  // The copy is a reference of its own, so big can go at once while source lives until both
  // comparisons have run.
  id source = kr::copy(big);
  kr::release(big);
  Compare c("subdataWithRange: 1 MB of 64 MB", 200000);
  c.ours([&](size_t n) {
    // Results collect in this pool until its release at the end of the work, so the cost of
    // freeing them is timed too.
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    for (size_t i = 0; i < n; i++) DoNotOptimize(kr::subdataWithRange_(source, KRMakeRange(4096, 1u << 20)));
    kr::release(pool);
  });
  // The peer here is the same call with a range 32 times shorter, so a ratio near 1 shows that the
  // length does not matter.
  c.peer("subdataWithRange: 32 KB (shared too)", [&](size_t n) {
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    for (size_t i = 0; i < n; i++) DoNotOptimize(kr::subdataWithRange_(source, KRMakeRange(4096, 32768)));
    kr::release(pool);
  });
  done(c);
  Compare small("subdataWithRange: 1 KB of 64 MB (copied)", 200000);
  small.ours([&](size_t n) {
    // Copied results stay alive until the pool goes: 200000 of 1 KB hold about 200 MB at the end
    // of a round.
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    for (size_t i = 0; i < n; i++) DoNotOptimize(kr::subdataWithRange_(source, KRMakeRange(4096, 1024)));
    kr::release(pool);
  });
  small.peer("malloc+memcpy+free of 1 KB", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      void *p = malloc(1024);
      // Starts at the same offset, 4096, as the range on our side, so both copy the same bytes.
      memcpy(p, static_cast<const char *>(kr::bytes(source)) + 4096, 1024);
      DoNotOptimize(p);
      free(p);
    }
  });
  done(small);
  kr::release(source);
}

void bench_files() {
  const std::string path = "/tmp/bench_data_100mb";
  {
    // The enclosing block ends the stream's life, which flushes and closes the file before a
    // reader opens it.
    std::string block(1 << 20, 'f');
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 100; i++) out << block;
  }
  id name = kr::retain(KRStringWithCString(path.c_str()));
  // Must equal what was written above: 100 blocks of 1 << 20 bytes, 104857600 in all. The peers
  // size their buffers by it and the page loop runs up to it.
  const size_t size = 100u << 20;
  // Each read in a pool of its own: the descriptor's data is autoreleased.
  auto read_into_data = [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      id d = kr::initWithContentsOfFile_(kr::alloc(KR_CLASS(KRData)), name);
      DoNotOptimize(kr::length(d));
      // d comes from alloc, so the pool does not free it; without this release each pass would
      // keep its data.
      kr::release(d);
      kr::release(pool);
    }
  };
  // Three reads per round and five rounds by default. run() first warms each side with 3 / 10 + 1
  // = 1 untimed read.
  Compare viaRead("read 100 MB file into data", 3, 5);
  viaRead.ours(read_into_data);
  viaRead.peer("read(2) into a malloc'ed buffer", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      char *buffer = static_cast<char *>(malloc(size));
      int fd = open(path.c_str(), O_RDONLY);
      size_t got = 0;
      // read(2) may return less than was asked, so each pass continues after the bytes already
      // received. The loop ends at size bytes, at end of file or on an error.
      for (ssize_t r; got < size && (r = read(fd, buffer + got, size - got)) > 0;) got += size_t(r);
      close(fd);
      DoNotOptimize(buffer[got - 1]);
      free(buffer);
    }
  });
  done(viaRead);
  Compare viaStream("read 100 MB file into data", 3, 5);
  viaStream.ours(read_into_data);
  viaStream.peer("std::ifstream into std::string", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      std::ifstream in(path, std::ios::binary);
      // Sizing the string writes 100 MB of zeros before in.read overwrites them, and that pass
      // counts in the peer's time.
      std::string s(size, '\0');
      in.read(s.data(), std::streamsize(size));
      DoNotOptimize(s.data());
    }
  });
  done(viaStream);
  // Opens the file mapped or read, and touches every page of its bytes.
  auto touch_every_page = [&](bool mapped, size_t n) {
    for (size_t i = 0; i < n; i++) {
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      id fresh = kr::alloc(KR_CLASS(KRData));
      id d = mapped ? kr::initWithContentsOfMappedFile_(fresh, name) : kr::initWithContentsOfFile_(fresh, name);
      // volatile makes the compiler perform each load, which is what brings in the pages of a
      // mapped file.
      auto *b = static_cast<const volatile char *>(kr::bytes(d));
      // One byte in every 4096 gives 104857600 / 4096 = 25600 loads per pass.
      for (size_t at = 0; at < size; at += 4096) DoNotOptimize(b[at]);
      // b points into d's bytes, so d may go only after the last load.
      kr::release(d);
      kr::release(pool);
    }
  };
  Compare mapping("map 100 MB file and touch every page", 3, 5);
  mapping.ours([&](size_t n) { touch_every_page(true, n); });
  mapping.peer("read into data, touch every page", [&](size_t n) { touch_every_page(false, n); });
  done(mapping);
  kr::release(name);
  // The work functions reopen the path on each pass, so the file is removed only after the last
  // comparison.
  unlink(path.c_str());
}

void bench_typed_values() {
  // {?=isc} describes an unnamed structure of int, short and char. With a 4-byte int the values
  // lie at offsets 0, 4 and 6 and take 7 bytes; padding brings sizeof to 8. Members and type
  // string must change together.
  struct Small {
    int i;
    short s;
    char c;
  };
  const unsigned count = 1000000;
  std::vector<Small> values(count, Small{7, 8, 9});
  Compare c("serializeDataAt: {?=isc}, per value", count, 5);
  c.ours([&](size_t n) {
    id m = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableData)), 0u);
    for (size_t i = 0; i < n; i++) kr::serializeDataAt_ofObjCType_context_(m, &values[i % count], "{?=isc}", id(nil));
    kr::release(m);
  });
  c.peer("memcpy of the same 7 bytes", [&](size_t n) {
    // The whole buffer is allocated and zeroed once, inside the timed work, while ours grows from
    // capacity 0.
    std::vector<char> out(n * 7);
    for (size_t i = 0; i < n; i++) memcpy(out.data() + i * 7, &values[i % count], 7);
    DoNotOptimize(out.data());
  });
  done(c);
  id encoded = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableData)), 0u);
  // Encoded once, outside the timing; both decoders below read this data.
  for (unsigned i = 0; i < count; i++) kr::serializeDataAt_ofObjCType_context_(encoded, &values[i], "{?=isc}", id(nil));
  Compare d("deserializeDataAt: {?=isc}, per value", count, 5);
  d.ours([&](size_t n) {
    unsigned cursor = 0;
    Small s;
    for (size_t i = 0; i < n; i++) {
      // Going back to the start at the end of the data lets n exceed count.
      if (cursor >= kr::length(encoded)) cursor = 0;
      kr::deserializeDataAt_ofObjCType_atCursor_context_(encoded, &s, "{?=isc}", &cursor, id(nil));
    }
    DoNotOptimize(s);
  });
  d.peer("memcpy of the same 7 bytes", [&](size_t n) {
    const char *b = static_cast<const char *>(kr::bytes(encoded));
    Small s;
    // Relies on values being packed 7 bytes apart in the encoded data: value 2 starts at byte 14.
    for (size_t i = 0; i < n; i++) memcpy(&s, b + (i % count) * 7, 7);
    DoNotOptimize(s);
  });
  done(d);
  kr::release(encoded);

  const unsigned mb10 = 10u << 20;
  std::vector<char> bytes(mb10, 'b'), back(mb10);
  char type[32];
  // Gives [10485760c], an array of that many chars handled as one value. The comparison's name
  // spells the figure out, so change it along with mb10.
  snprintf(type, sizeof type, "[%uc]", mb10);
  Compare bulk("serialize+deserialize 10 MB as [10485760c]", 10, 5);
  bulk.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      // Room for all 10 MB is asked for up front, matching the peer's malloc(mb10).
      id m = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableData)), mb10);
      kr::serializeDataAt_ofObjCType_context_(m, bytes.data(), type, id(nil));
      // Each pass decodes a new object, so the cursor starts again at 0.
      unsigned cursor = 0;
      kr::deserializeDataAt_ofObjCType_atCursor_context_(m, back.data(), type, &cursor, id(nil));
      kr::release(m);
    }
  });
  bulk.peer("two memcpy of 10 MB (into a fresh buffer and back)", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      char *m = static_cast<char *>(malloc(mb10));
      memcpy(m, bytes.data(), mb10);
      memcpy(back.data(), m, mb10);
      DoNotOptimize(m[mb10 - 1]);
      free(m);
    }
  });
  done(bulk);
}

struct Sixteen {
  int a, b, c, d;
};
void new_and_delete(size_t n) {
  for (size_t i = 0; i < n; i++) {
    auto *p = new Sixteen{int(i), 0, 0, 0};
    // Lets the pointer escape; otherwise the compiler may remove the new/delete pair altogether.
    DoNotOptimize(p);
    delete p;
  }
}

void bench_numbers() {
  Compare create("alloc/initWithInt: + release", 2000000);
  create.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) kr::release(kr::initWithInt_(kr::alloc(KR_CLASS(KRNumber)), int(i)));
  });
  create.peer("new/delete of a 16-byte object", new_and_delete);
  done(create);
  Compare pooled("numberWithInt: (released with its pool)", 2000000);
  pooled.ours([&](size_t n) {
    // This counter hides the function done() inside the lambda. It advances in the inner loop,
    // which takes at most 1000 per pool and also stops at n: the warm-up's 200001 operations make
    // 200 full pools and one holding a single number.
    for (size_t done = 0; done < n;) {
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      for (size_t k = 0; k < 1000 && done < n; k++, done++) DoNotOptimize(kr::numberWithInt_(KR_CLASS(KRNumber), int(done)));
      kr::release(pool);
    }
  });
  pooled.peer("new/delete of a 16-byte object", new_and_delete);
  done(pooled);

  id number = kr::initWithInt_(kr::alloc(KR_CLASS(KRNumber)), 5);
  auto shared = std::make_shared<Sixteen>();
  Compare counting("retain/release of a number", 5000000);
  counting.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      kr::retain(number);
      kr::release(number);
    }
  });
  counting.peer("std::shared_ptr copy", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      // The copy raises the count and its destructor lowers it at the end of each pass, the
      // counterpart of one retain and one release.
      std::shared_ptr<Sixteen> copy = shared;
      DoNotOptimize(copy.get());
    }
  });
  done(counting);

  id other = kr::initWithDouble_(kr::alloc(KR_CLASS(KRNumber)), 5.5);
  // volatile forces both values to be loaded on each pass, so the comparison cannot be folded into
  // a constant.
  volatile int iv = 5;
  volatile double dv = 5.5;
  Compare compare("compare: int number with double number", 5000000);
  compare.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) DoNotOptimize(kr::compare_(number, other));
  });
  compare.peer("double(int) <=> double in C++", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      double a = iv, b = dv;
      // With 5 against 5.5 this gives -1.
      DoNotOptimize(a > b ? 1 : a < b ? -1 : 0);
    }
  });
  done(compare);
  kr::release(number);
  kr::release(other);
}

}  // namespace

int main() {
  // Catches what is autoreleased outside the benchmarks' own pools, so it must surround all of
  // them.
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  bench_append();
  bench_equality();
  bench_subrange();
  bench_typed_values();
  bench_numbers();
  bench_files();
  kr::release(pool);
  return 0;
}
