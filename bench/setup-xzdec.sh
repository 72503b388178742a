#!/usr/bin/env bash
# Benchmark of setup's payload decoding against xz itself, side by side:
# wall time, CPU time and peak memory of `setup.exe --xzdec` under Wine and
# of `xz -dc` writing the same file natively, for a package of about
# 100 MiB of realistic, partly compressible content; then the peak memory
# for a 1 GiB package against a small one (the package is streamed); then
# the size of setup.exe without a payload.
#
#   bench/setup-xzdec.sh [SIZE_MIB]      (default 100)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${1:-100}
work=$(mktemp -d /tmp/brackmoor-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$root/scripts/install-prereqs"
cmake --preset x64 >/dev/null && cmake --build --preset x64 --target setup msgbox-driver >/dev/null
cmake --preset x86 >/dev/null && cmake --build --preset x86 --target setup >/dev/null

# Realistic content: a third libraries (machine code and symbol tables), a
# third text, a third incompressible bytes (already compressed media).
make_content() {  # BYTES OUT
  local bytes=$1 out=$2 third=$(( $1 / 3 ))
  {
    find /usr/x86_64-w64-mingw32/lib /usr/lib/x86_64-linux-gnu -name '*.a' -type f 2>/dev/null | sort \
      | xargs cat 2>/dev/null | head -c "$third" || true
    find /usr/share/doc /usr/share/common-licenses -type f 2>/dev/null | sort | xargs cat 2>/dev/null \
      | { zcat -f 2>/dev/null || true; } | head -c "$third" || true
    head -c "$third" /dev/zero | openssl enc -aes-128-ctr -nosalt -K 0123456789abcdef0123456789abcdef \
      -iv 00000000000000000000000000000000 2>/dev/null || true
  } | head -c "$bytes" >"$out"
}

export BRACKMOOR_WINEPREFIX="$root/build/wine/bench"
source "$root/scripts/wine-env"

echo "preparing a ${size_mib} MiB package..."
make_content $(( size_mib * 1024 * 1024 )) "$work/package.msi"
"$root/scripts/make-setup" --msi "$work/package.msi" --out "$work/setup.exe" >/dev/null
wrestool -x --raw --type=10 --name=12 "$work/setup.exe" >"$work/package.msi.xz"

echo "preparing 1 MiB, 128 MiB and 1 GiB packages (highly compressible, 64 MiB dictionary)..."
compress() { xz --format=xz --check=crc64 --lzma2=preset=1,dict=64MiB --threads=1 -c "$1" >"$2"; }
make_content $(( 1024 * 1024 )) "$work/small.msi"
compress "$work/small.msi" "$work/small.xz"
"$root/scripts/make-setup" --payload "$work/small.xz" --out "$work/small-setup.exe" >/dev/null
# 128 MiB and 1 GiB out of 1 MiB repeated: small compressed inputs, so what
# is measured is the decoder and the output side, which must not grow with
# the package once the 64 MiB dictionary is filled.
for _ in $(seq 1 128); do head -c $(( 1024 * 1024 )) "$work/package.msi"; done >"$work/mid.msi"
compress "$work/mid.msi" "$work/mid.xz"
"$root/scripts/make-setup" --payload "$work/mid.xz" --out "$work/mid-setup.exe" >/dev/null
for _ in $(seq 1 1024); do head -c $(( 1024 * 1024 )) "$work/package.msi"; done >"$work/big.msi"
compress "$work/big.msi" "$work/big.xz"
rm -f "$work/big.msi"
"$root/scripts/make-setup" --payload "$work/big.xz" --out "$work/big-setup.exe" >/dev/null

mkdir -p "$work/run"
"$root/scripts/wine-session" --fresh -- bash -s "$work" "$root/build/x64/bin/msgbox-driver.exe" \
  "$root/bench/measure.sh" >"$work/results.txt" <<'SESSION'
work=$1
source "$3"
cd "$work/run"
wine cmd /c exit >/dev/null 2>&1
# Each measurement twice; the second (warm file cache) counts.
for i in 1 2; do
  rm -f setup.msi; measure_wine setup "$work/setup.exe" --xzdec
  measure_native xz sh -c "xz -dc '$work/package.msi.xz' > '$work/run/xz.out'"
done
# The same sampling for xz's private (anonymous) memory.
xz -dc "$work/package.msi.xz" >"$work/run/xz.out" &
xpid=$!; xanon=0
while status=$(cat "/proc/$xpid/status" 2>/dev/null) && grep -q '^VmHWM:' <<<"$status"; do
  now=$(awk '/^RssAnon:/ { print $2 }' <<<"$status"); (( now > xanon )) && xanon=$now; sleep 0.005
done
wait "$xpid"
echo "xz_anon $xanon"
cmp setup.msi "$work/package.msi" && echo "identical yes" || echo "identical no"
rm -f setup.msi xz.out
# What any Windows program costs under Wine: one that only waits half a second.
measure_wine baseline "$2" --pid 4294967295 --timeout 500
rm -f small-setup.msi; measure_wine small "$work/small-setup.exe" --xzdec
rm -f mid-setup.msi; measure_wine mid "$work/mid-setup.exe" --xzdec
rm -f big-setup.msi; measure_wine big "$work/big-setup.exe" --xzdec
cmp -s big-setup.msi <(xz -dc "$work/big.xz") && echo "big_identical yes" || echo "big_identical no"
rm -f big-setup.msi mid-setup.msi small-setup.msi
SESSION

field() { awk -v k="$1" -v n="$2" '$1 == k { v = $n } END { print v }' "$work/results.txt"; }
ratio() { echo "scale=3; $1 / $2" | bc; }
mib() { echo "scale=1; $1 / 1024" | bc; }
printf '\nPayload: %s MiB package, %s bytes compressed\n\n' "$size_mib" "$(stat -c %s "$work/package.msi.xz")"
printf '%-30s %8s %8s %10s %12s\n' "" "wall s" "CPU s" "peak MiB" "private MiB"
printf '%-30s %8s %8s %10s %12s\n' "setup.exe --xzdec (Wine)" "$(field setup 2)" "$(field setup 3)" "$(mib "$(field setup 4)")" "$(mib "$(field setup 5)")"
printf '%-30s %8s %8s %10s %12s\n' "xz -dc (native)" "$(field xz 2)" "$(field xz 3)" "$(mib "$(field xz 4)")" "$(mib "$(field xz_anon 2)")"
printf '%-30s %8s %8s\n' "ratio setup / xz" "$(ratio "$(field setup 2)" "$(field xz 2)")" "$(ratio "$(field setup 3)" "$(field xz 3)")"
printf '%-30s %8s %8s %10s %12s\n' "Wine baseline (idle program)" "$(field baseline 2)" "$(field baseline 3)" "$(mib "$(field baseline 4)")" "$(mib "$(field baseline 5)")"
printf '%-30s %8s %8s\n' "ratio (setup - baseline) / xz" "$(ratio "$(echo "$(field setup 2) - $(field baseline 2) + 0.5" | bc)" "$(field xz 2)")" "$(ratio "$(echo "$(field setup 3) - $(field baseline 3)" | bc)" "$(field xz 3)")"
printf 'output identical to the package: %s\n' "$(field identical 2)"
budget=$(( $(field xz 4) + $(field baseline 4) + 16 * 1024 ))
printf 'peak budget (xz + Wine baseline + 16 MiB): %s MiB; setup: %s MiB peak, %s MiB private\n' "$(mib $budget)" "$(mib "$(field setup 4)")" "$(mib "$(field setup 5)")"
printf '(setup reads its payload in place from its own mapped image: those pages count in its peak\n resident size, clean and file-backed, but not in its private memory.)\n\n'
printf '%-30s %10s %12s\n' "streaming" "peak MiB" "private MiB"
for k in small mid big; do
  case $k in small) what="1 MiB package" ;; mid) what="128 MiB package" ;; big) what="1 GiB package" ;; esac
  printf '%-30s %10s %12s\n' "$what" "$(mib "$(field $k 4)")" "$(mib "$(field $k 5)")"
done
printf '1 GiB output identical: %s\n' "$(field big_identical 2)"
printf '\n%-28s %12s\n' "setup.exe without payload" "bytes"
for arch in x64 x86; do
  printf '%-28s %12s  (%s KiB)\n' "  $arch" "$(stat -c %s "$root/build/$arch/bin/setup.exe")" \
    "$(( $(stat -c %s "$root/build/$arch/bin/setup.exe") / 1024 ))"
done
rm -rf "$BRACKMOOR_WINEPREFIX"
