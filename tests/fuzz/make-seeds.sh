#!/usr/bin/env bash
# Writes the fuzzer's old file and real bsdiff patches of it (seeds).
#   make-seeds.sh OLD CORPUS
set -euo pipefail
old=$1 corpus=$2
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seq 1 3000 | sed 's/$/ brackmoor old file line/' >"$old"
sed 's/7/seven/g' "$old" >"$work/a"
{ head -c 5000 "$old"; printf 'inserted bytes'; tail -c +9000 "$old"; } >"$work/b"
head -c 100 "$old" >"$work/c"
{ cat "$old"; seq 1 500; } >"$work/d"
for v in a b c d; do bsdiff "$old" "$work/$v" "$corpus/seed-$v.patch"; done
