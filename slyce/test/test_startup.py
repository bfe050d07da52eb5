"""Every start-up check: device naming and probing, the disk driver
stand-in, the kernel boot structure, the boot program and the sizes."""
import os
import subprocess
import unittest

from slyce_support import (BANNER, SANDBOX, SMALL, SlyceTestCase, boot_sector, entry, geometry_word,
                           read_boot0)

USAGE = (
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
    "-bootsectorOnly\t\t(modify only the bootsector)\n")
BOGUS = ("slyce: Bogus disk information in BIOS.\n"
         "    You probably need to check your SCSI or IDE card setup to make\n"
         "    sure that the BIOS is enabled.  If the BIOS is disabled,\n"
         "    KORVANOS will be unable to get proper disk information.\n")
GOOD_WORD = geometry_word(100, 16, 63)
TABLE = boot_sector([entry(SMALL, 63, 20097, 0xA7, active=True)], code=b"OWN CODE")


class StartupTest(SlyceTestCase):
    def dev(self, disk, name):
        return os.path.join(disk.root, "dev", name)

    def test_device_names_outside_the_pattern_show_usage(self):
        disk = self.disk()
        for args in (["-freeSpace"], ["/dev/hd0h"], ["/dev/rhd0a"], ["/dev/rwd0h"], ["/dev/rhd0"],
                     ["/dev/rhd0h/../../disk.img", "-freeSpace"], ["/dev/rhd0h", "-bogus"],
                     ["/dev/rhd0h", "-freeSpace", "extra"]):
            with self.subTest(args=args):
                self.assertEqual(disk.run(*args), (255, "", USAGE))

    def test_probing_without_a_device(self):
        disk = self.disk()
        os.unlink(self.dev(disk, "rhd0h"))
        self.assertEqual(disk.run(), (255, "", "slyce: unable to access IDE or SCSI drive\n    (Must be run as root)\n"))
        # Only the SCSI disk is there: it is found, and its BIOS drive is
        # counted after the BIOS disks before the SCSI disks.
        os.symlink(disk.image, self.dev(disk, "rsd0h"))
        disk.write_kmem([0, 0, GOOD_WORD], scsi_before=2)
        rc, out, err = disk.run()
        self.assertEqual((rc, err), (0, ""))
        self.assertTrue(out.startswith(BANNER + "\nDevice: /dev/rsd0h\nNo partitions in use\n"), out)

    def test_start_up_failures(self):
        cases = [
            ("missing device", lambda d: os.unlink(self.dev(d, "rhd0h")), [], "slyce: unable to open /dev/rhd0h\n"),
            ("other unit", None, ["/dev/rhd1h"], "slyce: unable to open /dev/rhd1h\n"),
            ("character device", lambda d: self.relink(d, "/dev/null"), [], "slyce: unable to get disk info\n"),
            ("directory", lambda d: self.relink(d, d.root), [], "slyce: unable to open /dev/rhd0h\n"),
            ("no kmem", lambda d: os.unlink(self.dev(d, "kmem")), [], "slyce: can't get kernel boot structure\n"),
            ("kmem is a pipe", lambda d: self.make_pipe(d, "dev/kmem"), [], "slyce: can't get kernel boot structure\n"),
            ("short kmem", lambda d: d.write_kmem([GOOD_WORD], size=100), [], "slyce: can't get kernel boot structure\n"),
            ("bad magic", lambda d: d.write_kmem([GOOD_WORD], magic=0xA7A7A7A6), [], "slyce: kernbootstruct invalid\n"),
            ("unit 4", lambda d: os.symlink(d.image, self.dev(d, "rhd4h")), ["/dev/rhd4h"], "slyce: no bios info for this device\n"),
            ("unit above 9", lambda d: os.symlink(d.image, self.dev(d, "rhdxh")), ["/dev/rhdxh"], "slyce: no bios info for this device\n"),
            ("unit below 0", lambda d: os.symlink(d.image, self.dev(d, "rhd!h")), ["/dev/rhd!h"], "slyce: no bios info for this device\n"),
            ("scsi past drive 3", lambda d: self.scsi(d, 4), ["/dev/rsd0h"], "slyce: no bios info for this device\n"),
            ("scsi below drive 0", lambda d: self.scsi(d, -1), ["/dev/rsd0h"], "slyce: no bios info for this device\n"),
            ("one head", lambda d: d.write_kmem([geometry_word(100, 1, 63)]), [], BOGUS),
            ("no sectors", lambda d: d.write_kmem([geometry_word(100, 16, 0)]), [], BOGUS),
            ("no boot program", lambda d: os.unlink(os.path.join(d.root, "usr/standalone/i386/boot0")), [],
             "slyce: can't read /usr/standalone/i386/boot0\n"),
            ("boot program is a pipe", lambda d: self.make_pipe(d, "usr/standalone/i386/boot0"), [],
             "slyce: can't read /usr/standalone/i386/boot0\n"),
            ("short boot program", lambda d: open(os.path.join(d.root, "usr/standalone/i386/boot0"), "wb").close(), [],
             "slyce: can't read /usr/standalone/i386/boot0\n"),
            ("bios past the device", lambda d: os.truncate(d.image, 100000 * 512), [],
             "slyce: bios reports more sectors (100800) than device (100000)\n"),
        ]
        for name, prepare, device, message in cases:
            with self.subTest(name):
                disk = self.disk(name=name.replace(" ", "_"))
                if prepare:
                    prepare(disk)
                args = device or ["/dev/rhd0h"]
                self.assertEqual(disk.run(*args, "-freeSpace"), (255, "", message))
                # The banner comes before the device is opened.
                self.assertEqual(disk.run(*args), (255, BANNER, message))

    def relink(self, disk, target):
        os.unlink(self.dev(disk, "rhd0h"))
        os.symlink(target, self.dev(disk, "rhd0h"))

    def make_pipe(self, disk, path):
        os.unlink(os.path.join(disk.root, path))
        os.mkfifo(os.path.join(disk.root, path))

    def scsi(self, disk, before):
        os.symlink(disk.image, self.dev(disk, "rsd0h"))
        disk.write_kmem([GOOD_WORD] * 4, scsi_before=before)

    def test_closed_standard_streams_never_reach_the_disk(self):
        # A closed stream's number would go to the disk when it is opened:
        # answers would be read from it and messages written over sector 0.
        typed_on_disk = b"1\n1\n20\n6\ny\n"
        cases = [
            ("stdin", 0, [], lambda d: None, (0, BANNER + "\nDevice: /dev/rhd0h\nNo partitions in use\n")),
            ("stdout", 1, [], lambda d: None, (0, "")),
            ("stderr", 2, ["-freeSpace"], lambda d: d.write_kmem([GOOD_WORD], magic=0), (255, "")),
        ]
        for name, closed, args, prepare, (status, out_start) in cases:
            with self.subTest(name):
                disk = self.disk(sector0=typed_on_disk, name=name)
                prepare(disk)
                before = disk.digest()
                rc, out, err = disk.run("/dev/rhd0h", *args, stdin=b"5\n" if closed else None,
                                        preexec_fn=lambda: os.close(closed))
                self.assertEqual((rc, err), (status, ""))
                self.assertTrue(out.startswith(out_start), out)
                self.assertNotIn("Create Partition", out)
                self.assertEqual(disk.digest(), before)

    def test_no_file_is_created_by_opening(self):
        disk = self.disk()
        disk.run("/dev/rhd2h", "-freeSpace")
        self.assertFalse(os.path.lexists(self.dev(disk, "rhd2h")))

    def test_matching_table_needs_no_boot_program(self):
        disk = self.disk(sector0=TABLE)
        os.unlink(os.path.join(disk.root, "usr/standalone/i386/boot0"))
        self.assertEqual(disk.run("/dev/rhd0h", "-setKorvanActive"), (0, "", ""))
        self.assertEqual(disk.read_sector(0), TABLE)

    def test_use_boot0_replaces_only_the_boot_code(self):
        disk = self.disk(sector0=TABLE)
        self.assertEqual(disk.run("/dev/rhd0h", "-setKorvanActive", "-useBoot0"), (0, "", ""))
        self.assertEqual(disk.read_sector(0), read_boot0()[:446] + TABLE[446:])
        self.assert_table(disk, [(63, 20097, 0xA7, True)])

    def test_blank_disk_takes_the_whole_boot_program(self):
        disk = self.disk()
        self.assertEqual(disk.run("/dev/rhd0h", "-setKorvanActive"), (0, "", ""))
        self.assertEqual(disk.read_sector(0), read_boot0())

    def test_root_prefix_with_trailing_slash(self):
        disk = self.disk(sector0=TABLE)
        self.assertEqual(disk.run("/dev/rhd0h", "-installSize", env={"SLYCE_ROOT": disk.root + "/"}),
                         (0, "10\n", ""))

    def test_sandbox_refuses_bad_arguments(self):
        image = os.path.join(self.folder, "x.img")
        open(image, "wb").close()
        root = os.path.join(self.folder, "root")
        cases = [
            ([root, image, "100", "16"], "usage: slyce-sandbox DIR IMAGE CYLINDERS HEADS SECTORS\n"),
            ([root, image, "0", "16", "63"], "slyce-sandbox: CYLINDERS must be from 1 to 65536: 0\n"),
            ([root, image, "100", "257", "63"], "slyce-sandbox: HEADS must be from 1 to 256: 257\n"),
            ([root, image, "100", "16", "x"], "slyce-sandbox: SECTORS must be a decimal number: 'x'\n"),
            ([root, image, "\u00b2", "16", "63"], "slyce-sandbox: CYLINDERS must be a decimal number: '\u00b2'\n"),
            ([root, image + ".none", "100", "16", "63"], "slyce-sandbox: no such image: %s.none\n" % image),
        ]
        for args, message in cases:
            with self.subTest(args=args[2:]):
                p = subprocess.run([SANDBOX, *args], capture_output=True, text=True)
                self.assertEqual((p.returncode, p.stdout, p.stderr), (1, "", message))
        self.assertFalse(os.path.exists(root))


if __name__ == "__main__":
    unittest.main()
