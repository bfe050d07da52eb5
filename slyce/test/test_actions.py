"""Actions change the table and write it back; util-linux must read the
written table exactly as expected."""
import resource
import signal
import unittest

from slyce_support import SMALL, WIDE, SlyceTestCase, boot_sector, entry, read_boot0

THREE = [entry(SMALL, 63, 10017, 0x06, active=True), entry(SMALL, 10080, 20160, 0x05),
         entry(SMALL, 30240, 30240, 0xA7)]
MARK = b"\xEE" * 512
ZERO = bytes(512)


def file_size_limit(limit):
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


class ActionTest(SlyceTestCase):
    def test_dos_plus_korvanos_on_a_blank_disk(self):
        for flags, first_sectors in (([], ZERO), (["-bootsectorOnly"], MARK)):
            with self.subTest(flags=flags):
                disk = self.disk(name="blank%d" % len(flags))
                disk.write_sector(63, MARK)
                disk.write_sector(41328, MARK)
                self.assertEqual(disk.run("/dev/rhd0h", "-dosPlusKorvan", "20", *flags), (0, "", ""))
                # 20 MB rounds down by more than 600 sectors, so a cylinder is added.
                self.assert_table(disk, [(63, 41265, 0x06, False), (41328, 59472, 0xA7, True)])
                sector0 = disk.read_sector(0)
                self.assertEqual(sector0[:446], read_boot0()[:446])
                self.assertEqual(sector0[510:], b"\x55\xAA")
                self.assertEqual(disk.read_sector(63), first_sectors)
                self.assertEqual(disk.read_sector(41328), first_sectors)

    def test_dos_plus_korvanos_with_255_heads(self):
        disk = self.disk(WIDE)
        self.assertEqual(disk.run("/dev/rhd0h", "-DOSPLUSKORVAN", "100"), (0, "", ""))
        self.assert_table(disk, [(63, 208782, 0x06, False), (208845, 1012095, 0xA7, True)])

    def test_failed_creation_is_not_reported(self):
        disk = self.disk()
        self.assertEqual(disk.run("/dev/rhd0h", "-dosPlusKorvan", "1048575"), (0, "", ""))
        self.assert_table(disk, [(63, 100737, 0xA7, True)])

    def test_actions_on_a_partitioned_disk(self):
        dos = (63, 10017, 0x06, False)
        extended = (10080, 20160, 0x05, False)
        cases = [
            (["-setAvailableToKorvan"], [dos, extended, (30240, 70560, 0xA7, True)]),
            (["-setExtAndAvailableToKorvan"], [dos, (10080, 90720, 0xA7, True)]),
            (["-setKorvanActive"], [dos, extended, (30240, 30240, 0xA7, True)]),
            (["-setExtendedToKorvan"], [dos, (10080, 20160, 0xA7, True), (30240, 30240, 0xA7, False)]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                disk = self.disk(sector0=boot_sector(THREE, code=b"CODE"), name=args[0][1:])
                disk.write_sector(30240, MARK)
                self.assertEqual(disk.run("/dev/rhd0h", *args), (0, "", ""))
                self.assert_table(disk, expected)
                self.assertEqual(disk.read_sector(0)[:4], b"CODE", "the disk's boot code was kept")
                # Only partitions created in this run get their first sector cleared.
                self.assertEqual(disk.read_sector(30240), ZERO if args[0] == "-setAvailableToKorvan" else MARK)

    def test_set_extended_without_extended_rewrites_the_same_table(self):
        sector0 = boot_sector([entry(SMALL, 63, 10017, 0x06, active=True), entry(SMALL, 30240, 30240, 0x82)])
        disk = self.disk(sector0=sector0)
        self.assertEqual(disk.run("/dev/rhd0h", "-setExtendedToKorvan"), (0, "", ""))
        self.assertEqual(disk.read_sector(0), sector0)

    def test_overlapping_entries_stop_the_action(self):
        overlapping = entry(SMALL, 20160, 20160, 0x82)
        disk = self.disk(sector0=boot_sector(THREE + [overlapping]))
        before = disk.digest()
        self.assertEqual(disk.run("/dev/rhd0h", "-setKorvanActive"),
                         (1, "", "slyce: partition entry 4 overlaps entry 2; nothing was written\n"))
        self.assertEqual(disk.digest(), before)

    def test_remove_partitioning_zeroes_the_boot_sector(self):
        disk = self.disk(sector0=boot_sector(THREE))
        self.assertEqual(disk.run("/dev/rhd0h", "-removePartitioning"), (0, "", ""))
        self.assertEqual(disk.read_sector(0), ZERO)
        self.assertEqual(disk.run("/dev/rhd0h", "-isDiskPartitioned"), (0, "No\n", ""))
        self.assert_table(disk, [])

    def test_argument_errors_change_nothing(self):
        only_one = "slyce: only one action or inquiry allowed\n"
        megabytes = "slyce: must specify how many megabytes for DOS\n"
        cases = [
            (["/dev/rhd0h", "-freeSpace", "-diskSize"], only_one),
            (["/dev/rhd0h", "-dosPlusKorvan", "5", "-setKorvanActive"], only_one),
            (["/dev/rhd0h", "-dosPlusKorvan"], megabytes),
            (["/dev/rhd0h", "-dosPlusKorvan", "-5"], megabytes),
            (["/dev/rhd0h", "-dosPlusKorvan", "1048576"], megabytes),
            (["/dev/rhd0h", "-dosPlusKorvan", "99999999999999999999999"], megabytes),
            (["/dev/rhd0h", "-dosPlusKorvan", "12abc"], megabytes),
            (["/dev/rhd0h", "-dosPlusKorvan", "-useBoot0"], megabytes),
        ]
        disk = self.disk(sector0=boot_sector(THREE))
        before = disk.digest()
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(disk.run(*args), (255, "", message))
        self.assertEqual(disk.digest(), before)

    def test_failed_writes_end_with_status_255(self):
        # A file-size limit makes the clearing of the new partition's first
        # sector fail, which comes before sector 0 is written; without the
        # clearing, the write of sector 0 itself comes out short.
        for limit, flags in ((256, []), (4096, []), (256, ["-bootsectorOnly"])):
            with self.subTest(limit=limit, flags=flags):
                disk = self.disk(name="limit%d%d" % (limit, len(flags)))
                result = disk.run("/dev/rhd0h", "-setAvailableToKorvan", *flags,
                                  preexec_fn=file_size_limit(limit))
                self.assertEqual(result, (255, "", "slyce: unable to write /dev/rhd0h\n"))
                if not flags:
                    self.assertEqual(disk.read_sector(0), ZERO, "the blank disk got no table")


if __name__ == "__main__":
    unittest.main()
