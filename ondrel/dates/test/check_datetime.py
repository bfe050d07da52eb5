#!/usr/bin/env python3
"""Checks calendar fields against Python's datetime.

Each line of the input: seconds since 1 January 2001 UTC, the zone's offset
in seconds, then year, month, day, hour, minute, second, weekday (0 for
Sunday) and day of year as the library answered them. The exit status is 1
when any line differs; the first few are shown.
"""
import datetime
import sys

REFERENCE = datetime.datetime(2001, 1, 1)

def main(path):
    checked = bad = 0
    shown = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            t, offset = int(fields[0]), int(fields[1])
            got = tuple(int(x) for x in fields[2:10])
            local = REFERENCE + datetime.timedelta(seconds=t + offset)
            want = (local.year, local.month, local.day, local.hour, local.minute, local.second,
                    (local.weekday() + 1) % 7, local.timetuple().tm_yday)
            checked += 1
            if got != want:
                bad += 1
                if len(shown) < 10:
                    shown.append('%d %+d: library %s, datetime %s' % (t, offset, got, want))
    print('datetime: %d instants, %d differ' % (checked, bad))
    for s in shown:
        print(s)
    return 1 if bad else 0

if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
