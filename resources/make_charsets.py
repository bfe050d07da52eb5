#!/usr/bin/env python3
"""Builds the library's character-set data from public data on a Debian host.

Outputs (all written atomically: temporary file, then rename):
  CharacterSets/EUCToUnicode.data    4-byte entries (EUC code, Unicode), sorted by EUC code
  CharacterSets/UnicodeToEUC.data    4-byte entries (Unicode, EUC code), sorted by Unicode
  CharacterSets/NonHangulDecomp.data canonical one-level decompositions of the BMP,
                                     Hangul syllables excepted (they decompose by rule)
  generated/ISOLatin2UpperHalf.inc   Unicode values of ISO 8859-2 bytes 0xA0-0xFF
  CharacterSets/<name>.bitmap        the eleven standard character sets: 8192 bytes,
  CharacterSets/<name>.dict          bit c % 8 of byte c / 8 for character c, or (for
                                     the four small sets) the compact property-list form

All 16-bit words are little-endian, the byte order of the i386 host the
library runs on. The Shift-JIS conversion needs no file of its own: it is
computed from the EUC tables.

Sources: glibc character maps (/usr/share/i18n/charmaps/EUC-JP.gz and
ISO-8859-2.gz) and the Unicode character database of Debian's unicode-data
(/usr/share/unicode: UnicodeData.txt, PropList.txt, DerivedCoreProperties.txt).
The decomposition table also has a fallback on Python's unicodedata module.

The standard sets take these Unicode classes from U+0100 on; below U+0100
every set holds exactly the library's built-in Latin-1 members, so a loaded
set and the built-in tables agree:
  controlCharacterSet               Cc and Cf
  whitespaceCharacterSet            White_Space without Zl, Zp and the line-break controls
  whitespaceAndNewlineCharacterSet  White_Space
  decimalDigitCharacterSet          Nd
  letterCharacterSet                L (Lu Ll Lt Lm Lo) and M (Mn Mc Me)
  lowercaseLetterCharacterSet       Lowercase
  uppercaseLetterCharacterSet       Uppercase
  alphanumericCharacterSet          the letter set and N (Nd Nl No)
  nonBaseCharacterSet               M (Mn Mc Me)
  decomposableCharacterSet          the characters of NonHangulDecomp.data
  illegalCharacterSet               unassigned code points (Cn), U+FFFF among them
The decomposition table and the decomposable set come from one list: the
canonical decompositions, and the built-in Latin-1 members without one
listed as decomposing to themselves.

Usage: make_charsets.py [--charmaps DIR] [--unicode-data FILE] [--out DIR]
"""
import argparse
import gzip
import os
import re
import struct
import sys
import tempfile

CHARMAP_LINE = re.compile(r'^<U([0-9A-Fa-f]{4,8})>\s+((?:/x[0-9A-Fa-f]{2})+)\s')


def read_charmap(path):
    """Yields (code point, bytes) for every single-character line of a glibc charmap."""
    opener = gzip.open if path.endswith('.gz') else open
    with opener(path, 'rt', encoding='ascii', errors='replace') as f:
        in_map = False
        for line in f:
            if line.startswith('CHARMAP'):
                in_map = True
                continue
            if line.startswith('END CHARMAP'):
                break
            if not in_map:
                continue
            m = CHARMAP_LINE.match(line)
            if m:
                seq = bytes(int(h, 16) for h in m.group(2).split('/x')[1:])
                yield int(m.group(1), 16), seq


def euc_tables(charmap_dir):
    """The JIS X 0208 part of EUC-JP: two bytes, both in 0xA1-0xFE."""
    to_unicode = {}
    for cp, seq in read_charmap(os.path.join(charmap_dir, 'EUC-JP.gz')):
        if len(seq) == 2 and 0xA1 <= seq[0] <= 0xFE and 0xA1 <= seq[1] <= 0xFE and cp <= 0xFFFF:
            code = seq[0] * 256 + seq[1]
            if code in to_unicode and to_unicode[code] != cp:
                sys.exit('make_charsets: EUC code %04X maps to two characters' % code)
            to_unicode[code] = cp
    if len(to_unicode) < 6000:
        sys.exit('make_charsets: EUC-JP character map looks incomplete (%d codes)' % len(to_unicode))
    from_unicode = {}
    for code in sorted(to_unicode):            # the lowest code wins for a character
        from_unicode.setdefault(to_unicode[code], code)
    return to_unicode, from_unicode


def latin2_upper_half(charmap_dir):
    table = {}
    for cp, seq in read_charmap(os.path.join(charmap_dir, 'ISO-8859-2.gz')):
        if len(seq) == 1 and seq[0] >= 0xA0:
            table[seq[0]] = cp
    missing = [b for b in range(0xA0, 0x100) if b not in table]
    if missing:
        sys.exit('make_charsets: ISO-8859-2 map lacks bytes %s' % missing)
    return [table[b] for b in range(0xA0, 0x100)]


def canonical_decompositions(unicode_data):
    """{character: [16-bit units]} for BMP characters with a canonical decomposition.

    Characters beyond the BMP in a decomposition (some compatibility
    ideographs decompose to them) are written as surrogate pairs."""
    result = {}
    if unicode_data and os.path.exists(unicode_data):
        with open(unicode_data, encoding='ascii') as f:
            for line in f:
                fields = line.split(';')
                cp, decomposition = int(fields[0], 16), fields[5].strip()
                if decomposition and not decomposition.startswith('<'):
                    result[cp] = [int(x, 16) for x in decomposition.split()]
    else:
        import unicodedata
        for cp in range(0x10000):
            decomposition = unicodedata.decomposition(chr(cp))
            if decomposition and not decomposition.startswith('<'):
                result[cp] = [int(x, 16) for x in decomposition.split()]
    hangul = range(0xAC00, 0xD7A4)
    return {cp: [unit for x in seq for unit in utf16_units(x)]
            for cp, seq in result.items() if cp <= 0xFFFF and cp not in hangul}


# The built-in Latin-1 members of the decomposable set.
LATIN1_DECOMPOSABLE = ([0x5E, 0x5F, 0x60, 0xA8, 0xAF, 0xB4, 0xB5, 0xB8] + list(range(0xC0, 0xC6))
                       + list(range(0xC7, 0xD0)) + list(range(0xD1, 0xD7)) + list(range(0xD8, 0xDE))
                       + list(range(0xE0, 0xE6)) + list(range(0xE7, 0xF0)) + list(range(0xF1, 0xF7))
                       + list(range(0xF8, 0xFE)) + [0xFF])


def decomposition_list(decompositions):
    """The table's entries: the canonical decompositions from U+0100 on, and
    every built-in Latin-1 member, with its canonical decomposition or itself."""
    result = {cp: seq for cp, seq in decompositions.items() if cp >= 0x100}
    for cp in LATIN1_DECOMPOSABLE:
        result[cp] = decompositions.get(cp, [cp])
    return result


def utf16_units(cp):
    """A character as the 16-bit units a string holds: itself, or a surrogate pair."""
    if cp <= 0xFFFF:
        return [cp]
    cp -= 0x10000
    return [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]


# ---------------------------------------------------------------- standard sets

def ranges_of(path):
    """{property: set of BMP code points} of a file in the PropList layout."""
    props = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            cps, prop = [x.strip() for x in line.split(';')[:2]]
            first, _, last = cps.partition('..')
            a, b = int(first, 16), int(last or first, 16)
            props.setdefault(prop, set()).update(c for c in range(a, min(b, 0xFFFF) + 1))
    return props


def general_categories(unicode_data):
    """{code point: category} for the BMP; ranges given by First/Last lines are filled."""
    cats = {}
    start = None
    with open(unicode_data, encoding='ascii') as f:
        for line in f:
            fields = line.split(';')
            cp, name, cat = int(fields[0], 16), fields[1], fields[2]
            if cp > 0xFFFF:
                break
            if name.endswith(', First>'):
                start = cp
                continue
            if name.endswith(', Last>') and start is not None:
                for c in range(start, cp + 1):
                    cats[c] = cat
                start = None
                continue
            cats[cp] = cat
    return cats


def in_runs(c, runs):
    return any(a <= c <= b for a, b in runs)


LATIN1_RULES = {
    'controlCharacterSet': lambda c: c <= 0x1F or 0x7F <= c <= 0x9F,
    'whitespaceCharacterSet': lambda c: c in (0x09, 0x20, 0xA0),
    'whitespaceAndNewlineCharacterSet': lambda c: c in (0x09, 0x0A, 0x20, 0xA0),
    'decimalDigitCharacterSet': lambda c: 0x30 <= c <= 0x39,
    'letterCharacterSet': lambda c: in_runs(c, LETTER_RUNS),
    'lowercaseLetterCharacterSet': lambda c: in_runs(c, [(0x61, 0x7A), (0xDF, 0xF6), (0xF8, 0xFF)]),
    'uppercaseLetterCharacterSet': lambda c: in_runs(c, [(0x41, 0x5A), (0xC0, 0xD6), (0xD8, 0xDE)]),
    'alphanumericCharacterSet': lambda c: in_runs(c, LETTER_RUNS) or 0x30 <= c <= 0x39,
    'nonBaseCharacterSet': lambda c: False,
    'decomposableCharacterSet': lambda c: c in LATIN1_DECOMPOSABLE,
    'illegalCharacterSet': lambda c: False,
}
LETTER_RUNS = [(0x41, 0x5A), (0x5E, 0x5E), (0x60, 0x7A), (0xA8, 0xA8), (0xAF, 0xAF), (0xB4, 0xB4),
               (0xB8, 0xB8), (0xC0, 0xD6), (0xD8, 0xF6), (0xF8, 0xFF)]
# The small sets are written in the compact form.
COMPACT_SETS = ('controlCharacterSet', 'whitespaceCharacterSet', 'whitespaceAndNewlineCharacterSet',
                'decimalDigitCharacterSet')


def standard_sets(unicode_dir, decomposable):
    """{set name: set of BMP code points} of the eleven standard sets."""
    cats = general_categories(os.path.join(unicode_dir, 'UnicodeData.txt'))
    props = ranges_of(os.path.join(unicode_dir, 'PropList.txt'))
    derived = ranges_of(os.path.join(unicode_dir, 'DerivedCoreProperties.txt'))
    bmp = range(0x100, 0x10000)

    def cat(*prefixes):
        return {c for c in bmp if cats.get(c, 'Cn')[:len(prefixes[0])] in prefixes or cats.get(c, 'Cn') in prefixes}

    white = props['White_Space']
    letters = cat('L') | cat('M')
    upper = {
        'controlCharacterSet': cat('Cc', 'Cf'),
        'whitespaceCharacterSet': {c for c in white if cats.get(c) not in ('Zl', 'Zp', 'Cc')},
        'whitespaceAndNewlineCharacterSet': set(white),
        'decimalDigitCharacterSet': cat('Nd'),
        'letterCharacterSet': letters,
        'lowercaseLetterCharacterSet': derived['Lowercase'],
        'uppercaseLetterCharacterSet': derived['Uppercase'],
        'alphanumericCharacterSet': letters | cat('N'),
        'nonBaseCharacterSet': cat('M'),
        'decomposableCharacterSet': set(decomposable),
        'illegalCharacterSet': {c for c in bmp if c not in cats},
    }
    return {name: {c for c in range(0x100) if LATIN1_RULES[name](c)} | {c for c in upper[name] if c >= 0x100}
            for name in LATIN1_RULES}


def bitmap_file(members):
    bits = bytearray(8192)
    for c in members:
        bits[c >> 3] |= 1 << (c & 7)
    return bytes(bits)


def dict_file(members):
    """The compact form as property-list text, in the layout the library dumps."""
    singles, ranges = [], []
    c = 0
    while c < 0x10000:
        if c not in members:
            c += 1
            continue
        first = c
        while c < 0x10000 and c in members:
            c += 1
        if c - first == 1:
            singles.append(first)
        else:
            ranges += [first, c - 1]
    text = '{\n\tnsingles = %d;\n\tnranges = %d;\n\tsingmin = %d;\n\tsingmax = %d;\n' % (
        len(singles), len(ranges) // 2, min(singles) if singles else 0x1FFFF, max(singles) if singles else 0)
    text += '\tsingles = ( %s );\n' % ', '.join(map(str, singles))
    text += '\tranges = ( %s );\n}\n' % ', '.join(map(str, ranges))
    return text.encode('ascii')


def decomposition_file(decompositions):
    """Header of four words (word 2 = index count), the index, then zero-ended lists."""
    chars = sorted(decompositions)
    n = len(chars)
    offset = 4 + 2 * n
    index, lists = [], []
    for c in chars:
        index += [c, offset]
        lists += decompositions[c] + [0]
        offset += len(decompositions[c]) + 1
    if offset > 0xFFFF:
        sys.exit('make_charsets: decomposition table too large for 16-bit offsets')
    words = [0, 0, n, 0] + index + lists
    return struct.pack('<%dH' % len(words), *words)


def pairs_file(pairs):
    return b''.join(struct.pack('<HH', a, b) for a, b in pairs)


def write_atomically(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path), prefix='.tmp-')
    try:
        with os.fdopen(fd, 'wb') as f:
            f.write(data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description='Build the character-set data files.')
    p.add_argument('--charmaps', default='/usr/share/i18n/charmaps')
    p.add_argument('--unicode-data', default='/usr/share/unicode/UnicodeData.txt')
    p.add_argument('--unicode-dir', default='/usr/share/unicode',
                   help='folder of UnicodeData.txt, PropList.txt and DerivedCoreProperties.txt')
    p.add_argument('--out', default=here)
    args = p.parse_args()

    to_unicode, from_unicode = euc_tables(args.charmaps)
    latin2 = latin2_upper_half(args.charmaps)
    decompositions = decomposition_list(canonical_decompositions(args.unicode_data))
    sets_members = standard_sets(args.unicode_dir, decompositions)

    sets = os.path.join(args.out, 'CharacterSets')
    write_atomically(os.path.join(sets, 'EUCToUnicode.data'), pairs_file(sorted(to_unicode.items())))
    write_atomically(os.path.join(sets, 'UnicodeToEUC.data'), pairs_file(sorted(from_unicode.items())))
    write_atomically(os.path.join(sets, 'NonHangulDecomp.data'), decomposition_file(decompositions))
    for name, members in sets_members.items():
        if name in COMPACT_SETS:
            write_atomically(os.path.join(sets, name + '.dict'), dict_file(members))
        else:
            write_atomically(os.path.join(sets, name + '.bitmap'), bitmap_file(members))
    inc = ['// Unicode values of ISO 8859-2 bytes 0xA0-0xFF.',
           '// Generated by resources/make_charsets.py from the glibc ISO-8859-2 map; do not edit.']
    for row in range(0, 96, 8):
        inc.append(' '.join('0x%04X,' % cp for cp in latin2[row:row + 8]))
    write_atomically(os.path.join(args.out, 'generated', 'ISOLatin2UpperHalf.inc'),
                     ('\n'.join(inc) + '\n').encode('ascii'))
    print('make_charsets: %d EUC codes, %d characters to EUC, %d decompositions'
          % (len(to_unicode), len(from_unicode), len(decompositions)))


if __name__ == '__main__':
    main()
