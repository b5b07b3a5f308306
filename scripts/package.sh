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

usage="usage: scripts/package.sh [--out DIR] [X64_BUILD_DIR X86_BUILD_DIR]"
out=dist
if [ "${1:-}" == "--out" ]; then
  out=${2:?$usage}
  shift 2
fi
if [ $# -ne 0 ] && [ $# -ne 2 ]; then
  echo "$usage" >&2
  exit 2
fi
declare -A build=([x64]=${1:-build/mingw} [x86]=${2:-build/mingw32})
# The compiler's machine name, in the toolchain file's name and the binutils' names.
declare -A toolchain=([x64]=x86_64 [x86]=i686)

ensure_packages

project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

# The Release module of each architecture, its tree configured when needed.
for arch in x64 x86; do
  dir=${build[$arch]}
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-${toolchain[$arch]}.cmake" >/dev/null
  fi
  cmake --build "$dir" -j "$(job_count)" --target RealMediaSplitter >/dev/null
  if [ "$(pe_arch "$dir/module/RealMediaSplitter.ax")" != "$arch" ]; then
    echo "$dir/module/RealMediaSplitter.ax is not an $arch module" >&2
    exit 1
  fi
done
version=$(project_version "${build[x64]}")
if [ -z "$version" ] || [ "$version" != "$(project_version "${build[x86]}")" ]; then
  echo "the two build trees disagree on the project version: '$version'," \
    "'$(project_version "${build[x86]}")'" >&2
  exit 1
fi

# strip dates the module headers with this time too.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

stage=$(mktemp -d "${TMPDIR:-/tmp}/rms-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
for arch in x64 x86; do
  mkdir "$stage/$arch"
  "${toolchain[$arch]}-w64-mingw32-strip" --strip-all -o "$stage/$arch/RealMediaSplitter.ax" \
    "${build[$arch]}/module/RealMediaSplitter.ax"
done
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
