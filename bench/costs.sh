#!/usr/bin/env bash
# What the filter costs a player that plays in real time or sits paused: `rmsplit play --pause`
# and `rmsplit play --realtime` on one file, their wakeups (context switches of the whole
# process) and CPU time over the measured period, against the goals: paused at most 5 wakeups a
# second; in real time at most 2 wakeups per delivered sample plus 10 a second.
#
#   bench/costs.sh RMSPLIT FILE PAUSE_SECONDS REALTIME_START [RATE]
#
# The paused figure is the graph's steady state: every sink holds its first sample while the
# filter's queues are full. The real-time run goes from REALTIME_START to the end of the file
# (at RATE, 1 by default); its last seconds, once the filter has read the whole file, are the
# delivery of what is queued.
set -euo pipefail

rmsplit=${1:?usage: bench/costs.sh RMSPLIT FILE PAUSE_SECONDS REALTIME_START [RATE]}
file=${2:?}
pause=${3:?}
start=${4:?}
rate=${5:-1}

# Seconds, samples, wakeups, voluntary, involuntary and CPU seconds of one measured play.
measure() {
  local out
  out=$("$rmsplit" play "$file" "$@") || { echo "bench/costs.sh: failed: rmsplit play $*" >&2; return 1; }
  awk '
    /^measured: / { seconds = $3; samples = $5 }
    /^wakeups: / { wakeups = $2; voluntary = $4 + 0; involuntary = $6 + 0 }
    /^cpu time: / { cpu = $3 }
    END { print seconds, samples, wakeups, voluntary, involuntary, cpu }' <<<"$out"
}

name=$(basename "$file")
read -r seconds samples wakeups voluntary involuntary cpu <<<"$(measure --pause "$pause")"
awk -v name="$name" -v s="$seconds" -v w="$wakeups" -v i="$involuntary" -v cpu="$cpu" 'BEGIN {
  rate = w / s
  printf "paused     %-20s %5.1f s                    %8.1f wakeups/s (%d involuntary)                cpu %5.2f%% of a core   goal <= 5/s: %s\n",
    name, s, rate, i, 100 * cpu / s, (rate <= 5 ? "met" : "NOT met")
}'
read -r seconds samples wakeups voluntary involuntary cpu \
  <<<"$(measure --realtime --start "$start" --rate "$rate")"
awk -v name="$name" -v s="$seconds" -v n="$samples" -v w="$wakeups" -v i="$involuntary" \
  -v cpu="$cpu" -v from="$start" -v r="$rate" 'BEGIN {
  printf "real time  %-20s %5.1f s from %4s s at %sx  %8.1f wakeups/s (%d involuntary), %6d samples: %5.2f per sample   cpu %5.2f%% of a core   goal <= 2/sample + 10/s: %s\n",
    name, s, from, r, w / s, i, n, (n > 0 ? w / n : 0), 100 * cpu / s,
    (w <= 2 * n + 10 * s ? "met" : "NOT met")
}'
