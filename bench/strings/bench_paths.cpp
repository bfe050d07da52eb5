// Path operations against the C library and std::filesystem::path on the
// same paths: standardizing (which resolves links before each "..") against
// realpath(3), and joining and splitting paths against std::filesystem.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

namespace {

// Calls body with each index from 0 to k - 1, under a fresh pool for each 1000 calls, so
// autoreleased results stay bounded and the cost of a pool is spread thin. For k = 2500 the pools
// cover 1000, 1000 and 500 calls.
template <class F> void in_pools(size_t k, F body) {
  for (size_t i = 0; i < k;) {
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    // The inner loop advances the outer index too, which is why the outer loop has no step of its
    // own.
    for (size_t j = 0; j < 1000 && i < k; j++, i++) body(i);
    kr::release(pool);
  }
}

// A tree of 10 x 10 folders; the paths step into one folder and back out
// to a sibling, so both sides look at the file system.
std::string make_tree() {
  char pattern[] = "/tmp/kr-bench-paths-XXXXXX";
  if (!mkdtemp(pattern)) abort();
  // Resolves links in the folder's own path, so that a linked /tmp adds no extra work to the paths
  // being timed. The result is allocated by realpath and freed here.
  char *real = realpath(pattern, nullptr);
  std::string root = real;
  free(real);
  for (int i = 0; i < 10; i++) {
    std::string d = root + "/dir" + std::to_string(i);
    mkdir(d.c_str(), 0755);
    for (int j = 0; j < 10; j++) mkdir((d + "/sub" + std::to_string(j)).c_str(), 0755);
  }
  return root;
}

}  // namespace

int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  kr::bench::heading("paths: standardizing, joining and splitting");
  std::string root = make_tree();
  std::vector<std::string> paths;
  std::vector<id> strings;
  for (int i = 0; i < 1000; i++) {
    // The three digits of i choose the folders: 357 gives dir7/sub5/../sub3. That makes 1000
    // different paths, all leading to folders that exist.
    std::string p = root + "/dir" + std::to_string(i % 10) + "/sub" + std::to_string(i / 10 % 10) + "/../sub" +
                    std::to_string(i / 100);
    paths.push_back(p);
    // Kept at the same index as its C++ twin in paths, so both sides work on the same path for a
    // given i.
    strings.push_back(kr::retain(KRStringWithCString(p.c_str())));
  }

  {
    Compare c("-stringByStandardizingPath (one \"..\", 4 components)", 100000);
    c.ours([&](size_t k) { in_pools(k, [&](size_t i) { DoNotOptimize(kr::stringByStandardizingPath(strings[i % 1000])); }); });
    c.peer("realpath(3)", [&](size_t k) {
      for (size_t i = 0; i < k; i++) {
        // With a null buffer realpath allocates its result, so an allocation and a free count on
        // the peer's side.
        char *r = realpath(paths[i % 1000].c_str(), nullptr);
        DoNotOptimize(r);
        free(r);
      }
    });
    c.why("each \"..\" resolves the path before it component by component, one lstat per prefix, and every "
          "intermediate is a string object; realpath walks the path once in a fixed buffer");
    c.run();
  }
  id component = KRSTR("notes.txt");
  {
    Compare c("-stringByAppendingPathComponent:", 100000);
    c.ours([&](size_t k) {
      in_pools(k, [&](size_t i) { DoNotOptimize(kr::stringByAppendingPathComponent_(strings[i % 1000], component)); });
    });
    c.peer("std::filesystem::path operator/", [&](size_t k) {
      // The path is built from the std::string on each pass, so that parsing is part of the peer's
      // time.
      for (size_t i = 0; i < k; i++) DoNotOptimize(std::filesystem::path(paths[i % 1000]) / "notes.txt");
    });
    c.run();
  }
  {
    Compare c("-componentsSeparatedByString: of a path (8 components)", 100000);
    id slash = KRSTR("/");
    c.ours([&](size_t k) { in_pools(k, [&](size_t i) { DoNotOptimize(kr::componentsSeparatedByString_(strings[i % 1000], slash)); }); });
    c.peer("std::filesystem::path iteration", [&](size_t k) {
      for (size_t i = 0; i < k; i++) {
        std::vector<std::filesystem::path> parts;
        // The temporary path lives until the loop ends, and push_back copies each part, so the
        // parts outlast it.
        for (const auto &part : std::filesystem::path(paths[i % 1000])) parts.push_back(part);
        DoNotOptimize(parts);
      }
    });
    c.run();
  }
  for (id s : strings) kr::release(s);
  // Comes after the last run, since standardizing and realpath need the folders to exist.
  std::filesystem::remove_all(root);
  kr::release(pool);
  return 0;
}
