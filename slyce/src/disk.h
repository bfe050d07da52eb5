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
  SectorBuffer sector_as_read{};  // sector 0 as found, to see whether it changed
  DiskGeometry geometry;
  PartitionModel model{DiskGeometry{}};
  TableProblem table_problem;  // the first entry that could not be loaded safely
  bool bootsector_only = false;
};

// Writes message to standard error and ends the run with status 255.
[[noreturn]] void fail(const std::string& message);

// Writes message to standard error and ends the run with status 1: the
// disk was left as it was.
[[noreturn]] void refuse(const std::string& message);

// Finds the device when none was named: the IDE disk, else the SCSI disk.
std::string probe_default_device(bool writable);

// Opens and measures the disk and loads its table; ends the run with the
// matching message on any failure. Inquiries open the device read-only;
// every other run holds an exclusive lock on it until the program ends.
void open_and_measure_disk(const CommandLine& command_line, Disk& disk);

// Ends the run with status 1 when the table holds an entry that cannot be
// loaded safely; only requests that remove every partition may go on.
void refuse_unsafe_table(const Disk& disk);

enum class WriteOutcome { written, declined };

// Rebuilds the table from the model and writes it. With confirm set the
// user is asked first. Nothing is written when sector 0 changed since it
// was read (status 1); a failed write ends the run with status 255.
WriteOutcome write_table(Disk& disk, TerminalInput* confirm);

}  // namespace slyce
