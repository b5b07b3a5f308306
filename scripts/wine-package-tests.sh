#!/usr/bin/env bash
# The Windows package as a user gets it. scripts/package.sh writes the same bytes twice, with the
# entries in order, dated by the commit and with Windows line ends. Unpacked under Wine into a
# folder whose path has spaces, install.cmd registers both modules, each through the regsvr32 of
# its architecture into its own registry view, from a 64- and from a 32-bit prompt, and
# uninstall.cmd removes them (the class, the filter-mapper entry and the signatures by which the
# File Source types .rm and .ra files); both stop when not run elevated, and report a module that
# fails.
# The modules' version resource carries the project version. Last, on 32-bit Windows (a prefix
# of its own) only the x86 module is registered.
# Usage: scripts/wine-package-tests.sh X64_MINGW_BUILD_DIR X86_MINGW_BUILD_DIR NATIVE_DIR
# The build trees must be built; fresh Wine prefixes (temporary folders) are removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-lib.sh

usage="usage: scripts/wine-package-tests.sh X64_MINGW_BUILD_DIR X86_MINGW_BUILD_DIR NATIVE_DIR"
declare -A build=([x64]=${1:?$usage} [x86]=${2:?$usage})
rmsplit=${3:?$usage}/tools/rmsplit/rmsplit
for arch in x64 x86; do
  for file in "${build[$arch]}"/winetests/rms-wine-{probe,version,stand-in}.exe; do
    [ -f "$file" ] || { echo "missing $file: build both mingw trees first" >&2; exit 1; }
  done
done
[ -x "$rmsplit" ] || { echo "missing $rmsplit: build the native tree first" >&2; exit 1; }

# The version as CMake read it from the project.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${build[x64]}/CMakeCache.txt")
zip_name=TessavelRealMediaSplitter-$version-windows.zip
readonly TEXT_FILES="install.cmd uninstall.cmd RealMediaSplitter.ini.example README.txt"

# A fresh prefix named NAME; the zips made below are kept in it, so one clean-up removes both.
new_prefix() { # name
  wine_setup "$1"
  scratch=$WINEPREFIX/package-test
  mkdir -p "$scratch"
}
package() { scripts/package.sh --out "$1" "${build[x64]}" "${build[x86]}" >/dev/null; }

# ---- the zip ----

# One line per entry: name, date, and for the text files whether every line ends in CR LF.
zip_listing() {
  python3 - "$1" "$TEXT_FILES" <<'PYTHON'
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
for entry in archive.infolist():
    line = "%s %04d-%02d-%02d %02d:%02d:%02d" % ((entry.filename,) + entry.date_time)
    if entry.filename in sys.argv[2].split():
        data = archive.read(entry)
        crlf = data.endswith(b"\r\n") and data.count(b"\n") == data.count(b"\r\n")
        line += " CRLF" if crlf else " not-CRLF"
    print(line)
PYTHON
}

# The entries in their order, each dated with the commit's time in UTC, in the 2-second steps of
# zip dates.
expected_listing() {
  local epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)} date
  date=$(TZ=UTC date -d "@$((epoch - epoch % 2))" '+%Y-%m-%d %H:%M:%S')
  for name in x64/RealMediaSplitter.ax x86/RealMediaSplitter.ax; do echo "$name $date"; done
  for name in $TEXT_FILES; do echo "$name $date CRLF"; done
}

first_line_of() { # zip entry
  python3 -c 'import sys, zipfile
print(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode().splitlines()[0])' "$1" "$2"
}

# The keys the INI reader asks the profile functions for, and those the example shows.
reader_keys() {
  tr '\n' ' ' <module/Configuration.cpp |
    grep -oE 'GetPrivateProfile[A-Za-z]+\( *[A-Za-z"]+, *L?"[A-Za-z]+"' |
    sed -E 's/.*"([A-Za-z]+)"$/\1/' | sort | tr '\n' ' '
}
example_keys() {
  sed -nE 's/^;([A-Za-z]+)=.*$/\1/p' package/RealMediaSplitter.ini.example | sort | tr '\n' ' '
}

# ---- running Windows programs ----

# Unpacks the zip into a folder given by its Windows path on C:; prints the folder's Unix path.
unpack() { # zip windows-folder
  local path=$WINEPREFIX/drive_c/${2#C:\\}
  path=${path//\\//}
  mkdir -p "$path"
  python3 -m zipfile -e "$1" "$path"
  echo "$path"
}

# A test program of ARCH's build tree, run as a process of that architecture.
tool() { # arch program args...
  wine_arch "$1"
  win "${build[$1]}/winetests/$2.exe" "${@:3}"
}

# Runs ARCH's cmd from another folder (C:\windows), with input from nul as a script would give
# it: the report in $report, its exit status in $status.
run_cmd() { # arch cmd-arguments...
  wine_arch "$1"
  status=0
  report=$(cd "$WINEPREFIX/drive_c/windows" &&
    "$WINE" "$WIN_SYSTEM\\cmd.exe" /c "${@:2}" </dev/null 2>/dev/null | tr -d '\r') || status=$?
}

# Runs cmd with programs of the prefix's system folders (system32/NAME.exe, syswow64/NAME.exe)
# replaced by rms-wine-stand-in of the folder's architecture, exiting with STATUS; the prefix's
# own programs come back afterwards. They are moved aside, never written: in a copied prefix
# they are the template's files.
with_stand_ins() { # status program... -- arch cmd-arguments...
  local stand_in_status=$1 programs=() program names
  shift
  while [ "$1" != "--" ]; do
    programs+=("$WINEPREFIX/drive_c/windows/$1")
    shift
  done
  shift
  for program in "${programs[@]}"; do
    mv "$program" "$program.saved"
    case $program in
      */syswow64/*) cp "${build[x86]}/winetests/rms-wine-stand-in.exe" "$program" ;;
      *) cp "${build[x64]}/winetests/rms-wine-stand-in.exe" "$program" ;;
    esac
  done
  # Without the override Wine would start its own program of that name instead of the file.
  names=$(printf '%s\n' "${programs[@]##*/}" | sort -u | paste -sd,)
  RMS_STAND_IN_STATUS=$stand_in_status WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$names=n" \
    run_cmd "$@"
  for program in "${programs[@]}"; do mv "$program.saved" "$program"; done
}

# Windows refuses net session to a user without administrator rights. Wine's user is an
# administrator, and Wine's net knows no session command but exits with 0.
not_elevated() { with_stand_ins 2 system32/net.exe -- x64 "$@"; }

# ---- what install and uninstall must leave ----

# The registry as a process of ARCH sees it.
in_view() { # arch function args...
  wine_arch "$1"
  "${@:2}"
}
class_key_exists() { in_view "$1" reg_key_exists "CLSID\\$RMS_CLSID"; }
mapper_entry_exists() { in_view "$1" reg_key_exists "$(rms_mapper_entry "$RMS_CLSID")"; }
# What registration owns in the views of the architectures given, for comparing registrations.
registration_state() { # arch...
  local arch
  for arch in "$@"; do
    in_view "$arch" reg_query "$RMS_SIGNATURE" /s || true
    in_view "$arch" reg_query "CLSID\\$RMS_CLSID" /s || true
    in_view "$arch" reg_query "$(rms_mapper_entry "$RMS_CLSID")" /s || true
  done
}
mapper_line() { tool "$1" rms-wine-probe mapper | grep -F "FILTER $RMS_CLSID " || true; }
# The source filter and subtype AddSourceFilter gives each signature file, in ARCH's graphs.
signature_sources() { rms_signature_sources 'C:\signatures' tool "$1" rms-wine-probe; }
new_signature_files() {
  mkdir -p "$WINEPREFIX/drive_c/signatures"
  rms_write_signature_files "$WINEPREFIX/drive_c/signatures"
}
module_of() { echo "$1\\$2\\RealMediaSplitter.ax"; } # folder arch
# The line install.cmd or uninstall.cmd prints for each module of FOLDER that succeeded.
module_lines() { # word folder arch...
  local arch
  for arch in "${@:3}"; do echo "$arch module: $1: \"$(module_of "$2" "$arch")\""; done
}
report_lines() { grep ' module: ' <<<"$report" || true; }

check_installed() { # folder arch...
  local arch
  for arch in "${@:2}"; do
    expect_eq "$arch view: InprocServer32 names the $arch module" \
      "$(in_view "$arch" reg_value "CLSID\\$RMS_CLSID\\InprocServer32" "")" \
      "$(module_of "$1" "$arch")"
    expect_eq "$arch: the filter mapper offers it" "$(mapper_line "$arch")" \
      "FILTER $RMS_CLSID 0x600000 $RMS_NAME"
    expect_eq "$arch view: signature key: .RMF, .ra and the File Source" \
      "$(in_view "$arch" rms_signature_values)" "$RMS_SIGNATURE_VALUES"
    expect_eq "$arch: AddSourceFilter types .RMF and .ra files as RealMedia" \
      "$(signature_sources "$arch")" "$(rms_expected_sources registered)"
    expect_eq "$arch: COM creates the filter from the $arch module" \
      "$(tool "$arch" rms-wine-probe cocreate "$RMS_CLSID" | grep -E '^(COCREATE|MODULE)')" \
      "COCREATE 0x00000000
MODULE $(module_of "$1" "$arch")"
  done
}

check_removed() { # arch...
  local arch
  for arch in "$@"; do
    expect_not "$arch view: no class key" class_key_exists "$arch"
    expect_not "$arch view: no filter-mapper entry" mapper_entry_exists "$arch"
    expect_eq "$arch: the filter mapper does not offer it" "$(mapper_line "$arch")" ""
    expect_not "$arch view: no signature key" in_view "$arch" reg_key_exists "$RMS_SIGNATURE"
    expect_eq "$arch: AddSourceFilter types no file as RealMedia" \
      "$(signature_sources "$arch")" "$(rms_expected_sources unregistered)"
  done
}

# The version resource as rms-wine-version prints it, from the project version.
expected_version_info() { # arch
  local fixed=$version
  while [ "$(tr -cd . <<<"$fixed" | wc -c)" -lt 3 ]; do fixed=$fixed.0; done
  cat <<EOF
FIXED FileVersion $fixed
FIXED ProductVersion $fixed
STRING FileDescription RealMedia splitter filter for DirectShow ($1)
STRING FileVersion $version
STRING InternalName RealMediaSplitter
STRING OriginalFilename RealMediaSplitter.ax
STRING ProductName $RMS_NAME
STRING ProductVersion $version
EOF
}

# ---- the zip ----

new_prefix rms-package

current="zip"
package "$scratch/first"
zip=$scratch/first/$zip_name
expect "named after the project version ($version)" test -f "$zip"
expect_eq "entries, dates and line ends" "$(zip_listing "$zip")" "$(expected_listing)"
# The modules linked anew, in another time zone and with another file mode mask.
rm "${build[x64]}/module/RealMediaSplitter.ax" "${build[x86]}/module/RealMediaSplitter.ax"
(umask 077 && TZ=Pacific/Kiritimati package "$scratch/second")
expect "a second package, its modules linked again, has the same bytes" \
  cmp "$zip" "$scratch/second/$zip_name"
expect_eq "README.txt names the version" "$(first_line_of "$zip" README.txt)" "$RMS_NAME $version"
expect_eq "the INI example shows every key the reader reads" "$(example_keys)" "$(reader_keys)"
expect_eq "rmsplit --version" "$("$rmsplit" --version)" "rmsplit $version"

# ---- a WoW64 prefix: 64-bit Windows ----

wine_boot
new_signature_files
folder='C:\Program Files\Tessavel RealMedia Splitter'
unpacked=$(unpack "$zip" "$folder")

current="version resource"
for arch in x64 x86; do
  expect_eq "$arch module" "$(tool "$arch" rms-wine-version "$(module_of "$folder" "$arch")")" \
    "$(expected_version_info "$arch")"
done

current="install.cmd, not elevated"
not_elevated "$folder\\install.cmd"
expect_eq "exit status" "$status" 2
expect "says it needs administrator rights" grep -q "administrator" <<<"$report"
check_removed x64 x86

# On 64-bit Windows a 32-bit prompt finds the 32-bit regsvr32 under System32 and the 64-bit one
# only under Sysnative.
current="the regsvr32 of each module's architecture"
for prompt in x64 x86; do
  for script in install uninstall; do
    flags=/s
    [ $script == uninstall ] && flags="/s /u"
    with_stand_ins 0 system32/regsvr32.exe syswow64/regsvr32.exe -- "$prompt" \
      "$folder\\$script.cmd"
    expect_eq "$script.cmd from an $prompt prompt" "$(grep '^STAND-IN ' <<<"$report")" \
      "STAND-IN x64 $flags $(module_of "$folder" x64)
STAND-IN x86 $flags $(module_of "$folder" x86)"
  done
done

current="install.cmd from a 64-bit prompt"
run_cmd x64 "$folder\\install.cmd"
expect_eq "exit status" "$status" 0
expect_eq "one line per module" "$(report_lines)" "$(module_lines registered "$folder" x64 x86)"
check_installed "$folder" x64 x86
installed=$(registration_state x64 x86)
run_cmd x64 "$folder\\install.cmd"
expect_eq "installing again: exit status" "$status" 0
expect_eq "installing again gives the same state" "$(registration_state x64 x86)" "$installed"

current="uninstall.cmd, not elevated"
not_elevated "$folder\\uninstall.cmd"
expect_eq "exit status" "$status" 2
expect_eq "the registration stays" "$(registration_state x64 x86)" "$installed"

current="uninstall.cmd from a 64-bit prompt"
run_cmd x64 "$folder\\uninstall.cmd"
expect_eq "exit status" "$status" 0
expect_eq "one line per module" "$(report_lines)" "$(module_lines unregistered "$folder" x64 x86)"
check_removed x64 x86

current="the INI example's values beside both modules"
for arch in x64 x86; do
  sed -E 's/^;([A-Za-z]+=)/\1/' "$unpacked/RealMediaSplitter.ini.example" \
    >"$unpacked/$arch/RealMediaSplitter.ini"
done
run_cmd x64 "$folder\\install.cmd"
expect_eq "exit status" "$status" 0
expect_eq "the same registration as without a file" "$(registration_state x64 x86)" "$installed"
run_cmd x64 "$folder\\uninstall.cmd"
expect_eq "uninstalling: exit status" "$status" 0
check_removed x64 x86
rm "$unpacked"/x64/RealMediaSplitter.ini "$unpacked"/x86/RealMediaSplitter.ini

# Wine's cmd /c takes no path with parentheses, as Windows' does; call does (but gives 1 for
# every failure, so only success is checked through it).
current="from a 32-bit prompt, in Program Files (x86)"
folder32='C:\Program Files (x86)\Tessavel RealMedia Splitter'
unpack "$zip" "$folder32" >/dev/null
run_cmd x86 call "$folder32\\install.cmd"
expect_eq "install: exit status" "$status" 0
expect_eq "install: one line per module" "$(report_lines)" \
  "$(module_lines registered "$folder32" x64 x86)"
check_installed "$folder32" x64 x86
run_cmd x86 call "$folder32\\uninstall.cmd"
expect_eq "uninstall: exit status" "$status" 0
check_removed x64 x86

current="a module that fails"
echo "not a module" >"$unpacked/x86/RealMediaSplitter.ax"
run_cmd x64 "$folder\\install.cmd"
expect_eq "install: exit status" "$status" 1
expect_eq "install: x64 registered" "$(grep '^x64 module: ' <<<"$report")" \
  "$(module_lines registered "$folder" x64)"
expect "install: x86 reported as failed" \
  grep -q '^x86 module: FAILED (regsvr32 exit status [1-9]' <<<"$report"
expect_eq "x64 view: InprocServer32 names the x64 module" \
  "$(in_view x64 reg_value "CLSID\\$RMS_CLSID\\InprocServer32" "")" "$(module_of "$folder" x64)"
check_removed x86
rm "$unpacked/x86/RealMediaSplitter.ax"
run_cmd x64 "$folder\\uninstall.cmd"
expect_eq "uninstall: exit status" "$status" 1
expect_eq "uninstall: x64 unregistered, x86 missing" "$(report_lines)" \
  "$(module_lines unregistered "$folder" x64)
x86 module: FAILED, not found: \"$(module_of "$folder" x86)\""
check_removed x64

# ---- a 32-bit prefix: 32-bit Windows ----

wine_cleanup
new_prefix rms-package32
export WINEARCH=win32 WINELOADER=$WINE32
echo "Wine prefix: $WINEPREFIX (32-bit)"
wineserver -p
"$WINE32" wineboot -i >/dev/null 2>&1
new_signature_files

current="32-bit Windows"
package "$scratch"
unpack "$scratch/$zip_name" "$folder" >/dev/null
# Here the 32-bit programs are the system's own, in system32.
wine_arch() { WIN_ARCH=x86 WINE=$WINE32 WIN_SYSTEM='C:\windows\system32'; }
run_cmd x86 "$folder\\install.cmd"
expect_eq "install: exit status" "$status" 0
expect_eq "install: the x86 module only" "$(report_lines)" \
  "$(module_lines registered "$folder" x86)"
check_installed "$folder" x86
run_cmd x86 "$folder\\uninstall.cmd"
expect_eq "uninstall: exit status" "$status" 0
expect_eq "uninstall: the x86 module only" "$(report_lines)" \
  "$(module_lines unregistered "$folder" x86)"
check_removed x86

echo
echo "wine package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
