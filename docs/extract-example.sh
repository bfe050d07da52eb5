#!/usr/bin/env bash
# Writes one example program of objects.md and the output it must print: the
# first fenced block after "<!-- example: NAME -->" and the first fenced
# block after the "<!-- output -->" that follows it. With a fifth path it
# also writes the guide's CMake file (the block after "<!-- cmake: CMakeLists.txt -->").
# usage: extract-example.sh objects.md NAME program.cpp expected.txt [CMakeLists.txt]
set -euo pipefail
doc=$1 name=$2 program=$3 expected=$4 cmakelists=${5:-}
extract() {  # which = program or output
  awk -v marker="<!-- example: $name -->" -v which="$1" '
    index($0, marker) == 1 { found = 1; next }
    found && which == "output" && !inOutput && index($0, "<!-- output -->") == 1 { inOutput = 1; next }
    found && (which == "program" || inOutput) && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$doc"
}
block_after() {  # the first fenced block after the marker line
  awk -v marker="$1" '
    index($0, marker) == 1 { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$doc"
}
extract program >"$program"
extract output >"$expected"
[ -s "$program" ] && [ -s "$expected" ] || { echo "extract-example: example $name not found in $doc" >&2; exit 1; }
if [ -n "$cmakelists" ]; then
  block_after '<!-- cmake: CMakeLists.txt -->' >"$cmakelists"
  [ -s "$cmakelists" ] || { echo "extract-example: CMake file not found in $doc" >&2; exit 1; }
fi
