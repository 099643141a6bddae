#!/bin/bash
# Builds and runs the whole test suite twice: a normal build (g++) and one
# with AddressSanitizer and UndefinedBehaviorSanitizer (clang), where the
# fuzz targets also run for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
shopt -s nullglob
jobs="$(nproc)"

echo "== normal build =="
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build/release
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== sanitizer build =="
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTZ_SANITIZE=ON -DTZ_FUZZ=ON
ninja -C build/asan
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
for fuzzer in build/asan/bin/*_fuzz; do
  echo "== $(basename "$fuzzer") (60 s) =="
  name="$(basename "$fuzzer" _fuzz)"
  log="build/asan/$name.fuzz.log"
  corpus="build/asan/corpus-$name"
  mkdir -p "$corpus"
  # Seeds of the repository are copied, so the run never writes into the tree.
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$corpus"/
  if ! "$fuzzer" "$corpus" -max_total_time=60 -print_final_stats=1 -artifact_prefix=build/asan/ >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  tail -n 12 "$log"
done
ctest --test-dir build/asan --output-on-failure -j "$jobs"
