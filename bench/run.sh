#!/usr/bin/env bash
# Throughput of the splitter against ffmpeg on two files made with ffmpeg: `rmsplit play FILE`
# (the whole filter: streaming thread, queues, delivery threads, counting sinks) against
# `ffmpeg -i FILE -map 0 -c copy -f null -`, alternating, several runs each; prints the medians
# and their ratio. Then times opening a file (headers and probe) and the index scan on their own
# with the rms_bench micro-benchmarks, and measures what a paused and a real-time player cost
# (bench/costs.sh: wakeups and CPU time of `rmsplit play --pause` and `--realtime`).
#
#   bench/run.sh [--runs N] [--build DIR] [--files DIR] [--smoke]
#
# --build: a build with -DRMS_BUILD_BENCH=ON (made, Release, when missing; default build/bench)
# --files: where the generated files are kept between runs (default build/bench-files)
# --smoke: 5-second files and one run of each, to check that the script works (CI)
set -euo pipefail
cd "$(dirname "$0")/.."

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
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "bench/run.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

for tool in ffmpeg cmake ninja; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is needed" >&2; exit 1; }
done

if [ ! -x "$build/tools/rmsplit/rmsplit" ] || [ ! -x "$build/bench/rms_bench" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRMS_BUILD_BENCH=ON \
    -DRMS_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target rmsplit rms_bench >/dev/null
rmsplit=$build/tools/rmsplit/rmsplit
rms_bench=$build/bench/rms_bench

# The two files of the measurement: rv20 640x480 at 30 fps with AC-3 audio.
#   small: 300 s at 3 Mbit/s (about 120 MB), where ffmpeg's start-up is most of its time;
#   large: 600 s at -q:v 2 (about 430 MB), where it is not.
seconds_small=300
seconds_large=600
if [ "$smoke" -eq 1 ]; then
  seconds_small=5
  seconds_large=5
  runs=1
fi
mkdir -p "$files"
make_file() {  # make_file PATH SECONDS RATE-OPTIONS...
  local path=$1 seconds=$2
  shift 2
  [ -s "$path" ] && return 0
  echo "making $path (${seconds} s)..." >&2
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=640x480:rate=30" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$seconds" \
    -c:v rv20 "$@" -c:a ac3 -b:a 192k -f rm "$path.part"
  mv "$path.part" "$path"
}
small=$files/rv20-3M-${seconds_small}s.rm
large=$files/rv20-q2-${seconds_large}s.rm
make_file "$small" "$seconds_small" -b:v 3M
make_file "$large" "$seconds_large" -q:v 2

# Wall time of one command in seconds, its output discarded; a failure stops the script.
wall() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "bench/run.sh: failed: $*" >&2; return 1; }
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))  # microseconds
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }

compare() {  # compare LABEL FILE TARGET
  local label=$1 file=$2 target=$3 ours=() theirs=() i
  # One untimed run of each first, so that both start with the file in the page cache.
  wall "$rmsplit" play "$file" >/dev/null || exit 1
  wall ffmpeg -nostdin -v error -i "$file" -map 0 -c copy -f null - >/dev/null || exit 1
  local t
  for ((i = 0; i < runs; i++)); do
    t=$(wall "$rmsplit" play "$file") || exit 1
    ours+=("$t")
    t=$(wall ffmpeg -nostdin -v error -i "$file" -map 0 -c copy -f null -) || exit 1
    theirs+=("$t")
  done
  local m_ours m_theirs
  m_ours=$(printf '%s\n' "${ours[@]}" | median)
  m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%-6s %-32s rmsplit play %s s   ffmpeg %s s   ratio %s (target %s)   %s MB\n' \
    "$label" "$(basename "$file")" "$(seconds "$m_ours")" "$(seconds "$m_theirs")" \
    "$(awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN { printf "%.2f", a / b }')" "$target" \
    "$(( $(stat -c %s "$file") / 1000000 ))"
}

echo "medians of $runs alternating runs each"
compare small "$small" 0.7
compare large "$large" 0.8
cats=()
for ((i = 0; i < 3; i++)); do
  t=$(wall sh -c 'cat "$1" | cat >/dev/null' sh "$large") || exit 1
  cats+=("$t")
done
printf '%-6s %-32s cat into a pipe %s s\n' large "$(basename "$large")" \
  "$(seconds "$(printf '%s\n' "${cats[@]}" | median)")"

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
