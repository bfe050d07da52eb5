// Hash tables: function-level sets of untyped 32-bit items (C pointers,
// integers or objects). A record of five optional call-backs, chosen at
// creation, says how items are hashed, compared, retained, released and
// described.
//
//   KRHashTable *t = KRCreateHashTable(KRObjectHashCallBacks, 0);
//   KRHashInsert(t, name);                  // retained
//   KRHashEnumerator e = KREnumerateHashTable(t);
//   while (id item = (id)KRNextHashEnumeratorItem(&e)) ...;
//   KRFreeHashTable(t);                     // released
#pragma once
#include "ondrel/runtime/KRZone.h"
#include "ondrel/runtime/objc.h"

typedef struct _KRHashTable KRHashTable;

// Any call-back may be null: see KRHashTable.cpp for what null means.
typedef struct {
  unsigned (*hash)(KRHashTable *table, const void *item);
  BOOL (*isEqual)(KRHashTable *table, const void *item1, const void *item2);
  void (*retain)(KRHashTable *table, const void *item);
  void (*release)(KRHashTable *table, void *item);
  id (*describe)(KRHashTable *table, const void *item);
} KRHashTableCallBacks;

// Walks the table from its last bucket to its first. The table must not be
// changed while an enumerator of it is in use; look-ups are allowed.
typedef struct {
  unsigned _pi;  // bucket cursor, counting down
  unsigned _si;  // items of the current bucket still to deliver
  void *_bs;     // the bucket array
} KRHashEnumerator;

extern "C" {
extern const KRHashTableCallBacks KRIntHashCallBacks;
extern const KRHashTableCallBacks KRNonOwnedPointerHashCallBacks;
extern const KRHashTableCallBacks KROwnedPointerHashCallBacks;
extern const KRHashTableCallBacks KRPointerToStructHashCallBacks;
extern const KRHashTableCallBacks KRObjectHashCallBacks;
extern const KRHashTableCallBacks KRNonRetainedObjectHashCallBacks;

KRHashTable *KRCreateHashTableWithZone(KRHashTableCallBacks callBacks, unsigned capacity, KRZone *zone);
KRHashTable *KRCreateHashTable(KRHashTableCallBacks callBacks, unsigned capacity);
void KRFreeHashTable(KRHashTable *table);
void KRResetHashTable(KRHashTable *table);
BOOL KRCompareHashTables(KRHashTable *table1, KRHashTable *table2);
KRHashTable *KRCopyHashTableWithZone(KRHashTable *table, KRZone *zone);

// The stored item equal to `item`, or null.
void *KRHashGet(KRHashTable *table, const void *item);
// Stores the item; an equal stored item is replaced (and released).
void KRHashInsert(KRHashTable *table, const void *item);
// Stores an item known to be absent; raises when an equal one is stored.
void KRHashInsertKnownAbsent(KRHashTable *table, const void *item);
// The stored equal item (nothing changes), or null after storing the item.
void *KRHashInsertIfAbsent(KRHashTable *table, const void *item);
void KRHashRemove(KRHashTable *table, const void *item);

KRHashEnumerator KREnumerateHashTable(KRHashTable *table);
void *KRNextHashEnumeratorItem(KRHashEnumerator *enumerator);
unsigned KRCountHashTable(KRHashTable *table);
// "(item, item, ...)", autoreleased.
id KRStringFromHashTable(KRHashTable *table);
// An autoreleased KRMutableArray of the items in enumeration order.
id KRAllHashTableObjects(KRHashTable *table);

// The bucket that holds `item` and the number of buckets (for tests and
// debugging).
unsigned _KRHashTableBucketOf(KRHashTable *table, const void *item);
unsigned _KRHashTableBucketCount(KRHashTable *table);
}
