#!/usr/bin/env bash
# An installed library finds its data tree beside itself: a program built
# against the staged install decodes EUC (which needs the table files)
# without ONDREL_ROOT, also after the install tree is copied elsewhere;
# ONDREL_ROOT still comes first.
# usage: installed-root-test.sh PREFIX WORKDIR
set -euo pipefail
prefix=$(cd "$1" && pwd) work=$2
rm -rf "$work" && mkdir -p "$work/empty"
cat >"$work/euc.cpp" <<'CPP'
#include <stdio.h>
#include "ondrel/Ondrel.h"
int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  id s = kr::initWithBytes_length_encoding_(kr::alloc(KR_CLASS(KRString)), "\xb0\xa1", 2u,
                                            KRStringEncoding(KREUCStringEncoding));
  if (s) printf("decoded U+%04X\n", unsigned(kr::characterAtIndex_(s, 0u)));
  else printf("no table\n");
  printf("default encoding %u\n", kr::defaultCStringEncoding(KR_CLASS(KRString)));
  kr::release(s);
  kr::release(pool);
  return 0;
}
CPP
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cflags=$(pkg-config --cflags ondrel)
g++ $cflags ${KR_EXAMPLE_FLAGS:-} "$work/euc.cpp" $(pkg-config --libs ondrel) -o "$work/euc"
check() {  # expected-output command...
  local want=$1; shift
  local got; got=$("$@" 2>/dev/null)
  if [ "$got" != "$want" ]; then echo "FAIL: $* gave '$got', expected '$want'"; exit 1; fi
  echo "ok: $want ($*)"
}
check $'decoded U+4E9C\ndefault encoding 2' env -u ONDREL_ROOT -u LD_LIBRARY_PATH "$work/euc"
check $'no table\ndefault encoding 2' env -u LD_LIBRARY_PATH ONDREL_ROOT="$work/empty" "$work/euc"
# The missing table is reported once through the log, with its time stamp.
err=$(env -u LD_LIBRARY_PATH ONDREL_ROOT="$work/empty" "$work/euc" 2>&1 >/dev/null)
case $err in
  *"] KRCharConversion: could not load EUC conversion table (EUCToUnicode.data)."*) echo "ok: logged: ${err#*] }" ;;
  *) echo "FAIL: log line missing: $err"; exit 1 ;;
esac
# The same install copied to another place.
mkdir -p "$work/moved"
cp -r "$prefix/lib" "$prefix/share" "$work/moved/"
g++ $cflags ${KR_EXAMPLE_FLAGS:-} "$work/euc.cpp" -L"$work/moved/lib" -lOndrel_s -Wl,-rpath,"$work/moved/lib" -o "$work/euc-moved"
# The copy's own tree says ISO Latin 1: the moved library reads that one.
printf 5 >"$work/moved/share/ondrel/KorvanLibrary/SystemResources/Ondrel/CStringEncoding"
check $'decoded U+4E9C\ndefault encoding 5' env -u ONDREL_ROOT -u LD_LIBRARY_PATH "$work/euc-moved"
echo "1 passed, 0 failed"
