// Invocations and forwarding against a direct message send and against
// std::function as the C++ form of a deferred call.
#include <unistd.h>

#include <functional>
#include <vector>

#include "bench/harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

// Times one small method reached directly, through a prepared invocation, through a forwarding
// proxy and through a std::function. A message to the proxy first asks it for a signature, then
// arrives at its forwarding method as an invocation, which is sent on to the adder. The adder is
// created in main and shared by the first three comparisons, so it has to outlive the proxy that
// points at it. The last comparison needs no receiver and measures only the making of signatures
// from type strings.
struct BAdder : KRObject {
  int total;
};
static int BAdder_add(BAdder *self, SEL, int n, double scale) { return self->total += int(n * scale); }
KR_DEFINE_CLASS(BAdder, KRObject, KR_METHOD("add:scale:", BAdder_add));
KR_MESSAGE(int, add_scale_, int, double);

// The target is not retained: compare_forwarding stores the pointer directly, and main keeps the
// adder alive until after the proxy is released.
struct BStandIn : KRProxy {
  id target;
};
// The proxy has no add:scale: of its own, so the types needed to build the invocation have to come
// from the target.
static id BStandIn_methodSignatureForSelector(BStandIn *self, SEL, SEL sel) {
  return kr::methodSignatureForSelector_(self->target, sel);
}
static void BStandIn_forwardInvocation(BStandIn *self, SEL, id inv) { kr::invokeWithTarget_(inv, self->target); }
KR_DEFINE_CLASS(BStandIn, KRProxy,
    KR_METHOD("methodSignatureForSelector:", BStandIn_methodSignatureForSelector),
    KR_METHOD("forwardInvocation:", BStandIn_forwardInvocation));

namespace {

// The direct send every comparison is measured against.
void send_directly(id adder, size_t k) {
  int sum = 0;
  for (size_t i = 0; i < k; i++) {
    // Hides the receiver from the optimizer on each pass, so the loop can't be simplified around a
    // known object.
    DoNotOptimize(adder);
    sum += add_scale_(adder, 1, 1.0);
  }
  DoNotOptimize(sum);
}

void compare_invoke(id adder) {
  SEL sel = sel_registerName("add:scale:");
  id inv = kr::retain(
      kr::invocationWithMethodSignature_(KR_CLASS(KRInvocation), kr::methodSignatureForSelector_(adder, sel)));
  // A signature describes types only, so the selector has to be set before the invocation can be
  // sent.
  kr::setSelector_(inv, sel);
  int n = 1;
  double scale = 1.0;
  // Indexes 0 and 1 are the receiver and the selector, so n goes to 2 and scale to 3, each passed
  // by address.
  kr::setArgumentAtIndex_to_(inv, 2, &n);
  kr::setArgumentAtIndex_to_(inv, 3, &scale);
  Compare c("-invokeWithTarget: of a prepared invocation", 2000000);
  c.ours([&](size_t k) {
    for (size_t i = 0; i < k; i++) kr::invokeWithTarget_(inv, adder);
  });
  c.peer("the same message sent directly", [&](size_t k) { send_directly(adder, k); });
  c.why("an invocation looks the method up, sends through the frame invoker inside a protected region and "
        "stores the result by kind");
  c.run();
  kr::release(inv);
}

void compare_build(id adder) {
  // Made once outside the loop, so the row measures building the invocation and not reading the
  // type string.
  id sig = kr::retain(kr::methodSignatureForSelector_(adder, sel_registerName("add:scale:")));
  Compare c("building an invocation from a signature", 500000);
  c.ours([&](size_t k) {
    for (size_t i = 0; i < k; i++) {
      id inv = kr::initWithMethodSignature_(kr::alloc(KR_CLASS(KRInvocation)), sig);
      DoNotOptimize(inv);
      kr::release(inv);
    }
  });
  c.peer("the message sent directly", [&](size_t k) { send_directly(adder, k); });
  c.why("two zone allocations (object and frame) and their release against one call");
  c.run();
  kr::release(sig);
}

void compare_forwarding(id adder) {
  BStandIn *proxy = static_cast<BStandIn *>(kr::alloc(KR_CLASS(BStandIn)));
  proxy->target = adder;
  id stand_in = proxy;
  // One forward before timing keeps first-use work out of the figures.
  add_scale_(stand_in, 1, 1.0);
  std::function<int(int, double)> deferred = [adder](int n, double scale) { return add_scale_(adder, n, scale); };
  DoNotOptimize(deferred);
  Compare direct("a message forwarded through a proxy", 200000);
  auto through_proxy = [&](size_t k) {
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    int sum = 0;
    for (size_t i = 0; i < k; i++) {
      sum += add_scale_(stand_in, 1, 1.0);
      if ((i & 1023) == 1023) {  // each forward autoreleases a signature and an invocation
        // The pool is replaced at i = 1023, 2047 and so on, so the objects of at most 1024
        // forwards wait at once. The release after the loop takes the remainder.
        kr::release(pool);
        pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      }
    }
    kr::release(pool);
    DoNotOptimize(sum);
  };
  direct.ours(through_proxy);
  direct.peer("the message sent directly", [&](size_t k) { send_directly(adder, k); });
  direct.why("a forward makes a signature from the type string and an invocation for every message");
  direct.run();
  // The same proxy loop is timed a second time, now against a deferred call.
  Compare function("a message forwarded through a proxy", 200000);
  function.ours(through_proxy);
  function.peer("std::function call of the same send", [&](size_t k) {
    int sum = 0;
    for (size_t i = 0; i < k; i++) sum += deferred(1, 1.0);
    DoNotOptimize(sum);
  });
  function.run();
  kr::release(proxy);
}

void compare_signatures() {
  std::vector<const char *> types;
  objc_realizeClasses();
  // The loop over cls runs once, or not at all for a name with no class. Visiting isa as well adds
  // the class methods, and methods without an invoker are left out.
  for (const char *name : {"KRObject", "KRString", "KRArray", "KRMutableArray", "KRDictionary", "KRData",
                           "KRMutableData", "KRInvocation", "KRMethodSignature", "KRProxy", "KRAutoreleasePool",
                           "KRException", "KRNumber", "KRValue"})
    for (Class cls = objc_getClass(name); cls; cls = nullptr)
      for (Class c : {cls, cls->isa})
        for (objc_method_list *list = c->methods; list; list = list->method_next)
          for (int i = 0; i < list->method_count; i++)
            if (list->method_list[i].method_invoker) types.push_back(list->method_list[i].method_types);
  printf("signatures of %zu registered methods\n", types.size());
  Compare c("signature from a registered method's type string", types.size() * 20);
  c.ours([&](size_t k) {
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    for (size_t i = 0; i < k; i++)
      DoNotOptimize(kr::signatureWithObjCTypes_(KR_CLASS(KRMethodSignature), types[i % types.size()]));
    kr::release(pool);
  });
  c.peer("the runtime's argument count of the same string", [&](size_t k) {
    unsigned sum = 0;
    for (size_t i = 0; i < k; i++) {
      // Only the type string is filled in, since the argument count is worked out from that alone.
      objc_method m = {nullptr, const_cast<char *>(types[i % types.size()]), nullptr, nullptr};
      sum += method_getNumberOfArguments(&m);
    }
    DoNotOptimize(sum);
  });
  c.why("a signature checks every type, interns the string and sizes each argument");
  c.run();
}

}  // namespace

int main() {
  kr::bench::heading("invocations and forwarding");
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  id adder = kr::new_(KR_CLASS(BAdder));
  add_scale_(adder, 1, 1.0);
  compare_invoke(adder);
  compare_build(adder);
  compare_forwarding(adder);
  compare_signatures();
  kr::release(adder);
  kr::release(pool);
  return 0;
}
