// Dictionaries against std::unordered_map<std::string, void *> on the words
// of /usr/share/dict/american-english (Debian's wamerican): setting every
// word, getting with the identical key object and with an equal one,
// removing, and enumerating.
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

namespace {

// Reads a word list, makes two separate string objects for each word, and times a mutable
// dictionary and a standard map on the same keys. One set of objects is stored, and the other
// serves the lookups and removals that must match by contents rather than by pointer. The filled
// pair d and m is built once and read by the get and enumerate rows, while the set and remove rows
// build their own containers on each run. Without the word list nothing is timed and the exit
// status is still 0.
const char *kWords = "/usr/share/dict/american-english";

std::vector<std::string> read_words() {
  std::vector<std::string> words;
  std::ifstream in(kWords);
  // Drops repeated words but keeps file order, so n is both the number of keys and the final size
  // of the dictionary.
  std::unordered_map<std::string, int> seen;
  for (std::string w; std::getline(in, w);)
    if (!w.empty() && seen.emplace(w, 0).second) words.push_back(w);
  return words;
}

// The string objects of the words, made twice: the keys stored and equal
// ones that are other objects.
std::vector<id> word_strings(const std::vector<std::string> &words) {
  std::vector<id> out;
  // These strings are owned by the caller, and main releases both sets at the end.
  for (const std::string &w : words) out.push_back(_KRNewStringWithCStringLength(w.data(), unsigned(w.size())));
  return out;
}

using Map = std::unordered_map<std::string, void *>;

}  // namespace

int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  std::vector<std::string> words = read_words();
  if (words.empty()) {
    std::printf("no words in %s (install wamerican)\n", kWords);
    return 0;
  }
  const size_t n = words.size();
  std::vector<id> keys = word_strings(words), equal = word_strings(words);
  id value = KRSTR("value");
  std::printf("%zu distinct words\n", n);

  Compare set("dictionary set (every word, new dictionary)", n, 5);
  // The keys are indexed without a modulo here, so k must not exceed n. The get rows wrap with i %
  // n instead.
  set.ours([&](size_t k) {
    id d = kr::new_(KR_CLASS(KRMutableDictionary));
    for (size_t i = 0; i < k; i++) kr::setObject_forKey_(d, value, keys[i]);
    kr::release(d);
  });
  set.peer("unordered_map<string, void*> emplace", [&](size_t k) {
    Map m;
    for (size_t i = 0; i < k; i++) m.emplace(words[i], value);
    DoNotOptimize(m.size());
  });
  set.report();

  id d = kr::new_(KR_CLASS(KRMutableDictionary));
  for (size_t i = 0; i < n; i++) kr::setObject_forKey_(d, value, keys[i]);
  Map m;
  for (size_t i = 0; i < n; i++) m.emplace(words[i], value);

  Compare hit("dictionary get, identical key", n);
  hit.ours([&](size_t k) {
    for (size_t i = 0; i < k; i++) DoNotOptimize(kr::objectForKey_(d, keys[i % n]));
  });
  hit.peer("unordered_map find", [&](size_t k) {
    for (size_t i = 0; i < k; i++) DoNotOptimize(m.find(words[i % n]));
  });
  hit.report();

  Compare equalHit("dictionary get, equal key", n);
  equalHit.ours([&](size_t k) {
    for (size_t i = 0; i < k; i++) DoNotOptimize(kr::objectForKey_(d, equal[i % n]));
  });
  // The standard map compares contents in either case, so this peer repeats the work of the
  // identical-key row.
  equalHit.peer("unordered_map find", [&](size_t k) {
    for (size_t i = 0; i < k; i++) DoNotOptimize(m.find(words[i % n]));
  });
  equalHit.report();

  Compare enumerate("dictionary enumerate keys", n);
  enumerate.ours([&](size_t k) {
    id inner = kr::new_(KR_CLASS(KRAutoreleasePool));
    size_t seen = 0;
    // An exhausted enumerator is replaced by a new one until k keys have been seen, and the inner
    // pool bounds the life of these enumerators.
    while (seen < k) {
      id e = kr::keyEnumerator(d);
      while (seen < k && kr::nextObject(e)) seen++;
    }
    kr::release(inner);
  });
  enumerate.peer("unordered_map iteration", [&](size_t k) {
    size_t seen = 0;
    while (seen < k)
      for (auto it = m.begin(); seen < k && it != m.end(); ++it) DoNotOptimize(it->second), seen++;
  });
  enumerate.report();

  Compare remove("dictionary remove (every word of a full one)", n, 5);
  remove.ours([&](size_t k) {
    id full = kr::new_(KR_CLASS(KRMutableDictionary));
    for (size_t i = 0; i < k; i++) kr::setObject_forKey_(full, value, keys[i]);
    // Removal goes by the equal objects, not the stored ones, so each key has to be matched by its
    // contents.
    for (size_t i = 0; i < k; i++) kr::removeObjectForKey_(full, equal[i]);
    kr::release(full);
  });
  remove.peer("unordered_map erase (with the same fill)", [&](size_t k) {
    Map full;
    for (size_t i = 0; i < k; i++) full.emplace(words[i], value);
    for (size_t i = 0; i < k; i++) full.erase(words[i]);
    DoNotOptimize(full.size());
  });
  remove.report();
  std::printf("    (remove rows include filling the table first, on both sides)\n");

  kr::release(d);
  for (id k : keys) kr::release(k);
  for (id k : equal) kr::release(k);
  kr::release(pool);
  return 0;
}
