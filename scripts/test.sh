#!/usr/bin/env bash
# Builds everything and runs every test: native (g++), AddressSanitizer + UndefinedBehaviorSanitizer
# (clang), ThreadSanitizer (clang), the Windows build (mingw-w64) and its tests under Wine.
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

stage "AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
native_build build/asan clang++ "address,undefined" -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build/asan

stage "ThreadSanitizer (clang)"
native_build build/tsan clang++ "thread" -DCMAKE_BUILD_TYPE=RelWithDebInfo
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build/tsan

stage "Windows build (mingw-w64)"
cmake -S . -B build/mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/mingw -j "$jobs"
cmake -S . -B build/mingw32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/mingw32 -j "$jobs"

if [ -x scripts/wine-tests.sh ]; then
  stage "Windows module under Wine"
  scripts/wine-tests.sh build/mingw
  scripts/wine-graph-tests.sh build/mingw build/gcc
  scripts/wine-content-tests.sh build/mingw
fi

if [ -x scripts/wine-package-tests.sh ]; then
  stage "Windows package (scripts/package.sh), installed under Wine"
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
