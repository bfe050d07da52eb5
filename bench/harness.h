// The benchmark harness shared by every benchmark: times a piece of our work
// against a named peer doing the same work and prints figures that hold up
// on a busy machine.
//
//   kr::bench::Compare c("retain/release", 1000000);
//   c.ours([&](size_t n) { for (size_t i = 0; i < n; i++) ...; });
//   c.peer("std::shared_ptr copy", [&](size_t n) { ... });
//   c.goal(2.0);          // optional: "within 2x of the peer"
//   c.why("...");         // optional: what sets the figure when it misses
//   c.run();
//
// Each round times ours and the peer back to back, ours first in even rounds
// and the peer first in odd ones, so drift in machine load and cache state
// falls on both sides alike; the printed ratio is the median of the
// per-round ratios, not a ratio of separately taken medians. The work
// function receives the operation count and must do that many operations;
// DoNotOptimize keeps results alive. KR_BENCH_ROUNDS overrides the number
// of rounds of every comparison; KR_BENCH_ONLY=TEXT runs only the
// comparisons whose name contains TEXT (for profiling one of them).
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kr::bench {

template <class T> inline void DoNotOptimize(T const& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}
inline void ClobberMemory() { asm volatile("" : : : "memory"); }

using Work = std::function<void(size_t)>;

inline double seconds_for(const Work& work, size_t operations) {
  auto t0 = std::chrono::steady_clock::now();
  work(operations);
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

inline double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// "12.3 ns", "4.56 us", "78.9 ms": a time per operation in a readable unit.
inline std::string time_text(double seconds) {
  char text[32];
  if (seconds < 1e-6) std::snprintf(text, sizeof text, "%.2f ns", seconds * 1e9);
  else if (seconds < 1e-3) std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  else if (seconds < 1) std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  else std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

inline int rounds_from_environment(int fallback) {
  const char* text = std::getenv("KR_BENCH_ROUNDS");
  int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}

class Compare {
 public:
  Compare(std::string name, size_t operations, int rounds = 11)
      : name_(std::move(name)), operations_(operations), rounds_(rounds_from_environment(rounds)) {}

  void ours(Work w) { ours_ = std::move(w); }
  void peer(std::string peer_name, Work w) {
    peer_name_ = std::move(peer_name);
    peer_ = std::move(w);
  }
  // The ratio ours/peer we aim to stay at or below.
  void goal(double max_ratio) { goal_ = max_ratio; }
  // Printed under the figures when the goal is missed.
  void why(std::string reason) { why_ = std::move(reason); }

  // Runs the rounds and prints one line (two when a goal is missed and a
  // reason is given). Answers the median ratio.
  double run() {
    const char* only = std::getenv("KR_BENCH_ONLY");
    if (only && name_.find(only) == std::string::npos) return 0;
    size_t warm = operations_ / 10 + 1;  // caches, lazy initialisation, page faults
    ours_(warm);
    peer_(warm);
    std::vector<double> ours_t, peer_t, ratios;
    for (int r = 0; r < rounds_; r++) {
      double o, p;
      if (r % 2 == 0) {
        o = seconds_for(ours_, operations_);
        p = seconds_for(peer_, operations_);
      } else {
        p = seconds_for(peer_, operations_);
        o = seconds_for(ours_, operations_);
      }
      ours_t.push_back(o / operations_);
      peer_t.push_back(p / operations_);
      ratios.push_back(p > 0 ? o / p : 0);
    }
    ratio_ = median_of(ratios);
    auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%-46s ours %10s | %-34s %10s | ratio %6.2f (%.2f-%.2f, %d rounds)", name_.c_str(),
                time_text(median_of(ours_t)).c_str(), peer_name_.c_str(), time_text(median_of(peer_t)).c_str(),
                ratio_, *low, *high, rounds_);
    if (goal_ > 0) std::printf("  goal <= %gx: %s", goal_, met() ? "met" : "MISSED");
    std::printf("\n");
    if (goal_ > 0 && !met() && !why_.empty()) std::printf("    why: %s\n", why_.c_str());
    std::fflush(stdout);
    return ratio_;
  }

  bool met() const { return goal_ <= 0 || ratio_ <= goal_; }
  double ratio() const { return ratio_; }

 private:
  std::string name_, peer_name_, why_;
  size_t operations_;
  int rounds_;
  Work ours_, peer_;
  double goal_ = 0, ratio_ = 0;
};

// Runs a program (looked up on PATH) to its end with standard output and
// error sent to /dev/null, as a whole process, and answers its exit status
// (-1 when it could not be started). `environment` entries NAME=VALUE are
// added to this process's environment for the child.
inline int run_process(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = ::environ; *e; e++) envp.push_back(*e);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A work function that runs the program once per operation; a failing run
// is reported once, since its time would not be the work's.
inline Work process_work(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
  return [arguments = std::move(arguments), environment = std::move(environment), reported = false](size_t n) mutable {
    for (size_t i = 0; i < n; i++) {
      int status = run_process(arguments, environment);
      if (status != 0 && !reported) {
        std::fprintf(stderr, "bench: %s ended with status %d\n", arguments[0].c_str(), status);
        reported = true;
      }
    }
  };
}

// PREFIX/bin/NAME of the tree that `cmake --install` made, PREFIX taken
// from KR_BENCH_PREFIX; empty (after saying why) when it is not there.
inline std::string installed_program(const char* name) {
  const char* prefix = std::getenv("KR_BENCH_PREFIX");
  std::string path = std::string(prefix ? prefix : "") + "/bin/" + name;
  if (!prefix || access(path.c_str(), X_OK) != 0) {
    std::printf("(skipped: no installed %s; set KR_BENCH_PREFIX to an install prefix, as scripts/bench does)\n", name);
    return "";
  }
  return path;
}

// Whether a peer program is on PATH; says so when it is not.
inline bool peer_available(const char* name) {
  if (run_process({"sh", "-c", std::string("command -v ") + name}) == 0) return true;
  std::printf("(skipped: %s is not installed; scripts/setup installs it)\n", name);
  return false;
}

// A heading line: which benchmark runs, so a log read later says what the
// lines below measured.
inline void heading(const char* what) {
  std::printf("--- %s\n", what);
  std::fflush(stdout);
}

}  // namespace kr::bench
