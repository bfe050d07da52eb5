#!/usr/bin/env python3
"""Builds the region dictionary of the time zones from Debian's tzdata.

Output (written atomically: temporary file, then rename):
  zoneinfo/RegionsDictionary  a property-list dictionary with
    Regions          an array with one array per country code of zone.tab:
                     the code, then its zones in the order of zone.tab
    AbbreviationMap  abbreviation -> array of the zones of zone1970.tab that
                     use it since 1970, the preferred zone first

A zone uses an abbreviation when a local-time type of its compiled file
that a transition since 1970 selects, or the type in force after its last
transition, carries it. Abbreviations written as offsets ("+0530", "-03")
are left out: they name no zone and would collide with the keys of
fixed-offset zones. The zones of PREFERRED come first; then zones that use
the abbreviation in transitions from 2026 on; among them the zones of the
country with the most zones using it now, in the order of zone.tab (the
country's principal zone first).

Usage: make_regions.py [--zoneinfo DIR] [--out FILE]
"""
import argparse
import os
import struct
import tempfile

# Transitions from this instant on (1 January 2026 UTC) count as present use.
RECENT = 1767225600
# Zones that win over every other zone using the same abbreviation, in this
# order: the zones these abbreviations are commonly understood to mean.
PREFERRED = ['America/New_York', 'America/Chicago', 'America/Denver', 'America/Los_Angeles',
             'America/Anchorage', 'Pacific/Honolulu', 'Europe/London', 'Europe/Paris', 'Europe/Athens',
             'Europe/Moscow', 'Asia/Kolkata', 'Asia/Tokyo', 'Australia/Sydney', 'Africa/Johannesburg']


def read_tab(path):
    rows = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            fields = line.rstrip('\n').split('\t')
            rows.append((fields[0].split(','), fields[2]))
    return rows


def abbreviations_since_1970(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'TZif' or len(data) < 44:
        return set()
    times, types, chars = struct.unpack('>3i', data[32:44])
    p = 44
    stamps = struct.unpack('>%di' % times, data[p:p + 4 * times]); p += 4 * times
    indices = data[p:p + times]; p += times
    kinds = [struct.unpack('>ibB', data[p + 6 * i:p + 6 * i + 6]) for i in range(types)]; p += 6 * types
    area = data[p:p + chars]
    def name(i):
        start = kinds[i][2]
        return area[start:area.index(b'\0', start)].decode('ascii')
    # Seconds each abbreviation is in force from 1970 to the end of the
    # 32-bit range (the last type stays in force after the last transition).
    seconds = {}
    end = 2 ** 31
    for j in range(times):
        start, stop = max(stamps[j], 0), stamps[j + 1] if j + 1 < times else end
        if stop > start:
            seconds[name(indices[j])] = seconds.get(name(indices[j]), 0) + stop - start
    if not times:
        seconds[name(0)] = end
    recent = {name(indices[j]) for j in range(times) if stamps[j] >= RECENT} if times else {name(0)}
    if times and not recent:
        recent = {name(indices[-1])}
    return {n: (s, n in recent) for n, s in seconds.items() if n and n[0] not in '+-'}


def quoted(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def render(regions, abbreviation_map):
    lines = ['{', '    Regions = (']
    entries = ['        (%s)' % ', '.join(quoted(x) for x in row) for row in regions]
    lines.append(',\n'.join(entries))
    lines.append('    );')
    lines.append('    AbbreviationMap = {')
    for abbreviation in sorted(abbreviation_map):
        zones = ', '.join(quoted(z) for z in abbreviation_map[abbreviation])
        lines.append('        %s = (%s);' % (quoted(abbreviation), zones))
    lines.append('    };')
    lines.append('}')
    return '\n'.join(lines) + '\n'


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument('--zoneinfo', default='/usr/share/zoneinfo')
    parser.add_argument('--out', default=os.path.join(here, 'zoneinfo', 'RegionsDictionary'))
    args = parser.parse_args()

    by_country = {}
    for codes, zone in read_tab(os.path.join(args.zoneinfo, 'zone.tab')):
        by_country.setdefault(codes[0], []).append(zone)
    regions = [[code] + zones for code, zones in sorted(by_country.items())]

    order = {}
    country = {}
    for codes, zone in read_tab(os.path.join(args.zoneinfo, 'zone.tab')):
        order.setdefault(zone, len(order))
        country.setdefault(zone, codes[0])
    users = {}
    for codes, zone in read_tab(os.path.join(args.zoneinfo, 'zone1970.tab')):
        country.setdefault(zone, codes[0])
        order.setdefault(zone, len(order))
        for abbreviation, use in abbreviations_since_1970(os.path.join(args.zoneinfo, zone)).items():
            users.setdefault(abbreviation, {})[zone] = use
    abbreviation_map = {}
    for abbreviation, zones in users.items():
        current = [z for z in zones if zones[z][1]] or list(zones)
        per_country = {}
        for z in current:
            per_country[country[z]] = per_country.get(country[z], 0) + 1
        abbreviation_map[abbreviation] = sorted(
            zones, key=lambda z: (PREFERRED.index(z) if z in PREFERRED else len(PREFERRED), not zones[z][1],
                           -per_country.get(country[z], 0), order[z]))

    text = render(regions, abbreviation_map)
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    fd, temporary = tempfile.mkstemp(dir=os.path.dirname(args.out))
    with os.fdopen(fd, 'w', encoding='ascii') as f:
        f.write(text)
    os.chmod(temporary, 0o644)
    os.rename(temporary, args.out)


if __name__ == '__main__':
    main()
