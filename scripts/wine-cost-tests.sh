#!/usr/bin/env bash
# What the registered splitter costs a player under Wine: the graph a player builds (the system's
# graph manager, File Source (Async.), the splitter, one Null Renderer per output pin, the
# graph's default clock), measured by rms-wine-costs.exe while it is stopped, while it sits
# paused and while it plays in real time: the wakeups (context switches) of the Wine process's
# threads, in all and per thread, and its CPU time. The paused figure is checked; the others are
# reported.
# Usage: scripts/wine-cost-tests.sh MINGW_BUILD_DIR [NATIVE_BUILD_DIR]
# The module's architecture (x64 or x86) decides the loader, regsvr32 and program.
# The native build (default build/gcc) gives `rmsplit dump`, whose sample times turn the playing
# window into a number of delivered samples; without it that figure is left out.
# One fresh Wine prefix per run (in a temporary folder, removed at the end); no display is needed.
#
# The check: paused, at most 5 wakeups a second on the splitter's threads, over a window of PAUSED
# seconds that begins once the pause is complete and the process has settled (see CostsMain.cpp).
# The program tells every thread of its Linux process by the module it was started in: the
# splitter's are its streaming thread and one delivery thread per output pin, and in a paused
# graph the filter wakes no other thread, since the renderers take the samples on the delivery
# threads and the File Source reads on the streaming thread. Wine's own threads (the graph's
# message thread, the File Source's I/O thread, the clock's) are reported apart, each with its
# wakeups and what it waited in. A paused filter whose threads all sleep costs no wakeups; one
# that polls every millisecond costs 500 to 1000 a second, and even one that polls every 200 ms
# exceeds the limit, so the margin between a right and a wrong filter is two orders of magnitude
# either way. The window is long enough for a single stray wakeup to stay far below the limit.
# The file is larger than the splitter's queues hold (30 s at 3 Mbit/s against 5 MB), so that
# while paused the filter has more to read and must wait for queue space, which is where polling
# would show.
set -euo pipefail
source "$(dirname "$0")/wine-lib.sh"
source "$(dirname "$0")/wine-costs-lib.sh"

mingw=${1:?usage: scripts/wine-cost-tests.sh MINGW_BUILD_DIR [NATIVE_BUILD_DIR]}
native=${2:-build/gcc}
module=$mingw/module/$RMS_MODULE_FILE
program=$mingw/winetests/rms-wine-costs.exe
rmsplit=$native/tools/rmsplit/rmsplit
for file in "$module" "$program"; do
  [ -f "$file" ] || { echo "missing $file: build the mingw tree first" >&2; exit 1; }
done
for tool in ffmpeg jq; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool" >&2; exit 1; }
done

wine_setup_for rms-wine-costs "$module" "$program"
work=$WINEPREFIX/drive_c/rms
out=$WINEPREFIX/out
wine_boot
mkdir -p "$work" "$out"
cp "$module" "$program" "$work/"

current="setup ($WIN_ARCH)"
expect "regsvr32 /s registers the module" \
  timeout 300 "$WINE" "$WIN_SYSTEM\\regsvr32.exe" /s 'C:\rms\RealMediaSplitter.ax'
expect "ffmpeg writes 30 s of RV20 at 3 Mbit/s with AC-3" write_costs_file "$work/costs.rm"

costs=$out/costs.json
current="costs ($WIN_ARCH)"
status=0
run_costs "$costs" /dev/null || status=$?
expect_eq "the program exits with 0" "$status" 0
expect_eq "it reports no error" \
  "$(jq -r 'select(.event == "error") | "\(.what) (\(.result))"' "$costs")" ""
pins=$(jq -r 'select(.event == "graph") | .pins' "$costs")
expect_eq "the graph has a renderer on both output pins" "$pins" 2

# In jq, $ours is the splitter's threads of the state's cost line.
cost() {
  jq -r --arg state "$1" --arg splitter "$RMS_MODULE_FILE" \
    "select(.event == \"cost\" and .state == \$state) |
     [.per_thread[] | select(.module == \$splitter)] as \$ours | $2" "$costs"
}
rate() { cost "$1" '.wakeups / .seconds * 10 | round / 10'; }
cpu() { cost "$1" '.cpu_seconds / .seconds * 10000 | round / 100'; }
paused_ours=$(cost paused '[$ours[].wakeups] | add // 0')
paused_seconds=$(cost paused .seconds)
expect "the paused window was measured" test -n "$paused_seconds"
expect_eq "every thread lived through the paused window (none of its wakeups went uncounted)" \
  "$(cost paused .threads_ended)" 0
expect_eq "the splitter's threads are told apart: its streaming thread and one per output pin" \
  "$(cost paused '$ours | length')" $((${pins:-0} + 1))
limit_case="paused: at most $PAUSED_LIMIT wakeups a second on the splitter's threads"
expect "$limit_case ($paused_ours in $paused_seconds s)" \
  awk -v w="${paused_ours:-0}" -v s="${paused_seconds:-0}" -v limit="$PAUSED_LIMIT" \
  'BEGIN { exit !(s > 0 && w <= limit * s) }'
expect "playing: the graph's position moved and the measurement saw its wakeups" \
  test "$(cost playing '.to > .from and .wakeups > 0')" == true
expect "the File Source's reads were measured" \
  test "$(jq -r 'select(.event == "source_reads") | .reads > 0' "$costs")" == true

# Samples delivered while playing: those the native dump starts within the window's positions.
# And all the file's samples, for the floor that the File Source's reads alone set per sample:
# the splitter reads the file in pieces of 2048 bytes.
samples=""
all_samples=""
if [ -x "$rmsplit" ]; then
  from=$(cost playing .from)
  to=$(cost playing .to)
  "$rmsplit" dump "$work/costs.rm" --json >"$out/dump.json"
  samples=$(jq -s --argjson from "$from" --argjson to "$to" \
    '[.[] | select(.event == "sample" and .start > $from and .start <= $to)] | length' \
    "$out/dump.json")
  all_samples=$(jq -s '[.[] | select(.event == "sample")] | length' "$out/dump.json")
fi
echo
reads=$(jq -r 'select(.event == "source_reads") | "\(.wakeups) \(.reads)"' "$costs")
line="File Source: $(echo "$reads" | awk '{ printf "%.2f", $1 / $2 }') wakeups per SyncRead of 2 KiB"
if [ -n "$all_samples" ] && [ "$all_samples" -gt 0 ]; then
  line+=", $(echo "$reads" | awk -v size="$(stat -c %s "$work/costs.rm")" -v n="$all_samples" \
    '{ printf "%.1f", $1 / $2 * size / 2048 / n }') per sample for reading this file"
fi
echo "  $line"

for state in stopped paused playing; do
  line="$state: $(rate "$state") wakeups/s ($(cost "$state" '.wakeups') in $(cost "$state" '.seconds') s,"
  line+=" $(cost "$state" '.involuntary') involuntary, $(cost "$state" '.threads') threads),"
  if [ "$state" == paused ]; then
    line+=" after $(cost paused '.settled * 10 | round / 10') s to settle,"
  fi
  line+=" cpu $(cpu "$state")% of a core, the splitter's threads $(cost "$state" \
    '.seconds as $s | [$ours[].wakeups] | add // 0 | . / $s * 10 | round / 10') wakeups/s"
  line+=", per thread and second (the module it started in): $(cost "$state" '.seconds as $s |
    [.per_thread[] | "\(.wakeups / $s | round) (\(.module | sub("\\.[a-z]+$"; "") |
      if . == "" then "?" else . end))"] | join(" ")')"
  if [ "$state" == playing ] && [ -n "$samples" ] && [ "$samples" -gt 0 ]; then
    line+=", $samples samples: $(awk -v w="$(cost playing .wakeups)" -v n="$samples" \
      'BEGIN { printf "%.2f", w / n }') wakeups per sample"
  fi
  echo "  $line"
done
# Each thread that woke while paused, with where it started and what it waited in at the end.
cost paused '.per_thread[] | select(.wakeups > 0) |
  "  paused, thread \(.thread) (\(.module)+\(.start)): \(.wakeups) wakeups, in \(.wchan)"'

echo
echo "costs ($WIN_ARCH): $passed passed, $failed failed"
[ "$failed" -eq 0 ]
