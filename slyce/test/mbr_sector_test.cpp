#include "slyce/src/mbr_sector.h"

#include <gtest/gtest.h>

#include "slyce/test/test_geometry.h"

namespace slyce {
namespace {

using testing::make_geometry;

TEST(MbrSector, AddressesWrapCylindersModulo1024) {
  const DiskGeometry g = make_geometry(16000, 16, 63);
  const uint32_t s = 1500u * 1008u + 2u * 63u + 5u;  // cylinder 1500, head 2, sector 6
  const ChsAddress a = chs_address(s, g);
  EXPECT_EQ(a.head, 2);
  EXPECT_EQ(a.sector & 0x3F, 6);
  EXPECT_EQ(full_cylinder(a.sector, a.cylinder), 1500u % 1024u);
}

TEST(MbrSector, FilledTableMatchesItsGeometryOnly) {
  const DiskGeometry g = make_geometry(100, 16, 63);
  PartitionModel model(g);
  model.init_free_list();
  model.create_partition(20480, 0x82);
  model.create_partition(40960, kKorvanosId);
  model.set_active(1);

  SectorBuffer sector{};
  sector.fill(0xCC);
  EXPECT_FALSE(table_matches_geometry(sector, g)) << "no signature";
  set_signature(sector);
  fill_table(sector, model);
  EXPECT_EQ(sector[0], 0xCC) << "boot code is kept";
  EXPECT_TRUE(has_signature(sector));
  EXPECT_TRUE(table_matches_geometry(sector, g));
  EXPECT_FALSE(table_matches_geometry(sector, make_geometry(100, 255, 63)));

  const PartitionEntry second = read_entry(sector, 1);
  EXPECT_EQ(second.boot_indicator, kActiveFlag);
  EXPECT_EQ(second.system_id, kKorvanosId);
  EXPECT_EQ(second.first_sector, 20160u);
  EXPECT_EQ(second.end_head, 15);
  EXPECT_EQ(second.end_sector & 0x3F, 63);
  for (int i = 2; i < kTableEntries; ++i) {
    const PartitionEntry e = read_entry(sector, i);
    EXPECT_EQ(e.system_id | e.first_sector | e.sector_count | e.start_sector, 0u) << i;
  }

  PartitionModel reloaded(g);
  reloaded.init_free_list();
  load_table(sector, reloaded);
  ASSERT_EQ(reloaded.partition_count(), 2);
  EXPECT_EQ(reloaded.partitions()[1].size, model.partitions()[1].size);
  EXPECT_EQ(reloaded.free_blocks().size(), model.free_blocks().size());
}

}  // namespace
}  // namespace slyce
