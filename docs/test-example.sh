#!/usr/bin/env bash
# Builds an example of objects.md against an installed library with
# pkg-config, as a program outside the tree would, runs it and compares its
# output with the one the guide shows.
# usage: test-example.sh PREFIX WORKDIR [EXAMPLE-NAME]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 work=$2 name=${3:-objects-example.cpp}
mkdir -p "$work"
"$here/extract-example.sh" "$here/objects.md" "$work/t.cpp" "$work/expected.txt" "$name"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cd "$work"
# KR_EXAMPLE_FLAGS: extra flags for a sanitizer build of the library.
g++ $(pkg-config --cflags ondrel) ${KR_EXAMPLE_FLAGS:-} t.cpp $(pkg-config --libs ondrel) -o example
env -u LD_LIBRARY_PATH ./example >actual.txt
diff -u expected.txt actual.txt
echo "example: output matches"
