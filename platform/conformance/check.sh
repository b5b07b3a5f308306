#!/bin/sh
# Runs a conformance dump and compares it with a recorded one, line by line.
# Usage: check.sh <rms_conformance executable> <recorded dump>
set -eu
exe=$1
recorded=$2
actual=$(mktemp)
expected=$(mktemp)
trap 'rm -f "$actual" "$expected"' EXIT
"$exe" | tr -d '\r' > "$actual"
tr -d '\r' < "$recorded" > "$expected"
if ! diff -u "$expected" "$actual"; then
    echo "conformance: the declarations differ from $recorded (- recorded, + this build)" >&2
    exit 1
fi
echo "conformance: $(wc -l < "$actual") facts agree with $recorded"
