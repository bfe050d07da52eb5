#!/usr/bin/env bash
# Runs the installed ondrel-archive on small archives and compares its
# output, messages and exit statuses with the expected ones.
# usage: test-ondrel-archive.sh PROGRAM FIXTURE-DIR WORK-DIR
set -uo pipefail
tool=$1 fixtures=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
failures=0
# check NAME EXPECTED-STATUS EXPECTED-STDOUT EXPECTED-STDERR -- ARGS...
check() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  # Every case ends within seconds; status 124 marks one that did not.
  env -u LD_LIBRARY_PATH timeout 10 "$tool" "$@" >"$work/$name.out" 2>"$work/$name.err" <"${STDIN:-/dev/null}"
  local got=$?
  printf '%s' "$out" >"$work/$name.want-out"
  printf '%s' "$err" >"$work/$name.want-err"
  if [ "$got" != "$status" ] || ! cmp -s "$work/$name.out" "$work/$name.want-out" ||
     ! cmp -s "$work/$name.err" "$work/$name.want-err"; then
    echo "FAIL $name: status $got (want $status)"
    diff -u "$work/$name.want-out" "$work/$name.out"
    diff -u "$work/$name.want-err" "$work/$name.err"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}
usage=$'usage: ondrel-archive dump|print FILE\n'
check dump-array 0 "$(cat "$fixtures/array.dump")"$'\n' "" -- dump "$fixtures/array.archive"
check print-array 0 $'(5, 5)\n' "" -- print "$fixtures/array.archive"
check print-nil 0 $'nil\n' "" -- print "$fixtures/nil.archive"
check dump-nil 0 $'header 4 "streamtyped" 1000\ntypes "@"\n  object nil\n' "" -- dump "$fixtures/nil.archive"
STDIN=$fixtures/array.archive check print-stdin 0 $'(5, 5)\n' "" -- print -
trunc="$fixtures/truncated.archive"
check print-truncated 1 "" "ondrel-archive: $trunc: *** End of archive encountered prematurely at 30"$'\n' -- print "$trunc"
check dump-truncated 1 "" "ondrel-archive: $trunc: *** End of archive encountered prematurely at 30"$'\n' -- dump "$trunc"
check print-not-archive 1 "" "ondrel-archive: $fixtures/array.dump: not a typed-stream archive"$'\n' -- print "$fixtures/array.dump"
check missing-file 1 "" "ondrel-archive: $work/none: No such file or directory"$'\n' -- print "$work/none"
check no-arguments 2 "" "$usage" --
check bad-command 2 "" "$usage" -- list "$fixtures/nil.archive"
check extra-argument 2 "" "$usage" -- dump a b
# archive FILE FORMAT ITEM...: writes an archive of that format byte,
# header included; items are two-digit hex bytes or 'quoted' text.
archive() {
  local file=$1 item
  printf "\\x$2\\x0bstreamtyped\\x81\\xe8\\x03" >"$file"
  shift 2
  for item in "$@"; do
    case $item in
      \'*) item=${item#\'} && printf '%s' "${item%\'}" >>"$file" ;;
      *) printf "\\x$item" >>"$file" ;;
    esac
  done
}
# Version 3 puts no type string before an object read with -decodeObject
# (the root; here also a node's two links) and an integer after its class.
archive "$work/node.archive" 03 84 84 84 05 "'TNode'" 00 84 84 08 "'KRObject'" 00 85 07 84 01 "'i'" 2a \
  85 84 93 07 94 05 85 85 86 86
check dump-v3-nodes 0 'header 3 "streamtyped" 1000
object #-110
  class TNode version 0 #-109
    class KRObject version 0 #-108
  types "i"
    i 42
  object nil
  object #-107
    class ->#-109
    types "i"
      i 5
    object nil
    object nil
' "" -- dump "$work/node.archive"
# An array reads its elements with a type string, in version 3 as well.
archive "$work/array3.archive" 03 84 84 84 07 "'KRArray'" 00 84 84 08 "'KRObject'" 00 85 07 84 01 "'i'" 01 \
  84 01 "'@'" 84 93 07 94 00 86 86
check dump-v3-array 0 'header 3 "streamtyped" 1000
object #-110
  class KRArray version 0 #-109
    class KRObject version 0 #-108
  types "i"
    i 1
  types "@"
    object #-107
      class ->#-109
      types "i"
        i 0
' "" -- dump "$work/array3.archive"
check print-v3-array 0 $'(())\n' "" -- print "$work/array3.archive"
# Elements that hold no bytes list nothing, however many there are.
archive "$work/empty-elements.archive" 04 84 0d "'[4000000000!]'"
check dump-empty-elements 0 $'header 4 "streamtyped" 1000\ntypes "[4000000000!]"\n  [4000000000!]\n' "" \
  -- dump "$work/empty-elements.archive"
[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
