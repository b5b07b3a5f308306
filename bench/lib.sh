# What the benchmark scripts share: the Release build they measure, the ffmpeg-made files and the
# arithmetic of their figures. Sourced by bench/run.sh, bench/first-sample.sh and bench/damage.sh.

# bench_build DIR: rmsplit and rms_bench, built in DIR (configured as a Release tree with the
# benchmarks when it has neither yet).
bench_build() {
  local build=$1
  if [ ! -x "$build/tools/rmsplit/rmsplit" ] || [ ! -x "$build/bench/rms_bench" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRMS_BUILD_BENCH=ON \
      -DRMS_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" --target rmsplit rms_bench >/dev/null
}

# rmsplit_build DIR: rmsplit alone, built in DIR (configured as bench_build does when DIR has no
# build tree yet, so that the same tree serves both).
rmsplit_build() {
  local build=$1
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRMS_BUILD_BENCH=ON \
      -DRMS_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" --target rmsplit >/dev/null
}

# The files of the measurements: RV20 640x480 at 30 fps with AC-3 audio, without an index chunk
# (ffmpeg writes none).
#   small: SECONDS at 3 Mbit/s (300 s: about 120 MB), where ffmpeg's start-up is most of its time;
#   large: SECONDS at -q:v 2 (600 s: about 430 MB), where it is not.
bench_file_small() { echo "$1/rv20-3M-$2s.rm"; }  # DIR SECONDS
bench_file_large() { echo "$1/rv20-q2-$2s.rm"; }

# make_rm PATH SECONDS OUTPUT-OPTIONS...: a RealMedia file made by ffmpeg from its test picture
# (input 0: 640x480 at 30 fps) and a sine (input 1: 48 kHz), made once, kept between runs.
make_rm() {
  local path=$1 seconds=$2
  shift 2
  [ -s "$path" ] && return 0
  echo "making $path (${seconds} s)..." >&2
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=640x480:rate=30" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$seconds" "$@" -f rm "$path.part"
  mv "$path.part" "$path"
}

# make_file PATH SECONDS RATE-OPTIONS...: the RV20 + AC-3 file of the measurements.
make_file() {
  local path=$1 seconds=$2
  shift 2
  make_rm "$path" "$seconds" -c:v rv20 "$@" -c:a ac3 -b:a 192k
}

# make_bench_files DIR SMALL-SECONDS LARGE-SECONDS
make_bench_files() {
  mkdir -p "$1"
  make_file "$(bench_file_small "$1" "$2")" "$2" -b:v 3M
  make_file "$(bench_file_large "$1" "$3")" "$3" -q:v 2
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -n | tail -1; }
seconds() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v kib="$1" 'BEGIN { printf "%.1f", kib / 1024 }'; }
column() { awk -v c="$1" '{ print $c }' "$2"; }  # column N FILE
load_average() { cut -d' ' -f1-3 /proc/loadavg; }
