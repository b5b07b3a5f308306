# Shared helpers of the fuzz scripts: the build, the seeds and the libFuzzer options.

FUZZ_BUILD=${FUZZ_BUILD:-build/fuzz}
FUZZ_HARNESSES=(container packet_read video_frame audio_packet filter seek_search damaged_file)

# The limits stay at libFuzzer's defaults or tighter: an input that takes seconds, or one that
# asks for more than 128 MB at once, is a finding like a crash.
FUZZ_OPTIONS=(-dict=fuzz/realmedia.dict -timeout=5 -malloc_limit_mb=128 -rss_limit_mb=2048
              -print_final_stats=1)
# Inputs are cut to this many bytes (-max_len) for the harnesses that ignore what lies past it
# (FilterFuzzer.cpp's kLongestSource).
declare -A FUZZ_MAX_LEN=([filter]=65536)

# The options of harness $1, into the array FUZZ_RUN_OPTIONS: FUZZ_OPTIONS and its -max_len.
fuzz_options() {
  FUZZ_RUN_OPTIONS=("${FUZZ_OPTIONS[@]}")
  [ -z "${FUZZ_MAX_LEN[$1]:-}" ] || FUZZ_RUN_OPTIONS+=("-max_len=${FUZZ_MAX_LEN[$1]}")
}

fuzz_build() {
  cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DRMS_SANITIZE=address,undefined -DRMS_BUILD_FUZZERS=ON -DRMS_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  local targets=(rms_fuzz_seeds) name
  for name in "${FUZZ_HARNESSES[@]}"; do targets+=("${name}_fuzzer"); done
  cmake --build "$FUZZ_BUILD" -j "$(job_count)" --target "${targets[@]}"
}

# Writes the seeds afresh into $FUZZ_BUILD/seeds/<harness>.
fuzz_seeds() {
  rm -rf "$FUZZ_BUILD/seeds"
  "$FUZZ_BUILD/fuzz/rms_fuzz_seeds" "$FUZZ_BUILD/seeds"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
