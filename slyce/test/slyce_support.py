"""Helpers for the black-box tests of the installed slyce: disk images,
sandbox roots, hand-made boot sectors, running the program and reading
tables back with util-linux."""
import hashlib
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

PREFIX = os.environ.get("SLYCE_PREFIX", "")
SLYCE = os.path.join(PREFIX, "bin", "slyce")
SANDBOX = os.path.join(PREFIX, "bin", "slyce-sandbox")
BOOT0 = os.path.join(PREFIX, "share", "slyce", "boot0")

BANNER = "Korvan slyce v1.02a\n"
KMEM_OFFSET = 0x11000
KMEM_SIZE = 9468


class Geometry:
    def __init__(self, cylinders, heads, sectors):
        self.cylinders, self.heads, self.sectors = cylinders, heads, sectors
        self.per_cylinder = heads * sectors
        self.bios_sectors = cylinders * self.per_cylinder

    def chs(self, s):
        cylinder = s // self.per_cylinder
        head = (s % self.per_cylinder) // self.sectors
        sector = ((s % self.sectors) + 1) | ((cylinder >> 2) & 0xC0)
        return head, sector, cylinder & 0xFF


# 100 cylinders of 1008 sectors: a 49 MB disk.
SMALL = Geometry(100, 16, 63)
# The common large-disk translation.
WIDE = Geometry(76, 255, 63)


def entry(geometry, start, size, system_id, active=False):
    """A 16-byte table entry with addresses in the given translation."""
    sh, ss, sc = geometry.chs(start)
    eh, es, ec = geometry.chs(start + size - 1)
    return struct.pack("<8BII", 0x80 if active else 0, sh, ss, sc, system_id, eh, es, ec,
                       start, size)


def boot_sector(entries, signature=True, code=b"\xEB\xFE"):
    sector = bytearray(512)
    sector[:len(code)] = code
    for i, e in enumerate(entries):
        sector[446 + 16 * i:446 + 16 * (i + 1)] = e
    if signature:
        sector[510:512] = b"\x55\xAA"
    return bytes(sector)


def read_boot0():
    with open(BOOT0, "rb") as f:
        return f.read()


class Disk:
    """An image file in a sandbox root made by slyce-sandbox."""

    def __init__(self, folder, geometry, sectors=None, sector0=None):
        self.geometry = geometry
        self.root = os.path.join(folder, "root")
        self.image = os.path.join(folder, "disk.img")
        with open(self.image, "wb") as f:
            f.truncate((sectors if sectors is not None else geometry.bios_sectors) * 512)
            if sector0 is not None:
                f.write(sector0)
        subprocess.run([SANDBOX, self.root, self.image, str(geometry.cylinders),
                        str(geometry.heads), str(geometry.sectors)], check=True)

    def run(self, *args, stdin=b"", env=None, preexec_fn=None):
        environment = dict(os.environ, SLYCE_ROOT=self.root)
        environment.update(env or {})
        p = subprocess.run([SLYCE, *args], input=stdin, capture_output=True, env=environment,
                           timeout=60, preexec_fn=preexec_fn)
        return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")

    def read_sector(self, n):
        with open(self.image, "rb") as f:
            f.seek(n * 512)
            return f.read(512)

    def write_sector(self, n, data):
        with open(self.image, "r+b") as f:
            f.seek(n * 512)
            f.write(data)

    def digest(self):
        h = hashlib.sha256()
        with open(self.image, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        return h.hexdigest()

    def write_kmem(self, words=None, magic=0xA7A7A7A7, scsi_before=0, size=KMEM_SIZE):
        boot = bytearray(KMEM_SIZE)
        struct.pack_into("<II", boot, 164, magic, scsi_before & 0xFFFFFFFF)
        for drive, word in enumerate(words or []):
            struct.pack_into("<I", boot, 316 + 4 * drive, word)
        with open(os.path.join(self.root, "dev", "kmem"), "wb") as f:
            f.seek(KMEM_OFFSET)
            f.write(boot[:size])


def geometry_word(cylinders, heads, sectors):
    return ((cylinders - 1) << 16) | ((heads - 1) << 8) | sectors


def sfdisk_partitions(image):
    """(start, size, type, bootable) for each partition, as sfdisk reads them;
    [] when sfdisk finds no table."""
    p = subprocess.run(["sfdisk", "--dump", image], capture_output=True, text=True)
    if p.returncode != 0:
        return []
    parts = []
    for line in p.stdout.splitlines():
        if " : " not in line:
            continue
        fields = dict(f.strip().split("=", 1) for f in line.split(" : ", 1)[1].split(",")
                      if "=" in f)
        parts.append((int(fields["start"]), int(fields["size"]), int(fields["type"], 16),
                      "bootable" in line))
    return parts


def sfdisk_write(image, script):
    """Lays out image with sfdisk from a script of its input format."""
    subprocess.run(["sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", image],
                   input=script, text=True, check=True, capture_output=True)


def sfdisk_dump(image):
    p = subprocess.run(["sfdisk", "--dump", image], capture_output=True, text=True, check=True)
    return p.stdout


def partx_partitions(image):
    p = subprocess.run(["partx", "--raw", "--noheadings", "-o", "START,SECTORS", image], capture_output=True, text=True)
    return [tuple(int(x) for x in line.split()) for line in p.stdout.splitlines()]


class SlyceTestCase(unittest.TestCase):
    def setUp(self):
        if not os.access(SLYCE, os.X_OK):
            self.fail("no installed slyce at %s (set SLYCE_PREFIX)" % SLYCE)
        self.folder = tempfile.mkdtemp(prefix="slyce-test-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def disk(self, geometry=SMALL, sectors=None, sector0=None, name=None):
        folder = tempfile.mkdtemp(prefix=(name or "disk") + "-", dir=self.folder)
        return Disk(folder, geometry, sectors, sector0)

    def assert_table(self, disk, expected):
        """The table on the image, read by util-linux, is exactly expected:
        a list of (start, size, type, bootable); [] means no table at all."""
        if not expected:
            p = subprocess.run(["sfdisk", "--dump", disk.image], capture_output=True, text=True)
            self.assertNotEqual(p.returncode, 0)
            self.assertIn("does not contain a recognized partition table", p.stderr)
            return
        self.assertEqual(sfdisk_partitions(disk.image), expected)
        self.assertEqual(partx_partitions(disk.image), [(s, n) for s, n, _, _ in expected])
        v = subprocess.run(["sfdisk", "--verify", disk.image], capture_output=True, text=True)
        self.assertEqual(v.returncode, 0, v.stdout + v.stderr)
        self.assertIn("No errors detected", v.stdout)
