/*
 * Prepares a disk for a run: opens it, locks it if the run may write, works out its geometry,
 * picks the boot sector and loads the partition table into the model. Geometry comes from two
 * sources, the BIOS values in the kernel boot structure and the sector count of the device itself.
 * The steps here change the boot sector in memory only. Problems end the process through fail or
 * refuse, so later steps can rely on the earlier ones.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "slyce/src/disk.h"
#include "slyce/src/host_disk.h"

namespace slyce {
namespace {

struct BiosGeometry {
  int64_t cylinders, heads, sectors_per_track;
};

void require_512_byte_blocks(int fd) {
  uint32_t block_size = 0;
  if (!query_block_size(fd, block_size)) fail("slyce: unable to get disk info\n");
  if (block_size != kSectorSize) fail("slyce: DOS partitioning requires 512 byte block size\n");
}

int bios_drive_number(const Disk& disk, const KernelBootStruct& boot) {
  // The path prefix is eight characters long, so index 8 is the drive digit. SCSI drives are
  // numbered after the other BIOS disks: /dev/rsd1h with a stored count of 2 becomes drive 3, the
  // last of four.
  int64_t drive = int64_t(disk.path[8]) - '0';
  if (disk.is_scsi) drive += int32_t(boot_struct_word(boot, kBiosDisksBeforeScsiOffset));
  if (drive < 0 || drive >= kBiosDrives) fail("slyce: no bios info for this device\n");
  return int(drive);
}

BiosGeometry read_bios_geometry(const Disk& disk) {
  KernelBootStruct boot{};
  if (!read_kernel_boot_struct(boot)) fail("slyce: can't get kernel boot structure\n");
  if (boot_struct_word(boot, kBootMagicOffset) != kBootMagic) fail("slyce: kernbootstruct invalid\n");
  const int drive = bios_drive_number(disk, boot);
  const uint32_t word = boot_struct_word(boot, kBiosGeometryOffset + 4 * size_t(drive));
  // Cylinders and heads are stored as highest numbers, sectors as a count: 0x03FF0F3F gives 1024
  // cylinders, 16 heads and 63 sectors.
  BiosGeometry bios{int64_t(word >> 16) + 1, int64_t((word >> 8) & 0xFF) + 1, int64_t(word & 0xFF)};
  // An all-zero word decodes to one head and zero sectors and stops here; zero sectors per track
  // would later be a divisor.
  if (bios.heads == 1 || bios.sectors_per_track == 0)
    fail("slyce: Bogus disk information in BIOS.\n"
         "    You probably need to check your SCSI or IDE card setup to make\n"
         "    sure that the BIOS is enabled.  If the BIOS is disabled,\n"
         "    KORVANOS will be unable to get proper disk information.\n");
  return bios;
}

void choose_boot_sector(const CommandLine& command_line, Disk& disk) {
  SectorBuffer& sector = disk.boot_sector;
  const bool has_table = is_partitioned(sector);
  if (has_table && !command_line.use_boot0) return;
  SectorBuffer boot_program{};
  if (!read_boot_program(boot_program)) fail(std::string("slyce: can't read ") + kBootProgram + "\n");
  // Systems name partitions after the disk identifier: a disk that has
  // one keeps it.
  const bool keep_disk_id = has_signature(sector) && has_disk_id(sector);
  // The copy leaves the old identifier readable in sector after the boot program may have
  // overwritten the same bytes here.
  SectorBuffer chosen = sector;
  // A partitioned disk keeps its table; only its boot code is replaced.
  const size_t copy_size = has_table ? kBootCodeSize : kSectorSize;
  std::copy(boot_program.begin(), boot_program.begin() + copy_size, chosen.begin());
  if (keep_disk_id)
    std::copy(sector.begin() + kDiskIdOffset, sector.begin() + kDiskIdOffset + kDiskIdSize,
              chosen.begin() + kDiskIdOffset);
  set_signature(chosen);
  sector = chosen;
}

}  // namespace

void fail(const std::string& message) {
  // Pending normal output goes first, so the error message follows it.
  std::fflush(stdout);
  std::fputs(message.c_str(), stderr);
  std::exit(255);
}

void refuse(const std::string& message) {
  std::fflush(stdout);
  std::fputs(message.c_str(), stderr);
  std::exit(1);
}

std::string probe_default_device(bool writable) {
  for (const char* candidate : {kIdeDisk, kScsiDisk}) {
    // Trying the same access the run needs passes over a disk that cannot be opened that way.
    const int fd = open_device(candidate, writable);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
  }
  fail("slyce: unable to access IDE or SCSI drive\n    (Must be run as root)\n");
}

void open_and_measure_disk(const CommandLine& command_line, Disk& disk) {
  disk.is_scsi = disk.path.compare(0, 8, "/dev/rsd") == 0;
  disk.bootsector_only = command_line.bootsector_only;
  const bool writable = writes_the_disk(command_line.request);
  disk.fd = open_device(disk.path, writable);
  if (disk.fd < 0) fail("slyce: unable to open " + disk.path + "\n");
  // Held until the program ends: no other run can write in between.
  if (writable && !lock_device(disk.fd)) fail("slyce: " + disk.path + " is in use by another program\n");
  require_512_byte_blocks(disk.fd);

  const BiosGeometry bios = read_bios_geometry(disk);
  DiskGeometry& g = disk.geometry;
  g.cylinders = bios.cylinders;
  g.heads = bios.heads;
  g.sectors_per_track = bios.sectors_per_track;
  g.sectors_per_cylinder = g.heads * g.sectors_per_track;
  g.bios_sectors = g.cylinders * g.sectors_per_cylinder;
  if (!query_device_sectors(disk.fd, g.device_sectors)) fail("slyce: no bios info for this device\n");
  if (!read_first_sector(disk.fd, disk.boot_sector)) fail("slyce: unable to read " + disk.path + "\n");
  // Taken before choose_boot_sector edits the buffer; otherwise a later comparison with the disk
  // would see this program's own edits as a change.
  disk.sector_as_read = disk.boot_sector;

  choose_boot_sector(command_line, disk);

  if (g.bios_sectors > g.device_sectors)
    fail("slyce: bios reports more sectors (" + std::to_string(g.bios_sectors) + ") than device (" +
         std::to_string(g.device_sectors) + ")\n");
  // Entries hold signed 32-bit counts; a larger device is used up to that.
  g.usable_sectors = command_line.use_all_sectors ? std::min(g.device_sectors, kMaxSectorField)
                                                  : g.bios_sectors;
  // The geometry has to be complete here, since load_table judges entries by what model.geometry()
  // returns.
  disk.model = PartitionModel(g);
  disk.model.init_free_list();
  disk.table_problem = load_table(disk.boot_sector, disk.model);
}

void refuse_unsafe_table(const Disk& disk) {
  if (disk.table_problem.found()) refuse("slyce: " + describe(disk.table_problem) + "; nothing was written\n");
}

}  // namespace slyce
