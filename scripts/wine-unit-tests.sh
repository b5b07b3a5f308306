#!/usr/bin/env bash
# The unit tests whose subject has Win32 code of its own, as Windows programs under Wine: the
# lost-wakeup tests and the concurrency stress test (winetests/UnitTests.cmake), whose waits run
# on Win32 events and threads there. All of them once, then the lost-wakeup tests again several
# times, since a lost wakeup may need many runs to show. A test that hangs ends the program
# through its watchdog. Then the tests of files beyond 4 GiB once, which on the x86 build check
# that positions keep their 64 bits there.
# Usage: scripts/wine-unit-tests.sh MINGW_BUILD_DIR [REPEATS]
# The program's architecture (x64 or x86) picks the loader. One fresh Wine prefix per run.
set -euo pipefail
source "$(dirname "$0")/wine-lib.sh"

build=${1:?usage: scripts/wine-unit-tests.sh MINGW_BUILD_DIR [REPEATS]}
repeats=${2:-5}
program=$build/winetests/rms-wine-waits.exe
large=$build/winetests/rms-wine-large.exe
for file in "$program" "$large"; do
  [ -f "$file" ] || { echo "missing $file: build the mingw tree first" >&2; exit 1; }
done

wine_setup rms-wine-unit
wine_arch_of "$program"
wine_boot

# Runs a test program with GoogleTest's arguments: its output with Windows line ends made plain,
# its exit status kept. Its error output (a watchdog's message) goes through a file: Wine's system
# processes, which the first program starts, inherit that stream and keep it open, so a pipe
# would never end.
run_program() { # program args...
  "$WINE" "$1" --gtest_brief=1 "${@:2}" 2>"$WINEPREFIX/errors" | tr -d '\r'
  local status=${PIPESTATUS[0]}
  tr -d '\r' <"$WINEPREFIX/errors"
  return "$status"
}
run_tests() { run_program "$program" "$@"; }

current="$(basename "$program") ($WIN_ARCH)"
expect "every test passes" run_tests
expect "the lost-wakeup tests pass in $repeats more runs" \
  run_tests --gtest_filter='-*ConcurrencyStress*' --gtest_repeat="$repeats"
current="$(basename "$large") ($WIN_ARCH)"
expect "the tests of files beyond 4 GiB pass" run_program "$large"

echo
echo "wine unit tests ($WIN_ARCH): $passed passed, $failed failed"
[ "$failed" -eq 0 ]
