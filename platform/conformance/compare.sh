#!/bin/sh
# Compares our native declarations with the mingw-w64 SDK's: runs the conformance dump of a
# native build and of a Windows build (under wine, in a throw-away prefix) and diffs them.
# With --record the SDK's dump is also written to sdk.txt, the reference of the native test.
# Then runs the Windows build's platform self-check under wine.
# Usage: compare.sh <native build dir> <mingw build dir> [--record]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
native=$1/platform/rms_conformance
windows=$2/platform/rms_conformance.exe
check=$2/platform/rms_platform_check.exe
sdk=$(mktemp)
prefix=$(mktemp -d)
trap 'rm -rf "$sdk" "$prefix"' EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all
# A new prefix is set up first, so that wine's own messages stay out of the dump.
wineboot -i > /dev/null 2>&1 || true
wine "$windows" 2> /dev/null | tr -d '\r' > "$sdk"
if [ "$(wc -l < "$sdk")" -eq 0 ]; then
    echo "compare: the Windows dump printed nothing" >&2
    exit 1
fi
if [ "${3:-}" = "--record" ]; then
    cp "$sdk" "$here/sdk.txt"
fi
"$here/check.sh" "$native" "$sdk"
status=0
wine "$check" > "$sdk" 2> /dev/null || status=$?
tr -d '\r' < "$sdk"
exit "$status"
