#!/usr/bin/env bash
# Builds the examples of objects.md against an installed library as a
# program outside the tree would, runs them and compares their output with
# the one the guide shows. With "pkg-config" it compiles every example with
# the flags of ondrel.pc; with "cmake" it copies the installed tree elsewhere
# (the package must not depend on where it was installed) and builds
# objects-example.cpp with the guide's CMake file through find_package.
# usage: test-example.sh PREFIX WORKDIR pkg-config|cmake
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
doc=$here/objects.md
prefix=$1 work=$2 how=$3
rm -rf "$work"
mkdir -p "$work"
check() {  # program expected
  env -u LD_LIBRARY_PATH "$1" >"$2.actual"
  diff -u "$2" "$2.actual"
}
# KR_EXAMPLE_FLAGS: extra flags for a sanitizer build of the library.
case $how in
  pkg-config)
    export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
    for name in $(sed -n 's/^<!-- example: \(.*\) -->$/\1/p' "$doc"); do
      "$here/extract-example.sh" "$doc" "$name" "$work/$name" "$work/$name.expected"
      g++ $(pkg-config --cflags ondrel) ${KR_EXAMPLE_FLAGS:-} -x c++ "$work/$name" \
        $(pkg-config --libs ondrel) -o "$work/$name.bin"
      check "$work/$name.bin" "$work/$name.expected"
      echo "example $name (pkg-config): output matches"
    done
    ;;
  cmake)
    mkdir -p "$work/src"
    "$here/extract-example.sh" "$doc" objects-example.cpp "$work/src/objects-example.cpp" "$work/expected.txt" \
      "$work/src/CMakeLists.txt"
    cp -a "$prefix" "$work/moved-prefix"
    "${KR_CMAKE:-cmake}" -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/moved-prefix" \
      -DCMAKE_CXX_FLAGS="${KR_EXAMPLE_FLAGS:-}" -DCMAKE_EXE_LINKER_FLAGS="${KR_EXAMPLE_FLAGS:-}" >"$work/configure.log"
    "${KR_CMAKE:-cmake}" --build "$work/build" >"$work/build.log"
    check "$work/build/objects-example" "$work/expected.txt"
    echo "example objects-example.cpp (cmake): output matches"
    ;;
  *) echo "test-example: build with pkg-config or cmake, not '$how'" >&2; exit 2 ;;
esac
