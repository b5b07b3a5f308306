#!/usr/bin/env bash
# The unit tests whose subject has Win32 code of its own, as a Windows program under Wine: the
# lost-wakeup tests and the concurrency stress test (winetests/UnitTests.cmake), whose waits run
# on Win32 events and threads there. All of them once, then the lost-wakeup tests again several
# times, since a lost wakeup may need many runs to show. A test that hangs ends the program
# through its watchdog.
# Usage: scripts/wine-unit-tests.sh MINGW_BUILD_DIR [REPEATS]
# Works for a 64-bit or a 32-bit build: the program's own header picks the Wine loader.
set -euo pipefail
source "$(dirname "$0")/wine-lib.sh"

build=${1:?usage: scripts/wine-unit-tests.sh MINGW_BUILD_DIR [REPEATS]}
repeats=${2:-5}
program=$build/winetests/rms-wine-waits.exe
[ -f "$program" ] || { echo "missing $program: build the mingw tree first" >&2; exit 1; }

# The machine a Windows program is built for, from its PE header (the offset of the header is at
# byte 60; the machine field follows the four-byte signature).
pe_machine() { # program
  local header machine
  header=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  machine=$(od -An -t x2 -j $((header + 4)) -N 2 "$1" | tr -d ' ')
  case $machine in
    8664) echo x86_64 ;;
    014c) echo i386 ;;
    *) echo "unknown machine 0x$machine" ;;
  esac
}

wine_setup rms-wine-unit
machine=$(pe_machine "$program")
case $machine in
  x86_64) ;;  # wine_setup's 64-bit loader
  i386)
    # The 32-bit loader (Debian's wine32), in the same kind of prefix.
    if [ -x /usr/lib/wine/wine ]; then
      WINE=/usr/lib/wine/wine
    else
      echo "$program is a 32-bit program and no 32-bit Wine loader is installed (wine32)" >&2
      exit 1
    fi
    export WINELOADER=$WINE
    ;;
  *)
    echo "$program: $machine" >&2
    exit 1
    ;;
esac
wine_boot

# Runs the program with GoogleTest's arguments: its output with Windows line ends made plain, its
# exit status kept.
run_tests() {
  "$WINE" "$program" --gtest_brief=1 "$@" 2>&1 | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

current="$(basename "$program") ($machine)"
expect "every test passes" run_tests
expect "the lost-wakeup tests pass $repeats times more" \
  run_tests --gtest_filter='-*ConcurrencyStress*' --gtest_repeat="$repeats"

echo
echo "wine unit tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
