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

}  // namespace

WriteOutcome write_table(Disk& disk, TerminalInput* confirm) {
  if (confirm != nullptr) {
    if (!user_confirms(*confirm)) return WriteOutcome::declined;
    std::fputs("Saving changes\n", stdout);
    std::fflush(stdout);
  }
  fill_table(disk.boot_sector, disk.model);
  write_or_fail(disk, 0, disk.boot_sector);
  if (disk.bootsector_only) return WriteOutcome::written;
  // New partitions must not show an old file system's first sector.
  disk.boot_sector.fill(0);
  for (const PartitionSlot& p : disk.model.partitions())
    if (p.is_new) write_or_fail(disk, p.start, disk.boot_sector);
  return WriteOutcome::written;
}

}  // namespace slyce
