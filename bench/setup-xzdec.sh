#!/usr/bin/env bash
# Benchmark of setup's payload decoding against xz itself, side by side:
# wall time, CPU time and peak memory of `setup.exe --xzdec` under Wine and
# of xz writing the same file natively, for a package of about 300 MiB of
# realistic, partly compressible content, wrapped both ways make-setup
# writes it: in blocks (decoded on every processor; against `xz -T0 -dc`
# of the same stream and `xz -dc` of the one-block stream) and as one block
# (--single-block; against `xz -dc`). Then setup's time and private memory
# on 2, 8 and 16 processors, the peak memory for a 1 GiB package against a
# small one (the package is streamed), and the size of setup.exe without a
# payload.
#
#   bench/setup-xzdec.sh [SIZE_MIB]      (default 300)
source "$(dirname "$0")/payload-bench.sh"
cmake --preset x86 >/dev/null && cmake --build --preset x86 --target setup >/dev/null

# setup's limit for the decoder's threads: a quarter of physical memory, at most 512 MiB (in KiB).
threading_limit=$(awk '/^MemTotal:/ { l = int($2 / 4); print (l < 524288 ? l : 524288) }' /proc/meminfo)

export BRACKMOOR_WINEPREFIX="$root/build/wine/bench"
source "$root/scripts/lib/wine-env.sh"

echo "preparing a ${size_mib} MiB package, in blocks and as one block (the one block takes minutes)..."
make_content $(( size_mib * 1024 * 1024 )) "$work/package.msi"
mkdir -p "$work/blocks" "$work/single"
# The content is no Windows Installer database, which make-setup --msi
# refuses: compressed here the way make-setup compresses a package (its
# layout is pinned by tests/scripts/check-make-setup.sh), then embedded as it is.
xz --format=xz --check=crc64 --lzma2=preset=9e,dict=8MiB --block-size=8MiB --threads=0 -c "$work/package.msi" \
  >"$work/blocks.xz"
"$root/scripts/make-setup" --payload "$work/blocks.xz" --out "$work/blocks/setup.exe" >/dev/null
xz --format=xz --check=crc64 --lzma2=preset=9e,dict=64MiB --threads=1 -c "$work/package.msi" >"$work/package.msi.xz"
"$root/scripts/make-setup" --payload "$work/package.msi.xz" --out "$work/single/setup.exe" >/dev/null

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
  "$root/bench/measure.sh" "$root/build/x64/bin/start-timer.exe" >"$work/results.txt" <<'SESSION'
work=$1
source "$3"
cd "$work/run"
measure_runs_begin "$2"
# Each measurement three times, side by side with xz; the fastest counts.
for i in 1 2 3; do
  MEASURE_REMOVE=setup.msi measure_wine setup "$work/single/setup.exe" --xzdec
  measure_native xz sh -c "xz -dc '$work/package.msi.xz' > '$work/run/xz.out'"
  MEASURE_REMOVE=setup.msi measure_wine blocks "$work/blocks/setup.exe" --xzdec
  measure_native xz_t0 sh -c "xz -T0 -dc '$work/blocks.xz' > '$work/run/xz.out'"
done
cmp -s setup.msi "$work/package.msi" && echo "blocks_identical yes" || echo "blocks_identical no"
# The same sampling for xz's private (anonymous) memory.
xz_anon() {  # LABEL XZ-ARGUMENTS...
  local label=$1; shift
  xz "$@" >"$work/run/xz.out" &
  local xpid=$! xanon=0 now status
  while status=$(cat "/proc/$xpid/status" 2>/dev/null) && grep -q '^VmHWM:' <<<"$status"; do
    now=$(awk '/^RssAnon:/ { print $2 }' <<<"$status"); (( now > xanon )) && xanon=$now; sleep 0.005
  done
  wait "$xpid"
  echo "$label $xanon"
}
xz_anon xz_anon -dc "$work/package.msi.xz"
xz_anon xz_t0_anon -T0 -dc "$work/blocks.xz"
MEASURE_REMOVE=setup.msi measure_wine setup "$work/single/setup.exe" --xzdec
cmp -s setup.msi "$work/package.msi" && echo "identical yes" || echo "identical no"
rm -f setup.msi xz.out
# Setup allowed on the first P processors only (its affinity; the decoder
# takes one thread per processor it may use). A machine with fewer
# processors gives all it has.
blocks_setup=$(winepath -w "$work/blocks/setup.exe" 2>/dev/null)
for p in 2 8 16; do
  used=$(( p < $(nproc) ? p : $(nproc) ))
  echo "processors_$p $used"
  MEASURE_REMOVE=setup.msi MEASURE_IMAGE=setup.exe measure_wine "blocks_$p" "$4" --processors "$used" 1 "$blocks_setup" --xzdec
done
rm -f setup.msi
measure_runs_end "$2"
MEASURE_REMOVE=small-setup.msi measure_wine small "$work/small-setup.exe" --xzdec
MEASURE_REMOVE=mid-setup.msi measure_wine mid "$work/mid-setup.exe" --xzdec
MEASURE_REMOVE=big-setup.msi measure_wine big "$work/big-setup.exe" --xzdec
cmp -s big-setup.msi <(xz -dc "$work/big.xz") && echo "big_identical yes" || echo "big_identical no"
rm -f big-setup.msi mid-setup.msi small-setup.msi
SESSION

keep_fastest baseline setup xz blocks xz_t0
ratio() { echo "scale=3; $1 / $2" | bc; }
single_bytes=$(stat -c %s "$work/package.msi.xz") blocks_bytes=$(stat -c %s "$work/blocks.xz")
printf '\nPayload: %s MiB package; one block (64 MiB dictionary) %s bytes; 8 MiB blocks %s bytes (%s %%)\n' \
  "$size_mib" "$single_bytes" "$blocks_bytes" "+$(echo "scale=1; ($blocks_bytes - $single_bytes) * 100 / $single_bytes" | bc)"
printf '%s processors here (load average %s before the runs, %s after); threading memory limit %s MiB\n\n' \
  "$(nproc)" "$(field load_before 2)" "$(field load_after 2)" "$(( threading_limit / 1024 ))"
printf '%-34s %8s %8s %10s %12s\n' "" "wall s" "CPU s" "peak MiB" "private MiB"
row() { printf '%-34s %8s %8s %10s %12s\n' "$1" "$(field "$2" 2)" "$(field "$2" 3)" "$(mib "$(field "$2" 4)")" "$(mib "$3")"; }
row "setup.exe --xzdec, one block" setup "$(field setup 5)"
row "xz -dc, one block (native)" xz "$(field xz_anon 2)"
row "setup.exe --xzdec, blocks" blocks "$(field blocks 5)"
row "xz -T0 -dc, blocks (native)" xz_t0 "$(field xz_t0_anon 2)"
row "Wine baseline (idle program)" baseline "$(field baseline 5)"
printf '\nratios of wall time, setup less one program start:\n'
printf '  %-54s %6s\n' "one block / xz -dc one block (1.00 or less)" "$(ratio "$(net "$(field setup 2)")" "$(field xz 2)")"
printf '  %-54s %6s\n' "blocks / xz -dc one block (0.25 or less on 8+ cores)" "$(ratio "$(net "$(field blocks 2)")" "$(field xz 2)")"
printf '  %-54s %6s\n' "blocks / xz -T0 -dc blocks (1.10 or less)" "$(ratio "$(net "$(field blocks 2)")" "$(field xz_t0 2)")"
printf 'output identical to the package: one block %s, blocks %s\n' "$(field identical 2)" "$(field blocks_identical 2)"
budget=$(( $(field xz 4) + $(field baseline 4) + 16 * 1024 ))
printf 'peak budget, one block (xz + Wine baseline + 16 MiB): %s MiB; setup: %s MiB peak, %s MiB private\n' "$(mib $budget)" "$(mib "$(field setup 4)")" "$(mib "$(field setup 5)")"
printf '\nblocks on P processors (started by start-timer.exe with the affinity)\n'
printf '%-12s %10s %8s %8s %12s %14s %22s\n' "processors" "used here" "wall s" "CPU s" "private MiB" "limit+64 MiB" "ratio to xz -dc 1 block"
for p in 2 8 16; do
  printf '%-12s %10s %8s %8s %12s %14s %22s\n' "$p" "$(field processors_$p 2)" "$(field blocks_$p 2)" "$(field blocks_$p 3)" \
    "$(mib "$(field blocks_$p 5)")" "$(( threading_limit / 1024 + 64 ))" "$(ratio "$(net "$(field blocks_$p 2)")" "$(field xz 2)")"
done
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
