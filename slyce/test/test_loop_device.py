"""The editor on a real block device: a loop device over an image this test
makes, always detached afterwards. Skipped where loop devices cannot be had."""
import os
import subprocess
import unittest

from slyce_support import SMALL, SlyceTestCase, sfdisk_partitions


def loop_devices_usable():
    if os.geteuid() != 0:
        return "loop devices need root"
    if not os.path.exists("/dev/loop-control"):
        return "no /dev/loop-control on this machine"
    if subprocess.run(["losetup", "--version"], capture_output=True).returncode != 0:
        return "losetup is not installed"
    return None


REASON = loop_devices_usable()


@unittest.skipIf(REASON is not None, REASON or "")
class LoopDeviceTest(SlyceTestCase):
    def attach(self, image, *options):
        p = subprocess.run(["losetup", "--find", "--show", *options, image], capture_output=True, text=True)
        if p.returncode != 0:
            self.skipTest("cannot attach a loop device: %s" % p.stderr.strip())
        device = p.stdout.strip()
        self.addCleanup(subprocess.run, ["losetup", "--detach", device], capture_output=True)
        return device

    def on_loop_device(self, *options, sectors=None):
        disk = self.disk(sectors=sectors)
        device = self.attach(disk.image, *options)
        link = os.path.join(disk.root, "dev", "rhd0h")
        os.unlink(link)
        os.symlink(device, link)
        return disk, device

    def test_action_on_a_loop_device(self):
        disk, device = self.on_loop_device(sectors=SMALL.bios_sectors + 2048)
        self.assertEqual(disk.run("/dev/rhd0h", "-diskSize", "-useAllSectors"), (0, "50\n", ""))
        self.assertEqual(disk.run("/dev/rhd0h", "-dosPlusKorvan", "20"), (0, "", ""))
        self.assertEqual(sfdisk_partitions(device), [(63, 41265, 0x06, False), (41328, 59472, 0xA7, True)])
        subprocess.run(["losetup", "--detach", device], check=True)
        self.assert_table(disk, [(63, 41265, 0x06, False), (41328, 59472, 0xA7, True)])

    def test_other_block_sizes_are_refused(self):
        disk, _ = self.on_loop_device("--sector-size", "4096")
        self.assertEqual(disk.run("/dev/rhd0h", "-freeSpace"),
                         (255, "", "slyce: DOS partitioning requires 512 byte block size\n"))


if __name__ == "__main__":
    unittest.main()
