"""Tables written by other partitioning tools (sfdisk here): whatever their
alignment, every entry this run does not create or remove keeps its table
entry and its 16 bytes, and a table that cannot be loaded safely is never
written over."""
import fcntl
import os
import select
import struct
import subprocess
import unittest

from slyce_support import (SLYCE, WIDE, SlyceTestCase, read_boot0, sfdisk_dump, sfdisk_partitions,
                           sfdisk_write)

# 600 MiB: 1228800 sectors, of which the BIOS translation 76/255/63 reaches
# 1220940.
DEVICE_SECTORS = 1228800
ALIGNED = "label: dos\nstart=2048, size=409600, type=83\nstart=411648, size=204800, type=7\n"
TRACK_ALIGNED = "label: dos\nstart=63, size=100000, type=83\nstart=100063, size=50000, type=7\n"
# The second partition starts on a cylinder and runs to the device's end,
# past the last BIOS cylinder.
PAST_BIOS = "label: dos\nstart=2048, size=409600, type=83\nstart=1028160, type=%s\n"
# The free gap between the two ends at sector 1000000, inside a cylinder.
GAP_OFF_CYLINDER = "label: dos\nstart=2048, size=409600, type=83\nstart=1000000, size=220940, type=7\n"
MARK = b"\xEE" * 512
ACTIONS = (["-setAvailableToKorvan"], ["-setExtAndAvailableToKorvan"], ["-setExtendedToKorvan"],
           ["-setKorvanActive"])


def entry_bytes(sector0, index):
    return sector0[446 + 16 * index:446 + 16 * (index + 1)]


def patch_entry(disk, index, first_sector=None, sector_count=None):
    sector0 = bytearray(disk.read_sector(0))
    offset = 446 + 16 * index
    first, count = struct.unpack_from("<II", sector0, offset + 8)
    struct.pack_into("<II", sector0, offset + 8, first if first_sector is None else first_sector,
                     count if sector_count is None else sector_count)
    disk.write_sector(0, bytes(sector0))


def changed_bytes(before, after):
    return [i for i in range(512) if before[i] != after[i]]


class ForeignTableTest(SlyceTestCase):
    def sfdisk_disk(self, script, name="disk"):
        disk = self.disk(WIDE, sectors=DEVICE_SECTORS, name=name)
        sfdisk_write(disk.image, script)
        return disk

    def test_inquiries_answer_from_the_entries(self):
        cases = [
            ("aligned", ALIGNED, [(["-isDiskPartitioned"], "Yes\n"), (["-freeSpace"], "295\n"),
                                  (["-installSize"], "0\n"), (["-isThereKorvanPartition"], "No\n")]),
            ("track", TRACK_ALIGNED, [(["-isDiskPartitioned"], "Yes\n"), (["-freeSpace"], "523\n")]),
            # The entry past the BIOS end still takes its sectors.
            ("past_bios", PAST_BIOS % "a7", [(["-freeSpace"], "301\n"), (["-installSize"], "98\n"),
                                             (["-isThereKorvanPartition"], "Yes\n"),
                                             (["-freeWOKorvan"], "301\n")]),
        ]
        for name, script, answers in cases:
            disk = self.sfdisk_disk(script, name)
            before = disk.digest()
            for args, answer in answers:
                with self.subTest(name, args=args):
                    self.assertEqual(disk.run("/dev/rhd0h", *args), (0, answer, ""))
            self.assertEqual(disk.digest(), before)

    def test_new_korvanos_partition_goes_beside_the_others(self):
        cases = [
            ("aligned", ALIGNED, (616448, 604492)),
            ("track", TRACK_ALIGNED, (150063, 1070877)),
            ("past_bios", PAST_BIOS % "83", (411648, 616512)),
            # The gap ends inside a cylinder: the cylinders that fit in it.
            ("gap", GAP_OFF_CYLINDER, (411648, 584382)),
        ]
        for name, script, (start, size) in cases:
            with self.subTest(name):
                disk = self.sfdisk_disk(script, name)
                others = sfdisk_partitions(disk.image)
                disk.write_sector(others[1][0], MARK)
                before = disk.read_sector(0)
                self.assertEqual(disk.run("/dev/rhd0h", "-setAvailableToKorvan"), (0, "", ""))
                self.assertEqual(sfdisk_partitions(disk.image), others + [(start, size, 0xA7, True)])
                after = disk.read_sector(0)
                # Boot code, disk identifier and both entries are untouched.
                self.assertEqual(after[:446 + 32], before[:446 + 32])
                self.assertEqual(disk.read_sector(others[1][0]), MARK)
                self.assertEqual(disk.read_sector(start), bytes(512))

    def test_entries_keep_their_numbers_and_bytes(self):
        image_name = "disk.img"
        script = ("label: dos\n%s2 : start=2048, size=409600, type=83, bootable\n"
                  "%s4 : start=411648, size=204800, type=a7\n" % (image_name, image_name))
        disk = self.sfdisk_disk(script)
        before = disk.read_sector(0)
        dump = sfdisk_dump(disk.image)
        self.assertEqual(disk.run("/dev/rhd0h", "-setKorvanActive"), (0, "", ""))
        # Only the two boot indicators changed.
        self.assertEqual(changed_bytes(before, disk.read_sector(0)), [446 + 16, 446 + 48])
        self.assertEqual(sfdisk_dump(disk.image),
                         dump.replace("type=83, bootable", "type=83").replace("type=a7", "type=a7, bootable"))
        # A new partition takes the first unused entry.
        self.assertEqual(disk.run("/dev/rhd0h", "-setExtAndAvailableToKorvan"), (0, "", ""))
        self.assertEqual(sfdisk_partitions(disk.image), [(411648, 809292, 0xA7, True),
                                                         (2048, 409600, 0x83, False)])
        after = disk.read_sector(0)
        self.assertEqual(entry_bytes(after, 1), entry_bytes(before, 1)[:1].replace(b"\x80", b"\0")
                         + entry_bytes(before, 1)[1:])
        self.assertEqual(entry_bytes(after, 2), bytes(16))
        self.assertEqual(entry_bytes(after, 3), bytes(16), "the removed entry is cleared")

    def test_boot_program_keeps_the_disk_identifier(self):
        disk = self.sfdisk_disk(ALIGNED)
        before = disk.read_sector(0)
        self.assertNotEqual(before[440:444], bytes(4))
        self.assertEqual(disk.run("/dev/rhd0h", "-setKorvanActive", "-useBoot0"), (0, "", ""))
        after, boot0 = disk.read_sector(0), read_boot0()
        self.assertEqual(after[:440], boot0[:440])
        self.assertEqual(after[440:444], before[440:444])
        self.assertEqual(after[444:446], boot0[444:446])
        self.assertEqual(after[446:], before[446:])
        # An empty table takes the whole boot program, identifier aside.
        empty = self.sfdisk_disk("label: dos\n", "empty")
        before = empty.read_sector(0)
        self.assertEqual(empty.run("/dev/rhd0h", "-setAvailableToKorvan"), (0, "", ""))
        after = empty.read_sector(0)
        self.assertEqual(after[:440] + after[444:446], boot0[:440] + boot0[444:446])
        self.assertEqual(after[440:444], before[440:444])
        self.assertEqual(sfdisk_partitions(empty.image), [(63, 1220877, 0xA7, True)])

    def test_entry_past_the_usable_sectors_is_left_alone(self):
        disk = self.sfdisk_disk(PAST_BIOS % "a7")
        before = disk.read_sector(0)
        self.assertEqual(disk.run("/dev/rhd0h", "-setKorvanActive"), (0, "", ""))
        self.assertEqual(disk.read_sector(0), before)
        self.assertEqual(disk.run("/dev/rhd0h", "-setAvailableToKorvan"), (0, "", ""))
        self.assertEqual(sfdisk_partitions(disk.image)[:2], [(2048, 409600, 0x83, False),
                                                             (1028160, 200640, 0xA7, False)])
        self.assertEqual(entry_bytes(disk.read_sector(0), 1), entry_bytes(before, 1))
        # The menus show it but will not change it.
        rc, out, err = disk.run("/dev/rhd0h", stdin=b"2\n3\n3\n3\n6\ny\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out.count("That partition lies past the usable sectors and is left as it is.\n"), 2)
        self.assertEqual(entry_bytes(disk.read_sector(0), 1), entry_bytes(before, 1))

    def test_use_all_sectors_loads_an_entry_that_ends_on_the_last_sector(self):
        disk = self.sfdisk_disk(PAST_BIOS.replace("type=83", "type=83, bootable", 1) % "a7")
        before = disk.read_sector(0)
        self.assertEqual(disk.run("/dev/rhd0h", "-setKorvanActive", "-useAllSectors"), (0, "", ""))
        self.assertEqual(changed_bytes(before, disk.read_sector(0)), [446, 446 + 16])
        self.assertEqual(sfdisk_partitions(disk.image), [(2048, 409600, 0x83, False),
                                                         (1028160, 200640, 0xA7, True)])


class UnsafeTableTest(SlyceTestCase):
    def unsafe_disks(self):
        """(name, disk, message) for each kind of table that cannot be
        loaded safely."""
        def patched(name, **change):
            disk = self.disk(WIDE, sectors=DEVICE_SECTORS, name=name)
            sfdisk_write(disk.image, ALIGNED)
            patch_entry(disk, **change)
            return disk
        gpt = self.disk(WIDE, sectors=DEVICE_SECTORS, name="gpt")
        sfdisk_write(gpt.image, "label: gpt\nsize=100M\n")
        return [
            ("gpt", gpt, "partition entry 1 is a GPT protective entry"),
            ("overlap", patched("overlap", index=1, first_sector=400000), "partition entry 2 overlaps entry 1"),
            ("first track", patched("track", index=0, first_sector=32), "partition entry 1 lies in the first track"),
            ("past the device", patched("end", index=1, sector_count=DEVICE_SECTORS),
             "partition entry 2 runs past the end of the device"),
        ]

    def test_actions_and_saving_refuse_and_write_nothing(self):
        for name, disk, problem in self.unsafe_disks():
            message = "slyce: %s; nothing was written\n" % problem
            before = disk.digest()
            for args in ACTIONS:
                with self.subTest(name, args=args):
                    self.assertEqual(disk.run("/dev/rhd0h", *args), (1, "", message))
            with self.subTest(name, args="menu"):
                rc, out, err = disk.run("/dev/rhd0h", stdin=b"1\n1\n10\n6\ny\n")
                self.assertEqual((rc, err), (1, message))
                self.assertNotIn("Really write changes?", out)
            self.assertEqual(disk.digest(), before)
            with self.subTest(name, args="inquiries"):
                self.assertEqual(disk.run("/dev/rhd0h", "-isDiskPartitioned"), (0, "Yes\n", ""))
                self.assertEqual(disk.run("/dev/rhd0h", "-isThereKorvanPartition"), (0, "No\n", ""))
                if name == "gpt":
                    self.assertEqual(disk.run("/dev/rhd0h", "-freeSpace"), (0, "0\n", ""))

    def test_removing_every_partition_is_still_allowed(self):
        for name, disk, _ in self.unsafe_disks():
            with self.subTest(name):
                self.assertEqual(disk.run("/dev/rhd0h", "-dosPlusKorvan", "100"), (0, "", ""))
                self.assertEqual(sfdisk_partitions(disk.image), [(63, 208782, 0x06, False),
                                                                 (208845, 1012095, 0xA7, True)])
                self.assertEqual(disk.run("/dev/rhd0h", "-removePartitioning"), (0, "", ""))
                self.assertEqual(disk.read_sector(0), bytes(512))


class SharedDiskTest(SlyceTestCase):
    def test_a_locked_device_is_not_written(self):
        disk = self.disk(WIDE, sectors=DEVICE_SECTORS)
        sfdisk_write(disk.image, ALIGNED)
        before = disk.digest()
        with open(disk.image, "rb") as holder:
            fcntl.flock(holder, fcntl.LOCK_EX)
            busy = (255, "", "slyce: /dev/rhd0h is in use by another program\n")
            self.assertEqual(disk.run("/dev/rhd0h", "-setAvailableToKorvan"), busy)
            self.assertEqual(disk.run("/dev/rhd0h", stdin=b"6\ny\n")[::2], busy[::2])
            self.assertEqual(disk.run("/dev/rhd0h", "-freeSpace"), (0, "295\n", ""))
        self.assertEqual(disk.digest(), before)

    def test_a_table_changed_while_the_menu_is_open_is_not_overwritten(self):
        disk = self.disk(WIDE, sectors=DEVICE_SECTORS)
        sfdisk_write(disk.image, ALIGNED)
        menu = subprocess.Popen([SLYCE, "/dev/rhd0h"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=dict(os.environ, SLYCE_ROOT=disk.root))
        self.addCleanup(menu.kill)
        shown = b""
        while b"Enter 1-6: " not in shown:
            ready, _, _ = select.select([menu.stdout], [], [], 30)
            self.assertTrue(ready, "the menu did not come up")
            shown += os.read(menu.stdout.fileno(), 4096)
        # Another tool that takes no lock adds a partition meanwhile.
        subprocess.run(["sfdisk", "--quiet", "--lock=no", "--append", "--no-reread", "--no-tell-kernel",
                        disk.image], input="start=616448, size=102400, type=83\n", text=True, check=True,
                       timeout=60)
        dump = sfdisk_dump(disk.image)
        _, err = menu.communicate(b"1\n1\n100\n6\ny\n", timeout=60)
        self.assertEqual(menu.returncode, 1)
        self.assertEqual(err, b"slyce: the boot sector of /dev/rhd0h changed while slyce ran; nothing was written\n")
        self.assertEqual(sfdisk_dump(disk.image), dump)

    def test_failed_clearing_leaves_the_old_table(self):
        import resource
        import signal

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        disk = self.disk(WIDE, sectors=DEVICE_SECTORS)
        sfdisk_write(disk.image, ALIGNED)
        before = disk.digest()
        self.assertEqual(disk.run("/dev/rhd0h", "-setAvailableToKorvan", preexec_fn=limit_file_size),
                         (255, "", "slyce: unable to write /dev/rhd0h\n"))
        self.assertEqual(disk.digest(), before)

    def test_inquiries_need_only_read_access(self):
        disk = self.disk(WIDE, sectors=DEVICE_SECTORS)
        sfdisk_write(disk.image, ALIGNED)
        for path in (disk.image, os.path.join(disk.root, "dev", "kmem"),
                     os.path.join(disk.root, "usr", "standalone", "i386", "boot0")):
            os.chmod(path, 0o444)
        for folder, _, _ in os.walk(self.folder):
            os.chmod(folder, 0o755)

        def as_nobody():
            if os.geteuid() == 0:
                os.setgid(65534)
                os.setuid(65534)
        self.assertEqual(disk.run("/dev/rhd0h", "-freeSpace", preexec_fn=as_nobody), (0, "295\n", ""))
        self.assertEqual(disk.run("/dev/rhd0h", "-setKorvanActive", preexec_fn=as_nobody),
                         (255, "", "slyce: unable to open /dev/rhd0h\n"))


if __name__ == "__main__":
    unittest.main()
