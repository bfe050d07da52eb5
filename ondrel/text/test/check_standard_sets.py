#!/usr/bin/env python3
"""Compares the library's standard sets, as dumped by the set-files test,
with the sets the generator derives from the Unicode data.

usage: check_standard_sets.py DUMP-DIR UNICODE-DIR
Exits 77 (skipped) when the Unicode data is not installed."""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', '..', 'resources'))
import make_charsets  # noqa: E402


def main():
    dump_dir, unicode_dir = sys.argv[1:3]
    if not os.path.exists(os.path.join(unicode_dir, 'UnicodeData.txt')):
        print('check_standard_sets: no Unicode data in %s; skipped' % unicode_dir)
        return 77
    decompositions = make_charsets.decomposition_list(
        make_charsets.canonical_decompositions(os.path.join(unicode_dir, 'UnicodeData.txt')))
    expected = make_charsets.standard_sets(unicode_dir, decompositions)
    failures = 0
    for name, members in sorted(expected.items()):
        with open(os.path.join(dump_dir, name), 'rb') as f:
            bits = f.read()
        actual = {c for c in range(0x10000) if bits[c >> 3] >> (c & 7) & 1}
        extra, missing = sorted(actual - members), sorted(members - actual)
        if extra or missing:
            failures += 1
            print('%s: %d extra (%s), %d missing (%s)' % (name, len(extra), ' '.join('%04X' % c for c in extra[:8]),
                                                          len(missing), ' '.join('%04X' % c for c in missing[:8])))
        else:
            print('%s: %d members as the Unicode data gives' % (name, len(members)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
