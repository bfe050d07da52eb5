"""An independent reader of property-list text, written from the grammar.

A text is bytes. White space (space, tab, newline, vertical tab, form feed,
carriage return) and comments (// to the end of the line, /* to */ or the
end) may stand before every token. A value is:

  string      a run of the bytes $ . / 0-9 : A-Z _ a-z, or bytes between
              double quotes with backslash escapes
  data        < hex digit pairs, separated by white space or comments >
  array       ( values separated by optional commas, a trailing comma allowed )
  dictionary  { string = value ; ... } with the last ; optional

After the top-level value only white space and comments may follow, up to
the end or a zero byte; a zero byte right after a closing ), } or > is an
error. Byte values above 0x7F are characters of the KORVANOS encoding, whose
table the caller gives.

Trees: a string is ("s", (code units...)), data ("d", bytes), an array a
list, a dictionary ("k", sorted list of (key units, value)).
"""

WHITE = b" \t\n\v\f\r"
TOKEN = set(b"$./:_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
HEX = {c: int(chr(c), 16) for c in b"0123456789abcdefABCDEF"}
SIMPLE_ESCAPES = {ord("a"): 7, ord("b"): 8, ord("f"): 12, ord("n"): 10, ord("r"): 13, ord("t"): 9, ord("v"): 11}
MAX_DEPTH = 10000


class Refused(Exception):
    pass


class Reader:
    def __init__(self, text, table):
        self.t = text
        self.i = 0
        self.table = table
        self.depth = 0

    def peek(self):
        return self.t[self.i] if self.i < len(self.t) else None

    def zero_here(self):
        return self.peek() == 0

    def skip(self):
        t = self.t
        while self.i < len(t):
            c = t[self.i]
            if c in WHITE:
                self.i += 1
            elif t.startswith(b"//", self.i):
                j = t.find(b"\n", self.i + 2)
                self.i = len(t) if j < 0 else j + 1
            elif t.startswith(b"/*", self.i):
                j = t.find(b"*/", self.i + 2)
                self.i = len(t) if j < 0 else j + 2
            else:
                return

    def value(self):
        self.skip()
        c = self.peek()
        if c == 0:
            raise Refused("zero byte")
        if c == ord("{"):
            return self.dictionary()
        if c == ord("("):
            return self.array()
        if c == ord("<"):
            return self.data()
        return self.string()

    def string(self):
        self.skip()
        if self.peek() == ord('"'):
            return self.quoted()
        start = self.i
        while self.i < len(self.t) and self.t[self.i] in TOKEN:
            self.i += 1
        if self.i == start:
            raise Refused("no string")
        return ("s", tuple(self.t[start:self.i]))

    def quoted(self):
        self.i += 1
        units = []
        t = self.t
        while True:
            if self.i >= len(t):
                raise Refused("unterminated string")
            c = t[self.i]
            self.i += 1
            if c == ord('"'):
                return ("s", tuple(units))
            if c != ord("\\"):
                units.append(self.table[c])
                continue
            if self.i >= len(t):
                raise Refused("unterminated string")
            c = t[self.i]
            self.i += 1
            if c in SIMPLE_ESCAPES:
                units.append(SIMPLE_ESCAPES[c])
            elif ord("0") <= c <= ord("7"):
                v = c - ord("0")
                for _ in range(2):
                    if self.i < len(t) and ord("0") <= t[self.i] <= ord("7"):
                        v = v * 8 + t[self.i] - ord("0")
                        self.i += 1
                units.append(self.table[v & 0xFF])
            elif c == ord("U"):
                v = 0
                for _ in range(4):
                    if self.i < len(t):
                        if t[self.i] in HEX:
                            v = v * 16 + HEX[t[self.i]]
                        self.i += 1
                units.append(v & 0xFFFF)
            elif c >= 0x80:
                units.append(self.table[c])  # the backslash is dropped
            else:
                units.append(c)

    def data(self):
        self.i += 1
        if self.zero_here():
            raise Refused("zero byte")
        out = bytearray()
        t = self.t
        while True:
            self.skip()
            c = self.peek()
            if c is None:
                raise Refused("unterminated data")
            if c == ord(">"):
                self.i += 1
                if self.zero_here():
                    raise Refused("zero byte")
                return ("d", bytes(out))
            if c in HEX and self.i + 1 < len(t) and t[self.i + 1] in HEX:
                out.append(HEX[c] * 16 + HEX[t[self.i + 1]])
                self.i += 2
            else:
                raise Refused("bad data")

    def enter(self):
        self.depth += 1
        if self.depth > MAX_DEPTH:
            raise Refused("too deep")
        self.i += 1
        self.skip()
        if self.zero_here():
            raise Refused("zero byte")

    def leave(self):
        self.depth -= 1
        if self.zero_here():
            raise Refused("zero byte")

    def array(self):
        self.enter()
        items = []
        if self.peek() == ord(")"):
            self.i += 1
        else:
            while True:
                items.append(self.value())
                self.skip()
                if self.peek() == ord(","):
                    self.i += 1
                    self.skip()
                if self.zero_here():
                    raise Refused("zero byte")
                if self.peek() == ord(")"):
                    self.i += 1
                    break
        self.leave()
        return items

    def dictionary(self):
        self.enter()
        pairs = {}
        while True:
            self.skip()
            if self.peek() == ord("}"):
                self.i += 1
                break
            key = self.string()[1]
            self.skip()
            if self.peek() != ord("="):
                raise Refused("= expected")
            self.i += 1
            if self.zero_here():
                raise Refused("zero byte")
            pairs[key] = self.value()
            self.skip()
            if self.peek() == ord(";"):
                self.i += 1
            elif self.peek() != ord("}"):
                raise Refused("; expected")
        self.leave()
        return ("k", sorted(pairs.items()))

    def top(self):
        v = self.value()
        self.skip()
        if self.i < len(self.t) and self.t[self.i] != 0:
            raise Refused("text after the value")
        return v


def read(text, table):
    """The tree of the text, or None when it is not a property list."""
    try:
        return Reader(text, table).top()
    except Refused:
        return None
    except RecursionError:
        return None


def from_json(j):
    """A tree of the library helper's JSON form."""
    if isinstance(j, list):
        return [from_json(x) for x in j]
    if "s" in j:
        return ("s", tuple(j["s"]))
    if "d" in j:
        return ("d", bytes.fromhex(j["d"]))
    return ("k", [(tuple(k["s"]), from_json(v)) for k, v in j["k"]])
