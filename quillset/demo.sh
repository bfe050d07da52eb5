#!/usr/bin/env bash
# Shows quillset at work: formats a sample text into PostScript files in
# OUTDIR (plain, and two landscape columns with decorated headers) and, when
# Ghostscript is there, renders the first page of each as a PNG.
set -euo pipefail
prefix=${1:?usage: demo.sh PREFIX OUTDIR}
out=${2:?usage: demo.sh PREFIX OUTDIR}
export PATH="$prefix/bin:$PATH"   # messages then name the program "quillset"
qs=quillset
mkdir -p "$out"
sample="$out/quillset-sample.txt"
{
  printf 'quillset sample\n===============\n\n'
  printf 'Plain text becomes PostScript pages, measured with AFM font metrics.\n'
  printf 'Tabs:\tone\ttwo\tthree\n'
  printf 'Special characters are escaped: (parentheses) and back\\slashes.\n'
  printf 'Over-striking with backspace: b\bb\bbold and _\bu_\bn_\bd_\be_\br\n'
  printf 'A long line wraps at the right margin: %s\n' "$(printf 'word %.0s' $(seq 1 40))"
  for i in $(seq 1 60); do printf '%3d\tline of the sample text\n' "$i"; done
} > "$sample"

echo "sample text: $sample ($(wc -l < "$sample") lines)"
echo "\$ quillset -p quillset-sample.ps quillset-sample.txt"
"$qs" -p "$out/quillset-sample.ps" "$sample" 2>&1 | sed 's/^/  /'
echo "\$ quillset -r -2 -G -p quillset-sample-2up.ps quillset-sample.txt  (landscape, two columns, decorated header)"
"$qs" -r -2 -G -p "$out/quillset-sample-2up.ps" "$sample" 2>&1 | sed 's/^/  /'
for ps in "$out/quillset-sample.ps" "$out/quillset-sample-2up.ps"; do
  pages=$(grep -c '^%%Page:' "$ps")
  echo "$(basename "$ps"): $(wc -c < "$ps") bytes, $pages page(s)"
  if command -v gs >/dev/null; then
    png="${ps%.ps}-page1.png"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -sPAPERSIZE=letter -r60 -dFirstPage=1 -dLastPage=1 \
      -sOutputFile="$png" "$ps"
    echo "  first page rendered: $png"
  fi
done
