#!/usr/bin/env bash
# Both modules side by side in one WoW64 prefix, as on 64-bit Windows: the x64 module registered
# with the 64-bit regsvr32, the x86 one with the 32-bit regsvr32. Each registry view (read with
# the 64-bit reg.exe and /reg:64 or /reg:32) holds its own registration, the COM and the filter
# mapper of each architecture find that architecture's module, and unregistering one module
# leaves the other's registration intact.
# Usage: scripts/wine-wow64-tests.sh X64_MINGW_BUILD_DIR X86_MINGW_BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/wine-lib.sh"

declare -A build=([x64]=${1:?usage: scripts/wine-wow64-tests.sh X64_MINGW_BUILD_DIR X86_MINGW_BUILD_DIR}
  [x86]=${2:?usage: scripts/wine-wow64-tests.sh X64_MINGW_BUILD_DIR X86_MINGW_BUILD_DIR})
for arch in x64 x86; do
  for file in "${build[$arch]}/module/RealMediaSplitter.ax" \
    "${build[$arch]}/winetests/rms-wine-probe.exe"; do
    [ -f "$file" ] || { echo "missing $file: build both mingw trees first" >&2; exit 1; }
    [ "$(pe_arch "$file")" == "$arch" ] || { echo "$file is not built for $arch" >&2; exit 1; }
  done
done

wine_setup rms-wine-wow64

module_path() { echo "C:\\rms\\$1\\RealMediaSplitter.ax"; }
# Runs a function as a process of an architecture does: its loader and system programs.
as() { # arch function args...
  wine_arch "$1"
  "${@:2}"
}
# Runs a function on the registry view of an architecture, through the 64-bit reg.exe.
in_view() { # arch function args...
  local REG_VIEW=/reg:64
  [ "$1" == x86 ] && REG_VIEW=/reg:32
  as x64 "${@:2}"
}
register() { win "$WIN_SYSTEM\\regsvr32.exe" /s "$(module_path "$WIN_ARCH")" >/dev/null; }
unregister() { win "$WIN_SYSTEM\\regsvr32.exe" /u /s "$(module_path "$WIN_ARCH")" >/dev/null; }
probe() { win "C:\\rms\\$WIN_ARCH\\rms-wine-probe.exe" "$@"; }
cocreated() { probe cocreate "$RMS_CLSID" | grep -E '^(COCREATE|MODULE)' || true; }
mapper_line() { probe mapper | grep -F "FILTER $RMS_CLSID " || true; }

check_registered() { # arch
  local arch=$1 class="CLSID\\$RMS_CLSID"
  expect_eq "$arch view: InprocServer32 names the $arch module" \
    "$(in_view "$arch" reg_value "$class\\InprocServer32" "")" "$(module_path "$arch")"
  expect_eq "$arch view: signature key: .RMF, .ra and the File Source" \
    "$(in_view "$arch" rms_signature_values)" "$RMS_SIGNATURE_VALUES"
  expect_eq "$arch AddSourceFilter: the File Source offers .RMF and .ra files as RealMedia" \
    "$(as "$arch" rms_signature_sources "$SIGNATURE_FILES" probe)" \
    "$(rms_expected_sources registered)"
  expect_eq "$arch view: filter-mapper entry name" \
    "$(in_view "$arch" reg_value "$(rms_mapper_entry "$RMS_CLSID")" FriendlyName)" "$RMS_NAME"
  expect_eq "$arch COM creates the filter from the $arch module" "$(as "$arch" cocreated)" \
    "COCREATE 0x00000000
MODULE $(module_path "$arch")"
  expect_eq "$arch EnumMatchingFilters offers it" "$(as "$arch" mapper_line)" \
    "FILTER $RMS_CLSID 0x600000 $RMS_NAME"
}

check_unregistered() { # arch
  local arch=$1
  expect_not "$arch view: class key removed" in_view "$arch" reg_key_exists "CLSID\\$RMS_CLSID"
  expect_not "$arch view: signature removed" in_view "$arch" reg_key_exists "$RMS_SIGNATURE"
  expect_not "$arch view: filter-mapper entry removed" \
    in_view "$arch" reg_key_exists "$(rms_mapper_entry "$RMS_CLSID")"
  expect_eq "$arch AddSourceFilter: the File Source no longer offers them as RealMedia" \
    "$(as "$arch" rms_signature_sources "$SIGNATURE_FILES" probe)" \
    "$(rms_expected_sources unregistered)"
  expect_eq "$arch COM no longer creates the filter" "$(as "$arch" cocreated)" "COCREATE 0x80040154"
  expect_eq "$arch EnumMatchingFilters no longer offers it" "$(as "$arch" mapper_line)" ""
}

wine_boot
readonly SIGNATURE_FILES='C:\rms\signatures'
mkdir -p "$WINEPREFIX/drive_c/rms/signatures"
rms_write_signature_files "$WINEPREFIX/drive_c/rms/signatures"
for arch in x64 x86; do
  mkdir -p "$WINEPREFIX/drive_c/rms/$arch"
  cp "${build[$arch]}/module/RealMediaSplitter.ax" "${build[$arch]}/winetests/rms-wine-probe.exe" \
    "$WINEPREFIX/drive_c/rms/$arch/"
done

current="both registered"
expect "the 64-bit regsvr32 registers the x64 module" as x64 register
expect "the 32-bit regsvr32 registers the x86 module" as x86 register
check_registered x64
check_registered x86

current="x86 unregistered"
expect "the 32-bit regsvr32 unregisters the x86 module" as x86 unregister
check_unregistered x86
check_registered x64

current="x86 registered again, x64 unregistered"
expect "the 32-bit regsvr32 registers the x86 module" as x86 register
expect "the 64-bit regsvr32 unregisters the x64 module" as x64 unregister
check_unregistered x64
check_registered x86

current="both unregistered"
expect "the 32-bit regsvr32 unregisters the x86 module" as x86 unregister
check_unregistered x86
check_unregistered x64

echo
echo "wow64: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
