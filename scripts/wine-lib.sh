# Shared helpers of the Wine test scripts: the loader, a fresh prefix per run that is removed at
# the end, and the checks that count what passed and failed (each line names the case in
# $current).

# The module and the test programs are 64-bit: the 64-bit loader runs them whether or not a
# 32-bit Wine is installed beside it. Sets WINE and a new WINEPREFIX named after NAME; no display
# is used and no Mono or Gecko installation is made.
wine_setup() { # name
  if [ -x /usr/lib/wine/wine64 ]; then
    WINE=/usr/lib/wine/wine64
  elif command -v wine64 >/dev/null 2>&1; then
    WINE=$(command -v wine64)
  else
    WINE=$(command -v wine)
  fi
  export WINELOADER=$WINE
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  export WINEPREFIX
  trap wine_cleanup EXIT
}

wine_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}

# Makes the prefix and keeps one server for the whole run.
wine_boot() {
  echo "Wine prefix: $WINEPREFIX ($("$WINE" --version 2>/dev/null))"
  "$WINE" wineboot -i >/dev/null 2>&1
  wineserver -p >/dev/null 2>&1 || true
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
