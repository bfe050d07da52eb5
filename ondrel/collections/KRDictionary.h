// Dictionaries: KRDictionary maps string keys to objects, KRMutableDictionary
// is its mutable subclass. Both are abstract; allocating them gives
// KRConcreteDictionary and KRConcreteMutableDictionary, which share one
// open-addressing table kept in a single block. Keys are copied when an
// entry is added and compared with -isEqualToString:; values are retained.
//
//   id d = kr::autorelease(kr::new_(KR_CLASS(KRMutableDictionary)));
//   kr::setObject_forKey_(d, value, KRSTR("name"));
//   id v = kr::objectForKey_(d, KRSTR("name"));
#pragma once
#include "ondrel/collections/KRArray.h"

// The table: a header word (entry count << 2 | the dictionary's own 2-bit
// reference count), the number of slots (2^k - 1), then the slots.
struct _KRDictionarySlot {
  unsigned hash;  // 0: the slot is empty
  id key;
  id value;
};
struct _KRDictionaryTable {
  unsigned header;
  unsigned slotCount;
  _KRDictionarySlot slots[];
};

struct KRDictionary : KRObject {};
struct KRConcreteDictionary : KRDictionary {
  _KRDictionaryTable *table;
};
struct KRMutableDictionary : KRDictionary {};
struct KRConcreteMutableDictionary : KRMutableDictionary {
  _KRDictionaryTable *table;
};
// Gives the keys, from the highest slot to the lowest.
struct _KRDictionaryEnumerator : KREnumerator {
  id target;
  unsigned mapState;
};
// Gives the values, in key order.
struct _KRDictionaryCOPEnumerator : KREnumerator {
  id target;
  id keyEnumerator;
};

KR_DECLARE_CLASS(KRDictionary);
KR_DECLARE_CLASS(KRConcreteDictionary);
KR_DECLARE_CLASS(KRMutableDictionary);
KR_DECLARE_CLASS(KRConcreteMutableDictionary);
KR_DECLARE_CLASS(_KRDictionaryEnumerator);
KR_DECLARE_CLASS(_KRDictionaryCOPEnumerator);

extern "C" {
// The hash a dictionary stores for a key's -hash (never 0).
unsigned _KRDictionaryStoredHash(unsigned hash);
}

namespace kr {
KR_MESSAGE(id, dictionary);
KR_MESSAGE(id, dictionaryWithObjects_forKeys_count_, id const *, id const *, unsigned);
KR_MESSAGE(id, dictionaryWithObjects_forKeys_, id, id);
KR_MESSAGE(id, dictionaryWithCapacity_, unsigned);
KR_MESSAGE(id, initWithObjects_forKeys_count_, id const *, id const *, unsigned);
KR_MESSAGE(id, initWithDictionary_, id);
KR_MESSAGE(id, initWithDictionary_copyItems_, id, BOOL);
KR_MESSAGE(id, objectForKey_, id);
KR_MESSAGE(id, keyEnumerator);
KR_MESSAGE(BOOL, isEqualToDictionary_, id);
KR_MESSAGE(id, allKeys);
KR_MESSAGE(id, allValues);
KR_MESSAGE(id, allKeysForObject_, id);
KR_MESSAGE(void, setObject_forKey_, id, id);
KR_MESSAGE(void, removeObjectForKey_, id);
KR_MESSAGE(void, removeObjectsForKeys_, id);
KR_MESSAGE(void, addEntriesFromDictionary_, id);
}  // namespace kr
