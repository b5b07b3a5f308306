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

# The executions of the run logged in $1: libFuzzer's final stats, or in a run with FUZZ_JOBS,
# where the processes' stats stay in their own logs, the total the fork's parent logged last
# ("#N: cov: ..."; the jobs it stops at the end are not counted).
executions() {
  local count
  count=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)$/\1/p' "$1" | tail -n 1)
  [ -n "$count" ] || count=$(sed -nE 's/^#([0-9]+): cov: .*/\1/p' "$1" | tail -n 1)
  echo "$count"
}

seconds=${1:?usage: scripts/fuzz-long.sh SECONDS [HARNESS...]}
shift
names=("$@")
[ ${#names[@]} -gt 0 ] || names=("${FUZZ_HARNESSES[@]}")

fuzz_build
fuzz_seeds
stamp=$(date +%Y%m%d-%H%M%S)
mkdir -p "$FUZZ_BUILD/logs" "$FUZZ_BUILD/long-bin/$stamp"
pids=()
started=$(date +%s)
for name in "${names[@]}"; do
  mkdir -p "$FUZZ_BUILD/corpus/$name" "$FUZZ_BUILD/findings/$name"
  fork=()
  [ -n "${FUZZ_JOBS:-}" ] && fork=(-fork="$FUZZ_JOBS" -ignore_crashes=1)
  # A copy, so that rebuilding the tree does not pull the binary from under a running fuzzer.
  binary="$FUZZ_BUILD/long-bin/$stamp/${name}_fuzzer"
  cp "$FUZZ_BUILD/fuzz/${name}_fuzzer" "$binary"
  fuzz_options "$name"
  "$binary" "${FUZZ_RUN_OPTIONS[@]}" "${fork[@]}" \
    -max_total_time="$seconds" -artifact_prefix="$FUZZ_BUILD/findings/$name/" \
    "$FUZZ_BUILD/corpus/$name" "$FUZZ_BUILD/seeds/$name" \
    >"$FUZZ_BUILD/logs/$name-$stamp.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
elapsed=$(($(date +%s) - started))
for name in "${names[@]}"; do
  log="$FUZZ_BUILD/logs/$name-$stamp.log"
  count=$(executions "$log")
  if [ -z "$count" ]; then
    echo "$name: no stats"
    continue
  fi
  processes=${FUZZ_JOBS:-1}
  echo "$name: $count executions in ${elapsed} s, $((count / elapsed)) per second," \
    "$((count / elapsed / processes)) per second per process ($processes)" | tee -a "$log"
done
exit $status
