#!/usr/bin/env bash
# The registered module in real DirectShow graphs under Wine: the system's graph manager, File
# Source (Async.), Sample Grabbers and Null Renderers around the splitter, for an ffmpeg-made file
# and a writer-made file. What the grabbers saw is compared with the native `rmsplit dump` of the
# same file; a seek while running, Stop/Pause/Run cycles and IGraphBuilder::Render are checked.
# Files without an index (ffmpeg writes none), whose index the filter builds as it plays, are
# played too, one of them cut as a download cut short is: the graph's event queue holds one
# EC_LENGTH_CHANGED when the scan of the data changes the duration the properties announced, and
# none when it does not; a seek on such a file just opened (which finds its place in the data
# before the scan has read that far) gives the samples of `rmsplit dump --start`. A file beyond
# 4 GiB, with holes, is played and sought through too, and so are damaged copies of an ffmpeg file
# (random bytes, a range cut out, a recording never finalized), played and sought on just opened.
# The module's architecture (x64 or x86) decides the loader, regsvr32 and graph program: a 32-bit
# module plays in 32-bit graphs, through the 32-bit registration.
# Usage: scripts/wine-graph-tests.sh MINGW_BUILD_DIR NATIVE_BUILD_DIR
# One fresh Wine prefix per run (in a temporary folder, removed at the end); no display is needed.
#
# What is compared, per output pin and in the pin's own order (pins are numbered in GetPin order
# on both sides):
# - connections: pin name, major type, subtype, format type, format size and bytes; both sides
#   connect each pin with its first offered type;
# - samples: start, stop (null when missing), sync point, discontinuity, preroll, size and MD5.
# Not compared: new segments, flushes and ends of stream, which a Sample Grabber does not pass to
# its callback (EC_COMPLETE, which needs every renderer's end of stream, stands for the last).
# Wine runs with WINEDEBUG=-all, except the seek cases, which turn on the quartz trace channel to
# see where each flush reached each Sample Grabber (see check_seek).
set -euo pipefail
source "$(dirname "$0")/wine-lib.sh"

mingw=${1:?usage: scripts/wine-graph-tests.sh MINGW_BUILD_DIR NATIVE_BUILD_DIR}
native=${2:?usage: scripts/wine-graph-tests.sh MINGW_BUILD_DIR NATIVE_BUILD_DIR}
module=$mingw/module/RealMediaSplitter.ax
program=$mingw/winetests/rms-wine-graph.exe
rmsplit=$native/tools/rmsplit/rmsplit
realaudio_files=$native/tests/support/rms_realaudio_files
large_file=$native/tests/support/rms_large_file
damage_file=$native/tests/support/rms_damage_file
for file in "$module" "$program" "$rmsplit" "$realaudio_files" "$large_file" "$damage_file"; do
  [ -f "$file" ] || { echo "missing $file: build the mingw and native trees first" >&2; exit 1; }
done
for tool in ffmpeg jq; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool" >&2; exit 1; }
done

wine_setup_for rms-wine-graph "$module" "$program"
work=$WINEPREFIX/drive_c/rms
out=$WINEPREFIX/out

# Runs a Windows program with a limit (a hang inside the graph must not stall the run); its
# output with Windows line ends made plain, its exit status kept.
win() { timeout 300 "$WINE" "$@" 2>/dev/null | tr -d '\r'; }

readonly SPLITTER='{A3C2F7B4-6E1D-4F58-9B2A-7D4E5C3B1A60}'
readonly SPLITTER_NAME='Tessavel RealMedia Splitter'
readonly STREAM='{E436EB83-524F-11CE-9F53-0020AF0BA770}'
readonly REALMEDIA='{57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E}'
readonly ASYNC_READER='{E436EBB5-524F-11CE-9F53-0020AF0BA770}'

# ---- reading the JSON lines ----

# The connect lines of a dump, one compact array per pin in pin order.
connections() { # dump
  jq -c 'select(.event == "connect")
    | [.pin, .name, .major, .subtype, .format, .format_size, .format_data]' "$1"
}
pin_count() { connections "$1" | wc -l; }
pin_names() { jq -c --slurp '[.[] | select(.event == "connect") | .name]' "$1"; }

# One pin's samples between its PART-th and PART+1-th mark lines (part 0: before the first
# mark), one compact array per sample. Without PART, all of them.
samples() { # dump pin [part]
  jq -c --argjson pin "$2" 'select(.pin == $pin and (.event == "sample" or .event == "mark"))
    | if .event == "mark" then "mark"
      else [.start, .stop, .sync, .discontinuity, .preroll, .size, .md5] end' "$1" |
    if [ $# -ge 3 ]; then
      awk -v part="$3" '$0 == "\"mark\"" { n++; next } n == part'
    else
      grep -v '^"mark"$' || true
    fi
}
count() { if [ -z "$1" ]; then echo 0; else wc -l <<<"$1"; fi; }
# True when the lines of A are the first lines of B.
is_prefix() { # a b
  local n
  n=$(count "$1")
  [ "$n" -eq 0 ] || [ "$(head -n "$n" <<<"$2")" == "$1" ]
}
# The largest start time among sample lines (-1 when none has one).
latest_start() { jq -s 'map(.[0] // -1) | max // -1' <<<"$1"; }
errors() { jq -r 'select(.event == "error") | "\(.what) (\(.result))"' "$1"; }

# A graph program run: its exit status and error lines are checks of their own.
run_program() { # name output args...
  local name=$1 output=$2 status=0
  win "C:\\rms\\rms-wine-graph.exe" "${@:3}" >"$output" || status=$?
  expect_eq "$name exits with 0" "$status" 0
  expect_eq "$name reports no error" "$(errors "$output")" ""
}

# Each pin's samples of a part of a graph run equal the native dump's.
expect_pins_equal() { # description graph part native
  local pin pins bad=""
  pins=$(pin_count "$4")
  for ((pin = 0; pin < pins; pin++)); do
    [ "$(samples "$2" "$pin" "$3")" == "$(samples "$4" "$pin")" ] || bad+=" $pin"
  done
  if [ -z "$bad" ]; then ok "$1"; else fail "$1 (differ on pins:$bad)"; fi
}

# Each pin's samples of a part of a graph run are where the native dump begins.
expect_pins_prefix() { # description graph part native
  local pin pins bad=""
  pins=$(pin_count "$4")
  for ((pin = 0; pin < pins; pin++)); do
    is_prefix "$(samples "$2" "$pin" "$3")" "$(samples "$4" "$pin")" || bad+=" $pin"
  done
  if [ -z "$bad" ]; then ok "$1"; else fail "$1 (not a prefix on pins:$bad)"; fi
}

# ---- the cases ----

# The file is NAME.EXTENSION (.rm when none is given), and what follows the extension the graph
# program's options.
check_dump() { # name [extension [options...]]
  local name=$1 file="C:\\rms\\$1.${2:-rm}" graph=$out/$1.dump.json reference=$out/$1.native.json
  current="$name file: run to EC_COMPLETE"
  run_program "the graph program" "$graph" "${@:3}" dump "$file" "$SPLITTER"
  expect_eq "the File Source types the file through the signature" \
    "$(jq -c 'select(.event == "source") | [.clsid, .major, .subtype]' "$graph")" \
    "[\"$ASYNC_READER\",\"$STREAM\",\"$REALMEDIA\"]"
  expect_eq "every output pin connected, with the native connection types" \
    "$(connections "$graph")" "$(connections "$reference")"
  expect "the native dump has samples on every pin" \
    test "$(jq -s '[.[] | select(.event == "sample") | .pin] | unique | length' "$reference")" \
    -eq "$(pin_count "$reference")"
  expect_pins_equal "the samples of every pin equal the native dump's" "$graph" 0 "$reference"
}

# Per Sample Grabber N, from a quartz trace of a run with one seek: "N BEFORE DURING AFTER
# FLUSHES" — the grabber's Receive calls before, during and after the first flush that reached
# it, and the flushes that reached it between the graph manager's SetPositions and the Run that
# ends the seek. The grabber hands every Receive to its callback, so the counts divide the
# callback's record.
receives_by_flush() { # trace
  sed -nE \
    -e 's/.*FilterGraph2_AddFilter graph [0-9A-F]+, filter ([0-9A-F]+), name L"Sample Grabber ([0-9]+)".*/grabber \1 \2/p' \
    -e 's/.*MediaSeeking_SetPositions graph.*/seek/p' \
    -e 's/.*MediaControl_Run graph.*/run/p' \
    -e 's/.*SampleGrabber_IMemInputPin_Receive \(([0-9A-F]+)\).*/receive \1/p' \
    -e 's/.*sink_BeginFlush pin [0-9A-F]+ L"Sample Grabber ([0-9]+)":L"Input".*/begin \1/p' \
    -e 's/.*sink_EndFlush pin [0-9A-F]+ L"Sample Grabber ([0-9]+)":L"Input".*/end \1/p' "$1" |
    awk '
      $1 == "grabber" { index_of[$2] = $3; seen[$3] = 1 }
      $1 == "seek" && !done { seeking = 1 }
      $1 == "run" && seeking { seeking = 0; done = 1 }
      $1 == "receive" && ($2 in index_of) { g = index_of[$2]; count[g, phase[g] + 0]++ }
      $1 == "begin" { if (seeking) flushes[$2]++; if (phase[$2] + 0 == 0) phase[$2] = 1 }
      $1 == "end" && phase[$2] == 1 { phase[$2] = 2 }
      END {
        for (g in seen) print g, count[g, 0] + 0, count[g, 1] + 0, count[g, 2] + 0, flushes[g] + 0
      }' | sort -n
}

# Running: in real time, the renderers waiting on the clock when the seek comes. Paused: from a
# graph paused mid-stream. For these runs alone Wine's quartz trace is on: it shows the relayed
# seek calls and when each flush reached each Sample Grabber, whose callback cannot see flushes.
# What a grabber received before the end of its flush is the old run (cut anywhere); what it
# received after must be exactly the native dump from the seek target.
check_seek() { # name running|paused at to [extension [options...]], as check_dump
  local name=$1 mode=$2 at=$3 to=$4 file=$1.${5:-rm} command=seek graph trace
  local reference=$out/$1.native.json
  local seeked=$out/$1.native-from-$4.json status=0 pins pin counts all old bad_old="" bad_new=""
  local bad_count="" bad_flush="" first before during after flushes
  [ "$mode" == paused ] && command=pausedseek
  graph=$out/$name.$command.json
  trace=$out/$name.$command.trace
  current="$name file: seek to $to s at $at s, $mode"
  "$rmsplit" dump "$WINEPREFIX/drive_c/rms/$file" --json --start "$to" >"$seeked"
  WINEDEBUG=-all,trace+quartz timeout 300 "$WINE" 'C:\rms\rms-wine-graph.exe' "${@:6}" "$command" \
    "C:\\rms\\$file" "$SPLITTER" "$at" "$to" 2>"$trace" | tr -d '\r' >"$graph" || status=$?
  expect_eq "the graph program exits with 0" "$status" 0
  expect_eq "the graph program reports no error" "$(errors "$graph")" ""
  pins=$(pin_count "$reference")
  expect "pin 0 passed $at s before the seek" \
    test "$(latest_start "$(samples "$graph" 0 0)")" -ge "$(jq -n "$at * 10000000")"
  expect_eq "each renderer relays the seek through its Sample Grabber to the splitter's pin" \
    "$(sed -n '/MediaSeeking_SetPositions graph/,/MediaControl_Run graph/{p;/MediaControl_Run graph/q}' \
      "$trace" | grep -c 'MediaSeekingPassThru_SetPositions' || true)" "$((2 * pins))"
  counts=$(receives_by_flush "$trace")
  expect_eq "the trace names every Sample Grabber" "$(wc -l <<<"$counts")" "$pins"
  for ((pin = 0; pin < pins; pin++)); do
    read -r _ before during after flushes <<<"$(grep "^$pin " <<<"$counts" || echo "$pin 0 0 0 0")"
    all=$(samples "$graph" "$pin")
    [ "$(count "$all")" -eq $((before + during + after)) ] || bad_count+=" $pin"
    [ "$flushes" -eq 1 ] || bad_flush+=" $pin"
    old=$(head -n $((before + during)) <<<"$all")
    is_prefix "$old" "$(samples "$reference" "$pin")" || bad_old+=" $pin"
    [ "$(tail -n +$((before + during + 1)) <<<"$all")" == "$(samples "$seeked" "$pin")" ] ||
      bad_new+=" $pin"
    if [ "$pin" -eq 0 ]; then first=$old; fi
  done
  expect_eq "every Receive reached the callback (pins that differ)" "$bad_count" ""
  expect_eq "the one seek flushes each Sample Grabber once (pins that differ)" "$bad_flush" ""
  expect "the seek came before the end of pin 0" \
    test "$(count "$first")" -lt "$(count "$(samples "$reference" 0)")"
  expect_eq "until its flush ended every pin had the start of the native dump (pins that differ)" \
    "$bad_old" ""
  expect_eq "after its flush every pin has the native dump from $to s, nothing else (pins that differ)" \
    "$bad_new" ""
}

check_cycles() { # name
  local name=$1 graph=$out/$1.cycles.json reference=$out/$1.native.json first
  current="$name file: Stop/Pause/Run cycles"
  run_program "the graph program" "$graph" cycles "C:\\rms\\$name.rm" "$SPLITTER"
  first=$(samples "$graph" 0 0)
  expect "pin 0 paused at 1 s and 2 s, and got past them" \
    test "$(latest_start "$first")" -ge 20000000
  expect "the stop came before the end of pin 0" \
    test "$(count "$first")" -lt "$(count "$(samples "$reference" 0)")"
  expect_pins_prefix "until the stop mid-stream, pauses lost and repeated nothing" \
    "$graph" 0 "$reference"
  expect_pins_equal "run from stopped, with a pause on the way: the whole native dump" \
    "$graph" 1 "$reference"
  expect_pins_equal "stopped after the end and run again: the whole native dump" \
    "$graph" 2 "$reference"
}

# The largest start time of a native dump's samples. The filter's index scan makes the largest
# packet time the duration of a file without an index: this time, or a later one of packets cut
# off inside their payload, which the scan counts and a run does not deliver.
largest_sample_time() { jq -s '[.[] | select(.event == "sample") | .start] | max' "$1"; }

# A file without an index played to the end, then from the duration it announced: the samples of
# the first run, the durations and the EC_LENGTH_CHANGED events the graph's queue held.
check_length() { # name events
  local name=$1 events=$2 graph=$out/$1.length.json reference=$out/$1.native.json length
  current="$name file: the duration after the index scan"
  run_program "the graph program" "$graph" length "C:\\rms\\$name.rm" "$SPLITTER" "$events"
  expect_eq "the file has no index" \
    "$("$rmsplit" info "$work/$name.rm" --json | jq '.properties.indexOffset + (.indexEntries | length)')" 0
  expect_pins_equal "the first run's samples on every pin equal the native dump's" \
    "$graph" 0 "$reference"
  length=$(jq -c 'select(.event == "length")' "$graph")
  expect "after the runs the splitter's duration reaches every sample's time" \
    test "$(jq '.after' <<<"$length")" -ge "$(largest_sample_time "$reference")"
  expect_eq "the native dump printed $events EC_LENGTH_CHANGED" \
    "$(jq -s '[.[] | select(.event == "graph" and .code == "EC_LENGTH_CHANGED")] | length' \
      "$reference")" "$events"
  if [ "$events" -eq 1 ]; then
    expect "the properties announced a longer duration" \
      test "$(jq '.before' <<<"$length")" -gt "$(jq '.after' <<<"$length")"
    expect_eq "the duration is the one the native dump's event carries" \
      "$(jq '.after' <<<"$length")" \
      "$(jq 'select(.event == "graph" and .code == "EC_LENGTH_CHANGED") | .duration' "$reference")"
  else
    # The scan may still read here (a seek does not wait for it); the native dump, which waits
    # for its end, showed that it posts nothing.
    expect_eq "the properties announced that duration" \
      "$(jq '.before' <<<"$length")" "$(jq '.after' <<<"$length")"
  fi
  expect_eq "the graph's event queue held $events EC_LENGTH_CHANGED" \
    "$(jq '.length_changed' <<<"$length")" "$events"
}

# A seek while stopped on a file just opened, then a run to the end: every pin has the samples of
# the native `rmsplit dump --start` (whose first run also starts at the seek), nothing else.
check_start() { # name to
  local name=$1 to=$2 graph=$out/$1.start-$2.json reference=$out/$1.native-start-$2.json
  current="$name file: a seek to $to s on the file just opened"
  "$rmsplit" dump "$work/$name.rm" --json --start "$to" >"$reference"
  run_program "the graph program" "$graph" startat "C:\\rms\\$name.rm" "$SPLITTER" "$to"
  expect "the native dump from $to s has samples" \
    test "$(jq -s '[.[] | select(.event == "sample")] | length' "$reference")" -gt 0
  expect_pins_equal "the samples of every pin equal the native dump's from $to s" \
    "$graph" 0 "$reference"
}

check_render() { # name [extension [options...]], as check_dump
  local name=$1 file="C:\\rms\\$1.${2:-rm}" graph=$out/$1.render.json reference=$out/$1.native.json
  local result
  current="$name file: IGraphBuilder::Render on the File Source"
  run_program "the graph program" "$graph" "${@:3}" render "$file" "$SPLITTER"
  result=$(jq -r 'select(.event == "render") | .result' "$graph")
  expect_eq "the graph manager creates the splitter from its registration" \
    "$(jq -r 'select(.event == "created" and .clsid == "'"$SPLITTER"'") | .clsid' "$graph" |
      head -n 1)" "$SPLITTER"
  expect_eq "it connects the File Source to the splitter with the RealMedia subtype" \
    "$(jq -c 'select(.event == "inserted") | [.from, .to, .subtype]' "$graph")" \
    "[\"File Source:Output\",\"$SPLITTER_NAME:Input\",\"$REALMEDIA\"]"
  expect_eq "the splitter then has the native output pins" \
    "$(jq -c 'select(.event == "inserted") | .outputs' "$graph")" "$(pin_names "$reference")"
  # No decoder for these streams here: Render fails and takes its filters out again, or renders
  # part of the file with the splitter left in.
  if [[ $result == 0x8* ]]; then
    expect_eq "Render fails ($result) and leaves only the File Source, unconnected" \
      "$(jq -c 'select(.event == "filter" or .event == "link") | [.event, .name]' "$graph")" \
      '["filter","File Source"]'
  else
    expect_eq "Render succeeds ($result) through the splitter" \
      "$(jq -r 'select(.event == "link" and .from == "File Source:Output") | .to' "$graph")" \
      "$SPLITTER_NAME:Input"
  fi
}

# ---- RealAudio files ----

# RealAudio files as a player opens them: the graph manager's AddSourceFilter takes the File
# Source for them by their first bytes (".ra" 0xFD), which offers them with the RealMedia
# subtype; the splitter plays them with the samples of the native dump, seeks in them while
# running and paused as in RealMedia files, and Render picks it from its registration. One file of each header version from the RealAudio writer (14.4, dnet, sipr) and
# the RealAudio sample of `rmsplit sample` (cook).
check_realaudio_files() {
  local name
  current="RealAudio files: setup"
  expect "rms_realaudio_files writes a file of each version" "$realaudio_files" "$work"
  expect "rmsplit sample writes a RealAudio file" write_realaudio_sample
  for name in realaudio3 realaudio4 realaudio5 sample-ra; do
    "$rmsplit" dump "$work/$name.ra" --json >"$out/$name.native.json"
    check_dump "$name" ra --add-source-filter
    check_render "$name" ra --add-source-filter
  done
  check_seek sample-ra running 1 3 ra --add-source-filter
  check_seek realaudio4 paused 2 1 ra --add-source-filter
}
write_realaudio_sample() { "$rmsplit" sample "$work/sample-ra.ra" >/dev/null; }

# ---- a file beyond 4 GiB ----

# A file of more than 4 GiB on disk, written by rms_large_file with holes where it holds zeros:
# two data chunks (10 s each of video with a key frame every 500 ms, and audio), the second
# beyond the 4 GiB mark, and between them chunks of another name whose bodies are holes, which
# the splitter skips. No index: the splitter builds one. Played, and sought while running to a
# time beyond the mark and while paused to one before it (the run then goes on across it),
# through the File Source, as a player does. The file goes again at the end.
check_large_file() {
  local path=$work/large.rm facts second target
  current="large file: setup"
  expect "rms_large_file writes a file beyond 4 GiB with holes" write_large_file
  facts=$(cat "$out/large.facts")
  expect "it is larger than 4 GiB" test "$(stat -c %s "$path")" -gt 4294967296
  expect "its holes take no disk: under 16 MiB stored" \
    test "$(($(stat -c %b "$path") * $(stat -c %B "$path")))" -lt 16777216
  expect "its second stretch of packets lies beyond 4 GiB" \
    test "$(jq '.secondStretch' <<<"$facts")" -gt 4294967296
  second=$(jq '.secondStretchMs' <<<"$facts")
  # 1.73 s into the second stretch, whose key frame at or before it is 1.5 s in.
  target=$(jq -n "($second + 1730) / 1000")
  "$rmsplit" dump "$path" --json >"$out/large.native.json"
  expect_eq "the native dump from $target s starts on its key frame, 0.23 s before it" \
    "$("$rmsplit" dump "$path" --json --start "$target" |
      jq -c 'select(.event == "sample" and .pin == 0) | [.start, .sync]' | head -n 1)" \
    "[-2300000,true]"
  check_dump large
  check_seek large running 1 "$target"
  check_seek large paused 1 2.3
  current="large file: cleanup"
  rm -f "$path"
  expect "the file is removed" test ! -e "$path"
}
write_large_file() { "$large_file" "$work/large.rm" >"$out/large.facts"; }

# ---- the prefix and the files ----

wine_boot
mkdir -p "$work" "$out"
cp "$module" "$program" "$work/"

current="setup"
expect "regsvr32 /s registers the module" \
  win "$WIN_SYSTEM\\regsvr32.exe" /s 'C:\rms\RealMediaSplitter.ax'
expect "ffmpeg writes an RV20 + AC-3 file" \
  ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine \
  -t 5 -c:v rv20 -c:a ac3 -fflags +bitexact "$work/ffmpeg.rm"
expect "ffmpeg writes a longer RV20 + AC-3 file" \
  ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine \
  -t 30 -c:v rv20 -q:v 3 -c:a ac3 -fflags +bitexact "$work/long.rm"
write_sample() { "$rmsplit" sample "$work/writer.rm" >/dev/null; }
expect "rmsplit sample writes a file" write_sample
# A download cut short: the properties announce the whole file's duration, the data ends early.
head -c "$(( $(stat -c %s "$work/ffmpeg.rm") * 3 / 5 ))" "$work/ffmpeg.rm" >"$work/cut.rm"
# The properties' duration (big-endian milliseconds at byte 48, in PROP after the 18-byte file
# header) set to the largest packet time of the whole file (its last samples' time), so that the
# scan finds what they announce.
"$rmsplit" dump "$work/ffmpeg.rm" --json >"$out/ffmpeg.native.json"
cp "$work/ffmpeg.rm" "$work/exact.rm"
big_endian_32() { # value: its four bytes
  local v=$1
  # shellcheck disable=SC2059 # the format is the octal escapes of the bytes
  printf "$(printf '\\%03o' $((v >> 24 & 255)) $((v >> 16 & 255)) $((v >> 8 & 255)) $((v & 255)))"
}
big_endian_32 $(($(largest_sample_time "$out/ffmpeg.native.json") / 10000)) |
  dd of="$work/exact.rm" bs=1 seek=48 conv=notrunc status=none
# Damaged copies of the longer file, as broken downloads and interrupted recordings are.
for kind in RandomBytes CutOut Unfinalized; do
  expect "rms_damage_file writes the long file with $kind" \
    "$damage_file" "$kind" "$work/long.rm" "$work/damaged-$kind.rm"
done
for name in writer cut exact damaged-RandomBytes damaged-CutOut damaged-Unfinalized; do
  "$rmsplit" dump "$work/$name.rm" --json >"$out/$name.native.json"
done

check_dump ffmpeg
check_dump writer
check_seek ffmpeg running 1 3
check_seek writer running 2 1
check_seek ffmpeg paused 1 3
check_seek writer paused 2 1
check_cycles ffmpeg
check_cycles writer
check_render ffmpeg
check_render writer
check_length ffmpeg 1
check_length cut 1
check_length exact 0
check_start ffmpeg 3.3
check_start long 21.5
check_start long 2.9
check_start cut 2.5
for kind in RandomBytes CutOut Unfinalized; do
  check_dump "damaged-$kind"
  check_start "damaged-$kind" 24.5
done
check_realaudio_files
check_large_file

echo
echo "graph-$WIN_ARCH: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
