#!/usr/bin/env bash
# The main job: build the filter and its command-line host, write a sample RealMedia file and
# show what the filter makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
ensure_packages
native_build build/release g++ "" -DCMAKE_BUILD_TYPE=Release -DRMS_BUILD_TESTS=OFF
mkdir -p out
build/release/tools/rmsplit/rmsplit sample out/sample.rm
build/release/tools/rmsplit/rmsplit info out/sample.rm
