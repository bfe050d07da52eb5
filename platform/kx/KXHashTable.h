// Prototype-driven hash tables (sets of elements) and map tables (key/value
// pairs) of the older system library, and interned strings.
#pragma once
#include "platform/kx/KXZone.h"

struct KXHashTablePrototype {
  unsigned (*hash)(const void *info, const void *data);
  int (*isEqual)(const void *info, const void *data1, const void *data2);
  void (*free)(const void *info, void *data);
  int style;
};

struct KXHashTable {
  const KXHashTablePrototype *prototype;
  unsigned count;
  unsigned nbBuckets;  // a power of two
  void *buckets;       // element slots; null marks an empty slot
  const void *info;
  KXZone *zone;
  KXHashTablePrototype proto;  // the prototype passed by value, kept here
};

struct KXHashState {
  int i;
  int j;
};

struct KXMapTable;
struct KXMapTablePrototype {
  unsigned (*hash)(KXMapTable *table, const void *key);
  int (*isEqual)(KXMapTable *table, const void *key1, const void *key2);
  void (*free)(KXMapTable *table, void *key, void *value);
  int style;
};

struct KXMapPair {
  const void *key;
  const void *value;
};

struct KXMapTable {
  const KXMapTablePrototype *prototype;
  unsigned count;
  unsigned nbBuckets;  // a power of two
  KXMapPair *buckets;  // a key of KX_MAPNOTAKEY marks an empty slot
  KXZone *zone;
  KXMapTablePrototype proto;
};

struct KXMapState {
  int index;
};

#define KX_MAPNOTAKEY ((void *)-1)

extern "C" {
extern const KXHashTablePrototype KXPtrPrototype;  // identity; frees nothing
extern const KXHashTablePrototype KXStrPrototype;  // C-string contents; frees nothing
extern const KXMapTablePrototype KXPtrValueMapPrototype;
extern const KXMapTablePrototype KXStrValueMapPrototype;
extern const KXMapTablePrototype KXObjectMapPrototype;  // the keys' -hash and -isEqual:

KXHashTable *KXCreateHashTable(KXHashTablePrototype prototype, unsigned capacity, const void *info);
KXHashTable *KXCreateHashTableFromZone(KXHashTablePrototype prototype, unsigned capacity, const void *info,
                                       KXZone *zone);
// Stores the element; answers the equal element it replaced (not freed), or null.
void *KXHashInsert(KXHashTable *table, const void *data);
void *KXHashGet(KXHashTable *table, const void *data);
int KXHashMember(KXHashTable *table, const void *data);
void *KXHashRemove(KXHashTable *table, const void *data);
unsigned KXCountHashTable(KXHashTable *table);
void KXResetHashTable(KXHashTable *table);
void KXFreeHashTable(KXHashTable *table);
KXHashState KXInitHashState(KXHashTable *table);
int KXNextHashState(KXHashTable *table, KXHashState *state, void **data);

KXMapTable *KXCreateMapTable(KXMapTablePrototype prototype, unsigned capacity);
KXMapTable *KXCreateMapTableFromZone(KXMapTablePrototype prototype, unsigned capacity, KXZone *zone);
// Stores the pair; for an equal stored key the value is replaced (the old
// value is answered) and the stored key stays. Answers null otherwise.
void *KXMapInsert(KXMapTable *table, const void *key, const void *value);
void *KXMapGet(KXMapTable *table, const void *key);
// The stored equal key, with its value in *value, or KX_MAPNOTAKEY.
void *KXMapMember(KXMapTable *table, const void *key, void **value);
// Takes the pair out; answers its value (the key is not freed), or null.
void *KXMapRemove(KXMapTable *table, const void *key);
unsigned KXCountMapTable(KXMapTable *table);
void KXResetMapTable(KXMapTable *table);
void KXFreeMapTable(KXMapTable *table);
KXMapState KXInitMapState(KXMapTable *table);
int KXNextMapState(KXMapTable *table, KXMapState *state, const void **key, const void **value);

unsigned KXPtrHash(const void *info, const void *data);
unsigned KXStrHash(const void *info, const void *data);
int KXPtrIsEqual(const void *info, const void *data1, const void *data2);
int KXStrIsEqual(const void *info, const void *data1, const void *data2);
void KXNoFree(const void *info, void *data);

// The one interned copy of a C string: equal contents give the same pointer.
const char *KXUniqueString(const char *string);
}
