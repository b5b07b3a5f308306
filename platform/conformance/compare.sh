#!/usr/bin/env bash
# Compares our native declarations with the mingw-w64 SDK's: runs the conformance dump of a
# native build and of a Windows build (under Wine, in a throw-away WoW64 prefix) and diffs them.
# The native declarations are those of a 64-bit build: an x64 dump must equal theirs line for
# line. An x86 dump must name the same facts in the same order and agree on every one that does
# not depend on the width of a pointer (signedness, vtable slots, result codes, values,
# identifiers); its sizes and offsets are those of a 32-bit build, which no native build has.
# With --record (x64) the SDK's dump is also written to sdk.txt, the reference of the native test.
# Then runs the Windows build's platform self-check under Wine.
# Usage: compare.sh <native build dir> <mingw build dir> [--record]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-lib.sh"
native=$1/platform/rms_conformance
windows=$2/platform/rms_conformance.exe
check=$2/platform/rms_platform_check.exe
for file in "$native" "$windows" "$check"; do
  [ -f "$file" ] || { echo "compare: missing $file" >&2; exit 1; }
done

wine_setup rms-conformance
wine_arch_of "$windows"
wine_boot
sdk=$WINEPREFIX/sdk-$WIN_ARCH.txt
win "$windows" >"$sdk"
if [ ! -s "$sdk" ]; then
  echo "compare: the Windows dump printed nothing" >&2
  exit 1
fi

names() { cut -d' ' -f1,2 "$1"; }
width_free() { grep -vE '^(size|offset) ' "$1"; }
if [ "$WIN_ARCH" == x64 ]; then
  if [ "${3:-}" == "--record" ]; then cp "$sdk" "$here/sdk.txt"; fi
  "$here/check.sh" "$native" "$sdk"
else
  "$native" >"$WINEPREFIX/native.txt"
  diff -u <(names "$WINEPREFIX/native.txt") <(names "$sdk") ||
    { echo "compare: the x86 dump names other facts (- native, + x86)" >&2; exit 1; }
  diff -u <(width_free "$WINEPREFIX/native.txt") <(width_free "$sdk") ||
    { echo "compare: the x86 SDK differs from the native declarations (- native, + x86)" >&2; exit 1; }
  echo "conformance x86: $(width_free "$sdk" | wc -l) facts agree with the native declarations;" \
    "$(($(wc -l <"$sdk") - $(width_free "$sdk" | wc -l))) sizes and offsets are the 32-bit SDK's"
fi
status=0
"$WINE" "$check" 2>/dev/null | tr -d '\r' || status=$?
exit "$status"
