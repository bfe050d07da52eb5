#!/usr/bin/env bash
# Writes an example program of objects.md and the output it must print.
# usage: extract-example.sh objects.md program.cpp expected.txt [name]
# The program is the first fenced block after "<!-- example: NAME -->"
# (NAME defaults to objects-example.cpp), the output the first fenced block
# after the next "<!-- output -->".
set -euo pipefail
doc=$1 program=$2 expected=$3 name=${4:-objects-example.cpp}
# piece 1: the program, piece 2: the output
block() {
  awk -v marker="<!-- example: $name -->" -v piece="$1" '
    index($0, marker) == 1 { found = 1; next }
    found == 1 && /^```/ { if (inside) { found = 2; inside = 0; if (piece == 1) exit; next } inside = 1; next }
    found == 1 && inside && piece == 1 { print }
    found == 2 && /^<!-- output -->/ { found = 3; next }
    found == 3 && /^```/ { if (inside) exit; inside = 1; next }
    found == 3 && inside && piece == 2 { print }' "$doc"
}
block 1 >"$program"
block 2 >"$expected"
[ -s "$program" ] && [ -s "$expected" ] || { echo "extract-example: example $name not found in $doc" >&2; exit 1; }
