// A small benchmark harness: time a piece of work against a named peer doing
// the same work, over several rounds, and print medians and their ratio.
//
//   kr::bench::Compare c("retain/release 0<->1", 1000000);
//   c.ours([&](size_t n) { for (size_t i = 0; i < n; i++) ...; });
//   c.peer("std::shared_ptr copy", [&](size_t n) { ... });
//   c.report();
//
// The work function receives the iteration count and must do that many
// operations; DoNotOptimize keeps results alive.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kr::bench {

template <class T> inline void DoNotOptimize(T const& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}
inline void ClobberMemory() { asm volatile("" : : : "memory"); }

using Work = std::function<void(size_t)>;

inline double median_ns_per_op(const Work& work, size_t iterations, int rounds) {
  std::vector<double> samples;
  work(iterations / 10 + 1);  // warm caches and lazy initialisation
  for (int r = 0; r < rounds; r++) {
    auto t0 = std::chrono::steady_clock::now();
    work(iterations);
    auto t1 = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / iterations);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

class Compare {
 public:
  Compare(std::string name, size_t iterations, int rounds = 7)
      : name_(std::move(name)), iterations_(iterations), rounds_(rounds) {}
  void ours(Work w) { ours_ = median_ns_per_op(w, iterations_, rounds_); }
  void peer(std::string peer_name, Work w) {
    peer_name_ = std::move(peer_name);
    peer_ = median_ns_per_op(w, iterations_, rounds_);
  }
  // Ratio ours/peer: below 1 means we are faster.
  void report() const {
    std::printf("%-48s ours %10.2f ns/op   %-32s %10.2f ns/op   ratio %.2f\n", name_.c_str(),
                ours_, peer_name_.c_str(), peer_, peer_ > 0 ? ours_ / peer_ : 0.0);
    std::fflush(stdout);
  }

 private:
  std::string name_, peer_name_;
  size_t iterations_;
  int rounds_;
  double ours_ = 0, peer_ = 0;
};

}  // namespace kr::bench
