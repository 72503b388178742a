#!/usr/bin/env bash
# The cross-built liblzma carries the decoders and no encoder.
#   check-liblzma-decoder-only.sh NM LIBLZMA.A
set -euo pipefail
nm=$1 library=$2
defined=$("$nm" "$library" 2>/dev/null | awk '$2 == "T" { print $3 }' | sed 's/^_//')
grep -qx lzma_stream_decoder <<<"$defined" || { echo "lzma_stream_decoder missing" >&2; exit 1; }
encoders=$(grep -E '^lzma_(easy_encoder|stream_encoder|raw_encoder|alone_encoder|lzma_encoder)' <<<"$defined" || true)
if [ -n "$encoders" ]; then
  echo "encoders in $library:" $encoders >&2
  exit 1
fi
echo "decoder only: $library"
