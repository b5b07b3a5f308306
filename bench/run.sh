#!/usr/bin/env bash
# Throughput of the splitter against ffmpeg on two files made with ffmpeg: `rmsplit play FILE`
# (the whole filter: streaming thread, queues, delivery threads, counting sinks) against
# `ffmpeg -i FILE -map 0 -c copy -f null -`, alternating, several runs each; prints the medians
# of the wall time and of the CPU time (user + sys, all threads) and their ratios, and the peak
# resident memory of each (the largest of the runs, from /usr/bin/time). Then times opening a file
# (headers and probe) and the index scan on their own with the rms_bench micro-benchmarks, and
# measures what a paused and a real-time player cost (bench/costs.sh: wakeups and CPU time of
# `rmsplit play --pause` and `--realtime`).
#
#   bench/run.sh [--runs N] [--build DIR] [--files DIR] [--smoke]
#
# --build: a build with -DRMS_BUILD_BENCH=ON (made, Release, when missing; default build/bench)
# --files: where the generated files are kept between runs (default build/bench-files)
# --smoke: 5-second files and one run of each, to check that the script works (CI)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

runs=9
build=build/bench
files=build/bench-files
smoke=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --smoke) smoke=1; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "bench/run.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

for tool in ffmpeg cmake ninja /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is needed" >&2; exit 1; }
done

bench_build "$build"
rmsplit=$build/tools/rmsplit/rmsplit
rms_bench=$build/bench/rms_bench

# The two files of the measurement (bench/lib.sh).
seconds_small=300
seconds_large=600
if [ "$smoke" -eq 1 ]; then
  seconds_small=5
  seconds_large=5
  runs=1
fi
make_bench_files "$files" "$seconds_small" "$seconds_large"
small=$(bench_file_small "$files" "$seconds_small")
large=$(bench_file_large "$files" "$seconds_large")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One run of a command, its output discarded: "WALL CPU RSS", the wall and CPU (user + sys of the
# command and its threads, from the shell's `times`) times in microseconds and the peak resident
# memory in KiB (/usr/bin/time). A failure stops the script.
measure() {
  local start end times
  start=$(date +%s%N)
  # `times` prints the shell's own times, then those of its children: the command.
  times=$(/usr/bin/time -f %M -o "$scratch/rss" "$@" >/dev/null 2>&1 && times) ||
    { echo "bench/run.sh: failed: $*" >&2; return 1; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(echo "$times" | awk 'NR == 2 {
    for (i = 1; i <= 2; i++) { split($i, t, "m"); sub("s", "", t[2]); sum += t[1] * 60 + t[2] }
    printf "%d", sum * 1e6 }') $(tail -1 "$scratch/rss")"
}
compare() {  # compare LABEL FILE WALL-TARGET
  local label=$1 file=$2 target=$3 i
  local ours=$scratch/ours theirs=$scratch/theirs
  : >"$ours"
  : >"$theirs"
  # One untimed run of each first, so that both start with the file in the page cache.
  measure "$rmsplit" play "$file" >/dev/null || exit 1
  measure ffmpeg -nostdin -v error -i "$file" -map 0 -c copy -f null - >/dev/null || exit 1
  for ((i = 0; i < runs; i++)); do
    measure "$rmsplit" play "$file" >>"$ours" || exit 1
    measure ffmpeg -nostdin -v error -i "$file" -map 0 -c copy -f null - >>"$theirs" || exit 1
  done
  local wall_ours wall_theirs cpu_ours cpu_theirs rss_ours rss_theirs
  wall_ours=$(column 1 "$ours" | median)
  wall_theirs=$(column 1 "$theirs" | median)
  cpu_ours=$(column 2 "$ours" | median)
  cpu_theirs=$(column 2 "$theirs" | median)
  rss_ours=$(column 3 "$ours" | largest)
  rss_theirs=$(column 3 "$theirs" | largest)
  printf '%-6s %-24s %4s MB   wall: rmsplit %s s, ffmpeg %s s, ratio %s (target %s)\n' \
    "$label" "$(basename "$file")" "$(( $(stat -c %s "$file") / 1000000 ))" \
    "$(seconds "$wall_ours")" "$(seconds "$wall_theirs")" "$(ratio "$wall_ours" "$wall_theirs")" \
    "$target"
  printf '%41s CPU:  rmsplit %s s, ffmpeg %s s, ratio %s (target 0.7)\n' "" \
    "$(seconds "$cpu_ours")" "$(seconds "$cpu_theirs")" "$(ratio "$cpu_ours" "$cpu_theirs")"
  printf '%41s peak RSS: rmsplit %s MiB (target 64), ffmpeg %s MiB\n' "" \
    "$(mib "$rss_ours")" "$(mib "$rss_theirs")"
}

echo "medians of $runs alternating runs each; $(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
compare small "$small" 0.7
compare large "$large" 0.7
cats=()
for ((i = 0; i < 3; i++)); do
  t=$(measure sh -c 'cat "$1" | cat >/dev/null' sh "$large") || exit 1
  cats+=("${t%% *}")
done
printf '%-6s %-24s cat into a pipe %s s\n' large "$(basename "$large")" \
  "$(seconds "$(printf '%s\n' "${cats[@]}" | median)")"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "opening (headers and probe) and the index scan on their own"
min_time=0.2
[ "$smoke" -eq 1 ] && min_time=0.01
"$rms_bench" --file="$small" --file="$large" --benchmark_filter='^(Open|IndexScan)/' \
  --benchmark_min_time="$min_time"

echo
echo "a player's costs on the small file: paused, and playing in real time"
if [ "$smoke" -eq 1 ]; then
  bench/costs.sh "$rmsplit" "$small" 1 0 5
else
  bench/costs.sh "$rmsplit" "$small" 10 255
fi
