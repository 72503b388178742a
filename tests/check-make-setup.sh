#!/usr/bin/env bash
# scripts/make-setup wraps a package the way setup reads it: one xz stream
# with one block, LZMA2 with a 64 MiB dictionary and CRC64, nothing after
# it; --payload embeds bytes as they are; the result is reproducible;
# --version sets the version block of setup and launcher, and the next run
# without it is back at the default.
#   check-make-setup.sh SOURCE_DIR PACKAGE.msi
set -euo pipefail
root=$1 package=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/scripts/make-setup" --msi "$package" --out "$work/setup.exe" >/dev/null
wrestool -x --raw --type=10 --name=12 "$work/setup.exe" >"$work/payload.xz"
xz -dc "$work/payload.xz" | cmp - "$package"
xz -lvv "$work/payload.xz" >"$work/list.txt"
grep -Eq '^ +Streams: +1$' "$work/list.txt"
grep -Eq '^ +Blocks: +1$' "$work/list.txt"
grep -Eq '^ +Check: +CRC64$' "$work/list.txt"
grep -Eq '^ +Stream Padding: +0 B$' "$work/list.txt"
grep -q -- '--lzma2=dict=64MiB' "$work/list.txt"
# Nothing after the stream: its size is the resource's size.
[ "$(xz -lvv --robot "$work/payload.xz" | awk -F"\t" '$1 == "totals" { print $4 }')" = "$(stat -c %s "$work/payload.xz")" ]

# version_of PROGRAM: the file and product version of its version block,
# as numbers and as texts.
version_of() { wrestool -x --raw --type=16 "$1" | perl "$root/tests/tools/version-block.pl"; }
[ "$(version_of "$work/setup.exe")" = "2.4.0.1 2.4.0.1 2.4.0.1 2.4.0.1" ] || { echo "default version: $(version_of "$work/setup.exe")" >&2; exit 1; }
"$root/scripts/make-setup" --msi "$package" --version 2.4.1.7 --out "$work/versioned.exe" >/dev/null
[ "$(version_of "$work/versioned.exe")" = "2.4.1.7 2.4.1.7 2.4.1.7 2.4.1.7" ] || { echo "--version 2.4.1.7: $(version_of "$work/versioned.exe")" >&2; exit 1; }
"$root/scripts/make-setup" --launcher --version 65535.0.10.65534 --out "$work/BrackmoorVC.exe" >/dev/null
[ "$(version_of "$work/BrackmoorVC.exe")" = "65535.0.10.65534 65535.0.10.65534 65535.0.10.65534 65535.0.10.65534" ] \
  || { echo "launcher --version: $(version_of "$work/BrackmoorVC.exe")" >&2; exit 1; }

# Byte for byte the same as the first, the version given before included.
"$root/scripts/make-setup" --msi "$package" --out "$work/again.exe" >/dev/null
cmp "$work/setup.exe" "$work/again.exe"

printf 'raw bytes' >"$work/raw.bin"
"$root/scripts/make-setup" --payload "$work/raw.bin" --kind zip --arch x86 --out "$work/raw.exe" >/dev/null
wrestool -x --raw --type=10 --name=12 "$work/raw.exe" | cmp - "$work/raw.bin"
grep -aq 'zip' "$work/raw.exe"
if "$root/scripts/make-setup" --out "$work/none.exe" >/dev/null 2>&1; then
  echo "make-setup without a package should fail" >&2; exit 1
fi
echo "make-setup: ok"
