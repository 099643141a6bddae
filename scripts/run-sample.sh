#!/bin/bash
# Builds the package and runs the main job on a sample: the rendering
# plug-in (USB and network build) loaded as UNIDRV loads it, then prints a
# generated text-like A4 page through both builds and a colour A4 page in
# red and black and in green and black, and decodes the streams (planes as
# PBM files and a preview PNG of each page); then shows Printing Preferences
# and the printer's properties through the UI plug-in, headless, with a
# screenshot of every page; types a watermark in the watermark editor (with a
# screenshot of it) and prints the sample page with it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only the command and what it loads and starts: the tests and benchmarks
# are built by scripts/run-tests.sh.
ninja -C build/release tz9050lb package
export TZ9050LB_MACHINE="${TZ9050LB_MACHINE:-$PWD/build/sample-machine}"
echo "== USB build =="
build/release/bin/tz9050lb info
echo "== network build =="
build/release/bin/tz9050lb info --net
echo "== sample page: A4 at 600 dpi, printed through both builds =="
sample="build/sample"
mkdir -p "$sample"
build/release/bin/tz9050lb sample-page "$sample/page.pbm" --paper A4 --dpi 600
build/release/bin/tz9050lb print -o "$sample/usb.job" --paper A4 --dpi 600 "$sample/page.pbm"
build/release/bin/tz9050lb inspect "$sample/usb.job" --planes "$sample/usb-planes"
build/release/bin/tz9050lb print --net -o "$sample/net.job" --paper A4 --dpi 600 "$sample/page.pbm"
build/release/bin/tz9050lb inspect "$sample/net.job" --planes "$sample/net-planes"
echo "== colour page: A4 at 600 dpi, red and black (USB), green and black (network) =="
build/release/bin/tz9050lb sample-page "$sample/color.ppm" --paper A4 --dpi 600 --color
build/release/bin/tz9050lb print -o "$sample/red.job" --color red "$sample/color.ppm"
build/release/bin/tz9050lb inspect "$sample/red.job" --planes "$sample/red-planes" --spot red
build/release/bin/tz9050lb print --net -o "$sample/green.job" --color green --contrast 1.5 "$sample/color.ppm"
build/release/bin/tz9050lb inspect "$sample/green.job" --planes "$sample/green-planes" --spot green
echo "== Printing Preferences and printer properties (UI plug-in), headless, with screenshots =="
actions="$sample/sheet-actions"
printf 'page 高级\npage 113\n' > "$actions"
QT_QPA_PLATFORM=offscreen build/release/bin/tz9050lb preferences --actions "$actions" --screenshot "$sample/preferences.png"
printf 'page 112\npage 122\n' > "$actions"
QT_QPA_PLATFORM=offscreen build/release/bin/tz9050lb properties --actions "$actions" --screenshot "$sample/properties.png"
echo "== a watermark typed in the editor (其他设置, 编辑(&E)), then printed =="
printf 'page 113\nclick 1169\nclick 1157\nclick 1158\ntype 1297 样张 Sample\ntype 1302 60\ntype 1324 30\n' > "$actions"
QT_QPA_PLATFORM=offscreen build/release/bin/tz9050lb preferences --actions "$actions" --screenshot "$sample/editor.png"
printf 'page 113\nclick 1169\nclick 1157\nclick 1158\ntype 1297 样张 Sample\ntype 1302 60\ntype 1324 30\nok\nok\n' > "$actions"
build/release/bin/tz9050lb preferences --actions "$actions" > /dev/null
build/release/bin/tz9050lb print -o "$sample/watermark.job" "$sample/page.pbm"
build/release/bin/tz9050lb inspect "$sample/watermark.job" --planes "$sample/watermark-planes" --quiet
printf 'page 113\nclick 1169\nok\n' > "$actions"  # the page's defaults: the next runs print without the watermark
build/release/bin/tz9050lb preferences --actions "$actions" > /dev/null
build/release/bin/tz9050lb info --ui
echo "sheet screenshots: $sample/preferences*.png, $sample/properties*.png"
echo "watermark editor: $sample/editor-3.png (the sheet behind it: $sample/editor.png, editor-2.png)"
echo "decoded planes and previews: $sample/usb-planes, $sample/net-planes, $sample/red-planes, $sample/green-planes, $sample/watermark-planes"
echo "== the simulated printer =="
bash scripts/run-printer.sh
echo "== the status window over the simulated printer, headless, with screenshots =="
tool=build/release/bin/tz9050lb
settings="$TZ9050LB_MACHINE/C/Program Files (x86)/KESTRO/TZ9050LB/TZ9050LB_SMD.DAT"
# Ten seconds a sheet, so that the screenshots catch a job in the middle.
"$tool" printer run --ppm 6 & printer_pid=$!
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
kill "$printer_pid"; wait "$printer_pid" 2>/dev/null || true
echo "status window screenshots: $sample/monitor-ready.png, $sample/monitor-printing.png, $sample/monitor-jam.png"
echo "== the installation: the setup wizard installs both printers on a fresh machine, a job prints, both are removed =="
export TZ9050LB_MACHINE="$PWD/build/sample-install-machine"
rm -rf "$TZ9050LB_MACHINE"
"$tool" printer run --ppm 0 & printer_pid=$!
for _ in $(seq 50); do [ -S "$TZ9050LB_MACHINE/devices/usb/TZ9050LB/port" ] && break; sleep 0.1; done
folder='await 1039\nclick 1038\ntype 14148 C:\\Users\nok\nok\n'
printf "next\nanswer ok\nclick 1025\nclick 1026\nnext\n${folder}await 1031\ntype 1031 127.0.0.1\nok\n${folder}await next\nnext\nclick 1034\n" \
  > "$sample/setup-actions"
QT_QPA_PLATFORM=offscreen "$tool" setup --actions "$sample/setup-actions" --screenshot "$sample/setup.png"
grep -A3 '^\[TZ9050LB' "$TZ9050LB_MACHINE/C/Windows/system32/spool/printers.ini"
"$tool" print --paper A4 --dpi 600 "$sample/page.pbm"
printf 'next\nanswer ok\nclick 1025\nclick 1026\nnext\nawait next\nnext\nclick 1034\nfinish\n' > "$sample/setup-actions"
QT_QPA_PLATFORM=offscreen "$tool" setup --actions "$sample/setup-actions"
kill "$printer_pid"; wait "$printer_pid" 2>/dev/null || true
echo "printers after the removal: $(grep -c '^\[' "$TZ9050LB_MACHINE/C/Windows/system32/spool/printers.ini" 2>/dev/null || true)"
echo "the sheet printed through the installed queue: $(ls "$TZ9050LB_MACHINE/devices/usb/TZ9050LB/tray")"
echo "setup wizard screenshots: $sample/setup*.png"
