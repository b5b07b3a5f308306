#!/usr/bin/env bash
# What a user waits for when a file without an index is opened from a slow disk: the time from
# opening the file to the first sample a sink receives (`rmsplit play FILE`) against the time to
# ffmpeg's first packet (`ffmpeg -i FILE -map 0 -c copy -f framemd5 -`), and the bytes each had
# read from the file by then; the same after a seek (`rmsplit play --start T` against
# `ffmpeg -ss T`, at a target in the middle, in the last second past the last key frame and past
# the end of the data), and whether both then begin with the same video frame; how late
# `rmsplit play --realtime` delivers while it reads from that disk; and how late it delivers from
# a source only twice as fast as the file's bit rate, with and without an index chunk. On the two
# files of bench/run.sh and a third of 2400 s made like the larger one (ffmpeg writes no index
# chunk; the indexed copy is made by bench/add-index.py).
#
#   bench/first-sample.sh [--runs N] [--realtime-runs N] [--build DIR] [--files DIR]
#                         [--drop-caches] [--smoke]
#
# The disk: an ext4 image on a loop device (direct I/O, so the image bypasses the page cache
# beneath it) whose reads are throttled by the cgroup I/O controller (v1
# blkio.throttle.read_bps_device, or v2 io.max): to 100 MB/s, a hard disk's speed, and in a
# second cgroup to 1.5 MB/s, a network share's (twice the 600-s file's 0.73 MB/s); every
# measured command runs in one of them, and the file it reads is evicted from the page cache
# before each run (POSIX_FADV_DONTNEED, through dd's nocache flag; the programs and their
# libraries stay cached, as on a machine that ran them lately). The script sets all of it up and
# tears it down; it needs root. A machine that cannot (no root, no loop devices, no cgroup I/O
# controller, a tool missing) is named as such, and --smoke then exits with 0.
#
# How each side is timed, the same way for both, twice: from the moment the program opens the
# file (what a player that is already running waits for), and from the start of the process (as
# a user who starts the program waits; with --drop-caches, which drops the whole page cache
# before each run instead of evicting the file, this includes loading the program and its
# libraries from the machine's own disk, which is not throttled).
# - rmsplit: its own "first sample:" line (the time from just before it opens the file to the
#   first Receive of any sink, and what its reader's pread calls had returned by then). The time
#   before it opened the file comes from a second cold run, `rmsplit info FILE` under strace:
#   its execve to its openat of the file. (Traced, rmsplit's first sample comes several times
#   later, so the measured run is not traced.)
# - ffmpeg: run under strace (only execve, openat, read and write stop it), from the openat of
#   the file to the write of its first packet line (-flush_packets 1 writes each line as it is
#   made), summing what the reads of that file returned in between; and from its execve. Its
#   output is cut after 40 lines, which ends it.
# Before the timed runs, each seek is checked untimed on the files themselves: the first video
# sample of `rmsplit dump --start T` against ffmpeg's first video packet after -ss T (time and
# MD5; the samples are ffmpeg's packets byte for byte).
# The real-time runs at 100 MB/s are `rmsplit play --realtime --for 10` from the start and from
# the middle of the two smaller files; at 1.5 MB/s, `rmsplit play --realtime --for 60` from the
# start of the 600-s file and of its indexed copy, alternating. Their lateness lines give the
# worst sample against the goal of 50 ms. Every run notes the load average as it starts.
#
# --runs: alternating runs of each first-sample measurement (default 3); --realtime-runs: runs of
# each real-time measurement (default 3); --build, --files: as for bench/run.sh (the files are
# kept there: the 2400-s file takes minutes to make); --drop-caches: see above; --smoke: 5-second files in
# build/bench-files-smoke, one run each and one-second real-time windows. The last lines are the
# figures as two Markdown tables.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

runs=3
realtime_runs=3
build=build/bench
files=build/bench-files
smoke=0
drop_caches=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --realtime-runs) realtime_runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --smoke) smoke=1; shift ;;
    --drop-caches) drop_caches=1; shift ;;
    -h|--help) sed -n '2,/^set /{/^#/p}' "$0"; exit 0 ;;
    *) echo "bench/first-sample.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

readonly rate_bytes=100000000  # 100 MB/s
readonly slow_rate_bytes=1500000  # 1.5 MB/s
seconds_small=300
seconds_large=600
seconds_huge=2400
seek_small=150.2
seek_large=300.2
seek_huge=2300.2
# In the last second (past the last key frame) and past the end of the data: the search decides
# there too, from the end of the data.
seek_large_last=599.8
seek_large_past=603
seek_huge_last=2399.8
seek_huge_past=2403
window=10
slow_window=60
if [ "$smoke" -eq 1 ]; then
  # The same recipes, so that the three files are two and the smoke run makes nothing large.
  seconds_small=5
  seconds_large=5
  seconds_huge=5
  seek_small=2.7
  seek_large=2.7
  seek_huge=4.2
  seek_large_last=4.8
  seek_large_past=7
  seek_huge_last=4.8
  seek_huge_past=7
  runs=1
  realtime_runs=1
  window=1
  slow_window=1
  files=build/bench-files-smoke
fi

# The machine cannot hold the measurement: say so; a smoke run has then checked all it can.
cannot() {
  echo "bench/first-sample.sh: this machine cannot measure: $1"
  [ "$smoke" -eq 1 ] && exit 0
  exit 1
}

[ "$(id -u)" -eq 0 ] || cannot "it needs root (loop device, mount, cgroup)"
for tool in ffmpeg strace cmake ninja python3 dd fincore losetup mkfs.ext4 mount umount; do
  command -v "$tool" >/dev/null || cannot "$tool is missing"
done
[ -e /dev/loop-control ] || cannot "no loop devices (/dev/loop-control is missing)"
[ "$drop_caches" -eq 0 ] || [ -w /proc/sys/vm/drop_caches ] ||
  cannot "the page cache cannot be dropped (/proc/sys/vm/drop_caches)"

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

# ---- the files ----

make_bench_files "$files" "$seconds_small" "$seconds_large"
make_file "$(bench_file_large "$files" "$seconds_huge")" "$seconds_huge" -q:v 2
source_small=$(bench_file_small "$files" "$seconds_small")
source_large=$(bench_file_large "$files" "$seconds_large")
source_huge=$(bench_file_large "$files" "$seconds_huge")
source_indexed=${source_large%.rm}-indexed.rm

# ffmpeg's packets of a file, all streams, as one MD5.
packets_md5() { ffmpeg -nostdin -v error -i "$1" -map 0 -c copy -f framemd5 - | md5sum; }

# The copy of the 600-s file with an index chunk, made once and checked: the filter reads the
# index, and ffmpeg still reads the same packets from it.
make_indexed_copy() {
  [ -s "$source_indexed" ] && return 0
  echo "making $source_indexed..." >&2
  python3 bench/add-index.py "$source_large" "$source_indexed.made"
  if ! "$rmsplit" info "$source_indexed.made" | grep -q '^index: [1-9][0-9]* entries'; then
    echo "bench/first-sample.sh: rmsplit finds no index in $source_indexed.made" >&2
    return 1
  fi
  if [ "$(packets_md5 "$source_indexed.made")" != "$(packets_md5 "$source_large")" ]; then
    echo "bench/first-sample.sh: ffmpeg reads other packets from $source_indexed.made" >&2
    return 1
  fi
  mv "$source_indexed.made" "$source_indexed"
}
make_indexed_copy

# ---- the first video frame after a seek, untimed ----

# "TIME-MS MD5" of the first video sample of `rmsplit dump FILE --start T` (pin 0), its time
# relative to T as the sink receives it.
rmsplit_first_frame() { # file start
  { "$rmsplit" dump "$1" --start "$2" || true; } |
    awk '$1 == "pin" && $2 == 0 && $3 == "sample" { split($4, t, /\.\./); print t[1] / 10000, $NF; exit }'
}
# The same of ffmpeg's first packet of stream 0 after -ss T (its time base is 1/1000).
ffmpeg_first_frame() { # file start
  { ffmpeg -nostdin -v error -ss "$2" -i "$1" -map 0:0 -c copy -f framemd5 - 2>/dev/null || true; } |
    awk -F', *' '$1 == "0" { print $3 + 0, $6; exit }'
}
# "yes" when both begin at the same frame, else what each began with.
same_first_frame() { # file start
  local ours theirs
  ours=$(rmsplit_first_frame "$1" "$2")
  theirs=$(ffmpeg_first_frame "$1" "$2")
  if [ -n "$ours" ] && [ "$ours" == "$theirs" ]; then
    echo yes
  else
    echo "NO (rmsplit ${ours:-none}, ffmpeg ${theirs:-none})"
  fi
}

# ---- the throttled disk ----

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rms-first-sample.XXXXXX")
loop=""
mounted=0
cgroups=()
teardown() {
  [ "$mounted" -eq 0 ] || umount "$scratch/mnt" || true
  [ -z "$loop" ] || losetup -d "$loop" || true
  local group
  for group in "${cgroups[@]}"; do rmdir "$group" || true; done
  rm -rf "$scratch"
}
trap teardown EXIT
trap 'exit 130' INT TERM  # so that an interrupted run tears down too

echo "checking that rmsplit and ffmpeg begin a seek at the same video frame..."
frame_small=$(same_first_frame "$source_small" "$seek_small")
frame_large=$(same_first_frame "$source_large" "$seek_large")
frame_huge=$(same_first_frame "$source_huge" "$seek_huge")
frame_large_last=$(same_first_frame "$source_large" "$seek_large_last")
frame_large_past=$(same_first_frame "$source_large" "$seek_large_past")
frame_huge_last=$(same_first_frame "$source_huge" "$seek_huge_last")
frame_huge_past=$(same_first_frame "$source_huge" "$seek_huge_past")

mapfile -t sources < <(printf '%s\n' "$source_small" "$source_large" "$source_huge" \
  "$source_indexed" | sort -u)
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
echo "copying $(( image_mib * 10 / 11 )) MiB of files to the image..." >&2
cp "${sources[@]}" "$scratch/mnt/"
sync
device=$(cat "/sys/block/$(basename "$loop")/dev")

# A cgroup whose reads of the device are throttled to RATE bytes a second; prints its path.
throttling_cgroup() { # name rate
  local group=$hierarchy/rms-first-sample-$1.$$
  mkdir "$group"
  cgroups+=("$group")
  if [ "$controller" == v1 ]; then
    echo "$device $2" >"$group/blkio.throttle.read_bps_device"
  else
    echo "$device rbps=$2" >"$group/io.max"
  fi
}
throttling_cgroup fast "$rate_bytes"
throttling_cgroup slow "$slow_rate_bytes"
fast_cgroup=${cgroups[0]}
slow_cgroup=${cgroups[1]}

# Runs a command inside the cgroup of `cgroup` (fast unless a caller sets it).
cgroup=$fast_cgroup
throttled() { sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$cgroup" "$@"; }
# FILE out of the page cache, or the whole page cache dropped (--drop-caches).
cold() { # file
  if [ "$drop_caches" -eq 1 ]; then
    sync
    echo 3 >/proc/sys/vm/drop_caches
  else
    dd if="$1" iflag=nocache count=0 status=none
  fi
}
load1() { cut -d' ' -f1 /proc/loadavg; }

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
  cold "$1"
  out=$(throttled "$rmsplit" play "$1" ${2:+--start "$2"}) ||
    { echo "bench/first-sample.sh: failed: rmsplit play $1 ${2:+--start $2}" >&2; return 1; }
  cold "$1"
  throttled strace -f --seccomp-bpf -ttt -e trace=execve,openat -o "$trace" \
    "$rmsplit" info "$1" >/dev/null
  echo "$(awk '/^first sample: [0-9]/ { sub(/^\(/, "", $15); print $3, $7, $15 }' <<<"$out")" \
    "$(startup "$trace" "$1")"
}

# "SECONDS BYTES STARTUP" of ffmpeg's first packet, from its strace (see the top).
ffmpeg_first() { # file [start]
  local trace=$scratch/ffmpeg.strace first
  cold "$1"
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

# "WORST LATEST LATE SAMPLES FIRST" of `rmsplit play --realtime --for SECONDS [--start T]`:
# lateness in ms, the first sample's time in seconds.
rmsplit_realtime() { # file start seconds
  local out
  cold "$1"
  out=$(throttled "$rmsplit" play "$1" --realtime --for "$3" --start "$2") ||
    { echo "bench/first-sample.sh: failed: rmsplit play $1 --realtime --start $2" >&2; return 1; }
  awk '/^lateness: latest / { worst = $8; latest = $3; late = $10; samples = $12 }
    /^first sample: [0-9]/ { first = $3 }
    END { print worst, latest, late, samples, first }' <<<"$out"
}

# ---- the figures ----

mb() { awk -v b="$1" 'BEGIN { printf "%.2f", b / 1e6 }'; }
range() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }'; }
load_range() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf (lo == hi) ? "%s" : "%s-%s", lo, hi }'; }
size_label() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf (b < 1e9) ? "%.0f MB" : "%.1f GB", (b < 1e9) ? b / 1e6 : b / 1e9 }'; }
summary_first=$scratch/summary-first
summary_realtime=$scratch/summary-realtime
: >"$summary_first"
: >"$summary_realtime"

# First sample against first packet, alternating; two lines of medians: from opening the file
# (with the bytes read), and from the start of the process; a row of the summary.
compare() { # label file start-or-empty same-frame
  local label=$1 file=$2 start=$3 frame=$4 i ours=$scratch/ours theirs=$scratch/theirs
  local loads=$scratch/loads
  : >"$ours"
  : >"$theirs"
  : >"$loads"
  for ((i = 0; i < runs; i++)); do
    load1 >>"$loads"
    rmsplit_first "$file" "$start" | awk '{ print $1, $2, $3, $1 + $4 }' >>"$ours"
    ffmpeg_first "$file" "$start" | awk '{ print $1, $2, $2, $1 + $3 }' >>"$theirs"
  done
  local where=start load
  [ -z "$start" ] || where="at $start s"
  load=$(load_range <"$loads")
  local o1 o2 o3 t1 t2 o4 t4
  o1=$(column 1 "$ours" | median)
  o2=$(mb "$(column 2 "$ours" | median)")
  o3=$(mb "$(column 3 "$ours" | median)")
  t1=$(column 1 "$theirs" | median)
  t2=$(mb "$(column 2 "$theirs" | median)")
  o4=$(column 4 "$ours" | median)
  t4=$(column 4 "$theirs" | median)
  printf '%-6s %-20s %-11s from opening: rmsplit %.3f s (%s), %s MB read (%s by one thread) | ffmpeg %.3f s (%s), %s MB read | ratio %s | load %s\n' \
    "$label" "$(basename "$file")" "$where" "$o1" "$(column 1 "$ours" | range)" "$o2" "$o3" \
    "$t1" "$(column 1 "$theirs" | range)" "$t2" "$(ratio "$o1" "$t1")" "$load"
  printf '%40s from the process start: rmsplit %.3f s (%s) | ffmpeg %.3f s (%s) | ratio %s (goal 1.2)%s\n' "" \
    "$o4" "$(column 4 "$ours" | range)" "$t4" "$(column 4 "$theirs" | range)" "$(ratio "$o4" "$t4")" \
    "${frame:+ | same first video frame: $frame}"
  printf '| %s (%s) | %s | %.3f s / %.3f s (%s) | %.3f s / %.3f s (%s) | %s (%s by one thread) / %s | %s | %s |\n' \
    "$(size_label "$file")" "$(basename "$file")" "${where/#at /}" "$o1" "$t1" "$(ratio "$o1" "$t1")" "$o4" "$t4" "$(ratio "$o4" "$t4")" \
    "$o2" "$o3" "$t2" "${frame:--}" "$load" >>"$summary_first"
}

# Real-time runs of each file in turn (alternating when there are several); one line and one
# summary row per file.
realtime() { # label seconds start file...
  local label=$1 seconds=$2 start=$3 i file
  shift 3
  for file in "$@"; do : >"$scratch/realtime-$(basename "$file")"; done
  for ((i = 0; i < realtime_runs; i++)); do
    for file in "$@"; do
      echo "$(rmsplit_realtime "$file" "$start" "$seconds") $(load1)" >>"$scratch/realtime-$(basename "$file")"
    done
  done
  for file in "$@"; do
    awk -v label="$label" -v name="$(basename "$file")" -v start="$start" -v window="$seconds" \
      -v summary="$summary_realtime" -v size="$(size_label "$file")" '
      { worst = (NR == 1 || $1 > worst) ? $1 : worst; worsts = worsts sep $1; lates = lates sep $3 " of " $4
        loads = loads sep $6; sep = ", "; late += $3; samples += $4 }
      END {
        met = (worst <= 50) ? "met" : "NOT met"
        printf "%-9s %-26s from %5s s for %s s: worst lateness by run %s ms; late by run %s | goal <= 50 ms: %s | load %s\n",
          label, name, start, window, worsts, lates, met, loads
        printf "| %s (%s) at %s, from %s s for %s s | %s ms | %s | %s | %s |\n", size, name, label, start, window,
          worsts, lates, met, loads >>summary
      }' "$scratch/realtime-$(basename "$file")"
  done
}

# How fast a cold read of the device goes through the cgroup of `cgroup`, and how much of the
# file was left in the page cache, in a sentence.
device_check() { # file bytes
  cold "$1"
  local t resident
  resident=$(fincore --noheadings --bytes --output RES "$1")
  t=$( { time -p throttled dd if="$1" of=/dev/null bs=64k count=$(($2 / 65536)) 2>/dev/null; } 2>&1 |
    awk '/^real/ { print $2 }')
  echo "the device read $(mb "$2") MB of $(basename "$1") cold in $t s through cgroup $(basename "$cgroup")" \
    "($resident bytes of the file were left in the page cache)"
}

mounted_small=$scratch/mnt/$(basename "$source_small")
mounted_large=$scratch/mnt/$(basename "$source_large")
mounted_huge=$scratch/mnt/$(basename "$source_huge")
mounted_indexed=$scratch/mnt/$(basename "$source_indexed")
how_cold="the file evicted from the page cache"
[ "$drop_caches" -eq 0 ] || how_cold="the whole page cache dropped"
# The device's read-ahead: how large the kernel's reads grow for a reader that lets it read ahead.
read_ahead=$(cat "/sys/block/$(basename "$loop")/queue/read_ahead_kb" 2>/dev/null || echo "?")
echo "first sample, cold ($how_cold before each run), from an ext4 image on $loop (direct I/O," \
  "read-ahead $read_ahead KiB) read through cgroup $controller throttled to" \
  "$((rate_bytes / 1000000)) MB/s; $(nproc) cores;" \
  "load average $(load_average)"
check_bytes=$(stat -c %s "$mounted_large" | awk '{ print ($1 < 209715200) ? $1 : 209715200 }')
device_check "$mounted_large" "$check_bytes"
echo "medians of $runs alternating runs each (range of the times in brackets; load: the 1-minute load average as each run began)"
compare small "$mounted_small" "" ""
compare small "$mounted_small" "$seek_small" "$frame_small"
compare large "$mounted_large" "" ""
compare large "$mounted_large" "$seek_large" "$frame_large"
compare large "$mounted_large" "$seek_large_last" "$frame_large_last"
compare large "$mounted_large" "$seek_large_past" "$frame_large_past"
compare huge "$mounted_huge" "" ""
compare huge "$mounted_huge" "$seek_huge" "$frame_huge"
compare huge "$mounted_huge" "$seek_huge_last" "$frame_huge_last"
compare huge "$mounted_huge" "$seek_huge_past" "$frame_huge_past"
echo
echo "rmsplit play --realtime --for $window at $((rate_bytes / 1000000)) MB/s, $realtime_runs runs each"
fast_label="$((rate_bytes / 1000000)) MB/s"
realtime "$fast_label" "$window" 0 "$mounted_small"
realtime "$fast_label" "$window" "$(( seconds_small / 2 ))" "$mounted_small"
realtime "$fast_label" "$window" 0 "$mounted_large"
realtime "$fast_label" "$window" "$(( seconds_large / 2 ))" "$mounted_large"
echo
cgroup=$slow_cgroup
slow_label="$(mb "$slow_rate_bytes" | sed 's/0*$//') MB/s"
echo "rmsplit play --realtime --for $slow_window at $slow_label from the start, without and with an index chunk, $realtime_runs alternating runs each"
device_check "$mounted_large" $(( 3 * 1048576 ))
realtime "$slow_label" "$slow_window" 0 "$mounted_large" "$mounted_indexed"
echo
echo "summary, first sample from opening and from the process start (rmsplit / ffmpeg, ratio), bytes read before it, medians:"
echo "| file | seek target | from opening | from the process start | read before it, MB | same first video frame | load |"
echo "|---|---|---|---|---|---|---|"
cat "$summary_first"
echo
echo "summary, real time (worst lateness and late samples of each run):"
echo "| file, source speed, window | worst lateness | samples late | goal <= 50 ms | load |"
echo "|---|---|---|---|---|"
cat "$summary_realtime"
