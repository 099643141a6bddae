#!/bin/bash
# Builds the package and runs the main road on a sample machine: the
# rendering plug-in (USB and network build) loaded as UNIDRV loads it, a
# generated text-like A4 page printed through both builds and a colour A4
# page in red and black and in green and black into files, their streams
# decoded (planes as PBM files and a preview PNG of each page); then the
# simulated USB printer plugged in and the network printer started on
# 127.0.0.1, and the setup wizard, headless, installing both printers on the
# machine (a screenshot of every page as it was shown); the sample pages
# printed through the installed queues and the sheets in the trays; Printing Preferences and
# the printer's properties through the UI plug-in with a screenshot of
# every page; a watermark typed in the watermark editor (with a screenshot
# of it) and printed; the status window over the printer ready, printing a
# real job and jammed in the middle of it; the print log's rows; and last
# the wizard again, removing both printers, and what the removal leaves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only the command and what it loads and starts: the tests and benchmarks
# are built by scripts/run-tests.sh.
ninja -C build/release tz9050lb package
default_machine="$PWD/build/sample-machine"
export TZ9050LB_MACHINE="${TZ9050LB_MACHINE:-$default_machine}"
# The wizard installs on a machine without the printers: the sample's own
# machine starts afresh.
[ "$TZ9050LB_MACHINE" = "$default_machine" ] && rm -rf "$TZ9050LB_MACHINE"
tool=build/release/bin/tz9050lb
sample=build/sample
mkdir -p "$sample"
rm -f "$sample"/setup-*.png

# Ends the status monitors that the installation started on this machine
# (the processes of the machine whose program is a monitor and that run).
end_monitors() {
  for process in "$TZ9050LB_MACHINE"/processes/*.process; do
    [ -f "$process" ] && grep -q '^Image=.*_PSM\.EXE$' "$process" && ! grep -q '^EndTime=' "$process" &&
      kill "$(sed -n 's/^Id=//p' "$process")" 2>/dev/null || true
  done
}
pids=()
stop() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done; pids=(); }
trap stop EXIT

echo "== USB build (the plug-in beside the command; no printer needs to be installed) =="
"$tool" info
echo "== network build =="
"$tool" info --net
echo "== sample page: A4 at 600 dpi, printed through both builds into files =="
"$tool" sample-page "$sample/page.pbm" --paper A4 --dpi 600
"$tool" print -o "$sample/usb.job" --paper A4 --dpi 600 "$sample/page.pbm"
"$tool" inspect "$sample/usb.job" --planes "$sample/usb-planes"
"$tool" print --net -o "$sample/net.job" --paper A4 --dpi 600 "$sample/page.pbm"
"$tool" inspect "$sample/net.job" --planes "$sample/net-planes"
echo "== colour page: A4 at 600 dpi, red and black (USB), green and black (network) =="
"$tool" sample-page "$sample/color.ppm" --paper A4 --dpi 600 --color
"$tool" print -o "$sample/red.job" --color red "$sample/color.ppm"
"$tool" inspect "$sample/red.job" --planes "$sample/red-planes" --spot red
"$tool" print --net -o "$sample/green.job" --color green --contrast 1.5 "$sample/color.ppm"
"$tool" inspect "$sample/green.job" --planes "$sample/green-planes" --spot green
echo "decoded planes and previews: $sample/usb-planes, $sample/net-planes, $sample/red-planes, $sample/green-planes"

echo "== the printers: the simulated TZ9050LB plugged in by USB, and one on the network at 127.0.0.1 =="
usb_tray="$sample/usb-tray"
net_tray="$sample/net-tray"
rm -rf "$usb_tray" "$net_tray"
"$tool" printer run --tray "$usb_tray" & pids+=($!)
usb_pid=$!
"$tool" printer run --net --tray "$net_tray" & pids+=($!)
for _ in $(seq 50); do
  [ -S "$TZ9050LB_MACHINE/devices/usb/TZ9050LB/port" ] && [ -f "$TZ9050LB_MACHINE/devices/net/TZ9050LB_NET/address" ] && break
  sleep 0.1
done
echo "without the installation a job to the queue is refused:"
"$tool" print "$sample/page.pbm" || true

# The wizard on the first actions of a file (all but the last with -1): each
# page pictured as it was shown, with its own buttons, and the dialogs still
# open when its actions run out.
wizard() {  # wizard ACTIONS LINES SCREENSHOT
  grep -v '^#' "$1" > "$sample/setup-actions.all"
  head -n "$2" "$sample/setup-actions.all" > "$sample/setup-actions"
  QT_QPA_PLATFORM=offscreen "$tool" setup --actions "$sample/setup-actions" --screenshot "$3"
}
echo "== the setup wizard installs both printers on this machine =="
# The print log folder that the wizard is told, made by the user beforehand.
mkdir -p "$TZ9050LB_MACHINE/C/PrintLog"
install=scripts/wizard-install-both.txt
# The safety notice, then the print log folder dialog and the folder browser
# over page 3 (nothing is installed yet when the run stops there).
wizard "$install" 1 "$sample/setup-install-notice.png"
wizard "$install" 8 "$sample/setup-install-log-folder.png"
# The whole installation, its progress told as it goes: the welcome page
# (setup-install.png), the driver choice (-2), the progress page with its
# results (-3) and the finish page (-4).
wizard "$install" -1 "$sample/setup-install.png"
grep -A3 '^\[TZ9050LB' "$TZ9050LB_MACHINE/C/Windows/system32/spool/printers.ini"
# The installation started the status monitors; the sample ends them, so
# that its own runs of the monitor show their windows.
end_monitors

echo "== through the installed TZ9050LB (USB001): the text page and the colour page in red =="
"$tool" print --paper A4 --dpi 600 "$sample/page.pbm"
"$tool" print --color red "$sample/color.ppm"
echo "== through the installed TZ9050LB_NET (127.0.0.1): the text page =="
"$tool" print --net --paper A4 --dpi 600 "$sample/page.pbm"

echo "== Printing Preferences and printer properties (UI plug-in), headless, with screenshots =="
actions="$sample/sheet-actions"
printf 'page 高级\npage 113\n' > "$actions"
QT_QPA_PLATFORM=offscreen "$tool" preferences --actions "$actions" --screenshot "$sample/preferences.png"
printf 'page 112\npage 122\n' > "$actions"
QT_QPA_PLATFORM=offscreen "$tool" properties --actions "$actions" --screenshot "$sample/properties.png"
echo "== a watermark typed in the editor (其他设置, 编辑(&E)), then printed =="
printf 'page 113\nclick 1169\nclick 1157\nclick 1158\ntype 1297 样张 Sample\ntype 1302 60\ntype 1324 30\n' > "$actions"
QT_QPA_PLATFORM=offscreen "$tool" preferences --actions "$actions" --screenshot "$sample/editor.png"
printf 'page 113\nclick 1169\nclick 1157\nclick 1158\ntype 1297 样张 Sample\ntype 1302 60\ntype 1324 30\nok\nok\n' > "$actions"
"$tool" preferences --actions "$actions" > /dev/null
"$tool" print -o "$sample/watermark.job" "$sample/page.pbm"
"$tool" inspect "$sample/watermark.job" --planes "$sample/watermark-planes" --quiet
printf 'page 113\nclick 1169\nok\n' > "$actions"  # the page's defaults: the next runs print without the watermark
"$tool" preferences --actions "$actions" > /dev/null
"$tool" info --ui
echo "sheet screenshots: $sample/preferences*.png, $sample/properties*.png"
echo "watermark editor: $sample/editor-3.png (the sheet behind it: $sample/editor.png, editor-2.png)"
echo "watermark planes: $sample/watermark-planes"

echo "== the status window over the USB printer, headless, with screenshots =="
settings="$TZ9050LB_MACHINE/C/Program Files (x86)/KESTRO/TZ9050LB/TZ9050LB_SMD.DAT"
# The USB printer plugged in again at ten seconds a sheet, so that the
# screenshots catch a job in the middle.
kill "$usb_pid"; wait "$usb_pid" 2>/dev/null || true
"$tool" printer run --tray "$usb_tray" --ppm 6 & pids+=($!)
for _ in $(seq 50); do [ -S "$TZ9050LB_MACHINE/devices/usb/TZ9050LB/port" ] && break; sleep 0.1; done
: > "$sample/monitor-actions"
QT_QPA_PLATFORM=offscreen "$tool" monitor --actions "$sample/monitor-actions" --screenshot "$sample/monitor-ready.png"
# A real job of two copies; the window shows it once the printer prints it.
"$tool" print --copies 2 --paper A4 --dpi 600 "$sample/page.pbm" & job_pid=$!
for _ in $(seq 100); do grep -q '^Printing=1' "$settings" 2>/dev/null && break; sleep 0.1; done
printf 'wait 3200\n' > "$sample/monitor-actions"
QT_QPA_PLATFORM=offscreen "$tool" monitor --actions "$sample/monitor-actions" --screenshot "$sample/monitor-printing.png"
# The paper jams in the middle of the job; the job waits until it is cleared.
"$tool" printer state jam
QT_QPA_PLATFORM=offscreen "$tool" monitor --actions "$sample/monitor-actions" --screenshot "$sample/monitor-jam.png"
"$tool" printer state ready
wait "$job_pid"
stop
echo "status window screenshots: $sample/monitor-ready.png, $sample/monitor-printing.png, $sample/monitor-jam.png"
echo "== the trays: one PNG a sheet =="
ls -l "$usb_tray" "$net_tray"

# The rows of a print log database, read with its shipped password.
log_rows() {
  printf "PRAGMA key = '40392717';\nSELECT * FROM PRINTDOC;\n" | sqlcipher "$1" | grep -v '^ok$' || true
}
echo "== the print logs (C:\\PrintLog, the folder told to the wizard) =="
log_rows "$TZ9050LB_MACHINE/C/PrintLog/TZ9050LB_PLg.MDB"
log_rows "$TZ9050LB_MACHINE/C/PrintLog/TZ9050LB_NET_PLg.MDB"

echo "== the setup wizard removes both printers =="
remove=scripts/wizard-remove-both.txt
wizard "$remove" 1 "$sample/setup-remove-notice.png"
# The whole removal, up to the progress page's results: the welcome page
# (setup-remove.png), the choice to remove (-2) and the results (-3).
wizard "$remove" 6 "$sample/setup-remove.png"
program_folder="$TZ9050LB_MACHINE/C/Program Files (x86)/KESTRO/TZ9050LB"
echo "printers after the removal: $(grep -c '^\[' "$TZ9050LB_MACHINE/C/Windows/system32/spool/printers.ini" 2>/dev/null || true)"
echo "what stays:"
echo "  the print log with its rows:"
log_rows "$TZ9050LB_MACHINE/C/PrintLog/TZ9050LB_PLg.MDB" | sed 's/^/    /'
echo "  the program folder, empty: $(ls -A "$program_folder" | wc -l) files in $program_folder"
echo "  WIN.INI [R7Setup] $(grep '^AUTOSELECT=' "$TZ9050LB_MACHINE/C/Windows/win.ini")"
echo "setup wizard screenshots, a page as it was shown and the dialogs:" $sample/setup-*.png
