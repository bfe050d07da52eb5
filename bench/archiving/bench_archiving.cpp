// Archiving and unarchiving 1 MiB of data, 10^5 numbers and a 10^4-entry
// dictionary whose values are shared, against memcpy of the archive's bytes
// (the least any archiver must do) and against Boost.Serialization binary
// archives of the same structures, with the archive sizes side by side.
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "archiving/shapes.h"
#include "harness.h"
#include "ondrel/Ondrel.h"

namespace {

using kr::bench::Compare;

// Each object graph is archived once to fix the archive's bytes and size, then archiving and
// unarchiving are timed beside a memcpy of that many bytes. The graphs are built in main under one
// autorelease pool, which must outlive every run. Boost's numbers come from a child process that
// has finished before any timing starts, and they reach run as a map whose keys must match the
// names the peer prints. A workload with no entry there prints its size only.
struct Workload {
  const char *name;
  id root;
};

// Boost's median seconds per run and archive size, by workload name.
std::map<std::string, std::pair<double, size_t>> boost_figures() {
  std::map<std::string, std::pair<double, size_t>> figures;
#ifdef KR_BOOST_PEER
  // A failed popen gives a null pointer, which skips the loop and leaves the map empty, so run
  // falls back to printing sizes alone.
  FILE *p = popen(KR_BOOST_PEER, "r");
  char name[64];
  double seconds;
  size_t bytes;
  while (p && fscanf(p, "%63s %lf %zu", name, &seconds, &bytes) == 3) figures[name] = {seconds, bytes};
  if (p) pclose(p);
#endif
  return figures;
}

double seconds_per_run(const std::function<void()> &f, int rounds = 11) {
  std::vector<double> t;
  // An untimed first call keeps first-use costs out of the samples. The peer's timer does the
  // same, so the two medians are comparable.
  f();
  for (int r = 0; r < rounds; r++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return kr::bench::median_of(t);
}

void run(const Workload &w, const std::map<std::string, std::pair<double, size_t>> &boost) {
  // Held across all rounds as the input to unarchiving, and released at the end of run.
  id data = kr::retain(kr::archivedDataWithRootObject_(KR_CLASS(KRArchiver), w.root));
  unsigned size = kr::length(data);
  std::vector<char> from(size), to(size);
  memcpy(from.data(), kr::bytes(data), size);

  auto archive = [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      // A pool for each pass frees that pass's objects inside the timed work, so memory stays
      // level and the release is part of the cost.
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      kr::bench::DoNotOptimize(kr::archivedDataWithRootObject_(KR_CLASS(KRArchiver), w.root));
      kr::release(pool);
    }
  };
  auto unarchive = [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      kr::bench::DoNotOptimize(kr::unarchiveObjectWithData_(KR_CLASS(KRUnarchiver), data));
      kr::release(pool);
    }
  };
  auto copy = [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      memcpy(to.data(), from.data(), size);
      // Nothing reads the destination, so without this the compiler could drop the copies.
      kr::bench::ClobberMemory();
    }
  };
  for (const char *what : {"archive", "unarchive"}) {
    auto &ours = std::string(what) == "archive" ? static_cast<const std::function<void(size_t)> &>(archive)
                                                : static_cast<const std::function<void(size_t)> &>(unarchive);
    std::string name = std::string(what) + " " + w.name;
    Compare c(name, 1, 11);
    c.ours(ours);
    c.peer("memcpy of the archive", copy);
    c.run();
    // The lookup key has a hyphen, as in archive-numbers, to match the peer's output, while the
    // printed name has a space.
    auto b = boost.find(std::string(what) + "-" + w.name);
    if (b != boost.end()) {
      double mine = seconds_per_run([&] { ours(1); });
      // A ratio above 1 means slower than Boost: 3 ms against 2 ms prints 1.50.
      printf("%-46s ours %10s | %-34s %10s | ratio %6.2f | sizes: ours %u, Boost %zu bytes\n", name.c_str(),
             kr::bench::time_text(mine).c_str(), "Boost binary archive", kr::bench::time_text(b->second.first).c_str(),
             mine / b->second.first, size, b->second.second);
    } else {
      printf("%-46s archive size %u bytes (no Boost figures: the peer was not built)\n", name.c_str(), size);
    }
  }
  kr::release(data);
}

}  // namespace

int main() {
  kr::bench::heading("archiving (typed-stream archives) against memcpy and Boost.Serialization");
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  auto boost = boost_figures();

  std::vector<char> bytes(shapes::kDataBytes, 'x');
  id data = kr::dataWithBytes_length_(KR_CLASS(KRData), bytes.data(), unsigned(bytes.size()));

  std::vector<id> numbers;
  for (unsigned i = 0; i < shapes::kNumbers; i++) numbers.push_back(kr::numberWithInt_(KR_CLASS(KRNumber), int(i)));
  id array = kr::autorelease(kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRArray)), numbers.data(), unsigned(numbers.size())));

  std::vector<id> shared, keys, values;
  for (unsigned i = 0; i < shapes::kSharedValues; i++) shared.push_back(KRStringWithCString(shapes::value(i).c_str()));
  for (unsigned i = 0; i < shapes::kEntries; i++) {
    keys.push_back(KRStringWithCString(shapes::key(i).c_str()));
    // The same object is stored, not an equal copy: entries 5, 105 and 205 share one value, and
    // each value is used 100 times.
    values.push_back(shared[i % shapes::kSharedValues]);
  }
  id dictionary = kr::dictionaryWithObjects_forKeys_count_(KR_CLASS(KRDictionary), values.data(), keys.data(),
                                                           unsigned(keys.size()));

  run({"data", data}, boost);
  run({"numbers", array}, boost);
  run({"dictionary", dictionary}, boost);
  kr::release(pool);
  return 0;
}
