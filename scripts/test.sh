#!/usr/bin/env bash
# Builds everything and runs every test: native (g++), AddressSanitizer + UndefinedBehaviorSanitizer
# (clang), ThreadSanitizer (clang), the Windows builds (mingw-w64, x64 and x86) and their tests
# under Wine.
# Installs the Debian packages the tests need when they are missing and it can.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ensure_packages
jobs=$(job_count)

stage "native build and tests (g++)"
native_build build/gcc g++ "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRMS_BUILD_BENCH=ON
run_ctest build/gcc

stage "benchmark script, smoke run (5-second files)"
bench/run.sh --smoke --build build/gcc --files build/bench-files-smoke

stage "damage measurement script, smoke run (a 5-second file, two kinds of damage)"
bench/damage.sh --smoke --build build/gcc --files build/bench-files-smoke

stage "check and repair benchmark script, smoke run (5-second files)"
bench/repair.sh --smoke --build build/gcc --files build/bench-files-smoke

stage "AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
native_build build/asan clang++ "address,undefined" -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build/asan

stage "ThreadSanitizer (clang)"
native_build build/tsan clang++ "thread" -DCMAKE_BUILD_TYPE=RelWithDebInfo
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build/tsan

stage "Windows builds (mingw-w64, x64 and x86)"
for arch in x86_64:build/mingw i686:build/mingw32; do
  cmake -S . -B "${arch#*:}" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-${arch%%:*}.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "${arch#*:}" -j "$jobs"
done

if [ -x scripts/wine-tests.sh ]; then
  stage "Windows modules under Wine (x64 and x86)"
  # Every run has a prefix of its own, copied from one booted here; independent runs overlap.
  source scripts/wine-lib.sh
  RMS_WINE_TEMPLATE=$(mktemp -d "${TMPDIR:-/tmp}/rms-wine-template.XXXXXX")
  trap 'rm -rf "$RMS_WINE_TEMPLATE"' EXIT
  export RMS_WINE_TEMPLATE LOG_DIR=$PWD/build/wine-logs
  rm -rf "$LOG_DIR"
  mkdir -p "$LOG_DIR"
  wine_template "$RMS_WINE_TEMPLATE"
  for mingw in build/mingw build/mingw32; do
    run_in_background scripts/wine-tests.sh "$mingw"
    run_in_background scripts/wine-graph-tests.sh "$mingw" build/gcc
    run_in_background scripts/wine-content-tests.sh "$mingw"
    run_in_background scripts/wine-cost-tests.sh "$mingw" build/gcc
    run_in_background platform/conformance/compare.sh build/gcc "$mingw"
    run_in_background scripts/wine-unit-tests.sh "$mingw"
  done
  run_in_background scripts/wine-wow64-tests.sh build/mingw build/mingw32
  wait_for_runs
fi

if [ -x scripts/wine-package-tests.sh ]; then
  stage "Windows package (scripts/package.sh), installed under Wine"
  # Not beside the runs above: it links the modules anew.
  scripts/wine-package-tests.sh build/mingw build/mingw32 build/gcc
fi

if [ -x scripts/fuzz-smoke.sh ]; then
  stage "fuzz harnesses, short runs"
  scripts/fuzz-smoke.sh
fi

stage "format"
check_format

echo
echo "All tests passed."
