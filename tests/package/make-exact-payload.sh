#!/usr/bin/env bash
# Writes an xz stream whose size is an exact multiple of 8192 bytes (OUT.xz)
# and what it decodes to (OUT): incompressible bytes, so the stream grows
# with its content and a length that lands on the multiple can be found.
#   make-exact-payload.sh XZ OUT
set -euo pipefail
xz=$1 out=$2
stream=$(mktemp)
trap 'rm -f "$stream"' EXIT
head -c 40000 /dev/zero | openssl enc -aes-128-ctr -nosalt -K 00112233445566778899aabbccddeeff -iv 00000000000000000000000000000000 >"$stream"
keystream() { head -c "$1" "$stream"; }
for ((n = 3 * 8192 - 400; n < 3 * 8192 + 400; n++)); do
  size=$(keystream "$n" | "$xz" --format=xz --check=crc64 --threads=1 -c | wc -c)
  if (( size % 8192 == 0 )); then
    keystream "$n" >"$out"
    "$xz" --format=xz --check=crc64 --threads=1 -c "$out" >"$out.xz"
    exit 0
  fi
done
echo "make-exact-payload: no length found" >&2
exit 1
