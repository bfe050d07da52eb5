// Map tables: function-level maps from untyped 32-bit keys to untyped 32-bit
// values, with open addressing. Key call-backs (hash, equality, retain,
// release, describe, and the one value no key may have) and value call-backs
// (retain, release, describe) are chosen at creation.
//
//   KRMapTable *m = KRCreateMapTable(KRObjectMapKeyCallBacks, KRIntMapValueCallBacks, 0);
//   KRMapInsert(m, name, (void *)3);
//   unsigned n = (unsigned)(uintptr_t)KRMapGet(m, name);
//   KRFreeMapTable(m);
#pragma once
#include "ondrel/runtime/KRZone.h"
#include "ondrel/runtime/objc.h"

typedef struct _KRMapTable KRMapTable;

typedef struct {
  unsigned (*hash)(KRMapTable *table, const void *key);
  BOOL (*isEqual)(KRMapTable *table, const void *key1, const void *key2);
  void (*retain)(KRMapTable *table, const void *key);
  void (*release)(KRMapTable *table, void *key);
  id (*describe)(KRMapTable *table, const void *key);
  const void *notAKeyMarker;  // no key may equal it; it marks empty slots
} KRMapTableKeyCallBacks;

typedef struct {
  void (*retain)(KRMapTable *table, const void *value);
  void (*release)(KRMapTable *table, void *value);
  id (*describe)(KRMapTable *table, const void *value);
} KRMapTableValueCallBacks;

// Walks the slots from the last to the first. It must not be used after the
// table has been changed.
typedef struct {
  unsigned _pi;      // slot cursor, counting down
  const void *_nk;   // the table's notAKeyMarker
  void *_bs;         // the slot array
} KRMapEnumerator;

extern "C" {
extern const KRMapTableKeyCallBacks KRIntMapKeyCallBacks;
extern const KRMapTableKeyCallBacks KRNonOwnedPointerMapKeyCallBacks;
extern const KRMapTableKeyCallBacks KRNonOwnedPointerOrNullMapKeyCallBacks;
extern const KRMapTableKeyCallBacks KROwnedPointerMapKeyCallBacks;
extern const KRMapTableKeyCallBacks KRObjectMapKeyCallBacks;
extern const KRMapTableKeyCallBacks KRNonRetainedObjectMapKeyCallBacks;

extern const KRMapTableValueCallBacks KRIntMapValueCallBacks;
extern const KRMapTableValueCallBacks KRNonOwnedPointerMapValueCallBacks;
extern const KRMapTableValueCallBacks KROwnedPointerMapValueCallBacks;
extern const KRMapTableValueCallBacks KRObjectMapValueCallBacks;

KRMapTable *KRCreateMapTableWithZone(KRMapTableKeyCallBacks keyCallBacks, KRMapTableValueCallBacks valueCallBacks,
                                     unsigned capacity, KRZone *zone);
KRMapTable *KRCreateMapTable(KRMapTableKeyCallBacks keyCallBacks, KRMapTableValueCallBacks valueCallBacks,
                             unsigned capacity);
void KRFreeMapTable(KRMapTable *table);
void KRResetMapTable(KRMapTable *table);
// Whether both tables hold equal keys; values are not compared.
BOOL KRCompareMapTables(KRMapTable *table1, KRMapTable *table2);
KRMapTable *KRCopyMapTableWithZone(KRMapTable *table, KRZone *zone);

// On YES the stored equal key and its value are written (either out
// argument may be null).
BOOL KRMapMember(KRMapTable *table, const void *key, void **originalKey, void **value);
void *KRMapGet(KRMapTable *table, const void *key);
// Stores the pair; for a stored equal key only the value changes.
void KRMapInsert(KRMapTable *table, const void *key, const void *value);
void KRMapInsertKnownAbsent(KRMapTable *table, const void *key, const void *value);
// The stored equal key (nothing changes), or null after storing the pair.
void *KRMapInsertIfAbsent(KRMapTable *table, const void *key, const void *value);
void KRMapRemove(KRMapTable *table, const void *key);

KRMapEnumerator KREnumerateMapTable(KRMapTable *table);
BOOL KRNextMapEnumeratorPair(KRMapEnumerator *enumerator, void **key, void **value);
unsigned KRCountMapTable(KRMapTable *table);
// "{key = value;\n...}", autoreleased.
id KRStringFromMapTable(KRMapTable *table);
id KRAllMapTableKeys(KRMapTable *table);
id KRAllMapTableValues(KRMapTable *table);

// The slot holding `key` (or KRNotFound) and the number of slots (for tests
// and debugging).
unsigned _KRMapTableSlotOf(KRMapTable *table, const void *key);
unsigned _KRMapTableSlotCount(KRMapTable *table);
}
