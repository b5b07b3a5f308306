#!/usr/bin/env bash
# What a damaged or unfinished file still plays, rmsplit against ffmpeg. The files: made by ffmpeg
# (RV20 + AC-3, RV10 + AC-3, AC-3 alone) and by the test writer (`rmsplit sample`, and a copy
# without its AAC stream's header, over which ffmpeg refuses the whole file). Of each, damaged
# copies, the damage at 40 % of the data (of the bytes of the data chunks' packets): 4 KiB of
# random bytes (there, and over the packet header nearest it), 64 KiB of zeros, 100 KiB cut out,
# one packet header overwritten, the data chunk's packet count 0, halved or doubled, a recording
# never finalized (the properties' packet count, duration and index offset 0, the data chunk's
# size its header alone and its count 0, no index chunk), the data chunk's size field half the
# real size, the first or the last packet random, and random bytes from 40 % to the end of the
# file. bench/damage.py does the byte surgery (it walks the chunks and packets of the undamaged
# file; random bytes come from a fixed seed) and the counting.
#
#   bench/damage.sh [--build DIR] [--files DIR] [--keep] [--timeout S] [--smoke]
#
# Two programs read every copy: `rmsplit dump FILE` (the samples of its first video pin, else of
# its first audio pin) and `ffmpeg -i FILE -map 0:v:0 -c copy -f framemd5 -` (0:a:0 for a file
# without video). Each program's frames of the undamaged file are its own reference. A table per
# file gives for each copy, per program:
# - after the damage: how many of the reference's frames later than the damage (later than every
#   packet of the measured stream that begins before the damaged bytes end; for damage to header
#   fields alone, before the 40 % point) the copy delivers with the same time and MD5, of how many;
# - never held: how many frames the copy delivers whose MD5 none of the reference's has (frames
#   with damaged bytes, cut short, or made of bytes that were never a frame);
# - before the damage: the same for the reference's frames wholly before it;
# - exit: the exit status ("timeout" when the program ran longer than --timeout and was stopped).
# Under each table, per copy: what was damaged; the duration rmsplit ended with where it is not
# the undamaged file's, and the graph events it received other than length changes (errors); the
# first of the lines each program wrote on stderr that it did not write for the undamaged file;
# and, where they differ from the ffmpeg command's, the counts of what ffmpeg's reader returns
# before the command's own handling of times (`ffprobe -show_entries packet=pts_time,data_hash`:
# the command lifts times that go backwards, so where the reader returns a time far ahead and
# then the right ones, every frame after it bears the wrong time).
# The figures are measured, not judged: the script exits 0 whatever they are.
#
# --build: where rmsplit is built (Release, made when missing; default build/bench)
# --files: where the undamaged files are kept between runs (default build/damage-files)
# --keep: keep the damaged copies and every program's output, in FILES/damaged/
# --timeout: the limit of one program's run on one copy (default 60 s)
# --smoke: a 5-second RV20 + AC-3 file and two kinds, to check that the script works (CI)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

build=build/bench
files=build/damage-files
keep=0
limit=60
smoke=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --timeout) limit=$2; shift 2 ;;
    --smoke) smoke=1; shift ;;
    -h|--help) sed -n '2,/^set /{/^#/p}' "$0"; exit 0 ;;
    *) echo "bench/damage.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

for tool in ffmpeg python3 timeout cmake ninja; do
  command -v "$tool" >/dev/null || { echo "bench/damage.sh: $tool is needed" >&2; exit 1; }
done

rmsplit_build "$build"
rmsplit=$build/tools/rmsplit/rmsplit

# The undamaged files: "NAME|what it is" each, made once and kept in $files.
mkdir -p "$files"
if [ "$smoke" -eq 1 ]; then
  make_file "$(bench_file_small "$files" 5)" 5 -b:v 3M
  small=$(basename "$(bench_file_small "$files" 5)")
  originals=("$small|ffmpeg, RV20 640x480 at 3 Mbit/s + AC-3, 5 s")
  kinds_option=--smoke
else
  make_file "$(bench_file_small "$files" 120)" 120 -b:v 3M
  make_rm "$files/rv10-ac3-60s.rm" 60 -c:v rv10 -b:v 1M -c:a ac3 -b:a 128k
  make_rm "$files/ac3-120s.rm" 120 -map 1:a -c:a ac3 -b:a 192k
  [ -s "$files/writer-sample.rm" ] || "$rmsplit" sample "$files/writer-sample.rm" >/dev/null
  # ffmpeg refuses the whole sample over its AAC stream's header; without it, ffmpeg reads the rest.
  [ -s "$files/writer-sample-no-aac.rm" ] ||
    python3 bench/damage.py drop-stream 2 "$files/writer-sample.rm" "$files/writer-sample-no-aac.rm"
  originals=(
    "$(basename "$(bench_file_small "$files" 120)")|ffmpeg, RV20 640x480 at 3 Mbit/s + AC-3, 120 s"
    "rv10-ac3-60s.rm|ffmpeg, RV10 640x480 at 1 Mbit/s + AC-3, 60 s"
    "ac3-120s.rm|ffmpeg, AC-3 alone, 120 s"
    "writer-sample.rm|the test writer (rmsplit sample): RV40 + cook + AAC + subtitles, 4 s, indexed"
    "writer-sample-no-aac.rm|the same without its AAC stream's header (its packets stay)"
  )
  kinds_option=
fi
mapfile -t kinds < <(python3 bench/damage.py kinds $kinds_option)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# read_with PROGRAM FILE OUT: the program's frames of FILE into OUT, its stderr into OUT.err;
# prints its exit status ("timeout" when stopped). ffprobe lists what ffmpeg's reader returns
# before the ffmpeg command's own handling of times (which lifts times that go backwards).
read_with() {
  local program=$1 file=$2 out=$3 status=0
  case $program in
    rmsplit) timeout -k 5 "$limit" "$rmsplit" dump "$file" >"$out" 2>"$out.err" || status=$? ;;
    ffmpeg)
      timeout -k 5 "$limit" ffmpeg -nostdin -v error -i "$file" -map "0:$selector:0" -c copy \
        -f framemd5 - >"$out" 2>"$out.err" || status=$? ;;
    ffprobe)
      timeout -k 5 "$limit" ffprobe -v error -select_streams "$selector:0" \
        -show_entries packet=pts_time,data_hash -show_data_hash md5 -of csv=p=0 "$file" \
        >"$out" 2>"$out.err" || status=$? ;;
  esac
  case $status in
    124|137) echo timeout ;;
    *) echo "$status" ;;
  esac
}

# new_errors OUT FILE REFERENCE-OUT REFERENCE-FILE: the first of the lines that the program wrote
# on stderr for FILE and not for the undamaged file (as it writes them for that file: addresses
# and the file's name aside), with how many there are.
new_errors() {
  local lines
  normalise() { sed -e 's/ @ 0x[0-9a-f]*\]/]/' -e "s|$2|FILE|g" "$1"; }
  lines=$(grep -vxFf <(normalise "$3.err" "$4") <(normalise "$1.err" "$2")) || return 0
  printf '%s (%d line%s)' "$(head -1 <<<"$lines" | cut -c1-160)" "$(wc -l <<<"$lines")" \
    "$([ "$(wc -l <<<"$lines")" -eq 1 ] || echo s)"
}

# counts PROGRAM DIR KIND BEFORE AFTER: bench/damage.py's counts of one copy.
counts() {
  python3 bench/damage.py count "$1" "$2/reference.$1" "$2/$3.$1" "$4" "$5"
}

measure_file() {
  local name=$1 what=$2 source=$files/$1 dir program
  if [ "$keep" -eq 1 ]; then
    dir=$files/damaged/${name%.rm}
  else
    dir=$scratch/${name%.rm}
  fi
  mkdir -p "$dir"
  local stream
  stream=$(python3 bench/damage.py stream "$source")
  selector=${stream:0:1}
  local -A status
  for program in rmsplit ffmpeg ffprobe; do
    status[$program]=$(read_with "$program" "$source" "$dir/reference.$program")
  done
  local all_r all_f length note
  read -r all_r _ _ _ _ <<<"$(counts rmsplit "$dir" reference inf -1)"
  read -r all_f _ _ _ _ <<<"$(counts ffmpeg "$dir" reference inf -1)"
  length=$(python3 bench/damage.py duration "$dir/reference.rmsplit")
  echo "### $name: $what, $(( $(stat -c %s "$source") / 1000 )) kB"
  echo
  echo "Undamaged: rmsplit $all_r $stream frames (exit ${status[rmsplit]}, duration $length s)," \
    "ffmpeg $all_f (exit ${status[ffmpeg]})."
  for program in rmsplit ffmpeg; do
    [ ! -s "$dir/reference.$program.err" ] ||
      echo "On the undamaged file $program said:" \
        "$(sed -e 's/ @ 0x[0-9a-f]*\]/]/' "$dir/reference.$program.err" | head -1 | cut -c1-160)"
  done
  # ffprobe serves only where it reads the undamaged file as ffmpeg does.
  local probe=1
  if [ "${status[ffprobe]}" != 0 ] || [ "$(counts ffprobe "$dir" reference inf -1)" != \
    "$(counts ffmpeg "$dir" reference inf -1)" ]; then
    probe=0
    echo "ffprobe does not read the undamaged file as ffmpeg does (exit ${status[ffprobe]})."
  fi
  echo
  echo "| damage | rmsplit: after the damage | ffmpeg: after the damage | never held: rmsplit / ffmpeg | before the damage: rmsplit / ffmpeg | exit: rmsplit / ffmpeg |"
  echo "|---|---|---|---|---|---|"
  local notes=() entry kind label before after done_what
  local ar or br obr nr af of bf obf nf pa po pn copy_length graph_events
  for entry in "${kinds[@]}"; do
    kind=${entry%%$'\t'*}
    label=${entry#*$'\t'}
    read -r before after done_what \
      <<<"$(python3 bench/damage.py make "$kind" "$source" "$dir/$kind.rm")"
    for program in rmsplit ffmpeg ffprobe; do
      status[$program]=$(read_with "$program" "$dir/$kind.rm" "$dir/$kind.$program")
    done
    read -r ar or br obr nr <<<"$(counts rmsplit "$dir" "$kind" "$before" "$after")"
    read -r af of bf obf nf <<<"$(counts ffmpeg "$dir" "$kind" "$before" "$after")"
    read -r pa po _ _ pn <<<"$(counts ffprobe "$dir" "$kind" "$before" "$after")"
    echo "| $label | $ar / $or | $af / $of | $nr / $nf | $br/$obr / $bf/$obf |" \
      "${status[rmsplit]} / ${status[ffmpeg]} |"
    notes+=("- $label: $done_what")
    copy_length=$(python3 bench/damage.py duration "$dir/$kind.rmsplit")
    [ "$copy_length" = "$length" ] || notes+=("  - rmsplit's duration: $copy_length s")
    graph_events=$(python3 bench/damage.py events "$dir/$kind.rmsplit")
    [ -z "$graph_events" ] || notes+=("  - rmsplit's graph events: $graph_events")
    for program in rmsplit ffmpeg; do
      note=$(new_errors "$dir/$kind.$program" "$dir/$kind.rm" "$dir/reference.$program" "$source")
      [ -z "$note" ] || notes+=("  - $program said: $note")
    done
    if [ "$probe" -eq 1 ] && [ "$pa $po $pn" != "$af $of $nf" ]; then
      note="ffmpeg's reader alone (ffprobe, exit ${status[ffprobe]}): $pa / $po after the damage"
      notes+=("  - $note, $pn never held")
    fi
    [ "$keep" -eq 1 ] || rm -f "$dir/$kind.rm"
  done
  echo
  printf '%s\n' "${notes[@]}"
  echo
}

echo "## Frames after damage at 40 % of the data: $("$rmsplit" --version) in $build," \
  "$(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
echo
for entry in "${originals[@]}"; do
  measure_file "${entry%%|*}" "${entry#*|}"
done
