#!/usr/bin/env bash
# The registered module's IAMMediaContent under Wine, as a player reads it: the system's graph
# manager and File Source (Async.) connected to the splitter, for ffmpeg files written with
# title, author, copyright and comment metadata (UTF-8 text, and 8-bit text of a code page) and
# for one written without.
# Usage: scripts/wine-content-tests.sh MINGW_BUILD_DIR
# One fresh Wine prefix per run (in a temporary folder, removed at the end); no display is needed.
set -euo pipefail
source "$(dirname "$0")/wine-lib.sh"

mingw=${1:?usage: scripts/wine-content-tests.sh MINGW_BUILD_DIR}
module=$mingw/module/RealMediaSplitter.ax
program=$mingw/winetests/rms-wine-content.exe
for file in "$module" "$program"; do
  [ -f "$file" ] || { echo "missing $file: build the mingw tree first" >&2; exit 1; }
done
for tool in ffmpeg jq iconv; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool" >&2; exit 1; }
done

wine_setup_for rms-wine-content "$module" "$program"
work=$WINEPREFIX/drive_c/rms
out=$WINEPREFIX/out

win() { timeout 300 "$WINE" "$@" 2>/dev/null | tr -d '\r'; }

readonly SPLITTER='{A3C2F7B4-6E1D-4F58-9B2A-7D4E5C3B1A60}'
readonly NOT_FOUND=0x80040216
readonly FIELDS=(title authorName copyright description)

# The metadata each field is written from, in the order of FIELDS; ffmpeg stores the bytes it
# is given. UTF-8 text is read as UTF-8 (a byte-order mark at the start dropped; a character
# beyond U+FFFF is a surrogate pair, which the program turns back into one character), other
# bytes are widened with the system's ANSI code page.
readonly KEYS=(title author copyright comment)
readonly UTF8_VALUES=('Café 日本' 'Zoë' $'\xEF\xBB\xBF(c) 2024 "Someone"' '🎵 naïve')
readonly UTF8_TEXTS=('Café 日本' 'Zoë' '(c) 2024 "Someone"' '🎵 naïve')
readonly ANSI_VALUES=($'Caf\xE9' $'Zo\xEB' $'\xA9 2024' 'plain')

# The answers of one state, one compact [field, result, text] array per line.
answers() { # output state
  jq -c --arg state "$2" 'select(.state == $state) | [.field, .result, .text]' "$1"
}
# What the four getters give for the four values (an empty value: not found).
expected() { # encoding value...
  local i text
  for i in "${!FIELDS[@]}"; do
    text=${*:i+2:1}
    if [ -z "$text" ]; then
      jq -nc --arg f "${FIELDS[i]}" --arg r "$NOT_FOUND" '[$f, $r, null]'
    else
      text=$(printf '%s' "$text" | iconv -f "$1" -t UTF-8)
      jq -nc --arg f "${FIELDS[i]}" --arg t "$text" '[$f, "0x00000000", $t]'
    fi
  done
}

check_file() { # name UTF-8|ANSI expected-value...
  local name=$1 output=$out/$1.json status=0 acp encoding nothing
  current="$name file"
  win 'C:\rms\rms-wine-content.exe' "C:\\rms\\$name.rm" "$SPLITTER" >"$output" || status=$?
  expect_eq "the program exits with 0" "$status" 0
  expect_eq "the program reports no error" \
    "$(jq -r 'select(.event == "error") | "\(.what) (\(.result))"' "$output")" ""
  expect_eq "ConnectDirect connects the File Source to the splitter" \
    "$(jq -r 'select(.event == "connect") | .result' "$output")" 0x00000000
  expect_eq "GetTypeInfoCount gives no type information" \
    "$(jq -c 'select(.event == "typeinfo") | [.result, .count]' "$output")" '["0x00000000",0]'
  acp=$(jq -r 'select(.event == "codepage") | .acp' "$output")
  encoding=UTF-8
  [ "$2" == ANSI ] && [ "$acp" != 65001 ] && encoding=CP$acp
  nothing=$(expected UTF-8 "" "" "" "")
  expect_eq "before the connection every field is not found" \
    "$(answers "$output" unconnected)" "$nothing"
  expect_eq "connected: the fields as written, read as $encoding (ANSI code page $acp)" \
    "$(answers "$output" connected)" "$(expected "$encoding" "${@:3}")"
  expect_eq "after the disconnection every field is not found" \
    "$(answers "$output" disconnected)" "$nothing"
}

# ---- the prefix and the files ----

wine_boot
mkdir -p "$work" "$out"
cp "$module" "$program" "$work/"

current="setup"
expect "regsvr32 /s registers the module" \
  win "$WIN_SYSTEM\\regsvr32.exe" /s 'C:\rms\RealMediaSplitter.ax'
write() { # name [value...]
  local i metadata=()
  for ((i = 2; i <= $#; i++)); do metadata+=(-metadata "${KEYS[i - 2]}=${!i}"); done
  ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 1 -c:v rv20 \
    -fflags +bitexact "${metadata[@]}" "$work/$1.rm"
}
expect "ffmpeg writes an RV20 file with UTF-8 metadata" write utf8 "${UTF8_VALUES[@]}"
expect "ffmpeg writes an RV20 file with 8-bit metadata" write ansi "${ANSI_VALUES[@]}"
expect "ffmpeg writes an RV20 file without" write bare

check_file utf8 UTF-8 "${UTF8_TEXTS[@]}"
check_file ansi ANSI "${ANSI_VALUES[@]}"
check_file bare UTF-8 "" "" "" ""

echo
echo "content-$WIN_ARCH: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
