# Shared helpers of the Wine test scripts: the loaders, a fresh WoW64 prefix per run that is
# removed at the end, and the checks that count what passed and failed (each line names the case
# in $current).

# Every prefix is a WoW64 one: 64-bit programs start with the 64-bit loader (WINE64), 32-bit
# ones with the 32-bit loader (WINE32), each seeing its own system folder and registry view.
# wine_env sets both and WINE to the 64-bit one (wine_arch_of switches it); no display is used
# and no Mono or Gecko installation is made. wine_setup also makes a new WINEPREFIX named after
# NAME, removed when the script exits.
wine_env() {
  WINE64=/usr/lib/wine/wine64
  [ -x "$WINE64" ] || WINE64=$(command -v wine64) ||
    { echo "the 64-bit Wine loader is missing (Debian package wine64)" >&2; exit 1; }
  # Debian's wine wrapper would fall back on the 64-bit loader: the 32-bit one is named directly.
  WINE32=/usr/lib/wine/wine
  [ -x "$WINE32" ] ||
    { echo "the 32-bit Wine loader is missing (Debian package wine32:i386)" >&2; exit 1; }
  WINE=$WINE64
  export WINELOADER=$WINE64 WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
}
wine_setup() { # name
  wine_env
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  export WINEPREFIX
  trap wine_cleanup EXIT
}

# x64 or x86: the machine a PE file (module or program) is built for; nothing for another.
pe_arch() { # file
  local header machine
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' ')
  case $machine in
    8664) echo x64 ;;
    014c) echo x86 ;;
  esac
}

# Chooses what runs beside a module or program of FILE's architecture: WINE, its loader;
# WIN_ARCH, x64 or x86; WIN_SYSTEM, the folder of that architecture's system programs (regsvr32,
# reg, cmd), whose registry view is the one a process of that architecture sees. They are run by
# that path: given a bare name the loader starts them through start.exe, a second process
# between the script and the program's output and exit status.
wine_arch_of() { # file
  [ -n "$(pe_arch "$1")" ] || { echo "$1: neither an x64 nor an x86 Windows file" >&2; exit 1; }
  wine_arch "$(pe_arch "$1")"
}
# A module's run: a new prefix (wine_setup NAME) for MODULE's architecture, and a check that
# PROGRAM, which runs beside it, is built for the same one.
wine_setup_for() { # name module program
  wine_setup "$1"
  wine_arch_of "$2"
  [ "$(pe_arch "$3")" == "$WIN_ARCH" ] ||
    { echo "$3 is not built for $WIN_ARCH like the module" >&2; exit 1; }
}
wine_arch() { # x64|x86
  WIN_ARCH=$1
  case $WIN_ARCH in
    x64) WINE=$WINE64 WIN_SYSTEM='C:\windows\system32' ;;
    x86) WINE=$WINE32 WIN_SYSTEM='C:\windows\syswow64' ;;
  esac
}

wine_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}

# Makes the prefix and keeps one server for the whole run. The server is started persistent
# before any program: one that a program starts exits a second or two after the last program
# ends, and the next program then starts a new session whose system processes start up beside
# it; on a busy machine that happens between most programs, and now and then a program that
# starts a session comes back without its answer (a reg query that prints nothing). With
# RMS_WINE_TEMPLATE naming a booted prefix (wine_template) that prefix is copied instead of
# booting a new one. A prefix without the 32-bit system programs is not WoW64 (the 32-bit Wine
# was missing when it was made): nothing 32-bit could run.
wine_boot() {
  echo "Wine prefix: $WINEPREFIX ($("$WINE64" --version 2>/dev/null), WoW64)"
  if [ -n "${RMS_WINE_TEMPLATE:-}" ]; then
    wine_copy_prefix "$RMS_WINE_TEMPLATE" "$WINEPREFIX"
    wineserver -p
  else
    wineserver -p
    "$WINE64" wineboot -i >/dev/null 2>&1
  fi
  local wow=$WINEPREFIX/drive_c/windows/syswow64/regsvr32.exe
  if [ ! -f "$wow" ] || [ "$(pe_arch "$wow")" != x86 ]; then
    echo "$WINEPREFIX is not a WoW64 prefix: is the 32-bit Wine (wine32:i386) installed?" >&2
    exit 1
  fi
}

# Boots a prefix in DIR for wine_boot to copy, and waits until its server has saved it and ended.
wine_template() { # dir
  (
    wine_env
    export WINEPREFIX=$1
    mkdir -p "$WINEPREFIX"
    "$WINE64" wineboot -i >/dev/null 2>&1
    wineserver -w
  )
}

# A copy of a booted prefix. The system folders, the bulk of it, are hard links: no program
# writes to them, and each run's own files go elsewhere. Everything else is copied.
readonly WINE_SHARED_DIRS=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)
wine_copy_prefix() { # from to
  local dir excludes=()
  for dir in "${WINE_SHARED_DIRS[@]}"; do excludes+=(--exclude="./$dir"); done
  tar -C "$1" "${excludes[@]}" -cf - . | tar -C "$2" -xf -
  for dir in "${WINE_SHARED_DIRS[@]}"; do cp -al "$1/$dir" "$2/$dir"; done
}

# ---- the registry ----

# Runs a program of the architecture wine_arch_of chose; its output with Windows line ends made
# plain, its exit status kept.
win() { "$WINE" "$@" 2>/dev/null | tr -d '\r'; }

# That architecture's reg.exe on a key under HKCR, in the view a process of that architecture
# sees; REG_VIEW (/reg:64 or /reg:32), when set, names a view instead.
reg_query() { win "$WIN_SYSTEM\\reg.exe" query "HKCR\\$1" "${@:2}" ${REG_VIEW:+"$REG_VIEW"}; }
reg_key_exists() { reg_query "$1" >/dev/null; }
# The data of a value ("" for the default value), or nothing when it is missing.
reg_value() { # key name
  if [ -z "$2" ]; then
    reg_query "$1" /ve | sed -nE 's/^    \(Default\)    REG_[A-Z_]+    (.*)$/\1/p'
  else
    reg_query "$1" /v "$2" | sed -nE 's/^    .*    REG_[A-Z_]+    (.*)$/\1/p'
  fi
}

# What registering the module writes: its class, its media-type signature and its filter-mapper
# entry (under the class's key of the DirectShow filter category).
readonly RMS_CLSID='{A3C2F7B4-6E1D-4F58-9B2A-7D4E5C3B1A60}'
readonly RMS_NAME='Tessavel RealMedia Splitter'
readonly RMS_SIGNATURE_PARENT='Media Type\{E436EB83-524F-11CE-9F53-0020AF0BA770}'
readonly RMS_SUBTYPE='{57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E}'
readonly RMS_SIGNATURE="$RMS_SIGNATURE_PARENT\\$RMS_SUBTYPE"
rms_mapper_entry() { echo "CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\$1"; }

# The signature key's values, "NAME=DATA" a line: ".RMF" (RealMedia) and ".ra" 0xFD (RealAudio)
# at offset 0, both opened by the File Source (Async.) with the RealMedia stream subtype.
readonly RMS_SIGNATURE_VALUES='0=0,4,,2E524D46
1=0,4,,2E7261FD
Source Filter={E436EBB5-524F-11CE-9F53-0020AF0BA770}'
rms_signature_values() {
  reg_query "$RMS_SIGNATURE" | sed -nE 's/^    (.+)    REG_SZ    (.*)$/\1=\2/p'
}

# Small files for the graph manager to choose a source filter for: the first bytes decide, not
# the extension. NAME:realmedia when the File Source must offer it with the RealMedia subtype.
readonly RMS_SIGNATURE_FILES=(realaudio.bin:realmedia realmedia.dat:realmedia near-miss.ra:other
  riff.rm:other)
rms_write_signature_files() { # unix-folder
  local rest
  rest=$(printf '%060d' 0)
  printf '.ra\xfd%s' "$rest" >"$1/realaudio.bin"
  printf '.RMF%s' "$rest" >"$1/realmedia.dat"
  printf '.ra\xfe%s' "$rest" >"$1/near-miss.ra"
  printf 'RIFF%s' "$rest" >"$1/riff.rm"
}
# "NAME SOURCE-CLSID realmedia|other" per signature file, from the source filter that
# AddSourceFilter chose and the first subtype its output offers. PROBE... runs rms-wine-probe.
rms_signature_sources() { # windows-folder probe...
  local entry
  for entry in "${RMS_SIGNATURE_FILES[@]}"; do
    "${@:2}" source "$1\\${entry%%:*}" | awk -v name="${entry%%:*}" -v ours="$RMS_SUBTYPE" '
      /^ADDSOURCE / { source = "failed:" $2 }
      /^SOURCE / { source = $2 }
      /^TYPE / && !typed { typed = 1; kind = $3 == ours ? "realmedia" : "other" }
      END { print name, source, kind }'
  done
}
# What rms_signature_sources must print: the File Source for every file, and the RealMedia
# subtype for those that match a signature when REGISTERED is "registered".
rms_expected_sources() { # registered|unregistered
  local entry kind
  for entry in "${RMS_SIGNATURE_FILES[@]}"; do
    kind=other
    [ "$1" == registered ] && kind=${entry#*:}
    echo "${entry%%:*} {E436EBB5-524F-11CE-9F53-0020AF0BA770} $kind"
  done
}

# ---- checks ----

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok   - $current: $1"; }
fail() { failed=$((failed + 1)); echo "FAIL - $current: $1"; }
expect_eq() { # description actual expected
  if [ "$2" == "$3" ]; then ok "$1"; else fail "$1 (got '$2', expected '$3')"; fi
}
expect() { # description command...
  if "${@:2}"; then ok "$1"; else fail "$1"; fi
}
expect_not() {
  if "${@:2}"; then fail "$1"; else ok "$1"; fi
}
