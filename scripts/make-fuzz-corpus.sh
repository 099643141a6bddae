#!/bin/sh
# Writes the seed corpus of the job stream fuzzer: small job streams of every
# page path (plain, banded, colour in both pairs, poster tiles, zoom,
# landscape, 180 degrees, a blank page) from both builds, printed by the
# built tz9050lb. Usage: scripts/make-fuzz-corpus.sh [BUILD_DIR]
set -eu
build="${1:-build/release}"
tool="$build/bin/tz9050lb"
out="fuzz/corpus/jobstream"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TZ9050LB_MACHINE="$work/machine"
mkdir -p "$out"
"$tool" sample-page "$work/page.pbm" --paper 20x30mm
"$tool" sample-page "$work/colour.ppm" --paper 20x30mm --color
printf 'P1\n1 1\n0\n' > "$work/blank.pbm"
n=0
for build_flag in "" "--net"; do
  name="usb"
  [ -n "$build_flag" ] && name="net"
  while read -r label options image; do
    # Options are one word, ":" between an option and its value; "-" is none.
    [ "$options" = "-" ] && options=""
    options="$(echo "$options" | tr ':' ' ')"
    # shellcheck disable=SC2086
    "$tool" print -o "$out/$name-$label.job" $build_flag --paper 20x30mm $options "$work/$image"
    n=$((n + 1))
  done <<LIST
plain - page.pbm
banded --banded page.pbm
red --color:red colour.ppm
green --color:green colour.ppm
poster --poster:2 page.pbm
zoom --zoom:150 page.pbm
landscape --landscape page.pbm
rotate --rotate180 page.pbm
blank - blank.pbm
LIST
done
echo "$n job streams in $out"
