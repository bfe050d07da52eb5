/*
 * Converts between the raw bytes of sector 0 and the partition model. Reading goes through
 * load_table, which classifies each entry with check_entry and hands the acceptable ones to the
 * model as partitions, the others as held entries. Writing goes through fill_table, which builds
 * new entries whole, patches loaded ones and clears leftovers, but leaves held entries alone. The
 * read and write helpers do not range-check an entry index; callers must stay below kTableEntries.
 */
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
  // Sector numbers count from 1 in the low six bits, and cylinder bits 8 and 9 take the top two.
  // Cylinder 700 leaves 0x80 there, so the last sector of a 63-sector track becomes 0xBF.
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
  // Undoes the split made by sector_byte: for cylinder 700 the bytes 0xBF and 188 give 512 + 188.
  return unsigned(cylinder_byte) | (unsigned(sector_byte & 0xC0) << 2);
}

ChsAddress chs_address(uint32_t s, const DiskGeometry& g) {
  // Both divisors must be nonzero. With 16 heads and 63 sectors per track, sector 2048 lies in
  // cylinder 2, head 0, and is sector 33 of its track.
  const uint32_t per_cylinder = uint32_t(g.sectors_per_cylinder);
  const uint32_t per_track = uint32_t(g.sectors_per_track);
  const uint32_t cylinder = s / per_cylinder;
  ChsAddress a;
  a.head = uint8_t((s % per_cylinder) / per_track);
  a.sector = sector_byte(s, cylinder, per_track);
  a.cylinder = uint8_t(cylinder % 256);
  return a;
}

bool is_partitioned(const SectorBuffer& sector) {
  // Without the signature the table bytes may be anything, so they are not consulted.
  if (!has_signature(sector)) return false;
  for (int i = 0; i < kTableEntries; ++i)
    if (read_entry(sector, i).system_id != 0) return true;
  return false;
}

bool has_disk_id(const SectorBuffer& sector) {
  for (size_t i = kDiskIdOffset; i < kDiskIdOffset + kDiskIdSize; ++i)
    if (sector[i] != 0) return true;
  return false;
}

bool is_safe(EntryState state) {
  return state == EntryState::empty || state == EntryState::loaded || state == EntryState::kept;
}

EntryCheck check_entry(const SectorBuffer& sector, int index, const DiskGeometry& g) {
  const PartitionEntry e = read_entry(sector, index);
  if (e.system_id == 0) return {EntryState::empty};
  if (e.system_id == kGptProtectiveId) return {EntryState::gpt_protective};
  if (e.sector_count == 0) return {EntryState::no_sectors};
  const int64_t start = e.first_sector;
  // The sum is made in 64 bits because start plus count can exceed 32. The end is exclusive, so
  // entries that merely touch do not overlap.
  const int64_t end = start + int64_t(e.sector_count);
  if (start < g.sectors_per_track) return {EntryState::in_first_track};
  if (end > g.device_sectors) return {EntryState::past_device_end};
  // Comparing with earlier entries only puts the blame on the later of two overlapping ones.
  // Earlier entries with sectors count here even if they failed their own checks.
  for (int j = 0; j < index; ++j) {
    const PartitionEntry other = read_entry(sector, j);
    if (other.system_id == 0 || other.sector_count == 0) continue;
    const int64_t other_end = int64_t(other.first_sector) + int64_t(other.sector_count);
    if (start < other_end && int64_t(other.first_sector) < end) return {EntryState::overlapping, j};
  }
  return {end > g.usable_sectors ? EntryState::kept : EntryState::loaded};
}

std::string describe(const TableProblem& problem) {
  std::string text = "partition entry " + std::to_string(problem.entry + 1);
  switch (problem.check.state) {
    case EntryState::gpt_protective:
      return text + " is a GPT protective entry";
    case EntryState::no_sectors:
      return text + " has no sectors";
    case EntryState::in_first_track:
      return text + " lies in the first track";
    case EntryState::past_device_end:
      return text + " runs past the end of the device";
    case EntryState::overlapping:
      return text + " overlaps entry " + std::to_string(problem.check.overlapped + 1);
    default:
      return text;
  }
}

TableProblem load_table(const SectorBuffer& sector, PartitionModel& model) {
  TableProblem problem;
  // The model keeps the free list it came with, as no entry was added.
  if (!has_signature(sector)) return problem;
  for (int i = 0; i < kTableEntries; ++i) {
    const EntryCheck check = check_entry(sector, i, model.geometry());
    if (check.state == EntryState::empty) continue;
    const PartitionEntry e = read_entry(sector, i);
    const int64_t start = e.first_sector, size = e.sector_count;
    if (is_safe(check.state)) {
      model.load_entry(i, {start, size, e.boot_indicator, e.system_id, false, i, check.state == EntryState::kept});
      continue;
    }
    model.hold_entry({i, start, size});
    // Only the first problem is reported, but the loop goes on so that later entries are still
    // loaded or held.
    if (!problem.found()) problem = {i, check};
  }
  model.rebuild_free_list();
  return problem;
}

namespace {

PartitionEntry new_entry(const PartitionSlot& p, const DiskGeometry& geometry) {
  const ChsAddress first = chs_address(uint32_t(p.start), geometry);
  // CHS ends are inclusive, hence the minus one: a partition of 1008 sectors starting at 1008 ends
  // at 2015. A size of zero would point before the start.
  const ChsAddress last = chs_address(uint32_t(p.start + p.size - 1), geometry);
  PartitionEntry e;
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
  return e;
}

bool is_held(const PartitionModel& model, int entry) {
  for (const HeldEntry& h : model.held_entries())
    if (h.entry == entry) return true;
  return false;
}

}  // namespace

void fill_table(SectorBuffer& sector, const PartitionModel& model) {
  // Marks the table entries that partitions of the model own, so the last loop can tell which ones
  // to clear.
  bool written[kTableEntries] = {};
  for (const PartitionSlot& p : model.partitions()) {
    if (p.entry < 0 || p.entry >= kTableEntries) continue;
    written[p.entry] = true;
    if (p.is_new) {
      write_entry(sector, p.entry, new_entry(p, model.geometry()));
      continue;
    }
    // Another system may use other CHS translations or fields: only the
    // two bytes this program edits may change.
    PartitionEntry e = read_entry(sector, p.entry);
    e.boot_indicator = p.boot_indicator;
    e.system_id = p.system_id;
    write_entry(sector, p.entry, e);
  }
  // An entry that neither a partition nor a hold accounts for, such as a removed partition's, is
  // zeroed; one whose system id is already zero keeps its other bytes.
  for (int i = 0; i < kTableEntries; ++i)
    if (!written[i] && !is_held(model, i) && read_entry(sector, i).system_id != 0)
      write_entry(sector, i, PartitionEntry{});
}

}  // namespace slyce
