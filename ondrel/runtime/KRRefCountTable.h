// The two containers of the external reference-count table: a set of object
// pointers (extra count 1) and a map from object pointer to count (2 or
// more). Open addressing with linear probing and backward-shift deletion,
// hashing the address inline: retain and release are on every hot path.
#pragma once
#include <stdint.h>
#include <stdlib.h>

namespace kr_refcount {

inline unsigned slot_of(const void *p, unsigned mask) {
  uint32_t h = uint32_t(uintptr_t(p)) >> 3;
  h *= 0x9E3779B1u;
  return (h >> 7) & mask;
}

// Keys are non-null pointers; a null key marks an empty slot.
template <class Value> class PointerTable {
 public:
  struct Entry {
    const void *key;
    Value value;
  };

  unsigned count() const { return count_; }

  Entry *find(const void *key) const {
    if (!entries_) return nullptr;
    for (unsigned i = slot_of(key, mask_);; i = (i + 1) & mask_) {
      Entry &e = entries_[i];
      if (e.key == key) return &e;
      if (!e.key) return nullptr;
    }
  }

  // The entry holding `key`, or the empty one where it would go; room for
  // one more key is made first, so `occupy` on that entry needs no probe.
  Entry *entry_for(const void *key) {
    if (__builtin_expect(!entries_ || (count_ + 1) * 4 > (mask_ + 1) * 3, 0)) grow();
    unsigned i = slot_of(key, mask_);
    while (entries_[i].key && entries_[i].key != key) i = (i + 1) & mask_;
    return &entries_[i];
  }

  void occupy(Entry *empty, const void *key, Value value) {
    *empty = {key, value};
    count_++;
  }

  // Inserts or overwrites.
  void put(const void *key, Value value) {
    Entry *e = entry_for(key);
    if (e->key) e->value = value;
    else occupy(e, key, value);
  }

  bool remove(const void *key) {
    Entry *e = find(key);
    if (!e) return false;
    erase(e);
    return true;
  }

  // Removes an entry that `find` or `entry_for` answered, shifting later
  // entries of its probe run back so no tombstone is needed.
  void erase(Entry *e) {
    unsigned i = unsigned(e - entries_);
    entries_[i].key = nullptr;
    for (unsigned j = (i + 1) & mask_; entries_[j].key; j = (j + 1) & mask_) {
      unsigned home = slot_of(entries_[j].key, mask_);
      if (((j - home) & mask_) >= ((j - i) & mask_)) {
        entries_[i] = entries_[j];
        entries_[j].key = nullptr;
        i = j;
      }
    }
    count_--;
  }

  template <class F> void each(F f) const {
    for (unsigned i = 0; entries_ && i <= mask_; i++)
      if (entries_[i].key) f(entries_[i].key, entries_[i].value);
  }

 private:
  __attribute__((noinline, cold)) void grow() {
    Entry *old = entries_;
    unsigned old_size = entries_ ? mask_ + 1 : 0;
    unsigned size = old_size ? old_size * 2 : 64;
    entries_ = static_cast<Entry *>(calloc(size, sizeof(Entry)));
    if (!entries_) abort();
    mask_ = size - 1;
    count_ = 0;
    for (unsigned i = 0; i < old_size; i++)
      if (old[i].key) put(old[i].key, old[i].value);
    free(old);
  }

  Entry *entries_ = nullptr;
  unsigned mask_ = 0;
  unsigned count_ = 0;
};

struct Nothing {};

}  // namespace kr_refcount
