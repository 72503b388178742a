#!/usr/bin/env bash
# Benchmark of the launcher's start: BrackmoorVC.exe with the stand-in
# runtime beside it (supervisor, runtime host, in-process VM, main), against
# the stand-in java.exe started directly, and a bare process start, all
# under Wine and timed from inside it (start-timer.exe, mean of RUNS).
#
#   bench/launcher-start.sh [RUNS]      (default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
"$root/scripts/install-prereqs"
cmake --preset x64 >/dev/null
cmake --build --preset x64 --target launcher launcher-java-17-21 stand-in-jvm stand-in-java start-timer show-box \
  >/dev/null

export BRACKMOOR_WINEPREFIX="$root/build/wine/bench"
"$root/scripts/wine-session" --fresh -- bash -s "$root" "$runs" <<'SESSION'
root=$1 runs=$2
bin="$root/build/x64/bin"
app=$(mktemp -d /tmp/brackmoor-bench-launcher.XXXXXX)
mkdir -p "$app/jre/bin/client"
cp "$bin/BrackmoorVC.exe" "$app/"
cp "$root/build/x64/stand-in-runtime/jvm.dll" "$app/jre/bin/client/"
cp "$root/build/x64/stand-in-runtime/java.exe" "$app/"
win() { winepath -w "$1" 2>/dev/null; }
timer="$bin/start-timer.exe"
source "$root/scripts/lib/wine-warm-up.sh"
brackmoor_wine_warm_up
export LOCALAPPDATA='C:\users\Public'
unset JAVA_HOME JRE_HOME JDK_HOME JVM_LOG BRACKMOOR_LAUNCHER_TRACE
run() { wine "$timer" "$runs" "$@" 2>/dev/null | tr -d '\r'; }
launcher=$(run "$(win "$app/BrackmoorVC.exe")")
java=$(run "$(win "$app/java.exe")")
bare=$(run "$(win "$bin/show-box.exe")")
# 20 lines as an administrator writes them: comments, blanks, options.
{
  printf '# Brackmoor VC: JVM options for this installation\r\n\r\n'
  printf '%s\r\n' -Xmx2g -Xss2m -XX:+UseG1GC -XX:MaxGCPauseMillis=200 '# properties' -Dfile.encoding=UTF-8 \
    -Dsun.java2d.d3d=false '-Dbrackmoor.motd=Good morning, "Brackmoor" users' -Duser.language=en -Duser.country=GB \
    '  -Dbrackmoor.cache=C:\Brackmoor Cache\  ' '' '# diagnostics' -XX:+HeapDumpOnOutOfMemoryError -verbose:gc -ea \
    -Dbrackmoor.trace=false -XX:ErrorFile=error.log
} >"$app/BrackmoorVC.vmoptions"
with_options=$(run "$(win "$app/BrackmoorVC.exe")")
rm "$app/BrackmoorVC.vmoptions"
traced=$(BRACKMOOR_LAUNCHER_TRACE="$(win "$app")\trace.log" run "$(win "$app/BrackmoorVC.exe")")
# A launcher built for Java 17 to 21 reads the runtime's release file first.
cp "$bin/BrackmoorVC-java-17-21.exe" "$app/"
printf 'IMPLEMENTOR="Brackmoor VC"\nJAVA_VERSION="17.0.9"\n' >"$app/jre/release"
versioned=$(run "$(win "$app/BrackmoorVC-java-17-21.exe")")
trace_lines=$(( $(wc -l <"$app/trace.log") / runs ))
value() { sed -n "s/.*$2=\([0-9.]*\).*/\1/p" <<<"$1"; }
l=$(value "$launcher" mean_ms) j=$(value "$java" mean_ms) b=$(value "$bare" mean_ms)
printf '\n%-46s %10s %10s\n' "(mean of $runs runs under Wine)" "mean ms" "fastest ms"
printf '%-46s %10s %10s\n' "BrackmoorVC.exe, runtime beside it, to main" "$l" "$(value "$launcher" min_ms)"
printf '%-46s %10s %10s\n' "  ... with a 20-line BrackmoorVC.vmoptions" "$(value "$with_options" mean_ms)" \
  "$(value "$with_options" min_ms)"
printf '%-46s %10s %10s\n' "  ... with the trace on ($trace_lines lines a run)" "$(value "$traced" mean_ms)" \
  "$(value "$traced" min_ms)"
printf '%-46s %10s %10s\n' "  ... built for Java 17 to 21, release read" "$(value "$versioned" mean_ms)" \
  "$(value "$versioned" min_ms)"
printf '%-46s %10s %10s\n' "stand-in java.exe started directly" "$j" "$(value "$java" min_ms)"
printf '%-46s %10s %10s\n' "bare start, a program with user32 (as launcher)" "$b" "$(value "$bare" min_ms)"
extra=$(echo "$l - $j" | bc)
printf 'launcher extra time: %s ms = %s bare starts of a user32 program (target at most 2.5),\n' "$extra" \
  "$(echo "scale=2; $extra / $b" | bc)"
printf '                     = %s starts of the console java.exe stand-in\n' "$(echo "scale=2; $extra / $j" | bc)"
printf 'options file: %+.1f ms, trace: %+.1f ms, version bounds: %+.1f ms against the launcher without any\n' \
  "$(echo "$(value "$with_options" mean_ms) - $l" | bc)" "$(echo "$(value "$traced" mean_ms) - $l" | bc)" \
  "$(echo "$(value "$versioned" mean_ms) - $l" | bc)"
rm -rf "$app"
SESSION
rm -rf "$BRACKMOOR_WINEPREFIX"
