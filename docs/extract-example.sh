#!/usr/bin/env bash
# Writes the example program of objects.md, the output it must print and,
# when a fourth path is given, the guide's CMake file that builds it.
# usage: extract-example.sh objects.md program.cpp expected.txt [CMakeLists.txt]
set -euo pipefail
doc=$1 program=$2 expected=$3 cmakelists=${4:-}
block_after() {  # the first fenced block after the marker line
  awk -v marker="$1" '
    $0 ~ marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$doc"
}
block_after '<!-- example: objects-example.cpp -->' >"$program"
block_after '<!-- output -->' >"$expected"
[ -s "$program" ] && [ -s "$expected" ] || { echo "extract-example: example not found in $doc" >&2; exit 1; }
if [ -n "$cmakelists" ]; then
  block_after '<!-- cmake: CMakeLists.txt -->' >"$cmakelists"
  [ -s "$cmakelists" ] || { echo "extract-example: CMake file not found in $doc" >&2; exit 1; }
fi
