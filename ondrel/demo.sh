#!/usr/bin/env bash
# Shows the object core and strings at work: builds small programs against
# the installed library with pkg-config and runs them.
# usage: ondrel/demo.sh PREFIX OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(cd "$1" && pwd)
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
echo "building ondrel/demo/demo.cpp with: g++ \$(pkg-config --cflags ondrel) demo.cpp \$(pkg-config --libs ondrel)"
g++ $(pkg-config --cflags ondrel) "$here/demo/demo.cpp" $(pkg-config --libs ondrel) -o "$work/ondrel-demo"
"$work/ondrel-demo" >"$out/ondrel-demo.txt" 2>&1
cat "$out/ondrel-demo.txt"
echo "(this output is also in $out/ondrel-demo.txt)"
echo
echo "strings: building ondrel/demo/strings.cpp the same way"
g++ $(pkg-config --cflags ondrel) "$here/demo/strings.cpp" $(pkg-config --libs ondrel) -o "$work/ondrel-strings"
env -u ONDREL_ROOT "$work/ondrel-strings" >"$out/ondrel-strings.txt" 2>&1
cat "$out/ondrel-strings.txt"
echo "(this output is also in $out/ondrel-strings.txt)"
