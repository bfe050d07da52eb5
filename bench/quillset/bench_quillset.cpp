// Formats a generated 20 MB text with `quillset -q -p -` into /dev/null and
// compares the time with `cat` of the same file, the I/O floor.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <random>
#include <vector>
#include <string>

#include "bench/harness.h"

namespace {

constexpr size_t kTextBytes = 20u << 20;

// 80-column lines of words, tabs and parentheses, with a long line now and then.
std::string generate_text() {
  static const char* words[] = {"alpha", "beta", "(gamma)", "delta", "epsilon", "zeta",
                                "eta", "theta", "iota\\kappa", "lambda", "mu", "nu"};
  std::mt19937 gen(42);
  std::string text;
  text.reserve(kTextBytes + 1024);
  std::string line;
  size_t n = 0;
  while (text.size() < kTextBytes) {
    line.clear();
    size_t width = (++n % 50 == 0) ? 300 : 80;
    if (n % 7 == 0) line += '\t';
    while (line.size() < width - 12) {
      line += words[gen() % 12];
      line += (gen() % 9 == 0) ? '\t' : ' ';
    }
    line.back() = '\n';
    text += line;
  }
  return text;
}

void run(const std::string& command) {
  int status = system(command.c_str());
  if (status != 0) fprintf(stderr, "bench: '%s' ended with status %d\n", command.c_str(), status);
}

}  // namespace

int main() {
  char dir_tmpl[] = "/tmp/bench-quillset-XXXXXX";
  std::string dir = mkdtemp(dir_tmpl);
  std::string input = dir + "/input.txt";
  std::string text = generate_text();
  FILE* f = fopen(input.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  setenv("QUILLSET_ROOT", dir.c_str(), 1);
  setenv("PSLIBDIR", QUILLSET_DATA_DIR, 1);
  setenv("PSRESOURCEPATH", QUILLSET_CATALOG_DIR, 1);
  const std::string ours = std::string(QUILLSET_EXE) + " -q -p - '" + input + "' > /dev/null";
  const std::string peer = "cat '" + input + "' > /dev/null";
  const double mb = text.size() / 1e6;

  // The harness times the runs; each work call also records its own time so
  // the medians can be given as MB/s.
  std::vector<double> ours_s, peer_s;
  auto timed = [](const std::string& cmd, std::vector<double>& into) {
    return [&cmd, &into](size_t n) {
      for (size_t i = 0; i < n; i++) {
        auto t0 = std::chrono::steady_clock::now();
        run(cmd);
        into.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
    };
  };
  kr::bench::Compare c("quillset -q -p - of 20 MB text", 1, 5);
  c.ours(timed(ours, ours_s));
  c.peer("cat of the same file (I/O floor)", timed(peer, peer_s));
  c.report();
  auto median = [](std::vector<double> v) {
    v.erase(v.begin());  // the warm-up run
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  printf("quillset %.1f MB/s, cat %.1f MB/s (medians of 5 runs over %.1f MB)\n",
         mb / median(ours_s), mb / median(peer_s), mb);
  unlink(input.c_str());
  rmdir(dir.c_str());
  return 0;
}
