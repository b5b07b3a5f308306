#!/usr/bin/env bash
# The Windows package as a user gets it. scripts/package.sh writes the same bytes twice, with the
# entries in order, dated by the commit and with Windows line ends. Unpacked under Wine into a
# folder whose path has spaces, install.cmd registers both modules, each through the regsvr32 of
# its architecture into its own registry view, from a 64- and from a 32-bit prompt, and
# uninstall.cmd removes them; both stop when not run elevated, and report a module that fails.
# The modules' version resource carries the project version. Last, on 32-bit Windows (a prefix
# of its own) only the x86 module is registered.
# Usage: scripts/wine-package-tests.sh X64_BUILD_DIR X86_BUILD_DIR NATIVE_BUILD_DIR
# The build trees must be built; fresh Wine prefixes (temporary folders) are removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-lib.sh

usage="usage: scripts/wine-package-tests.sh X64_BUILD_DIR X86_BUILD_DIR NATIVE_BUILD_DIR"
x64_build=${1:?$usage}
x86_build=${2:?$usage}
native_build=${3:?$usage}
for file in "$x64_build"/winetests/rms-wine-{probe,version,stand-in}.exe \
  "$x86_build"/winetests/rms-wine-{probe,version,stand-in}.exe "$native_build/tools/rmsplit/rmsplit"; do
  [ -f "$file" ] || { echo "missing $file: build the trees first" >&2; exit 1; }
done

# The version as CMake read it from the project.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$x64_build/CMakeCache.txt")
readonly CLSID='{A3C2F7B4-6E1D-4F58-9B2A-7D4E5C3B1A60}'
readonly NAME='Tessavel RealMedia Splitter'
readonly MAPPER_ENTRY="CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\$CLSID"
readonly TEXT_FILES="install.cmd uninstall.cmd RealMediaSplitter.ini.example README.txt"

# A fresh prefix named NAME, the zips made below kept in it so that one clean-up removes both.
new_prefix() { # name
  wine_setup "$1"
  scratch=$WINEPREFIX/package-test
  mkdir -p "$scratch"
}

# ---- running Windows programs ----

# A program of the build tree of ARCH, run by the loader of that architecture.
tool() { # x64|x86 program args...
  local loader=$WINE64 build=$x64_build
  if [ "$1" == x86 ]; then loader=$WINE32 build=$x86_build; fi
  "$loader" "$build/winetests/$2.exe" "${@:3}" 2>/dev/null | tr -d '\r'
}

# Runs cmd of the loader's architecture from another folder (C:\windows), with input from nul as
# a script would give it: the report in $report, its exit status in $status.
run_cmd() { # loader cmd-arguments...
  status=0
  report=$(cd "$WINEPREFIX/drive_c/windows" &&
    "$1" cmd /c "${@:2}" </dev/null 2>/dev/null | tr -d '\r') || status=$?
}

# The registry as a process of ARCH sees it: the 32-bit reg reads the 32-bit view.
reg_view() { # x64|x86 reg-arguments...
  local loader=$WINE64
  if [ "$1" == x86 ]; then loader=$WINE32; fi
  "$loader" reg "${@:2}" 2>/dev/null | tr -d '\r'
}
inproc_path() {
  reg_view "$1" query "HKCR\\CLSID\\$CLSID\\InprocServer32" /ve |
    sed -nE 's/^    \(Default\)    REG_[A-Z_]+    (.*)$/\1/p'
}
class_key_exists() { reg_view "$1" query "HKCR\\CLSID\\$CLSID" >/dev/null; }
mapper_entry_exists() { reg_view "$1" query "HKCR\\$MAPPER_ENTRY" >/dev/null; }
# What registration owns in one view, for comparing two registrations.
view_state() {
  reg_view "$1" query "HKCR\\CLSID\\$CLSID" /s || true
  reg_view "$1" query "HKCR\\$MAPPER_ENTRY" /s || true
}
mapper_line() { tool "$1" rms-wine-probe mapper | grep -F "FILTER $CLSID " || true; }

# ---- what install and uninstall must leave ----

# Unpacks the zip into a folder given by its Windows path on C:; prints the folder's Unix path.
unpack() { # zip windows-folder
  local path=$WINEPREFIX/drive_c/${2#C:\\}
  path=${path//\\//}
  mkdir -p "$path"
  python3 -m zipfile -e "$1" "$path"
  echo "$path"
}

# The lines install.cmd or uninstall.cmd must print for the modules of FOLDER.
module_lines() { # word folder arch...
  local arch
  for arch in "${@:3}"; do echo "$arch module: $1: \"$2\\$arch\\RealMediaSplitter.ax\""; done
}

check_installed() { # folder arch...
  local arch
  for arch in "${@:2}"; do
    expect_eq "$arch view: InprocServer32 is the $arch module" "$(inproc_path "$arch")" \
      "$1\\$arch\\RealMediaSplitter.ax"
    expect_eq "$arch: the filter mapper offers it" "$(mapper_line "$arch")" \
      "FILTER $CLSID 0x600000 $NAME"
    expect_eq "$arch: COM creates the filter from it" \
      "$(tool "$arch" rms-wine-probe cocreate "$CLSID" | grep -E '^(COCREATE|CLASSID)')" \
      "COCREATE 0x00000000
CLASSID $CLSID"
  done
}

check_removed() { # arch...
  local arch
  for arch in "$@"; do
    expect_not "$arch view: class key removed" class_key_exists "$arch"
    expect_not "$arch view: filter-mapper entry removed" mapper_entry_exists "$arch"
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
STRING ProductName $NAME
STRING ProductVersion $version
EOF
}

# ---- the zip ----

# One line per entry: name, date (UTC), and for the text files whether every line ends in CR LF.
zip_listing() {
  python3 - "$1" "$TEXT_FILES" <<'PYTHON'
import sys, time, zipfile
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

expected_listing() {
  local date
  date=$(TZ=UTC date -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}" '+%Y-%m-%d %H:%M:%S')
  for name in x64/RealMediaSplitter.ax x86/RealMediaSplitter.ax; do echo "$name $date"; done
  for name in $TEXT_FILES; do echo "$name $date CRLF"; done
}

# The keys the INI reader asks the profile functions for, and those the example shows.
reader_keys() {
  tr '\n' ' ' <module/Configuration.cpp |
    grep -oE 'GetPrivateProfile[A-Za-z]+\( *[A-Za-z"]+, *L?"[A-Za-z]+"' |
    sed -E 's/.*"([A-Za-z]+)"$/\1/' | sort | tr '\n' ' '
}
example_keys() { sed -nE 's/^;([A-Za-z]+)=.*$/\1/p' package/RealMediaSplitter.ini.example | sort | tr '\n' ' '; }

new_prefix rms-package
zip_name=TessavelRealMediaSplitter-$version-windows.zip

current="zip"
scripts/package.sh --out "$scratch/first" "$x64_build" "$x86_build" >/dev/null
zip=$scratch/first/$zip_name
expect "named after the project version ($version)" test -f "$zip"
expect_eq "entries, dates and line ends" "$(zip_listing "$zip")" "$(expected_listing)"
# The modules linked anew, in another time zone and with another file mode mask.
rm "$x64_build/module/RealMediaSplitter.ax" "$x86_build/module/RealMediaSplitter.ax"
(umask 077 && TZ=Pacific/Kiritimati scripts/package.sh --out "$scratch/second" \
  "$x64_build" "$x86_build" >/dev/null)
expect "a second package, its modules linked again, has the same bytes" \
  cmp "$zip" "$scratch/second/$zip_name"
expect_eq "the INI example shows every key the reader reads" "$(example_keys)" "$(reader_keys)"
expect_eq "README.txt names the version" \
  "$(python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read("README.txt").decode().splitlines()[0])' "$zip")" \
  "$NAME $version"
expect_eq "rmsplit --version" "$("$native_build/tools/rmsplit/rmsplit" --version)" "rmsplit $version"

# ---- a WoW64 prefix: 64-bit Windows ----

wine_boot
folder='C:\Program Files\Tessavel RealMedia Splitter'
unpacked=$(unpack "$zip" "$folder")

current="version resource"
for arch in x64 x86; do
  expect_eq "$arch module" "$(tool "$arch" rms-wine-version "$folder\\$arch\\RealMediaSplitter.ax")" \
    "$(expected_version_info "$arch")"
done

# Runs cmd with programs of the prefix's system folders (system32/NAME.exe, syswow64/NAME.exe)
# replaced by rms-wine-stand-in of the folder's architecture, exiting with STATUS; the prefix's
# own programs come back afterwards.
with_stand_ins() { # status program... -- loader cmd-arguments...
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
      */syswow64/*) cp "$x86_build/winetests/rms-wine-stand-in.exe" "$program" ;;
      *) cp "$x64_build/winetests/rms-wine-stand-in.exe" "$program" ;;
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
not_elevated() { with_stand_ins 2 system32/net.exe -- "$WINE64" "$@"; }

current="install.cmd, not elevated"
not_elevated "$folder\\install.cmd"
expect_eq "exit status" "$status" 2
expect "says it needs administrator rights" grep -q "administrator" <<<"$report"
check_removed x64 x86

# On 64-bit Windows a 32-bit prompt finds the 32-bit regsvr32 under System32 and the 64-bit one
# only under Sysnative.
current="the regsvr32 of each module's architecture"
for prompt in x64 x86; do
  loader=$WINE64
  [ $prompt == x86 ] && loader=$WINE32
  for script in install uninstall; do
    flags=/s
    [ $script == uninstall ] && flags="/s /u"
    with_stand_ins 0 system32/regsvr32.exe syswow64/regsvr32.exe -- "$loader" \
      "$folder\\$script.cmd"
    expect_eq "$script.cmd from an $prompt prompt" "$(grep '^STAND-IN ' <<<"$report")" \
      "STAND-IN x64 $flags $folder\\x64\\RealMediaSplitter.ax
STAND-IN x86 $flags $folder\\x86\\RealMediaSplitter.ax"
  done
done

current="install.cmd from a 64-bit prompt"
run_cmd "$WINE64" "$folder\\install.cmd"
expect_eq "exit status" "$status" 0
expect_eq "one line per module" "$(grep ' module: ' <<<"$report")" \
  "$(module_lines registered "$folder" x64 x86)"
check_installed "$folder" x64 x86
installed=$(view_state x64; view_state x86)
run_cmd "$WINE64" "$folder\\install.cmd"
expect_eq "installing again: exit status" "$status" 0
expect_eq "installing again gives the same state" "$(view_state x64; view_state x86)" "$installed"

current="uninstall.cmd, not elevated"
not_elevated "$folder\\uninstall.cmd"
expect_eq "exit status" "$status" 2
expect_eq "the registration stays" "$(view_state x64; view_state x86)" "$installed"

current="uninstall.cmd from a 64-bit prompt"
run_cmd "$WINE64" "$folder\\uninstall.cmd"
expect_eq "exit status" "$status" 0
expect_eq "one line per module" "$(grep ' module: ' <<<"$report")" \
  "$(module_lines unregistered "$folder" x64 x86)"
check_removed x64 x86
expect_eq "x64: the filter mapper no longer offers it" "$(mapper_line x64)" ""
expect_eq "x86: the filter mapper no longer offers it" "$(mapper_line x86)" ""

current="the INI example's values beside both modules"
for arch in x64 x86; do
  sed -E 's/^;([A-Za-z]+=)/\1/' "$unpacked/RealMediaSplitter.ini.example" \
    >"$unpacked/$arch/RealMediaSplitter.ini"
done
run_cmd "$WINE64" "$folder\\install.cmd"
expect_eq "exit status" "$status" 0
expect_eq "the same registration as without a file" "$(view_state x64; view_state x86)" "$installed"
run_cmd "$WINE64" "$folder\\uninstall.cmd"
expect_eq "uninstalling: exit status" "$status" 0
check_removed x64 x86
rm "$unpacked"/x64/RealMediaSplitter.ini "$unpacked"/x86/RealMediaSplitter.ini

# Wine's cmd /c does not take a path with parentheses; call does, as Windows' cmd /c would.
current="install.cmd and uninstall.cmd from a 32-bit prompt, in Program Files (x86)"
folder32='C:\Program Files (x86)\Tessavel RealMedia Splitter'
unpack "$zip" "$folder32" >/dev/null
run_cmd "$WINE32" call "$folder32\\install.cmd"
expect_eq "install: exit status" "$status" 0
expect_eq "install: one line per module" "$(grep ' module: ' <<<"$report")" \
  "$(module_lines registered "$folder32" x64 x86)"
check_installed "$folder32" x64 x86
run_cmd "$WINE32" call "$folder32\\uninstall.cmd"
expect_eq "uninstall: exit status" "$status" 0
check_removed x64 x86

current="a module that fails"
echo "not a module" >"$unpacked/x86/RealMediaSplitter.ax"
run_cmd "$WINE64" "$folder\\install.cmd"
expect_eq "install: exit status" "$status" 1
expect_eq "install: x64 registered" "$(grep '^x64 module: ' <<<"$report")" \
  "$(module_lines registered "$folder" x64)"
expect "install: x86 reported as failed" grep -q '^x86 module: FAILED (regsvr32 exit status [1-9]' \
  <<<"$report"
expect_eq "x64 view: InprocServer32 is the x64 module" "$(inproc_path x64)" \
  "$folder\\x64\\RealMediaSplitter.ax"
expect_not "x86 view: no class key" class_key_exists x86
rm "$unpacked/x86/RealMediaSplitter.ax"
run_cmd "$WINE64" "$folder\\uninstall.cmd"
expect_eq "uninstall: exit status" "$status" 1
expect_eq "uninstall: x64 unregistered, x86 missing" "$(grep ' module: ' <<<"$report")" \
  "$(module_lines unregistered "$folder" x64)
x86 module: FAILED, not found: \"$folder\\x86\\RealMediaSplitter.ax\""
check_removed x64

# ---- a 32-bit prefix: 32-bit Windows ----

wine_cleanup
new_prefix rms-package32
export WINEARCH=win32 WINELOADER=$WINE32
echo "Wine prefix: $WINEPREFIX (32-bit)"
"$WINE32" wineboot -i >/dev/null 2>&1
wineserver -p >/dev/null 2>&1 || true

current="32-bit Windows"
scripts/package.sh --out "$scratch" "$x64_build" "$x86_build" >/dev/null
unpack "$scratch/$zip_name" "$folder" >/dev/null
run_cmd "$WINE32" "$folder\\install.cmd"
expect_eq "install: exit status" "$status" 0
expect_eq "install: the x86 module only" "$(grep ' module: ' <<<"$report")" \
  "$(module_lines registered "$folder" x86)"
check_installed "$folder" x86
run_cmd "$WINE32" "$folder\\uninstall.cmd"
expect_eq "uninstall: exit status" "$status" 0
expect_eq "uninstall: the x86 module only" "$(grep ' module: ' <<<"$report")" \
  "$(module_lines unregistered "$folder" x86)"
check_removed x86

echo
echo "wine package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
