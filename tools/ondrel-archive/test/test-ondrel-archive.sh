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
  env -u LD_LIBRARY_PATH "$tool" "$@" >"$work/$name.out" 2>"$work/$name.err" <"${STDIN:-/dev/null}"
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
[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
