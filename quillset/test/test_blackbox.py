#!/usr/bin/env python3
"""Black-box tests of the installed quillset program.

Runs the staged install on small fixtures and compares exact output (only the
%%For: and %%CreationDate: lines are masked, and the prologue is compared with
the installed quillset.pro), exit statuses and standard error. Every
PostScript file produced is rendered by Ghostscript: one image per %%Page:,
the text comes back, and the operand stack is empty at the end.

QUILLSET_REGEN=1 rewrites the expected files instead of comparing them.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("QUILLSET_BIN", "")
TEST_DIR = os.environ.get("QUILLSET_TEST_DIR", os.path.dirname(os.path.abspath(__file__)))
EXPECTED = os.path.join(TEST_DIR, "expected")
REGEN = os.environ.get("QUILLSET_REGEN") == "1"
PROLOGUE = os.path.join(os.path.dirname(os.path.dirname(BIN)), "share", "quillset", "quillset.pro")
HP_PPD = "/usr/share/ppd/hp-ppd/HP/HP_LaserJet_5.ppd"
MTIME = 1700000000  # Tue Nov 14 22:13:20 2023 UTC: the date in plain headers
STACK_CHECK = b"count 0 eq { (STACK-EMPTY) } { (STACK-DIRTY) } ifelse print flush\n"

WARN = ("quillset: warning: couldn't open ppd file for printer Local_Printer.\n"
        "Using built-in defaults.\n")
USAGE = ("Usage: quillset [-Pprinter][-Cclass][-Jjob][-m][-#copies] "
         "[-c][-G][-g][-B][-l][-Llines][-o][-q][-r][-R][-X]"
         "[-ffont][-Fheaderfont][-bheader][-pfile][-ssize]"
         "[-Sfeature=value][-Ttabsize][-h][-1][-2][-vcols]\n")


def numbered(n, prefix="line"):
    return "".join("%s %d\n" % (prefix, i) for i in range(1, n + 1)).encode()


class Sandbox:
    """A work folder, an empty root prefix, a temporary folder and a clean environment."""

    def __init__(self):
        self.top = tempfile.mkdtemp(prefix="qs-bb-")
        self.work = self.mkdir("work")
        self.root = self.mkdir("root")
        self.tmp = self.mkdir("tmp")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("QUILLSET", "PSLIBDIR", "PSTEMPDIR", "PSRESOURCEPATH",
                                 "PRINTER", "TMPDIR", "KXDEFAULTS")}
        self.env.update({"QUILLSET_ROOT": self.root, "TZ": "UTC", "TMPDIR": self.tmp + "/",
                         "KXDEFAULTS": os.path.join(self.top, "no-defaults"),
                         "HOME": self.mkdir("home")})

    def mkdir(self, rel):
        path = os.path.join(self.top, rel) if not rel.startswith("/") else rel
        os.makedirs(path, exist_ok=True)
        return path

    def write(self, rel, data, base=None):
        path = os.path.join(base or self.work, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        os.utime(path, (MTIME, MTIME))
        return path

    def run(self, args, stdin_file=None, env=None, stdin=None, timeout=60):
        e = dict(self.env)
        for k, v in (env or {}).items():
            if v is None:
                e.pop(k, None)
            else:
                e[k] = v
        inp = open(os.path.join(self.work, stdin_file), "rb") if stdin_file else subprocess.DEVNULL
        try:
            return subprocess.run(["quillset"] + args, executable=BIN, cwd=self.work, env=e,
                                  stdin=inp, capture_output=True, timeout=timeout)
        finally:
            if stdin_file:
                inp.close()

    def leftovers(self):
        return sorted(os.listdir(self.tmp))

    def close(self):
        shutil.rmtree(self.top, ignore_errors=True)


def masked(ps, test):
    """The output with the varying comment lines masked and the prologue checked."""
    text = ps.decode("latin-1")
    text = re.sub(r"(?m)^%%For: .*$", "%%For: *", text)
    text = re.sub(r"(?m)^%%CreationDate: .*$", "%%CreationDate: *", text)
    begin, end = text.find("%%BeginProlog\n"), text.find("%%EndProlog\n")
    test.assertTrue(begin >= 0 and end > begin, "prologue section missing")
    with open(PROLOGUE, encoding="latin-1") as f:
        test.assertEqual(text[begin + 14:end], f.read(), "prologue not copied verbatim")
    return text[:begin + 14] + "(prologue)\n" + text[end:]


def ghostscript_check(test, ps, fragments):
    """Renders ps: a page image per %%Page:, the text fragments in order, an empty stack."""
    pages = len(re.findall(rb"(?m)^%%Page:", ps))
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in.ps")
        chk = os.path.join(d, "check.ps")
        with open(src, "wb") as f:
            f.write(ps)
        with open(chk, "wb") as f:
            f.write(STACK_CHECK)
        r = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m",
                            "-r20", "-sOutputFile=" + os.path.join(d, "p-%03d.png"), src, chk],
                           capture_output=True, timeout=120)
        test.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        test.assertEqual(r.stdout.decode(errors="replace").strip(), "STACK-EMPTY")
        images = [n for n in os.listdir(d) if n.endswith(".png")]
        test.assertEqual(len(images), pages, "page images vs %%Page: comments")
        r = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                            "-sOutputFile=-", src], capture_output=True, timeout=120)
        test.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        text = " ".join(r.stdout.decode(errors="replace").split())
        for frag in fragments:
            test.assertIn(frag, text, "not in the rendered text")


def pdf_document_info(ps):
    """The document information Ghostscript's PDF writer takes from the DSC comments."""
    with tempfile.TemporaryDirectory() as d:
        src, pdf = os.path.join(d, "in.ps"), os.path.join(d, "out.pdf")
        with open(src, "wb") as f:
            f.write(ps)
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                        "-dCompressPages=false", "-sOutputFile=" + pdf, src],
                       check=True, capture_output=True, timeout=120)
        with open(pdf, "rb") as f:
            data = f.read()
    return {k.decode(): v.decode("latin-1")
            for k, v in re.findall(rb"/(Title|Creator)\((.*?)\)", data)}


class Base(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox()

    def tearDown(self):
        self.box.close()

    def expect_golden(self, name, ps):
        got = masked(ps, self)
        path = os.path.join(EXPECTED, name + ".ps")
        if REGEN:
            with open(path, "w", encoding="latin-1") as f:
                f.write(got)
            return
        with open(path, encoding="latin-1") as f:
            self.assertEqual(got, f.read(), "output differs from " + path)

    def output(self):
        with open(os.path.join(self.box.work, "out.ps"), "rb") as f:
            return f.read()


# name, arguments, files (name -> bytes), standard input file, expected stderr, text fragments
GOLDEN = [
    ("one_line", ["-p", "out.ps", "abc.txt"], {"abc.txt": b"abc\n"}, None,
     WARN + "[ 1 page * 1 copy ] left in out.ps\n", ["abc.txt", "abc"]),
    ("tabs_backspace_escapes", ["-p", "out.ps", "t.txt"],
     {"t.txt": b"x\ty\n\tz\t\tw\n(a)\\b\nab\b_\r__\n12345678901\tq\n"}, None,
     WARN + "[ 1 page * 1 copy ] left in out.ps\n",
     ["x y", "z", "w", "(a)\\b"]),
    ("wrapped_lines", ["-p", "out.ps", "w.txt"], {"w.txt": b"w" * 200 + b"\nend\n"}, None,
     WARN + "quillset: 2 lines were wrapped because of length.\n"
     "[ 1 page * 1 copy ] left in out.ps\n", ["w" * 90, "end"]),
    ("cut_long_lines", ["-c", "-p", "out.ps", "c.txt"],
     {"c.txt": b"c" * 300 + b"\nnext\n" + b"d" * 240 + b"\n"}, None,
     WARN + "quillset: 360 characters omitted because of long lines.\n"
     "[ 1 page * 1 copy ] left in out.ps\n", ["c" * 90, "next", "d" * 90]),
    ("small_font_split", ["-f", "Courier3", "-p", "out.ps", "s.txt"],
     {"s.txt": b"s" * 250 + b"\n"}, None,
     WARN + "[ 1 page * 1 copy ] left in out.ps\n", ["s" * 200]),
    ("missing_glyph_reported", ["-o", "-p", "out.ps", "m.txt"], {"m.txt": b"a\x01b\x7f\n"}, None,
     WARN + "quillset: \\001 not found in font Courier\n"
     "quillset: \\177 not found in font Courier\n"
     "quillset: 2 characters omitted because of incomplete fonts.\n"
     "[ 1 page * 1 copy ] left in out.ps\n", ["a\\001b\\177"]),
    ("two_columns", ["-2", "-p", "out.ps", "n.txt"], {"n.txt": numbered(140)}, None,
     WARN + "[ 2 pages * 1 copy ] left in out.ps\n", ["line 1", "line 66", "line 140"]),
    ("landscape_gaudy_two_columns", ["-r", "-2", "-G", "-p", "out.ps", "n.txt"],
     {"n.txt": numbered(100)}, None, WARN + "[ 1 page * 1 copy ] left in out.ps\n",
     ["line 1", "line 100"]),
    ("gaudy_hostile_names", ["-G", "-b", "x) (y", "-p", "out.ps", "a)(b) showpage (c"],
     {"a)(b) showpage (c": b"body\n"}, None, WARN + "[ 1 page * 1 copy ] left in out.ps\n",
     ["body"]),
    ("lpr_mode", ["-l", "-p", "out.ps", "n.txt"], {"n.txt": numbered(70)}, None,
     WARN + "[ 2 pages * 1 copy ] left in out.ps\n", ["line 1", "line 66", "line 67"]),
    ("form_feeds", ["-p", "out.ps", "f.txt"], {"f.txt": b"\f\fone\ftwo\f"}, None,
     WARN + "[ 4 pages * 1 copy ] left in out.ps\n", ["one", "two"]),
    ("fonts_and_escapes",
     ["-f", "Times-Roman7.5", "-F", "Helvetica-Bold12", "-f", "-bCourier-Oblique9", "-T", "4",
      "-p", "out.ps", "e.txt"],
     {"e.txt": b"one\n\x1bFbtwo\x1bFr three\n\x1bHnew title\nfourWWWW\t4\n"
               b"\x1bUfrom input\n\x1bDMon Jan  1 00:00:00 2024\n\x0cfive\n"
               b"\x1b7up\x1b8half\x1b9down\x1bqdropped\n"}, None,
     WARN + "quillset: 1 tabs could overlap previous characters.\n"
     "Use '-T' to adjust the width of tabs.\n[ 3 pages * 1 copy ] left in out.ps\n",
     ["one", "two three", "new title", "four", "from input", "five"]),
    ("stdin_gaudy_prefeed", ["-G", "-k", "-p", "out.ps"], {"in.txt": b"from stdin\n"}, "in.txt",
     WARN + "[ 1 page * 1 copy ] left in out.ps\n", ["from stdin"]),
    ("several_files", ["-L", "3", "-p", "out.ps", "first.txt", "nope.txt", "folder", "second.txt"],
     {"first.txt": numbered(5, "first"), "second.txt": b"second 1\n", "folder/x": b""}, None,
     WARN + "quillset: can't open nope.txt\nquillset: can't open folder\n"
     "[ 3 pages * 1 copy ] left in out.ps\n",
     ["first 1", "first 3", "first 4", "second 1"]),
    ("header_text", ["-b", "custom header", "-p", "out.ps", "h.txt"], {"h.txt": b"text\n"}, None,
     WARN + "[ 1 page * 1 copy ] left in out.ps\n", ["custom header", "text"]),
    ("empty_header_text", ["-b", "", "-p", "out.ps", "h.txt"], {"h.txt": b"text\n"}, None,
     WARN + "[ 1 page * 1 copy ] left in out.ps\n", ["text"]),
    # Header bytes that are never placed still leave a well-formed header line.
    ("unplaceable_header_text", ["-b", "\x01\x02\xe9", "-p", "out.ps", "h.txt"],
     {"h.txt": b"text\n"}, None, WARN + "[ 1 page * 1 copy ] left in out.ps\n", ["text"]),
    ("no_header", ["-B", "-p", "out.ps", "h.txt"], {"h.txt": b"text\n"}, None,
     WARN + "[ 1 page * 1 copy ] left in out.ps\n", ["text"]),
    ("binary_accepted", ["-g", "-p", "out.ps", "b.txt"], {"b.txt": b"caf\xe9 \xa1ol\xe9!\n"}, None,
     WARN + "[ 1 page * 1 copy ] left in out.ps\n", ["caf"]),
]


class GoldenOutput(Base):
    def test_golden_outputs(self):
        for name, args, files, stdin_file, err, fragments in GOLDEN:
            with self.subTest(name):
                self.box.close()
                self.box = Sandbox()
                for fname, data in files.items():
                    self.box.write(fname, data)
                r = self.box.run(args, stdin_file=stdin_file)
                self.assertEqual(r.stderr.decode(errors="replace"), err)
                self.assertEqual(r.returncode, 0)
                ps = self.output()
                self.expect_golden(name, ps)
                ghostscript_check(self, ps, fragments)
                self.assertEqual(self.box.leftovers(), [])

    def test_standard_output_and_column_counts(self):
        self.box.write("abc.txt", b"abc\n")
        r = self.box.run(["-p", "-", "abc.txt"])
        self.assertEqual(r.stderr.decode(), WARN + "[ 1 page * 1 copy ] left in -\n")
        self.box.run(["-p", "out.ps", "abc.txt"])
        self.assertEqual(r.stdout, self.masked_again(self.output(), r.stdout))
        # -v 0 and a non-numeric -v give one column, the same as the default.
        ghostscript_check(self, r.stdout, ["abc"])
        for cols in ("0", "x"):
            r2 = self.box.run(["-v", cols, "-p", "-", "abc.txt"])
            self.assertEqual(r2.returncode, 0)
            self.assertEqual(masked(r2.stdout, self), masked(r.stdout, self))

    def masked_again(self, a, b):
        # The two runs differ only in their creation date line.
        return re.sub(rb"(?m)^%%CreationDate: .*$",
                      re.search(rb"(?m)^%%CreationDate: .*$", b).group(0).replace(b"\\", b"\\\\"), a)

    def test_long_file_name_keeps_the_page_number(self):
        name = "/".join(["d" * 100] * 4) + "/f.txt"
        self.box.write(name, b"x\n")
        r = self.box.run(["-q", "-p", "out.ps", name])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertIn(("(%s        Tue Nov 14 22:13:20 2023        1)B\n" % name).encode(), self.output())
        ghostscript_check(self, self.output(), ["x"])

    def test_quiet_run_writes_nothing_to_stderr(self):
        self.box.write("w.txt", b"w" * 200 + b"\n")
        r = self.box.run(["-q", "-p", "out.ps", "w.txt"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertIn(b"(www", self.output())
        ghostscript_check(self, self.output(), ["www"])


def rendered_characters(ps):
    """The characters Ghostscript finds on the pages, white space left out, sorted."""
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in.ps")
        with open(src, "wb") as f:
            f.write(ps)
        r = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                            "-sOutputFile=-", src], capture_output=True, timeout=120, check=True)
    return sorted("".join(r.stdout.decode(errors="replace").split()))


class TextOnThePages(Base):
    """Layouts at the edge of what fits keep every character of the input."""

    def test_every_character_is_on_a_page(self):
        text = b"alpha beta\ngamma (delta)\n" * 4
        for args in (["-v19"], ["-r", "-v29"], ["-f", "Courier40"], ["-2", "-f", "Courier30"]):
            with self.subTest(args):
                self.box.write("t.txt", text)
                r = self.box.run(["-q", "-B", "-p", "out.ps"] + args + ["t.txt"])
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(rendered_characters(self.output()),
                                 sorted("".join(text.decode().split())))

    def test_overlong_escape_texts_are_cut_at_their_fields(self):
        # ESC H and ESC U keep 99 bytes, ESC D 26; the rest of their lines goes.
        self.box.write("e.txt", b"\x1bH" + b"T" * 150 + b"\nbody\n\f\x1bD" + b"D" * 40 +
                       b"\nmore\n\x1bH" + b"E" * 99 + b"\nlast\n\f\x1bU" + b"U" * 120 + b"\nend\n")
        r = self.box.run(["-q", "-p", "out.ps", "e.txt"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        pages = self.output().split(b"%%EndSetup\n")[1]
        for letter, field in ((b"T", 99), (b"U", 99), (b"D", 26), (b"E", 99)):
            runs = {len(m) for m in re.findall(letter + b"{2,}", pages)}
            self.assertEqual(runs, {field}, letter)
        # No line of the body is left blank by an escape line.
        self.assertIn(b"(body)B\n", pages)
        self.assertIn(b"\n900 14820(last)B\n", pages)
        ghostscript_check(self, self.output(), ["body", "more", "end", "last"])


class DocumentStructure(Base):
    def test_document_readers_take_the_comments(self):
        self.box.write("abc.txt", b"abc\n")
        r = self.box.run(["-q", "-p", "out.ps", "abc.txt"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        ps = self.output()
        self.assertEqual(ps.split(b"\n", 1)[0], b"%!PS-Adobe-3.0")
        # Readers honour the comments only of a document that announces itself
        # with the conventions' own first line.
        self.assertEqual(pdf_document_info(ps), {"Title": "abc.txt", "Creator": "quillset"})

    def test_every_line_of_the_resource_list_names_its_type(self):
        self.box.write("abc.txt", b"abc\n")
        r = self.box.run(["-q", "-G", "-f", "-bTimes-Italic9", "-p", "out.ps", "abc.txt"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        head = self.output().split(b"%%BeginProlog")[0]
        self.assertIn(b"\n%%DocumentNeededResources: font Times-Italic Courier-Bold Courier\n"
                      b"%%+ font Times-Roman Times-Bold Helvetica-Bold\n", head)


# name, arguments, files, stdin file, environment, status, expected stderr (or regex)
FAILURES = [
    ("unknown option", ["-X", "a.txt"], {}, None, {}, 0, USAGE),
    ("missing argument", ["a.txt", "-L"], {}, None, {}, 0, "quillset: can't open a.txt\nquillset: can't open -L\n"),
    ("missing argument at end", ["-L"], {}, None, {}, 0, USAGE),
    ("bad designator", ["-f", "-1Courier10"], {}, None, {}, 1,
     "quillset: '1' isn't a valid font designator.\n"),
    ("poorly formed font", ["-F", "Courier"], {}, None, {}, 1,
     "quillset: poorly formed font name & size: \"Courier\"\n"),
    ("no file opens", ["a.txt", "b.txt"], {}, None, {}, 0,
     "quillset: can't open a.txt\nquillset: can't open b.txt\n"),
    ("empty input", ["-p", "out.ps"], {"empty": b""}, "empty", {}, 1,
     WARN + "quillset: null input.\n"),
    ("unreadable input", ["/proc/self/mem"], {}, None, {}, 1,
     WARN + "quillset: can't read /proc/self/mem: Input/output error\n"),
    ("empty input spooled", [], {"empty": b""}, "empty", {}, 1, WARN + "quillset: null input.\n"),
    # 0xE9 has a width in the font, yet counts as non-text.
    ("not a text file", ["bin.dat"], {"bin.dat": b"ab" + b"\xe9" * 22}, None, {}, 1,
     WARN + "quillset: \"bin.dat\" not a text file? Try -g.\n"),
    ("undefined font escape", ["f.txt"], {"f.txt": b"a\x1bFzb\n"}, None, {}, 1,
     WARN + "quillset: font 'z' not defined\n"),
    ("bad font escape", ["f.txt"], {"f.txt": b"a\x1bF1b\n"}, None, {}, 1,
     WARN + "quillset: bad font code in file: '1'\n"),
    ("unknown paper without description", ["-s", "LETTER", "a.txt"], {"a.txt": b"a\n"}, None, {}, 1,
     WARN + "quillset: unknown paper size LETTER: no printer description gives its dimensions\n"),
    ("unknown paper from defaults", ["a.txt"], {"a.txt": b"a\n", "defs": b"GLOBAL\tKXPaperType\tTabloid\n"},
     None, {"KXDEFAULTS": "@work/defs"}, 1,
     WARN + "quillset: unknown paper size Tabloid: no printer description gives its dimensions\n"),
    ("no metrics for font", ["-f", "Nofont10", "a.txt"], {"a.txt": b"a\n"}, None, {}, 1,
     "quillset: could not locate AFM file for Nofont\n"),
    ("prologue missing", ["a.txt"], {"a.txt": b"a\n"}, None, {"PSLIBDIR": "/nonexistent"}, 1,
     "quillset: trouble copying prolog file\n"),
    ("library path too long", ["a.txt"], {"a.txt": b"a\n"}, None, {"PSLIBDIR": "/" + "x" * 250}, 2,
     "concatenate overflow /" + "x" * 250 + "/quillset.pro\n"),
    ("spooler missing", ["a.txt"], {"a.txt": b"a\n"}, None, {}, 1,
     WARN + "quillset: can't exec spooler: No such file or directory\n"),
    ("output device full", ["-p", "/dev/full", "a.txt"], {"a.txt": b"a\n"}, None, {}, 1,
     WARN + "quillset: couldn't close output No space left on device\n"),
    ("output folder missing", ["-p", "no/such/out.ps", "a.txt"], {"a.txt": b"a\n"}, None, {}, 1,
     "quillset: can't create PS file no/such/out.ps\n"),
    ("temporary folder missing", ["a.txt"], {"a.txt": b"a\n"}, None, {"TMPDIR": "/nonexistent"}, 1,
     re.compile(r"quillset: can't create PS file /nonexistent/QS[A-Za-z0-9]{6}\n")),
    # Text that could not be placed anywhere on a page.
    ("no line fits: body font", ["-f", "Courier500", "a.txt"], {"a.txt": b"a\n"}, None, {}, 1,
     WARN + "quillset: no line of text fits on the page\n"),
    ("no line fits: huge body font", ["-f", "Courier99999", "a.txt"], {"a.txt": b"a\n"}, None, {}, 1,
     WARN + "quillset: no line of text fits on the page\n"),
    ("no line fits: header font", ["-F", "Courier-Bold900", "a.txt"], {"a.txt": b"a\n"}, None, {},
     1, WARN + "quillset: no line of text fits on the page\n"),
    ("character wider than the line", ["-B", "-f", "Courier99999", "a.txt"], {"a.txt": b"a\n"},
     None, {}, 1, WARN + "quillset: column too narrow for a character of font Courier99999\n"),
    ("twenty portrait columns", ["-v20", "a.txt"], {"a.txt": b"a\n"}, None, {}, 1,
     WARN + "quillset: column too narrow for a character of font Courier10\n"),
    ("twenty columns, lines cut", ["-c", "-v", "20", "a.txt"], {"a.txt": b"a\n"}, None, {}, 1,
     WARN + "quillset: column too narrow for a character of font Courier10\n"),
    ("thirty landscape columns", ["-r", "-v30", "a.txt"], {"a.txt": b"a\n"}, None, {}, 1,
     WARN + "quillset: column too narrow for a character of font Courier7\n"),
    ("too many requests", ["-S", "A"] * 21 + ["a.txt"], {}, None, {}, 1,
     "quillset: too many feature requests (at most 20)\n"),
    ("too many fonts", sum((["-f", "-%sCourier10" % c] for c in "abcdefgijklmnopq"), []), {}, None,
     {}, 1, "quillset: too many fonts (at most 16)\n"),
    ("output name too long", ["-p", "o" * 256], {}, None, {}, 1,
     "quillset: output file name longer than 255 characters\n"),
    ("too many arguments", ["-q"] * 100, {}, None, {}, 1,
     "quillset: too many arguments (at most 100)\n"),
]


class Failures(Base):
    def test_failures(self):
        for name, args, files, stdin_file, env, status, err in FAILURES:
            with self.subTest(name):
                self.box.close()
                self.box = Sandbox()
                for fname, data in files.items():
                    self.box.write(fname, data)
                env = {k: v.replace("@work", self.box.work) for k, v in env.items()}
                r = self.box.run(args, stdin_file=stdin_file, env=env)
                got = r.stderr.decode(errors="replace")
                if isinstance(err, str):
                    self.assertEqual(got, err)
                else:
                    self.assertRegex(got, err)
                self.assertEqual(r.returncode, status)
                self.assertEqual(self.box.leftovers(), [], "temporary file left behind")
                self.assertFalse(os.path.exists(os.path.join(self.box.work, "out.ps")))

    def test_only_a_regular_nonempty_prologue_is_copied(self):
        lib = self.box.mkdir("lib")
        prologue = os.path.join(lib, "quillset.pro")
        makers = [("empty", lambda: open(prologue, "wb").close()),
                  ("device", lambda: os.symlink("/dev/zero", prologue)),
                  ("pipe", lambda: os.mkfifo(prologue))]
        self.box.write("a.txt", b"a\n")
        for name, make in makers:
            with self.subTest(name):
                if os.path.lexists(prologue):
                    os.unlink(prologue)
                make()
                # /dev/null as output: a device prologue copied without end costs no disk.
                r = self.box.run(["-q", "-p", "/dev/null", "a.txt"], env={"PSLIBDIR": lib}, timeout=20)
                self.assertEqual(r.stderr.decode(), "quillset: trouble copying prolog file\n")
                self.assertEqual(r.returncode, 1)
        r = self.box.run(["-q", "a.txt"], env={"PSLIBDIR": lib})
        self.assertEqual((r.returncode, self.box.leftovers()), (1, []))

    def test_twenty_one_high_bytes_are_tolerated(self):
        self.box.write("a.txt", b"ab" + b"\xe9" * 21 + b"\n")
        r = self.box.run(["-q", "-p", "out.ps", "a.txt"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        ghostscript_check(self, self.output(), ["ab"])

    def start_job(self, ignore_interrupts=False):
        """A spooled job reading a pipe, once its temporary file exists."""
        def ignore():
            signal.signal(signal.SIGINT, signal.SIG_IGN)
        p = subprocess.Popen(["quillset"], executable=BIN, cwd=self.box.work, env=self.box.env,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, preexec_fn=ignore if ignore_interrupts else None)
        p.stdin.write(b"some text\n")
        p.stdin.flush()
        deadline = time.time() + 10
        while not self.box.leftovers() and time.time() < deadline:
            time.sleep(0.02)
        self.assertEqual(len(self.box.leftovers()), 1)
        return p

    def stop_job(self, p, sig):
        p.send_signal(sig)
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        p.stdin.close()
        return p.returncode

    def test_signal_removes_the_temporary_file(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGQUIT, signal.SIGHUP):
            with self.subTest(sig):
                self.assertEqual(self.stop_job(self.start_job(), sig), 1)
                self.assertEqual(self.box.leftovers(), [])

    def test_terminate_cleans_up_a_job_that_ignores_interrupts(self):
        p = self.start_job(ignore_interrupts=True)
        for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP):
            p.send_signal(sig)
        time.sleep(0.2)
        self.assertIsNone(p.poll(), "the keyboard's signals stay ignored")
        self.assertEqual(self.stop_job(p, signal.SIGTERM), 1)
        self.assertEqual(self.box.leftovers(), [])

    def test_failure_keeps_an_existing_named_file(self):
        self.box.write("out.ps", b"previous contents")
        self.box.write("f.txt", b"a\x1bFzb\n")
        r = self.box.run(["-q", "-p", "out.ps", "f.txt"])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(self.output(), b"previous contents")
        self.assertEqual(sorted(os.listdir(self.box.work)), ["f.txt", "out.ps"])


class NamedOutput(Base):
    """-p naming links and files that are inputs too."""

    def path(self, rel):
        return os.path.join(self.box.work, rel)

    def read(self, rel):
        with open(self.path(rel), "rb") as f:
            return f.read()

    def test_a_link_is_followed_and_kept(self):
        # link -> (link text), the target's contents before; the target written
        for link, text in (("out.ps", "real/target.ps"), ("sub/out.ps", "../real/target.ps"),
                           ("out.ps", "real/new.ps")):
            with self.subTest(link=link, text=text):
                self.box.close()
                self.box = Sandbox()
                self.box.write("a.txt", b"abc\n")
                self.box.write("real/target.ps", b"previous contents")
                self.box.mkdir(os.path.dirname(self.path(link)))
                os.symlink(text, self.path(link))
                r = self.box.run(["-q", "-p", link, "a.txt"])
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(os.readlink(self.path(link)), text)
                target = os.path.join(os.path.dirname(self.path(link)), text)
                with open(target, "rb") as f:
                    ghostscript_check(self, f.read(), ["a.txt", "abc"])
                self.assertEqual(sorted(os.listdir(self.path("real"))),
                                 sorted({"target.ps", os.path.basename(text)}))

    def test_a_failed_job_leaves_the_link_target_alone(self):
        self.box.write("real/target.ps", b"previous contents")
        os.symlink("real/target.ps", self.path("out.ps"))
        self.box.write("f.txt", b"a\x1bFzb\n")
        r = self.box.run(["-q", "-p", "out.ps", "f.txt"])
        self.assertEqual((r.returncode, r.stderr), (1, b"quillset: font 'z' not defined\n"))
        self.assertEqual(self.read("real/target.ps"), b"previous contents")
        self.assertEqual(os.listdir(self.path("real")), ["target.ps"])

    def test_an_output_that_is_an_input_is_refused(self):
        # how the output comes to be the input, the output argument, the stdin file, the message
        cases = [
            ("link", "out.ps", None, "quillset: output out.ps is the same file as input a.txt\n"),
            ("hard link", "b.txt", None, "quillset: output b.txt is the same file as input a.txt\n"),
            ("standard input", "a.txt", "a.txt",
             "quillset: output a.txt is the same file as the standard input\n"),
        ]
        for how, output, stdin_file, err in cases:
            with self.subTest(how):
                self.box.close()
                self.box = Sandbox()
                self.box.write("a.txt", b"the only copy\n")
                if how == "link":
                    os.symlink("a.txt", self.path(output))
                elif how == "hard link":
                    os.link(self.path("a.txt"), self.path(output))
                args = ["-p", output] + ([] if stdin_file else ["other.txt", "a.txt"])
                self.box.write("other.txt", b"other\n")
                r = self.box.run(args, stdin_file=stdin_file)
                self.assertEqual(r.stderr.decode(), err)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(self.read("a.txt"), b"the only copy\n")
                self.assertEqual(sorted(os.listdir(self.box.work)),
                                 sorted({"a.txt", "other.txt", output}))
        # Standard output appended to an input would be read back without end.
        with open(self.path("a.txt"), "ab") as out:
            r = subprocess.run(["quillset", "-p", "-", "a.txt"], executable=BIN, cwd=self.box.work,
                               env=self.box.env, stdout=out, capture_output=False,
                               stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(r.stderr.decode(), "quillset: output - is the same file as input a.txt\n")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(self.read("a.txt"), b"the only copy\n")


class AfmFiles(Base):
    """Metrics found through PSRESOURCEPATH catalogs of the test."""

    def catalog(self, entries):
        d = self.box.mkdir("fonts")
        self.box.write("PSres.upr", "PS-Resources-1.0\nFontAFM\n.\nFontAFM\n%s.\n" % entries, base=d)
        return d

    def test_metrics_file_problems(self):
        good = open("/usr/share/fonts/type1/urw-base35/NimbusMonoPS-Regular.afm", "rb").read()
        cases = [
            ("trouble", b"StartCharMetrics 2\nC 32 ; WX 600 ;\nnonsense\n",
             "quillset: trouble with AFM file @/bad.afm\n"),
            ("too long", b"Comment " + b"x" * 1100 + b"\n",
             "quillset: AFM file @/bad.afm line too long Comment " + "x" * 1015 + "\n"),
        ]
        for name, data, err in cases:
            with self.subTest(name):
                d = self.catalog("Testfont=bad.afm\nCourier-Bold=cb.afm\n")
                self.box.write("bad.afm", data, base=d)
                self.box.write("cb.afm", good, base=d)
                self.box.write("a.txt", b"a\n")
                r = self.box.run(["-f", "Testfont10", "a.txt"], env={"PSRESOURCEPATH": d})
                self.assertEqual(r.stderr.decode(errors="replace"), err.replace("@", d))
                self.assertEqual(r.returncode, 1)
                self.assertEqual(self.box.leftovers(), [])
        d = self.catalog("Testfont=absent.afm\n")
        r = self.box.run(["-f", "Testfont10", "a.txt"], env={"PSRESOURCEPATH": d + "::"})
        self.assertEqual(r.stderr.decode(), "quillset: can't open font metrics file %s/absent.afm\n" % d)
        self.assertEqual(r.returncode, 1)

    def test_a_root_with_its_own_catalog_hides_the_installed_one(self):
        mono = open("/usr/share/fonts/type1/urw-base35/NimbusMonoPS-Regular.afm", "rb").read()
        bold = open("/usr/share/fonts/type1/urw-base35/NimbusMonoPS-Bold.afm", "rb").read()
        fixed = os.path.join(self.box.root, "usr/lib/glyphane")
        for catalog in ("PSres.upr", "fonts.upr"):
            with self.subTest(catalog):
                shutil.rmtree(fixed, ignore_errors=True)
                self.box.write(catalog, "PS-Resources-1.0\nFontAFM\n.\nFontAFM\n"
                               "Courier=mono.afm\nCourier-Bold=bold.afm\n.\n", base=fixed)
                self.box.write("mono.afm", re.sub(rb"WX 600", b"WX 300", mono), base=fixed)
                self.box.write("bold.afm", bold, base=fixed)
                self.box.write("a.txt", b"a\tb\n")
                r = self.box.run(["-p", "out.ps", "a.txt"])
                self.assertEqual(r.stderr.decode(), WARN + "[ 1 page * 1 copy ] left in out.ps\n")
                # The root's half-width Courier: the tab stop lies 8 x 60 units on.
                self.assertIn(b"900 14820(a)B\n420(b)X\n", self.output())
                ghostscript_check(self, self.output(), ["a", "b"])

    def test_multiple_metrics_files_warn_and_use_the_first(self):
        d = self.catalog("Courier=one.afm\nCourier=two.afm\n")
        mono = open("/usr/share/fonts/type1/urw-base35/NimbusMonoPS-Regular.afm", "rb").read()
        half = re.sub(rb"WX 600", b"WX 300", mono)
        self.box.write("one.afm", half, base=d)
        self.box.write("a.txt", b"a\tb\n")
        r = self.box.run(["-p", "out.ps", "a.txt"], env={"PSRESOURCEPATH": d + "::"})
        self.assertEqual(r.stderr.decode(), "quillset: warning: multiple AFM files found for Courier\n"
                         + WARN + "[ 1 page * 1 copy ] left in out.ps\n")
        # Widths of the first file: the tab stop lies 8 x 60 units from the margin.
        self.assertIn(b"900 14820(a)B\n420(b)X\n", self.output())
        ghostscript_check(self, self.output(), ["a", "b"])


class Spooling(Base):
    """A spooler of the test under the root prefix records its arguments."""

    def setUp(self):
        super().setUp()
        self.log = os.path.join(self.box.top, "lpr.log")
        self.copy = os.path.join(self.box.top, "lpr.ps")
        self.box.write("usr/ucb/lpr",
                       "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n"
                       "for last; do :; done\ncp \"$last\" '%s'\n"
                       "case \" $* \" in *' -r '*) rm -f \"$last\";; esac\n" % (self.log, self.copy),
                       base=self.box.root)
        os.chmod(os.path.join(self.box.root, "usr/ucb/lpr"), 0o755)

    def test_a_failing_spooler_fails_the_job(self):
        # the spooler's body, the message; none of them removes the job file
        cases = [
            ("exit 3", "quillset: spooler failed with status 3\n"),
            ("kill -9 $$", "quillset: spooler ended by signal 9\n"),
        ]
        self.box.write("a.txt", b"a\n")
        lpr = os.path.join(self.box.root, "usr/ucb/lpr")
        for body, err in cases:
            with self.subTest(body):
                self.box.write("usr/ucb/lpr", "#!/bin/sh\n%s\n" % body, base=self.box.root)
                for quiet in ([], ["-q"]):
                    r = self.box.run(quiet + ["a.txt"])
                    self.assertEqual(r.stderr.decode(), ("" if quiet else WARN) + err)
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(self.box.leftovers(), [])
        os.chmod(lpr, 0o644)
        r = self.box.run(["-q", "a.txt"])
        self.assertEqual(r.stderr.decode(), "quillset: can't exec spooler: Permission denied\n")
        self.assertEqual((r.returncode, self.box.leftovers()), (1, []))

    def test_the_job_file_goes_even_when_the_spooler_keeps_it(self):
        self.box.write("usr/ucb/lpr", "#!/bin/sh\nexit 0\n", base=self.box.root)
        self.box.write("a.txt", b"a\n")
        r = self.box.run(["a.txt"])
        self.assertEqual(r.stderr.decode(), WARN + "[ 1 page * 1 copy ] spooled to Local_Printer\n")
        self.assertEqual((r.returncode, self.box.leftovers()), (0, []))

    def spooled_args(self):
        with open(self.log) as f:
            return f.read().splitlines()

    def test_spooler_arguments_and_report(self):
        self.box.write("one.txt", b"1\n")
        self.box.write("two.txt", b"2\n")
        sub = self.box.mkdir(os.path.join(self.box.tmp, "sub"))
        r = self.box.run(["-#", "2", "-P", "laser", "-C", "cls", "-m", "-h", "one.txt", "two.txt"],
                         env={"TMPDIR": sub})
        self.assertEqual(r.stderr.decode(), "quillset: warning: couldn't open ppd file for printer laser.\n"
                         "Using built-in defaults.\n[ 2 pages * 2 copies ] spooled to laser\n")
        self.assertEqual(r.returncode, 0)
        args = self.spooled_args()
        self.assertEqual(args[:7], ["-#2", "-Plaser", "-Ccls", "-Jtwo.txt", "-m", "-h", "-r"])
        self.assertRegex(args[7], "^" + re.escape(sub) + "/QS[A-Za-z0-9]{6}$")
        self.assertEqual(os.listdir(sub), [], "the spooler removes the file")
        with open(self.copy, "rb") as f:
            ps = f.read()
        self.assertIn(b"%%Title: one.txt\n", ps)
        ghostscript_check(self, ps, ["1", "2"])

    def test_standard_input_job_with_one_copy(self):
        self.box.write("in.txt", b"x\n")
        r = self.box.run(["-J", "", "-q"], stdin_file="in.txt", env={"TMPDIR": None,
                                                                     "PSTEMPDIR": self.box.tmp + "/"})
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        args = self.spooled_args()
        self.assertEqual(args[:3], ["-PLocal_Printer", "-J", "-r"])
        self.assertTrue(args[3].startswith(self.box.tmp + "/QS"))
        with open(self.copy, "rb") as f:
            ghostscript_check(self, f.read(), ["x"])
        r = self.box.run([], stdin_file="in.txt")
        self.assertEqual(self.spooled_args()[:3], ["-PLocal_Printer", "-Jstdin", "-r"])

    def test_options_from_the_environment(self):
        self.box.write("a.txt", b"a\n")
        r = self.box.run(["-R", "a.txt"], env={"QUILLSET": " -r '-bquoted header'  -q"})
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with open(self.copy, "rb") as f:
            ps = f.read()
        self.assertNotIn(b"Landscape\n", ps.split(b"%%EndProlog")[1])
        self.assertIn(b"(quoted header)B", ps)
        ghostscript_check(self, ps, ["quoted header", "a"])
        # An empty quoted word is an argument word of its own.
        r = self.box.run(["a.txt"], env={"QUILLSET": "-b '' \"-q\""})
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with open(self.copy, "rb") as f:
            ps = f.read()
        self.assertIn(b" ()B\n0 F\n", ps)
        ghostscript_check(self, ps, ["a"])
        r = self.box.run(["-q", "a.txt"], env={"QUILLSET": "a.txt"})
        self.assertEqual(r.stderr.decode(), WARN + "quillset: can't open -q\n"
                         "[ 2 pages * 1 copy ] spooled to Local_Printer\n")
        self.assertEqual(r.returncode, 0)

    def test_requests_without_a_printer_description(self):
        self.box.write("a.txt", b"a\n")
        self.box.write("defs", "System\tPrinter\t\n")
        r = self.box.run(["-q", "-s", "legal", "-S", "Duplex", "-S", "InputSlot=Lower", "a.txt"],
                         env={"PRINTER": "from-env", "KXDEFAULTS": os.path.join(self.box.work, "defs")})
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.spooled_args()[0], "-Pfrom-env")
        with open(self.copy, "rb") as f:
            ps = f.read().decode()
        self.assertIn("%%IncludeFeature: *PageSize Legal\n%%IncludeFeature: *Duplex True\n"
                      "%%IncludeFeature: *InputSlot Lower\n%%EndSetup\n", ps)
        # Legal's built-in frame: header at the top limit 20160 - 360 - 220.
        self.assertIn("\n900 19580 (a.txt ", ps)
        ghostscript_check(self, ps.encode(), ["a"])

    def test_user_defaults(self):
        self.box.write("defs", "# paper and tabs\nGLOBAL\tKXPaperType\tA4\nGLOBAL\tKXTabWidth\t4\n"
                               "System\tPrinter\toffice\n")
        self.box.write("a.txt", b"a\tb\n")
        r = self.box.run(["a.txt"], env={"KXDEFAULTS": os.path.join(self.box.work, "defs"),
                                         "PRINTER": "ignored"})
        self.assertEqual(r.stderr.decode(), "quillset: warning: couldn't open ppd file for printer office.\n"
                         "Using built-in defaults.\n[ 1 page * 1 copy ] spooled to office\n")
        with open(self.copy, "rb") as f:
            ps = f.read()
        self.assertIn(b"\n900 16260 (a.txt ", ps)
        self.assertIn(b"900 15820(a)B\n360(b)X\n", ps)
        ghostscript_check(self, ps, ["a", "b"])


class PrinterDescriptions(Base):
    """A printer database under the root prefix and printer descriptions."""

    def setUp(self):
        super().setUp()
        types = os.path.join(self.box.root, "LocalLibrary/PrinterTypes")
        os.makedirs(os.path.join(types, "CustomPrinters"))
        shutil.copy(HP_PPD, os.path.join(types, "HP_LaserJet_5.ppd"))
        self.box.write("etc/printcap",
                       "hp5|HP five:ty=HP LaserJet 5:\n"
                       "custom:ppdname=My Custom/1:ty=HP LaserJet 5:\n"
                       "fallback:ppdname=Absent:ty=HP LaserJet 5:\n"
                       "looping:ppdname=Loop:\n"
                       "described:ty=Described Type:\n", base=self.box.root)
        self.box.write("usr/lib/KorvanPrinter/pdf/Described_Type.pdf",
                       "*DefaultDuplex: None\n*Duplex DuplexNoTumble: \"(two-sided) pop\"\n",
                       base=self.box.root)
        self.box.write("LocalLibrary/PrinterTypes/CustomPrinters/My_Custom%1.ppd",
                       "*FormatVersion: \"4.3\"\n*DefaultPageSize: Legal\n"
                       "*PageSize B5/Small: \"\n  (b5 code) pop\"\n*End\n"
                       "*PaperDimension B5/Small: \"500 700\"\n"
                       "*ImageableArea B5/Small: \"10.5 10 490 690.2\"\n", base=self.box.root)
        self.box.write("LocalLibrary/PrinterTypes/CustomPrinters/Loop.ppd",
                       "*Include: \"loop.ppd\"\n", base=self.box.root)
        self.box.write("usr/lib/glyphane/ppd/loop.ppd", "*Include: \"loop.ppd\"\n",
                       base=self.box.root)
        self.box.write("a.txt", b"printed\n")

    def test_features_from_a_real_printer_description(self):
        r = self.box.run(["-P", "hp5", "-s", "a4", "-S", "InputSlot=Upper", "-S", "ManualFeed=False",
                          "-p", "out.ps", "a.txt"])
        self.assertEqual(r.stderr.decode(), "[ 1 page * 1 copy ] left in out.ps\n")
        ps = self.output()
        self.expect_golden("ppd_features", ps)
        ghostscript_check(self, ps, ["printed"])

    def test_default_value_only_includes_the_feature(self):
        r = self.box.run(["-P", "HP five", "-s", "letter", "-S", "Option3", "-p", "out.ps", "a.txt"])
        self.assertEqual(r.returncode, 0, r.stderr)
        ps = self.output().decode()
        self.assertIn("%%IncludeFeature: *PageSize Letter\n", ps)
        self.assertIn("%%BeginFeature: *Option3 True\n\n%%EndFeature\n", ps)
        self.assertIn("\n900 15260 (a.txt ", ps)
        ghostscript_check(self, ps.encode(), ["printed"])

    def test_custom_description_first_then_printer_type(self):
        r = self.box.run(["-q", "-P", "custom", "-s", "b5", "-p", "out.ps", "a.txt"])
        self.assertEqual(r.returncode, 0, r.stderr)
        ps = self.output().decode()
        self.assertIn("%%BeginFeature: *PageSize B5\n  (b5 code) pop\n%%EndFeature\n", ps)
        # B5 from the custom description: 500 x 700 points, imageable 10 10 490 690.
        self.assertIn("\n900 13420 (a.txt ", ps)
        ghostscript_check(self, ps.encode(), ["printed"])
        r = self.box.run(["-q", "-P", "fallback", "-s", "b5", "-p", "out.ps", "a.txt"])
        self.assertIn("[499 708]", self.output().decode())
        ghostscript_check(self, self.output(), ["printed"])

    def test_description_from_the_pdf_folder(self):
        r = self.box.run(["-q", "-P", "described", "-S", "Duplex=DuplexNoTumble", "-p", "out.ps", "a.txt"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertIn(b"%%BeginFeature: *Duplex DuplexNoTumble\n(two-sided) pop\n%%EndFeature\n",
                      self.output())
        ghostscript_check(self, self.output(), ["printed"])

    def test_description_failures(self):
        cases = [
            (["-P", "hp5", "-S", "Duplex"], "quillset: printer hp5 does not support feature *Duplex: True.\n"),
            (["-P", "looping", "-s", "a4"],
             "quillset: too many nested *Include files at \"loop.ppd\"\n"),
        ]
        for args, err in cases:
            with self.subTest(args):
                r = self.box.run(args + ["a.txt"])
                self.assertEqual(r.stderr.decode(), err)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(self.box.leftovers(), [])


if __name__ == "__main__":
    if not BIN or not os.access(BIN, os.X_OK):
        raise SystemExit("QUILLSET_BIN must name the installed quillset")
    unittest.main(verbosity=2)
