#!/usr/bin/env bash
# Writes an example program of objects.md, the output it must print and,
# when a fifth path is given, the guide's CMake file that builds it.
# usage: extract-example.sh objects.md program.cpp expected.txt [name [CMakeLists.txt]]
# The program is the first fenced block after "<!-- example: NAME -->"
# (NAME defaults to objects-example.cpp), the output the first fenced block
# after the next "<!-- output -->".
set -euo pipefail
doc=$1 program=$2 expected=$3 name=${4:-objects-example.cpp} cmakelists=${5:-}
# part 1: the program, part 2: the output
example_block() {
  awk -v marker="<!-- example: $name -->" -v part="$1" '
    index($0, marker) == 1 { found = 1; next }
    found == 1 && /^```/ { if (inside) { found = 2; inside = 0; if (part == 1) exit; next } inside = 1; next }
    found == 1 && inside && part == 1 { print }
    found == 2 && /^<!-- output -->/ { found = 3; next }
    found == 3 && /^```/ { if (inside) exit; inside = 1; next }
    found == 3 && inside && part == 2 { print }' "$doc"
}
block_after() {  # the first fenced block after the marker line
  awk -v marker="$1" '
    index($0, marker) == 1 { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$doc"
}
example_block 1 >"$program"
example_block 2 >"$expected"
[ -s "$program" ] && [ -s "$expected" ] || { echo "extract-example: example $name not found in $doc" >&2; exit 1; }
if [ -n "$cmakelists" ]; then
  block_after '<!-- cmake: CMakeLists.txt -->' >"$cmakelists"
  [ -s "$cmakelists" ] || { echo "extract-example: CMake file not found in $doc" >&2; exit 1; }
fi
