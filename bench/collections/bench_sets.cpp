// Sets against std::unordered_set doing the same work in the same 32-bit
// process: membership of equal string objects, adding and removing, and a
// loop over every element through an enumerator. The enumerator loops also
// count what they allocate in the zones (the set's own and the default
// one): after the first loops none may allocate again.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

namespace {

// Zones whose allocations are counted: their malloc and realloc are
// wrapped, everything else is the zone's own. The sets live in a child zone
// counted this way; the default zone is counted too, since counted-set
// enumerators and autorelease pools come from it.
struct CountingZone {
  static inline void *(*realMalloc)(KXZone *, size_t) = nullptr;
  static inline void *(*realRealloc)(KXZone *, void *, size_t) = nullptr;
  static inline unsigned long allocations = 0;
  static void *Malloc(KXZone *z, size_t n) {
    allocations++;
    return realMalloc(z, n);
  }
  static void *Realloc(KXZone *z, void *b, size_t n) {
    allocations++;
    return realRealloc(z, b, n);
  }
  static void Count(KRZone *z) {
    realMalloc = z->malloc;  // the same functions serve every zone
    realRealloc = z->realloc;
    z->malloc = Malloc;
    z->realloc = Realloc;
  }
  static KRZone *Make() {
    KRZone *z = KRCreateZone(0, 0, YES);
    Count(z);
    Count(KRDefaultMallocZone());
    return z;
  }
};

struct Words {
  std::vector<std::string> text;
  std::vector<id> objects, probes;
  explicit Words(size_t n) {
    for (size_t i = 0; i < n; i++) {
      text.push_back("element-" + std::to_string(i * 7919));
      objects.push_back(kr::retain(KRStringWithCString(text.back().c_str())));
      probes.push_back(kr::retain(KRStringWithCString(text.back().c_str())));
    }
  }
};

void Membership(const Words &w, id set, const std::unordered_set<std::string> &peer) {
  size_t n = w.text.size();
  char label[64];
  snprintf(label, sizeof label, "-member: of %zu strings (equal)", n);
  Compare c(label, 1000000);
  c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(kr::member_(set, w.probes[(i * 31) % n])); });
  c.peer("std::unordered_set<std::string>", [&](size_t k) {
    for (size_t i = 0; i < k; i++) DoNotOptimize(peer.count(w.text[(i * 31) % n]));
  });
  c.report();
}

void AddRemove(const Words &w, id set, std::unordered_set<std::string> &peer) {
  size_t n = w.text.size();
  char label[64];
  snprintf(label, sizeof label, "-removeObject:+-addObject: of %zu strings", n);
  Compare c(label, 1000000);
  c.ours([&](size_t k) {
    for (size_t i = 0; i < k; i++) {
      kr::removeObject_(set, w.objects[(i * 31) % n]);
      kr::addObject_(set, w.objects[(i * 31) % n]);
    }
  });
  c.peer("std::unordered_set<std::string>", [&](size_t k) {
    for (size_t i = 0; i < k; i++) {
      peer.erase(w.text[(i * 31) % n]);
      peer.insert(w.text[(i * 31) % n]);
    }
  });
  c.report();
}

// Each loop makes an enumerator and walks every element, inside a pool.
unsigned long EnumerationLoops(id set, int loops) {
  unsigned long before = CountingZone::allocations;
  for (int l = 0; l < loops; l++) {
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    id e = kr::objectEnumerator(set);
    while (id o = kr::nextObject(e)) DoNotOptimize(o);
    kr::release(pool);
  }
  return CountingZone::allocations - before;
}

void Enumeration(const Words &w, id set, const std::unordered_set<std::string> &peer, const char *what) {
  size_t n = w.text.size();
  unsigned long warmUp = EnumerationLoops(set, 3), after = EnumerationLoops(set, 1000);
  printf("    %s enumerator loops: %lu zone allocations in the first 3, %lu in the next 1000\n", what, warmUp, after);
  char label[64];
  snprintf(label, sizeof label, "%s enumerator loop, %zu elements", what, n);
  Compare c(label, 1000000);
  c.ours([&](size_t k) {
    while (k > 0) {
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      id e = kr::objectEnumerator(set);
      for (id o; k > 0 && (o = kr::nextObject(e)); k--) DoNotOptimize(o);
      kr::release(pool);
    }
  });
  c.peer("std::unordered_set<std::string>", [&](size_t k) {
    while (k > 0)
      for (auto it = peer.begin(); k > 0 && it != peer.end(); ++it, k--) DoNotOptimize(&*it);
  });
  c.report();
}

}  // namespace

int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  KRZone *zone = CountingZone::Make();
  for (size_t n : {1000, 100000}) {
    Words w(n);
    std::unordered_set<std::string> peer(w.text.begin(), w.text.end());
    id set = kr::initWithCapacity_(kr::allocWithZone_(KR_CLASS(KRMutableSet), zone), unsigned(n));
    id counted = kr::initWithCapacity_(kr::allocWithZone_(KR_CLASS(KRCountedSet), zone), unsigned(n));
    unsigned long before = CountingZone::allocations;
    for (id o : w.objects) {
      kr::addObject_(set, o);
      kr::addObject_(counted, o);
      kr::addObject_(counted, o);
    }
    printf("    filling both sets: %lu zone allocations\n", CountingZone::allocations - before);
    Membership(w, set, peer);
    AddRemove(w, set, peer);
    Enumeration(w, set, peer, "set");
    Enumeration(w, counted, peer, "counted set");
    kr::release(set);
    kr::release(counted);
    for (id o : w.objects) kr::release(o);
    for (id o : w.probes) kr::release(o);
  }
  kr::release(pool);
  return 0;
}
