#!/usr/bin/env bash
# Builds every example of objects.md against an installed library with
# pkg-config, as a program outside the tree would, runs it and compares its
# output with the one the guide shows.
# usage: test-example.sh PREFIX WORKDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 work=$2
mkdir -p "$work"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cd "$work"
for name in $(sed -n 's/^<!-- example: \(.*\) -->$/\1/p' "$here/objects.md"); do
  "$here/extract-example.sh" "$here/objects.md" "$name" "$name" "$name.expected"
  # KR_EXAMPLE_FLAGS: extra flags for a sanitizer build of the library.
  g++ $(pkg-config --cflags ondrel) ${KR_EXAMPLE_FLAGS:-} -x c++ "$name" $(pkg-config --libs ondrel) -o "$name.bin"
  env -u LD_LIBRARY_PATH "./$name.bin" >"$name.actual"
  diff -u "$name.expected" "$name.actual"
  echo "example $name: output matches"
done
