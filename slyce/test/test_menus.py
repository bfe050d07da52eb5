"""The interactive menus driven through standard input: exact screens, the
bytes left on the disk, and util-linux reading what was saved."""
import unittest

from slyce_support import BANNER, SMALL, SlyceTestCase, boot_sector, entry

THREE = [entry(SMALL, 63, 10017, 0x06, active=True), entry(SMALL, 10080, 20160, 0x05),
         entry(SMALL, 30240, 30240, 0xA7)]
CLEAR = "\n" * 20
MENU = ("\nSlyce main menu\n----------------\n1) Create a new partition\n2) Delete a partition\n"
        "3) Set the active partition\n4) Show disk information\n"
        "5) Quit without saving changes\n6) Save changes and quit\n\nEnter 1-6: ")
HEADER = "\n   Type              Start   Size    Status\n--------------------------------------------\n"
CREATE = ("Create Partition\n-----------------\n1) Create a KORVANOS partition\n"
          "2) Create a non-KORVANOS partition\n\nEnter 1 or 2: ")
ASK_ID = ("\nYou must specify the system identification value.\n"
          "Common system identification values include:\n"
          "    01 - DOS small FAT filesystem\n    05 - DOS extended partition\n"
          "    06 - DOS large FAT filesystem\n    07 - OS/2 HPFS or QNX\n    82 - Linux\n"
          "    A5 - 386BSD\n    A7 - KORVANOS\nHowever, any hexidecimal value may be used.\n\n"
          "Enter the new partition's system identification value, or 0 to cancel: ")
CONFIRM = "Really write changes? "


def row(name, start, size, active=False):
    return "%-17s%5d   %5d    %s\n" % (name, start, size, "Active" if active else "  -   ")


def screen(rows, free=()):
    """The main menu screen: overview with its free blocks, then the menu."""
    text = "\nDevice: /dev/rhd0h\n"
    text += HEADER + "".join("   " + r for r in rows) if rows else "No partitions in use\n"
    if free:
        text += "\n   Unused Blocks     Start   Size\n   -------------------------------\n"
        text += "".join("   Free Space       %5d   %5d\n" % block for block in free)
    return text + MENU


def numbered(rows):
    return HEADER + "".join("%d) %s" % (i + 1, r) for i, r in enumerate(rows))


def ask_size(megabytes):
    return ("\nThe maximum available size for a new partition\nis %d megabytes.\n"
            "Enter the desired size, or 0 to cancel: " % megabytes)


def delete_screen(rows):
    return (CLEAR + numbered(rows) + "\nDelete Partition\n-----------------\n"
            "Enter partition to delete, or 0 to do nothing: ")


def activate_screen(rows):
    return (CLEAR + numbered(rows) + "\nActivate Partition\n-------------------\n"
            "Enter partition to activate, or 0 to do nothing: ")


BLANK = screen([], [(0, 49)])
KORVANOS_20 = screen([row("KORVANOS", 0, 20, True)], [(20, 29)])
DOS, EXT, KOR = row("DOS, 16 bit FAT", 0, 5, True), row("Extended DOS", 5, 10), row("KORVANOS", 15, 15)
THREE_SCREEN = screen([DOS, EXT, KOR], [(30, 20)])


class MenuTest(SlyceTestCase):
    def session(self, keys, expected_out, sector0=None, saved=None):
        """Runs the menu on keys; checks the output and, when saved is a
        table, what util-linux reads, else that the disk is untouched."""
        disk = self.disk(sector0=sector0)
        before = disk.digest()
        rc, out, err = disk.run("/dev/rhd0h", stdin=keys.encode())
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, expected_out)
        if saved is None:
            self.assertEqual(disk.digest(), before, "the disk was written")
        else:
            self.assert_table(disk, saved)
        return disk

    def test_end_of_input_quits_without_saving(self):
        self.session("", BANNER + BLANK)
        self.session("5\n", BANNER + BLANK)

    def test_create_korvanos_and_save(self):
        disk = self.session("1\n1\n20\n6\ny\n",
                            BANNER + BLANK + CLEAR + CREATE + ask_size(49) + CLEAR + KORVANOS_20
                            + CONFIRM + "Saving changes\n",
                            saved=[(63, 41265, 0xA7, True)])
        self.assertEqual(disk.read_sector(63), bytes(512))

    def test_end_of_input_at_the_confirmation_declines(self):
        self.session("1\n1\n20\n6\n",
                     BANNER + BLANK + CLEAR + CREATE + ask_size(49) + CLEAR + KORVANOS_20 + CONFIRM
                     + CLEAR + KORVANOS_20)

    def test_system_id_zero_cancels_without_asking_for_a_size(self):
        self.session("1\n2\n0\n5\n", BANNER + BLANK + CLEAR + CREATE + ASK_ID + CLEAR + BLANK)

    def test_sizes_that_cancel(self):
        keys = "".join("1\n1\n%s\n" % size for size in ("0", "-5", "1048576", "abc"))
        cancelled = CLEAR + CREATE + ask_size(49) + CLEAR + BLANK
        self.session(keys + "5\n", BANNER + BLANK + cancelled * 4)

    def test_other_type_activate_and_decline(self):
        other = row("Type 3C", 0, 10)
        rows_after = [row("Type 3C", 0, 10, True)]
        free = [(10, 39)]
        self.session("1\n2\n3c\n10\n3\n1\n6\nn\n",
                     BANNER + BLANK + CLEAR + CREATE + ASK_ID + ask_size(49) + CLEAR
                     + screen([other], free) + activate_screen([other]) + CLEAR
                     + screen(rows_after, free) + CONFIRM + CLEAR + screen(rows_after, free))

    def test_delete_middle_then_first_merges_free_space(self):
        after_middle = screen([DOS, KOR], [(5, 10), (30, 20)])
        after_first = screen([KOR], [(0, 15), (30, 20)])
        self.session("2\n2\n2\n1\n6\nY\n",
                     BANNER + THREE_SCREEN + delete_screen([DOS, EXT, KOR]) + CLEAR + after_middle
                     + delete_screen([DOS, KOR]) + CLEAR + after_first + CONFIRM + "Saving changes\n",
                     sector0=boot_sector(THREE), saved=[(30240, 30240, 0xA7, False)])

    def test_out_of_range_choices_do_nothing(self):
        self.session("2\n4\n3\n-1\n2\n0\n5\n",
                     BANNER + THREE_SCREEN + delete_screen([DOS, EXT, KOR]) + CLEAR + THREE_SCREEN
                     + activate_screen([DOS, EXT, KOR]) + CLEAR + THREE_SCREEN
                     + delete_screen([DOS, EXT, KOR]) + CLEAR + THREE_SCREEN,
                     sector0=boot_sector(THREE))

    def test_show_disk_information(self):
        table = ("  80   1  1   0    6   f 3f   9        3f      2721\n"
                 "   0   0  1   a    5   f 3f  1d      2760      4ec0\n"
                 "   0   0  1  1e   a7   f 3f  3b      7620      7620\n"
                 "   0   0  0   0    0   0  0   0         0         0\n")
        info = (CLEAR + "Partition Table\n----------------\n"
                "  Act  H  S Cyl   Id   H  S Cyl     Begin      Size\n"
                "  ---  -  - ---   --   -  - ---     -----      ----\n" + table
                + "\n\nDisk Information\n-----------------\n"
                "Disk statistics according to device driver and bios:\n"
                "    device: 49 Megabytes, 100800 sectors\n"
                "    bios:   49 Megabytes, 100800 sectors\n"
                "        cylinders = 100, heads = 16, sectors/track = 63\n"
                "\nPress Return to continue\n")
        self.session("4\n\n5\n", BANNER + THREE_SCREEN + info + CLEAR + THREE_SCREEN,
                     sector0=boot_sector(THREE))

    def test_discarding_keeps_answers_already_written(self):
        # The rest of a typed line is dropped, never the lines after it.
        info_then_create = "4 and more words\n\n1\n1 x\n20 mb\n6 now\ny\n"
        disk = self.disk()
        rc, out, err = disk.run("/dev/rhd0h", stdin=info_then_create.encode())
        self.assertEqual((rc, err), (0, ""))
        self.assertTrue(out.endswith(KORVANOS_20 + CONFIRM + "Saving changes\n"), out[-600:])
        self.assert_table(disk, [(63, 41265, 0xA7, True)])


class MenuMessageTest(SlyceTestCase):
    """Refusals that are shown with a wait of one or two seconds."""

    def run_menu(self, keys, sector0=None):
        disk = self.disk(sector0=sector0)
        rc, out, err = disk.run("/dev/rhd0h", stdin=keys.encode())
        self.assertEqual((rc, err), (0, ""))
        return out

    def test_refusals(self):
        four = THREE[:2] + [entry(SMALL, 30240, 10080, 0xA7), entry(SMALL, 40320, 10080, 0x82)]
        full = [entry(SMALL, 63, 100737, 0x82)]
        cases = [
            ("abc\n", None, BLANK + "Invalid selection\n" + CLEAR + BLANK),
            ("7\n", None, BLANK + "Invalid selection\n" + CLEAR + BLANK),
            ("2\n", None, BLANK + "No partitions to delete\n" + CLEAR + BLANK),
            ("3\n", None, BLANK + "No partitions to activate\n" + CLEAR + BLANK),
            ("1\n1\n60\n", None, BLANK + CLEAR + CREATE + ask_size(49)
             + "Unable to allocate such a partition\n" + CLEAR + BLANK),
            ("1\n1\n", boot_sector(THREE), THREE_SCREEN + CLEAR + CREATE
             + "There can be only one KORVANOS partition.\n" + CLEAR + THREE_SCREEN),
            ("1\n2\na7\n", boot_sector(THREE), THREE_SCREEN + CLEAR + CREATE + ASK_ID
             + "There can be only one KORVANOS partition.\n" + CLEAR + THREE_SCREEN),
        ]
        for keys, sector0, expected in cases:
            with self.subTest(keys=keys):
                self.assertEqual(self.run_menu(keys, sector0), BANNER + expected)
        rows = [DOS, EXT, row("KORVANOS", 15, 5), row("Linux", 20, 5)]
        out = self.run_menu("1\n", boot_sector(four))
        self.assertEqual(out, BANNER + screen(rows, [(25, 25)])
                         + "This disk already has 4 partitions.  No more are allowed.\n"
                         + CLEAR + screen(rows, [(25, 25)]))
        linux = screen([row("Linux", 0, 49)])
        self.assertEqual(self.run_menu("1\n", boot_sector(full)),
                         BANNER + linux + "This disk has no available space.\n" + CLEAR + linux)


if __name__ == "__main__":
    unittest.main()
