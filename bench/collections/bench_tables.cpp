// Hash and map tables against the standard library's unordered containers
// doing the same work in the same 32-bit process: insertion, hits, misses,
// removal and enumeration of 32-bit keys (std::unordered_set<uint32_t>),
// string keys (std::unordered_set<std::string>), and a map of 32-bit keys
// and values (std::unordered_map<uint32_t, uint32_t>), including
// remove/insert churn at 70% load and a miss in a map whose keys fill every
// slot.
#include <stdint.h>
#include <stdio.h>

#include <fstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

namespace {

// Runs the library's hash and map tables and the standard containers through the same key
// sequences, one operation per comparison. Integer keys travel in the pointer itself, without
// allocation, while string keys are objects that the benchmark retains and releases after the
// table is freed. Within a size, the insert row builds fresh tables, and the later rows share one
// filled pair, so a row that changes it has to leave the same keys behind. The last two functions
// set up special loads: steady churn at a fixed fill, and a map with no empty slot.
void *P(uint32_t v) { return reinterpret_cast<void *>(uintptr_t(v)); }

// Distinct, well-spread keys: odd multiples of a large odd constant are a
// permutation of the 32-bit values. Misses use the even ones.
std::vector<uint32_t> KeysPresent(size_t n) {
  std::vector<uint32_t> keys(n);
  // The product wraps modulo 2^32: i = 0 gives 2654435761 and i = 1 gives 3668339987. An odd
  // number times an odd number stays odd, so no key is 0, which the enumeration loop would take
  // for the end of the table.
  for (size_t i = 0; i < n; i++) keys[i] = uint32_t(2 * i + 1) * 2654435761u;
  return keys;
}
std::vector<uint32_t> KeysAbsent(size_t n) {
  std::vector<uint32_t> keys(n);
  // Even multipliers give even keys, the first being 1013904226, so none can equal a present key,
  // all of which are odd.
  for (size_t i = 0; i < n; i++) keys[i] = uint32_t(2 * i + 2) * 2654435761u;
  return keys;
}

// The same keys in an order unrelated to the order of insertion, so that
// neither side walks its memory in the order it was filled.
template <class T> std::vector<T> Shuffled(std::vector<T> v) {
  // A fixed seed gives the same order on every run. It must not be 0, because the xorshift steps
  // below would then yield 0 forever.
  uint32_t x = 2463534242u;
  for (size_t i = v.size(); i > 1; i--) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // Swaps the last open position with one from 0 to i - 1, so the result is a permutation with
    // no key lost or repeated. The vector was passed by value, so the caller's order is untouched.
    std::swap(v[i - 1], v[x % i]);
  }
  return v;
}

int RoundsFor(size_t n) { return n >= 1000000 ? 3 : 7; }
// Small tables are probed many times over: 1,000 keys get 1,000,000 operations, 1,000 for each
// key. From 100,000 keys up, one pass is enough.
size_t OpsFor(size_t n) { return n < 100000 ? 1000000 : n; }

void IntegerHashTable(size_t n) {
  std::vector<uint32_t> keys = KeysPresent(n), absent = KeysAbsent(n), probes = Shuffled(keys);
  char label[64];
  {
    snprintf(label, sizeof label, "hash table insert %zu ints", n);
    // The operation count is n and not OpsFor(n), so that one run fills one table with n distinct
    // keys instead of inserting them again.
    Compare c(label, n, RoundsFor(n));
    c.ours([&](size_t k) {
      // The table starts with capacity 0, so the row includes its growth as well as its creation
      // and freeing. The peer's set likewise starts empty and is destroyed inside the timed work.
      KRHashTable *t = KRCreateHashTable(KRIntHashCallBacks, 0);
      for (size_t i = 0; i < k; i++) KRHashInsert(t, P(keys[i % n]));
      KRFreeHashTable(t);
    });
    c.peer("std::unordered_set<uint32_t>", [&](size_t k) {
      std::unordered_set<uint32_t> s;
      for (size_t i = 0; i < k; i++) s.insert(keys[i % n]);
    });
    c.report();
  }
  // Filled once for the four rows that follow.
  KRHashTable *t = KRCreateHashTable(KRIntHashCallBacks, 0);
  std::unordered_set<uint32_t> s;
  for (uint32_t k : keys) {
    KRHashInsert(t, P(k));
    s.insert(k);
  }
  size_t ops = OpsFor(n);
  {
    snprintf(label, sizeof label, "hash table hit %zu ints", n);
    Compare c(label, ops, RoundsFor(n));
    c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(KRHashGet(t, P(probes[i % n]))); });
    c.peer("std::unordered_set<uint32_t>", [&](size_t k) {
      for (size_t i = 0; i < k; i++) DoNotOptimize(s.find(probes[i % n]) != s.end());
    });
    c.report();
  }
  {
    snprintf(label, sizeof label, "hash table miss %zu ints", n);
    Compare c(label, ops, RoundsFor(n));
    c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(KRHashGet(t, P(absent[i % n]))); });
    c.peer("std::unordered_set<uint32_t>", [&](size_t k) {
      for (size_t i = 0; i < k; i++) DoNotOptimize(s.find(absent[i % n]) != s.end());
    });
    c.report();
  }
  {
    snprintf(label, sizeof label, "hash table remove+reinsert %zu ints", n);
    Compare c(label, ops, RoundsFor(n));
    c.ours([&](size_t k) {
      for (size_t i = 0; i < k; i++) {
        // Each key goes back in directly after its removal, so the table holds the same n keys
        // after every step and the enumerate row still finds them all.
        KRHashRemove(t, P(keys[i % n]));
        KRHashInsert(t, P(keys[i % n]));
      }
    });
    c.peer("std::unordered_set<uint32_t>", [&](size_t k) {
      for (size_t i = 0; i < k; i++) {
        s.erase(keys[i % n]);
        s.insert(keys[i % n]);
      }
    });
    c.report();
  }
  {
    snprintf(label, sizeof label, "hash table enumerate %zu ints", n);
    Compare c(label, ops, RoundsFor(n));
    c.ours([&](size_t k) {
      while (k > 0) {
        KRHashEnumerator e = KREnumerateHashTable(t);
        for (void *item; k > 0 && (item = KRNextHashEnumeratorItem(&e)); k--) DoNotOptimize(item);
        // If k runs out partway, the rest of the table is walked uncounted, so the enumerator is
        // taken to its end. With 1,000 keys and k = 1,500, the second pass counts 500 items and
        // walks 500 more.
        while (KRNextHashEnumeratorItem(&e)) {
        }
      }
    });
    c.peer("std::unordered_set<uint32_t>", [&](size_t k) {
      while (k > 0)
        for (auto it = s.begin(); k > 0 && it != s.end(); ++it, k--) DoNotOptimize(*it);
    });
    c.report();
  }
  KRFreeHashTable(t);
}

std::vector<std::string> Words(size_t n) {
  std::vector<std::string> words;
  std::ifstream in("/usr/share/dict/american-english");
  std::string line;
  std::unordered_set<std::string> seen;
  // A missing or short file just ends this loop early, and the next one makes up the difference
  // with word0, word1 and so on, skipping any already seen. The result has exactly n distinct
  // strings, which the caller's indexing relies on.
  while (words.size() < n && std::getline(in, line))
    if (seen.insert(line).second) words.push_back(line);
  for (size_t i = 0; words.size() < n; i++)
    if (seen.insert("word" + std::to_string(i)).second) words.push_back("word" + std::to_string(i));
  return words;
}

void StringHashTable(size_t n) {
  std::vector<std::string> words = Words(n);
  std::vector<id> objects, probes, absent;
  for (const std::string &w : words) {
    objects.push_back(kr::retain(KRStringWithCString(w.c_str())));
    probes.push_back(kr::retain(KRStringWithCString(w.c_str())));  // equal, not identical
    // The suffix makes these lookups miss, as long as no word in the list is another word followed
    // by '#'.
    absent.push_back(kr::retain(KRStringWithCString((w + "#").c_str())));
  }
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; i++) order[i] = i;
  // Indexes are shuffled rather than strings, so the objects and the standard strings are probed
  // in one and the same order.
  order = Shuffled(order);
  std::vector<id> shuffledProbes;
  std::vector<std::string> shuffledWords;
  for (size_t i : order) {
    shuffledProbes.push_back(probes[i]);
    shuffledWords.push_back(words[i]);
  }
  // Built ahead of time so that joining the strings is not part of the timed miss.
  std::vector<std::string> absentWords;
  for (const std::string &w : words) absentWords.push_back(w + "#");
  char label[64];
  {
    snprintf(label, sizeof label, "hash table insert %zu strings", n);
    Compare c(label, n, RoundsFor(n));
    c.ours([&](size_t k) {
      KRHashTable *t = KRCreateHashTable(KRObjectHashCallBacks, 0);
      for (size_t i = 0; i < k; i++) KRHashInsert(t, objects[i % n]);
      KRFreeHashTable(t);
    });
    c.peer("std::unordered_set<std::string>", [&](size_t k) {
      std::unordered_set<std::string> s;
      for (size_t i = 0; i < k; i++) s.insert(words[i % n]);
    });
    c.report();
  }
  KRHashTable *t = KRCreateHashTable(KRObjectHashCallBacks, 0);
  std::unordered_set<std::string> s;
  for (size_t i = 0; i < n; i++) {
    KRHashInsert(t, objects[i]);
    s.insert(words[i]);
  }
  size_t ops = OpsFor(n);
  {
    snprintf(label, sizeof label, "hash table hit (equal) %zu strings", n);
    Compare c(label, ops, RoundsFor(n));
    // The probes are different objects from the stored ones, so a hit can't be settled by
    // comparing pointers.
    c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(KRHashGet(t, shuffledProbes[i % n])); });
    c.peer("std::unordered_set<std::string>", [&](size_t k) {
      for (size_t i = 0; i < k; i++) DoNotOptimize(s.find(shuffledWords[i % n]) != s.end());
    });
    c.report();
  }
  {
    snprintf(label, sizeof label, "hash table miss %zu strings", n);
    Compare c(label, ops, RoundsFor(n));
    c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(KRHashGet(t, absent[i % n])); });
    c.peer("std::unordered_set<std::string>", [&](size_t k) {
      for (size_t i = 0; i < k; i++) DoNotOptimize(s.find(absentWords[i % n]) != s.end());
    });
    c.report();
  }
  // The table goes first, while the objects it points to are still held by the benchmark.
  KRFreeHashTable(t);
  for (std::vector<id> *v : {&objects, &probes, &absent})
    for (id o : *v) kr::release(o);
}

void IntegerMapTable(size_t n) {
  std::vector<uint32_t> keys = KeysPresent(n), absent = KeysAbsent(n), probes = Shuffled(keys);
  char label[64];
  {
    snprintf(label, sizeof label, "map table insert %zu ints", n);
    Compare c(label, n, RoundsFor(n));
    c.ours([&](size_t k) {
      KRMapTable *m = KRCreateMapTable(KRIntMapKeyCallBacks, KRIntMapValueCallBacks, 0);
      // The value is the key's index, so the first key maps to 0, which is stored as a null
      // pointer.
      for (size_t i = 0; i < k; i++) KRMapInsert(m, P(keys[i % n]), P(uint32_t(i)));
      KRFreeMapTable(m);
    });
    c.peer("std::unordered_map<uint32_t,uint32_t>", [&](size_t k) {
      std::unordered_map<uint32_t, uint32_t> m;
      for (size_t i = 0; i < k; i++) m[keys[i % n]] = uint32_t(i);
    });
    c.report();
  }
  // Shared by the hit, miss and enumerate rows, none of which changes it. Removal is measured
  // separately in the churn function.
  KRMapTable *m = KRCreateMapTable(KRIntMapKeyCallBacks, KRIntMapValueCallBacks, 0);
  std::unordered_map<uint32_t, uint32_t> peer;
  for (size_t i = 0; i < n; i++) {
    KRMapInsert(m, P(keys[i]), P(uint32_t(i)));
    peer[keys[i]] = uint32_t(i);
  }
  size_t ops = OpsFor(n);
  {
    snprintf(label, sizeof label, "map table hit %zu ints", n);
    Compare c(label, ops, RoundsFor(n));
    c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(KRMapGet(m, P(probes[i % n]))); });
    c.peer("std::unordered_map<uint32_t,uint32_t>", [&](size_t k) {
      for (size_t i = 0; i < k; i++) DoNotOptimize(peer.find(probes[i % n]));
    });
    c.report();
  }
  {
    snprintf(label, sizeof label, "map table miss %zu ints", n);
    Compare c(label, ops, RoundsFor(n));
    c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(KRMapGet(m, P(absent[i % n]))); });
    c.peer("std::unordered_map<uint32_t,uint32_t>", [&](size_t k) {
      for (size_t i = 0; i < k; i++) DoNotOptimize(peer.find(absent[i % n]));
    });
    c.report();
  }
  {
    snprintf(label, sizeof label, "map table enumerate %zu ints", n);
    Compare c(label, ops, RoundsFor(n));
    c.ours([&](size_t k) {
      while (k > 0) {
        KRMapEnumerator e = KREnumerateMapTable(m);
        void *key, *value;
        // The loop tests the returned flag and not the value, so the pair whose value is 0 doesn't
        // end it early.
        for (; k > 0 && KRNextMapEnumeratorPair(&e, &key, &value); k--) DoNotOptimize(value);
      }
    });
    c.peer("std::unordered_map<uint32_t,uint32_t>", [&](size_t k) {
      while (k > 0)
        for (auto it = peer.begin(); k > 0 && it != peer.end(); ++it, k--) DoNotOptimize(it->second);
    });
    c.report();
  }
  KRFreeMapTable(m);
}

// A table of 2^k - 1 slots kept at 70% load: each step removes a present key
// and inserts an absent one.
void MapChurnAt70Percent(unsigned slotsLog2) {
  // For slotsLog2 = 14 this gives 16383 slots and n = 11468, since 11468.1 is cut to a whole
  // number.
  unsigned slots = (1u << slotsLog2) - 1, n = unsigned(slots * 0.7);
  // Twice as many keys as the map holds: the first n start out present and the other n absent.
  std::vector<uint32_t> pool = KeysPresent(2 * n);
  // The capacity asked for is just over half the slots, 8192 for 16383. The line printed at the
  // end shows the slot count the table really has.
  KRMapTable *m = KRCreateMapTable(KRIntMapKeyCallBacks, KRIntMapValueCallBacks, slots / 2 + 1);
  std::unordered_map<uint32_t, uint32_t> peer;
  peer.reserve(n);
  for (unsigned i = 0; i < n; i++) {
    KRMapInsert(m, P(pool[i]), P(i));
    peer[pool[i]] = i;
  }
  // Step j removes pool[j mod 2n] and inserts pool[(j + n) mod 2n].
  size_t ours_step = 0, peer_step = 0, size = 2 * size_t(n);
  char label[64];
  snprintf(label, sizeof label, "map table churn at 70%% of %u slots", slots);
  Compare c(label, 1000000);
  c.ours([&](size_t k) {
    // The step counter lives outside the lambda, so each round resumes where the last one stopped;
    // starting again at 0 could remove keys already gone. With n = 11468, step 0 swaps pool[0] for
    // pool[11468], and step 11468 swaps them back.
    for (size_t i = 0; i < k; i++, ours_step++) {
      KRMapRemove(m, P(pool[ours_step % size]));
      KRMapInsert(m, P(pool[(ours_step + n) % size]), P(1));
    }
  });
  c.peer("std::unordered_map<uint32_t,uint32_t>", [&](size_t k) {
    // The peer keeps its own counter, because the two sides advance through the pool
    // independently.
    for (size_t i = 0; i < k; i++, peer_step++) {
      peer.erase(pool[peer_step % size]);
      peer[pool[(peer_step + n) % size]] = 1;
    }
  });
  c.report();
  // Every step removes one key and adds one, so the pair count should still be n. A slot count
  // other than the one in the label would mean the load was not 70%.
  printf("    (after the churn: %u pairs in %u slots)\n", KRCountMapTable(m), _KRMapTableSlotCount(m));
  KRFreeMapTable(m);
}

// Insertions at empty home slots never grow a map table, so its keys can
// fill every slot; a miss then walks all of them.
void MissInAFullMap(unsigned slotsLog2) {
  unsigned slots = (1u << slotsLog2) - 1;
  KRMapTable *m = KRCreateMapTable(KRIntMapKeyCallBacks, KRIntMapValueCallBacks, slots / 2 + 1);
  // Stays empty and is only asked which slot a key would start in. It has to be created with the
  // same capacity as the map for the answers to apply there.
  KRHashTable *homes = KRCreateHashTable(KRIntHashCallBacks, slots / 2 + 1);  // the same slot choice
  std::vector<bool> taken(slots);
  // Filled with consecutive values starting one past the last key inserted, so none of them can be
  // in the map.
  std::vector<uint32_t> absent;
  std::unordered_map<uint32_t, uint32_t> peer;
  uint32_t v = 1;
  for (; KRCountMapTable(m) < slots; v++) {
    unsigned h = _KRHashTableBucketOf(homes, P(v));
    // A key whose home slot is taken is passed over, since inserting it could make the map grow.
    // The loop therefore runs until some value has been found for every slot.
    if (taken[h]) continue;
    taken[h] = true;
    KRMapInsert(m, P(v), P(v));
    peer[v] = v;
  }
  while (absent.size() < 1000) absent.push_back(v++);
  char label[64];
  snprintf(label, sizeof label, "map table miss, every one of %u slots full", slots);
  // Far fewer operations than in the other rows, because each miss visits every slot: 20,000
  // misses over 16,383 slots come to 327,660,000 visits.
  Compare c(label, 20000);
  c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(KRMapGet(m, P(absent[i % absent.size()]))); });
  c.peer("std::unordered_map<uint32_t,uint32_t>", [&](size_t k) {
    for (size_t i = 0; i < k; i++) DoNotOptimize(peer.find(absent[i % absent.size()]));
  });
  c.report();
  KRFreeHashTable(homes);
  KRFreeMapTable(m);
}

}  // namespace

int main() {
  // Catches the autoreleased strings made while the tables are set up, which stay until the end of
  // the program.
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  for (size_t n : {1000, 10000, 100000, 1000000}) IntegerHashTable(n);
  for (size_t n : {1000, 10000, 100000}) StringHashTable(n);
  for (size_t n : {1000, 10000, 100000, 1000000}) IntegerMapTable(n);
  MapChurnAt70Percent(14);
  MapChurnAt70Percent(20);
  MissInAFullMap(10);
  MissInAFullMap(14);
  kr::release(pool);
  return 0;
}
