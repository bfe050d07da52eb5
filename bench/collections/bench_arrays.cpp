// Arrays against std::vector on the same work: appending, inserting at the
// front, indexing, identity search, and sorting against std::stable_sort
// (with the comparator calls of both counted). The array retains each
// element it stores (one message to an object with an inline count); the
// vector stores plain pointers.
#include <algorithm>
#include <vector>

#include "bench/harness.h"
#include "ondrel/Ondrel.h"
#include "ondrel/runtime/KRInlineRefCount.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

namespace {

// Distinct 8-bit strings ("item N"), owned by the benchmark.
std::vector<id> make_items(unsigned n) {
  std::vector<id> items;
  for (unsigned i = 0; i < n; i++) items.push_back(kr::retain(KRStringWithFormat(KRSTR("item %u"), i)));
  return items;
}

void bench_add(const std::vector<id> &items) {
  Compare c("array add (10^5 into an empty array)", items.size());
  c.ours([&](size_t n) {
    id a = kr::new_(KR_CLASS(KRMutableArray));
    for (size_t i = 0; i < n; i++) kr::addObject_(a, items[i]);
    kr::release(a);
  });
  c.peer("std::vector push_back", [&](size_t n) {
    std::vector<id> v;
    for (size_t i = 0; i < n; i++) v.push_back(items[i]);
    DoNotOptimize(v.data());
  });
  c.report();
}

void bench_insert_at_front(const std::vector<id> &items) {
  Compare c("array insert at 0 (10^4 elements)", 10000, 5);
  c.ours([&](size_t n) {
    id a = kr::new_(KR_CLASS(KRMutableArray));
    for (size_t i = 0; i < n; i++) kr::insertObject_atIndex_(a, items[i], 0u);
    kr::release(a);
  });
  c.peer("std::vector insert(begin)", [&](size_t n) {
    std::vector<id> v;
    for (size_t i = 0; i < n; i++) v.insert(v.begin(), items[i]);
    DoNotOptimize(v.data());
  });
  c.report();
}

void bench_index(id array, const std::vector<id> &items) {
  Compare c("array objectAtIndex: (10^5 elements)", items.size());
  c.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) DoNotOptimize(kr::objectAtIndex_(array, unsigned(i)));
  });
  c.peer("std::vector operator[]", [&](size_t n) {
    for (size_t i = 0; i < n; i++) DoNotOptimize(items[i]);
  });
  c.report();
}

// The element at index 0 of 1000: both searches start from the end.
void bench_identity_search(const std::vector<id> &items) {
  std::vector<id> thousand(items.begin(), items.begin() + 1000);
  id array = kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRArray)), thousand.data(), 1000u);
  id wanted = thousand[0];
  Compare c("array indexOfObjectIdenticalTo: (1000, worst)", 20000);
  c.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) DoNotOptimize(kr::indexOfObjectIdenticalTo_(array, wanted));
  });
  c.peer("std::find over reverse iterators", [&](size_t n) {
    for (size_t i = 0; i < n; i++) DoNotOptimize(std::find(thousand.rbegin(), thousand.rend(), wanted));
  });
  c.report();
  kr::release(array);
}

// Keys with many repeats, so stability matters; the comparator reads a
// field of the element without sending a message. Like the library's hot
// classes, the element keeps its reference count inline, so the retains of
// the sorted result do not go to the external table.
struct Keyed : KRObject {
  unsigned key;
  unsigned refs;
};
id Keyed_retain(Keyed *self, SEL) { return kr_refcount::inline_retain(self, kr_refcount::LowBits<8>{self->refs}); }
void Keyed_release(Keyed *self, SEL) { kr_refcount::inline_release(self, kr_refcount::LowBits<8>{self->refs}); }
unsigned comparator_calls = 0;
// Out of line, so the standard sort calls it as the array sort does.
__attribute__((noinline)) int by_key(id a, id b, void *) {
  comparator_calls++;
  unsigned x = static_cast<Keyed *>(a)->key, y = static_cast<Keyed *>(b)->key;
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

KR_DEFINE_CLASS(Keyed, KRObject, KR_METHOD("retain", Keyed_retain), KR_METHOD("release", Keyed_release));

namespace {

void bench_sort(unsigned count, size_t rounds_of_sorts) {
  std::vector<id> keyed;
  for (unsigned i = 0; i < count; i++) {
    auto *k = static_cast<Keyed *>(kr::new_(KR_CLASS(Keyed)));
    k->key = (i * 2654435761u) % (count / 4 + 1);
    keyed.push_back(k);
  }
  id array = kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRArray)), keyed.data(), count);
  char name[80];
  snprintf(name, sizeof name, "array sort of %u (per element)", count);
  Compare c(name, rounds_of_sorts * count, 5);
  c.ours([&](size_t n) {
    for (size_t done = 0; done < n; done += count) {
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      DoNotOptimize(kr::sortedArrayUsingFunction_context_(array, by_key, nullptr));
      kr::release(pool);
    }
  });
  c.peer("std::stable_sort of a copy", [&](size_t n) {
    for (size_t done = 0; done < n; done += count) {
      std::vector<id> v(keyed);
      std::stable_sort(v.begin(), v.end(), [](id a, id b) { return by_key(a, b, nullptr) < 0; });
      DoNotOptimize(v.data());
    }
  });
  c.report();
  comparator_calls = 0;
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  kr::sortedArrayUsingFunction_context_(array, by_key, nullptr);
  kr::release(pool);
  unsigned ours = comparator_calls;
  comparator_calls = 0;
  std::vector<id> v(keyed);
  std::stable_sort(v.begin(), v.end(), [](id a, id b) { return by_key(a, b, nullptr) < 0; });
  std::printf("    comparator calls for %u elements: ours %u, std::stable_sort %u\n", count, ours, comparator_calls);
  kr::release(array);
  for (id k : keyed) kr::release(k);
}

}  // namespace

int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  std::vector<id> items = make_items(100000);
  id array = kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRArray)), items.data(), unsigned(items.size()));
  bench_add(items);
  bench_insert_at_front(items);
  bench_index(array, items);
  bench_identity_search(items);
  bench_sort(400, 200);
  bench_sort(401, 200);
  bench_sort(100000, 2);
  kr::release(array);
  for (id i : items) kr::release(i);
  kr::release(pool);
  return 0;
}
