/*
 * Checks how MBR sectors are judged, loaded and written back, using sectors built in memory.
 * make_entry and table_of build the input, check_entry judges single entries, load_table moves a
 * sector into a PartitionModel, and fill_table carries the model's changes back. Table entries
 * count from 0 in the code and from 1 in the messages of describe.
 */
#include "slyce/src/mbr_sector.h"

#include <gtest/gtest.h>

#include "slyce/test/test_geometry.h"

namespace slyce {
namespace {

using testing::make_geometry;

TEST(MbrSector, AddressesWrapCylindersModulo1024) {
  const DiskGeometry g = make_geometry(16000, 16, 63);
  // The sum is 1512131. Sectors count from 1 in a CHS address, so offset 5 becomes sector 6, and
  // the ten cylinder bits hold 1500 - 1024 = 476. Two of those bits share the sector byte, hence
  // the 0x3F mask below.
  const uint32_t s = 1500u * 1008u + 2u * 63u + 5u;  // cylinder 1500, head 2, sector 6
  const ChsAddress a = chs_address(s, g);
  EXPECT_EQ(a.head, 2);
  EXPECT_EQ(a.sector & 0x3F, 6);
  EXPECT_EQ(full_cylinder(a.sector, a.cylinder), 1500u % 1024u);
}

// Different chs_fill values mark the address bytes, so a comparison of whole sectors shows when an
// untouched entry has been rewritten.
PartitionEntry make_entry(uint32_t start, uint32_t size, uint8_t system_id, uint8_t chs_fill = 0x11) {
  PartitionEntry e;
  e.system_id = system_id;
  e.first_sector = start;
  e.sector_count = size;
  // Addresses of some other translation, which loading never consults.
  e.start_head = e.start_sector = e.start_cylinder = e.end_head = e.end_sector = e.end_cylinder = chs_fill;
  return e;
}

SectorBuffer table_of(std::initializer_list<std::pair<int, PartitionEntry>> entries) {
  SectorBuffer sector{};
  sector.fill(0xCC);
  // The 0xCC filler would otherwise read as entries with a system id, so blank ones go in before
  // the wanted ones.
  for (int i = 0; i < kTableEntries; ++i) write_entry(sector, i, PartitionEntry{});
  for (const auto& [index, e] : entries) write_entry(sector, index, e);
  set_signature(sector);
  return sector;
}

TEST(MbrSector, AnEntryWithASystemIdMakesTheDiskPartitioned) {
  SectorBuffer sector = table_of({});
  EXPECT_FALSE(is_partitioned(sector));
  write_entry(sector, 3, make_entry(2048, 2048, 0x83));
  EXPECT_TRUE(is_partitioned(sector));
  sector[kSignatureOffset] = 0;
  EXPECT_FALSE(is_partitioned(sector));
}

TEST(MbrSector, EntriesAreCheckedFromTheirSectorFields) {
  DiskGeometry g = make_geometry(100, 16, 63);  // 100800 sectors
  // The device reaches 9200 sectors past the usable end, which separates the states: 100000 +
  // 10000 ends exactly at 110000 and is kept, while one sector more is past the device. 0xFFFFFF00
  // + 0x200 would wrap to 0x100 in 32 bits, so the end must be computed wider. The protective
  // entry starts in the first track, yet its id decides.
  g.device_sectors = 110000;
  struct Case {
    PartitionEntry entry;
    EntryState state;
  } cases[] = {
      {make_entry(2048, 20480, 0x83), EntryState::loaded},
      {make_entry(63, 100737, 0x83), EntryState::loaded},
      {make_entry(99000, 1800, 0x83), EntryState::loaded},
      {make_entry(100000, 10000, 0x83), EntryState::kept},
      {make_entry(0x7FFFFFFF, 1, 0x83), EntryState::past_device_end},
      {make_entry(100000, 10001, 0x83), EntryState::past_device_end},
      {make_entry(0xFFFFFF00, 0x200, 0x83), EntryState::past_device_end},
      {make_entry(62, 100, 0x83), EntryState::in_first_track},
      {make_entry(0, 100, 0x83), EntryState::in_first_track},
      {make_entry(1, 109999, kGptProtectiveId), EntryState::gpt_protective},
      {make_entry(2048, 0, 0x83), EntryState::no_sectors},
      {make_entry(2048, 20480, 0), EntryState::empty},
  };
  for (const Case& c : cases) {
    const SectorBuffer sector = table_of({{2, c.entry}});
    EXPECT_EQ(check_entry(sector, 2, g).state, c.state) << c.entry.first_sector << "+" << c.entry.sector_count;
  }
  const SectorBuffer overlapping =
      table_of({{0, make_entry(2048, 2048, 0x83)}, {1, make_entry(8192, 2048, 0x07)}, {3, make_entry(9000, 100, 0x83)}});
  EXPECT_EQ(check_entry(overlapping, 1, g).state, EntryState::loaded);
  // Entry 3 starts at 9000, inside entry 1's 8192 to 10239. The later entry in the table is the
  // one reported, and the earlier one still loads.
  const EntryCheck later = check_entry(overlapping, 3, g);
  EXPECT_EQ(later.state, EntryState::overlapping);
  EXPECT_EQ(later.overlapped, 1);
  EXPECT_EQ(describe({3, later}), "partition entry 4 overlaps entry 2");
}

TEST(MbrSector, LoadingHoldsUnsafeEntriesAndReportsTheFirst) {
  const DiskGeometry g = make_geometry(100, 16, 63);
  // Entry 1 covers sectors 1 to 62 and entry 2 begins inside entry 0's 2048 to 4095, so both are
  // held while 0 and 3 load.
  const SectorBuffer sector = table_of({{0, make_entry(2048, 2048, 0x83)},
                                        {1, make_entry(1, 62, 0x07)},
                                        {2, make_entry(3000, 100, 0x07)},
                                        {3, make_entry(10080, 10080, kKorvanosId)}});
  PartitionModel model(g);
  model.init_free_list();
  const TableProblem problem = load_table(sector, model);
  ASSERT_TRUE(problem.found());
  EXPECT_EQ(describe(problem), "partition entry 2 lies in the first track");
  ASSERT_EQ(model.partition_count(), 2);
  EXPECT_EQ(model.partitions()[1].entry, 3);
  EXPECT_EQ(model.held_entries().size(), 2u);
  EXPECT_EQ(model.free_blocks().front().start, 63) << "the first track itself stays reserved";
  EXPECT_EQ(model.free_blocks().front().size, 2048 - 63);
}

TEST(MbrSector, FillingChangesOnlyWhatTheRunChanged) {
  const DiskGeometry g = make_geometry(100, 16, 63);
  const SectorBuffer before = table_of({{1, make_entry(2048, 20480, 0x83)},
                                        {2, make_entry(30000, 10000, 0x05, 0x22)},
                                        {3, make_entry(60000, 20000, 0x07, 0x33)}});
  PartitionModel model(g);
  model.init_free_list();
  ASSERT_FALSE(load_table(before, model).found());
  // These indexes follow the order on the disk, not the table: 0 is the partition in entry 1.
  // remove_partition takes a start sector instead.
  model.set_active(0);
  model.set_system_id(1, kKorvanosId);
  ASSERT_EQ(model.remove_partition(60000), 0);
  ASSERT_EQ(model.create_partition(1008, 0x06), 63);

  SectorBuffer after = before;
  fill_table(after, model);
  std::vector<size_t> changed;
  for (size_t i = 0; i < kSectorSize; ++i)
    if (after[i] != before[i]) changed.push_back(i);
  const size_t e0 = kTableOffset, e1 = e0 + 16, e2 = e1 + 16, e3 = e2 + 16;
  // Entry 1 only gains the active flag, entry 2 only its new id; entry 3
  // was removed, and the new partition took entry 0, the first unused one.
  for (size_t i : changed) EXPECT_TRUE(i < e1 || i == e1 || i == e2 + 4 || (i >= e3 && i < e3 + 16)) << i;
  EXPECT_EQ(after[e1], kActiveFlag);
  EXPECT_EQ(after[e2 + 4], kKorvanosId);
  EXPECT_EQ(read_entry(after, 3).system_id, 0);
  EXPECT_EQ(read_entry(after, 3).first_sector | read_entry(after, 3).start_head, 0u);
  const PartitionEntry created = read_entry(after, 0);
  const ChsAddress first = chs_address(63, g);
  EXPECT_EQ(created.first_sector, 63u);
  EXPECT_EQ(created.system_id, 0x06);
  EXPECT_EQ(created.start_head, first.head);
  EXPECT_EQ(created.start_cylinder, first.cylinder);
  // The new partition runs from 63 to 1007, the last sector of cylinder 0, which is head 15,
  // sector 63.
  EXPECT_EQ(created.end_head, 15);
  EXPECT_EQ(created.end_sector & 0x3F, 63);
  EXPECT_EQ(after[0], 0xCC) << "boot code is kept";
}

}  // namespace
}  // namespace slyce
