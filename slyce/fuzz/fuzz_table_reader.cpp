// Fuzzes reading an on-disk table into the model, then editing and writing
// it back; aborts when the model's free and used space stop tiling the disk.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "slyce/src/mbr_sector.h"
#include "slyce/src/partition_model.h"

using namespace slyce;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Every sector from the first track's end to the last whole cylinder is
// in exactly one partition or free block.
void check_tiling(const PartitionModel& m) {
  const int64_t first = m.geometry().sectors_per_track;
  const int64_t last = m.cylinder_floor(m.geometry().usable_sectors);
  int64_t covered = 0;
  for (size_t i = 0; i < m.free_blocks().size(); ++i) {
    const FreeBlock& b = m.free_blocks()[i];
    check(b.size > 0 && b.start >= first && b.end() <= last);
    if (i > 0) check(m.free_blocks()[i - 1].end() < b.start);
    covered += b.size;
  }
  for (size_t i = 0; i < m.partitions().size(); ++i) {
    const PartitionSlot& p = m.partitions()[i];
    check(p.size > 0 && p.start >= first && p.start + p.size <= last);
    if (i > 0) check(m.partitions()[i - 1].start + m.partitions()[i - 1].size <= p.start);
    covered += p.size;
  }
  check(m.partition_count() <= kMaxPartitions);
  check(last <= first || covered == last - first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 + kSectorSize) return 0;
  DiskGeometry g;
  g.cylinders = 1 + (data[0] | (data[1] << 8));
  g.heads = 2 + data[2] % 255;
  g.sectors_per_track = 1 + data[3];
  g.sectors_per_cylinder = g.heads * g.sectors_per_track;
  g.bios_sectors = g.device_sectors = g.usable_sectors = g.cylinders * g.sectors_per_cylinder;
  SectorBuffer sector;
  std::memcpy(sector.data(), data + 4, kSectorSize);
  data += 4 + kSectorSize;
  size -= 4 + kSectorSize;

  (void)table_matches_geometry(sector, g);
  PartitionModel model(g);
  model.init_free_list();
  load_table(sector, model);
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
  fill_table(sector, model);
  PartitionModel reread(g);
  reread.init_free_list();
  load_table(sector, reread);
  check(reread.partition_count() == model.partition_count());
  return 0;
}
