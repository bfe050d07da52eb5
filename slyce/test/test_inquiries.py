"""Inquiries answer on standard output and never write the disk."""
import unittest

from slyce_support import SMALL, Geometry, SlyceTestCase, boot_sector, entry

# DOS, extended and KORVANOS partitions on whole cylinders, the rest free.
THREE = [entry(SMALL, 63, 10017, 0x06, active=True), entry(SMALL, 10080, 20160, 0x05),
         entry(SMALL, 30240, 30240, 0xA7)]
FOUR = THREE + [entry(SMALL, 60480, 10080, 0x82)]
OTHER_TRANSLATION = Geometry(100, 255, 63)


class InquiryTest(SlyceTestCase):
    def check_answers(self, sector0, cases, sectors=None):
        disk = self.disk(sector0=sector0, sectors=sectors)
        before = disk.digest()
        for args, answer in cases:
            with self.subTest(args=args):
                self.assertEqual(disk.run("/dev/rhd0h", *args), (0, answer, ""))
        self.assertEqual(disk.digest(), before, "an inquiry changed the disk")

    def test_blank_disk(self):
        self.check_answers(None, [
            (["-isDiskPartitioned"], "No\n"),
            (["-isThereKorvanPartition"], "No\n"),
            (["-isThereExtendedPartition"], "No\n"),
            (["-freeSpace"], "49\n"),
            (["-sizeofExtended"], "0\n"),
            (["-diskSize"], "49\n"),
            (["-diskSize", "-useAllSectors"], "50\n"),
            (["-installSize"], "49\n"),
        ], sectors=SMALL.bios_sectors + 1000)

    def test_partitioned_disk(self):
        self.check_answers(boot_sector(THREE), [
            (["-isDiskPartitioned"], "Yes\n"),
            (["-isThereKorvanPartition"], "Yes\n"),
            (["-isThereExtendedPartition"], "Yes\n"),
            (["-freeSpace"], "20\n"),
            (["-freeWOKorvan"], "34\n"),
            (["-freeWOKorvanorExt"], "44\n"),
            (["-sizeofExtended"], "10\n"),
            (["-installSize"], "15\n"),
            (["-diskSize"], "49\n"),
            # Words are compared in lower case.
            (["-FREESPACE"], "20\n"),
            (["-freespace"], "20\n"),
            (["-useboot0", "-FreeSpace"], "20\n"),
        ])

    def test_four_partitions_leave_no_free_space(self):
        self.check_answers(boot_sector(FOUR), [
            (["-freeSpace"], "0\n"),
            (["-freeWOKorvan"], "15\n"),
        ])

    def test_table_of_another_translation_is_read_from_its_sector_fields(self):
        entries = [entry(OTHER_TRANSLATION, 63, 10017, 0x06), entry(OTHER_TRANSLATION, 30240, 30240, 0xA7)]
        self.check_answers(boot_sector(entries), [
            (["-isDiskPartitioned"], "Yes\n"),
            (["-isThereKorvanPartition"], "Yes\n"),
            (["-installSize"], "15\n"),
            (["-freeSpace"], "20\n"),
        ])

    def test_entries_that_cannot_be_loaded_safely_are_not_counted(self):
        cases = {
            "overlapping": entry(SMALL, 10080, 20160, 0x05),
            "empty": entry(SMALL, 40320, 1008, 0x05)[:12] + b"\0\0\0\0",
            "end past 2^31": entry(SMALL, 40320, 1008, 0x05)[:8] + bytes.fromhex("00ffffff00020000"),
            "start past the disk": entry(SMALL, 40320, 1008, 0x05)[:8] + bytes.fromhex("00000200f0030000"),
            "inside the first track": entry(SMALL, 1, 62, 0x05),
        }
        for name, bad in cases.items():
            with self.subTest(name):
                sector0 = boot_sector([entry(SMALL, 63, 20097, 0xA7), bad])
                disk = self.disk(sector0=sector0, name=name.replace(" ", "_").replace("^", ""))
                self.assertEqual(disk.run("/dev/rhd0h", "-isThereExtendedPartition"), (0, "No\n", ""))
                self.assertEqual(disk.run("/dev/rhd0h", "-isThereKorvanPartition"), (0, "Yes\n", ""))


if __name__ == "__main__":
    unittest.main()
