#!/bin/bash
# Builds the package, starts the simulated TZ9050LB twice (a USB printer
# device and a network printer on 127.0.0.1:9100), installs both printers
# with the setup wizard, headless, unless the machine has them, prints the
# sample pages through both queues (TZ9050LB on USB001, TZ9050LB_NET on
# 127.0.0.1) and shows the sheets that landed in the trays. The simulators
# stop at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only the command and what it loads and starts: the tests and benchmarks
# are built by scripts/run-tests.sh.
ninja -C build/release tz9050lb package
export TZ9050LB_MACHINE="${TZ9050LB_MACHINE:-$PWD/build/printer-machine}"
tool=build/release/bin/tz9050lb
sample=build/printer-sample
mkdir -p "$sample"
usb_tray="$sample/usb-tray"
net_tray="$sample/net-tray"
rm -rf "$usb_tray" "$net_tray"

# Ends the status monitors that the installation started on this machine
# (the processes of the machine whose program is a monitor and that run).
end_monitors() {
  for process in "$TZ9050LB_MACHINE"/processes/*.process; do
    [ -f "$process" ] && grep -q '^Image=.*_PSM\.EXE$' "$process" && ! grep -q '^EndTime=' "$process" &&
      kill "$(sed -n 's/^Id=//p' "$process")" 2>/dev/null || true
  done
}
pids=()
stop() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done; }
trap stop EXIT
"$tool" printer run --tray "$usb_tray" & pids+=($!)
"$tool" printer run --net --tray "$net_tray" & pids+=($!)
# Both printers are up once the USB one's socket and the network one's folder are there.
for _ in $(seq 50); do
  [ -S "$TZ9050LB_MACHINE/devices/usb/TZ9050LB/port" ] && [ -f "$TZ9050LB_MACHINE/devices/net/TZ9050LB_NET/address" ] && break
  sleep 0.1
done

if ! grep -qx '\[TZ9050LB\]' "$TZ9050LB_MACHINE/C/Windows/system32/spool/printers.ini" 2>/dev/null ||
   ! grep -qx '\[TZ9050LB_NET\]' "$TZ9050LB_MACHINE/C/Windows/system32/spool/printers.ini"; then
  echo "== the setup wizard installs both printers (print logs in C:\PrintLog) =="
  mkdir -p "$TZ9050LB_MACHINE/C/PrintLog"
  "$tool" setup --actions scripts/wizard-install-both.txt > /dev/null
  end_monitors
fi
"$tool" sample-page "$sample/page.pbm" --paper A4 --dpi 600
"$tool" sample-page "$sample/color.ppm" --paper A4 --dpi 600 --color
echo "== through TZ9050LB (USB001): the text page and the colour page in red =="
"$tool" print --paper A4 --dpi 600 "$sample/page.pbm"
"$tool" print --color red "$sample/color.ppm"
echo "== through TZ9050LB_NET (127.0.0.1): the text page =="
"$tool" print --net --paper A4 --dpi 600 "$sample/page.pbm"
stop
pids=()
echo "== the trays =="
ls -l "$usb_tray" "$net_tray"
