"""The menus on a pseudo-terminal, typed the way a person types."""
import os
import pty
import select
import time
import unittest

from slyce_support import SLYCE, SlyceTestCase, sfdisk_partitions


class Terminal:
    def __init__(self, args, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(args[0], args, env)
        self.seen = b""

    def wait_for(self, text, timeout=20):
        """Reads the screen until text appears after what was awaited last."""
        deadline = time.monotonic() + timeout
        while text.encode() not in self.seen:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.fd], [], [], remaining)[0]:
                raise AssertionError("timed out waiting for %r; screen ends %r" % (text, self.seen[-300:]))
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError("program ended before %r; screen ends %r" % (text, self.seen[-300:]))
            self.seen += chunk
        self.seen = self.seen[self.seen.index(text.encode()) + len(text):]

    def type(self, keys):
        os.write(self.fd, keys.encode())

    def finish(self):
        try:
            while os.read(self.fd, 4096):
                pass
        except OSError:
            pass
        os.close(self.fd)
        return os.waitpid(self.pid, 0)[1]


class TerminalTest(SlyceTestCase):
    def test_create_two_partitions_and_save(self):
        disk = self.disk()
        term = Terminal([SLYCE, "/dev/rhd0h"], dict(os.environ, SLYCE_ROOT=disk.root))
        term.wait_for("Korvan slyce v1.02a")
        term.wait_for("Enter 1-6: ")
        term.type("1\n")
        term.wait_for("Enter 1 or 2: ")
        term.type("2\n")
        term.wait_for("value, or 0 to cancel: ")
        term.type("0x82\n")
        term.wait_for("is 49 megabytes.")
        term.type("10\n")
        term.wait_for("   Linux                0      10      -   ")
        term.wait_for("Enter 1-6: ")
        term.type("1\n")
        term.wait_for("Enter 1 or 2: ")
        term.type("1\n")
        term.wait_for("is 39 megabytes.")
        term.type("39\n")
        term.wait_for("   KORVANOS            10      39    Active")
        term.wait_for("Enter 1-6: ")
        term.type("4\n")
        term.wait_for("Press Return to continue")
        term.type("\n")
        term.wait_for("Enter 1-6: ")
        term.type("6\n")
        term.wait_for("Really write changes? ")
        term.type("y\n")
        term.wait_for("Saving changes")
        self.assertEqual(term.finish(), 0)
        self.assertEqual(sfdisk_partitions(disk.image),
                         [(63, 20097, 0x82, False), (20160, 79632, 0xA7, True)])

    def test_quit_leaves_the_disk_alone(self):
        disk = self.disk()
        before = disk.digest()
        term = Terminal([SLYCE, "/dev/rhd0h"], dict(os.environ, SLYCE_ROOT=disk.root))
        term.wait_for("Enter 1-6: ")
        term.type("1\n")
        term.wait_for("Enter 1 or 2: ")
        term.type("1\n")
        term.wait_for("Enter the desired size, or 0 to cancel: ")
        term.type("5\n")
        term.wait_for("Enter 1-6: ")
        term.type("5\n")
        self.assertEqual(term.finish(), 0)
        self.assertEqual(disk.digest(), before)


if __name__ == "__main__":
    unittest.main()
