#!/usr/bin/env bash
# rmsplit check and repair on ffmpeg-made files (bench/lib.sh; none has an index chunk):
#   - `rmsplit repair` of the 600-s file (about 436 MB) against
#     `ffmpeg -i IN -map 0 -c copy -f rm OUT`, the same job (a rewritten copy): alternating, warm
#     (one untimed run of each first), medians of the wall and CPU time and the largest peak
#     resident memory of the runs (/usr/bin/time);
#   - the peak memory of `rmsplit repair` of the 2400-s file (about 1.7 GB), once;
#   - `rmsplit check` of the 2400-s file against the index scan of the same file (rms_bench
#     IndexScan, the filter's scan on one thread), warm, in MB/s of the file;
#   - ffmpeg's seeks in the repaired 600-s file: where `ffmpeg -ss T` lands, against the key frame
#     at or before T that the copy's index names.
#
#   bench/repair.sh [--runs N] [--build DIR] [--files DIR] [--smoke]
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
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "bench/repair.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

for tool in ffmpeg ffprobe cmake ninja /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/repair.sh: $tool is needed" >&2; exit 1; }
done

bench_build "$build"
rmsplit=$build/tools/rmsplit/rmsplit
rms_bench=$build/bench/rms_bench

seconds_copy=600
seconds_check=2400
if [ "$smoke" -eq 1 ]; then
  seconds_copy=5
  seconds_check=5
  runs=1
fi
mkdir -p "$files"
copied=$(bench_file_large "$files" "$seconds_copy")
checked=$(bench_file_large "$files" "$seconds_check")
make_file "$copied" "$seconds_copy" -q:v 2
make_file "$checked" "$seconds_check" -q:v 2

# The copies go into the build tree, removed at the end.
scratch=$(mktemp -d "$build/repair-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# One run of a command, its output discarded: "WALL CPU RSS", the wall and CPU (user + sys)
# times in microseconds and the peak resident memory in KiB, from /usr/bin/time. A failure stops
# the script.
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%U %S %M' -o "$scratch/time" "$@" >/dev/null 2>"$scratch/stderr" ||
    { echo "bench/repair.sh: failed: $*" >&2; cat "$scratch/stderr" >&2; return 1; }
  end=$(date +%s%N)
  awk -v wall=$(( (end - start) / 1000 )) \
    '{ printf "%d %d %d\n", wall, ($1 + $2) * 1e6, $3 }' "$scratch/time"
}
# Each repair writes a new copy: the one before is removed first, outside the measurement.
repair() {
  rm -f "$scratch/repaired.rm"
  measure "$rmsplit" repair "$1" -o "$scratch/repaired.rm"
}
remux() { measure ffmpeg -nostdin -v error -y -i "$1" -map 0 -c copy -f rm "$scratch/remuxed.rm"; }
megabytes_per_second() { awk -v bytes="$1" -v us="$2" 'BEGIN { printf "%.0f", bytes / us }'; }

echo "$(nproc) cores, load average before: $(load_average)"
ours=$scratch/ours
theirs=$scratch/theirs
: >"$ours"
: >"$theirs"
repair "$copied" >/dev/null
remux "$copied" >/dev/null
for ((i = 0; i < runs; i++)); do
  repair "$copied" >>"$ours"
  remux "$copied" >>"$theirs"
done
wall_ours=$(column 1 "$ours" | median)
wall_theirs=$(column 1 "$theirs" | median)
size=$(stat -c %s "$copied")
printf 'repair %s (%s MB), medians of %s alternating runs:\n' "$(basename "$copied")" \
  "$(( size / 1000000 ))" "$runs"
printf '  wall: rmsplit repair %s s, ffmpeg -c copy -f rm %s s, ratio %s (target 1.0)\n' \
  "$(seconds "$wall_ours")" "$(seconds "$wall_theirs")" "$(ratio "$wall_ours" "$wall_theirs")"
printf '  CPU:  rmsplit repair %s s, ffmpeg %s s\n' "$(seconds "$(column 2 "$ours" | median)")" \
  "$(seconds "$(column 2 "$theirs" | median)")"
printf '  peak RSS: rmsplit repair %s MiB (target 64), ffmpeg %s MiB\n' \
  "$(mib "$(column 3 "$ours" | largest)")" "$(mib "$(column 3 "$theirs" | largest)")"
printf '  the copy: %s bytes, ffmpeg'\''s: %s bytes\n' "$(stat -c %s "$scratch/repaired.rm")" \
  "$(stat -c %s "$scratch/remuxed.rm")"

big=$(repair "$checked")
printf 'repair %s (%s MB), once: %s s, peak RSS %s MiB\n' "$(basename "$checked")" \
  "$(( $(stat -c %s "$checked") / 1000000 ))" "$(seconds "${big%% *}")" \
  "$(mib "${big##* }")"
rm -f "$scratch/repaired.rm"

# check against the index scan: warm, the same file.
checks=$scratch/checks
: >"$checks"
measure "$rmsplit" check "$checked" >/dev/null || true
for ((i = 0; i < runs; i++)); do
  # A healthy file without an index: status 0.
  measure "$rmsplit" check "$checked" >>"$checks"
done
check_us=$(column 1 "$checks" | median)
# What a check costs whatever the file: the process, its start and the headers, on a 4-s sample.
"$rmsplit" sample "$scratch/sample.rm" >/dev/null
: >"$scratch/fixed"
for ((i = 0; i < runs; i++)); do
  measure "$rmsplit" check "$scratch/sample.rm" >>"$scratch/fixed"
done
fixed_us=$(column 1 "$scratch/fixed" | median)
# The scan's time in ms: repeated for at least 0.2 s (warm caches), or once in a new process, as a
# check runs it.
scan_ms() {
  "$rms_bench" --file="$checked" --benchmark_filter='^IndexScan/' --benchmark_min_time="$1" \
    --benchmark_format=csv 2>/dev/null | awk -F, '/IndexScan/ { print $3 }'
}
to_us() { awk -v ms="$1" 'BEGIN { printf "%d", ms * 1000 }'; }
repeated_us=$(to_us "$(scan_ms 0.2)")
: >"$scratch/scans"
for ((i = 0; i < runs; i++)); do
  to_us "$(scan_ms 0.000001)" >>"$scratch/scans"
  echo >>"$scratch/scans"
done
once_us=$(median <"$scratch/scans")
size=$(stat -c %s "$checked")
printf 'check %s (%s MB), medians of %s runs:\n' "$(basename "$checked")" \
  "$(( size / 1000000 ))" "$runs"
printf '  rmsplit check, the whole process: %s s (%s MB/s); of a 4-s sample file: %s s\n' \
  "$(seconds "$check_us")" "$(megabytes_per_second "$size" "$check_us")" \
  "$(seconds "$fixed_us")"
printf '  the index scan (rms_bench), once in a new process: %s s (%s MB/s); repeated: %s s (%s MB/s)\n' \
  "$(seconds "$once_us")" "$(megabytes_per_second "$size" "$once_us")" \
  "$(seconds "$repeated_us")" "$(megabytes_per_second "$size" "$repeated_us")"
printf '  peak RSS: rmsplit check %s MiB\n' "$(mib "$(column 3 "$checks" | largest)")"

# ffmpeg's seeks in the repaired file: where each lands, against the key frame at or before the
# target in the copy's index.
repair "$copied" >/dev/null
"$rmsplit" info "$scratch/repaired.rm" --json >"$scratch/info.json"
echo "ffmpeg -ss T in the repaired $(basename "$copied"): where it lands, the key frame at or before T"
duration=$(awk -v s="$seconds_copy" 'BEGIN { print s }')
for share in 0.1 0.25 0.5 0.75 0.983 0.999; do
  target=$(awk -v d="$duration" -v s="$share" 'BEGIN { printf "%.1f", d * s }')
  pts=$(ffmpeg -nostdin -v error -ss "$target" -i "$scratch/repaired.rm" -map 0:v:0 -c copy \
    -f framemd5 - 2>/dev/null | awk -F', *' '!/^#/ && !seen { print $3; seen = 1 }')
  landed=$(awk -v t="$target" -v p="$pts" 'BEGIN { printf "%d", t * 1000 + p }')
  key=$(jq --argjson t "$(awk -v t="$target" 'BEGIN { printf "%d", t * 1000 }')" \
    '[.indexEntries[] | select(.timestampMs <= $t) | .timestampMs] | max' "$scratch/info.json")
  printf '  T %8s s: ffmpeg lands at %s ms, the key frame at or before T is at %s ms: %s\n' \
    "$target" "$landed" "$key" "$([ "$landed" = "$key" ] && echo same || echo DIFFERENT)"
done
echo "load average after: $(load_average)"
