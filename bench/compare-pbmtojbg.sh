#!/bin/bash
# Times whole `tz9050lb print` runs against `pbmtojbg -q` encoding the same
# planes, alternately, and prints the medians and their ratio:
# - a generated text-like A4 600-dpi page against its PBM;
# - a generated colour A4 600-dpi page (`--color red`) against both of the
#   planes its job carries, encoded one after the other.
# Each print run is a whole process: start, plug-in load, the job, the
# stream written; so is each pbmtojbg run.
# usage: bench/compare-pbmtojbg.sh [BUILD_DIR] [RUNS]   (default build/release, 10)
set -euo pipefail
build="${1:-build/release}"
runs="${2:-10}"
tool="$build/bin/tz9050lb"
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 2; }
command -v pbmtojbg >/dev/null || { echo "pbmtojbg not found (package jbigkit-bin)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TZ9050LB_MACHINE="$work/machine"
"$tool" sample-page "$work/page.pbm" --paper A4 --dpi 600
"$tool" sample-page "$work/color.ppm" --paper A4 --dpi 600 --color
"$tool" print -o "$work/warm.job" "$work/page.pbm"  # sets up the machine
"$tool" print -o "$work/color.job" --color red "$work/color.ppm"
"$tool" inspect "$work/color.job" --planes "$work/planes" --quiet

now_ns() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
report() {  # NAME; the medians of print_us and jbig_us
  local name=$1
  local p j
  p=$(printf '%s\n' "${print_us[@]}" | median)
  j=$(printf '%s\n' "${jbig_us[@]}" | median)
  awk -v name="$name" -v p="$p" -v j="$j" -v n="$runs" 'BEGIN {
    printf "%s: tz9050lb print median %.1f ms, pbmtojbg -q median %.1f ms (%d runs), ratio %.2f\n",
           name, p / 1000, j / 1000, n, p / j }'
}

print_us=()
jbig_us=()
for ((i = 0; i < runs; ++i)); do
  t0=$(now_ns)
  "$tool" print -o "$work/page.job" "$work/page.pbm"
  t1=$(now_ns)
  pbmtojbg -q "$work/page.pbm" "$work/page.jbg"
  t2=$(now_ns)
  print_us+=("$(( (t1 - t0) / 1000 ))")
  jbig_us+=("$(( (t2 - t1) / 1000 ))")
done
echo "text page: $(stat -c %s "$work/page.pbm") bytes PBM; stream $(stat -c %s "$work/page.job") bytes, pbmtojbg $(stat -c %s "$work/page.jbg") bytes"
report "text A4 600 dpi"

print_us=()
jbig_us=()
for ((i = 0; i < runs; ++i)); do
  t0=$(now_ns)
  "$tool" print -o "$work/color.job" --color red "$work/color.ppm"
  t1=$(now_ns)
  pbmtojbg -q "$work/planes/page1-black.pbm" "$work/black.jbg"
  pbmtojbg -q "$work/planes/page1-color.pbm" "$work/red.jbg"
  t2=$(now_ns)
  print_us+=("$(( (t1 - t0) / 1000 ))")
  jbig_us+=("$(( (t2 - t1) / 1000 ))")
done
echo "colour page: $(stat -c %s "$work/color.ppm") bytes PPM; stream $(stat -c %s "$work/color.job") bytes, pbmtojbg $(( $(stat -c %s "$work/black.jbg") + $(stat -c %s "$work/red.jbg") )) bytes"
report "colour A4 600 dpi"
