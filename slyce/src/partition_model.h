// The in-memory picture of a disk: its geometry, the partitions in use and
// the free stretches between them, with cylinder-aligned allocation.
#pragma once

#include <cstdint>
#include <vector>

namespace slyce {

constexpr uint8_t kKorvanosId = 0xA7;
constexpr uint8_t kExtendedId = 0x05;
constexpr uint8_t kDosPartitionId = 0x06;
constexpr uint8_t kActiveFlag = 0x80;
constexpr int64_t kSectorsPerMegabyte = 2048;

// The table has four entries; a fifth partition could never be written.
constexpr int kMaxPartitions = 4;
// Largest start or size a table entry can carry in this model.
constexpr int64_t kMaxSectorField = 2147483647;

struct DiskGeometry {
  int64_t cylinders = 0;
  int64_t heads = 0;
  int64_t sectors_per_track = 0;
  int64_t sectors_per_cylinder = 0;
  int64_t device_sectors = 0;
  int64_t bios_sectors = 0;
  int64_t usable_sectors = 0;
};

struct PartitionSlot {
  int64_t start = 0;
  int64_t size = 0;
  uint8_t boot_indicator = 0;
  uint8_t system_id = 0;
  bool is_new = false;  // its first sector is cleared when the table is written
  int entry = -1;       // the table entry (0-3) that holds it
  bool kept = false;    // lies past the usable sectors: never changed, only counted
};

// An on-disk entry that could not be loaded safely. It keeps its table
// entry and its sectors, so nothing is ever allocated over it.
struct HeldEntry {
  int entry = -1;
  int64_t start = 0;
  int64_t size = 0;
};

struct FreeBlock {
  int64_t start = 0;
  int64_t size = 0;
  int64_t end() const { return start + size; }
};

int64_t sectors_to_megabytes(int64_t sectors);

class PartitionModel {
 public:
  explicit PartitionModel(const DiskGeometry& geometry) : geometry_(geometry) {}

  const DiskGeometry& geometry() const { return geometry_; }
  const std::vector<PartitionSlot>& partitions() const { return partitions_; }
  const std::vector<FreeBlock>& free_blocks() const { return free_blocks_; }
  int partition_count() const { return static_cast<int>(partitions_.size()); }

  int64_t cylinder_floor(int64_t sector) const;

  const std::vector<HeldEntry>& held_entries() const { return held_; }

  // Starts from an empty disk: everything after the first track of
  // cylinder 0, up to the last whole cylinder, is free.
  void init_free_list();
  // Loads one on-disk entry as a partition in table entry `entry`. The
  // caller has checked it overlaps nothing loaded; call rebuild_free_list
  // once every entry is in.
  void load_entry(int entry, const PartitionSlot& slot);
  void hold_entry(const HeldEntry& held);
  // The free list is what no partition or held entry covers.
  void rebuild_free_list();

  int64_t create_partition(int64_t size, uint8_t system_id);
  // -1 when no partition starts there or it is kept as it is.
  int remove_partition(int64_t start);
  void remove_all_of_type(uint8_t system_id);
  // Every partition goes, kept and held entries too.
  void remove_all();

  // All four table entries are taken by partitions or held entries.
  bool table_is_full() const;
  int64_t largest_free_block() const;
  int find_partition_by_type(uint8_t system_id) const;   // 1-based, 0 = none
  int find_changeable_by_type(uint8_t system_id) const;  // the same, kept ones skipped
  int active_partition() const;                          // 1-based, 0 = none
  // Makes one partition the only active one; kept partitions are neither
  // activated nor cleared.
  void set_active(int index);  // 0-based
  void activate_korvanos();
  void set_system_id(int index, uint8_t system_id);

 private:
  void add_partition(const PartitionSlot& slot);
  bool entry_in_use(int entry) const;
  int first_unused_entry() const;

  DiskGeometry geometry_;
  std::vector<PartitionSlot> partitions_;  // sorted by start
  std::vector<HeldEntry> held_;
  std::vector<FreeBlock> free_blocks_;     // sorted by start, never two touching
};

}  // namespace slyce
