#!/usr/bin/env bash
# Long fuzz runs: scripts/fuzz-long.sh SECONDS [HARNESS...] runs every named harness (default:
# all of them) at once, one process each, for SECONDS. Corpora grow across runs in
# build/fuzz/corpus/<harness>, findings land in build/fuzz/findings/<harness>/, and the log of
# each run in build/fuzz/logs/<harness>-<time>.log, which ends with the number of executions.
# Set FUZZ_JOBS=N to run N processes per harness (libFuzzer -fork=N). Fails when a harness fails or
# writes a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
source scripts/fuzz-lib.sh

# "COUNT RATE": the executions of the run logged in $1 and their number per second. From
# libFuzzer's final stats, or in a run with FUZZ_JOBS, whose processes keep their stats in logs of
# their own, from the total and the time the fork's parent logged last ("#N: cov: ... time: Ts";
# the jobs it stops at the end are not counted). Nothing when the log has neither.
run_stats() {
  local count rate last seconds
  count=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)$/\1/p' "$1" | tail -n 1)
  rate=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+)$/\1/p' "$1" | tail -n 1)
  if [ -z "$count" ]; then
    last=$(sed -nE 's/^#([0-9]+): cov: .* time: ([0-9]+)s .*/\1 \2/p' "$1" | tail -n 1)
    [ -n "$last" ] || return 0
    read -r count seconds <<<"$last"
    rate=$((count / (seconds > 0 ? seconds : 1)))
  fi
  echo "$count $rate"
}

seconds=${1:?usage: scripts/fuzz-long.sh SECONDS [HARNESS...]}
shift
names=("$@")
[ ${#names[@]} -gt 0 ] || names=("${FUZZ_HARNESSES[@]}")

fuzz_build
fuzz_seeds
stamp=$(date +%Y%m%d-%H%M%S)
mkdir -p "$FUZZ_BUILD/logs" "$FUZZ_BUILD/long-bin/$stamp"
touch "$FUZZ_BUILD/long-bin/$stamp/started"  # findings newer than this are this run's
pids=()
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
for name in "${names[@]}"; do
  log="$FUZZ_BUILD/logs/$name-$stamp.log"
  # A run with FUZZ_JOBS goes on past what it finds (-ignore_crashes) and ends well all the same.
  found=$(find "$FUZZ_BUILD/findings/$name" -type f -newer "$FUZZ_BUILD/long-bin/$stamp/started" |
    wc -l)
  [ "$found" -eq 0 ] || status=1
  stats=$(run_stats "$log")
  if [ -z "$stats" ]; then
    echo "$name: no stats, new findings: $found"
    continue
  fi
  read -r count rate <<<"$stats"
  processes=${FUZZ_JOBS:-1}
  echo "$name: $count executions, $rate per second, $((rate / processes)) per second per" \
    "process ($processes), new findings: $found" | tee -a "$log"
done
exit $status
