#!/usr/bin/env bash
# scripts/make-setup wraps a package the way setup reads it: one xz stream
# of independent blocks of 8 MiB, LZMA2 with an 8 MiB dictionary, CRC64,
# both sizes in every block header (what the parallel decoder needs),
# nothing after it; with --single-block one block with a 64 MiB dictionary;
# --payload embeds bytes as they are; the result is reproducible; the
# version block carries the package's ProductVersion in four numbers (x64
# and x86), and --version sets it for setup and launcher, with a warning
# when it is not the package's (a --version of fewer numbers is padded as
# the package's is); the next run without it is back at the package's;
# paths holding quotes and an #include are embedded as they are; two runs
# at once take turns; options take their values after "=" too.
#   check-make-setup.sh SOURCE_DIR PACKAGE.msi
set -euo pipefail
root=$1 package=$2
source "$root/scripts/lib/random-bytes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

# payload SETUP OUT: the payload resource of SETUP, which must decode to PACKAGE.
payload() {
  wrestool -x --raw --type=10 --name=12 "$1" >"$2"
  xz -dc "$2" | cmp - "$3" || fail "$1: the payload does not decode to $3"
  xz -lvv "$2" >"$2.list"
  grep -Eq '^ +Streams: +1$' "$2.list" || fail "$1: not one stream"
  grep -Eq '^ +Check: +CRC64$' "$2.list" || fail "$1: not CRC64"
  grep -Eq '^ +Stream Padding: +0 B$' "$2.list" || fail "$1: stream padding"
  # Nothing after the stream: its size is the resource's size.
  [ "$(xz -lvv --robot "$2" | awk -F"\t" '$1 == "totals" { print $4 }')" = "$(stat -c %s "$2")" ] \
    || fail "$1: bytes after the stream"
}
# blocks LIST: one line per block: uncompressed size, header flags, filter.
blocks() { xz -lvv --robot "$1" | awk -F"\t" '$1 == "block" { print $8, $13, $16 }'; }

# Blocks: a package of 20 MiB gives two full blocks and the rest.
"$root/scripts/make-setup" --msi "$package" --out "$work/setup.exe" >/dev/null
payload "$work/setup.exe" "$work/payload.xz" "$package"
[ "$(blocks "$work/payload.xz")" = "$(stat -c %s "$package") cu --lzma2=dict=8MiB" ] \
  || { blocks "$work/payload.xz" >&2; fail "the small package is not one block with its sizes"; }
cp "$package" "$work/big.msi"
random_bytes $(( 16 * 1024 * 1024 )) | base64 -w 76 >>"$work/big.msi"
truncate -s 20M "$work/big.msi"
"$root/scripts/make-setup" --msi "$work/big.msi" --out "$work/big.exe" >/dev/null
payload "$work/big.exe" "$work/big.xz" "$work/big.msi"
expected="8388608 cu --lzma2=dict=8MiB
8388608 cu --lzma2=dict=8MiB
4194304 cu --lzma2=dict=8MiB"
[ "$(blocks "$work/big.xz")" = "$expected" ] || { blocks "$work/big.xz" >&2; fail "the 20 MiB package is not in 8 MiB blocks"; }

# One block, as --single-block asks.
"$root/scripts/make-setup" --msi "$work/big.msi" --single-block --out "$work/single.exe" >/dev/null
payload "$work/single.exe" "$work/single.xz" "$work/big.msi"
grep -Eq '^ +Blocks: +1$' "$work/single.xz.list" || fail "--single-block: not one block"
grep -q -- '--lzma2=dict=64MiB' "$work/single.xz.list" || fail "--single-block: not a 64 MiB dictionary"

# version_of PROGRAM: the file and product version of its version block,
# as numbers and as texts.
version_of() { wrestool -x --raw --type=16 "$1" | perl "$root/tests/tools/version-block.pl"; }
[ "$(version_of "$work/setup.exe")" = "2.4.0.1 2.4.0.1 2.4.0.1 2.4.0.1" ] || { echo "default version: $(version_of "$work/setup.exe")" >&2; exit 1; }
"$root/scripts/make-setup" --msi "$package" --version 2.4.1.7 --out "$work/versioned.exe" >/dev/null
[ "$(version_of "$work/versioned.exe")" = "2.4.1.7 2.4.1.7 2.4.1.7 2.4.1.7" ] || { echo "--version 2.4.1.7: $(version_of "$work/versioned.exe")" >&2; exit 1; }
"$root/scripts/make-setup" --launcher --version 65535.0.10.65534 --out "$work/BrackmoorVC.exe" >/dev/null
[ "$(version_of "$work/BrackmoorVC.exe")" = "65535.0.10.65534 65535.0.10.65534 65535.0.10.65534 65535.0.10.65534" ] \
  || { echo "launcher --version: $(version_of "$work/BrackmoorVC.exe")" >&2; exit 1; }

# A package that declares 3.1.2: its setups carry 3.1.2.0, without a word.
mkdir "$work/versioned"
cp "$root/tests/package/readme.txt" "$work/versioned/"
(cd "$work/versioned" && wixl -o versioned.msi "$root/tests/fixtures/versioned-package.wxs")
versioned=$work/versioned/versioned.msi
for arch in x64 x86; do
  "$root/scripts/make-setup" --msi="$versioned" --arch="$arch" --out="$work/v-$arch.exe" >/dev/null 2>"$work/v-$arch.err"
  [ "$(version_of "$work/v-$arch.exe")" = "3.1.2.0 3.1.2.0 3.1.2.0 3.1.2.0" ] \
    || fail "$arch, the package's version 3.1.2: $(version_of "$work/v-$arch.exe")"
  [ ! -s "$work/v-$arch.err" ] || { cat "$work/v-$arch.err" >&2; fail "$arch: a warning for the package's own version"; }
done
# A --version of another number is taken, with one warning line; one of
# fewer numbers is padded as the package's is (3.1.2 is the package's own,
# 3.1 is another). Each case: the --version, the version the programs
# carry, and the warning (empty: none).
for case in "3.1.2.7|3.1.2.7|--version 3.1.2.7 is not the package's ProductVersion 3.1.2; the programs carry 3.1.2.7" \
            "3.1.2|3.1.2.0|" \
            "3.1|3.1.0.0|--version 3.1 is not the package's ProductVersion 3.1.2; the programs carry 3.1.0.0"; do
  IFS='|' read -r given carried warning <<<"$case"
  "$root/scripts/make-setup" --msi "$versioned" --version "$given" --out "$work/v-$given.exe" >/dev/null 2>"$work/v-$given.err"
  [ "$(version_of "$work/v-$given.exe")" = "$carried $carried $carried $carried" ] \
    || fail "--version $given over the package's 3.1.2: $(version_of "$work/v-$given.exe")"
  if [ -z "$warning" ]; then
    [ ! -s "$work/v-$given.err" ] || { cat "$work/v-$given.err" >&2; fail "--version $given: a warning for the package's own version"; }
  else
    [ "$(cat "$work/v-$given.err")" = "make-setup: warning: $warning" ] \
      || { cat "$work/v-$given.err" >&2; fail "--version $given: not the one warning line"; }
  fi
done

# Byte for byte the same as the first, the version given before included,
# whatever the number of processors that compressed it.
"$root/scripts/make-setup" --msi "$package" --out "$work/again.exe" >/dev/null
cmp "$work/setup.exe" "$work/again.exe"
taskset -c 0 "$root/scripts/make-setup" --msi "$work/big.msi" --out "$work/big-again.exe" >/dev/null
cmp "$work/big.exe" "$work/big-again.exe" || fail "the blocks depend on the number of processors"

# Paths that are text of the build files' own languages (quotes, an
# #include, a CMake @VARIABLE@, back quotes) are carried as data: the
# package and the payload are embedded as they are.
odd="$work/a \"quoted\" #include \"evil.h\" @PROJECT_NAME@ \`id\` 'b' {c}"
mkdir -p "$odd"
cp "$versioned" "$odd/package.msi"
"$root/scripts/make-setup" --msi "$odd/package.msi" --out "$odd/setup.exe" >/dev/null
payload "$odd/setup.exe" "$work/odd.xz" "$odd/package.msi"
printf 'raw bytes' >"$odd/raw.bin"
"$root/scripts/make-setup" --payload "$odd/raw.bin" --kind zip --out "$odd/raw.exe" >/dev/null
wrestool -x --raw --type=10 --name=12 "$odd/raw.exe" | cmp - "$odd/raw.bin" || fail "--payload in $odd: not embedded as it is"

# Two runs at once take turns in build/make-setup: while another holds its
# lock (here the test), a run says that it waits and writes nothing, and
# once the lock is free it wraps its package.
mkfifo "$work/said"
exec {held}>"$root/build/make-setup/.lock"
flock "$held"
"$root/scripts/make-setup" --msi "$package" --out "$work/waited.exe" >/dev/null 2>"$work/said" {held}>&- &
waiter=$!
exec {said}<"$work/said"
read -r -t 300 -u "$said" line || line="(nothing)"
[ "$line" = "make-setup: waiting for another run of make-setup (it builds in $root/build/make-setup)" ] \
  || fail "a run beside another said: $line"
[ ! -e "$work/waited.exe" ] || fail "a run wrote its program while another held the lock"
exec {held}>&-
cat <&"$said" >"$work/said.rest"
wait "$waiter" || { cat "$work/said.rest" >&2; fail "the run that waited failed"; }
exec {said}<&-
payload "$work/waited.exe" "$work/waited.xz" "$package"

printf 'raw bytes' >"$work/raw.bin"
"$root/scripts/make-setup" --payload="$work/raw.bin" --kind=zip --arch x86 --out "$work/raw.exe" >/dev/null
wrestool -x --raw --type=10 --name=12 "$work/raw.exe" | cmp - "$work/raw.bin"
grep -aq 'zip' "$work/raw.exe"
if "$root/scripts/make-setup" --out "$work/none.exe" >/dev/null 2>&1; then
  echo "make-setup without a package should fail" >&2; exit 1
fi
echo "make-setup: ok"
