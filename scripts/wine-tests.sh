#!/usr/bin/env bash
# The Windows module under Wine: registration with regsvr32 and what it leaves in the registry and
# in the filter mapper, without and with an INI file beside the module, then unregistration; and
# through the registered signatures, the source filter the graph manager chooses for a RealMedia
# and a RealAudio file.
# The module's architecture (x64 or x86) decides the loader, and so the regsvr32, reg and registry
# view, that every step uses: a 32-bit module is checked where a 32-bit player would see it.
# Usage: scripts/wine-tests.sh MINGW_BUILD_DIR
# One fresh Wine prefix per run (in a temporary folder, removed at the end); no display is needed.
set -euo pipefail
source "$(dirname "$0")/wine-lib.sh"

build=${1:?usage: scripts/wine-tests.sh MINGW_BUILD_DIR}
module=$build/module/RealMediaSplitter.ax
probe=$build/winetests/rms-wine-probe.exe
for file in "$module" "$probe"; do
  [ -f "$file" ] || { echo "missing $file: build the mingw tree first" >&2; exit 1; }
done

wine_setup_for rms-wine "$module" "$probe"

# ---- what registration writes ----

readonly CONFIGURED='{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}'
readonly ASYNC_READER='{E436EBB5-524F-11CE-9F53-0020AF0BA770}'
readonly NULL_SIGNATURE='Media Type\{00000000-0000-0000-0000-000000000000}\{57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E}'
readonly EXTENSIONS='Media Type\Extensions'

# Each case has a folder of its own under C:\rms with the module and, when given, its INI file.
install_case() { # name [ini content]
  local dir=$WINEPREFIX/drive_c/rms/$1
  mkdir -p "$dir"
  cp "$module" "$dir/RealMediaSplitter.ax"
  if [ $# -ge 2 ]; then printf '%b' "$2" >"$dir/RealMediaSplitter.ini"; fi
  module_path="C:\\rms\\$1\\RealMediaSplitter.ax"
}
# regsvr32, quiet; where it fails, its exit status and what Wine wrote on stderr are logged, so
# that a failure tells why.
regsvr32() {
  local err status=0
  err=$("$WINE" "$WIN_SYSTEM\\regsvr32.exe" "$@" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 0 ] || echo "  regsvr32 $* exited $status: ${err:-(nothing on stderr)}" >&2
  return "$status"
}
register() { regsvr32 /s "$1"; }
unregister() { regsvr32 /u /s "$1"; }

# The filter-mapper entries for a RealMedia stream input, "FILTER <clsid> <merit> <name>" each.
mapper_filters() { win "$probe_path" mapper | grep '^FILTER ' || true; }
mapper_line() { mapper_filters | grep -F "FILTER $1 " || true; }

# What a registration under the given class, name and merit must leave.
check_registered() { # clsid name merit
  local clsid=$1 name=$2 merit=$3 class="CLSID\\$1"
  expect_eq "signature key: .RMF, .ra and the File Source" "$(rms_signature_values)" \
    "$RMS_SIGNATURE_VALUES"
  expect_eq "class key name" "$(reg_value "$class" "")" "$name"
  expect_eq "InprocServer32 path" "$(reg_value "$class\\InprocServer32" "")" "$module_path"
  expect_eq "ThreadingModel" "$(reg_value "$class\\InprocServer32" ThreadingModel)" "Both"
  expect_eq "filter-mapper entry name" \
    "$(reg_value "$(rms_mapper_entry "$clsid")" FriendlyName)" "$name"
  expect_eq "EnumMatchingFilters for a stream input" "$(mapper_line "$clsid")" \
    "FILTER $clsid $merit $name"
}

# The source filter the graph manager chooses for each signature file, and the subtype it offers.
signature_sources() { rms_signature_sources 'C:\rms\signatures' win "$probe_path"; }

check_unregistered() { # clsid
  expect_not "signature key removed" reg_key_exists "$RMS_SIGNATURE"
  expect_not "class key removed" reg_key_exists "CLSID\\$1"
  expect_not "filter-mapper entry removed" reg_key_exists "$(rms_mapper_entry "$1")"
  expect_eq "EnumMatchingFilters no longer offers it" "$(mapper_line "$1")" ""
}

# The state registration owns, for comparing two registrations.
registration_state() {
  reg_query "$RMS_SIGNATURE" /s || true
  reg_query "CLSID\\$1" /s || true
  reg_query "$(rms_mapper_entry "$1")" /s || true
}

# ---- the prefix ----

wine_boot
mkdir -p "$WINEPREFIX/drive_c/rms"
cp "$probe" "$WINEPREFIX/drive_c/rms/rms-wine-probe.exe"
probe_path='C:\rms\rms-wine-probe.exe'
mkdir -p "$WINEPREFIX/drive_c/rms/signatures"
rms_write_signature_files "$WINEPREFIX/drive_c/rms/signatures"

# ---- cases ----

current="module file"
objdump_name=x86_64-w64-mingw32-objdump
[ "$WIN_ARCH" == x86 ] && objdump_name=i686-w64-mingw32-objdump
objdump=$(command -v "$objdump_name" || true)
if [ -n "$objdump" ]; then
  expect_eq "exports exactly the four entry points" \
    "$("$objdump" -p "$module" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -nE 's/^\s+\[ *[0-9]+\] (.*)$/\1/p' | sort | tr '\n' ' ')" \
    "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer "
else
  fail "$objdump_name is missing: the exports cannot be read"
fi

current="no INI file"
install_case default
default_module=$module_path
expect_eq "before registration the File Source offers none of them as RealMedia" \
  "$(signature_sources)" "$(rms_expected_sources unregistered)"
reg_add() { win "$WIN_SYSTEM\\reg.exe" add "HKCR\\$1" "${@:2}" /f >/dev/null; }
for extension in .RM .RMVB .RAM .MPG; do
  reg_add "$EXTENSIONS\\$extension" /v "Source Filter" /d "$ASYNC_READER"
done
reg_add "$NULL_SIGNATURE" /v 0 /d "0,4,,2E524D46"
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$RMS_CLSID" "$RMS_NAME" 0x600000
expect_eq "AddSourceFilter: the File Source offers .RMF and .ra files as RealMedia" \
  "$(signature_sources)" "$(rms_expected_sources registered)"
for extension in .RM .RMVB .RAM; do
  expect_not "extension key $extension removed" reg_key_exists "$EXTENSIONS\\$extension"
done
expect "other extension keys stay" reg_key_exists "$EXTENSIONS\\.MPG"
expect_not "signature under the null major type removed" reg_key_exists "$NULL_SIGNATURE"
created=$(win "$probe_path" create "$module_path" "$RMS_CLSID")
expect_eq "module serves its class" "$(grep -E '^(GETCLASSOBJECT|CREATE|CLASSID|PIN)' <<<"$created")" \
  "GETCLASSOBJECT 0x00000000
CREATE 0x00000000
CLASSID $RMS_CLSID
PIN Input input"
expect_eq "DllCanUnloadNow with the filter alive, then released" \
  "$(grep '^CANUNLOAD' <<<"$created")" "CANUNLOAD 0x00000001
CANUNLOAD 0x00000000"
expect_eq "COM creates the filter from the registry, from the registered file" \
  "$(win "$probe_path" cocreate "$RMS_CLSID" | grep -E '^(COCREATE|MODULE|CLASSID)')" \
  "COCREATE 0x00000000
MODULE $module_path
CLASSID $RMS_CLSID"
before=$(registration_state "$RMS_CLSID")
expect "registering again succeeds" register "$module_path"
expect_eq "registering twice gives the same state" "$(registration_state "$RMS_CLSID")" "$before"
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$RMS_CLSID"
expect "signature parent key stays" reg_key_exists "$RMS_SIGNATURE_PARENT"
expect_eq "AddSourceFilter: the File Source no longer offers them as RealMedia" \
  "$(signature_sources)" "$(rms_expected_sources unregistered)"
expect_not "extension keys not restored" reg_key_exists "$EXTENSIONS\\.RM"
expect "unregistering with nothing registered succeeds" unregister "$module_path"

current="Name only"
install_case name '[Filter]\r\nName=Test Splitter\r\n'
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$RMS_CLSID" "Test Splitter" 0x600000
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$RMS_CLSID"

current="AMFILTER=0"
install_case amfilter '[Filter]\r\nAMFILTER=0\r\n'
expect "regsvr32 /s succeeds" register "$module_path"
expect_eq "class key name" "$(reg_value "CLSID\\$RMS_CLSID" "")" "$RMS_NAME"
expect_eq "InprocServer32 path" "$(reg_value "CLSID\\$RMS_CLSID\\InprocServer32" "")" "$module_path"
expect_eq "signature key: .RMF, .ra and the File Source" "$(rms_signature_values)" \
  "$RMS_SIGNATURE_VALUES"
expect_eq "AddSourceFilter: the File Source offers .RMF and .ra files as RealMedia" \
  "$(signature_sources)" "$(rms_expected_sources registered)"
expect_not "no filter-mapper entry" reg_key_exists "$(rms_mapper_entry "$RMS_CLSID")"
expect_eq "EnumMatchingFilters does not offer it" "$(mapper_line "$RMS_CLSID")" ""
expect "regsvr32 /u /s succeeds" unregister "$module_path"
expect_not "class key removed" reg_key_exists "CLSID\\$RMS_CLSID"
expect_not "signature key removed" reg_key_exists "$RMS_SIGNATURE"
# A filter-mapper entry made without the file is left alone by an unregistration with it.
expect "registering without the file succeeds" register "$default_module"
expect "unregistering with AMFILTER=0 succeeds" unregister "$module_path"
expect "the filter-mapper entry stays" reg_key_exists "$(rms_mapper_entry "$RMS_CLSID")"
expect_not "the class key goes" reg_key_exists "CLSID\\$RMS_CLSID"
expect "unregistering without the file succeeds" unregister "$default_module"
check_unregistered "$RMS_CLSID"

current="Merit=2097152 without AMFILTER"
install_case merit '[Filter]\r\nMerit=2097152\r\n'
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$RMS_CLSID" "$RMS_NAME" 0x200000
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$RMS_CLSID"

current="Merit=0"
install_case merit0 '[Filter]\r\nMerit=0\r\n'
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$RMS_CLSID" "$RMS_NAME" 0x0
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$RMS_CLSID"

current="36-character Guid"
install_case guid "[Filter]\r\nGuid=${CONFIGURED:1:36}\r\n"
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$CONFIGURED" "$RMS_NAME" 0x600000
expect_not "no class key for the built-in class" reg_key_exists "CLSID\\$RMS_CLSID"
expect_eq "module serves the configured class; the filter keeps its own" \
  "$(win "$probe_path" create "$module_path" "$CONFIGURED" | grep -E '^(GETCLASSOBJECT|CLASSID)')" \
  "GETCLASSOBJECT 0x00000000
CLASSID $RMS_CLSID"
expect_eq "module no longer serves the built-in class" \
  "$(win "$probe_path" create "$module_path" "$RMS_CLSID" | grep '^GETCLASSOBJECT')" \
  "GETCLASSOBJECT 0x80040111"
expect_eq "COM creates the filter under the configured class" \
  "$(win "$probe_path" cocreate "$CONFIGURED" | grep -E '^(COCREATE|MODULE|CLASSID)')" \
  "COCREATE 0x00000000
MODULE $module_path
CLASSID $RMS_CLSID"
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$CONFIGURED"

current="Guid with braces (not valid)"
install_case badguid "[Filter]\r\nGuid=$CONFIGURED\r\nName=Kept Name\r\n"
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$RMS_CLSID" "Kept Name" 0x600000
expect_not "nothing under the braced value" reg_key_exists "CLSID\\$CONFIGURED"
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$RMS_CLSID"

current="empty INI file"
install_case empty ''
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$RMS_CLSID" "$RMS_NAME" 0x600000
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$RMS_CLSID"

current="no Filter section"
install_case nosection '[Other]\r\nName=Elsewhere\r\nAMFILTER=0\r\nMerit=1\r\n'
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$RMS_CLSID" "$RMS_NAME" 0x600000
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$RMS_CLSID"

echo
echo "wine-$WIN_ARCH: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
