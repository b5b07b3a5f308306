#!/usr/bin/env bash
# Long fuzz runs: scripts/fuzz-long.sh SECONDS [HARNESS...] runs every named harness (default:
# all of them) at once, one process each, for SECONDS. Corpora grow across runs in
# build/fuzz/corpus/<harness>, findings land in build/fuzz/findings/<harness>/, and the log of
# each run in build/fuzz/logs/<harness>-<time>.log, which ends with the number of executions.
# Set FUZZ_JOBS=N to run N processes per harness (libFuzzer -fork=N).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
source scripts/fuzz-lib.sh

seconds=${1:?usage: scripts/fuzz-long.sh SECONDS [HARNESS...]}
shift
names=("$@")
[ ${#names[@]} -gt 0 ] || names=("${FUZZ_HARNESSES[@]}")

fuzz_build
fuzz_seeds
stamp=$(date +%Y%m%d-%H%M%S)
mkdir -p "$FUZZ_BUILD/logs" "$FUZZ_BUILD/long-bin/$stamp"
pids=()
for name in "${names[@]}"; do
  mkdir -p "$FUZZ_BUILD/corpus/$name" "$FUZZ_BUILD/findings/$name"
  fork=()
  [ -n "${FUZZ_JOBS:-}" ] && fork=(-fork="$FUZZ_JOBS" -ignore_crashes=1)
  # A copy, so that rebuilding the tree does not pull the binary from under a running fuzzer.
  binary="$FUZZ_BUILD/long-bin/$stamp/${name}_fuzzer"
  cp "$FUZZ_BUILD/fuzz/${name}_fuzzer" "$binary"
  "$binary" "${FUZZ_OPTIONS[@]}" "${fork[@]}" \
    -max_total_time="$seconds" -artifact_prefix="$FUZZ_BUILD/findings/$name/" \
    "$FUZZ_BUILD/corpus/$name" "$FUZZ_BUILD/seeds/$name" \
    >"$FUZZ_BUILD/logs/$name-$stamp.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
for name in "${names[@]}"; do
  printf '%s: ' "$name"
  grep -E '^stat::number_of_executed_units' "$FUZZ_BUILD/logs/$name-$stamp.log" || echo "no stats"
done
exit $status
