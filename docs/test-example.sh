#!/usr/bin/env bash
# Builds an example of objects.md against an installed library as a
# program outside the tree would, runs it and compares its output with the
# one the guide shows. With "pkg-config" it compiles with the flags of
# ondrel.pc; with "cmake" it copies the installed tree elsewhere (the package
# must not depend on where it was installed) and builds with the guide's
# CMake file through find_package (the program takes that file's source name).
# usage: test-example.sh PREFIX WORKDIR pkg-config|cmake [EXAMPLE-NAME]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 work=$2 how=$3 name=${4:-objects-example.cpp}
rm -rf "$work"
mkdir -p "$work/src"
"$here/extract-example.sh" "$here/objects.md" "$work/src/objects-example.cpp" "$work/expected.txt" \
  "$name" "$work/src/CMakeLists.txt"
# KR_EXAMPLE_FLAGS: extra flags for a sanitizer build of the library.
case $how in
  pkg-config)
    export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
    g++ $(pkg-config --cflags ondrel) ${KR_EXAMPLE_FLAGS:-} "$work/src/objects-example.cpp" \
      $(pkg-config --libs ondrel) -o "$work/objects-example"
    program=$work/objects-example
    ;;
  cmake)
    cp -a "$prefix" "$work/moved-prefix"
    "${KR_CMAKE:-cmake}" -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/moved-prefix" \
      -DCMAKE_CXX_FLAGS="${KR_EXAMPLE_FLAGS:-}" -DCMAKE_EXE_LINKER_FLAGS="${KR_EXAMPLE_FLAGS:-}" >"$work/configure.log"
    "${KR_CMAKE:-cmake}" --build "$work/build" >"$work/build.log"
    program=$work/build/objects-example
    ;;
  *) echo "test-example: build with pkg-config or cmake, not '$how'" >&2; exit 2 ;;
esac
env -u LD_LIBRARY_PATH "$program" >"$work/actual.txt"
diff -u "$work/expected.txt" "$work/actual.txt"
echo "example $name ($how): output matches"
