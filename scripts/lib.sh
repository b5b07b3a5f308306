# Shared helpers of the build and test scripts.

stage() { printf '\n=== %s ===\n' "$*"; }

job_count() { nproc 2>/dev/null || echo 2; }

# Debian packages by the command that shows they are there.
REQUIRED_PACKAGES=(
  "cmake:cmake" "ninja:ninja-build" "g++:g++" "clang++:clang" "clang-format:clang-format"
  "ffmpeg:ffmpeg" "ffprobe:ffmpeg" "x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64"
  "i686-w64-mingw32-g++-posix:g++-mingw-w64-i686" "wine:wine" "jq:jq" "python3:python3"
)
# Files that show a package is there when no command does.
REQUIRED_FILES=(
  "/usr/include/gtest/gtest.h:libgtest-dev"
  "/usr/src/googletest/googletest/src/gtest-all.cc:libgtest-dev"
  "/usr/include/gmock/gmock.h:libgmock-dev"
  "/usr/include/benchmark/benchmark.h:libbenchmark-dev"
  "/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a:libclang-rt-14-dev"
  "/usr/bin/time:time"
)

ensure_packages() {
  local missing=() entry
  for entry in "${REQUIRED_PACKAGES[@]}"; do
    command -v "${entry%%:*}" >/dev/null 2>&1 || missing+=("${entry#*:}")
  done
  for entry in "${REQUIRED_FILES[@]}"; do
    [ -e "${entry%%:*}" ] || missing+=("${entry#*:}")
  done
  # wine64 is a package of its own on Debian; the 64-bit loader shows it.
  if [ ! -e /usr/lib/wine/wine64 ] && ! command -v wine64 >/dev/null 2>&1; then missing+=(wine64); fi
  # The 32-bit loader shows wine32, an i386 package (the 32-bit module runs in WoW64 prefixes).
  [ -e /usr/lib/wine/wine ] || missing+=(wine32:i386)
  [ ${#missing[@]} -eq 0 ] && return 0
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: ${missing[*]}"
    # apt-get offers i386 packages only once dpkg knows that architecture.
    if [[ " ${missing[*]} " == *":i386 "* ]]; then dpkg --add-architecture i386; fi
    if ! apt-get update -qq ||
      ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null; then
      echo "Could not install the Debian packages: ${missing[*]}" >&2
      exit 1
    fi
  else
    echo "Missing Debian packages: ${missing[*]} (install them, or run this as root with apt-get;" \
      "wine32:i386 needs dpkg --add-architecture i386 and apt-get update first)" >&2
    exit 1
  fi
}

# native_build DIR COMPILER SANITIZERS [cmake args...]
native_build() {
  local dir=$1 cxx=$2 sanitize=$3
  shift 3
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DRMS_SANITIZE="$sanitize" "$@" >/dev/null
  cmake --build "$dir" -j "$(job_count)"
}

run_ctest() {
  ctest --test-dir "$1" --output-on-failure -j "$(job_count)" --timeout 600
}

# Runs commands in the background, at most job_count at a time, each into a log of its own in
# LOG_DIR; wait_for_runs then prints every log in the order the commands were given and fails
# when any of them failed.
background_logs=()
run_in_background() { # command...
  while [ "$(jobs -rp | wc -l)" -ge "$(job_count)" ]; do wait -n || true; done
  local log
  log=$LOG_DIR/$(printf '%02d' ${#background_logs[@]})-$(basename "$1" .sh).log
  # Without errexit here, so that a failing command still leaves its status.
  (set +e; "$@" >"$log" 2>&1; echo $? >"$log.status") &
  background_logs+=("$log")
}
wait_for_runs() {
  wait
  local log result=0
  for log in "${background_logs[@]}"; do
    cat "$log"
    if [ "$(cat "$log.status" 2>/dev/null)" != 0 ]; then
      echo "FAILED: $log"
      result=1
    fi
  done
  background_logs=()
  return "$result"
}

check_format() {
  local files
  mapfile -t files < <(git ls-files '*.h' '*.cpp')
  [ ${#files[@]} -eq 0 ] && return 0
  clang-format --dry-run --Werror "${files[@]}"
}
