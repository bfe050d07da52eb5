// quillset against a2ps and paps formatting the same generated text into
// PostScript, each run as a whole process of the installed program writing
// to /dev/null, so start-up, reading fonts and writing all count.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>

#include "harness.h"

namespace {

// About 2 MB of 78-column lines of words, tabs and parentheses, with a
// long line now and then, different on every run.
std::string generate_text(size_t bytes) {
  static const char *words[] = {"alpha", "beta", "(gamma)", "delta", "epsilon", "zeta",
                                "eta", "theta", "iota\\kappa", "lambda", "mu", "nu"};
  std::mt19937 gen(std::random_device{}());
  std::string text, line;
  for (size_t n = 1; text.size() < bytes; n++) {
    line.clear();
    size_t width = n % 50 == 0 ? 300 : 78;
    if (n % 7 == 0) line += '\t';
    while (line.size() < width - 12) {
      line += words[gen() % 12];
      line += gen() % 9 == 0 ? '\t' : ' ';
    }
    line.back() = '\n';
    text += line;
  }
  return text;
}

}  // namespace

int main() {
  kr::bench::heading("quillset: 2 MB of text to PostScript, whole processes");
  std::string quillset = kr::bench::installed_program("quillset");
  if (quillset.empty()) return 0;
  char dir_template[] = "/tmp/bench-quillset-XXXXXX";
  if (!mkdtemp(dir_template)) {
    perror("bench_quillset: mkdtemp");
    return 0;
  }
  const std::string dir = dir_template, input = dir + "/input.txt";
  const std::string text = generate_text(2u << 20);
  FILE *f = fopen(input.c_str(), "wb");
  if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
    perror("bench_quillset: writing the input");
    return 0;
  }
  // An empty root: no printer database or spooler of the host is read.
  auto ours = kr::bench::process_work({quillset, "-q", "-p", "-", input}, {"QUILLSET_ROOT=" + dir});
  if (kr::bench::peer_available("a2ps")) {
    kr::bench::Compare c("quillset -q -p - (one column, portrait)", 1, 7);
    c.ours(ours);
    c.peer("a2ps -q -1 -R -o -", kr::bench::process_work({"a2ps", "-q", "-1", "-R", "-o", "-", input}));
    c.run();
  }
  if (kr::bench::peer_available("paps")) {
    kr::bench::Compare c("quillset -q -p - (one column, portrait)", 1, 5);
    c.ours(ours);
    c.peer("paps", kr::bench::process_work({"paps", input}));
    c.run();
  }
  unlink(input.c_str());
  rmdir(dir.c_str());
  return 0;
}
