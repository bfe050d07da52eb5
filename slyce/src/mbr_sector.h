// Byte layout of the master boot record: boot code, four 16-byte table
// entries and the 0xAA55 signature, all little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "slyce/src/partition_model.h"

namespace slyce {

constexpr size_t kSectorSize = 512;
constexpr size_t kBootCodeSize = 446;
constexpr size_t kTableOffset = 446;
constexpr size_t kEntrySize = 16;
constexpr int kTableEntries = 4;
constexpr size_t kSignatureOffset = 510;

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

// True when some entry's start address and end head/sector were computed
// with this BIOS translation.
bool table_matches_geometry(const SectorBuffer& sector, const DiskGeometry& geometry);

// Loads every used entry of the table into a model started empty.
void load_table(const SectorBuffer& sector, PartitionModel& model);
// Rebuilds the four entries from the model's partitions, in start order.
void fill_table(SectorBuffer& sector, const PartitionModel& model);

}  // namespace slyce
