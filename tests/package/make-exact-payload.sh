#!/usr/bin/env bash
# Writes an xz stream of exactly three of setup's input pieces, 3 MiB
# (OUT.xz), and what it decodes to (OUT): incompressible bytes, so the stream
# grows with its content, one byte for one (in steps of four, the padding),
# and the length that gives the exact size is found in a few tries.
#   make-exact-payload.sh XZ OUT
set -euo pipefail
xz=$1 out=$2
target=$(( 3 * 1024 * 1024 ))
keys=$(mktemp)
trap 'rm -f "$keys"' EXIT
source "$(dirname "$0")/../../scripts/lib/random-bytes.sh"
random_bytes "$target" >"$keys"
compressed_size() { head -c "$1" "$keys" | "$xz" --format=xz --check=crc64 --threads=1 -c | wc -c; }
n=$(( target - 1024 ))
for _ in $(seq 1 20); do
  size=$(compressed_size "$n")
  if (( size == target )); then
    head -c "$n" "$keys" >"$out"
    "$xz" --format=xz --check=crc64 --threads=1 -c "$out" >"$out.xz"
    exit 0
  fi
  # Short of the target by less than a padding step: one byte more.
  step=$(( target - size ))
  (( step > 0 && step < 4 )) && step=1
  (( step < 0 && step > -4 )) && step=-1
  n=$(( n + step ))
done
echo "make-exact-payload: no length found" >&2
exit 1
