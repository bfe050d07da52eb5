#!/usr/bin/env python3
"""Builds the library's character-set data from public data on a Debian host.

Outputs (all written atomically: temporary file, then rename):
  CharacterSets/EUCToUnicode.data    4-byte entries (EUC code, Unicode), sorted by EUC code
  CharacterSets/UnicodeToEUC.data    4-byte entries (Unicode, EUC code), sorted by Unicode
  CharacterSets/NonHangulDecomp.data canonical one-level decompositions of the BMP,
                                     Hangul syllables excepted (they decompose by rule)
  generated/ISOLatin2UpperHalf.inc   Unicode values of ISO 8859-2 bytes 0xA0-0xFF

All 16-bit words are little-endian, the byte order of the i386 host the
library runs on. The Shift-JIS conversion needs no file of its own: it is
computed from the EUC tables.

Sources: glibc character maps (/usr/share/i18n/charmaps/EUC-JP.gz and
ISO-8859-2.gz) and the Unicode character database
(/usr/share/unicode/UnicodeData.txt, else Python's unicodedata module).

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


def utf16_units(cp):
    """A character as the 16-bit units a string holds: itself, or a surrogate pair."""
    if cp <= 0xFFFF:
        return [cp]
    cp -= 0x10000
    return [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]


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
    p.add_argument('--out', default=here)
    args = p.parse_args()

    to_unicode, from_unicode = euc_tables(args.charmaps)
    latin2 = latin2_upper_half(args.charmaps)
    decompositions = canonical_decompositions(args.unicode_data)

    sets = os.path.join(args.out, 'CharacterSets')
    write_atomically(os.path.join(sets, 'EUCToUnicode.data'), pairs_file(sorted(to_unicode.items())))
    write_atomically(os.path.join(sets, 'UnicodeToEUC.data'), pairs_file(sorted(from_unicode.items())))
    write_atomically(os.path.join(sets, 'NonHangulDecomp.data'), decomposition_file(decompositions))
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
