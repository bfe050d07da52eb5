#!/usr/bin/env bash
# Shows slyce at work on a sparse disk image: inquiries, a scripted
# repartitioning read back by util-linux, and a session through the menus.
# usage: slyce/demo.sh PREFIX OUTDIR
set -euo pipefail
prefix=$(cd "$1" && pwd)
out=$2/slyce
rm -rf "$out"
mkdir -p "$out"
slyce=$prefix/bin/slyce
sandbox=$prefix/bin/slyce-sandbox

# A 600 MB disk with the common 255-head, 63-sector translation.
image=$out/disk.img
truncate -s 600M "$image"
"$sandbox" "$out/root" "$image" 76 255 63
export SLYCE_ROOT=$out/root

ask() {
  printf '  slyce /dev/rhd0h %-22s -> %s\n' "$*" "$("$slyce" /dev/rhd0h "$@")"
}

echo "A blank 600 MB image, BIOS geometry 76 cylinders x 255 heads x 63 sectors:"
ask -isDiskPartitioned
ask -diskSize
ask -freeSpace

echo "Repartitioning for 100 MB of DOS plus KORVANOS:"
"$slyce" /dev/rhd0h -dosPlusKorvan 100
ask -isDiskPartitioned
ask -isThereKorvanPartition
ask -installSize
sfdisk --dump "$image" > "$out/after-dosPlusKorvan.sfdisk"
echo "  util-linux reads back:"
sed -n 's/^.*disk.img\([0-9]\) :/    partition \1:/p' "$out/after-dosPlusKorvan.sfdisk"

echo "Through the menus: delete the KORVANOS partition, create a 200 MB Linux"
echo "partition and a KORVANOS one in the rest, then save:"
printf '2\n2\n1\n2\n82\n200\n1\n1\n290\n6\ny\n' | "$slyce" /dev/rhd0h > "$out/menu-session.txt"
sfdisk --dump "$image" > "$out/after-menu.sfdisk"
sed -n 's/^.*disk.img\([0-9]\) :/    partition \1:/p' "$out/after-menu.sfdisk"
sfdisk --verify "$image" | sed 's/^/  sfdisk --verify: /'
echo "  the menu transcript is in $out/menu-session.txt"

echo "A disk that sfdisk laid out on 1 MiB boundaries, Linux and NTFS:"
other=$out/other.img
truncate -s 600M "$other"
printf 'label: dos\nstart=2048, size=409600, type=83\nstart=411648, size=204800, type=7\n' |
  sfdisk --quiet "$other"
"$sandbox" "$out/other-root" "$other" 76 255 63
export SLYCE_ROOT=$out/other-root
ask -isDiskPartitioned
ask -freeSpace
"$slyce" /dev/rhd0h -setAvailableToKorvan
echo "  after -setAvailableToKorvan, util-linux reads back:"
sfdisk --dump "$other" > "$out/other-after.sfdisk"
sed -n 's/^.*other.img\([0-9]\) :/    partition \1:/p' "$out/other-after.sfdisk"
