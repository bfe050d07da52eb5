// The object core against its C++ peers: message sends, reference counting,
// autorelease pools and protected regions.
#include <setjmp.h>

#include <memory>
#include <vector>

#include "bench/harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

// Times runtime primitives against plain C++ work of the same shape: a cached message send against
// a virtual call, reference counting against shared_ptr and a bare counter, a filled and released
// pool against a vector, and a protected region against setjmp. The blocks in main build their
// objects, pass both sides to Compare as lambdas taking an operation count, print the report and
// then drop what they created. One outer pool stays in place for the whole run.
struct BValue : KRObject {
  int value;
};
static int BValue_value(BValue *self, SEL) { return self->value; }
KR_DEFINE_CLASS(BValue, KRObject, KR_METHOD("value", BValue_value));
KR_MESSAGE(int, value);

struct VirtualBase {
  virtual ~VirtualBase() = default;
  virtual int value() const = 0;
};
struct VirtualValue : VirtualBase {
  int v = 1;
  int value() const override { return v; }
};

struct Intrusive {
  unsigned refs = 0;
};
// Kept out of line so that the increment costs a real call; inlined, the pair could cancel out and
// the loop would vanish.
__attribute__((noinline)) void intrusive_retain(Intrusive *p) { p->refs++; }
__attribute__((noinline)) void intrusive_release(Intrusive *p) { p->refs--; }

// One region (or one setjmp) per call, so both sides pay the same call.
__attribute__((noinline)) int region_once(int *x) {
  KR_DURING
    DoNotOptimize(*x);
  KR_HANDLER
    return 1;
  KR_ENDHANDLER
  return 0;
}
__attribute__((noinline)) int setjmp_once(int *x) {
  jmp_buf b;
  if (setjmp(b) != 0) return 1;
  DoNotOptimize(*x);
  // Makes the compiler treat the filled buffer as used, so the work of saving the registers stays
  // in the measurement.
  DoNotOptimize(b);
  return 0;
}

int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  const size_t n = 10000000;

  {
    auto *obj = static_cast<BValue *>(kr::new_(objc_getClass("BValue")));
    obj->value = 1;
    id receiver = obj;
    VirtualBase *peer = new VirtualValue;
    DoNotOptimize(peer);
    value(receiver);  // fill the cache
    Compare c("message send through the cache", n);
    c.ours([&](size_t k) {
      int sum = 0;
      for (size_t i = 0; i < k; i++) {
        DoNotOptimize(receiver);
        sum += value(receiver);
      }
      DoNotOptimize(sum);
    });
    c.peer("C++ virtual call", [&](size_t k) {
      int sum = 0;
      for (size_t i = 0; i < k; i++) {
        // Hides the pointer from the optimiser; otherwise the call could be resolved to
        // VirtualValue at compile time or lifted out of the loop.
        DoNotOptimize(peer);
        sum += peer->value();
      }
      DoNotOptimize(sum);
    });
    c.report();
    delete peer;
    kr::release(obj);
  }

  for (unsigned base : {0u, 2u}) {
    id obj = kr::new_(KR_CLASS(KRObject));
    // The new object already has one reference, so base 2 makes the loop move the extra count 2 ->
    // 3 -> 2, and base 0 moves it 0 -> 1 -> 0.
    for (unsigned i = 0; i < base; i++) kr::retain(obj);
    auto shared = std::make_shared<int>(1);
    // These two copies hold the shared count at 3 for both values of base, so the timed copy moves
    // it 3 -> 4 -> 3.
    std::shared_ptr<int> keep[2] = {shared, shared};
    Intrusive counted;
    counted.refs = base;
    auto ours = [&](size_t k) {
      for (size_t i = 0; i < k; i++) {
        kr::retain(obj);
        kr::release(obj);
      }
    };
    std::string name = base ? "retain/release at extra count 2<->3" : "retain/release at extra count 0<->1";
    Compare a(name, n / 4);
    a.ours(ours);
    a.peer("std::shared_ptr copy", [&](size_t k) {
      for (size_t i = 0; i < k; i++) {
        std::shared_ptr<int> copy = shared;
        DoNotOptimize(copy);
      }
    });
    a.report();
    Compare b(name, n / 4);
    b.ours(ours);
    b.peer("intrusive counter", [&](size_t k) {
      for (size_t i = 0; i < k; i++) {
        intrusive_retain(&counted);
        intrusive_release(&counted);
      }
    });
    b.report();
    for (unsigned i = 0; i < base; i++) kr::release(obj);
    kr::release(obj);
  }

  {
    const size_t per_pool = 1000;
    std::vector<id> objects;
    for (size_t i = 0; i < per_pool; i++) objects.push_back(kr::new_(KR_CLASS(KRObject)));
    // Each peer is its own heap block, as each of our objects is: packed in
    // one array they would share cache lines ours cannot.
    std::vector<std::unique_ptr<Intrusive>> peers;
    for (size_t i = 0; i < per_pool; i++) peers.push_back(std::make_unique<Intrusive>());
    Compare c("push pool, autorelease 1000, pop (per object)", 2000000);
    c.ours([&](size_t k) {
      // Advances a whole pool at a time, so a count that is no multiple of 1000 rounds up: the
      // warm-up call asks for 200001 and does 201 pools.
      for (size_t done = 0; done < k; done += per_pool) {
        id p = kr::new_(KR_CLASS(KRAutoreleasePool));
        // The retain pays for the release the pool makes later, so the objects come back to one
        // reference and serve the next pass.
        for (id o : objects) kr::autorelease(kr::retain(o));
        kr::release(p);
      }
    });
    c.peer("std::vector<void*> append + release loop", [&](size_t k) {
      for (size_t done = 0; done < k; done += per_pool) {
        // Starts empty on each pass, so growing the array is timed; the pool side also regrows its
        // array, since a pool frees it when deallocated.
        std::vector<void *> held;
        for (auto &o : peers) {
          intrusive_retain(o.get());
          held.push_back(o.get());
        }
        for (void *o : held) intrusive_release(static_cast<Intrusive *>(o));
        DoNotOptimize(held.data());
      }
    });
    c.report();
    for (id o : objects) kr::release(o);
  }

  {
    Compare c("protected region entered and left, no raise", n);
    int x = 0;
    c.ours([&](size_t k) {
      // With no raise the call returns 0, so x stays 0; adding to it keeps the result in use.
      for (size_t i = 0; i < k; i++) x += region_once(&x);
    });
    c.peer("setjmp call", [&](size_t k) {
      for (size_t i = 0; i < k; i++) x += setjmp_once(&x);
    });
    c.report();
  }
  kr::release(pool);
  return 0;
}
