#!/bin/bash
# Wall time and processor time (user + sys) of the setup wizard's whole
# installation of both printers and their removal again, headless, each run
# on a fresh machine root: the simulated TZ9050LB plugged in as a USB
# printer and one running as a network printer on a loopback address, the
# wizard run by `tz9050lb setup` on scripts/wizard-install-both.txt, then on
# scripts/wizard-remove-both.txt. The processor time is that of the command,
# the wizard and the programs the wizard waits for (Quendra, Instavo); the
# status monitors the installation starts run on and are not counted. Prints
# the medians of the runs and the share of wall time the processor took.
# With a second build (an older commit's, say) the runs alternate between the
# two and both are printed, side by side.
# usage: bench/install-cpu.sh [BUILD_DIR] [RUNS] [OTHER_BUILD_DIR]
#        (default build/release, 3 runs; needs GNU time)
set -euo pipefail
cd "$(dirname "$0")/.."
builds=("${1:-build/release}")
runs="${2:-3}"
[ -n "${3:-}" ] && builds+=("$3")
for build in "${builds[@]}"; do
  [ -x "$build/bin/tz9050lb" ] || { echo "no $build/bin/tz9050lb: build first" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (package time)" >&2; exit 2; }
# A loopback address of its own, so that the tests' printers do not meet it.
address=127.0.91.1
work="$(mktemp -d)"
pids=()
stop() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done; pids=(); }
# The removal ends the status monitors that the installation started; a run
# that failed may leave them, and they are ended with it (the programs whose
# command line starts on this bench's machine, each by its id).
end_leftovers() {
  local pid
  for pid in $(pgrep -f "^\"?$work/machine/" || true); do kill "$pid" 2>/dev/null || true; done
}
trap 'stop; end_leftovers; rm -rf "$work"' EXIT
sed "s/^type 1031 .*/type 1031 $address/" scripts/wizard-install-both.txt > "$work/install.txt"
cp scripts/wizard-remove-both.txt "$work/remove.txt"

# The queues of the machine's spooler.
queues() { grep -o '^\[TZ9050LB[^]]*\]' "$TZ9050LB_MACHINE/C/Windows/system32/spool/printers.ini" 2>/dev/null | tr '\n' ' ' || true; }

# One wizard run: appends "wall cpu" in seconds to $work/<build index>.<step>.
timed_setup() {  # INDEX TOOL STEP
  local index=$1 tool=$2 step=$3
  if ! /usr/bin/time -f '%e %U %S' -o "$work/time" "$tool" setup --actions "$work/$step.txt" > "$work/setup.log" 2>&1; then
    cat "$work/setup.log" >&2
    echo "tz9050lb setup --actions $step.txt failed" >&2
    exit 1
  fi
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time" >> "$work/$index.$step"
}

one_run() {  # INDEX BUILD
  local index=$1 tool="$2/bin/tz9050lb"
  export TZ9050LB_MACHINE="$work/machine"
  rm -rf "$TZ9050LB_MACHINE"
  "$tool" printer run --tray "$work/usb-tray" > "$work/usb-printer.log" 2>&1 & pids+=($!)
  "$tool" printer run --net --address "$address" --tray "$work/net-tray" > "$work/net-printer.log" 2>&1 & pids+=($!)
  for _ in $(seq 100); do
    [ -S "$TZ9050LB_MACHINE/devices/usb/TZ9050LB/port" ] && [ -f "$TZ9050LB_MACHINE/devices/net/TZ9050LB_NET/address" ] && break
    sleep 0.1
  done
  mkdir -p "$TZ9050LB_MACHINE/C/PrintLog"
  timed_setup "$index" "$tool" install
  [ "$(queues)" = "[TZ9050LB] [TZ9050LB_NET] " ] || { echo "$2: the installation left the queues: $(queues)" >&2; exit 1; }
  timed_setup "$index" "$tool" remove
  [ -z "$(queues)" ] || { echo "$2: the removal left the queues: $(queues)" >&2; exit 1; }
  stop
}

for ((run = 0; run < runs; ++run)); do
  for index in "${!builds[@]}"; do one_run "$index" "${builds[$index]}"; done
done

median() { sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
line() {  # LABEL FILE...
  local label=$1 wall cpu
  shift
  wall=$(paste -d' ' "$@" | awk '{ s = 0; for (i = 1; i <= NF; i += 2) s += $i; print s }' | median)
  cpu=$(paste -d' ' "$@" | awk '{ s = 0; for (i = 2; i <= NF; i += 2) s += $i; print s }' | median)
  awk -v l="$label" -v w="$wall" -v c="$cpu" 'BEGIN { printf "  %-22s wall %6.1f s   processor %6.2f s   %5.1f %% of wall\n", l, w, c, 100 * c / w }'
}
for index in "${!builds[@]}"; do
  echo "${builds[$index]} (medians of $runs runs)"
  line "install both printers" "$work/$index.install"
  line "remove both printers" "$work/$index.remove"
  line "install and remove" "$work/$index.install" "$work/$index.remove"
done
