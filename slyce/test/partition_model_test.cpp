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
  g.usable_sectors += 500;  // a partial cylinder at the end is not used
  EXPECT_EQ(blocks_of(empty_disk(g)), (std::vector<Block>{{63, 100737}}));
  EXPECT_TRUE(blocks_of(empty_disk(make_geometry(1, 1, 63))).empty());
}

TEST(PartitionModel, CarveFreeSpace) {
  struct Case {
    int64_t start, size;
    bool ok;
    std::vector<Block> after;
  } cases[] = {
      {63, 100737, true, {}},                               // the whole block
      {63, 945, true, {{1008, 99792}}},                     // its beginning
      {63, 100738, false, {{63, 100737}}},                  // longer than the block
      {1008, 1008, true, {{63, 945}, {2016, 98784}}},       // its middle: split
      {99792, 1008, true, {{63, 99729}}},                   // its end
      {99792, 1009, false, {{63, 100737}}},                 // past the end
      {0, 63, false, {{63, 100737}}},                       // the reserved track
  };
  for (const Case& c : cases) {
    PartitionModel m = empty_disk();
    EXPECT_EQ(m.carve_free_space(c.start, c.size), c.ok) << c.start << "+" << c.size;
    EXPECT_EQ(blocks_of(m), c.after) << c.start << "+" << c.size;
  }
  PartitionModel m = empty_disk();
  ASSERT_TRUE(m.carve_free_space(10080, 1008));
  EXPECT_FALSE(m.carve_free_space(9072, 2016)) << "a stretch across two blocks is not free";
}

TEST(PartitionModel, CreateRoundsToCylindersAndAddsOneWhenTooShort) {
  PartitionModel wide = empty_disk(make_geometry(1000, 255, 63));
  EXPECT_EQ(wide.create_partition(100 * kSectorsPerMegabyte, kDosPartitionId), 63);
  ASSERT_EQ(wide.partition_count(), 1);
  EXPECT_EQ(wide.partitions()[0].size, 208782);
  EXPECT_EQ(sectors_to_megabytes(wide.partitions()[0].size), 102);
  EXPECT_TRUE(wide.partitions()[0].is_new);
  EXPECT_EQ(wide.free_blocks()[0].start, 208845);

  PartitionModel small = empty_disk();
  EXPECT_EQ(small.create_partition(10 * kSectorsPerMegabyte, 0x82), 63);
  EXPECT_EQ(small.partitions()[0].size, 20097) << "383 short is close enough";
  EXPECT_EQ(small.create_partition(0, 0x82), 20160);
  EXPECT_EQ(small.partitions()[1].size, 1008) << "nothing rounds up to one cylinder";
}

TEST(PartitionModel, CreateFailsWithoutRoomAndChangesNothing) {
  PartitionModel m = empty_disk();
  EXPECT_EQ(m.create_partition(102000, 0x82), -1);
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
  EXPECT_EQ(m.remove_partition(12345), -1);
  EXPECT_EQ(m.remove_partition(b), 0);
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

TEST(PartitionModel, LoadEntryRefusesFieldsOutsideTheTableRange) {
  PartitionModel m = empty_disk();
  EXPECT_FALSE(m.load_entry(63, 0, 0, 0x82));
  EXPECT_FALSE(m.load_entry(0, 100, 0, 0x82));
  EXPECT_FALSE(m.load_entry(int64_t(0xFFFFFF00), 0x200, 0, 0x82));
  EXPECT_FALSE(m.load_entry(kMaxSectorField, 2, 0, 0x82));
  EXPECT_TRUE(m.load_entry(1008, 1008, kActiveFlag, 0x82));
  EXPECT_FALSE(m.load_entry(1500, 1008, 0, 0x82)) << "overlaps the one loaded before";
  ASSERT_EQ(m.partition_count(), 1);
  EXPECT_FALSE(m.partitions()[0].is_new);
  EXPECT_EQ(m.active_partition(), 1);
}

}  // namespace
}  // namespace slyce
