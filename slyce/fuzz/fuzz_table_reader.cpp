// Fuzzes reading an on-disk table into the model, then editing and writing
// it back; aborts when the model's free and used space stop tiling the disk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <algorithm>

#include "slyce/src/mbr_sector.h"
#include "slyce/src/partition_model.h"

using namespace slyce;

namespace {

// Names the broken condition before aborting, so a crash explains itself.
void check_that(bool ok, const char* condition) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", condition);
  std::abort();
}
#define check(condition) check_that((condition), #condition)

// Every sector from the first track's end to the last whole cylinder is
// either free or covered by a partition or held entry, never both; loaded
// partitions never overlap and stay inside the device.
void check_tiling(const PartitionModel& m) {
  const int64_t first = m.geometry().sectors_per_track;
  const int64_t last = m.cylinder_floor(m.geometry().usable_sectors);
  std::vector<std::pair<int64_t, int64_t>> taken;
  for (size_t i = 0; i < m.partitions().size(); ++i) {
    const PartitionSlot& p = m.partitions()[i];
    check(p.size > 0 && p.start >= first && p.start + p.size <= m.geometry().device_sectors);
    check(p.kept || p.start + p.size <= m.geometry().usable_sectors);
    check(p.entry >= 0 && p.entry < kMaxPartitions);
    if (i > 0) check(m.partitions()[i - 1].start + m.partitions()[i - 1].size <= p.start);
    taken.push_back({p.start, p.start + p.size});
  }
  for (const HeldEntry& h : m.held_entries()) taken.push_back({h.start, h.start + h.size});
  std::sort(taken.begin(), taken.end());
  // Sectors of [first, last) that some entry covers.
  int64_t covered = 0, cursor = first;
  for (const auto& [start, end] : taken) {
    const int64_t from = std::max(start, cursor), to = std::min(end, last);
    if (to > from) covered += to - from;
    cursor = std::max(cursor, end);
  }
  int64_t free_sectors = 0;
  for (size_t i = 0; i < m.free_blocks().size(); ++i) {
    const FreeBlock& b = m.free_blocks()[i];
    check(b.size > 0 && b.start >= first && b.end() <= last);
    if (i > 0) check(m.free_blocks()[i - 1].end() < b.start);
    for (const auto& [start, end] : taken) check(end <= b.start || start >= b.end() || start == end);
    free_sectors += b.size;
  }
  check(m.partition_count() + int(m.held_entries().size()) <= kMaxPartitions);
  check(last <= first || covered + free_sectors == last - first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 + kSectorSize) return 0;
  DiskGeometry g;
  g.cylinders = 1 + (data[0] | (data[1] << 8));
  g.heads = 2 + data[2] % 255;
  g.sectors_per_track = 1 + data[3];
  g.sectors_per_cylinder = g.heads * g.sectors_per_track;
  g.bios_sectors = g.usable_sectors = g.cylinders * g.sectors_per_cylinder;
  // Some devices reach past the last BIOS cylinder.
  g.device_sectors = g.bios_sectors + (data[2] & 1 ? int64_t(data[3]) * 40000 : 0);
  SectorBuffer sector;
  std::memcpy(sector.data(), data + 4, kSectorSize);
  data += 4 + kSectorSize;
  size -= 4 + kSectorSize;

  const bool partitioned = is_partitioned(sector);
  PartitionModel model(g);
  model.init_free_list();
  const TableProblem problem = load_table(sector, model);
  check(partitioned || (model.partition_count() == 0 && model.held_entries().empty()));
  check(problem.found() == !model.held_entries().empty());
  if (problem.found()) check(!describe(problem).empty());
  check_tiling(model);

  // The remaining bytes drive edits: create, remove, activate.
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t op = data[i], arg = data[i + 1];
    switch (op % 3) {
      case 0:
        // Id 0 marks an empty entry; nothing creates a partition with it.
        model.create_partition(int64_t(arg) * g.sectors_per_cylinder / 3 + (op >> 2), uint8_t(arg | 1));
        break;
      case 1:
        if (model.partition_count() > 0)
          model.remove_partition(model.partitions()[arg % model.partition_count()].start);
        break;
      case 2:
        if (model.partition_count() > 0) model.set_active(arg % model.partition_count());
        break;
    }
    check_tiling(model);
  }
  const SectorBuffer before = sector;
  fill_table(sector, model);
  // Held entries keep their bytes, and every partition of the model comes
  // back from its own entry.
  for (const HeldEntry& h : model.held_entries())
    check(std::memcmp(&sector[kTableOffset + kEntrySize * h.entry], &before[kTableOffset + kEntrySize * h.entry],
                      kEntrySize) == 0);
  if (!has_signature(sector)) return 0;
  PartitionModel reread(g);
  reread.init_free_list();
  load_table(sector, reread);
  for (const PartitionSlot& p : model.partitions()) {
    const PartitionEntry e = read_entry(sector, p.entry);
    check(e.first_sector == p.start && e.sector_count == p.size && e.system_id == p.system_id &&
          e.boot_indicator == p.boot_indicator);
    bool found = false;
    for (const PartitionSlot& q : reread.partitions())
      found = found || (q.entry == p.entry && q.start == p.start && q.size == p.size);
    // Only a partition that overlapped an entry held before may load now
    // in its place; every one of the model's comes back.
    check(found);
  }
  return 0;
}
