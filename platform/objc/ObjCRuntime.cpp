// The object runtime: selector and class tables, registration and linking of
// classes and categories, method look-up with per-class caches, lazy
// +initialize, forwarding, argument-frame sends, posing and the allocation
// hooks.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/kx/KXZone.h"
#include "platform/objc/ObjCTypes.h"
#include "platform/objc/objc-class.h"
#include "platform/objc/objc-msg.h"

namespace {

// Guards the selector and class tables, method lists and caches. Never held
// while a method runs.
std::mutex &runtime_lock() {
  // A function-local static is built on first use, so registration and look-ups made from other
  // files' static constructors find it ready.
  static std::mutex m;
  return m;
}
// Guards class initialisation; recursive so that +initialize may send
// messages to its own class.
std::recursive_mutex &initialize_lock() {
  static std::recursive_mutex m;
  return m;
}

// Each key is a view of the interned copy that its SEL points to, so those copies must never be
// freed. The table itself is allocated once and not destroyed, which keeps it usable while the
// program's static objects are being torn down.
std::unordered_map<std::string_view, SEL> &selector_table() {
  static auto *t = new std::unordered_map<std::string_view, SEL>;
  return *t;
}
std::unordered_map<std::string_view, Class> &class_table() {
  static auto *t = new std::unordered_map<std::string_view, Class>;
  return *t;
}
std::vector<Class> &all_classes() {
  static auto *v = new std::vector<Class>;
  return *v;
}
// Pairs made by objc_allocateClassPair and not yet registered: they are not
// in the tables, but their names are taken and their caches are flushed with
// the others.
std::vector<Class> &pairs_under_construction() {
  static auto *v = new std::vector<Class>;
  return *v;
}

// Head of a lock-free list that _objc_register pushes to and realize_locked empties. It is
// constant-initialised, so static constructors in other files can register before the rest of this
// file is set up.
std::atomic<objc_registration *> pending_registrations{nullptr};
std::atomic<bool> multithreaded{false};

// A selector is the address of its interned name.
SEL intern_selector_locked(const char *name) {
  auto &t = selector_table();
  auto it = t.find(name);
  if (it != t.end()) return it->second;
  size_t n = strlen(name);
  char *copy = static_cast<char *>(malloc(n + 1));
  memcpy(copy, name, n + 1);
  SEL sel = reinterpret_cast<SEL>(copy);
  t.emplace(std::string_view(copy, n), sel);
  return sel;
}

// ---------------------------------------------------------------- caches

// Replaced caches: another thread may still be walking one, so they are
// kept, and kept reachable. This holds before anybody has called
// objc_setMultithreaded too: a thread that the program started on its own
// sends messages before the library hears of it. Caches are replaced only
// when they grow or when methods change, so what is kept stays within a
// small multiple of the live caches.
std::vector<objc_cache *> &retired_caches() {
  static auto *v = new std::vector<objc_cache *>;
  return *v;
}

// Despite its name this releases nothing; it only parks the cache in the retired list, where late
// readers can still use it.
void free_cache(objc_cache *c) { retired_caches().push_back(c); }

// The bucket count must be a power of two, because the mask is used to wrap slot numbers. The
// record already includes one bucket, hence the minus one. Zeroed memory matters: a null selector
// marks an empty slot and ends a probe.
objc_cache *new_cache(unsigned buckets) {
  size_t bytes = sizeof(objc_cache) + (buckets - 1) * sizeof(objc_cache::buckets[0]);
  auto *c = static_cast<objc_cache *>(calloc(1, bytes));
  c->mask = buckets - 1;
  return c;
}

// Answers whether the selector sits in its home slot, the one a send tries
// inline.
bool cache_insert(objc_cache *c, SEL sel, objc_method *m) {
  // Probing starts at the home slot and steps forward with wrap-around: with 8 buckets, slot 7 is
  // followed by slot 0. It ends because cache_fill_locked keeps at least half of the slots empty.
  unsigned home = _objc_selectorSlot(sel, c->mask);
  unsigned i = home;
  while (c->buckets[i].sel && c->buckets[i].sel != sel) i = (i + 1) & c->mask;
  if (c->buckets[i].sel == sel) return i == home;
  c->buckets[i].method = m;
  // The selector is stored last, with release order, because readers probe without the lock.
  // Whoever sees the selector with an acquire load also sees the method written before it.
  __atomic_store_n(&c->buckets[i].sel, sel, __ATOMIC_RELEASE);
  c->occupied++;
  return i == home;
}

// A send probes only the home slot inline, so a cache is kept at most half
// full, and one smaller than the limit keeps every selector in its home slot
// by growing when one lands elsewhere. The limit (2 KiB of slots) is above
// the selectors that the busiest string classes answer in a program, whose
// -length and -retain would otherwise take the out-of-line probe.
constexpr unsigned kCollisionGrowthLimit = 256;

// `all_home` answers whether every selector landed in its home slot.
objc_cache *rehashed(objc_cache *c, unsigned buckets, bool *all_home) {
  objc_cache *bigger = new_cache(buckets);
  *all_home = true;
  for (unsigned i = 0; i <= c->mask; i++)
    if (c->buckets[i].sel && !cache_insert(bigger, c->buckets[i].sel, c->buckets[i].method)) *all_home = false;
  return bigger;
}

// Adds one method to the class's cache, with runtime_lock held. A cache of 8 slots takes 4
// selectors; a fifth gives 5 * 2 > 8 and doubles it to 16. A selector that misses its home slot
// also causes doubling, repeated until all are at home or the cache has 256 slots.
void cache_fill_locked(Class cls, SEL sel, objc_method *m) {
  objc_cache *old = cls->cache;
  objc_cache *c = old;
  bool all_home = true;
  if (!c) c = new_cache(8);
  else if ((c->occupied + 1) * 2 > c->mask + 1) c = rehashed(c, (c->mask + 1) * 2, &all_home);
  if (!cache_insert(c, sel, m)) all_home = false;
  while (!all_home && c->mask + 1 < kCollisionGrowthLimit) {
    objc_cache *bigger = rehashed(c, (c->mask + 1) * 2, &all_home);
    if (c != old) free(c);  // never published
    c = bigger;
  }
  // Published only when completely filled, so a reader without the lock sees either the old cache
  // or a whole new one. The old one is retired afterwards and not freed, since a reader may still
  // be in it.
  __atomic_store_n(&cls->cache, c, __ATOMIC_RELEASE);
  if (old && old != c) free_cache(old);
}

// Clears the caches of each class and of its metaclass, so class methods are covered too. A null
// cache is valid: the next send takes the slow path, and cache_fill_locked builds a new one.
void flush_class_caches_locked(const std::vector<Class> &classes) {
  for (Class cls : classes) {
    for (Class c : {cls, cls->isa}) {
      objc_cache *old = c->cache;
      __atomic_store_n(&c->cache, static_cast<objc_cache *>(nullptr), __ATOMIC_RELEASE);
      if (old) free_cache(old);
    }
  }
}

void flush_all_caches_locked() {
  flush_class_caches_locked(all_classes());
  flush_class_caches_locked(pairs_under_construction());
}

// Searches the class first and then its superclasses, and within a class the newest list first, so
// the nearest and latest definition wins. Selectors are compared by address, so the argument and
// every method_name must be interned. The caller holds runtime_lock.
objc_method *search_method_lists(Class cls, SEL sel) {
  for (Class c = cls; c; c = c->super_class)
    for (objc_method_list *l = c->methods; l; l = l->method_next)
      for (int i = 0; i < l->method_count; i++)
        if (l->method_list[i].method_name == sel) return &l->method_list[i];
  return nullptr;
}

// ---------------------------------------------------------- registration

objc_method_list *make_method_list(const objc_method_def *defs, char kind) {
  int n = 0;
  for (const objc_method_def *d = defs; d->kind; d++) n += d->kind == kind;
  if (!n) return nullptr;
  size_t bytes = sizeof(objc_method_list) + (n - 1) * sizeof(objc_method);
  auto *list = static_cast<objc_method_list *>(calloc(1, bytes));
  list->method_count = n;
  int i = 0;
  for (const objc_method_def *d = defs; d->kind; d++) {
    if (d->kind != kind) continue;
    objc_method &m = list->method_list[i++];
    m.method_name = intern_selector_locked(d->name);
    // The type string is shared and not copied, so the definitions must live as long as the class.
    m.method_types = const_cast<char *>(d->types);
    m.method_imp = d->imp;
    m.method_invoker = d->invoker;
  }
  return list;
}

void add_method_list_locked(Class cls, objc_method_list *list) {
  if (!list) return;
  // A new list goes to the front, and that is what makes a category's method hide one of the same
  // name already in the class.
  list->method_next = cls->methods;
  cls->methods = list;
}

// Answers false, changing nothing, while the superclass is missing or itself unlinked; the caller
// then tries again later. A class is thus linked only after its whole chain is.
bool link_class_locked(Class cls, const char *super_name) {
  if (cls->info & CLS_LINKED) return true;
  Class meta = cls->isa;
  if (!super_name) {
    cls->super_class = nullptr;
    meta->isa = meta;
    // The metaclass of a root class has the root class as its superclass. A class message that
    // finds no class method therefore goes on to the root's instance methods.
    meta->super_class = cls;
  } else {
    auto it = class_table().find(super_name);
    if (it == class_table().end()) return false;
    Class super = it->second;
    if (!(super->info & CLS_LINKED)) return false;
    cls->super_class = super;
    meta->super_class = super->isa;
    // Every metaclass points to the metaclass of the root class. The superclass is linked already,
    // so its metaclass's isa leads there directly.
    meta->isa = super->isa->isa;
  }
  cls->info |= CLS_LINKED;
  meta->info |= CLS_LINKED;
  return true;
}

// Looks only at this registration's own definitions and not up the class chain, so an inherited
// +load is not run again for a subclass, while a class and each of its categories can run their
// own.
IMP own_load_method(const objc_method_def *defs) {
  for (const objc_method_def *d = defs; d->kind; d++)
    if (d->kind == '+' && strcmp(d->name, "load") == 0) return d->imp;
  return nullptr;
}

// Registrations taken up but not yet linked: their superclass, or the class
// a category extends, has not appeared so far.
std::vector<objc_registration *> &waiting_registrations() {
  static auto *v = new std::vector<objc_registration *>;
  return *v;
}

void link_waiting_locked(std::vector<std::pair<Class, IMP>> &loads);

// Takes up pending registrations: enters classes in the table, links them to
// their superclasses by name, attaches methods and categories, and answers
// the +load methods to run (outside the lock).
void realize_locked(std::vector<std::pair<Class, IMP>> &loads) {
  // The exchange takes the whole list in one step, so a registration pushed at the same moment is
  // either in this batch or left for the next call.
  objc_registration *fresh = pending_registrations.exchange(nullptr);
  std::vector<objc_registration *> *waiting = &waiting_registrations();
  // Registrations arrive newest first; keep definition order.
  std::vector<objc_registration *> batch;
  for (objc_registration *r = fresh; r; r = r->next) batch.push_back(r);
  waiting->insert(waiting->end(), batch.rbegin(), batch.rend());

  for (objc_registration *r : *waiting) {
    if (!r->cls || (r->cls->info & CLS_LINKED)) continue;
    // A class still waiting from an earlier call finds its own entry here. The insertion then does
    // nothing, and the class is not added to all_classes a second time.
    auto [it, fresh] = class_table().emplace(r->class_name, r->cls);
    if (it->second != r->cls) {
      fprintf(stderr, "objc: class %s is defined twice; look-ups by name find the first definition\n", r->class_name);
      continue;
    }
    if (fresh) all_classes().push_back(r->cls);
  }
  link_waiting_locked(loads);
  // New categories can hide methods that are already cached, so the old answers have to go.
  if (!batch.empty()) flush_all_caches_locked();
}

// Links every waiting registration whose superclass (or extended class) is
// now linked, repeatedly, since each one linked may be another's superclass.
void link_waiting_locked(std::vector<std::pair<Class, IMP>> &loads) {
  std::vector<objc_registration *> *waiting = &waiting_registrations();
  bool progress = true;
  while (progress) {
    progress = false;
    for (objc_registration *r : *waiting) {
      if (r->done) continue;
      if (r->cls) {
        // Left in the waiting list when the superclass is not ready. If B waits for A and comes
        // first, A is linked later in this pass, and B succeeds on the next round because progress
        // was set.
        if (!link_class_locked(r->cls, r->super_name)) continue;
        add_method_list_locked(r->cls, make_method_list(r->defs, '-'));
        add_method_list_locked(r->cls->isa, make_method_list(r->defs, '+'));
        if (IMP load = own_load_method(r->defs)) loads.emplace_back(r->cls, load);
      } else {
        // Without a class of its own the registration is a category, and its methods go to the
        // class found by name once that is linked.
        auto it = class_table().find(r->class_name);
        if (it == class_table().end() || !(it->second->info & CLS_LINKED)) continue;
        Class cls = it->second;
        add_method_list_locked(cls, make_method_list(r->defs, '-'));
        add_method_list_locked(cls->isa, make_method_list(r->defs, '+'));
        if (IMP load = own_load_method(r->defs)) loads.emplace_back(cls, load);
      }
      r->done = YES;
      progress = true;
    }
  }
  // Finished entries are removed only after the rounds, because erasing inside the loop would
  // invalidate its iterators.
  std::erase_if(*waiting, [](objc_registration *r) { return r->done; });
}

// Must run with runtime_lock released: sel_registerName takes that lock, which is not recursive,
// and a +load method may itself send messages or look up classes.
void run_loads(const std::vector<std::pair<Class, IMP>> &loads) {
  static SEL load_sel = sel_registerName("load");
  for (auto &[cls, imp] : loads) objc_fn_cast<void (*)(Class, SEL)>(imp)(cls, load_sel);
}

// Cheap when nothing is pending, so the entry points can call it every time. Callers must not hold
// runtime_lock, since it is taken here. The loads are collected under the lock and run after it is
// released.
void realize() {
  if (!pending_registrations.load(std::memory_order_acquire)) return;
  std::vector<std::pair<Class, IMP>> loads;
  {
    std::lock_guard<std::mutex> g(runtime_lock());
    realize_locked(loads);
  }
  run_loads(loads);
}

// ---------------------------------------------------------- initialise

void initialize_class(Class cls) {
  if (__atomic_load_n(&cls->info, __ATOMIC_ACQUIRE) & CLS_INITIALIZED) return;
  // Another thread that needs a class in the middle of its +initialize waits here. The thread that
  // is running it gets through, because the lock is recursive, and returns at the next test.
  std::lock_guard<std::recursive_mutex> g(initialize_lock());
  if (cls->info & (CLS_INITIALIZED | CLS_INITIALIZING)) return;  // done, or re-entered
  cls->info |= CLS_INITIALIZING;
  if (cls->super_class) initialize_class(cls->super_class);
  static SEL init_sel = sel_registerName("initialize");
  objc_method *m;
  {
    std::lock_guard<std::mutex> rg(runtime_lock());
    // The search includes superclasses, so a class without its own +initialize runs the inherited
    // one again, with itself as the receiver.
    m = search_method_lists(cls->isa, init_sel);
  }
  if (m) objc_fn_cast<void (*)(Class, SEL)>(m->method_imp)(cls, init_sel);
  // Set only after the method has returned. Until then the quick test at the top fails for other
  // threads, and they go on to wait at the lock.
  __atomic_fetch_or(&cls->info, CLS_INITIALIZED, __ATOMIC_RELEASE);
  cls->info &= ~CLS_INITIALIZING;
}

// The class whose initialisation a message to `self` needs.
Class class_to_initialize(id self) {
  Class isa = self->isa;
  return (isa->info & CLS_META) ? reinterpret_cast<Class>(self) : isa;
}

const char *waiting_superclass_name_locked(Class cls) {
  for (objc_registration *r : waiting_registrations())
    if (r->cls == cls) return r->super_name;
  return nullptr;
}

// Why a registered class is still unlinked: the first superclass along its
// chain that was never defined.
std::string unusable_class_message(Class cls) {
  std::lock_guard<std::mutex> g(runtime_lock());
  std::string text = std::string("class ") + cls->name + " cannot be used: ";
  const char *direct = waiting_superclass_name_locked(cls);
  if (!direct) return text + "it was never registered";
  text += "its superclass ";
  const char *name = direct;
  for (unsigned steps = 0; steps < all_classes().size() + 1; steps++) {
    auto it = class_table().find(name);
    if (it == class_table().end()) {
      if (name == direct) return text + name + " is not defined";
      return text + direct + " descends from " + name + ", which is not defined";
    }
    const char *next = waiting_superclass_name_locked(it->second);
    if (!next) break;
    name = next;
  }
  return text + direct + " is part of a circular chain of superclasses";
}

// The message is built under runtime_lock, but the hook runs after it is released, so a
// replacement hook may call the runtime. If the hook returns, the look-up answers null.
__attribute__((noinline, cold)) void report_unusable_class(Class cls) {
  std::string message = unusable_class_message(cls);
  _objc_unusableClassHook(cls, message.c_str());
}

// Whether sends to the class's instances may be answered from the cache:
// its +initialize has finished (or it takes none).
bool initialized_or_plain(Class target) {
  return !(target->info & CLS_CLASS) || (__atomic_load_n(&target->info, __ATOMIC_ACQUIRE) & CLS_INITIALIZED);
}

bool in_class_chain(Class cls, Class ancestor) {
  for (Class c = cls; c; c = c->super_class)
    if (c == ancestor) return true;
  return false;
}

// The slow path of a send: take up registrations, make sure that the class is linked and
// initialised, then search and cache. Initialisation comes before runtime_lock is taken, because
// it runs methods and needs that lock itself. Null means that the selector has to be forwarded.
objc_method *lookup_for_receiver(id self, SEL op) {
  realize();
  Class target = class_to_initialize(self);
  if (__builtin_expect(!(target->info & CLS_LINKED), 0)) {
    report_unusable_class(target);
    return nullptr;
  }
  if (target->info & CLS_CLASS) initialize_class(target);
  std::lock_guard<std::mutex> g(runtime_lock());
  objc_method *m = search_method_lists(self->isa, op);
  // Until +initialize has finished, nothing is cached: other threads must
  // take the slow path and wait for it.
  if (m && initialized_or_plain(target)) cache_fill_locked(self->isa, op, m);
  return m;
}

// ---------------------------------------------------------- forwarding

struct ForwardResult {
  void *buffer;
  unsigned size;       // 0: storage of the caller's choosing, size unknown
  unsigned frame_size; // bytes the sender packed into the frame; 0 unknown
};
// A stack for each thread, since a forwarder may send messages that are forwarded in turn. The
// last entry describes the innermost forward.
thread_local std::vector<ForwardResult> forward_results;

// ---------------------------------------------------------- freed objects

struct _objc_FreedObject : objc_object {};

id freed_forward(id self, SEL, SEL sel, marg_list) { return _objc_freedObjectMessageHook(self, sel); }

id default_freed_message(id obj, SEL op) {
  fprintf(stderr, "objc: message %s sent to freed object 0x%x\n", sel_getName(op), unsigned(uintptr_t(obj)));
  return nullptr;
}

void default_unusable_class(Class, const char *message) {
  fprintf(stderr, "objc: %s\n", message);
  abort();
}

void default_unrecognized(id obj, SEL op) {
  fprintf(stderr, "objc: %s does not recognize selector %c%s\n", object_getClassName(obj),
          class_isMetaClass(obj->isa) ? '+' : '-', sel_getName(op));
  abort();
}

constexpr unsigned kQuarantineSize = 4096;
// A ring that delays the release of the last 4096 objects, so that their memory keeps the
// freed-object isa and late messages can be reported. The 4097th object put in pushes out the
// first.
struct Quarantine {
  std::mutex lock;
  std::atomic<bool> on{false};
  id ring[kQuarantineSize] = {};
  unsigned next = 0;
};
Quarantine &quarantine() {
  static Quarantine *q = new Quarantine;
  return *q;
}

// The extra bytes come after the instance variables, where object_getIndexedIvars finds them. The
// block is zeroed, so everything except isa starts as zero. Answers null when the zone has no
// memory.
id default_zone_alloc(Class cls, unsigned extra, void *zone) {
  KXZone *z = zone ? static_cast<KXZone *>(zone) : KXDefaultMallocZone();
  id obj = static_cast<id>(KXZoneCalloc(z, 1, cls->instance_size + extra));
  if (obj) obj->isa = cls;
  return obj;
}

// Copies the bytes as they are, isa included, so pointers inside the object are shared with the
// original. The original must have been allocated with at least `extra` additional bytes, as that
// many are read.
id default_zone_copy(id obj, unsigned extra, void *zone) {
  KXZone *z = zone ? static_cast<KXZone *>(zone) : KXDefaultMallocZone();
  size_t size = obj->isa->instance_size + extra;
  id copy = static_cast<id>(z->malloc(z, size));
  if (copy) memcpy(copy, obj, size);
  return copy;
}

id default_dealloc(id obj) {
  if (!obj) return nullptr;
  // Changed before the memory is released or parked: from now on a message finds the class whose
  // listed method is forward::, which passes the selector to the freed-object hook.
  obj->isa = _objc_freedObjectClass();
  Quarantine &q = quarantine();
  if (q.on.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> g(q.lock);
    id evicted = q.ring[q.next];
    q.ring[q.next] = obj;
    q.next = (q.next + 1) % kQuarantineSize;
    // The new object takes the slot, and the oldest one, if there is any, is what gets freed
    // below. An empty slot means that the ring is not yet full.
    obj = evicted;
    if (!obj) return nullptr;
  }
  KXZoneFreeBlock(obj);
  return nullptr;
}

}  // namespace

KR_DEFINE_ROOT_CLASS(_objc_FreedObject, KR_METHOD("forward::", freed_forward));

extern "C" {

id (*_zoneAlloc)(Class, unsigned, void *) = default_zone_alloc;
id (*_zoneCopy)(id, unsigned, void *) = default_zone_copy;
id (*_dealloc)(id) = default_dealloc;
id (*_objc_freedObjectMessageHook)(id, SEL) = default_freed_message;
void (*_objc_unrecognizedHook)(id, SEL) = default_unrecognized;
void (*_objc_unusableClassHook)(Class, const char *) = default_unusable_class;

Class _objc_freedObjectClass(void) {
  realize();
  return KR_CLASS(_objc_FreedObject);
}

// The flag is cleared before the ring is emptied, so later deallocations free directly. Turning it
// off releases everything parked and leaves the slots null, ready to be used again.
void _objc_setFreedObjectQuarantine(BOOL flag) {
  Quarantine &q = quarantine();
  q.on = flag;
  if (flag) return;
  std::lock_guard<std::mutex> g(q.lock);
  for (id &obj : q.ring) {
    if (obj) KXZoneFreeBlock(obj);
    obj = nullptr;
  }
}

void _objc_register(objc_registration *r) {
  objc_registration *head = pending_registrations.load();
  // When another thread pushes first, the exchange fails and loads the new head into `head`, so
  // the link has to be set again on each try. No lock is needed, and no class is linked here; that
  // waits for the next realize.
  do {
    r->next = head;
  } while (!pending_registrations.compare_exchange_weak(head, r));
}

void objc_realizeClasses(void) { realize(); }

SEL sel_registerName(const char *name) {
  std::lock_guard<std::mutex> g(runtime_lock());
  return intern_selector_locked(name);
}

// Only looks the name up and answers null for one that was never registered, while
// sel_registerName would add it.
SEL sel_getUid(const char *name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> g(runtime_lock());
  auto it = selector_table().find(name);
  return it == selector_table().end() ? nullptr : it->second;
}

const char *sel_getName(SEL sel) { return sel ? reinterpret_cast<const char *>(sel) : nullptr; }

// Reads the argument as a string, so it must point to readable text. An equal name at another
// address is not mapped; only the interned pointer is.
BOOL sel_isMapped(SEL sel) {
  if (!sel) return NO;
  std::lock_guard<std::mutex> g(runtime_lock());
  auto it = selector_table().find(reinterpret_cast<const char *>(sel));
  return it != selector_table().end() && it->second == sel;
}

// Classes enter the table before they are linked, so one that still waits for its superclass can
// be answered too.
Class objc_lookUpClass(const char *name) {
  if (!name) return nullptr;
  realize();
  std::lock_guard<std::mutex> g(runtime_lock());
  auto it = class_table().find(name);
  return it == class_table().end() ? nullptr : it->second;
}

Class objc_getClass(const char *name) { return objc_lookUpClass(name); }

BOOL class_isMetaClass(Class cls) { return cls && (cls->info & CLS_META) ? YES : NO; }
Class object_getClass(id obj) { return obj ? obj->isa : nullptr; }
const char *object_getClassName(id obj) { return obj ? obj->isa->name : "nil"; }

// Finds the method without running +initialize and without filling a cache, so asking about a
// class has no effect on later sends.
objc_method *_objc_lookupMethod(Class cls, SEL op) {
  if (!cls) return nullptr;
  realize();
  std::lock_guard<std::mutex> g(runtime_lock());
  return search_method_lists(cls, op);
}

objc_method *class_getInstanceMethod(Class cls, SEL sel) { return _objc_lookupMethod(cls, sel); }
objc_method *class_getClassMethod(Class cls, SEL sel) { return cls ? _objc_lookupMethod(cls->isa, sel) : nullptr; }

IMP _objc_msgLookupSlow(id self, SEL op) {
  objc_method *m = lookup_for_receiver(self, op);
  return m ? m->method_imp : nullptr;
}

// The search starts at `cls`, while the receiver only tells which class must have been
// initialised. This path does not start an initialisation; it just leaves the cache alone until
// one has finished.
IMP _objc_msgLookupSuperSlow(id receiver, Class cls, SEL op) {
  if (!cls) return nullptr;
  realize();
  Class target = class_to_initialize(receiver);
  std::lock_guard<std::mutex> g(runtime_lock());
  objc_method *m = search_method_lists(cls, op);
  // A filled cache skips +initialize for every later send to `cls`'s
  // instances; that is sound once the receiver's class has been initialised
  // and `cls` is one of its ancestors, since superclasses finish first.
  if (m && initialized_or_plain(target) && in_class_chain(receiver->isa, cls)) cache_fill_locked(cls, op, m);
  return m ? m->method_imp : nullptr;
}

// Probes the cache without the lock, using acquire loads that pair with the release stores in
// cache_insert. An empty slot ends the probe, and the look-up then goes through
// lookup_for_receiver.
objc_method *_objc_methodForReceiver(id self, SEL op) {
  if (!self) return nullptr;
  objc_cache *c = __atomic_load_n(&self->isa->cache, __ATOMIC_ACQUIRE);
  if (c) {
    for (unsigned i = _objc_selectorSlot(op, c->mask);; i = (i + 1) & c->mask) {
      SEL s = __atomic_load_n(&c->buckets[i].sel, __ATOMIC_ACQUIRE);
      if (s == op) return c->buckets[i].method;
      if (!s) break;
    }
  }
  return lookup_for_receiver(self, op);
}

// On entry each method_name holds a plain C string, which is replaced by the interned selector.
// The list is linked in and not copied, so it must stay in memory as long as the class.
void class_addMethods(Class cls, objc_method_list *list) {
  std::lock_guard<std::mutex> g(runtime_lock());
  for (int i = 0; i < list->method_count; i++)
    list->method_list[i].method_name = intern_selector_locked(reinterpret_cast<const char *>(list->method_list[i].method_name));
  add_method_list_locked(cls, list);
  flush_all_caches_locked();
}

// ------------------------------------------------------ run-time classes

namespace {

bool name_in_use_locked(const char *name) {
  if (class_table().count(name)) return true;
  for (Class c : pairs_under_construction())
    if (strcmp(c->name, name) == 0) return true;
  return false;
}

bool own_method_named_locked(Class cls, SEL sel) {
  for (objc_method_list *l = cls->methods; l; l = l->method_next)
    for (int i = 0; i < l->method_count; i++)
      if (l->method_list[i].method_name == sel) return true;
  return false;
}

objc_ivar *own_ivar_named(Class cls, const char *name) {
  if (objc_ivar_list *l = cls->ivars)
    for (int i = 0; i < l->ivar_count; i++)
      if (strcmp(l->ivar_list[i].ivar_name, name) == 0) return &l->ivar_list[i];
  return nullptr;
}

}  // namespace

Class objc_allocateClassPair(Class superclass, const char *name, size_t extraBytes) {
  if (!name || !*name) return nullptr;
  realize();
  if (superclass && (!(superclass->info & CLS_LINKED) || (superclass->info & (CLS_META | CLS_CONSTRUCTING))))
    return nullptr;
  size_t base = superclass ? size_t(superclass->instance_size) : sizeof(objc_object);
  // The first test keeps the sum in the second from wrapping round. Both hold an instance to
  // 0x10000000 bytes.
  if (extraBytes > 0x10000000 || base + extraBytes > 0x10000000) return nullptr;
  std::lock_guard<std::mutex> g(runtime_lock());
  if (name_in_use_locked(name)) return nullptr;
  // The class and its metaclass share one zeroed block, so freeing the class frees both.
  auto *cls = static_cast<Class>(calloc(2, sizeof(objc_class)));
  Class meta = cls + 1;
  char *own_name = strdup(name);
  cls->isa = meta;
  cls->name = meta->name = own_name;
  meta->version = 5;  // metaclasses of this runtime carry chained protocol lists
  cls->info = CLS_CLASS | CLS_LINKED | CLS_CONSTRUCTING;
  meta->info = CLS_META | CLS_LINKED | CLS_CONSTRUCTING;
  cls->instance_size = long(base + extraBytes);
  meta->instance_size = long(sizeof(objc_class));
  if (superclass) {
    cls->super_class = superclass;
    meta->super_class = superclass->isa;
    meta->isa = superclass->isa->isa;
  } else {
    meta->isa = meta;
    meta->super_class = cls;
  }
  // Not entered in the tables yet, so look-ups by name miss it. The name is still reserved,
  // because name_in_use_locked checks this list as well.
  pairs_under_construction().push_back(cls);
  return cls;
}

// Does nothing for a class that is not under construction, so a second call is harmless. From here
// on the class is found by name and class_addIvar refuses it, which fixes the instance size.
void objc_registerClassPair(Class cls) {
  if (!cls || !(cls->info & CLS_CONSTRUCTING)) return;
  realize();
  std::vector<std::pair<Class, IMP>> loads;
  {
    std::lock_guard<std::mutex> g(runtime_lock());
    std::erase(pairs_under_construction(), cls);
    cls->info &= ~CLS_CONSTRUCTING;
    cls->isa->info &= ~CLS_CONSTRUCTING;
    class_table().emplace(cls->name, cls);
    all_classes().push_back(cls);
    // Categories and subclasses defined for this name may be waiting for it.
    if (!waiting_registrations().empty()) {
      link_waiting_locked(loads);
      flush_all_caches_locked();
    }
  }
  run_loads(loads);
}

void objc_disposeClassPair(Class cls) {
  if (!cls || !(cls->info & CLS_CONSTRUCTING)) return;
  {
    std::lock_guard<std::mutex> g(runtime_lock());
    std::erase(pairs_under_construction(), cls);
  }
  for (Class c : {cls, cls->isa}) {
    for (objc_method_list *l = c->methods; l;) {
      objc_method_list *next = l->method_next;
      // A list from _objc_addMethodWithInvoker has its type string directly behind it and is one
      // block owned by the class. Other lists were supplied from elsewhere or share their strings,
      // so they are only unlinked.
      if (l->method_count == 1 && l->method_list[0].method_types == reinterpret_cast<char *>(l + 1)) free(l);
      l = next;
    }
    free(c->cache);
  }
  if (objc_ivar_list *l = cls->ivars) {
    for (int i = 0; i < l->ivar_count; i++) {
      free(const_cast<char *>(l->ivar_list[i].ivar_name));
      free(const_cast<char *>(l->ivar_list[i].ivar_type));
    }
    free(l);
  }
  free(const_cast<char *>(cls->name));
  free(cls);
}

BOOL class_addIvar(Class cls, const char *name, size_t size, size_t alignment, const char *types) {
  if (!cls || !name || !(cls->info & CLS_CONSTRUCTING) || (cls->info & CLS_META)) return NO;
  if (alignment == 0 || alignment > 16 || (alignment & (alignment - 1)) || size > 0x10000000) return NO;
  if (class_getInstanceVariable(cls, name)) return NO;
  // Rounds the current size up to the alignment, which must be a power of two for the mask to
  // work. With a size of 5 and an alignment of 4, (5 + 3) & ~3 gives offset 8, and a 4-byte
  // variable makes the new size 12.
  size_t offset = (size_t(cls->instance_size) + alignment - 1) & ~(alignment - 1);
  if (offset + size > 0x10000000) return NO;
  int n = cls->ivars ? cls->ivars->ivar_count : 0;
  // The list record has room for one variable, so adding n more makes n + 1. A null list with n =
  // 0 is simply allocated.
  size_t bytes = sizeof(objc_ivar_list) + size_t(n) * sizeof(objc_ivar);
  auto *list = static_cast<objc_ivar_list *>(realloc(cls->ivars, bytes));
  if (!list) return NO;
  list->ivar_count = n + 1;
  list->ivar_list[n] = {strdup(name), strdup(types ? types : ""), int(offset)};
  cls->ivars = list;
  cls->instance_size = long(offset + size);
  return YES;
}

Ivar class_getInstanceVariable(Class cls, const char *name) {
  if (!name) return nullptr;
  for (Class c = cls; c; c = c->super_class)
    if (objc_ivar *v = own_ivar_named(c, name)) return v;
  return nullptr;
}

const char *ivar_getName(Ivar ivar) { return ivar ? ivar->ivar_name : nullptr; }
const char *ivar_getTypeEncoding(Ivar ivar) { return ivar ? ivar->ivar_type : nullptr; }
int ivar_getOffset(Ivar ivar) { return ivar ? ivar->ivar_offset : 0; }
size_t class_getInstanceSize(Class cls) { return cls ? size_t(cls->instance_size) : 0; }
const char *class_getName(Class cls) { return cls ? cls->name : "nil"; }

BOOL _objc_addMethodWithInvoker(Class cls, SEL name, IMP imp, const char *types, objc_frame_invoker invoker) {
  if (!cls || !name || !imp || !types) return NO;
  std::lock_guard<std::mutex> g(runtime_lock());
  // Interned again by its text, so a selector that did not come from the table still ends up as
  // the pointer that sends compare.
  SEL sel = intern_selector_locked(sel_getName(name));
  // Only the class's own methods count. A method inherited from a superclass can be overridden
  // this way, but an existing one is not replaced.
  if (own_method_named_locked(cls, sel)) return NO;
  // One block: the list, then its copy of the type string (which is how
  // objc_disposeClassPair tells the lists made here).
  size_t types_size = strlen(types) + 1;
  auto *list = static_cast<objc_method_list *>(calloc(1, sizeof(objc_method_list) + types_size));
  char *own_types = reinterpret_cast<char *>(list + 1);
  memcpy(own_types, types, types_size);
  list->method_count = 1;
  list->method_list[0] = {sel, own_types, imp, invoker};
  add_method_list_locked(cls, list);
  flush_all_caches_locked();
  return YES;
}

BOOL class_addMethod(Class cls, SEL name, IMP imp, const char *types) {
  // Without an invoker the method answers ordinary sends, but objc_msgSendvSized stops the program
  // when it is reached with an argument frame.
  return _objc_addMethodWithInvoker(cls, name, imp, types, nullptr);
}

void *object_getIndexedIvars(id obj) { return obj ? reinterpret_cast<char *>(obj) + obj->isa->instance_size : nullptr; }

Class class_poseAs(Class impostor, Class original) {
  realize();
  std::lock_guard<std::mutex> g(runtime_lock());
  bool descends = false;
  for (Class c = impostor->super_class; c; c = c->super_class) descends |= c == original;
  if (!descends) return nullptr;
  for (Class c : all_classes()) {
    // If B and P are both direct subclasses of A and P poses as A, B becomes a subclass of P, and
    // P stays below A. The impostor is left out because it would become its own superclass.
    if (c == impostor || c->super_class != original) continue;
    c->super_class = impostor;
    c->isa->super_class = impostor->isa;
  }
  // Look-ups of the original's name now give the impostor, and so does linking a later class that
  // names the original as its superclass. Class pointers obtained earlier still refer to the
  // original.
  class_table()[original->name] = impostor;
  impostor->info |= CLS_POSING;
  flush_all_caches_locked();
  return impostor;
}

void objc_setMultithreaded(BOOL flag) {
  // The flag only goes on; passing NO leaves it as it is.
  if (flag) multithreaded = true;
}
BOOL objc_isMultithreaded(void) { return multithreaded ? YES : NO; }

SEL _objc_forwardSelector(void) {
  // Looked up once and kept. The first call takes runtime_lock, so the caller must not hold it.
  static SEL fwd = sel_registerName("forward::");
  return fwd;
}

// Each push needs one pop on the same thread after the forwarder returns. The buffer is only
// borrowed and has to stay valid until then.
void _objc_pushForwardResult(void *buffer, unsigned size, unsigned frameSize) {
  forward_results.push_back({buffer, size, frameSize});
}
void _objc_popForwardResult(void) { forward_results.pop_back(); }

void *objc_forwardResult(unsigned *size) {
  if (forward_results.empty()) {
    if (size) *size = 0;
    return nullptr;
  }
  if (size) *size = forward_results.back().size;
  return forward_results.back().buffer;
}

unsigned objc_forwardFrameSize(void) { return forward_results.empty() ? 0 : forward_results.back().frame_size; }

void objc_msgSendvInto(id self, SEL op, unsigned size, marg_list frame, void *result) {
  objc_msgSendvSized(self, op, size, frame, result, 0);
}

void objc_msgSendvSized(id self, SEL op, unsigned size, marg_list frame, void *result, unsigned resultSize) {
  if (!self) {
    return;  // the caller's result storage stays as it was given (zeroed by callers)
  }
  // Puts the receiver and the selector in the first two 4-byte words of the caller's frame, which
  // must therefore be writable and at least 8 bytes long.
  memcpy(frame, &self, 4);
  memcpy(frame + 4, &op, 4);
  objc_method *m = _objc_methodForReceiver(self, op);
  if (!m) {
    SEL fwd = _objc_forwardSelector();
    IMP imp = objc_msgLookup(self, fwd);
    if (!imp) {
      _objc_unrecognizedHook(self, op);
      return;
    }
    // Lets the forwarder reach the result storage through objc_forwardResult. Its returned word is
    // then copied over the start of that storage: 2 bytes for a result size of 2, and 4 when the
    // size is 4 or more, or 0 for unknown.
    _objc_pushForwardResult(result, resultSize, size);
    id r = objc_fn_cast<id (*)(id, SEL, SEL, marg_list)>(imp)(self, fwd, op, frame);
    _objc_popForwardResult();
    // A forwarder that fills the storage answers its first word as well.
    if (result) memcpy(result, &r, resultSize && resultSize < 4 ? resultSize : 4);
    return;
  }
  if (!m->method_invoker) {
    fprintf(stderr, "objc: %s has no argument-frame entry\n", sel_getName(op));
    abort();
  }
  // The invoker reads the frame its method's type describes; a shorter frame
  // is copied into a zeroed one of that size first.
  unsigned wanted = _objc_declaredFrameSize(m->method_types);
  if (wanted > size) {
    // If the method's type needs 16 bytes and the sender packed 12, the last 4 read as zero and
    // nothing past the caller's frame is touched.
    std::vector<char> whole(wanted, 0);
    memcpy(whole.data(), frame, size);
    m->method_invoker(m->method_imp, whole.data(), result);
    return;
  }
  m->method_invoker(m->method_imp, frame, result);
}

// Sizes the result buffer from the return type, so that a large structure has room, with at least
// 8 bytes. Only the first word is answered; a caller that needs the whole value uses
// objc_msgSendvInto with storage of its own.
id objc_msgSendv(id self, SEL op, unsigned size, marg_list frame) {
  if (!self) return nullptr;
  objc_method *m = lookup_for_receiver(self, op);
  unsigned result_size = m ? _objc_typeSize(m->method_types) : 4;
  std::vector<char> result(result_size < 8 ? 8 : result_size, 0);
  objc_msgSendvInto(self, op, size, frame, result.data());
  id r;
  memcpy(&r, result.data(), 4);
  return r;
}

}  // extern "C"

namespace {

BOOL Protocol_conformsTo(Protocol *self, SEL, Protocol *other) { return protocol_conformsTo(self, other); }
objc_method_description *Protocol_descriptionForInstanceMethod(Protocol *self, SEL, SEL sel) {
  return protocol_descriptionForInstanceMethod(self, sel);
}
const char *Protocol_name(Protocol *self, SEL) { return self->protocol_name; }

}  // namespace

KR_DEFINE_ROOT_CLASS(Protocol, KR_METHOD("conformsTo:", Protocol_conformsTo),
                     KR_METHOD("descriptionForInstanceMethod:", Protocol_descriptionForInstanceMethod),
                     KR_METHOD("name", Protocol_name));

extern "C" {

static objc_protocol_list *make_protocol_list(Protocol *const *protocols, int count) {
  // The record has room for one entry, so only the entries after the first add to its size. Just
  // the pointers are copied, and the protocols themselves must outlive the list.
  size_t bytes = sizeof(objc_protocol_list) + (count > 1 ? count - 1 : 0) * sizeof(id);
  auto *list = static_cast<objc_protocol_list *>(calloc(1, bytes));
  list->count = count;
  for (int i = 0; i < count; i++) list->list[i] = protocols[i];
  return list;
}

Protocol *objc_makeProtocol(const char *name, Protocol *const *incorporated, int count,
                            const objc_method_description *methods, int methodCount) {
  realize();
  auto *p = static_cast<Protocol *>(calloc(1, sizeof(Protocol)));
  p->isa = KR_CLASS(Protocol);
  p->protocol_name = strdup(name);
  if (count > 0) p->protocol_list = make_protocol_list(incorporated, count);
  if (methodCount > 0) {
    size_t bytes = sizeof(objc_method_description_list) + (methodCount - 1) * sizeof(objc_method_description);
    p->instance_methods = static_cast<objc_method_description_list *>(calloc(1, bytes));
    p->instance_methods->count = methodCount;
    for (int i = 0; i < methodCount; i++) {
      // The name in a given description is plain text and is interned here. Names and type strings
      // are copied, so the caller's arrays may go away afterwards. Interning takes runtime_lock,
      // which must not be held.
      p->instance_methods->list[i].name = sel_registerName(reinterpret_cast<const char *>(methods[i].name));
      p->instance_methods->list[i].types = strdup(methods[i].types);
    }
  }
  return p;
}

void class_addProtocols(Class cls, Protocol *const *protocols, int count) {
  if (count <= 0) return;
  objc_protocol_list *list = make_protocol_list(protocols, count);
  std::lock_guard<std::mutex> g(runtime_lock());
  // Goes in front of the lists already there, which stay attached. The list is built before the
  // lock is taken, so the lock covers only the linking.
  list->next = cls->protocols;
  cls->protocols = list;
}

BOOL protocol_conformsTo(Protocol *p, Protocol *other) {
  if (!p || !other) return NO;
  // Protocols are matched by name as well as by address, so two records of the same protocol count
  // as equal. If neither matches, the incorporated protocols are searched in depth, which relies
  // on none of them incorporating itself.
  if (p == other || strcmp(p->protocol_name, other->protocol_name) == 0) return YES;
  for (objc_protocol_list *l = p->protocol_list; l; l = l->next)
    for (int i = 0; i < l->count; i++)
      if (protocol_conformsTo(static_cast<Protocol *>(l->list[i]), other)) return YES;
  return NO;
}

// Compares selector names as text, so a selector that was never interned also matches. The
// protocol's own methods come before those of incorporated protocols, and the answer points into
// the protocol's record, so the caller must not free it.
objc_method_description *protocol_descriptionForInstanceMethod(Protocol *p, SEL sel) {
  if (!p || !sel) return nullptr;
  if (objc_method_description_list *l = p->instance_methods)
    for (int i = 0; i < l->count; i++)
      if (strcmp(reinterpret_cast<const char *>(l->list[i].name), sel_getName(sel)) == 0) return &l->list[i];
  for (objc_protocol_list *l = p->protocol_list; l; l = l->next)
    for (int i = 0; i < l->count; i++)
      if (auto *d = protocol_descriptionForInstanceMethod(static_cast<Protocol *>(l->list[i]), sel)) return d;
  return nullptr;
}

}  // extern "C"
