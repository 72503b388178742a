#!/usr/bin/env bash
# The block size of packages, by measurement: the same package of about
# 300 MiB (the content of bench/setup-xzdec.sh) compressed in independent
# blocks of 8, 16 and 32 MiB (dictionary as large as a block, as make-setup
# writes them) and as one block; for each, the stream's size, the wall and
# CPU time and the private memory of `setup.exe --xzdec` under Wine on all
# processors and on the first 2 and 8 (start-timer --processors), and
# `xz -T0 -dc` of the same stream natively. Larger blocks compress a little
# better; a decoder thread needs about three blocks of memory, so fewer of
# them fit in setup's threading limit.
#
#   bench/setup-block-sizes.sh [SIZE_MIB]      (default 300)
source "$(dirname "$0")/payload-bench.sh"
sizes="8 16 32"

echo "preparing a ${size_mib} MiB package in blocks of $sizes MiB and as one block (minutes)..."
make_content $(( size_mib * 1024 * 1024 )) "$work/package.msi"
# One block takes one processor the longest: beside the others.
xz --format=xz --check=crc64 --lzma2=preset=9e,dict=64MiB --threads=1 -c "$work/package.msi" >"$work/single.xz" &
single_pid=$!
for b in $sizes; do
  mkdir -p "$work/b$b"
  xz --format=xz --check=crc64 --lzma2=preset=9e,dict=${b}MiB --block-size=${b}MiB --threads=0 -c "$work/package.msi" \
    2>/dev/null >"$work/b$b.xz"
  "$root/scripts/make-setup" --payload "$work/b$b.xz" --out "$work/b$b/setup.exe" >/dev/null
done
wait "$single_pid"

export BRACKMOOR_WINEPREFIX="$root/build/wine/bench-blocks"
source "$root/scripts/lib/wine-env.sh"
mkdir -p "$work/run"
"$root/scripts/wine-session" --fresh -- bash -s "$work" "$root/build/x64/bin/msgbox-driver.exe" \
  "$root/bench/measure.sh" "$root/build/x64/bin/start-timer.exe" "$sizes" >"$work/results.txt" <<'SESSION'
work=$1 sizes=$5
source "$3"
cd "$work/run"
measure_runs_begin "$2"
# Each measurement three times, side by side with xz; the fastest counts.
for i in 1 2 3; do
  for b in $sizes; do
    MEASURE_REMOVE=setup.msi measure_wine "b$b" "$work/b$b/setup.exe" --xzdec
    cmp -s setup.msi "$work/package.msi" && echo "b${b}_identical yes" || echo "b${b}_identical no"
    measure_native "b${b}_xz" sh -c "xz -T0 -dc '$work/b$b.xz' 2>/dev/null > '$work/run/xz.out'"
  done
done
for b in $sizes; do
  exe=$(winepath -w "$work/b$b/setup.exe" 2>/dev/null)
  for p in 2 8; do
    used=$(( p < $(nproc) ? p : $(nproc) ))
    MEASURE_REMOVE=setup.msi MEASURE_IMAGE=setup.exe measure_wine "b${b}_p$p" "$4" --processors "$used" 1 "$exe" --xzdec
  done
done
rm -f setup.msi xz.out
measure_runs_end "$2"
SESSION

keep_fastest baseline
for b in $sizes; do keep_fastest "b$b" "b${b}_xz"; done
single=$(stat -c %s "$work/single.xz")
printf '\nPackage %s MiB; one block (64 MiB dictionary) %s bytes\n' "$size_mib" "$single"
printf '%s processors here (load average %s before the runs, %s after)\n' \
  "$(nproc)" "$(field load_before 2)" "$(field load_after 2)"
printf 'setup wall times less one bare program start; private memory in MiB\n\n'
printf '%-7s %11s %7s | %8s %7s %8s | %8s %8s | %8s %8s | %9s\n' "blocks" "bytes" "+ %" "all s" "CPU s" "private" \
  "2 proc s" "private" "8 proc s" "private" "xz -T0 s"
for b in $sizes; do
  bytes=$(stat -c %s "$work/b$b.xz")
  printf '%-7s %11s %7s | %8s %7s %8s | %8s %8s | %8s %8s | %9s\n' "$b MiB" "$bytes" \
    "$(echo "scale=1; ($bytes - $single) * 100 / $single" | bc)" \
    "$(net "$(field "b$b" 2)")" "$(field "b$b" 3)" "$(mib "$(field "b$b" 5)")" \
    "$(net "$(field "b${b}_p2" 2)")" "$(mib "$(field "b${b}_p2" 5)")" \
    "$(net "$(field "b${b}_p8" 2)")" "$(mib "$(field "b${b}_p8" 5)")" "$(field "b${b}_xz" 2)"
done
printf 'outputs identical to the package:'
for b in $sizes; do printf ' %s MiB %s' "$b" "$(field "b${b}_identical" 2)"; done
printf '\n'
rm -rf "$BRACKMOOR_WINEPREFIX"
