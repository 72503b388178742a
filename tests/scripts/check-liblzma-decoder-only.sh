#!/usr/bin/env bash
# The cross-built liblzma carries the decoders, the multi-threaded one
# among them, and no encoder.
#   check-liblzma-decoder-only.sh NM LIBLZMA.A
set -euo pipefail
nm=$1 library=$2
defined=$("$nm" "$library" 2>/dev/null | awk '$2 == "T" { print $3 }' | sed 's/^_//')
for decoder in lzma_stream_decoder lzma_stream_decoder_mt; do
  grep -qx "$decoder" <<<"$defined" || { echo "$decoder missing" >&2; exit 1; }
done
encoders=$(grep -E '^lzma_(easy_encoder|stream_encoder|raw_encoder|alone_encoder|lzma_encoder)' <<<"$defined" || true)
if [ -n "$encoders" ]; then
  echo "encoders in $library:" $encoders >&2
  exit 1
fi
echo "decoders only: $library"
