#!/usr/bin/env python3
"""Black-box tests of the installed ondrel-plist program: exact output,
standard error and exit statuses on the fixture files."""
import os
import subprocess
import tempfile
import unittest

BIN = os.environ.get("ONDREL_PLIST_BIN", "ondrel-plist")
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
EXPECTED = os.path.join(HERE, "expected")
USAGE = (b"usage: ondrel-plist check FILE... | print FILE | serialize FILE OUT | deserialize FILE OUT"
         b" | strings FILE\n")


def run(*args, stdin=b""):
    p = subprocess.run([BIN, *args], input=stdin, capture_output=True, cwd=FIXTURES, timeout=120)
    return p.returncode, p.stdout, p.stderr


def expected(name):
    with open(os.path.join(EXPECTED, name), "rb") as f:
        return f.read()


GOOD = ["icons.plist", "nested.plist", "no-commas.plist", "preferences.plist", "strings-like.plist"]
BAD = [
    ("bad-array-key.plist", "line 1, position 2: unexpected character"),
    ("bad-double-comma.plist", "line 1, position 5: unexpected character"),
    ("bad-minus.plist", "line 1, position 5: text after the property list"),
    ("bad-odd-data.plist", "line 1, position 5: hexadecimal digits of data must come in pairs"),
    ("bad-open-quote.plist", "line 1, position 4: unterminated quoted string"),
    ("bad-trailing.plist", "line 1, position 4: text after the property list"),
    ("bad-unterminated.plist", "line 1, position 15: unexpected end of text"),
    ("bad-zero-after-bracket.plist", "line 1, position 3: unexpected zero byte"),
]


class Check(unittest.TestCase):
    def test_good_files(self):
        self.assertEqual(run("check", *GOOD), (0, b"", b""))

    def test_bad_files_one_line_each(self):
        names = [GOOD[0]] + [b for b, _ in BAD] + [GOOD[1]]
        status, out, err = run("check", *names)
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err.decode(), "".join("%s: %s\n" % b for b in BAD))

    def test_positions_on_later_lines(self):
        status, _, err = run("check", "-", stdin=b"{\n  a = b;\n  c = (d e,,);\n}\n")
        self.assertEqual((status, err), (1, b"(standard input): line 3, position 12: unexpected character\n"))

    def test_unreadable_file(self):
        status, _, err = run("check", "no-such-file.plist")
        self.assertEqual((status, err), (1, b"no-such-file.plist: No such file or directory\n"))

    def test_bad_arguments(self):
        for args in [(), ("check",), ("print",), ("print", "a", "b"), ("frobnicate", "x"), ("check", "--help"),
                     ("serialize", "x"), ("deserialize", "a", "b", "c"), ("strings",)]:
            self.assertEqual(run(*args), (2, b"", USAGE), args)


class Print(unittest.TestCase):
    def test_fixtures(self):
        for name in GOOD:
            status, out, err = run("print", name)
            self.assertEqual((status, err), (0, b""), name)
            self.assertEqual(out, expected(name + ".txt"), name)
            self.assertTrue(out.endswith(b"\n") and not out.endswith(b"\n\n"), name)
            # What print writes reads back to the same text.
            self.assertEqual(run("print", "-", stdin=out), (0, out, b""), name)

    def test_standard_input_and_top_level_strings(self):
        self.assertEqual(run("print", "-", stdin=b'{b = 1; a = (x, "y z");}'),
                         (0, b'{a = (x, "y z"); b = 1; }\n', b""))
        self.assertEqual(run("print", "-", stdin=b'"a b"'), (0, b'"a b"\n', b""))
        self.assertEqual(run("print", "-", stdin=b'"//x"'), (0, b'"//x"\n', b""))
        self.assertEqual(run("print", "-", stdin=b"<0f ab>"), (0, b"<0fab>\n", b""))

    def test_bad_file(self):
        self.assertEqual(run("print", "bad-trailing.plist"),
                         (1, b"", b"bad-trailing.plist: line 1, position 4: text after the property list\n"))


class Serialized(unittest.TestCase):
    def test_round_trip_through_files(self):
        with tempfile.TemporaryDirectory() as d:
            for name in GOOD:
                binary = os.path.join(d, name + ".bin")
                back = os.path.join(d, name + ".txt")
                self.assertEqual(run("serialize", name, binary), (0, b"", b""), name)
                with open(binary, "rb") as f:
                    data = f.read()
                self.assertEqual(data[:4], b"\0\0\0\0", name)
                self.assertEqual(len(data) % 4, 0, name)
                self.assertEqual(run("deserialize", binary, back), (0, b"", b""), name)
                with open(back, "rb") as f:
                    self.assertEqual(f.read(), expected(name + ".txt"), name)
                self.assertEqual(os.listdir(d).count(name + ".txt"), 1)

    def test_standard_streams(self):
        status, data, err = run("serialize", "-", "-", stdin=b"(abc)")
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(data, bytes.fromhex("00000000 02000000 01000000 10000000"
                                             "00000000 05000000 03000000 61626300"))
        self.assertEqual(run("deserialize", "-", "-", stdin=data), (0, b"(abc)\n", b""))

    def test_damaged_serialized_input(self):
        cases = [
            (bytes.fromhex("01000000 05000000 00000000"), b"*** serialized version = 1"),
            (bytes.fromhex("00000000 02000000 00000040"), b"out of range"),
            (bytes.fromhex("00000000 05000000 ff000000 6162"), b"out of range"),
            (bytes.fromhex("00000000 00000000"), b"no property list (a nil element)"),
            (b"", b"outside range"),
        ]
        for data, message in cases:
            status, out, err = run("deserialize", "-", "-", stdin=data)
            self.assertEqual((status, out), (1, b""), data)
            # The library may log first; the program's own line comes last.
            last = err.splitlines()[-1]
            self.assertTrue(last.startswith(b"(standard input): "), err)
            self.assertIn(message, last)

    def test_unwritable_output(self):
        status, _, err = run("serialize", "nested.plist", "/nonexistent-dir/x.bin")
        self.assertEqual((status, err), (1, b"ondrel-plist: /nonexistent-dir/x.bin: cannot write\n"))


class Strings(unittest.TestCase):
    def test_strings_file(self):
        self.assertEqual(run("strings", "strings/Localizable.strings"),
                         (0, expected("Localizable.strings.txt"), b""))

    def test_standard_input(self):
        self.assertEqual(run("strings", "-", stdin=b"a = b; c;"), (0, b"{a = b; c = c; }\n", b""))
        self.assertEqual(run("strings", "-", stdin=b""), (0, b"{}\n", b""))

    def test_parse_error(self):
        status, out, err = run("strings", "strings/bad.strings")
        self.assertEqual((status, out), (1, b""))
        lines = [line.split(b"] ", 1)[-1] for line in err.splitlines()]
        self.assertEqual(lines, [b"*** Parse error line 2 for units: (Object, Array);", b") expected",
                                 b"Next token is 'e'", b"strings/bad.strings: ) expected"])


if __name__ == "__main__":
    unittest.main()
