/*
 * Checks the bookkeeping of PartitionModel on disks that exist as a geometry alone: which sectors
 * are free, which table entry a new partition gets, and what may be changed. The tests call
 * init_free_list first, and rebuild_free_list after load_entry and hold_entry; creating and
 * removing partitions keeps the free list current. The find methods answer positions from 1, with
 * 0 for none, whereas set_active and set_system_id take indexes from 0.
 */
#include "slyce/src/partition_model.h"

#include <gtest/gtest.h>

#include "slyce/test/test_geometry.h"

namespace slyce {
namespace {

using testing::make_geometry;

const DiskGeometry kSmall = make_geometry(100, 16, 63);  // 1008 sectors per cylinder

struct Block {
  int64_t start, size;
  bool operator==(const Block&) const = default;
};

std::vector<Block> blocks_of(const PartitionModel& m) {
  std::vector<Block> out;
  for (const FreeBlock& b : m.free_blocks()) out.push_back({b.start, b.size});
  return out;
}

PartitionModel empty_disk(const DiskGeometry& g = kSmall) {
  PartitionModel m(g);
  m.init_free_list();
  return m;
}

TEST(PartitionModel, FreeListStartsAfterTheFirstTrackAndEndsOnACylinder) {
  DiskGeometry g = kSmall;
  // 101300 sectors round down to 100 whole cylinders, and 100800 - 63 gives 100737. On the second
  // disk the first track is the whole disk, so nothing is free.
  g.usable_sectors += 500;  // a partial cylinder at the end is not used
  EXPECT_EQ(blocks_of(empty_disk(g)), (std::vector<Block>{{63, 100737}}));
  EXPECT_TRUE(blocks_of(empty_disk(make_geometry(1, 1, 63))).empty());
}

PartitionSlot loaded(int64_t start, int64_t size, uint8_t system_id = 0x82, bool kept = false) {
  return {start, size, 0, system_id, false, -1, kept};
}

TEST(PartitionModel, FreeSpaceIsWhatNoEntryCovers) {
  struct Case {
    const char* what;
    std::vector<PartitionSlot> partitions;
    std::vector<HeldEntry> held;
    std::vector<Block> free;
  } cases[] = {
      {"the whole block", {loaded(63, 100737)}, {}, {}},
      {"its beginning", {loaded(63, 945)}, {}, {{1008, 99792}}},
      {"its middle", {loaded(1008, 1008)}, {}, {{63, 945}, {2016, 98784}}},
      {"two touching", {loaded(1008, 1008), loaded(2016, 1008)}, {}, {{63, 945}, {3024, 97776}}},
      {"1 MiB aligned", {loaded(2048, 20480), loaded(22528, 10240)}, {}, {{63, 1985}, {32768, 68032}}},
      {"into the partial cylinder", {loaded(99792, 1500)}, {}, {{63, 99729}}},
      {"past the usable end", {loaded(90000, 20000, 0x82, true)}, {}, {{63, 89937}}},
      {"held entries too", {loaded(2048, 20480)}, {{1, 10000, 20000}}, {{63, 1985}, {30000, 70800}}},
      {"a held entry over everything", {}, {{0, 1, 200000}}, {}},
      {"a held entry without sectors", {}, {{0, 50000, 0}}, {{63, 100737}}},
  };
  // Free space is not rounded to cylinders at partition edges: 2048 - 63 leaves 1985 sectors. A
  // held entry may overlap a partition, as 10000 to 29999 does with 2048 to 22527, and free space
  // then resumes after the later end, at 30000. An entry without sectors must not split a block.
  for (const Case& c : cases) {
    PartitionModel m = empty_disk();
    for (size_t i = 0; i < c.partitions.size(); ++i) m.load_entry(int(i), c.partitions[i]);
    for (const HeldEntry& h : c.held) m.hold_entry(h);
    m.rebuild_free_list();
    EXPECT_EQ(blocks_of(m), c.free) << c.what;
  }
}

TEST(PartitionModel, NewPartitionsTakeTheFirstUnusedEntry) {
  PartitionModel m = empty_disk();
  m.load_entry(1, loaded(10080, 10080));
  // The held entry occupies table index 0 as well as its sectors, so indexes 2 and 3 are what
  // remains for new partitions.
  m.hold_entry({0, 40320, 1008});
  m.rebuild_free_list();
  EXPECT_FALSE(m.table_is_full());
  EXPECT_EQ(m.create_partition(1008, kKorvanosId), 63);
  EXPECT_EQ(m.partitions()[0].entry, 2);
  EXPECT_EQ(m.create_partition(1008, 0x06), 1008);
  EXPECT_EQ(m.partitions()[1].entry, 3);
  EXPECT_TRUE(m.table_is_full()) << "the held entry keeps its place";
  // Sectors are still free here, but without a table entry they cannot be used, so the answer is
  // 0.
  EXPECT_EQ(m.largest_free_block(), 0);
  EXPECT_EQ(m.create_partition(1008, 0x06), -1);
  // Removing frees the entry for the next one.
  EXPECT_EQ(m.remove_partition(10080), 0);
  EXPECT_EQ(m.create_partition(1008, 0x06), 2016);
  EXPECT_EQ(m.partitions()[2].entry, 1);
}

TEST(PartitionModel, KeptPartitionsAreLeftAsTheyAre) {
  PartitionModel m = empty_disk();
  m.load_entry(0, loaded(63, 10017, kKorvanosId, true));
  m.load_entry(1, loaded(10080, 10080, kKorvanosId));
  m.load_entry(2, {20160, 10080, kActiveFlag, 0x05, false, -1, true});
  m.rebuild_free_list();
  EXPECT_EQ(m.find_partition_by_type(kKorvanosId), 1) << "inquiries see it";
  // The kept partition at 63 is passed over, which makes this the second partition, counted from
  // 1.
  EXPECT_EQ(m.find_changeable_by_type(kKorvanosId), 2);
  EXPECT_EQ(m.remove_partition(63), -1);
  m.activate_korvanos();
  EXPECT_EQ(m.partitions()[1].boot_indicator, kActiveFlag);
  EXPECT_EQ(m.partitions()[2].boot_indicator, kActiveFlag) << "its flag is not cleared";
  m.set_active(0);
  EXPECT_EQ(m.partitions()[0].boot_indicator, 0);
  m.set_system_id(2, kKorvanosId);
  EXPECT_EQ(m.partitions()[2].system_id, 0x05);
  // Removal by type spares the kept partition at 63, whereas remove_all below clears kept and held
  // entries alike and gives their sectors back.
  m.remove_all_of_type(kKorvanosId);
  ASSERT_EQ(m.partition_count(), 2);
  EXPECT_EQ(m.partitions()[0].start, 63);
  m.hold_entry({3, 40320, 1008});
  m.remove_all();
  EXPECT_EQ(m.partition_count(), 0);
  EXPECT_TRUE(m.held_entries().empty());
  EXPECT_EQ(blocks_of(m), (std::vector<Block>{{63, 100737}}));
}

TEST(PartitionModel, CreateRoundsToCylindersAndAddsOneWhenTooShort) {
  PartitionModel wide = empty_disk(make_geometry(1000, 255, 63));
  // 100 megabytes are 204800 sectors. Twelve cylinders of 16065 less the first track give 192717,
  // which is 12083 short, so a thirteenth is taken: 13 * 16065 - 63 = 208782.
  EXPECT_EQ(wide.create_partition(100 * kSectorsPerMegabyte, kDosPartitionId), 63);
  ASSERT_EQ(wide.partition_count(), 1);
  EXPECT_EQ(wide.partitions()[0].size, 208782);
  EXPECT_EQ(sectors_to_megabytes(wide.partitions()[0].size), 102);
  EXPECT_TRUE(wide.partitions()[0].is_new);
  EXPECT_EQ(wide.free_blocks()[0].start, 208845);

  PartitionModel small = empty_disk();
  EXPECT_EQ(small.create_partition(10 * kSectorsPerMegabyte, 0x82), 63);
  // 20480 sectors from 63 on would end inside the twenty-first cylinder; stopping at 20 * 1008 =
  // 20160 gives 20097.
  EXPECT_EQ(small.partitions()[0].size, 20097) << "383 short is close enough";
  EXPECT_EQ(small.create_partition(0, 0x82), 20160);
  EXPECT_EQ(small.partitions()[1].size, 1008) << "nothing rounds up to one cylinder";
}

TEST(PartitionModel, CreateFailsWithoutRoomAndChangesNothing) {
  PartitionModel m = empty_disk();
  EXPECT_EQ(m.create_partition(102000, 0x82), -1);
  // All four must succeed, which also shows that the refused request above used up no table entry.
  for (int i = 0; i < kMaxPartitions; ++i) EXPECT_GE(m.create_partition(1008, 0x82), 0);
  const auto before = blocks_of(m);
  EXPECT_EQ(m.largest_free_block(), 0) << "four partitions leave no room in the table";
  EXPECT_EQ(m.create_partition(1008, 0x82), -1);
  EXPECT_EQ(m.partition_count(), kMaxPartitions);
  EXPECT_EQ(blocks_of(m), before);
}

TEST(PartitionModel, RemovingMergesFreeSpace) {
  PartitionModel m = empty_disk();
  const int64_t a = m.create_partition(10017, 0x06);
  const int64_t b = m.create_partition(20160, 0x05);
  const int64_t c = m.create_partition(30240, kKorvanosId);
  ASSERT_EQ((std::vector<int64_t>{a, b, c}), (std::vector<int64_t>{63, 10080, 30240}));
  // 12345 lies inside the second partition, but a partition is found by its exact start sector.
  EXPECT_EQ(m.remove_partition(12345), -1);
  EXPECT_EQ(m.remove_partition(b), 0);
  // Both neighbours are still partitions, so the space stays a block of its own. Removing the
  // first partition then joins 63 to 10079 with it, and removing the last joins the blocks on both
  // sides.
  EXPECT_EQ(blocks_of(m), (std::vector<Block>{{10080, 20160}, {60480, 40320}}));
  EXPECT_EQ(m.remove_partition(a), 0);
  EXPECT_EQ(blocks_of(m), (std::vector<Block>{{63, 30177}, {60480, 40320}}));
  EXPECT_EQ(m.remove_partition(c), 0);
  EXPECT_EQ(blocks_of(m), (std::vector<Block>{{63, 100737}}));
}

TEST(PartitionModel, RemoveAllOfATypeAndActivate) {
  PartitionModel m = empty_disk();
  m.create_partition(10017, kKorvanosId);
  m.create_partition(10080, 0x06);
  m.create_partition(10080, kKorvanosId);
  m.set_active(1);
  EXPECT_EQ(m.active_partition(), 2);
  // Of the two matching partitions the first is activated, and the flag is taken from partition 2.
  m.activate_korvanos();
  EXPECT_EQ(m.active_partition(), 1);
  EXPECT_EQ(m.partitions()[1].boot_indicator, 0);
  m.remove_all_of_type(kKorvanosId);
  ASSERT_EQ(m.partition_count(), 1);
  EXPECT_EQ(m.find_partition_by_type(0x06), 1);
  EXPECT_EQ(m.find_partition_by_type(kKorvanosId), 0);
  m.remove_all();
  EXPECT_EQ(blocks_of(m), (std::vector<Block>{{63, 100737}}));
}

}  // namespace
}  // namespace slyce
