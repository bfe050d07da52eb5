// Byte layout of the master boot record: boot code, four 16-byte table
// entries and the 0xAA55 signature, all little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "slyce/src/partition_model.h"

namespace slyce {

constexpr size_t kSectorSize = 512;
constexpr size_t kBootCodeSize = 446;
constexpr size_t kTableOffset = 446;
constexpr size_t kEntrySize = 16;
constexpr int kTableEntries = 4;
constexpr size_t kSignatureOffset = 510;
// Bytes 440-443: the disk identifier that systems name partitions by.
constexpr size_t kDiskIdOffset = 440;
constexpr size_t kDiskIdSize = 4;
constexpr uint8_t kGptProtectiveId = 0xEE;

using SectorBuffer = std::array<uint8_t, kSectorSize>;

struct PartitionEntry {
  uint8_t boot_indicator = 0;
  uint8_t start_head = 0;
  uint8_t start_sector = 0;    // bits 0-5 sector, bits 6-7 cylinder bits 8-9
  uint8_t start_cylinder = 0;  // cylinder bits 0-7
  uint8_t system_id = 0;
  uint8_t end_head = 0;
  uint8_t end_sector = 0;
  uint8_t end_cylinder = 0;
  uint32_t first_sector = 0;
  uint32_t sector_count = 0;
};

struct ChsAddress {
  uint8_t head = 0;
  uint8_t sector = 0;
  uint8_t cylinder = 0;
};

PartitionEntry read_entry(const SectorBuffer& sector, int index);
void write_entry(SectorBuffer& sector, int index, const PartitionEntry& entry);
bool has_signature(const SectorBuffer& sector);
void set_signature(SectorBuffer& sector);

// Ten-bit cylinder number held in a sector byte and a cylinder byte.
unsigned full_cylinder(uint8_t sector_byte, uint8_t cylinder_byte);
ChsAddress chs_address(uint32_t sector_number, const DiskGeometry& geometry);

// The signature and at least one entry with a system id, whatever the
// alignment or BIOS translation it was written with.
bool is_partitioned(const SectorBuffer& sector);
bool has_disk_id(const SectorBuffer& sector);

// What loading makes of one table entry. Entries are read from their
// first-sector and size fields; the CHS bytes are never consulted.
enum class EntryState {
  empty,            // system id 0
  loaded,           // a partition inside the usable sectors
  kept,             // inside the device but past the usable sectors
  gpt_protective,   // the rest cannot be loaded safely
  no_sectors,
  in_first_track,
  past_device_end,
  overlapping,
};

struct EntryCheck {
  EntryState state = EntryState::empty;
  int overlapped = -1;  // for overlapping: the earlier entry it overlaps
};

bool is_safe(EntryState state);
EntryCheck check_entry(const SectorBuffer& sector, int index, const DiskGeometry& geometry);

// The first entry that cannot be loaded safely; entry -1 when none.
struct TableProblem {
  int entry = -1;
  EntryCheck check;
  bool found() const { return entry >= 0; }
};

// "partition entry 2 overlaps entry 1" and the like, entries counted from 1.
std::string describe(const TableProblem& problem);

// Loads the table of a partitioned sector into a model started empty:
// safe entries become partitions, the others are held. Answers the first
// entry that was held.
TableProblem load_table(const SectorBuffer& sector, PartitionModel& model);
// Writes the model back into the entries it came from. Entries of
// partitions that were loaded keep their 16 bytes, apart from the boot
// indicator and system id; removed ones are zeroed; new partitions fill
// their entries with addresses in the model's geometry; held and unused
// entries are not touched.
void fill_table(SectorBuffer& sector, const PartitionModel& model);

}  // namespace slyce
