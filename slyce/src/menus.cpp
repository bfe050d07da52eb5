/*
 * Shows a text menu on standard output and turns typed answers into changes to the disk's
 * in-memory model. One loop prints the partitions and free space, reads a choice and hands the
 * model to a dialogue, which may return early and leave the model as it was. The dialogues refer
 * to partitions by their place in the model's list, so the numbers on screen hold only until the
 * next edit. Choice 6 alone calls for the table to be written; choice 5 or the end of input drops
 * the edits.
 */
#include "slyce/src/menus.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "slyce/src/partition_types.h"

namespace slyce {
namespace {

// The numbered style is for picking a partition, so it leaves out the free blocks, which cannot be
// picked. The main menu uses the other style.
enum class Overview { numbered, with_free_space };

void clear_screen() {
  for (int i = 0; i < 20; ++i) std::fputc('\n', stdout);
}

// The flush comes first because buffered text might otherwise appear only after the sleep, when
// the screen is about to be scrolled away.
void pause_seconds(unsigned seconds) {
  std::fflush(stdout);
  ::sleep(seconds);
}

// A prompt need not end in a newline, so a line-buffered terminal could hold it back while the
// program already waits for the answer; hence the flush.
void prompt(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Rounds to the nearest megabyte and narrows to int to suit the %d conversions used by the
// callers.
int megabytes(int64_t sectors) { return static_cast<int>(sectors_to_megabytes(sectors)); }

// A number typed in answer to a prompt; missing or unreadable answers
// give the fallback.
int64_t answer_or(NumberAnswer answer, int64_t fallback) { return answer.found ? answer.value : fallback; }

// Both branches fill 17 columns so that the figures after them line up: a name is padded to 17,
// and "Type A0" is 7 characters followed by 10 spaces.
void print_type_column(uint8_t system_id) {
  if (const char* name = partition_type_name(system_id))
    std::printf("%-17s", name);
  else
    std::printf("Type %02X          ", system_id);
}

void print_overview(const PartitionModel& model, Overview style) {
  const auto& partitions = model.partitions();
  if (partitions.empty()) {
    std::fputs("No partitions in use\n", stdout);
  } else {
    std::fputs("\n   Type              Start   Size    Status\n", stdout);
    std::fputs("--------------------------------------------\n", stdout);
    // The model keeps partitions sorted by start, so the printed number is the list position plus
    // one. choose_partition relies on that same numbering.
    for (size_t i = 0; i < partitions.size(); ++i) {
      const PartitionSlot& p = partitions[i];
      if (style == Overview::numbered)
        std::printf("%d) ", static_cast<int>(i) + 1);
      else
        std::fputs("   ", stdout);
      print_type_column(p.system_id);
      std::printf("%5d   %5d    ", megabytes(p.start), megabytes(p.size));
      std::printf("%s\n", p.boot_indicator == kActiveFlag ? "Active" : "  -   ");
    }
  }
  if (style == Overview::numbered || model.free_blocks().empty()) return;
  std::fputs("\n   Unused Blocks     Start   Size\n", stdout);
  std::fputs("   -------------------------------\n", stdout);
  for (const FreeBlock& block : model.free_blocks())
    std::printf("   Free Space       %5d   %5d\n", megabytes(block.start), megabytes(block.size));
}

// Answers the low eight bits of the hex number typed. A missing or unreadable answer becomes 0,
// which create_dialogue takes as a cancel.
uint8_t ask_system_id(TerminalInput& input) {
  std::fputs("\nYou must specify the system identification value.\n"
             "Common system identification values include:\n"
             "    01 - DOS small FAT filesystem\n"
             "    05 - DOS extended partition\n"
             "    06 - DOS large FAT filesystem\n"
             "    07 - OS/2 HPFS or QNX\n"
             "    82 - Linux\n"
             "    A5 - 386BSD\n"
             "    A7 - KORVANOS\n"
             "However, any hexidecimal value may be used.\n\n",
             stdout);
  std::fputs("Enter the new partition's system identification ", stdout);
  prompt("value, or 0 to cancel: ");
  return static_cast<uint8_t>(answer_or(input.read_hex(), 0) & 0xFF);
}

// The partition's size in sectors, or 0 when the answer cancels.
int64_t ask_partition_size(PartitionModel& model, TerminalInput& input) {
  input.discard_line();
  std::printf("\nThe maximum available size for a new partition\nis %d megabytes.\n",
              megabytes(model.largest_free_block()));
  prompt("Enter the desired size, or 0 to cancel: ");
  const int64_t answer = answer_or(input.read_decimal(), 0);
  input.discard_line();
  // The limit is 2147483647 / 2048 = 1048575 megabytes. That many gives 2147481600 sectors, which
  // still fits a table entry's field; one more would give 2147483648, one past the largest value
  // allowed. Testing before multiplying also keeps the product from overflowing.
  if (answer <= 0 || answer > kMaxSectorField / kSectorsPerMegabyte) return 0;
  return answer * kSectorsPerMegabyte;
}

// Tests the cheap obstacles first, then asks for type and size. Only the call to create_partition
// takes space, so each return before it leaves the model unchanged.
void create_dialogue(PartitionModel& model, TerminalInput& input) {
  // Held entries count towards a full table as well, so this can be true with fewer than four
  // partitions on the list.
  if (model.table_is_full()) {
    std::fputs("This disk already has 4 partitions.  No more are allowed.\n", stdout);
    return pause_seconds(2);
  }
  if (model.free_blocks().empty()) {
    std::fputs("This disk has no available space.\n", stdout);
    return pause_seconds(2);
  }
  clear_screen();
  std::fputs("Create Partition\n-----------------\n1) Create a KORVANOS partition\n"
             "2) Create a non-KORVANOS partition\n",
             stdout);
  prompt("\nEnter 1 or 2: ");
  uint8_t system_id;
  switch (answer_or(input.read_decimal(), -1)) {
    case 1:
      system_id = kKorvanosId;
      break;
    case 2:
      system_id = ask_system_id(input);
      break;
    default:
      return;
  }
  // Tested after both branches because A7 can also be typed as a hex value under choice 2. The
  // search includes kept partitions, so one past the usable sectors also rules out a second.
  if (system_id == kKorvanosId && model.find_partition_by_type(kKorvanosId) != 0) {
    std::fputs("There can be only one KORVANOS partition.\n", stdout);
    return pause_seconds(2);
  }
  // Besides being the cancel answer, id 0 marks an empty table entry, so a partition carrying it
  // would not be seen as one when the table is next loaded.
  if (system_id == 0) return;
  const int64_t size = ask_partition_size(model, input);
  if (size == 0) return;
  // The length actually taken is rounded to cylinders and may differ from the size asked for. Only
  // the sign of the result matters here, since -1 means that no block could hold it.
  const int64_t start = model.create_partition(size, system_id);
  if (start < 0) {
    std::fputs("Unable to allocate such a partition\n", stdout);
    return pause_seconds(2);
  }
  // A new partition starts out inactive. The flag is set here only when no other partition has it,
  // so an earlier choice of active partition stands.
  if (system_id == kKorvanosId && model.active_partition() == 0) model.activate_korvanos();
}

// Shows the numbered overview under a title and answers the chosen
// 0-based position, or -1 for none. A partition past the usable sectors
// is not this program's to change: choosing it is refused.
int choose_partition(PartitionModel& model, TerminalInput& input, const char* title, const char* question) {
  clear_screen();
  print_overview(model, Overview::numbered);
  std::fputs(title, stdout);
  prompt(question);
  const int64_t choice = answer_or(input.read_decimal(), 0);
  // No answer, 0 and numbers past the list all end here as "none", which keeps the index below in
  // range.
  if (choice < 1 || choice > model.partition_count()) return -1;
  if (model.partitions()[choice - 1].kept) {
    std::fputs("That partition lies past the usable sectors and is left as it is.\n", stdout);
    pause_seconds(2);
    return -1;
  }
  return static_cast<int>(choice - 1);
}

void delete_dialogue(PartitionModel& model, TerminalInput& input) {
  if (model.partition_count() == 0) {
    std::fputs("No partitions to delete\n", stdout);
    return pause_seconds(1);
  }
  const int index = choose_partition(model, input, "\nDelete Partition\n-----------------\n",
                                     "Enter partition to delete, or 0 to do nothing: ");
  // Removal goes by start sector rather than position, so the position is translated while the
  // list is still unchanged.
  if (index >= 0) model.remove_partition(model.partitions()[index].start);
}

void activate_dialogue(PartitionModel& model, TerminalInput& input) {
  if (model.partition_count() == 0) {
    std::fputs("No partitions to activate\n", stdout);
    return pause_seconds(1);
  }
  const int index = choose_partition(model, input, "\nActivate Partition\n-------------------\n",
                                     "Enter partition to activate, or 0 to do nothing: ");
  if (index >= 0) model.set_active(index);
}

void show_disk_information(const Disk& disk, TerminalInput& input) {
  clear_screen();
  std::fputs("Partition Table\n----------------\n"
             "  Act  H  S Cyl   Id   H  S Cyl     Begin      Size\n"
             "  ---  -  - ---   --   -  - ---     -----      ----\n",
             stdout);
  // These rows come from the boot sector bytes, not the model, so edits made in the dialogues do
  // not by themselves change them. All four entries are shown, empty and held ones included.
  for (int i = 0; i < kTableEntries; ++i) {
    const PartitionEntry e = read_entry(disk.boot_sector, i);
    // The sector byte carries two fields: the low six bits are the sector, the top two belong to
    // the cylinder. With bytes C1 and FF the sector is 1 and the cylinder is 3FF.
    std::printf("  %2x  %2x %2x %3x   ", e.boot_indicator, e.start_head, e.start_sector & 0x3F,
                full_cylinder(e.start_sector, e.start_cylinder));
    std::printf("%2x  %2x %2x %3x  ", e.system_id, e.end_head, e.end_sector & 0x3F,
                full_cylinder(e.end_sector, e.end_cylinder));
    std::printf("%8x  %8x\n", e.first_sector, e.sector_count);
  }
  const DiskGeometry& g = disk.geometry;
  std::fputs("\n\nDisk Information\n-----------------\n"
             "Disk statistics according to device driver and bios:\n",
             stdout);
  // 64-bit counts: a device may hold more sectors than an int can count.
  std::printf("    device: %" PRId64 " Megabytes, %" PRId64 " sectors\n", sectors_to_megabytes(g.device_sectors),
              g.device_sectors);
  std::printf("    bios:   %" PRId64 " Megabytes, %" PRId64 " sectors\n", sectors_to_megabytes(g.bios_sectors),
              g.bios_sectors);
  std::printf("        cylinders = %d, heads = %d, sectors/track = %d\n", static_cast<int>(g.cylinders),
              static_cast<int>(g.heads), static_cast<int>(g.sectors_per_track));
  prompt("\nPress Return to continue\n");
  // Clears what is left of the line that held the menu choice, so that it cannot answer this
  // prompt in the user's place.
  input.discard_line();
  input.read_char();
}

void print_main_menu(const Disk& disk) {
  std::printf("\nDevice: %s\n", disk.path.c_str());
  print_overview(disk.model, Overview::with_free_space);
  std::fputs("\nSlyce main menu\n----------------\n1) Create a new partition\n2) Delete a partition\n"
             "3) Set the active partition\n4) Show disk information\n"
             "5) Quit without saving changes\n6) Save changes and quit\n\n",
             stdout);
  prompt("Enter 1-6: ");
}

}  // namespace

void run_main_menu(Disk& disk, TerminalInput& input) {
  for (;;) {
    print_main_menu(disk);
    const NumberAnswer answer = input.read_decimal();
    // With nothing more to read no choice can ever come: leave unsaved.
    if (answer.at_end) return;
    // An answer that is not a number becomes -1, which matches no case and is reported as invalid.
    switch (answer_or(answer, -1)) {
      case 1:
        create_dialogue(disk.model, input);
        break;
      case 2:
        delete_dialogue(disk.model, input);
        break;
      case 3:
        activate_dialogue(disk.model, input);
        break;
      case 4:
        show_disk_information(disk, input);
        break;
      case 5:
        return;
      case 6:
        // The check has to precede the write, because the model may lack entries that were held at
        // loading.
        refuse_unsafe_table(disk);
        // Any other outcome falls through to the menu again with the edits still in the model, so
        // the user can retry or quit.
        if (write_table(disk, &input) == WriteOutcome::written) return;
        break;
      default:
        std::fputs("Invalid selection\n", stdout);
        pause_seconds(1);
        break;
    }
    // Drops the rest of the answered line so that leftovers are not read as the next menu choice.
    input.discard_line();
    clear_screen();
  }
}

}  // namespace slyce
