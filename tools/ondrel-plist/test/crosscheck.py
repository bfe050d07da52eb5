#!/usr/bin/env python3
"""The library's property-list reader and writer against plist_text.py.

1. Every tree the library's writer produces (random trees from a seeded
   generator) is read by the independent reader into the same tree.
2. Texts made from the grammar, many of them damaged on purpose, and the
   fixture files: the library's reader accepts exactly what the independent
   reader accepts, with the same tree.

Usage: crosscheck.py HELPER (the plist_crosscheck_helper program).
"""
import glob
import json
import os
import random
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plist_text  # noqa: E402

HELPER = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("PLIST_HELPER", "")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
sys.setrecursionlimit(100000)


def helper(*args, stdin=None):
    return subprocess.run([HELPER, *args], input=stdin, capture_output=True, check=True).stdout.decode()


class TextGenerator:
    """Texts of the grammar with random spacing and comments."""

    WORDS = [b"abc", b"a/b", b"12", b"$x.y", b"_", b"::", b"/usr/lib", b"Z9"]
    QUOTED = [b'"a b"', b'""', b'"\\n\\t\\\\"', b'"\\101\\7"', b'"\\U00e9\\U4e00"', b'"\\U41zz"',
              b'"\xe9\xfc"', b'"x\\\xe9"', b'"q\\"q"', b'"\\q"', b'"//"', b'"\\\n"']

    def __init__(self, seed):
        self.r = random.Random(seed)

    def space(self):
        return self.r.choice([b"", b"", b" ", b"\n", b"\t", b" // c\n", b"/* c */", b"/**/", b"\r\n "])

    def string(self):
        return self.r.choice(self.WORDS if self.r.random() < 0.5 else self.QUOTED)

    def data(self):
        pairs = [b"%02x" % self.r.randrange(256) for _ in range(self.r.randrange(5))]
        return b"<" + b"".join(self.space() + p for p in pairs) + self.space() + b">"

    def value(self, depth):
        k = self.r.randrange(4 if depth > 0 else 2)
        if k == 0:
            return self.string()
        if k == 1:
            return self.data()
        if k == 2:
            items = [self.value(depth - 1) for _ in range(self.r.randrange(4))]
            seps = [self.r.choice([b",", b" ", b", "]) for _ in items]
            body = b"".join(self.space() + v + self.space() + s for v, s in zip(items, seps))
            return b"(" + body + self.space() + b")"
        body = b""
        for i in range(self.r.randrange(4)):
            body += self.space() + self.string() + self.space() + b"=" + self.value(depth - 1) + self.space() + b";"
        return b"{" + body + self.space() + b"}"

    def damaged(self, text):
        """The text with a few bytes inserted, removed or replaced."""
        t = bytearray(text)
        for _ in range(self.r.randrange(1, 3)):
            at = self.r.randrange(len(t) + 1)
            op = self.r.randrange(3)
            byte = self.r.choice(b'(){}<>=;,"\\/*\x00 a0f\n\xe9')
            if op == 0:
                t.insert(at, byte)
            elif op == 1 and at < len(t):
                del t[at]
            elif at < len(t):
                t[at] = byte
        return bytes(t)

    def text(self):
        t = self.space() + self.value(3) + self.space()
        return self.damaged(t) if self.r.random() < 0.4 else t


class CrossCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = [int(x) for x in helper("table").split()]

    def test_written_trees_read_back(self):
        lines = helper("trees", "20270101", "400").splitlines()
        self.assertEqual(len(lines), 400)
        for line in lines:
            record = json.loads(line)
            text = bytes.fromhex(record["text"])
            self.assertEqual(plist_text.read(text, self.table), plist_text.from_json(record["tree"]), text)

    def compare(self, texts):
        answers = helper("read", stdin="".join(t.hex() + "\n" for t in texts).encode()).splitlines()
        self.assertEqual(len(answers), len(texts))
        accepted = 0
        for text, answer in zip(texts, answers):
            ours = None if answer == "null" else plist_text.from_json(json.loads(answer))
            theirs = plist_text.read(text, self.table)
            self.assertEqual(ours, theirs, text)
            accepted += theirs is not None
        return accepted

    def test_generated_texts(self):
        generate = TextGenerator(4242)
        texts = [generate.text() for _ in range(4000)]
        accepted = self.compare(texts)
        # Both kinds are well represented.
        self.assertGreater(accepted, 1500)
        self.assertLess(accepted, 3900)

    def test_fixture_files(self):
        files = sorted(glob.glob(os.path.join(FIXTURES, "*.plist")))
        self.assertTrue(files)
        texts = []
        for f in files:
            with open(f, "rb") as handle:
                texts.append(handle.read())
        self.compare(texts)
        for f, t in zip(files, texts):
            expected_bad = os.path.basename(f).startswith("bad-")
            self.assertEqual(plist_text.read(t, self.table) is None, expected_bad, f)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
