#!/usr/bin/env bash
# Repeats the paused measurement of scripts/wine-cost-tests.sh (the same program, file and
# windows) ROUNDS times in each condition, for each given Windows build, and tabulates what each
# run's paused window cost and on which threads. A round is, for each load and then each session,
# one run per build:
#   load:    alone        nothing else of the survey's running
#            build        beside a build (BUILD_LOAD, by default a native Release build of this
#                         tree in OUT_DIR/load, cleaned and built again at -j8 while it is needed)
#            wine         beside other Wine sessions that start and end all the time: the
#                         registration tests (scripts/wine-tests.sh) of the first build, again
#                         and again, each in a prefix and with a server of its own
#   session: fresh        a new prefix and a new Wine server, the module registered, the
#                         program run at once (the session's system processes still starting)
#            warm         one prefix per build with a persistent server, made before the first
#                         round and kept for the whole survey
#            after-exit   one prefix per build whose server is not persistent: a reg query runs
#                         first, and the program starts as soon as it has ended, while the
#                         server ends the session's system processes
# Usage: scripts/wine-paused-survey.sh OUT_DIR ROUNDS MINGW_BUILD_DIR...
# SURVEY_LOADS names the loads to go through (by default "alone build wine"), SURVEY_SECONDS the
# length of the file (30 s by default, as in the cost test).
# OUT_DIR gets runs/NNN-ARCH-SESSION-LOAD.json (the program's output; its cost entries name each
# thread's module, Linux and Windows ids and what it waited in at the window's end), survey.tsv
# (one line a run) and summary.txt (per build, session and load: the load average's range, runs,
# failed runs, runs above the cost test's limit, the highest rate, for all threads and for the
# splitter's own). With SURVEY_WINEDEBUG set (as +server,+timestamp) every run is traced, and its
# trace kept as runs/NNN-....trace when the run's paused window was above the limit or not
# measured: the program's own channels, and in a fresh session the Wine server's +server trace,
# which its server writes.
set -euo pipefail
source "$(dirname "$0")/wine-lib.sh"
source "$(dirname "$0")/wine-costs-lib.sh"

usage="usage: scripts/wine-paused-survey.sh OUT_DIR ROUNDS MINGW_BUILD_DIR..."
out=$(realpath -m "${1:?$usage}")
rounds=${2:?$usage}
shift 2
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
builds=("$@")
for mingw in "${builds[@]}"; do
  for file in "$mingw/module/$RMS_MODULE_FILE" "$mingw/winetests/rms-wine-costs.exe"; do
    [ -f "$file" ] || { echo "missing $file: build the mingw tree first" >&2; exit 1; }
  done
done
mkdir -p "$out/runs"
wine_env
template=$out/template
prefixes=()
load_pid=""
survey_cleanup() {
  stop_load
  local prefix
  for prefix in "${prefixes[@]}"; do
    [ -n "$prefix" ] || continue
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
  done
}
trap survey_cleanup EXIT

# ---- load ----

start_load() { # build|wine
  local command
  if [ "$1" == build ]; then
    if [ -z "${BUILD_LOAD:-}" ]; then
      cmake -S "$(dirname "$0")/.." -B "$out/load" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
      BUILD_LOAD="cmake --build $out/load --target clean && cmake --build $out/load -j8"
    fi
    command=$BUILD_LOAD
  else
    # Its prefixes in a folder of the survey's, for stop_load to end the servers left running.
    mkdir -p "$out/load-prefixes"
    command="TMPDIR=$out/load-prefixes RMS_WINE_TEMPLATE=$template"
    command+=" $(realpath "$(dirname "$0")")/wine-tests.sh ${builds[0]}"
  fi
  # A process group of its own, so that all of it ends with it.
  setsid bash -c "while :; do $command; done" >/dev/null 2>&1 &
  load_pid=$!
}
stop_load() {
  [ -n "$load_pid" ] || return 0
  kill -- "-$load_pid" 2>/dev/null || true
  wait "$load_pid" 2>/dev/null || true
  load_pid=""
  local prefix
  for prefix in "$out"/load-prefixes/*; do
    [ -d "$prefix" ] || continue
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
  done
}

# ---- prefixes ----

# A prefix for build MINGW (WINE and WIN_ARCH chosen for it) with the module and program in
# C:\rms and the module registered; its server persistent, writing to SERVER_LOG, unless
# not-persistent is given.
new_prefix() { # mingw [not-persistent|server-log]
  WINEPREFIX=$(mktemp -d "$out/prefix.XXXXXX")
  export WINEPREFIX
  prefixes+=("$WINEPREFIX")
  wine_arch_of "$1/module/$RMS_MODULE_FILE"
  wine_copy_prefix "$template" "$WINEPREFIX"
  [ "${2:-}" == not-persistent ] || wineserver -p 2>>"${2:-/dev/null}"
  mkdir -p "$WINEPREFIX/drive_c/rms"
  cp "$1/module/$RMS_MODULE_FILE" "$1/winetests/rms-wine-costs.exe" "$out/costs.rm" \
    "$WINEPREFIX/drive_c/rms/"
  "$WINE" "$WIN_SYSTEM\\regsvr32.exe" /s "C:\\rms\\$RMS_MODULE_FILE" >/dev/null 2>&1
}
drop_prefix() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  prefixes=("${prefixes[@]/$WINEPREFIX/}")
}

declare -A kept # by build and session: the warm and after-exit prefixes
kept_prefix() { # mingw session
  local key="$1 $2"
  if [ -z "${kept[$key]:-}" ]; then
    if [ "$2" == warm ]; then new_prefix "$1"; else new_prefix "$1" not-persistent; fi
    kept[$key]=$WINEPREFIX
  fi
  export WINEPREFIX=${kept[$key]}
  wine_arch_of "$1/module/$RMS_MODULE_FILE"
}

# ---- runs ----

run=0
tsv=$out/survey.tsv
printf '%s\t' run arch session load loadavg status seconds wakeups/s splitter/s others/s >"$tsv"
echo "per thread (wakeups module wchan)" >>"$tsv"

# The paused cost line's figures: seconds, rate of all threads, of the splitter's, of the others,
# and each thread's wakeups, module and wchan.
paused_figures() { # json
  jq -r --arg ours "$RMS_MODULE_FILE" 'select(.event == "cost" and .state == "paused") |
    .seconds as $s | ([.per_thread[] | select(.module == $ours) | .wakeups] | add // 0) as $o |
    [$s, (.wakeups / $s * 10 | round / 10), ($o / $s * 10 | round / 10),
     ((.wakeups - $o) / $s * 10 | round / 10),
     ([.per_thread[] | "\(.wakeups) \(.module) \(.wchan)"] | join(", "))] | @tsv' "$1"
}

survey_run() { # mingw session load
  local name trace status=0 figures rate
  run=$((run + 1))
  name=$(printf '%03d-%s-%s-%s' "$run" "$(pe_arch "$1/module/$RMS_MODULE_FILE")" "$2" "$3")
  trace=$out/runs/$name.trace
  : >"$trace"
  if [ "$2" == fresh ]; then new_prefix "$1" "$trace"; else kept_prefix "$1" "$2"; fi
  if [ "$2" == after-exit ]; then
    "$WINE" "$WIN_SYSTEM\\reg.exe" query "HKCR\\CLSID\\$RMS_CLSID" >/dev/null 2>&1 || true
  fi
  WINEDEBUG=${SURVEY_WINEDEBUG:--all} run_costs "$out/runs/$name.json" "$trace" || status=$?
  rm -f "$out/runs/$name.json.raw"
  figures=$(paused_figures "$out/runs/$name.json")
  [ -n "$figures" ] || figures="-	-	-	-	-"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$run" "$WIN_ARCH" "$2" "$3" \
    "$(cut -d' ' -f1 /proc/loadavg)" "$status" "$figures" | tee -a "$tsv"
  rate=$(cut -f2 <<<"$figures")
  if [ -z "${SURVEY_WINEDEBUG:-}" ] ||
    awk -v r="$rate" -v l="$PAUSED_LIMIT" 'BEGIN { exit !(r != "-" && r <= l) }'; then
    rm -f "$trace"
  fi
  if [ "$2" == fresh ]; then drop_prefix; fi
}

summary() {
  awk -F'\t' -v limit="$PAUSED_LIMIT" 'NR > 1 {
      key = $2 "\t" $3 "\t" $4
      if (!(key in runs)) order[++n] = key
      runs[key]++
      if (!(key in lmin) || $5 + 0 < lmin[key]) lmin[key] = $5 + 0
      if ($5 + 0 > lmax[key]) lmax[key] = $5 + 0
      if ($6 != 0 || $8 == "-") failed[key]++
      else {
        if ($8 + 0 > limit) above[key]++
        if ($9 + 0 > limit) ours[key]++
        if ($8 + 0 > max[key]) max[key] = $8 + 0
        if ($9 + 0 > omax[key]) omax[key] = $9 + 0
      }
    }
    END {
      print "arch\tsession\tload\tload average\truns\tfailed\tabove " limit "/s\tmax/s" \
        "\tsplitter above\tsplitter max/s"
      for (i = 1; i <= n; i++) {
        k = order[i]
        printf "%s\t%.1f-%.1f\t%d\t%d\t%d\t%.1f\t%d\t%.1f\n", k, lmin[k], lmax[k], runs[k],
          failed[k], above[k], max[k], ours[k], omax[k]
      }
    }' "$tsv" | column -t -s $'\t'
}

loads=(${SURVEY_LOADS:-alone build wine})
echo "survey into $out: $rounds rounds of ${#builds[*]} builds x 3 sessions x ${#loads[*]} loads"
write_costs_file "$out/costs.rm" "${SURVEY_SECONDS:-30}"
rm -rf "$template"
wine_template "$template"
for mingw in "${builds[@]}"; do
  kept_prefix "$mingw" warm
  kept_prefix "$mingw" after-exit
done
for ((round = 1; round <= rounds; round++)); do
  for load in "${loads[@]}"; do
    [ "$load" == alone ] || start_load "$load"
    for session in fresh warm after-exit; do
      for mingw in "${builds[@]}"; do survey_run "$mingw" "$session" "$load"; done
    done
    stop_load
  done
done
summary | tee "$out/summary.txt"
