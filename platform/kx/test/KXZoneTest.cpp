// Zones: default and child zones, names, merging, and finding a block's zone.
#include <gtest/gtest.h>
#include <string.h>

#include "platform/kx/KXRegion.h"
#include "platform/kx/KXZone.h"

#include <sys/mman.h>

namespace {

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
  EXPECT_EQ(KXZoneCalloc(z, 0x10000, 0x10000), nullptr);
}

TEST(Zones, ReallocKeepsContentsAndZone) {
  KXZone *child = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  auto *p = static_cast<char *>(child->malloc(child, 4));
  memcpy(p, "abc", 4);
  p = static_cast<char *>(child->realloc(child, p, 100000));
  EXPECT_STREQ(p, "abc");
  EXPECT_EQ(KXZoneFromPtr(p), child);
  child->free(child, p);
  KXDestroyZone(child);
}

TEST(Zones, NamesAreKeptWithTheZone) {
  KXZone *child = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  char name[] = "scratch";
  KXNameZone(child, name);
  name[0] = 'X';
  EXPECT_STREQ(child->name, "scratch");
  KXDestroyZone(child);
}

TEST(Zones, MergeMovesLiveBlocksToTheParent) {
  KXZone *parent = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  KXZone *child = KXCreateChildZone(parent, 0, 0, 1);
  void *kept[3];
  for (void *&k : kept) k = KXZoneMalloc(child, 32);
  KXZoneFree(child, kept[1]);
  EXPECT_EQ(_KXZoneBlockCount(child), 2u);
  KXMergeZone(child);
  EXPECT_EQ(KXZoneFromPtr(kept[0]), parent);
  EXPECT_EQ(KXZoneFromPtr(kept[2]), parent);
  EXPECT_EQ(_KXZoneBlockCount(parent), 2u);
  KXDestroyZone(parent);  // frees the merged blocks too
  EXPECT_EQ(KXZoneFromPtr(kept[0]), nullptr);
}

TEST(Zones, ZoneThatCannotFreeKeepsBlocksUntilDestroyed) {
  KXZone *z = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 0);
  void *p = KXZoneMalloc(z, 8);
  KXZoneFree(z, p);
  EXPECT_EQ(KXZoneFromPtr(p), z);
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
  auto *moved = static_cast<char *>(KXRealloc(pages, 16));
  EXPECT_STREQ(moved, "region");
  EXPECT_FALSE(KXIsRegion(pages));
  KXFree(moved);

  void *other = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  KXAddRegion(other, 4096);
  KXFree(other);
  EXPECT_FALSE(KXIsRegion(other));
  void *plain = malloc(10);
  EXPECT_GE(KXMallocSize(plain), 10u);
  KXFree(plain);
}

}  // namespace
