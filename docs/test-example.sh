#!/usr/bin/env bash
# Builds the examples of objects.md against an installed library as a
# program outside the tree would, runs each and compares its output with the
# one the guide shows. With "pkg-config" it builds every example with the
# flags of ondrel.pc; with "cmake" it copies the installed tree elsewhere (the
# package must not depend on where it was installed) and builds the first
# example with the guide's CMake file through find_package.
# usage: test-example.sh PREFIX WORKDIR pkg-config|cmake
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 work=$2 how=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
# KR_EXAMPLE_FLAGS: extra flags for a sanitizer build of the library.
check() {  # name program
  env -u LD_LIBRARY_PATH "$2" >"$1.actual"
  diff -u "$1.expected" "$1.actual"
  echo "example $1 ($how): output matches"
}
case $how in
  pkg-config)
    export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
    for name in $(sed -n 's/^<!-- example: \(.*\) -->$/\1/p' "$here/objects.md"); do
      "$here/extract-example.sh" "$here/objects.md" "$name" "$name" "$name.expected"
      g++ $(pkg-config --cflags ondrel) ${KR_EXAMPLE_FLAGS:-} -x c++ "$name" $(pkg-config --libs ondrel) -o "$name.bin"
      check "$name" "./$name.bin"
    done
    ;;
  cmake)
    mkdir src
    "$here/extract-example.sh" "$here/objects.md" objects-example.cpp src/objects-example.cpp \
      objects-example.cpp.expected src/CMakeLists.txt
    cp -a "$prefix" moved-prefix
    "${KR_CMAKE:-cmake}" -S src -B build -G Ninja -DCMAKE_PREFIX_PATH="$work/moved-prefix" \
      -DCMAKE_CXX_FLAGS="${KR_EXAMPLE_FLAGS:-}" -DCMAKE_EXE_LINKER_FLAGS="${KR_EXAMPLE_FLAGS:-}" >configure.log
    "${KR_CMAKE:-cmake}" --build build >build.log
    check objects-example.cpp build/objects-example
    ;;
  *) echo "test-example: build with pkg-config or cmake, not '$how'" >&2; exit 2 ;;
esac
