#!/usr/bin/env bash
# Makes the Windows package, dist/TessavelRealMediaSplitter-<version>-windows.zip: both modules
# (x64 and x86), install.cmd and uninstall.cmd, the INI example and README.txt (the text files
# with Windows line ends).
# Usage: scripts/package.sh [--out DIR] [X64_BUILD_DIR X86_BUILD_DIR]
# The two mingw-w64 build trees (build/mingw and build/mingw32 by default) are configured when
# they are not, and their module is brought up to date. The same commit gives the same zip bytes:
# fixed entry order, every date the commit's time (SOURCE_DATE_EPOCH when it is set), no extra
# fields or file attributes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
source scripts/wine-lib.sh # pe_arch

out=dist
if [ "${1:-}" == "--out" ]; then
  out=${2:?usage: scripts/package.sh [--out DIR] [X64_BUILD_DIR X86_BUILD_DIR]}
  shift 2
fi
if [ $# -ne 0 ] && [ $# -ne 2 ]; then
  echo "usage: scripts/package.sh [--out DIR] [X64_BUILD_DIR X86_BUILD_DIR]" >&2
  exit 2
fi
x64_build=${1:-build/mingw}
x86_build=${2:-build/mingw32}

ensure_packages

# build_module DIR TOOLCHAIN: the Release module of one architecture, configured when needed.
build_module() {
  if [ ! -f "$1/CMakeCache.txt" ]; then
    cmake -S . -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$2" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$1" -j "$(job_count)" --target RealMediaSplitter >/dev/null
}
project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

build_module "$x64_build" cmake/mingw-w64-x86_64.cmake
build_module "$x86_build" cmake/mingw-w64-i686.cmake
version=$(project_version "$x64_build")
if [ -z "$version" ] || [ "$version" != "$(project_version "$x86_build")" ]; then
  echo "the two build trees disagree on the project version: '$version'," \
    "'$(project_version "$x86_build")'" >&2
  exit 1
fi
for arch in x64 x86; do
  build=$x64_build
  [ $arch == x86 ] && build=$x86_build
  if [ "$(pe_arch "$build/module/RealMediaSplitter.ax")" != $arch ]; then
    echo "$build/module/RealMediaSplitter.ax is not an $arch module" >&2
    exit 1
  fi
done

# strip dates the module headers with this time too.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

stage=$(mktemp -d "${TMPDIR:-/tmp}/rms-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/x64" "$stage/x86"
x86_64-w64-mingw32-strip --strip-all -o "$stage/x64/RealMediaSplitter.ax" \
  "$x64_build/module/RealMediaSplitter.ax"
i686-w64-mingw32-strip --strip-all -o "$stage/x86/RealMediaSplitter.ax" \
  "$x86_build/module/RealMediaSplitter.ax"
for file in install.cmd uninstall.cmd RealMediaSplitter.ini.example README.txt; do
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "package/$file" >"$stage/$file"
done

mkdir -p "$out"
zip=$out/TessavelRealMediaSplitter-$version-windows.zip
python3 - "$zip" "$stage" <<'PYTHON'
import os, sys, time, zipfile

path, stage = sys.argv[1:3]
names = ["x64/RealMediaSplitter.ax", "x86/RealMediaSplitter.ax", "install.cmd", "uninstall.cmd",
         "RealMediaSplitter.ini.example", "README.txt"]
# Zip dates have no time zone and no year before 1980: the time in UTC, clamped.
stamp = max(time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6], (1980, 1, 1, 0, 0, 0))
with zipfile.ZipFile(path + ".part", "w") as archive:
    for name in names:
        entry = zipfile.ZipInfo(name, date_time=stamp)
        # Made on MS-DOS with the archive attribute alone: no Unix permissions, nothing of the
        # machine that made it.
        entry.create_system = 0
        entry.external_attr = 0x20
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(stage, name), "rb") as source:
            archive.writestr(entry, source.read(), compresslevel=9)
os.replace(path + ".part", path)
PYTHON
echo "$zip"
