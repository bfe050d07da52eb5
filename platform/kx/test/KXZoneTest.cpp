// Zones: default and child zones, names, merging, and finding a block's zone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "platform/kx/KXRegion.h"
#include "platform/kx/KXZone.h"

#include <sys/mman.h>

#include <vector>

namespace {

// Exercises zones through their public calls and checks ownership with KXZoneFromPtr and
// _KXZoneBlockCount. Blocks up to 240 bytes can live in chunk slots and larger ones come from the
// C allocator, so sizes are chosen to cross that limit. Freed pointers are used only as addresses
// to look up, never read. Child zones are destroyed or merged at the end of a test, but the
// default zone outlives them all, so its blocks are freed by hand. The last test covers page
// regions.
TEST(Zones, BlocksKnowTheirZone) {
  KXZone *def = KXDefaultMallocZone();
  EXPECT_EQ(def, KXDefaultMallocZone());
  KXZone *child = KXCreateChildZone(def, 4096, 1024, 1);
  void *a = KXZoneMalloc(def, 10);
  void *b = KXZoneMalloc(child, 10);
  EXPECT_EQ(KXZoneFromPtr(a), def);
  EXPECT_EQ(KXZoneFromPtr(b), child);
  static int on_static;
  int on_stack;
  EXPECT_EQ(KXZoneFromPtr(&on_static), nullptr);
  EXPECT_EQ(KXZoneFromPtr(&on_stack), nullptr);
  EXPECT_EQ(KXZoneFromPtr(nullptr), nullptr);
  KXZoneFree(def, a);
  EXPECT_EQ(KXZoneFromPtr(a), nullptr) << "a freed block belongs to no zone";
  KXZoneFree(child, b);
  KXDestroyZone(child);
}

TEST(Zones, CallocZeroFillsAndRefusesOverflow) {
  KXZone *z = KXDefaultMallocZone();
  auto *p = static_cast<unsigned char *>(KXZoneCalloc(z, 16, 8));
  for (int i = 0; i < 128; i++) ASSERT_EQ(p[i], 0);
  KXZoneFree(z, p);
  // The product is 2^32, which wraps to 0 in a 32-bit size_t; unchecked, the call would return a
  // tiny block as if it had succeeded.
  EXPECT_EQ(KXZoneCalloc(z, 0x10000, 0x10000), nullptr);
}

TEST(Zones, ReallocKeepsContentsAndZone) {
  KXZone *child = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  auto *p = static_cast<char *>(child->malloc(child, 4));
  memcpy(p, "abc", 4);
  // 100000 bytes cannot stay in a slot, so the contents have to move to a block from the C
  // allocator.
  p = static_cast<char *>(child->realloc(child, p, 100000));
  EXPECT_STREQ(p, "abc");
  EXPECT_EQ(KXZoneFromPtr(p), child);
  child->free(child, p);
  KXDestroyZone(child);
}

// A block grown and shrunk through small and large sizes keeps its text and
// its zone; pointers into it are never taken for blocks.
TEST(Zones, ReallocThroughSmallAndLargeSizesKeepsTextAndZone) {
  KXZone *child = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  const char text[] = "0123456789";
  auto *p = static_cast<char *>(KXZoneMalloc(child, sizeof text));
  memcpy(p, text, sizeof text);
  // With chunk slots, 12 fits the first slot's 16 bytes, 24, 100 and 240 each move to a bigger
  // slot, and 241 leaves the chunks. From then on the block stays with the C allocator, even at 11
  // bytes. No size is below the 11 bytes of the text.
  for (size_t size : {12, 24, 100, 240, 241, 300, 5000, 200, 11, 16}) {
    p = static_cast<char *>(KXZoneRealloc(child, p, size));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_STREQ(p, text) << size;
    EXPECT_EQ(KXZoneFromPtr(p), child) << size;
    for (size_t inside : {1, 8, 15}) EXPECT_EQ(KXZoneFromPtr(p + inside), nullptr) << size << " +" << inside;
    // A move must free the old block, or the count would reach 2.
    EXPECT_EQ(_KXZoneBlockCount(child), 1u) << size;
  }
  KXZoneFree(child, p);
  EXPECT_EQ(_KXZoneBlockCount(child), 0u);
  KXDestroyZone(child);
}

TEST(Zones, NamesAreKeptWithTheZone) {
  KXZone *child = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  char name[] = "scratch";
  KXNameZone(child, name);
  // Changing the caller's buffer shows that the zone holds its own copy.
  name[0] = 'X';
  EXPECT_STREQ(child->name, "scratch");
  KXDestroyZone(child);
  // The default zone can be renamed, and renamed again.
  KXZone *def = KXDefaultMallocZone();
  EXPECT_STREQ(def->name, "default");
  // The first name is static text and must not be freed; the next rename frees the copy of "main".
  KXNameZone(def, "main");
  EXPECT_STREQ(def->name, "main");
  // Puts back the text that the check above expects, in case the test runs again in the same
  // process.
  KXNameZone(def, "default");
  EXPECT_STREQ(def->name, "default");
}

TEST(Zones, MergeMovesLiveBlocksToTheParent) {
  KXZone *parent = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  // The parent here is not the default zone, so a merge into the wrong zone would show.
  KXZone *child = KXCreateChildZone(parent, 0, 0, 1);
  void *kept[3];
  for (void *&k : kept) k = KXZoneMalloc(child, 32);
  KXZoneFree(child, kept[1]);
  EXPECT_EQ(_KXZoneBlockCount(child), 2u);
  // The child record is deleted here, so only the parent may be used from now on.
  KXMergeZone(child);
  EXPECT_EQ(KXZoneFromPtr(kept[0]), parent);
  EXPECT_EQ(KXZoneFromPtr(kept[2]), parent);
  EXPECT_EQ(_KXZoneBlockCount(parent), 2u);
  KXDestroyZone(parent);  // frees the merged blocks too
  EXPECT_EQ(KXZoneFromPtr(kept[0]), nullptr);
}

// Thousands of live blocks in two zones, churned by frees and moving
// reallocs, so the set of live blocks grows, leaves gaps and is rebuilt.
TEST(Zones, ManyBlocksKeepTheirZoneThroughFreesAndReallocs) {
  KXZone *zones[2] = {KXDefaultMallocZone(), KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1)};
  const int n = 5000;
  std::vector<void *> blocks(n);
  // An index's parity picks its zone. Sizes run from 16 to 63 bytes, which spreads the blocks over
  // the slot sizes 32, 48, 64 and 96.
  for (int i = 0; i < n; i++) blocks[i] = KXZoneMalloc(zones[i % 2], 16 + i % 48);
  for (int i = 0; i < n; i += 3) {
    KXZoneFree(zones[i % 2], blocks[i]);
    blocks[i] = nullptr;
  }
  // Indices 1, 4, 7 and so on were not freed above. Growing them to 4096 bytes moves 1667 blocks
  // out of their slots and into the address set.
  for (int i = 1; i < n; i += 3) blocks[i] = KXZoneRealloc(zones[i % 2], blocks[i], 4096);
  void *foreign = malloc(64);
  EXPECT_EQ(KXZoneFromPtr(foreign), nullptr) << "a buffer from the C allocator is no zone block";
  free(foreign);
  for (int i = 0; i < n; i++) {
    if (!blocks[i]) continue;
    ASSERT_EQ(KXZoneFromPtr(blocks[i]), zones[i % 2]) << "block " << i;
    // For a 16-byte block in a 32-byte slot this address is the next slot's header, which must not
    // pass for a block.
    ASSERT_EQ(KXZoneFromPtr(static_cast<char *>(blocks[i]) + 16), nullptr) << "inside block " << i;
  }
  size_t live_in_child = 0;
  // Odd indices belong to the child: 2500 of them, less the 833 that are multiples of 3, gives
  // 1667.
  for (int i = 1; i < n; i += 2) live_in_child += blocks[i] != nullptr;
  EXPECT_EQ(_KXZoneBlockCount(zones[1]), live_in_child);
  std::vector<void *> freed;
  for (int i = 0; i < n; i++) {
    if (!blocks[i]) continue;
    KXZoneFree(zones[i % 2], blocks[i]);
    freed.push_back(blocks[i]);
  }
  // Looked up only after every block is freed, since an address could be handed out again in
  // between.
  for (void *p : freed) ASSERT_EQ(KXZoneFromPtr(p), nullptr);
  KXDestroyZone(zones[1]);
}

int replaced_free_calls = 0;
// Releases nothing, so the block stays live and is still found in its zone afterwards.
void counting_free(KXZone *, void *) { replaced_free_calls++; }

TEST(Zones, FreeBlockGoesThroughTheOwningZone) {
  KXZone *freeing = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  KXZone *keeping = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 0);
  KXZone *replaced = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  // 8 and 1000 bytes cover both kinds of block: a slot and one from the C allocator.
  void *small = KXZoneMalloc(freeing, 8), *large = KXZoneMalloc(freeing, 1000);
  void *kept = KXZoneMalloc(keeping, 8), *custom = KXZoneMalloc(replaced, 8);
  // KXZoneFreeBlock compares this member with the built-in free and calls it only when it differs,
  // after dropping the lock.
  replaced->free = counting_free;
  KXZoneFreeBlock(small);
  KXZoneFreeBlock(large);
  KXZoneFreeBlock(kept);
  KXZoneFreeBlock(custom);
  KXZoneFreeBlock(nullptr);
  int on_stack;
  KXZoneFreeBlock(&on_stack);
  EXPECT_EQ(_KXZoneBlockCount(freeing), 0u);
  EXPECT_EQ(KXZoneFromPtr(kept), keeping) << "a zone that cannot free keeps its block";
  EXPECT_EQ(replaced_free_calls, 1) << "a replaced free is called";
  EXPECT_EQ(KXZoneFromPtr(custom), replaced);
  KXDestroyZone(freeing);
  KXDestroyZone(keeping);
  // Destroying releases the remaining blocks directly, without the replaced free, so the count
  // stays at 1.
  KXDestroyZone(replaced);
}

TEST(Zones, ZoneThatCannotFreeKeepsBlocksUntilDestroyed) {
  KXZone *z = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 0);
  void *p = KXZoneMalloc(z, 8);
  KXZoneFree(z, p);
  EXPECT_EQ(KXZoneFromPtr(p), z);
  // Destroying a zone ignores its canFree setting, so the block goes now.
  KXDestroyZone(z);
  EXPECT_EQ(KXZoneFromPtr(p), nullptr);
}

TEST(Regions, PageRegionsAreAcceptedByTheAllocatorCalls) {
  size_t size = 2 * 4096;
  void *pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  memcpy(pages, "region", 7);
  KXAddRegion(pages, size);
  EXPECT_TRUE(KXIsRegion(pages));
  EXPECT_EQ(KXMallocSize(pages), size);
  // The 7 bytes of text fit in the new 16, so they survive the move out of the pages.
  auto *moved = static_cast<char *>(KXRealloc(pages, 16));
  EXPECT_STREQ(moved, "region");
  EXPECT_FALSE(KXIsRegion(pages));
  KXFree(moved);

  void *other = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  KXAddRegion(other, 4096);
  KXFree(other);
  EXPECT_FALSE(KXIsRegion(other));
  void *plain = malloc(10);
  // At least 10, because the C allocator may round a request up.
  EXPECT_GE(KXMallocSize(plain), 10u);
  KXFree(plain);
}

}  // namespace
