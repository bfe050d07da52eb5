// Arrays. The abstract classes write every derived operation in terms of
// the primitives (-count, -objectAtIndex:, and for mutable arrays the five
// editing primitives), so any subclass that supplies those gets the rest.
// The concrete classes keep the elements in one block allocated in the
// array's zone, and their own 2-bit reference count in the low bits of the
// count word.
#include "ondrel/collections/KRArray.h"

#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRInlineRefCount.h"
#include "ondrel/runtime/KRMessages.h"

namespace {

using kr_refcount::LowBits;

KRZone *zone_of(id object) { return static_cast<KRZone *>(kr::zone(object)); }

// ------------------------------------------------------------ refusals

[[noreturn]] void raise_beyond_bounds(const char *format, SEL cmd, unsigned index, unsigned count) {
  KRRaise(KRRangeException, KRStringWithCString(format), sel_getName(cmd), index, count);
}
[[noreturn]] void raise_beyond_bounds(SEL cmd, unsigned index, unsigned count) {
  raise_beyond_bounds("*** %s: index (%d) beyond bounds (%d)", cmd, index, count);
}
void check_not_nil(id object, SEL cmd) {
  if (!object) KRRaise(KRInvalidArgumentException, KRSTR("*** %s: nil object"), sel_getName(cmd));
}
// Counts that do not fit the 30-bit count field (or whose block size would
// wrap in 32 bits) are refused before anything is allocated.
void check_count(unsigned count, SEL cmd) {
  if (count > KRArrayMaximumCount)
    KRRaise(KRRangeException, KRSTR("*** %s: count (%u) beyond the maximum (%u)"), sel_getName(cmd), count,
            unsigned(KRArrayMaximumCount));
}
[[noreturn]] void raise_abstract_initializer(id self, SEL cmd) {
  KRRaise(KRInvalidArgumentException,
          KRSTR("*** initialization method -%s cannot be sent to an abstract object of class %@: Create an concrete instance!"),
          sel_getName(cmd), self->isa);
}

// A block of `n` references in a zone (never null, so 0 is fine too).
id *allocate_items(KRZone *zone, unsigned n) {
  return static_cast<id *>(KRZoneMalloc(zone, n ? n * unsigned(sizeof(id)) : 1));
}

// The elements of any array, read from the last index to the first.
std::vector<id> elements_of(id array) {
  unsigned n = kr::count(array);
  std::vector<id> items(n);
  for (unsigned i = n; i-- > 0;) items[i] = kr::objectAtIndex_(array, i);
  return items;
}

// ------------------------------------------------------------ KRArray

id KRArray_allocWithZone(Class self, SEL, void *zone) {
  Class cls = self == KR_CLASS(KRArray) ? KR_CLASS(KRConcreteArray) : self;
  return KRAllocateObject(cls, 0, static_cast<KRZone *>(zone));
}
id KRArray_array(Class self, SEL) {
  return kr::autorelease(kr::initWithObjects_count_(kr::alloc(self), static_cast<id const *>(nullptr), 0u));
}
id KRArray_arrayWithObject(Class self, SEL, id object) {
  return kr::autorelease(kr::initWithObjects_count_(kr::alloc(self), &object, 1u));
}
std::vector<id> gather_nil_terminated(id first, va_list ap) {
  std::vector<id> items;
  for (id o = first; o; o = va_arg(ap, id)) items.push_back(o);
  return items;
}
id KRArray_arrayWithObjects(Class self, SEL, id first, ...) {
  va_list ap;
  va_start(ap, first);
  std::vector<id> items = gather_nil_terminated(first, ap);
  va_end(ap);
  return kr::autorelease(kr::initWithObjects_count_(kr::alloc(self), items.data(), unsigned(items.size())));
}

unsigned KRArray_count(KRArray *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRArray));
  return 0;
}
id KRArray_objectAtIndex(KRArray *self, SEL cmd, unsigned) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRArray));
  return nil;
}
id KRArray_initWithObjectsCount(KRArray *self, SEL cmd, id const *, unsigned) { raise_abstract_initializer(self, cmd); }
id KRArray_initWithObjects(KRArray *self, SEL, id first, ...) {
  va_list ap;
  va_start(ap, first);
  std::vector<id> items = gather_nil_terminated(first, ap);
  va_end(ap);
  return kr::initWithObjects_count_(self, items.data(), unsigned(items.size()));
}
id KRArray_initWithArrayCopyItems(KRArray *self, SEL, id array, BOOL copying) {
  std::vector<id> items = elements_of(array);
  if (copying)
    for (id &item : items) item = kr::autorelease(kr::copyWithZone_(item, zone_of(self)));
  return kr::initWithObjects_count_(self, items.data(), unsigned(items.size()));
}
id KRArray_initWithArray(KRArray *self, SEL, id array) { return kr::initWithArray_copyItems_(self, array, NO); }

// Both searches go from the last element to the first.
unsigned KRArray_indexOfObjectIdenticalTo(KRArray *self, SEL, id object) {
  for (unsigned i = kr::count(self); i-- > 0;)
    if (kr::objectAtIndex_(self, i) == object) return i;
  return KRNotFound;
}
unsigned KRArray_indexOfObject(KRArray *self, SEL, id object) {
  for (unsigned i = kr::count(self); i-- > 0;) {
    id item = kr::objectAtIndex_(self, i);
    if (item == object || kr::isEqual_(item, object)) return i;
  }
  return KRNotFound;
}
BOOL KRArray_containsObject(KRArray *self, SEL, id object) {
  return kr::indexOfObject_(self, object) != KRNotFound ? YES : NO;
}
id KRArray_lastObject(KRArray *self, SEL) {
  unsigned n = kr::count(self);
  return n ? kr::objectAtIndex_(self, n - 1) : nil;
}
BOOL KRArray_isEqualToArray(KRArray *self, SEL, id other) {
  unsigned n = kr::count(self);
  if (n != kr::count(other)) return NO;
  for (unsigned i = n; i-- > 0;) {
    id a = kr::objectAtIndex_(self, i), b = kr::objectAtIndex_(other, i);
    if (a != b && !kr::isEqual_(a, b)) return NO;
  }
  return YES;
}
BOOL KRArray_isEqual(KRArray *self, SEL, id other) {
  if (other == self) return YES;
  return other && kr::isKindOfClass_(other, KR_CLASS(KRArray)) && kr::isEqualToArray_(self, other) ? YES : NO;
}
unsigned KRArray_hash(KRArray *self, SEL) { return kr::count(self); }
id KRArray_firstObjectCommonWithArray(KRArray *self, SEL, id other) {
  unsigned n = kr::count(self);
  for (unsigned i = 0; i < n; i++) {
    id item = kr::objectAtIndex_(self, i);
    if (kr::containsObject_(other, item)) return item;
  }
  return nil;
}
id KRArray_subarrayWithRange(KRArray *self, SEL, KRRange r) {
  unsigned n = kr::count(self);
  // A range reaching past the end fails at the first index beyond it,
  // before a result is allocated for a length that cannot be right.
  if (!_KRRangeInside(r.location, r.length, n)) kr::objectAtIndex_(self, r.location > n ? r.location : n);
  id result = kr::autorelease(kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableArray)), r.length));
  for (unsigned i = 0; i < r.length; i++) kr::addObject_(result, kr::objectAtIndex_(self, r.location + i));
  return result;
}
id KRArray_componentsJoinedByString(KRArray *self, SEL, id separator) {
  unsigned n = kr::count(self);
  if (n == 0) return _KREmptyString;
  id joined = kr::autorelease(kr::mutableCopy(kr::objectAtIndex_(self, 0)));
  for (unsigned i = 1; i < n; i++) {
    kr::appendString_(joined, separator);
    kr::appendString_(joined, kr::objectAtIndex_(self, i));
  }
  return joined;
}
void KRArray_makeObjectsPerform(KRArray *self, SEL, SEL selector) {
  for (unsigned i = kr::count(self); i-- > 0;) kr::perform_(kr::objectAtIndex_(self, i), selector);
}
void KRArray_makeObjectsPerformWithObject(KRArray *self, SEL, SEL selector, id argument) {
  for (unsigned i = kr::count(self); i-- > 0;) kr::perform_withObject_(kr::objectAtIndex_(self, i), selector, argument);
}

id new_enumerator(KRArray *self, Class cls) {
  return kr::autorelease(kr::initWithArray_(kr::allocWithZone_(cls, zone_of(self)), self));
}
id KRArray_objectEnumerator(KRArray *self, SEL) { return new_enumerator(self, KR_CLASS(_KRArrayUpEnumerator)); }
id KRArray_reverseObjectEnumerator(KRArray *self, SEL) { return new_enumerator(self, KR_CLASS(_KRArrayDownEnumerator)); }

// ------------------------------------------------------------ sorting

struct Comparator {
  KRArraySortFunction function;
  void *context;
  bool after(id a, id b) const { return function(a, b, context) > 0; }
};

// A stable top-down merge sort of n elements from `source` into
// `destination`; `scratch` (n elements) holds the sorted halves. The halves
// use the destination as their own scratch area.
void merge_sort(unsigned n, id *source, id *destination, id *scratch, const Comparator &cmp) {
  if (n == 0) return;
  if (n == 1) {
    destination[0] = source[0];
    return;
  }
  if (n == 2) {
    bool swap = cmp.after(source[0], source[1]);
    destination[0] = source[swap ? 1 : 0];
    destination[1] = source[swap ? 0 : 1];
    return;
  }
  unsigned nl = n / 2, nr = n - nl;
  id *left = scratch, *right = scratch + nl;
  if (nl > 1) merge_sort(nl, source, left, destination, cmp);
  else left[0] = source[0];
  if (nr > 1) merge_sort(nr, source + nl, right, destination + nl, cmp);
  else right[0] = source[nl];
  unsigned i = 0, j = 0, k = 0;
  while (i < nl && j < nr) {
    // An equal pair gives the left head only: taking the right head at the
    // same step would put it before the left half's later equal elements.
    if (cmp.after(left[i], right[j])) destination[k++] = right[j++];
    else destination[k++] = left[i++];
  }
  while (i < nl) destination[k++] = left[i++];
  while (j < nr) destination[k++] = right[j++];
}

// Up to this many elements the work area lives on the stack.
constexpr unsigned kStackSortCount = 400;

id KRArray_sortedArrayUsingFunctionContext(KRArray *self, SEL, KRArraySortFunction function, void *context) {
  unsigned n = kr::count(self);
  id result = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableArray)), n);
  id fixed[3 * kStackSortCount];
  std::vector<id> heap;
  id *area = fixed;
  if (n > kStackSortCount) {
    heap.resize(size_t(n) * 3);
    area = heap.data();
  }
  id *source = area, *destination = area + n, *scratch = area + 2 * size_t(n);
  for (unsigned i = n; i-- > 0;) source[i] = kr::objectAtIndex_(self, i);
  merge_sort(n, source, destination, scratch, Comparator{function, context});
  for (unsigned i = 0; i < n; i++) kr::addObject_(result, destination[i]);
  return kr::autorelease(result);
}

int useParamAsSortSelector(id a, id b, void *selector) {
  return int(intptr_t(kr::perform_withObject_(a, static_cast<SEL>(selector), b)));
}
id KRArray_sortedArrayUsingSelector(KRArray *self, SEL, SEL selector) {
  return kr::sortedArrayUsingFunction_context_(self, useParamAsSortSelector, const_cast<void *>(static_cast<const void *>(selector)));
}

// ------------------------------------------------------------ copies

id KRArray_copyWithZone(KRArray *self, SEL, void *zone) {
  return kr::initWithArray_copyItems_(kr::allocWithZone_(KR_CLASS(KRConcreteArray), zone), self, YES);
}
id KRArray_copy(KRArray *self, SEL) { return kr::copyWithZone_(self, nullptr); }
id KRArray_mutableCopyWithZone(KRArray *self, SEL, void *zone) {
  return kr::initWithArray_(kr::allocWithZone_(KR_CLASS(KRConcreteMutableArray), zone), self);
}
id KRArray_mutableCopy(KRArray *self, SEL) { return kr::mutableCopyWithZone_(self, nullptr); }

// ------------------------------------------------------------ KRMutableArray

id KRMutableArray_allocWithZone(Class self, SEL, void *zone) {
  Class cls = self == KR_CLASS(KRMutableArray) ? KR_CLASS(KRConcreteMutableArray) : self;
  return KRAllocateObject(cls, 0, static_cast<KRZone *>(zone));
}
id KRMutableArray_arrayWithCapacity(Class self, SEL, unsigned capacity) {
  return kr::autorelease(kr::initWithCapacity_(kr::alloc(self), capacity));
}
id KRMutableArray_initWithCapacity(KRMutableArray *self, SEL cmd, unsigned) { raise_abstract_initializer(self, cmd); }

void abstract_mutation(KRMutableArray *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRMutableArray));
}
void KRMutableArray_addObject(KRMutableArray *self, SEL cmd, id) { abstract_mutation(self, cmd); }
void KRMutableArray_replaceObjectAtIndexWithObject(KRMutableArray *self, SEL cmd, unsigned, id) {
  abstract_mutation(self, cmd);
}
void KRMutableArray_removeLastObject(KRMutableArray *self, SEL cmd) { abstract_mutation(self, cmd); }
void KRMutableArray_insertObjectAtIndex(KRMutableArray *self, SEL cmd, id, unsigned) { abstract_mutation(self, cmd); }
void KRMutableArray_removeObjectAtIndex(KRMutableArray *self, SEL cmd, unsigned) { abstract_mutation(self, cmd); }

void KRMutableArray_removeObjectIdenticalTo(KRMutableArray *self, SEL, id object) {
  for (unsigned i; (i = kr::indexOfObjectIdenticalTo_(self, object)) != KRNotFound;) kr::removeObjectAtIndex_(self, i);
}
void KRMutableArray_removeObject(KRMutableArray *self, SEL, id object) {
  kr::retain(object);  // the last occurrence may be its last owner
  for (unsigned i; (i = kr::indexOfObject_(self, object)) != KRNotFound;) kr::removeObjectAtIndex_(self, i);
  kr::release(object);
}
void KRMutableArray_removeAllObjects(KRMutableArray *self, SEL) {
  for (unsigned n = kr::count(self); n > 0; n--) kr::removeLastObject(self);
}
void KRMutableArray_addObjectsFromArray(KRMutableArray *self, SEL, id array) {
  unsigned n = kr::count(array);
  for (unsigned i = 0; i < n; i++) kr::addObject_(self, kr::objectAtIndex_(array, i));
}

// Every index is checked before anything changes; an index listed twice
// names its element once. Answers the distinct indices, highest first.
std::vector<unsigned> checked_indices(id self, SEL cmd, const unsigned *indices, unsigned n) {
  unsigned count = kr::count(self);
  for (unsigned k = 0; k < n; k++)
    if (indices[k] >= count) raise_beyond_bounds(cmd, indices[k], count);
  std::vector<unsigned> sorted(indices, indices + n);
  std::sort(sorted.begin(), sorted.end(), [](unsigned a, unsigned b) { return a > b; });
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}
void KRMutableArray_removeObjectsFromIndices(KRMutableArray *self, SEL cmd, const unsigned *indices, unsigned n) {
  for (unsigned i : checked_indices(self, cmd, indices, n)) kr::removeObjectAtIndex_(self, i);
}

// Set membership by -hash and -isEqual:, as a set of the argument's
// elements answers -member:.
struct HashByMessage {
  size_t operator()(id o) const { return kr::hash(o); }
};
struct EqualByMessage {
  bool operator()(id a, id b) const { return a == b || kr::isEqual_(a, b); }
};
void KRMutableArray_removeObjectsInArray(KRMutableArray *self, SEL, id array) {
  unsigned m = kr::count(array);
  if (m == 0) return;
  std::unordered_set<id, HashByMessage, EqualByMessage> members;
  for (unsigned i = 0; i < m; i++) members.insert(kr::objectAtIndex_(array, i));
  std::vector<unsigned> found;
  found.reserve(m);
  unsigned n = kr::count(self);
  for (unsigned i = 0; i < n; i++)
    if (members.count(kr::objectAtIndex_(self, i))) found.push_back(i);
  kr::removeObjectsFromIndices_numIndices_(self, found.data(), unsigned(found.size()));
}
void KRMutableArray_sortUsingFunctionContext(KRMutableArray *self, SEL, KRArraySortFunction function, void *context) {
  id sorted = kr::sortedArrayUsingFunction_context_(self, function, context);
  kr::removeAllObjects(self);
  kr::addObjectsFromArray_(self, sorted);
}
Class KRMutableArray_classForCoder(KRMutableArray *, SEL) { return KR_CLASS(KRMutableArray); }

// ------------------------------------------------------------ KRConcreteArray

using CA = KRConcreteArray;
unsigned count_of(const CA *a) { return a->_countAndRefCount >> 2; }

id CA_initWithObjectsCount(CA *self, SEL cmd, id const *objects, unsigned n) {
  check_count(n, cmd);
  if (n == 0) return self;
  self->_items = allocate_items(zone_of(self), n);
  for (unsigned i = 0; i < n; i++) self->_items[i] = kr::retain(objects[i]);
  self->_countAndRefCount += n << 2;
  return self;
}
id CA_init(CA *self, SEL) { return kr::initWithObjects_count_(self, static_cast<id const *>(nullptr), 0u); }
id CA_initWithArrayCopyItems(CA *self, SEL cmd, id array, BOOL copying) {
  unsigned n = kr::count(array);
  check_count(n, cmd);
  if (n == 0) return self;
  self->_items = allocate_items(zone_of(self), n);
  for (unsigned i = n; i-- > 0;) {
    id item = kr::objectAtIndex_(array, i);
    self->_items[i] = copying ? kr::copy(item) : kr::retain(item);
  }
  self->_countAndRefCount += n << 2;
  return self;
}
unsigned CA_count(CA *self, SEL) { return count_of(self); }
id CA_objectAtIndex(CA *self, SEL cmd, unsigned i) {
  unsigned n = count_of(self);
  if (i >= n) raise_beyond_bounds(cmd, i, n);
  return self->_items[i];
}
unsigned CA_indexOfObjectIdenticalTo(CA *self, SEL, id object) {
  for (unsigned i = count_of(self); i-- > 0;)
    if (self->_items[i] == object) return i;
  return KRNotFound;
}
id CA_copyWithZone(CA *self, SEL cmd, void *zone) {
  if (KRShouldRetainWithZone(self, static_cast<KRZone *>(zone))) return kr::retain(self);
  objc_super s = {self, KR_CLASS(KRConcreteArray)};
  return objc_msgSendSuper<id>(&s, cmd, zone);
}
id CA_retain(CA *self, SEL) { return kr_refcount::inline_retain(self, LowBits<2>{self->_countAndRefCount}); }
void CA_release(CA *self, SEL) { kr_refcount::inline_release(self, LowBits<2>{self->_countAndRefCount}); }
unsigned CA_retainCount(CA *self, SEL) {
  return kr_refcount::inline_retain_count(self, LowBits<2>{self->_countAndRefCount});
}
void CA_dealloc(CA *self, SEL cmd) {
  for (unsigned i = count_of(self); i-- > 0;) kr::release(self->_items[i]);
  if (self->_items) KRZoneFree(zone_of(self), self->_items);
  objc_super s = {self, KR_CLASS(KRConcreteArray)};
  objc_msgSendSuper<void>(&s, cmd);
}
Class CA_classForCoder(CA *, SEL) { return KR_CLASS(KRArray); }

// ------------------------------------------------------------ KRConcreteMutableArray

using CMA = KRConcreteMutableArray;
unsigned count_of(const CMA *a) { return a->_countAndRefCount >> 2; }

id CMA_initWithCapacity(CMA *self, SEL cmd, unsigned capacity) {
  check_count(capacity, cmd);
  self->_maxItems = capacity;
  self->_items = allocate_items(zone_of(self), capacity);
  return self;
}
id CMA_init(CMA *self, SEL) { return kr::initWithCapacity_(self, 0u); }
id CMA_initWithObjectsCount(CMA *self, SEL cmd, id const *objects, unsigned n) {
  check_count(n, cmd);
  kr::initWithCapacity_(self, n);
  for (unsigned i = 0; i < n; i++) self->_items[i] = kr::retain(objects[i]);
  self->_countAndRefCount += n << 2;
  return self;
}

// Capacities run 0, 1, 3, 7, 15, ...; the block never shrinks.
void grow(CMA *self, SEL cmd) {
  unsigned n = count_of(self);
  check_count(n + 1, cmd);
  uint64_t wanted = uint64_t(self->_maxItems) * 2 + 1;
  unsigned capacity = wanted > KRArrayMaximumCount ? unsigned(KRArrayMaximumCount) : unsigned(wanted);
  self->_items = static_cast<id *>(KRZoneRealloc(zone_of(self), self->_items, capacity * unsigned(sizeof(id))));
  self->_maxItems = capacity;
}
void grow_for_one_more(CMA *self, SEL cmd) {
  if (count_of(self) + 1 > self->_maxItems) grow(self, cmd);
}

unsigned CMA_count(CMA *self, SEL) { return count_of(self); }
id CMA_objectAtIndex(CMA *self, SEL cmd, unsigned i) {
  unsigned n = count_of(self);
  if (i >= n) raise_beyond_bounds("*** -%s: index (%d) beyond bounds (%d)", cmd, i, n);
  return self->_items[i];
}
void CMA_addObject(CMA *self, SEL cmd, id object) {
  check_not_nil(object, cmd);
  grow_for_one_more(self, cmd);
  self->_items[count_of(self)] = object;
  self->_countAndRefCount += 4;
  kr::retain(object);
}
void CMA_insertObjectAtIndex(CMA *self, SEL cmd, id object, unsigned index) {
  check_not_nil(object, cmd);
  unsigned n = count_of(self);
  if (index > n) raise_beyond_bounds(cmd, index, n);
  grow_for_one_more(self, cmd);
  kr::retain(object);
  memmove(self->_items + index + 1, self->_items + index, size_t(n - index) * sizeof(id));
  self->_items[index] = object;
  self->_countAndRefCount += 4;
}
void CMA_replaceObjectAtIndexWithObject(CMA *self, SEL cmd, unsigned index, id object) {
  check_not_nil(object, cmd);
  unsigned n = count_of(self);
  if (index >= n) raise_beyond_bounds(cmd, index, n);
  id old = self->_items[index];
  if (old == object) return;
  self->_items[index] = kr::retain(object);
  kr::release(old);
}
void CMA_removeLastObject(CMA *self, SEL cmd) {
  unsigned n = count_of(self);
  if (n == 0) KRRaise(KRRangeException, KRSTR("*** %s: nothing to remove"), sel_getName(cmd));
  self->_countAndRefCount -= 4;
  kr::release(self->_items[n - 1]);
}
void CMA_removeObjectAtIndex(CMA *self, SEL cmd, unsigned index) {
  unsigned n = count_of(self);
  if (index >= n) raise_beyond_bounds(cmd, index, n);
  id old = self->_items[index];
  memmove(self->_items + index, self->_items + index + 1, size_t(n - index - 1) * sizeof(id));
  self->_countAndRefCount -= 4;
  kr::release(old);
}
// All indices are checked first; the named elements leave their slots
// (each once, however often it is listed), then the block is compacted.
void CMA_removeObjectsFromIndices(CMA *self, SEL cmd, const unsigned *indices, unsigned k) {
  unsigned n = count_of(self);
  for (unsigned j = 0; j < k; j++)
    if (indices[j] >= n) raise_beyond_bounds(cmd, indices[j], n);
  std::vector<id> leaving;
  leaving.reserve(k);
  for (unsigned j = 0; j < k; j++) {
    id &slot = self->_items[indices[j]];
    if (!slot) continue;
    leaving.push_back(slot);
    slot = nil;
  }
  unsigned kept = 0;
  for (unsigned i = 0; i < n; i++)
    if (self->_items[i]) self->_items[kept++] = self->_items[i];
  self->_countAndRefCount -= (n - kept) << 2;
  for (id object : leaving) kr::release(object);
}
void CMA_removeAllObjects(CMA *self, SEL) {
  unsigned n = count_of(self);
  self->_countAndRefCount &= 3;
  for (unsigned i = n; i-- > 0;) kr::release(self->_items[i]);
}
unsigned CMA_indexOfObjectIdenticalTo(CMA *self, SEL, id object) {
  for (unsigned i = count_of(self); i-- > 0;)
    if (self->_items[i] == object) return i;
  return KRNotFound;
}
id CMA_retain(CMA *self, SEL) { return kr_refcount::inline_retain(self, LowBits<2>{self->_countAndRefCount}); }
void CMA_release(CMA *self, SEL) { kr_refcount::inline_release(self, LowBits<2>{self->_countAndRefCount}); }
unsigned CMA_retainCount(CMA *self, SEL) {
  return kr_refcount::inline_retain_count(self, LowBits<2>{self->_countAndRefCount});
}
void CMA_dealloc(CMA *self, SEL cmd) {
  kr::removeAllObjects(self);
  KRZoneFree(zone_of(self), self->_items);
  objc_super s = {self, KR_CLASS(KRConcreteMutableArray)};
  objc_msgSendSuper<void>(&s, cmd);
}

// ------------------------------------------------------------ enumerators

using AE = _KRArrayEnumerator;
id AE_initWithArray(AE *self, SEL, id array) {
  self->target = kr::retain(array);
  self->counter = 0;
  return self;
}
id AE_nextObject(AE *, SEL) {
  KRRaise(KRInternalInconsistencyException, KRSTR("*** _KRArrayUpEnumerator cannot be instantiated"));
}
void AE_dealloc(AE *self, SEL cmd) {
  kr::release(self->target);
  objc_super s = {self, KR_CLASS(_KRArrayEnumerator)};
  objc_msgSendSuper<void>(&s, cmd);
}
// The count is read again on every call, so elements added meanwhile come too.
id Up_nextObject(AE *self, SEL) {
  if (self->counter >= kr::count(self->target)) return nil;
  return kr::objectAtIndex_(self->target, self->counter++);
}
id Down_initWithArray(AE *self, SEL cmd, id array) {
  objc_super s = {self, KR_CLASS(_KRArrayDownEnumerator)};
  objc_msgSendSuper<id>(&s, cmd, array);
  self->counter = kr::count(array);
  return self;
}
id Down_nextObject(AE *self, SEL) {
  if (self->counter == 0) return nil;
  return kr::objectAtIndex_(self->target, --self->counter);
}

id KREnumerator_nextObject(KREnumerator *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KREnumerator));
  return nil;
}

}  // namespace

KR_DEFINE_CLASS(KREnumerator, KRObject,
    KR_METHOD("nextObject", KREnumerator_nextObject));

KR_DEFINE_CLASS(KRArray, KRObject,
    KR_CLASS_METHOD("allocWithZone:", KRArray_allocWithZone),
    KR_CLASS_METHOD("array", KRArray_array),
    KR_CLASS_METHOD("arrayWithObject:", KRArray_arrayWithObject),
    KR_CLASS_METHOD("arrayWithObjects:", KRArray_arrayWithObjects),
    KR_METHOD("count", KRArray_count),
    KR_METHOD("objectAtIndex:", KRArray_objectAtIndex),
    KR_METHOD("initWithObjects:count:", KRArray_initWithObjectsCount),
    KR_METHOD("initWithObjects:", KRArray_initWithObjects),
    KR_METHOD("initWithArray:", KRArray_initWithArray),
    KR_METHOD("initWithArray:copyItems:", KRArray_initWithArrayCopyItems),
    KR_METHOD("indexOfObjectIdenticalTo:", KRArray_indexOfObjectIdenticalTo),
    KR_METHOD("indexOfObject:", KRArray_indexOfObject),
    KR_METHOD("containsObject:", KRArray_containsObject),
    KR_METHOD("lastObject", KRArray_lastObject),
    KR_METHOD("isEqualToArray:", KRArray_isEqualToArray),
    KR_METHOD("isEqual:", KRArray_isEqual),
    KR_METHOD("hash", KRArray_hash),
    KR_METHOD("firstObjectCommonWithArray:", KRArray_firstObjectCommonWithArray),
    KR_METHOD("subarrayWithRange:", KRArray_subarrayWithRange),
    KR_METHOD("componentsJoinedByString:", KRArray_componentsJoinedByString),
    KR_METHOD("makeObjectsPerform:", KRArray_makeObjectsPerform),
    KR_METHOD("makeObjectsPerform:withObject:", KRArray_makeObjectsPerformWithObject),
    KR_METHOD("objectEnumerator", KRArray_objectEnumerator),
    KR_METHOD("reverseObjectEnumerator", KRArray_reverseObjectEnumerator),
    KR_METHOD("sortedArrayUsingFunction:context:", KRArray_sortedArrayUsingFunctionContext),
    KR_METHOD("sortedArrayUsingSelector:", KRArray_sortedArrayUsingSelector),
    KR_METHOD("copyWithZone:", KRArray_copyWithZone),
    KR_METHOD("copy", KRArray_copy),
    KR_METHOD("mutableCopyWithZone:", KRArray_mutableCopyWithZone),
    KR_METHOD("mutableCopy", KRArray_mutableCopy));

KR_DEFINE_CLASS(KRMutableArray, KRArray,
    KR_CLASS_METHOD("allocWithZone:", KRMutableArray_allocWithZone),
    KR_CLASS_METHOD("arrayWithCapacity:", KRMutableArray_arrayWithCapacity),
    KR_METHOD("initWithCapacity:", KRMutableArray_initWithCapacity),
    KR_METHOD("addObject:", KRMutableArray_addObject),
    KR_METHOD("replaceObjectAtIndex:withObject:", KRMutableArray_replaceObjectAtIndexWithObject),
    KR_METHOD("removeLastObject", KRMutableArray_removeLastObject),
    KR_METHOD("insertObject:atIndex:", KRMutableArray_insertObjectAtIndex),
    KR_METHOD("removeObjectAtIndex:", KRMutableArray_removeObjectAtIndex),
    KR_METHOD("removeObjectIdenticalTo:", KRMutableArray_removeObjectIdenticalTo),
    KR_METHOD("removeObject:", KRMutableArray_removeObject),
    KR_METHOD("removeAllObjects", KRMutableArray_removeAllObjects),
    KR_METHOD("addObjectsFromArray:", KRMutableArray_addObjectsFromArray),
    KR_METHOD("removeObjectsFromIndices:numIndices:", KRMutableArray_removeObjectsFromIndices),
    KR_METHOD("removeObjectsInArray:", KRMutableArray_removeObjectsInArray),
    KR_METHOD("sortUsingFunction:context:", KRMutableArray_sortUsingFunctionContext));

KR_DEFINE_CLASS(KRConcreteArray, KRArray,
    KR_METHOD("init", CA_init),
    KR_METHOD("initWithObjects:count:", CA_initWithObjectsCount),
    KR_METHOD("initWithArray:copyItems:", CA_initWithArrayCopyItems),
    KR_METHOD("count", CA_count),
    KR_METHOD("objectAtIndex:", CA_objectAtIndex),
    KR_METHOD("indexOfObjectIdenticalTo:", CA_indexOfObjectIdenticalTo),
    KR_METHOD("copyWithZone:", CA_copyWithZone),
    KR_METHOD("retain", CA_retain),
    KR_METHOD("release", CA_release),
    KR_METHOD("retainCount", CA_retainCount),
    KR_METHOD("dealloc", CA_dealloc),
    KR_METHOD("classForCoder", CA_classForCoder));

KR_DEFINE_CLASS(KRConcreteMutableArray, KRMutableArray,
    KR_METHOD("init", CMA_init),
    KR_METHOD("initWithCapacity:", CMA_initWithCapacity),
    KR_METHOD("initWithObjects:count:", CMA_initWithObjectsCount),
    KR_METHOD("count", CMA_count),
    KR_METHOD("objectAtIndex:", CMA_objectAtIndex),
    KR_METHOD("addObject:", CMA_addObject),
    KR_METHOD("insertObject:atIndex:", CMA_insertObjectAtIndex),
    KR_METHOD("replaceObjectAtIndex:withObject:", CMA_replaceObjectAtIndexWithObject),
    KR_METHOD("removeLastObject", CMA_removeLastObject),
    KR_METHOD("removeObjectAtIndex:", CMA_removeObjectAtIndex),
    KR_METHOD("removeObjectsFromIndices:numIndices:", CMA_removeObjectsFromIndices),
    KR_METHOD("removeAllObjects", CMA_removeAllObjects),
    KR_METHOD("indexOfObjectIdenticalTo:", CMA_indexOfObjectIdenticalTo),
    KR_METHOD("retain", CMA_retain),
    KR_METHOD("release", CMA_release),
    KR_METHOD("retainCount", CMA_retainCount),
    KR_METHOD("dealloc", CMA_dealloc),
    KR_METHOD("classForCoder", KRMutableArray_classForCoder));

KR_DEFINE_CLASS(_KRArrayEnumerator, KREnumerator,
    KR_METHOD("initWithArray:", AE_initWithArray),
    KR_METHOD("nextObject", AE_nextObject),
    KR_METHOD("dealloc", AE_dealloc));
KR_DEFINE_CLASS(_KRArrayUpEnumerator, _KRArrayEnumerator,
    KR_METHOD("nextObject", Up_nextObject));
KR_DEFINE_CLASS(_KRArrayDownEnumerator, _KRArrayEnumerator,
    KR_METHOD("initWithArray:", Down_initWithArray),
    KR_METHOD("nextObject", Down_nextObject));
