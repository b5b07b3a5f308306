#!/usr/bin/env bash
# CI's fuzz step: builds the harnesses (clang, ASan+UBSan, build/fuzz), writes their seed corpora
# and runs each harness a fixed number of times over its seeds. Any crash, leak, sanitizer report,
# timeout or oversized allocation fails the step. For long runs see scripts/fuzz-long.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
source scripts/fuzz-lib.sh

# Runs per harness: the whole filter costs a thread start-up and a playback per input.
declare -A RUNS=([container]=50000 [packet_read]=50000 [video_frame]=8000 [audio_packet]=8000
                 [filter]=3000 [seek_search]=1000 [damaged_file]=500)

fuzz_build
fuzz_seeds
for name in "${FUZZ_HARNESSES[@]}"; do
  binary="$FUZZ_BUILD/fuzz/${name}_fuzzer"
  [ -x "$binary" ] || { echo "missing harness $binary" >&2; exit 1; }
  work="$FUZZ_BUILD/smoke/$name"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/findings"
  echo "--- $name: ${RUNS[$name]} runs"
  fuzz_options "$name"
  # A scratch corpus first, so that new inputs do not land among the seeds.
  if ! "$binary" "${FUZZ_RUN_OPTIONS[@]}" -seed=1 -runs="${RUNS[$name]}" \
      -artifact_prefix="$work/findings/" "$work/corpus" "$FUZZ_BUILD/seeds/$name" \
      >"$work/log" 2>&1; then
    tail -n 60 "$work/log" >&2
    echo "fuzz smoke: $name found something; the input is in $work/findings" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "$work/log" || true
done
