// The command line: device, at most one inquiry or action, and flags.
#pragma once

#include <cstdint>
#include <string>

namespace slyce {

enum class Request {
  none,
  is_there_korvanos_partition,
  is_there_extended_partition,
  is_disk_partitioned,
  free_space,
  free_without_korvanos,
  free_without_korvanos_or_extended,
  size_of_extended,
  disk_size,
  install_size,
  remove_partitioning,
  dos_plus_korvanos,
  set_available_to_korvanos,
  set_extended_and_available_to_korvanos,
  set_extended_to_korvanos,
  set_korvanos_active,
};

bool is_action(Request request);
// Actions and the menus may write; inquiries only read.
bool writes_the_disk(Request request);

struct CommandLine {
  std::string device;  // empty: probe the IDE then the SCSI disk
  Request request = Request::none;
  int64_t dos_megabytes = 0;
  bool use_all_sectors = false;
  bool use_boot0 = false;
  bool bootsector_only = false;
};

enum class ParseOutcome { ok, usage, too_many_requests, missing_megabytes };

ParseOutcome parse_command_line(int argc, const char* const* argv, CommandLine& out);

// A whole-disk raw device name: /dev/rhdNh or /dev/rsdNh.
bool is_raw_device_name(const std::string& path);

// A megabyte count written in decimal whose sector count fits a table
// entry; false for anything else (signs, other characters, overflow).
bool parse_megabytes(const char* text, int64_t& megabytes);

}  // namespace slyce
