# What scripts/wine-cost-tests.sh and scripts/wine-paused-survey.sh share: the cost program's
# file and windows, and how it is run. Needs wine-lib.sh (WINE, WINEPREFIX, RMS_CLSID).

readonly STOPPED=1 PAUSED=4 PLAYING=3 # seconds of each window
readonly PAUSED_LIMIT=5                # wakeups a second
# The splitter's module as its threads' cost entries name it (the module they started in).
readonly RMS_MODULE_FILE=RealMediaSplitter.ax

# 30 s (or SECONDS) of RV20 at 3 Mbit/s with AC-3: more than the splitter's queues hold, so that
# while paused it waits for queue room.
write_costs_file() { # path [seconds]
  ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=30 \
    -f lavfi -i sine=sample_rate=48000 -t "${2:-30}" -c:v rv20 -b:v 3M -c:a ac3 -b:a 192k \
    -fflags +bitexact "$1"
}

# Runs C:\rms\rms-wine-costs.exe on C:\rms\costs.rm into OUTPUT (Windows line ends made plain;
# as written in OUTPUT.raw), the loader's standard error into ERRORS. The program learns its
# Linux process id from its first line of input: the id of the background job, which the loader
# keeps when it becomes the Windows process. A graph that hangs is ended after 300 s (status 124).
run_costs() { # output errors
  local pid limit ended status=0
  rm -f "$WINEPREFIX/input"
  mkfifo "$WINEPREFIX/input"
  "$WINE" 'C:\rms\rms-wine-costs.exe' 'C:\rms\costs.rm' "$RMS_CLSID" "$STOPPED" "$PAUSED" \
    "$PLAYING" <"$WINEPREFIX/input" >"$1.raw" 2>"$2" &
  pid=$!
  echo "$pid" >"$WINEPREFIX/input"
  sleep 300 &
  limit=$!
  wait -n -p ended "$pid" "$limit" || status=$?
  if [ "$ended" == "$pid" ]; then
    kill "$limit"
    wait "$limit" 2>/dev/null || true
  else
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    status=124
  fi
  tr -d '\r' <"$1.raw" >"$1"
  return "$status"
}
