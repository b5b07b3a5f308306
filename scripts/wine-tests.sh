#!/usr/bin/env bash
# The Windows module under Wine: registration with regsvr32 and what it leaves in the registry and
# in the filter mapper, without and with an INI file beside the module, then unregistration.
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

wine_setup rms-wine

# ---- running Windows programs ----

# Runs a Windows program; its output with Windows line ends made plain, its exit status kept.
win() { "$WINE" "$@" 2>/dev/null | tr -d '\r'; }

query() { win reg query "HKCR\\$1" "${@:2}"; }
key_exists() { query "$1" >/dev/null; }
# The data of a value ("" for the default value), or nothing when it is missing.
value_of() {
  local key=$1 name=$2
  if [ -z "$name" ]; then
    query "$key" /ve 2>/dev/null | sed -nE 's/^    \(Default\)    REG_[A-Z_]+    (.*)$/\1/p'
  else
    query "$key" /v "$name" 2>/dev/null | sed -nE 's/^    .*    REG_[A-Z_]+    (.*)$/\1/p'
  fi
}

# ---- what registration writes ----

readonly BUILT_IN='{A3C2F7B4-6E1D-4F58-9B2A-7D4E5C3B1A60}'
readonly CONFIGURED='{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}'
readonly NAME='Tessavel RealMedia Splitter'
readonly ASYNC_READER='{E436EBB5-524F-11CE-9F53-0020AF0BA770}'
readonly SIGNATURE_PARENT='Media Type\{E436EB83-524F-11CE-9F53-0020AF0BA770}'
readonly SIGNATURE="$SIGNATURE_PARENT\\{57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E}"
readonly NULL_SIGNATURE='Media Type\{00000000-0000-0000-0000-000000000000}\{57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E}'
readonly EXTENSIONS='Media Type\Extensions'
mapper_entry() { echo "CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\$1"; }

# Each case has a folder of its own under C:\rms with the module and, when given, its INI file.
install_case() { # name [ini content]
  local dir=$WINEPREFIX/drive_c/rms/$1
  mkdir -p "$dir"
  cp "$module" "$dir/RealMediaSplitter.ax"
  if [ $# -ge 2 ]; then printf '%b' "$2" >"$dir/RealMediaSplitter.ini"; fi
  module_path="C:\\rms\\$1\\RealMediaSplitter.ax"
}
register() { win regsvr32 /s "$1" >/dev/null; }
unregister() { win regsvr32 /u /s "$1" >/dev/null; }

# The filter-mapper entries for a RealMedia stream input, "FILTER <clsid> <merit> <name>" each.
mapper_filters() { win "$probe_path" mapper | grep '^FILTER ' || true; }
mapper_line() { mapper_filters | grep -F "FILTER $1 " || true; }

# What a registration under the given class, name and merit must leave.
check_registered() { # clsid name merit
  local clsid=$1 name=$2 merit=$3 class="CLSID\\$1"
  expect_eq "signature \"0\"" "$(value_of "$SIGNATURE" 0)" "0,4,,2E524D46"
  expect_eq "signature \"Source Filter\"" "$(value_of "$SIGNATURE" "Source Filter")" "$ASYNC_READER"
  expect_eq "class key name" "$(value_of "$class" "")" "$name"
  expect_eq "InprocServer32 path" "$(value_of "$class\\InprocServer32" "")" "$module_path"
  expect_eq "ThreadingModel" "$(value_of "$class\\InprocServer32" ThreadingModel)" "Both"
  expect_eq "filter-mapper entry name" "$(value_of "$(mapper_entry "$clsid")" FriendlyName)" "$name"
  expect_eq "EnumMatchingFilters for a stream input" "$(mapper_line "$clsid")" \
    "FILTER $clsid $merit $name"
}

check_unregistered() { # clsid
  expect_not "class key removed" key_exists "CLSID\\$1"
  expect_not "filter-mapper entry removed" key_exists "$(mapper_entry "$1")"
  expect_eq "EnumMatchingFilters no longer offers it" "$(mapper_line "$1")" ""
}

# The state registration owns, for comparing two registrations.
registration_state() {
  query "$SIGNATURE" /s || true
  query "CLSID\\$1" /s || true
  query "$(mapper_entry "$1")" /s || true
}

# ---- the prefix ----

wine_boot
mkdir -p "$WINEPREFIX/drive_c/rms"
cp "$probe" "$WINEPREFIX/drive_c/rms/rms-wine-probe.exe"
probe_path='C:\rms\rms-wine-probe.exe'

# ---- cases ----

current="module file"
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [ -n "$objdump" ]; then
  expect_eq "exports exactly the four entry points" \
    "$("$objdump" -p "$module" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -nE 's/^\s+\[ *[0-9]+\] (.*)$/\1/p' | sort | tr '\n' ' ')" \
    "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer "
else
  fail "x86_64-w64-mingw32-objdump is missing: the exports cannot be read"
fi

current="no INI file"
install_case default
default_module=$module_path
for extension in .RM .RMVB .RAM; do
  win reg add "HKCR\\$EXTENSIONS\\$extension" /v "Source Filter" /d "$ASYNC_READER" /f >/dev/null
done
win reg add "HKCR\\$EXTENSIONS\\.MPG" /v "Source Filter" /d "$ASYNC_READER" /f >/dev/null
win reg add "HKCR\\$NULL_SIGNATURE" /v 0 /d "0,4,,2E524D46" /f >/dev/null
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$BUILT_IN" "$NAME" 0x600000
for extension in .RM .RMVB .RAM; do
  expect_not "extension key $extension removed" key_exists "$EXTENSIONS\\$extension"
done
expect "other extension keys stay" key_exists "$EXTENSIONS\\.MPG"
expect_not "signature under the null major type removed" key_exists "$NULL_SIGNATURE"
created=$(win "$probe_path" create "$module_path" "$BUILT_IN")
expect_eq "module serves its class" "$(grep -E '^(GETCLASSOBJECT|CREATE|CLASSID|PIN)' <<<"$created")" \
  "GETCLASSOBJECT 0x00000000
CREATE 0x00000000
CLASSID $BUILT_IN
PIN Input input"
expect_eq "DllCanUnloadNow with the filter alive, then released" \
  "$(grep '^CANUNLOAD' <<<"$created")" "CANUNLOAD 0x00000001
CANUNLOAD 0x00000000"
expect_eq "COM creates the filter from the registry" \
  "$(win "$probe_path" cocreate "$BUILT_IN" | grep -E '^(COCREATE|CLASSID)')" \
  "COCREATE 0x00000000
CLASSID $BUILT_IN"
before=$(registration_state "$BUILT_IN")
expect "registering again succeeds" register "$module_path"
expect_eq "registering twice gives the same state" "$(registration_state "$BUILT_IN")" "$before"
expect "regsvr32 /u /s succeeds" unregister "$module_path"
expect_not "signature key removed" key_exists "$SIGNATURE"
expect "signature parent key stays" key_exists "$SIGNATURE_PARENT"
check_unregistered "$BUILT_IN"
expect_not "extension keys not restored" key_exists "$EXTENSIONS\\.RM"
expect "unregistering with nothing registered succeeds" unregister "$module_path"

current="Name only"
install_case name '[Filter]\r\nName=Test Splitter\r\n'
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$BUILT_IN" "Test Splitter" 0x600000
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$BUILT_IN"

current="AMFILTER=0"
install_case amfilter '[Filter]\r\nAMFILTER=0\r\n'
expect "regsvr32 /s succeeds" register "$module_path"
expect_eq "class key name" "$(value_of "CLSID\\$BUILT_IN" "")" "$NAME"
expect_eq "InprocServer32 path" "$(value_of "CLSID\\$BUILT_IN\\InprocServer32" "")" "$module_path"
expect_eq "signature \"0\"" "$(value_of "$SIGNATURE" 0)" "0,4,,2E524D46"
expect_not "no filter-mapper entry" key_exists "$(mapper_entry "$BUILT_IN")"
expect_eq "EnumMatchingFilters does not offer it" "$(mapper_line "$BUILT_IN")" ""
expect "regsvr32 /u /s succeeds" unregister "$module_path"
expect_not "class key removed" key_exists "CLSID\\$BUILT_IN"
# A filter-mapper entry made without the file is left alone by an unregistration with it.
expect "registering without the file succeeds" register "$default_module"
expect "unregistering with AMFILTER=0 succeeds" unregister "$module_path"
expect "the filter-mapper entry stays" key_exists "$(mapper_entry "$BUILT_IN")"
expect_not "the class key goes" key_exists "CLSID\\$BUILT_IN"
expect "unregistering without the file succeeds" unregister "$default_module"
check_unregistered "$BUILT_IN"

current="Merit=2097152 without AMFILTER"
install_case merit '[Filter]\r\nMerit=2097152\r\n'
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$BUILT_IN" "$NAME" 0x200000
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$BUILT_IN"

current="Merit=0"
install_case merit0 '[Filter]\r\nMerit=0\r\n'
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$BUILT_IN" "$NAME" 0x0
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$BUILT_IN"

current="36-character Guid"
install_case guid "[Filter]\r\nGuid=${CONFIGURED:1:36}\r\n"
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$CONFIGURED" "$NAME" 0x600000
expect_not "no class key for the built-in class" key_exists "CLSID\\$BUILT_IN"
expect_eq "module serves the configured class; the filter keeps its own" \
  "$(win "$probe_path" create "$module_path" "$CONFIGURED" | grep -E '^(GETCLASSOBJECT|CLASSID)')" \
  "GETCLASSOBJECT 0x00000000
CLASSID $BUILT_IN"
expect_eq "module no longer serves the built-in class" \
  "$(win "$probe_path" create "$module_path" "$BUILT_IN" | grep '^GETCLASSOBJECT')" \
  "GETCLASSOBJECT 0x80040111"
expect_eq "COM creates the filter under the configured class" \
  "$(win "$probe_path" cocreate "$CONFIGURED" | grep -E '^(COCREATE|CLASSID)')" \
  "COCREATE 0x00000000
CLASSID $BUILT_IN"
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$CONFIGURED"

current="Guid with braces (not valid)"
install_case badguid "[Filter]\r\nGuid=$CONFIGURED\r\nName=Kept Name\r\n"
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$BUILT_IN" "Kept Name" 0x600000
expect_not "nothing under the braced value" key_exists "CLSID\\$CONFIGURED"
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$BUILT_IN"

current="empty INI file"
install_case empty ''
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$BUILT_IN" "$NAME" 0x600000
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$BUILT_IN"

current="no Filter section"
install_case nosection '[Other]\r\nName=Elsewhere\r\nAMFILTER=0\r\nMerit=1\r\n'
expect "regsvr32 /s succeeds" register "$module_path"
check_registered "$BUILT_IN" "$NAME" 0x600000
expect "regsvr32 /u /s succeeds" unregister "$module_path"
check_unregistered "$BUILT_IN"

echo
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
