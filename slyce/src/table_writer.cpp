#include <cstdio>

#include "slyce/src/disk.h"
#include "slyce/src/host_disk.h"
#include "slyce/src/terminal_input.h"

namespace slyce {
namespace {

bool user_confirms(TerminalInput& input) {
  input.discard_line();
  std::fputs("Really write changes? ", stdout);
  std::fflush(stdout);
  const int answer = input.read_char();
  return answer == 'y' || answer == 'Y';
}

void write_or_fail(const Disk& disk, int64_t sector_number, const SectorBuffer& data) {
  if (!write_sector(disk.fd, sector_number, data)) fail("slyce: unable to write " + disk.path + "\n");
}

// A program that ignores the lock may have written a table meanwhile:
// writing ours would throw its work away.
void refuse_when_changed(const Disk& disk) {
  SectorBuffer now{};
  if (!read_first_sector(disk.fd, now)) fail("slyce: unable to read " + disk.path + "\n");
  if (now != disk.sector_as_read)
    refuse("slyce: the boot sector of " + disk.path + " changed while slyce ran; nothing was written\n");
}

}  // namespace

WriteOutcome write_table(Disk& disk, TerminalInput* confirm) {
  if (confirm != nullptr) {
    if (!user_confirms(*confirm)) return WriteOutcome::declined;
    std::fputs("Saving changes\n", stdout);
    std::fflush(stdout);
  }
  // The buffer stays the table as read, for "Show disk information".
  SectorBuffer table = disk.boot_sector;
  fill_table(table, disk.model);
  refuse_when_changed(disk);
  // New partitions must not show an old file system's first sector. They
  // are cleared first, so a failure leaves the old table in place.
  if (!disk.bootsector_only) {
    const SectorBuffer zeros{};
    for (const PartitionSlot& p : disk.model.partitions())
      if (p.is_new) write_or_fail(disk, p.start, zeros);
  }
  write_or_fail(disk, 0, table);
  return WriteOutcome::written;
}

}  // namespace slyce
