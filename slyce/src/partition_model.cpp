/*
 * Keeps partitions, held entries and free blocks in step for one disk. Loading adds partitions and
 * held entries, after which rebuild_free_list must run, since neither step touches the free list.
 * Creating a partition trims a free block in place, while removing one rebuilds the whole list.
 * Searches answer 1-based positions with 0 for none, but set_active and set_system_id take 0-based
 * ones, so callers subtract one.
 */
#include "slyce/src/partition_model.h"

#include <algorithm>

namespace slyce {

// Rounds to the nearest megabyte of 2048 sectors, halves upward: 1023 sectors give 0, 1024 give 1
// and 3072 give 2.
int64_t sectors_to_megabytes(int64_t sectors) { return (sectors + 1024) >> 11; }

// Rounds down to a cylinder start: with 16065 sectors per cylinder, 20000 becomes 16065. The
// geometry must have a nonzero cylinder size, as this divides by it.
int64_t PartitionModel::cylinder_floor(int64_t sector) const {
  const int64_t per_cylinder = geometry_.sectors_per_cylinder;
  return (sector / per_cylinder) * per_cylinder;
}

void PartitionModel::init_free_list() {
  partitions_.clear();
  held_.clear();
  rebuild_free_list();
}

void PartitionModel::rebuild_free_list() {
  free_blocks_.clear();
  // The first track stays out of the free list because the boot record lies in it.
  const int64_t first = geometry_.sectors_per_track;
  const int64_t last = cylinder_floor(geometry_.usable_sectors);
  std::vector<FreeBlock> taken;
  for (const PartitionSlot& p : partitions_) taken.push_back({p.start, p.size});
  for (const HeldEntry& h : held_) taken.push_back({h.start, h.size});
  std::sort(taken.begin(), taken.end(), [](const FreeBlock& a, const FreeBlock& b) { return a.start < b.start; });
  // Walk the taken stretches in order; every gap between them inside
  // [first, last) is free. A disk of less than one cylinder has none.
  int64_t cursor = first;
  for (const FreeBlock& t : taken) {
    if (cursor >= last) break;
    if (t.size <= 0) continue;  // an entry without sectors splits nothing
    const int64_t gap_end = std::min(t.start, last);
    if (gap_end > cursor) free_blocks_.push_back({cursor, gap_end - cursor});
    // Held entries may overlap others, so the cursor must never move back. After a stretch ending
    // at 1000, one from 100 to 500 leaves it at 1000; otherwise taken sectors would be listed as
    // free.
    cursor = std::max(cursor, t.end());
  }
  if (last > cursor) free_blocks_.push_back({cursor, last - cursor});
}

// Inserts before the first partition with a later start, which keeps the list sorted without a
// separate sort.
void PartitionModel::add_partition(const PartitionSlot& slot) {
  auto later = std::find_if(partitions_.begin(), partitions_.end(),
                            [&](const PartitionSlot& p) { return p.start > slot.start; });
  partitions_.insert(later, slot);
}

void PartitionModel::load_entry(int entry, const PartitionSlot& slot) {
  PartitionSlot loaded = slot;
  loaded.entry = entry;
  loaded.is_new = false;
  add_partition(loaded);
}

void PartitionModel::hold_entry(const HeldEntry& held) { held_.push_back(held); }

bool PartitionModel::entry_in_use(int entry) const {
  for (const PartitionSlot& p : partitions_)
    if (p.entry == entry) return true;
  for (const HeldEntry& h : held_)
    if (h.entry == entry) return true;
  return false;
}

int PartitionModel::first_unused_entry() const {
  for (int entry = 0; entry < kMaxPartitions; ++entry)
    if (!entry_in_use(entry)) return entry;
  return -1;
}

bool PartitionModel::table_is_full() const { return first_unused_entry() < 0; }

int64_t PartitionModel::create_partition(int64_t size, uint8_t system_id) {
  const int entry = first_unused_entry();
  if (entry < 0 || free_blocks_.empty()) return -1;
  // First pass: end on a cylinder, rounding up when rounding down would
  // lose too much. A gap between partitions that other tools laid out on
  // other boundaries may not end on a cylinder; the second pass then takes
  // the cylinders that fit inside it rather than creating nothing.
  for (bool may_round_up : {true, false}) {
    for (size_t i = 0; i < free_blocks_.size(); ++i) {
      FreeBlock& block = free_blocks_[i];
      // With 16065 sectors per cylinder, a block at 63 and a request for 204800, rounding down
      // ends at 192780 and gives 192717. That loses 12083 sectors, more than 600, so the first
      // pass adds a cylinder: 208782 sectors, ending at 208845.
      int64_t length = cylinder_floor(block.start + size) - block.start;
      if (may_round_up && (length <= 0 || size - length > 600)) length += geometry_.sectors_per_cylinder;
      if (length <= 0 || block.size < length) continue;
      // Copied now because the code below moves or erases the block that the reference names.
      const int64_t start = block.start;
      if (block.size == length) {
        free_blocks_.erase(free_blocks_.begin() + i);
      } else {
        block.start += length;
        block.size -= length;
      }
      add_partition({start, length, 0, system_id, true, entry, false});
      return start;
    }
  }
  return -1;
}

int PartitionModel::remove_partition(int64_t start) {
  auto found = std::find_if(partitions_.begin(), partitions_.end(),
                            [&](const PartitionSlot& p) { return p.start == start; });
  if (found == partitions_.end() || found->kept) return -1;
  partitions_.erase(found);
  // Rebuilding joins the freed stretch with any free neighbours, so no two blocks are left
  // touching.
  rebuild_free_list();
  return 0;
}

// Searches afresh each round because a removal shifts the positions. The search must skip kept
// partitions: remove_partition refuses them, so finding one would repeat forever.
void PartitionModel::remove_all_of_type(uint8_t system_id) {
  for (int i = find_changeable_by_type(system_id); i != 0; i = find_changeable_by_type(system_id))
    remove_partition(partitions_[i - 1].start);
}

void PartitionModel::remove_all() { init_free_list(); }

int64_t PartitionModel::largest_free_block() const {
  // Without an unused table entry no space can be given out, however much is free.
  if (table_is_full()) return 0;
  int64_t largest = 0;
  for (const FreeBlock& block : free_blocks_) largest = std::max(largest, block.size);
  return largest;
}

int PartitionModel::find_partition_by_type(uint8_t system_id) const {
  for (size_t i = 0; i < partitions_.size(); ++i)
    if (partitions_[i].system_id == system_id) return static_cast<int>(i) + 1;
  return 0;
}

int PartitionModel::find_changeable_by_type(uint8_t system_id) const {
  for (size_t i = 0; i < partitions_.size(); ++i)
    if (partitions_[i].system_id == system_id && !partitions_[i].kept) return static_cast<int>(i) + 1;
  return 0;
}

int PartitionModel::active_partition() const {
  for (size_t i = 0; i < partitions_.size(); ++i)
    if (partitions_[i].boot_indicator == kActiveFlag) return static_cast<int>(i) + 1;
  return 0;
}

void PartitionModel::set_active(int index) {
  // An index out of range throws here, before any flag has changed.
  if (partitions_.at(index).kept) return;
  for (PartitionSlot& p : partitions_)
    if (!p.kept) p.boot_indicator &= static_cast<uint8_t>(~kActiveFlag);
  partitions_[index].boot_indicator |= kActiveFlag;
}

void PartitionModel::activate_korvanos() {
  // Looks only among changeable partitions, so a kept one of this type does not hide a later one
  // that can be activated.
  const int korvanos = find_changeable_by_type(kKorvanosId);
  if (korvanos != 0) set_active(korvanos - 1);
}

void PartitionModel::set_system_id(int index, uint8_t system_id) {
  PartitionSlot& p = partitions_.at(index);
  if (!p.kept) p.system_id = system_id;
}

}  // namespace slyce
