"""A sparse image larger than 4 GiB: offsets past 2^32 bytes and cylinders
past 1023 in the table's addresses."""
import struct
import unittest

from slyce_support import Geometry, SlyceTestCase

# 16000 cylinders of 1008 sectors: 16128000 sectors, about 7.7 GiB.
BIG = Geometry(16000, 16, 63)
MARK = b"\xEE" * 512


class LargeImageTest(SlyceTestCase):
    def test_partitions_beyond_4_gib(self):
        disk = self.disk(BIG)
        self.assertEqual(disk.run("/dev/rhd0h", "-diskSize"), (0, "7875\n", ""))
        disk.write_sector(10240372, MARK)
        self.assertEqual(disk.run("/dev/rhd0h", "-dosPlusKorvan", "5000"), (0, "", ""))
        # 63 + 10240000 rounds down 799 sectors short, so a cylinder is added.
        self.assert_table(disk, [(63, 10240209, 0x06, False), (10240272, 5887728, 0xA7, True)])
        self.assertEqual(disk.read_sector(10240272), bytes(512), "first sector past 4 GiB cleared")
        self.assertEqual(disk.read_sector(10240372), MARK)
        # Cylinder 10159 keeps its low ten bits in the address bytes.
        head, sector, cylinder = struct.unpack_from("<3B", disk.read_sector(0), 446 + 16 + 1)
        self.assertEqual((head, sector & 0x3F, ((sector & 0xC0) << 2) | cylinder), (0, 1, 10159 % 1024))
        self.assertEqual(disk.run("/dev/rhd0h", "-installSize"), (0, "2875\n", ""))

    def test_use_all_sectors_stops_at_the_largest_entry_size(self):
        # A 2 TiB image has 2^32 sectors, more than a table entry can hold.
        disk = self.disk(BIG, sectors=1 << 32)
        self.assertEqual(disk.run("/dev/rhd0h", "-diskSize", "-useAllSectors"), (0, "1048576\n", ""))
        self.assertEqual(disk.run("/dev/rhd0h", "-setAvailableToKorvan", "-useAllSectors"), (0, "", ""))
        last_cylinder = 2147483647 // 1008 * 1008
        self.assert_table(disk, [(63, last_cylinder - 63, 0xA7, True)])
        rc, out, err = disk.run("/dev/rhd0h", stdin=b"4\n\n5\n")
        self.assertIn("    device: 2097152 Megabytes, 4294967296 sectors\n", out)


if __name__ == "__main__":
    unittest.main()
