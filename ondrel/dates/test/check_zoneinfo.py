#!/usr/bin/env python3
"""Checks zone samples against Python's zoneinfo.

Each line of the input: zone name, seconds since 1970, offset, abbreviation,
daylight-saving flag (0 or 1), as the library answered them. zoneinfo reads
the same compiled files. Differences are counted and the first few shown;
the exit status is 1 when there is any.
"""
import datetime
import sys
import zoneinfo

def main(path):
    zones = {}
    checked = bad = 0
    shown = []
    with open(path) as f:
        for line in f:
            name, t, offset, abbreviation, dst = line.split()
            if name not in zones:
                with open('/usr/share/zoneinfo/' + name, 'rb') as z:
                    zones[name] = zoneinfo.ZoneInfo.from_file(z, key=name)
            tz = zones[name]
            moment = datetime.datetime.fromtimestamp(int(t), tz)
            want = (int(moment.utcoffset().total_seconds()), moment.tzname(), int(moment.dst() != datetime.timedelta(0)))
            got = (int(offset), abbreviation, int(dst))
            checked += 1
            if want != got:
                bad += 1
                if len(shown) < 10:
                    shown.append('%s at %s: library %s, zoneinfo %s' % (name, t, got, want))
    print('zoneinfo: %d instants in %d zones, %d differ' % (checked, len(zones), bad))
    for s in shown:
        print(s)
    return 1 if bad else 0

if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
