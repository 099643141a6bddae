#!/bin/bash
# Times a whole `tz9050lb print` of a generated text-like A4 600-dpi page
# (process start, plug-in load, the job, the stream written) against
# `pbmtojbg -q` encoding the same PBM, alternately, and prints the medians
# and their ratio.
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
"$tool" print -o "$work/warm.job" "$work/page.pbm"  # sets up the machine

now_ns() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
print_ms=()
jbig_ms=()
for ((i = 0; i < runs; ++i)); do
  t0=$(now_ns)
  "$tool" print -o "$work/page.job" "$work/page.pbm"
  t1=$(now_ns)
  pbmtojbg -q "$work/page.pbm" "$work/page.jbg"
  t2=$(now_ns)
  print_ms+=("$(( (t1 - t0) / 1000 ))")
  jbig_ms+=("$(( (t2 - t1) / 1000 ))")
done
p=$(printf '%s\n' "${print_ms[@]}" | median)
j=$(printf '%s\n' "${jbig_ms[@]}" | median)
echo "page: A4 600 dpi, $(stat -c %s "$work/page.pbm") bytes PBM; stream $(stat -c %s "$work/page.job") bytes, pbmtojbg $(stat -c %s "$work/page.jbg") bytes"
awk -v p="$p" -v j="$j" -v n="$runs" 'BEGIN {
  printf "tz9050lb print: median %.1f ms of %d runs\n", p / 1000, n
  printf "pbmtojbg -q:    median %.1f ms of %d runs\n", j / 1000, n
  printf "ratio: %.2f\n", p / j }'
