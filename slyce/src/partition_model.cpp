#include "slyce/src/partition_model.h"

#include <algorithm>

namespace slyce {

int64_t sectors_to_megabytes(int64_t sectors) { return (sectors + 1024) >> 11; }

int64_t PartitionModel::cylinder_floor(int64_t sector) const {
  const int64_t per_cylinder = geometry_.sectors_per_cylinder;
  return (sector / per_cylinder) * per_cylinder;
}

void PartitionModel::init_free_list() {
  partitions_.clear();
  free_blocks_.clear();
  const int64_t start = geometry_.sectors_per_track;
  const int64_t end = cylinder_floor(geometry_.usable_sectors);
  // A disk of less than one cylinder has nothing to give out.
  if (end > start) free_blocks_.push_back({start, end - start});
}

bool PartitionModel::carve_free_space(int64_t start, int64_t size) {
  const int64_t end = start + size;
  for (size_t i = 0; i < free_blocks_.size(); ++i) {
    FreeBlock& block = free_blocks_[i];
    if (block.start == start) {
      if (block.size == size) {
        free_blocks_.erase(free_blocks_.begin() + i);
        return true;
      }
      if (block.size > size) {
        block.start = end;
        block.size -= size;
        return true;
      }
      return false;
    }
    if (block.start < start && block.end() >= end) {
      const int64_t block_end = block.end();
      block.size = start - block.start;
      if (block_end != end)
        free_blocks_.insert(free_blocks_.begin() + i + 1, FreeBlock{end, block_end - end});
      return true;
    }
  }
  return false;
}

void PartitionModel::add_partition(const PartitionSlot& slot) {
  auto later = std::find_if(partitions_.begin(), partitions_.end(),
                            [&](const PartitionSlot& p) { return p.start > slot.start; });
  partitions_.insert(later, slot);
}

bool PartitionModel::load_entry(int64_t start, int64_t size, uint8_t boot_indicator,
                                uint8_t system_id) {
  if (partition_count() >= kMaxPartitions) return false;
  if (start < 1 || start > kMaxSectorField || size < 1 || size > kMaxSectorField) return false;
  if (start + size - 1 > kMaxSectorField) return false;
  if (!carve_free_space(start, size)) return false;
  add_partition({start, size, boot_indicator, system_id, false});
  return true;
}

int64_t PartitionModel::create_partition(int64_t size, uint8_t system_id) {
  if (partition_count() >= kMaxPartitions || free_blocks_.empty()) return -1;
  for (size_t i = 0; i < free_blocks_.size(); ++i) {
    FreeBlock& block = free_blocks_[i];
    int64_t length = cylinder_floor(block.start + size) - block.start;
    // Rounding down to a cylinder may lose too much; then round up instead.
    if (length <= 0 || size - length > 600) length += geometry_.sectors_per_cylinder;
    if (block.size < length) continue;
    const int64_t start = block.start;
    if (block.size == length) {
      free_blocks_.erase(free_blocks_.begin() + i);
    } else {
      block.start += length;
      block.size -= length;
    }
    add_partition({start, length, 0, system_id, true});
    return start;
  }
  return -1;
}

int PartitionModel::remove_partition(int64_t start) {
  auto found = std::find_if(partitions_.begin(), partitions_.end(),
                            [&](const PartitionSlot& p) { return p.start == start; });
  if (found == partitions_.end()) return -1;
  const PartitionSlot removed = *found;
  partitions_.erase(found);
  give_back_free_space(removed.start, removed.size);
  return 0;
}

void PartitionModel::give_back_free_space(int64_t start, int64_t size) {
  const int64_t end = start + size;
  for (FreeBlock& block : free_blocks_) {
    if (block.start == end) {
      block.start = start;
      block.size += size;
      merge_first_touching_pair();
      return;
    }
    if (block.end() == start) {
      block.size += size;
      merge_first_touching_pair();
      return;
    }
  }
  auto after = std::find_if(free_blocks_.begin(), free_blocks_.end(),
                            [&](const FreeBlock& b) { return b.start > end; });
  free_blocks_.insert(after, FreeBlock{start, size});
}

void PartitionModel::merge_first_touching_pair() {
  for (size_t i = 0; i + 1 < free_blocks_.size(); ++i) {
    if (free_blocks_[i].end() == free_blocks_[i + 1].start) {
      free_blocks_[i].size += free_blocks_[i + 1].size;
      free_blocks_.erase(free_blocks_.begin() + i + 1);
      return;
    }
  }
}

void PartitionModel::remove_all_of_type(uint8_t system_id) {
  for (int i = find_partition_by_type(system_id); i != 0; i = find_partition_by_type(system_id))
    remove_partition(partitions_[i - 1].start);
}

void PartitionModel::remove_all() {
  while (!partitions_.empty()) remove_partition(partitions_.front().start);
}

int64_t PartitionModel::largest_free_block() const {
  if (partition_count() >= kMaxPartitions) return 0;
  int64_t largest = 0;
  for (const FreeBlock& block : free_blocks_) largest = std::max(largest, block.size);
  return largest;
}

int PartitionModel::find_partition_by_type(uint8_t system_id) const {
  for (size_t i = 0; i < partitions_.size(); ++i)
    if (partitions_[i].system_id == system_id) return static_cast<int>(i) + 1;
  return 0;
}

int PartitionModel::active_partition() const {
  for (size_t i = 0; i < partitions_.size(); ++i)
    if (partitions_[i].boot_indicator == kActiveFlag) return static_cast<int>(i) + 1;
  return 0;
}

void PartitionModel::set_active(int index) {
  for (PartitionSlot& p : partitions_) p.boot_indicator &= static_cast<uint8_t>(~kActiveFlag);
  partitions_.at(index).boot_indicator |= kActiveFlag;
}

void PartitionModel::activate_korvanos() {
  const int korvanos = find_partition_by_type(kKorvanosId);
  if (korvanos != 0) set_active(korvanos - 1);
}

}  // namespace slyce
