// The one disk a run of the editor works on, and the steps that open it
// and write its table back.
#pragma once

#include <string>

#include "slyce/src/command_line.h"
#include "slyce/src/mbr_sector.h"
#include "slyce/src/partition_model.h"

namespace slyce {

class TerminalInput;

struct Disk {
  std::string path;  // logical device path, as shown in messages
  bool is_scsi = false;
  int fd = -1;
  SectorBuffer boot_sector{};
  DiskGeometry geometry;
  PartitionModel model{DiskGeometry{}};
  bool bootsector_only = false;
};

// Writes message to standard error and ends the run with status 255.
[[noreturn]] void fail(const std::string& message);

// Finds the device when none was named: the IDE disk, else the SCSI disk.
std::string probe_default_device();

// Opens and measures the disk and loads its table; ends the run with the
// matching message on any failure.
void open_and_measure_disk(const CommandLine& command_line, Disk& disk);

enum class WriteOutcome { written, declined };

// Rebuilds the table from the model and writes it. With confirm set the
// user is asked first; a failed write ends the run with status 255.
WriteOutcome write_table(Disk& disk, TerminalInput* confirm);

}  // namespace slyce
