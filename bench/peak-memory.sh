#!/bin/bash
# Peak resident memory of whole `tz9050lb print` runs: the text-like A4 page
# at 600 and 1200 dpi and the colour A4 page at 600 dpi, each beside the
# size of one page raster (1-bit, rows padded to 32 bits) of that page; then
# a 1-page and a 100-page job of the text page, whose peaks must be alike.
# usage: bench/peak-memory.sh [BUILD_DIR]   (default build/release; needs GNU time)
set -euo pipefail
build="${1:-build/release}"
tool="$build/bin/tz9050lb"
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (package time)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TZ9050LB_MACHINE="$work/machine"
run() {  # name, raster width, raster height, sample options, print options
  local name="$1" w="$2" h="$3" sample="$4" opts="$5"
  local file="$work/$name"
  # shellcheck disable=SC2086
  "$tool" sample-page "$file" --paper A4 $sample
  # shellcheck disable=SC2086
  /usr/bin/time -f %M -o "$work/rss" "$tool" print -o "$work/$name.job" $opts "$file"
  local rss raster
  rss=$(tail -1 "$work/rss")
  raster=$(( (w + 31) / 32 * 4 * h / 1024 ))
  printf '%-28s peak %7d KiB; page raster %6d KiB; 3 rasters + 20 MiB %7d KiB\n' \
    "$name" "$rss" "$raster" $(( 3 * raster + 20480 ))
}
"$tool" sample-page "$work/warm.pbm" --paper A4 >/dev/null
"$tool" print -o "$work/warm.job" "$work/warm.pbm"  # sets up the machine
run text-600.pbm 4960 7016 "--dpi 600" "--dpi 600"
run text-1200.pbm 9920 14032 "--dpi 1200" "--dpi 1200"
run color-600.ppm 4960 7016 "--dpi 600 --color" "--dpi 600 --color red"
# A long job costs what one page costs: 1 page and 100 pages of the A4 text page.
pages() {  # count
  local args=() i
  for ((i = 0; i < $1; i++)); do args+=("$work/text-600.pbm"); done
  /usr/bin/time -f %M -o "$work/rss" "$tool" print -o "$work/pages.job" --dpi 600 "${args[@]}"
  printf '%-28s peak %7d KiB\n' "text-600 x $1 pages" "$(tail -1 "$work/rss")"
}
pages 1
pages 100
