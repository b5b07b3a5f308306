#!/usr/bin/env bash
# What a user waits for when a file without an index is opened from a slow disk: the time from
# opening the file to the first sample a sink receives (`rmsplit play FILE`) against the time to
# ffmpeg's first packet (`ffmpeg -i FILE -map 0 -c copy -f framemd5 -`), and the bytes each had
# read from the file by then; the same after a seek to the middle (`rmsplit play --start T`
# against `ffmpeg -ss T`); and how late `rmsplit play --realtime` delivers while it reads from
# that disk. On the two files of bench/run.sh (ffmpeg writes no index chunk).
#
#   bench/first-sample.sh [--runs N] [--realtime-runs N] [--build DIR] [--files DIR] [--smoke]
#
# The disk: an ext4 image on a loop device (direct I/O, so the image bypasses the page cache
# beneath it) whose reads are throttled to 100 MB/s, a hard disk's speed, by the cgroup I/O
# controller (v1 blkio.throttle.read_bps_device, or v2 io.max); every measured command runs in
# that cgroup, and the page cache is dropped before each run. The script sets all of it up and
# tears it down; it needs root. A machine that cannot (no root, no loop devices, no cgroup I/O
# controller, a tool missing) is named as such, and --smoke then exits with 0.
#
# How each side is timed, the same way for both, twice: from the moment the program opens the
# file (what a player that is already running waits for), and from the start of the process (as
# a user who starts the program waits; on a cold cache this includes loading the program and
# its libraries from the machine's own disk, which is not throttled).
# - rmsplit: its own "first sample:" line (the time from just before it opens the file to the
#   first Receive of any sink, and what its reader's pread calls had returned by then). The time
#   before it opened the file comes from a second cold run, `rmsplit info FILE` under strace:
#   its execve to its openat of the file. (Traced, rmsplit's first sample comes several times
#   later, so the measured run is not traced.)
# - ffmpeg: run under strace (only execve, openat, read and write stop it), from the openat of
#   the file to the write of its first packet line (-flush_packets 1 writes each line as it is
#   made), summing what the reads of that file returned in between; and from its execve. Its
#   output is cut after 40 lines, which ends it.
# The real-time runs are `rmsplit play --realtime --for 10` from the start and from the middle of
# each file: ten seconds of playing while the filter reads the file (and builds its index);
# their lateness line gives the worst sample against the goal of 50 ms.
#
# --runs: alternating runs of each first-sample measurement (default 5); --realtime-runs: runs of
# each real-time measurement (default 3); --build, --files: as for bench/run.sh; --smoke: the
# 5-second files of bench/run.sh --smoke, one run each and a one-second real-time window.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

runs=5
realtime_runs=3
build=build/bench
files=build/bench-files
smoke=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --realtime-runs) realtime_runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --smoke) smoke=1; shift ;;
    -h|--help) sed -n '2,/^set /{/^#/p}' "$0"; exit 0 ;;
    *) echo "bench/first-sample.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

readonly rate_bytes=100000000  # 100 MB/s
seconds_small=300
seconds_large=600
window=10
if [ "$smoke" -eq 1 ]; then
  seconds_small=5
  seconds_large=5
  runs=1
  realtime_runs=1
  window=1
fi

# The machine cannot hold the measurement: say so; a smoke run has then checked all it can.
cannot() {
  echo "bench/first-sample.sh: this machine cannot measure: $1"
  [ "$smoke" -eq 1 ] && exit 0
  exit 1
}

[ "$(id -u)" -eq 0 ] || cannot "it needs root (loop device, mount, cgroup, dropping the page cache)"
for tool in ffmpeg strace cmake ninja losetup mkfs.ext4 mount umount; do
  command -v "$tool" >/dev/null || cannot "$tool is missing"
done
[ -e /dev/loop-control ] || cannot "no loop devices (/dev/loop-control is missing)"
[ -w /proc/sys/vm/drop_caches ] || cannot "the page cache cannot be dropped (/proc/sys/vm/drop_caches)"

# The cgroup I/O controller: v1 blkio with throttling, else v2 with io. Sets `controller` and
# `hierarchy`.
find_controller() {
  hierarchy=$(awk '$3 == "cgroup" && $4 ~ /(^|,)blkio(,|$)/ { print $2; exit }' /proc/mounts)
  if [ -n "$hierarchy" ] && [ -f "$hierarchy/blkio.throttle.read_bps_device" ]; then
    controller=v1
    return 0
  fi
  hierarchy=$(awk '$3 == "cgroup2" { print $2; exit }' /proc/mounts)
  if [ -n "$hierarchy" ] && grep -qw io "$hierarchy/cgroup.controllers" 2>/dev/null; then
    controller=v2
    grep -qw io "$hierarchy/cgroup.subtree_control" ||
      echo +io >"$hierarchy/cgroup.subtree_control" 2>/dev/null
    return 0
  fi
  return 1
}
find_controller || cannot "no cgroup I/O controller (v1 blkio throttling or v2 io)"

bench_build "$build"
rmsplit=$build/tools/rmsplit/rmsplit
if [ "$smoke" -eq 1 ]; then files=build/bench-files-smoke; fi
make_bench_files "$files" "$seconds_small" "$seconds_large"

# ---- the throttled disk ----

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rms-first-sample.XXXXXX")
loop=""
mounted=0
cgroup=""
teardown() {
  [ "$mounted" -eq 0 ] || umount "$scratch/mnt" || true
  [ -z "$loop" ] || losetup -d "$loop" || true
  [ -z "$cgroup" ] || rmdir "$cgroup" || true
  rm -rf "$scratch"
}
trap teardown EXIT
trap 'exit 130' INT TERM  # so that an interrupted run tears down too

sources=("$(bench_file_small "$files" "$seconds_small")" "$(bench_file_large "$files" "$seconds_large")")
image_mib=$(( $(stat -c %s "${sources[@]}" | awk '{ s += $1 } END { print int(s / 1048576) }') * 11 / 10 + 64 ))
truncate -s "${image_mib}M" "$scratch/disk.img"
mkfs.ext4 -q -F "$scratch/disk.img"
loop=$(losetup --direct-io=on -f --show "$scratch/disk.img" 2>/dev/null) || {
  loop=""
  cannot "no free loop device"
}
mkdir "$scratch/mnt"
mount "$loop" "$scratch/mnt" || cannot "$loop cannot be mounted"
mounted=1
cp "${sources[@]}" "$scratch/mnt/"
sync
device=$(cat "/sys/block/$(basename "$loop")/dev")

cgroup=$hierarchy/rms-first-sample.$$
mkdir "$cgroup"
if [ "$controller" == v1 ]; then
  echo "$device $rate_bytes" >"$cgroup/blkio.throttle.read_bps_device"
else
  echo "$device rbps=$rate_bytes" >"$cgroup/io.max"
fi

# Runs a command inside the throttled cgroup.
throttled() { sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$cgroup" "$@"; }
cold() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
}

# ---- one run of each measurement ----

# The seconds from the execve of a trace (strace -ttt) to the openat of FILE.
startup() { # trace file
  awk -v opened="openat(AT_FDCWD, \"$2\", " '
    !exec && $3 ~ /^execve\(/ && $NF == 0 { exec = $2 }
    exec && index($0, opened) && $(NF - 1) == "=" && $NF >= 0 { printf "%.6f\n", $2 - exec; exit }' \
    "$1"
}

# "SECONDS BYTES BY-ONE-THREAD STARTUP" of `rmsplit play FILE [--start T]`.
rmsplit_first() { # file [start]
  local out trace=$scratch/rmsplit.strace
  cold
  out=$(throttled "$rmsplit" play "$1" ${2:+--start "$2"}) ||
    { echo "bench/first-sample.sh: failed: rmsplit play $1 ${2:+--start $2}" >&2; return 1; }
  cold
  throttled strace -f --seccomp-bpf -ttt -e trace=execve,openat -o "$trace" \
    "$rmsplit" info "$1" >/dev/null
  echo "$(awk '/^first sample: [0-9]/ { sub(/^\(/, "", $15); print $3, $7, $15 }' <<<"$out")" \
    "$(startup "$trace" "$1")"
}

# "SECONDS BYTES STARTUP" of ffmpeg's first packet, from its strace (see the top).
ffmpeg_first() { # file [start]
  local trace=$scratch/ffmpeg.strace first
  cold
  throttled strace -f --seccomp-bpf -ttt -s 4096 -e trace=execve,openat,read,write -o "$trace" \
    ffmpeg -nostdin -v error ${2:+-ss "$2"} -i "$1" -map 0 -c copy -flush_packets 1 \
    -f framemd5 - 2>/dev/null | head -n 40 >/dev/null || true
  first=$(awk -v opened="openat(AT_FDCWD, \"$1\", " '
    !fd && index($0, opened) && $(NF - 1) == "=" && $NF >= 0 { fd = $NF; t0 = $2; next }
    fd && $3 == "read(" fd "," && $(NF - 1) == "=" && $NF > 0 { bytes += $NF; next }
    fd && $3 == "write(1," && $0 ~ /(write\(1, "|\\n)[0-9]/ {
      printf "%.6f %d\n", $2 - t0, bytes; found = 1; exit
    }
    END { if (!found) exit 1 }' "$trace") ||
    { echo "bench/first-sample.sh: no first packet in ffmpeg's trace for $1 ${2:-}" >&2; return 1; }
  echo "$first $(startup "$trace" "$1")"
}

# "WORST LATEST LATE SAMPLES FIRST" of `rmsplit play --realtime --for WINDOW [--start T]`:
# lateness in ms, the first sample's time in seconds.
rmsplit_realtime() { # file start
  local out
  cold
  out=$(throttled "$rmsplit" play "$1" --realtime --for "$window" --start "$2") ||
    { echo "bench/first-sample.sh: failed: rmsplit play $1 --realtime --start $2" >&2; return 1; }
  awk '/^lateness: latest / { worst = $8; latest = $3; late = $10; samples = $12 }
    /^first sample: [0-9]/ { first = $3 }
    END { print worst, latest, late, samples, first }' <<<"$out"
}

# ---- the figures ----

mb() { awk -v b="$1" 'BEGIN { printf "%.2f", b / 1e6 }'; }
range() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }'; }

# First sample against first packet, alternating; two lines of medians: from opening the file
# (with the bytes read), and from the start of the process.
compare() { # label file [start]
  local label=$1 file=$2 start=${3:-} i ours=$scratch/ours theirs=$scratch/theirs load
  : >"$ours"
  : >"$theirs"
  load=$(load_average)
  for ((i = 0; i < runs; i++)); do
    rmsplit_first "$file" "$start" | awk '{ print $1, $2, $3, $1 + $4 }' >>"$ours"
    ffmpeg_first "$file" "$start" | awk '{ print $1, $2, $2, $1 + $3 }' >>"$theirs"
  done
  local where=start
  [ -z "$start" ] || where="at $start s"
  printf '%-6s %-20s %-9s from opening: rmsplit %.3f s (%s), %s MB read (%s by one thread) | ffmpeg %.3f s (%s), %s MB read | ratio %s | load %s\n' \
    "$label" "$(basename "$file")" "$where" \
    "$(column 1 "$ours" | median)" "$(column 1 "$ours" | range)" \
    "$(mb "$(column 2 "$ours" | median)")" "$(mb "$(column 3 "$ours" | median)")" \
    "$(column 1 "$theirs" | median)" "$(column 1 "$theirs" | range)" \
    "$(mb "$(column 2 "$theirs" | median)")" \
    "$(ratio "$(column 1 "$ours" | median)" "$(column 1 "$theirs" | median)")" "$load"
  printf '%38s from the process start: rmsplit %.3f s (%s) | ffmpeg %.3f s (%s) | ratio %s (goal 1.2)\n' "" \
    "$(column 4 "$ours" | median)" "$(column 4 "$ours" | range)" \
    "$(column 4 "$theirs" | median)" "$(column 4 "$theirs" | range)" \
    "$(ratio "$(column 4 "$ours" | median)" "$(column 4 "$theirs" | median)")"
}

realtime() { # label file start
  local label=$1 file=$2 start=$3 i runs_file=$scratch/realtime load
  : >"$runs_file"
  load=$(load_average)
  for ((i = 0; i < realtime_runs; i++)); do
    rmsplit_realtime "$file" "$start" >>"$runs_file"
  done
  awk -v label="$label" -v name="$(basename "$file")" -v start="$start" -v window="$window" \
    -v load="$load" '
    { worst = (NR == 1 || $1 > worst) ? $1 : worst; worsts = worsts sep $1; sep = ", "
      late += $3; samples += $4 }
    END {
      printf "%-6s %-20s from %3s s for %s s: worst lateness by run %s ms; %d of %d samples late | goal <= 50 ms: %s | load %s\n",
        label, name, start, window, worsts, late, samples, (worst <= 50 ? "met" : "NOT met"), load
    }' "$runs_file"
}

mounted_small=$scratch/mnt/$(basename "${sources[0]}")
mounted_large=$scratch/mnt/$(basename "${sources[1]}")
cold
check=$( { time -p throttled dd if="$mounted_large" of=/dev/null bs=1M count=200 2>/dev/null; } 2>&1 |
  awk '/^real/ { print $2 }')
echo "first sample, cold, from an ext4 image on $loop (direct I/O) read through cgroup $controller" \
  "throttled to $((rate_bytes / 1000000)) MB/s; $(nproc) cores"
echo "the device read $(mb "$(stat -c %s "$mounted_large" | awk '{ print ($1 < 209715200) ? $1 : 209715200 }')") MB" \
  "of the large file cold in $check s"
echo "medians of $runs alternating runs each (range of the times in brackets)"
compare small "$mounted_small"
compare small "$mounted_small" $((seconds_small / 2))
compare large "$mounted_large"
compare large "$mounted_large" $((seconds_large / 2))
echo
echo "rmsplit play --realtime --for $window on the device, $realtime_runs runs each"
realtime small "$mounted_small" 0
realtime small "$mounted_small" $((seconds_small / 2))
realtime large "$mounted_large" 0
realtime large "$mounted_large" $((seconds_large / 2))
