// The object core against its C++ peers: message sends, reference counting,
// autorelease pools and protected regions.
#include <setjmp.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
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

// Outside the anonymous namespace: with every override visible the compiler
// would prove the only target and call it directly.
struct VirtualBase {
  virtual ~VirtualBase() = default;
  virtual int value() const = 0;
};
struct VirtualValue : VirtualBase {
  int v = 1;
  int value() const override { return v; }
};

namespace {

// The peer of a plain object: one heap block of the same size, one word.
struct PlainBlock {
  void *word;
};

// Objects are cycled through so that neither side keeps answering from one
// cache line; the count is a run-time value.
size_t object_count() { return 1000 + size_t(getpid() % 2); }

void compare_message_send() {
  auto *obj = static_cast<BValue *>(kr::new_(objc_getClass("BValue")));
  obj->value = 1;
  id receiver = obj;
  VirtualBase *peer = new VirtualValue;
  DoNotOptimize(peer);
  value(receiver);  // fill the cache
  Compare c("message send through the cache", 10000000);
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
      DoNotOptimize(peer);
      sum += peer->value();
    }
    DoNotOptimize(sum);
  });
  c.run();
  delete peer;
  kr::release(obj);
}

// -retain then -release of each of a thousand objects that already hold
// `extra` extra counts, against copying (and dropping) a shared_ptr.
void compare_retain_release(const char *name, std::vector<id> objects, unsigned extra, const char *why) {
  for (id o : objects)
    for (unsigned i = 0; i < extra; i++) kr::retain(o);
  std::vector<std::shared_ptr<PlainBlock>> shared;
  for (size_t i = 0; i < objects.size(); i++) shared.push_back(std::make_shared<PlainBlock>());
  Compare c(name, 4000000);
  c.ours([&](size_t k) {
    for (size_t i = 0, j = 0; i < k; i++, j = j + 1 == objects.size() ? 0 : j + 1) {
      id o = objects[j];
      kr::retain(o);
      kr::release(o);
    }
  });
  c.peer("std::shared_ptr copy", [&](size_t k) {
    for (size_t i = 0, j = 0; i < k; i++, j = j + 1 == shared.size() ? 0 : j + 1) {
      std::shared_ptr<PlainBlock> copy = shared[j];
      DoNotOptimize(copy);
    }
  });
  c.goal(2);
  c.why(why);
  c.run();
  for (id o : objects)
    for (unsigned i = 0; i < extra; i++) kr::release(o);
  for (id o : objects) kr::release(o);
}

void compare_retain_release() {
  const char *plain_why =
      "a plain object keeps no count of its own: every -retain and -release is a message send plus a "
      "look-up in the process-wide count table (set for 1, map for 2 or more), as the object model fixes; "
      "the shared_ptr peer changes a counter it holds the address of";
  auto plain = [] {
    std::vector<id> v;
    for (size_t i = 0; i < object_count(); i++) v.push_back(kr::new_(KR_CLASS(KRObject)));
    return v;
  };
  compare_retain_release("retain/release, plain object, extra count 0<->1", plain(), 0, plain_why);
  compare_retain_release("retain/release, plain object, extra count 2<->3", plain(), 2, plain_why);
  {
    // The table's share of the figures above: its two functions called
    // directly, without the messages.
    std::vector<id> objects = plain();
    std::vector<std::shared_ptr<PlainBlock>> shared;
    for (size_t i = 0; i < objects.size(); i++) shared.push_back(std::make_shared<PlainBlock>());
    Compare c("count table alone (increment+decrement calls)", 4000000);
    c.ours([&](size_t k) {
      unsigned zero = 0;
      for (size_t i = 0, j = 0; i < k; i++, j = j + 1 == objects.size() ? 0 : j + 1) {
        KRIncrementExtraRefCount(objects[j]);
        zero += KRDecrementExtraRefCountWasZero(objects[j]);
      }
      DoNotOptimize(zero);
    });
    c.peer("std::shared_ptr copy", [&](size_t k) {
      for (size_t i = 0, j = 0; i < k; i++, j = j + 1 == shared.size() ? 0 : j + 1) {
        std::shared_ptr<PlainBlock> copy = shared[j];
        DoNotOptimize(copy);
      }
    });
    c.run();
    for (id o : objects) kr::release(o);
  }
  // Strings count inside the instance: the hot classes' path.
  std::vector<id> strings;
  for (size_t i = 0; i < object_count(); i++) {
    char text[32];
    snprintf(text, sizeof text, "string number %zu", i);
    strings.push_back(kr::retain(KRStringWithCString(text)));
  }
  compare_retain_release("retain/release, string (inline count)", strings, 0,
                         "the inline count is reached through two message sends, each a cache probe and an "
                         "indirect call that the peer's inlined counter does not make");
}

// 10^6 new objects autoreleased into one pool, and the pool released,
// against a vector of unique_ptr filled with as many new blocks and cleared.
void compare_autorelease_pool() {
  const size_t n = 1000000;
  Compare c("autorelease pool of 10^6 new objects (per object)", n, 7);
  Class cls = KR_CLASS(KRObject);
  c.ours([&](size_t k) {
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    for (size_t i = 0; i < k; i++) kr::autorelease(kr::new_(cls));
    kr::release(pool);
  });
  c.peer("std::vector<std::unique_ptr> fill+clear", [&](size_t k) {
    std::vector<std::unique_ptr<PlainBlock>> held;
    for (size_t i = 0; i < k; i++) held.push_back(std::make_unique<PlainBlock>());
    DoNotOptimize(held.data());
    held.clear();
  });
  c.goal(3);
  c.why("each object costs message sends that a unique_ptr does not make: +new (sending +alloc and -init), "
        "-autorelease (sending the pool -addObject:) and, at the drain, -release and -dealloc");
  c.run();
}

// One region, try block or setjmp per call, so every side pays the same call.
__attribute__((noinline)) int region_once(int *x) {
  KR_DURING
    DoNotOptimize(*x);
  KR_HANDLER
    return 1;
  KR_ENDHANDLER
  return 0;
}
__attribute__((noinline)) void maybe_throw(int *x) {
  DoNotOptimize(*x);
  if (*x < 0) throw std::runtime_error("negative");
}
__attribute__((noinline)) int try_once(int *x) {
  try {
    maybe_throw(x);
  } catch (const std::exception &) {
    return 1;
  }
  return 0;
}
__attribute__((noinline)) int setjmp_once(int *x) {
  jmp_buf b;
  if (setjmp(b) != 0) return 1;
  DoNotOptimize(*x);
  DoNotOptimize(b);
  return 0;
}

__attribute__((noinline)) int region_raising(id exception) {
  KR_DURING
    kr::raise(exception);
  KR_HANDLER
    return localException == exception;
  KR_ENDHANDLER
  return 0;
}
__attribute__((noinline)) int try_throwing(const std::runtime_error &error) {
  try {
    throw error;
  } catch (const std::exception &caught) {
    return caught.what()[0] == error.what()[0];
  }
  return 0;
}

void compare_regions() {
  int x = int(getpid() % 2);  // never negative, not known to the compiler
  auto ours = [&](size_t k) {
    for (size_t i = 0; i < k; i++) x += region_once(&x);
  };
  {
    Compare c("protected region entered and left, no raise", 10000000);
    c.ours(ours);
    c.peer("C++ try/catch, no throw", [&](size_t k) {
      for (size_t i = 0; i < k; i++) x += try_once(&x);
    });
    c.run();
  }
  {
    Compare c("protected region entered and left, no raise", 10000000);
    c.ours(ours);
    c.peer("setjmp call", [&](size_t k) {
      for (size_t i = 0; i < k; i++) x += setjmp_once(&x);
    });
    c.run();
  }
  {
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    id exception = kr::retain(objc_msgSend(KR_CLASS(KRException), sel_registerName("exceptionWithName:reason:userInfo:"),
                                           KRGenericException, KRStringWithCString("benchmark"), id(nil)));
    kr::release(pool);
    std::runtime_error error(std::string("benchmark"));
    int caught = 0;
    Compare c("raise caught by the enclosing region", 200000);
    c.ours([&](size_t k) {
      for (size_t i = 0; i < k; i++) caught += region_raising(exception);
    });
    c.peer("C++ throw caught by try/catch", [&](size_t k) {
      for (size_t i = 0; i < k; i++) caught += try_throwing(error);
    });
    c.run();
    DoNotOptimize(caught);
    kr::release(exception);
  }
}

}  // namespace

int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  kr::bench::heading("object core: sends, counting, pools, protected regions");
  compare_message_send();
  compare_retain_release();
  compare_autorelease_pool();
  compare_regions();
  kr::release(pool);
  return 0;
}
