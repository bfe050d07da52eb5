#include "slyce/src/mbr_sector.h"

namespace slyce {
namespace {

uint32_t get_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_le32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

uint8_t sector_byte(uint32_t sector_number, uint32_t cylinder, uint32_t sectors_per_track) {
  return uint8_t((((sector_number % sectors_per_track) + 1) & 0x3F) | ((cylinder >> 2) & 0xC0));
}

}  // namespace

PartitionEntry read_entry(const SectorBuffer& sector, int index) {
  const uint8_t* p = sector.data() + kTableOffset + kEntrySize * index;
  PartitionEntry e;
  e.boot_indicator = p[0];
  e.start_head = p[1];
  e.start_sector = p[2];
  e.start_cylinder = p[3];
  e.system_id = p[4];
  e.end_head = p[5];
  e.end_sector = p[6];
  e.end_cylinder = p[7];
  e.first_sector = get_le32(p + 8);
  e.sector_count = get_le32(p + 12);
  return e;
}

void write_entry(SectorBuffer& sector, int index, const PartitionEntry& e) {
  uint8_t* p = sector.data() + kTableOffset + kEntrySize * index;
  p[0] = e.boot_indicator;
  p[1] = e.start_head;
  p[2] = e.start_sector;
  p[3] = e.start_cylinder;
  p[4] = e.system_id;
  p[5] = e.end_head;
  p[6] = e.end_sector;
  p[7] = e.end_cylinder;
  put_le32(p + 8, e.first_sector);
  put_le32(p + 12, e.sector_count);
}

bool has_signature(const SectorBuffer& sector) {
  return sector[kSignatureOffset] == 0x55 && sector[kSignatureOffset + 1] == 0xAA;
}

void set_signature(SectorBuffer& sector) {
  sector[kSignatureOffset] = 0x55;
  sector[kSignatureOffset + 1] = 0xAA;
}

unsigned full_cylinder(uint8_t sector_byte, uint8_t cylinder_byte) {
  return unsigned(cylinder_byte) | (unsigned(sector_byte & 0xC0) << 2);
}

ChsAddress chs_address(uint32_t s, const DiskGeometry& g) {
  const uint32_t per_cylinder = uint32_t(g.sectors_per_cylinder);
  const uint32_t per_track = uint32_t(g.sectors_per_track);
  const uint32_t cylinder = s / per_cylinder;
  ChsAddress a;
  a.head = uint8_t((s % per_cylinder) / per_track);
  a.sector = sector_byte(s, cylinder, per_track);
  a.cylinder = uint8_t(cylinder % 256);
  return a;
}

bool table_matches_geometry(const SectorBuffer& sector, const DiskGeometry& g) {
  if (!has_signature(sector)) return false;
  const uint32_t per_cylinder = uint32_t(g.sectors_per_cylinder);
  const uint32_t per_track = uint32_t(g.sectors_per_track);
  for (int i = 0; i < kTableEntries; ++i) {
    const PartitionEntry e = read_entry(sector, i);
    const uint32_t s = e.first_sector;
    const uint32_t cylinder = s / per_cylinder;
    const uint32_t expected_sector = ((s % per_track) + 1) | ((cylinder >> 2) & 0xC0);
    if (e.start_cylinder == cylinder % 256 && e.start_head == (s % per_cylinder) / per_track &&
        e.start_sector == expected_sector && e.end_head == g.heads - 1 &&
        (e.end_sector & 0x3F) == per_track)
      return true;
  }
  return false;
}

void load_table(const SectorBuffer& sector, PartitionModel& model) {
  for (int i = 0; i < kTableEntries; ++i) {
    const PartitionEntry e = read_entry(sector, i);
    if (e.system_id == 0) continue;
    model.load_entry(e.first_sector, e.sector_count, e.boot_indicator, e.system_id);
  }
}

void fill_table(SectorBuffer& sector, const PartitionModel& model) {
  const auto& partitions = model.partitions();
  for (int i = 0; i < kTableEntries; ++i) {
    PartitionEntry e;
    if (i < model.partition_count()) {
      const PartitionSlot& p = partitions[i];
      const ChsAddress first = chs_address(uint32_t(p.start), model.geometry());
      const ChsAddress last = chs_address(uint32_t(p.start + p.size - 1), model.geometry());
      e.boot_indicator = p.boot_indicator;
      e.system_id = p.system_id;
      e.first_sector = uint32_t(p.start);
      e.sector_count = uint32_t(p.size);
      e.start_head = first.head;
      e.start_sector = first.sector;
      e.start_cylinder = first.cylinder;
      e.end_head = last.head;
      e.end_sector = last.sector;
      e.end_cylinder = last.cylinder;
    }
    write_entry(sector, i, e);
  }
}

}  // namespace slyce
