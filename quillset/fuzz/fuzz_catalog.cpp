// Feeds arbitrary bytes to the resource catalog reader as a folder's PSres.upr.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quillset/src/resource_library.h"

namespace {

// Writes each input to PSres.upr in a temporary folder made once per process, then lists,
// enumerates and queries types through the resource library. Freeing the cache before the first
// listing and before the type query keeps results from earlier reads out of them.
const std::string& folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/fuzz-catalog-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

void release_pair(char** a, char** b) {
  qs::resource_hooks.release(a);
  qs::resource_hooks.release(b);
}

// Counts through priv and answers nonzero from the third visit on.
int count_visits(const char*, const char*, const char*, void* priv) {
  return ++*static_cast<int*>(priv) >= 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qs::resource_hooks.syntax_error = [](const char*) {};  // reported errors are expected here
  const std::string path = folder() + "/PSres.upr";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  const char* extra[] = {"Encoding", "FontFamily", nullptr};
  // The first input byte also picks the policy, from 0 to 2: byte 80 gives 2. Empty input uses 1.
  qs::set_resource_policy(size ? data[0] % 3 : 1, 0, extra);
  qs::free_resource_cache();
  const char* dir = folder().c_str();
  char **names, **files;
  int n = qs::list_resource_files(dir, "", "FontAFM", "Courier", &names, &files);
  // An entry may lack a name or a file, but not both.
  for (int i = 0; i < n; i++)
    if (!names[i][0] && !files[i][0]) abort();
  release_pair(names, files);
  release_pair(nullptr, nullptr);
  qs::list_resource_files(dir, "", "FontAFM", nullptr, &names, &files);
  release_pair(names, files);
  qs::list_resource_files(dir, "", "FontFamily", "Times", &names, &files);
  release_pair(names, files);
  int visits = 0;
  qs::enumerate_resource_files(dir, "", "Encoding", nullptr, count_visits, &visits);
  qs::free_resource_cache();
  char** types;
  qs::list_resource_types(dir, "", &types);
  qs::resource_hooks.release(types);
  return 0;
}
