#!/usr/bin/env bash
# Benchmark of setup's BSDIFF40 applier against Debian's bspatch: a pair of
# about 20 MB (libraries, with scattered changes), patched by bspatch, by
# the native build (optimised, no sanitizers) and by the Windows build under
# Wine; wall time and peak memory side by side, with the ratios.
#
#   bench/bspatch.sh [SIZE_MB]      (default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-20}
work=$(mktemp -d /tmp/brackmoor-bench-patch.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$root/scripts/install-prereqs"
cmake --preset native-release >/dev/null && cmake --build --preset native-release --target apply-patch >/dev/null
cmake --preset x64 >/dev/null && cmake --build --preset x64 --target apply-patch >/dev/null

echo "preparing a ${size_mb} MB pair..."
find /usr/lib/x86_64-linux-gnu /usr/x86_64-w64-mingw32/lib -name '*.so*' -o -name '*.a' 2>/dev/null | sort \
  | xargs cat 2>/dev/null | head -c $(( size_mb * 1000 * 1000 )) >"$work/old" || true
# Scattered changes: every 10 kB a few changed bytes, every 40 kB an
# inserted and a deleted run, as between two builds of a program.
size=$(stat -c %s "$work/old")
{
  position=0 n=0
  while (( position < size )); do
    chunk=$(( size - position < 10000 ? size - position : 10000 ))
    dd if="$work/old" bs=64k iflag=skip_bytes,count_bytes skip=$position count=$(( chunk - 16 > 0 ? chunk - 16 : chunk )) status=none
    printf 'changed %08d' "$n"
    (( n % 4 == 0 )) && head -c 300 /dev/zero | tr '\0' 'x'
    position=$(( position + chunk + (n % 4 == 1 ? 200 : 0) ))
    n=$(( n + 1 ))
  done
} >"$work/new"
bsdiff "$work/old" "$work/new" "$work/patch"
printf 'old %s bytes, new %s bytes, patch %s bytes\n' "$size" "$(stat -c %s "$work/new")" "$(stat -c %s "$work/patch")"

export BRACKMOOR_WINEPREFIX="$root/build/wine/bench"
"$root/scripts/wine-session" --fresh -- bash -s "$work" "$root" >"$work/results.txt" <<'SESSION'
work=$1 root=$2
source "$root/bench/measure.sh"
cd "$work"
brackmoor_wine_warm_up
for i in 1 2; do   # the second round counts (warm file cache)
  measure_native bspatch bspatch old out.reference patch
  measure_native native "$root/build/native-release/bin/apply-patch" old out.native patch
  measure_wine windows "$root/build/x64/bin/apply-patch.exe" old out.windows patch
done
for k in native windows; do cmp -s "out.$k" new && echo "identical_$k yes" || echo "identical_$k no"; done
measure_baseline "$root/build/x64/bin/msgbox-driver.exe"
SESSION

field() { awk -v k="$1" -v n="$2" '$1 == k { v = $n } END { print v }' "$work/results.txt"; }
ratio() { echo "scale=3; $1 / $2" | bc; }
mib() { echo "scale=1; $1 / 1024" | bc; }
printf '\n%-32s %8s %10s\n' "" "wall s" "peak MiB"
printf '%-32s %8s %10s\n' "bspatch (Debian, native)" "$(field bspatch 2)" "$(mib "$(field bspatch 4)")"
printf '%-32s %8s %10s\n' "apply-patch (native)" "$(field native 2)" "$(mib "$(field native 4)")"
printf '%-32s %8s %10s\n' "ratio native / bspatch" "$(ratio "$(field native 2)" "$(field bspatch 2)")" \
  "$(( $(field native 4) - $(field bspatch 4) )) KiB more"
printf '%-32s %8s %10s\n' "apply-patch.exe (Wine)" "$(field windows 2)" "$(mib "$(field windows 4)")"
printf '%-32s %8s %10s\n' "Wine baseline (idle program)" "$(field baseline 2)" "$(mib "$(field baseline 4)")"
printf 'outputs identical to the new file: native %s, Windows %s\n' "$(field identical_native 2)" "$(field identical_windows 2)"
rm -rf "$BRACKMOOR_WINEPREFIX"
