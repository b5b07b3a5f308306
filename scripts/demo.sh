#!/usr/bin/env bash
# The main job: build the filter and its command-line host, write a sample RealMedia file and
# show what the filter makes of it: its pins and types, then every call its sinks receive.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
ensure_packages
native_build build/release g++ "" -DCMAKE_BUILD_TYPE=Release -DRMS_BUILD_TESTS=OFF
mkdir -p out
rmsplit=build/release/tools/rmsplit/rmsplit
"$rmsplit" sample out/sample.rm
"$rmsplit" info out/sample.rm
"$rmsplit" dump out/sample.rm >out/sample.dump.txt
stage "rmsplit dump out/sample.rm (first lines; all $(wc -l <out/sample.dump.txt) in out/sample.dump.txt)"
grep -m 3 '^pin 0 ' out/sample.dump.txt
grep -m 3 '^pin 1 ' out/sample.dump.txt
grep -m 3 '^pin 2 ' out/sample.dump.txt
grep -m 3 '^pin 3 ' out/sample.dump.txt
