// How arrays, dictionaries, sets and counted sets write themselves into a
// coder and read themselves back.
#include <stdint.h>

#include <vector>

#include "ondrel/archiving/KRArchiver.h"
#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRDictionary.h"
#include "ondrel/collections/KRSet.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"

namespace {

// Decoded objects, owned until the receiver holds them.
struct DecodedObjects {
  std::vector<id> objects;
  ~DecodedObjects() {
    for (auto o = objects.rbegin(); o != objects.rend(); ++o) kr::release(*o);
  }
};

int decoded_count(id coder, const char *type) {
  int count = 0;
  kr::decodeValueOfObjCType_at_(coder, type, &count);
  _KRCheckDecodedCount(coder, count, 1);
  return count;
}

id decoded_object(id coder) {
  id object = nil;
  kr::decodeValueOfObjCType_at_(coder, "@", &object);
  return object;
}

// -------------------------------------------------------------- arrays

void Array_encode(id self, SEL, id coder) {
  unsigned count = kr::count(self);
  kr::encodeValueOfObjCType_at_(coder, "i", &count);
  for (unsigned i = 0; i < count; i++) kr::encodeBycopyObject_(coder, kr::objectAtIndex_(self, i));
}

id Array_initWithCoder(id self, SEL, id coder) {
  DecodedObjects d;
  for (int i = 0, n = decoded_count(coder, "i"); i < n; i++) d.objects.push_back(decoded_object(coder));
  return kr::initWithObjects_count_(self, d.objects.data(), unsigned(d.objects.size()));
}

// -------------------------------------------------------- dictionaries

void Dictionary_encode(id self, SEL, id coder) {
  unsigned count = kr::count(self);
  kr::encodeValueOfObjCType_at_(coder, "i", &count);
  id keys = kr::keyEnumerator(self);
  int enumerated = 0;
  while (id key = kr::nextObject(keys)) {
    kr::encodeBycopyObject_(coder, key);
    kr::encodeBycopyObject_(coder, kr::objectForKey_(self, key));
    enumerated++;
  }
  if (unsigned(enumerated) != count)
    KRRaise(KRCodingException, KRSTR("enumeration count (%d) not equal to [self count] (%d)"), enumerated, int(count));
}

id Dictionary_initWithCoder(id self, SEL, id coder) {
  int n = decoded_count(coder, "i");
  id pairs = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableDictionary)), unsigned(n));
  for (int i = 0; i < n; i++) {
    id key = decoded_object(coder);
    id value = decoded_object(coder);
    if (key && value) kr::setObject_forKey_(pairs, value, key);
    kr::release(key);
    kr::release(value);
    if (!key || !value) {
      kr::release(pairs);
      KRRaise(KRArchiverArchiveInconsistency, KRSTR("*** nil key or value in an archived dictionary"));
    }
  }
  id me = kr::initWithDictionary_(self, pairs);
  kr::release(pairs);
  return me;
}

// ----------------------------------------------------------------- sets

// Every element in enumeration order, checked against -count.
template <class Each> void each_element(id self, Each each) {
  unsigned count = kr::count(self);
  id e = kr::objectEnumerator(self);
  int enumerated = 0;
  while (id o = kr::nextObject(e)) {
    each(o);
    enumerated++;
  }
  if (unsigned(enumerated) != count)
    KRRaise(KRInternalInconsistencyException, KRSTR("[%@ encodeUsingCoder:] enumeration count (%d) differs from -count (%d)"),
            kr::class_(self), enumerated, int(count));
}

void Set_encode(id self, SEL, id coder) {
  unsigned count = kr::count(self);
  kr::encodeValueOfObjCType_at_(coder, "I", &count);
  each_element(self, [&](id o) { kr::encodeBycopyObject_(coder, o); });
}

id Set_initWithCoder(id self, SEL, id coder) {
  DecodedObjects d;
  d.objects.resize(unsigned(decoded_count(coder, "I")));
  for (size_t i = d.objects.size(); i-- > 0;) d.objects[i] = decoded_object(coder);
  return kr::initWithObjects_count_(self, d.objects.data(), unsigned(d.objects.size()));
}

// A counted set writes each distinct element once, its count (as "I")
// before it.
void Counted_encode(id self, SEL, id coder) {
  unsigned count = kr::count(self);
  kr::encodeValueOfObjCType_at_(coder, "I", &count);
  each_element(self, [&](id o) {
    unsigned times = kr::countForObject_(self, o);
    kr::encodeValueOfObjCType_at_(coder, "I", &times);
    kr::encodeBycopyObject_(coder, o);
  });
}

// Counts are stored at once rather than added one at a time, so a count
// read from an archive costs nothing however large it is.
void add_times(KRCountedSet *set, id object, unsigned times) {
  kr::addObject_(set, object);
  if (times == 1) return;
  id stored = kr::member_(set, object);
  unsigned total = kr::countForObject_(set, stored) + (times - 1);
  if (total < times) KRRaise(KRArchiverArchiveInconsistency, KRSTR("*** count %u of a counted set overflows"), times);
  KXMapInsert(set->impl, stored, reinterpret_cast<void *>(uintptr_t(total)));
}

id Counted_initWithCoder(id self, SEL, id coder) {
  int n = decoded_count(coder, "I");
  KRCountedSet *set = static_cast<KRCountedSet *>(kr::initWithCapacity_(self, unsigned(n)));
  for (int i = 0; i < n; i++) {
    unsigned times = 0;
    kr::decodeValueOfObjCType_at_(coder, "I", &times);
    id object = decoded_object(coder);
    if (times == 0 || !object) {
      kr::release(object);
      KRRaise(KRArchiverArchiveInconsistency, KRSTR("*** counted set element %d with count %u"), i, times);
    }
    add_times(set, object, times);
    kr::release(object);
  }
  return set;
}

}  // namespace

KR_DEFINE_CATEGORY(KRArray, KRArrayArchiving,
    KR_METHOD("encodeWithCoder:", Array_encode),
    KR_METHOD("initWithCoder:", Array_initWithCoder));
KR_DEFINE_CATEGORY(KRDictionary, KRDictionaryArchiving,
    KR_METHOD("encodeWithCoder:", Dictionary_encode),
    KR_METHOD("initWithCoder:", Dictionary_initWithCoder));
KR_DEFINE_CATEGORY(KRSet, KRSetArchiving,
    KR_METHOD("encodeWithCoder:", Set_encode),
    KR_METHOD("initWithCoder:", Set_initWithCoder));
KR_DEFINE_CATEGORY(KRCountedSet, KRCountedSetArchiving,
    KR_METHOD("encodeWithCoder:", Counted_encode),
    KR_METHOD("initWithCoder:", Counted_initWithCoder));
