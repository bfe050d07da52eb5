// slyce: edits the MBR partition table of a disk, one inquiry or action per
// run for scripts, or through menus.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "slyce/src/command_line.h"
#include "slyce/src/disk.h"
#include "slyce/src/menus.h"
#include "slyce/src/requests.h"
#include "slyce/src/terminal_input.h"

namespace {

[[noreturn]] void show_usage() {
  std::fputs(
      "usage: slyce <raw-device> [inquiry] [action] [flags]\n"
      "raw-device is /dev/rsd0h for SCSI, /dev/rhd0h for IDE\n"
      "There can be no more than one inquiry or action; if none\n"
      "is requested, slyce is run in interactive mode.\n"
      "--------  Inquiries  --------\n"
      "-isDiskPartitioned\n-isThereKorvanPartition\n"
      "-freeSpace\t\t(megabytes available)\n"
      "-freeWOKorvan\t\t(megs available if KORVANOS partition deleted)\n"
      "-freeWOKorvanorExt\t(megs available if KORVANOS and extended deleted)\n"
      "-sizeofExtended\n"
      "-diskSize\n-installSize\n"
      "--------  Actions  --------\n"
      "-removePartitioning\t\t(zero out bootsector)\n"
      "-dosPlusKorvan <megsForDos>\t(repartition entire disk for DOS plus KORVANOS)\n"
      "-setAvailableToKorvan\t\t(reserve all free space for KORVANOS)\n"
      "-setExtendedToKorvan\t\t(Change extended partition to KORVANOS)\n"
      "-setKorvanActive\t\t\t(Make the KORVANOS partition active)\n"
      "--------  Flags  --------\n"
      "-useAllSectors\t\t(don't limit disk to bios accessible sectors)\n"
      "-useBoot0\t\t(use /usr/standalone/i386/boot0 as the boot program)\n"
      "-bootsectorOnly\t\t(modify only the bootsector)\n",
      stderr);
  std::exit(255);
}

// A closed standard stream would hand its number to the disk when that is
// opened: menu answers would then be read from the disk and messages
// written over its boot sector. Each closed one is held by the null device.
void keep_standard_streams_open() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (::open("/dev/null", O_RDWR) != fd) std::exit(255);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace slyce;
  keep_standard_streams_open();
  CommandLine command_line;
  switch (parse_command_line(argc, argv, command_line)) {
    case ParseOutcome::ok:
      break;
    case ParseOutcome::usage:
      show_usage();
    case ParseOutcome::too_many_requests:
      fail("slyce: only one action or inquiry allowed\n");
    case ParseOutcome::missing_megabytes:
      fail("slyce: must specify how many megabytes for DOS\n");
  }
  Disk disk;
  const bool interactive = command_line.request == Request::none;
  disk.path = command_line.device.empty() ? probe_default_device(writes_the_disk(command_line.request))
                                          : command_line.device;
  if (interactive) std::fputs("Korvan slyce v1.02a\n", stdout);
  open_and_measure_disk(command_line, disk);

  if (interactive) {
    TerminalInput input(STDIN_FILENO);
    run_main_menu(disk, input);
  } else if (is_action(command_line.request)) {
    perform_action(command_line, disk);
  } else {
    answer_inquiry(command_line.request, disk);
  }
  if (std::fflush(stdout) != 0) return 255;
  return 0;
}
