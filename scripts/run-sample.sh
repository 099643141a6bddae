#!/bin/bash
# Builds the package and runs the main job on a sample: the rendering
# plug-in (USB and network build) loaded as UNIDRV loads it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build/release
export TZ9050LB_MACHINE="${TZ9050LB_MACHINE:-$PWD/build/sample-machine}"
echo "== USB build =="
build/release/bin/tz9050lb info
echo "== network build =="
build/release/bin/tz9050lb info --net
