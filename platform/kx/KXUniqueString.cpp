// Interned C strings: one copy per contents for the life of the process.
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "platform/kx/KXHashTable.h"

extern "C" const char *KXUniqueString(const char *string) {
  if (!string) return nullptr;
  static std::mutex lock;
  static KXHashTable *table = KXCreateHashTable(KXStrPrototype, 256, nullptr);
  std::lock_guard<std::mutex> g(lock);
  if (void *found = KXHashGet(table, string)) return static_cast<const char *>(found);
  char *copy = strdup(string);
  KXHashInsert(table, copy);
  return copy;
}
