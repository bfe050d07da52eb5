/*
 * Carries out single requests without the menus. Inquiries print one answer, some after removing
 * partitions from the in-memory model to see what space that would free, and never call for a
 * write. Actions edit the model and end in one shared write.
 */
#include "slyce/src/requests.h"

#include <cstdio>

namespace slyce {
namespace {

void print_yes_no(bool yes) { std::fputs(yes ? "Yes\n" : "No\n", stdout); }

void print_megabytes(int64_t sectors) {
  std::printf("%d\n", static_cast<int>(sectors_to_megabytes(sectors)));
}

int64_t size_of_first(const PartitionModel& model, uint8_t system_id) {
  const int position = model.find_partition_by_type(system_id);
  return position == 0 ? 0 : model.partitions()[position - 1].size;
}

// With a full table or no free space, creation fails and changes nothing; the activation still
// applies to a changeable partition of this type already there.
void give_free_space_to_korvanos(PartitionModel& model) {
  model.create_partition(model.largest_free_block(), kKorvanosId);
  model.activate_korvanos();
}

bool removes_every_partition(Request request) {
  return request == Request::remove_partitioning || request == Request::dos_plus_korvanos;
}

}  // namespace

void answer_inquiry(Request request, Disk& disk) {
  PartitionModel& model = disk.model;
  switch (request) {
    case Request::is_there_korvanos_partition:
      print_yes_no(model.find_partition_by_type(kKorvanosId) != 0);
      break;
    case Request::is_there_extended_partition:
      print_yes_no(model.find_partition_by_type(kExtendedId) != 0);
      break;
    case Request::is_disk_partitioned:
      print_yes_no(is_partitioned(disk.boot_sector));
      break;
    case Request::free_space:
      print_megabytes(model.largest_free_block());
      break;
    case Request::free_without_korvanos:
      // The removal is a trial on the model alone, but it is not undone, so the model no longer
      // matches the disk afterwards.
      model.remove_all_of_type(kKorvanosId);
      print_megabytes(model.largest_free_block());
      break;
    case Request::free_without_korvanos_or_extended:
      model.remove_all_of_type(kExtendedId);
      model.remove_all_of_type(kKorvanosId);
      print_megabytes(model.largest_free_block());
      break;
    case Request::size_of_extended:
      print_megabytes(size_of_first(model, kExtendedId));
      break;
    case Request::disk_size:
      print_megabytes(disk.geometry.usable_sectors);
      break;
    case Request::install_size:
      // An unpartitioned disk offers all its usable sectors; otherwise the answer is the first
      // KORVANOS partition's size, or 0 without one.
      if (!is_partitioned(disk.boot_sector))
        print_megabytes(disk.geometry.usable_sectors);
      else
        print_megabytes(size_of_first(model, kKorvanosId));
      break;
    default:
      break;
  }
}

void perform_action(const CommandLine& command_line, Disk& disk) {
  PartitionModel& model = disk.model;
  // Requests that discard the whole table skip this check, since they keep no entry that could be
  // unsafe.
  if (!removes_every_partition(command_line.request)) refuse_unsafe_table(disk);
  switch (command_line.request) {
    case Request::remove_partitioning:
      model.remove_all();
      // Clears all 512 bytes, so the boot code and signature go as well as the entries.
      disk.boot_sector.fill(0);
      break;
    case Request::dos_plus_korvanos:
      model.remove_all();
      // The DOS partition must come first: the next step takes the largest block left, which would
      // otherwise be the whole disk.
      model.create_partition(command_line.dos_megabytes * kSectorsPerMegabyte, kDosPartitionId);
      give_free_space_to_korvanos(model);
      break;
    case Request::set_available_to_korvanos:
      model.remove_all_of_type(kKorvanosId);
      give_free_space_to_korvanos(model);
      break;
    case Request::set_extended_and_available_to_korvanos:
      model.remove_all_of_type(kExtendedId);
      model.remove_all_of_type(kKorvanosId);
      give_free_space_to_korvanos(model);
      break;
    case Request::set_extended_to_korvanos: {
      const int extended = model.find_changeable_by_type(kExtendedId);
      // Only the id changes; the partition keeps its place and size. The search position is
      // 1-based, hence the subtraction.
      if (extended != 0) model.set_system_id(extended - 1, kKorvanosId);
      model.activate_korvanos();
      break;
    }
    case Request::set_korvanos_active:
      model.activate_korvanos();
      break;
    default:
      // Returning here keeps a request that is not an action from reaching the write below.
      return;
  }
  write_table(disk, nullptr);
}

}  // namespace slyce
