# Sourced by the benchmarks: measure_native and measure_wine print
#   LABEL WALL_SECONDS CPU_SECONDS PEAK_KIB [PRIVATE_KIB]
# `work` must name a scratch directory.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/wine-warm-up.sh"
ticks=$(getconf CLK_TCK)
# GNU time for native commands: elapsed s, user+system s, peak resident KiB.
measure_native() {  # LABEL COMMAND...
  local label=$1; shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >/dev/null 2>&1
  read -r elapsed user system peak <"$work/time.txt"
  printf '%s %s %s %s\n' "$label" "$elapsed" "$(echo "$user + $system" | bc)" "$peak"
}
# A program under Wine runs in a Unix process of its own that Wine detaches
# from the shell, so GNU time cannot see it: its CPU time and peak memory
# are read from /proc every 5 ms while it runs (VmHWM is the high-water
# mark, so the peak is exact; CPU time may miss the last 5 ms). The wall
# time is that of the whole `wine` command, Wine's own start included, from
# a run of its own before the sampled one: the sampling forks several
# processes every 5 ms, which take processor time from a program that keeps
# every processor busy. MEASURE_IMAGE names the program to watch when
# PROGRAM only starts it; MEASURE_REMOVE names files (its outputs) removed
# before each of the two runs.
measure_wine() {  # LABEL PROGRAM ARGUMENTS...
  local label=$1 program=$2; shift 2
  local name; name=${MEASURE_IMAGE:-$(basename "$program")}
  local start end wall pid="" hwm=0 anon=0 now cpu=0 status stat before candidate
  # shellcheck disable=SC2086
  [ -z "${MEASURE_REMOVE:-}" ] || rm -f $MEASURE_REMOVE
  start=$(date +%s.%N)
  wine "$program" "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  wall=$(echo "$end - $start" | bc)
  # shellcheck disable=SC2086
  [ -z "${MEASURE_REMOVE:-}" ] || rm -f $MEASURE_REMOVE
  # Processes of that name from earlier runs (zombies among them) are not
  # this one, nor those of other Wine prefixes (other work on the machine).
  find_pids() {
    local p
    for p in $(if [ -n "${MEASURE_IMAGE:-}" ]; then pgrep -x "${name:0:15}"; else pgrep -f "\\\\$name"; fi); do
      tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
    done
  }
  before=" $(find_pids | tr '\n' ' ') "
  wine "$program" "$@" >/dev/null 2>&1 &
  local launcher=$!
  for _ in $(seq 1 1000); do
    for candidate in $(find_pids); do
      [[ $before == *" $candidate "* ]] && continue
      grep -q '^VmHWM:' "/proc/$candidate/status" 2>/dev/null && { pid=$candidate; break; }
    done
    [ -n "$pid" ] && break
    sleep 0.005
  done
  # Until it ends; an ended process may stay a zombie, without its memory lines.
  while [ -n "$pid" ] && status=$(cat "/proc/$pid/status" 2>/dev/null) && stat=$(cat "/proc/$pid/stat" 2>/dev/null); do
    grep -q '^VmHWM:' <<<"$status" || break
    hwm=$(awk '/^VmHWM:/ { print $2 }' <<<"$status")
    now=$(awk '/^RssAnon:/ { print $2 }' <<<"$status")
    (( now > anon )) && anon=$now
    cpu=$(awk -v s="${stat##*) }" 'BEGIN { split(s, f, " "); print f[12] + f[13] }')
    sleep 0.005
  done
  wait "$launcher" || true
  printf '%s %.2f %.2f %s %s\n' "$label" "$wall" "$(echo "scale=2; $cpu / $ticks" | bc)" "${hwm:-0}" "$anon"
}
# What any Windows program costs under Wine, as the row "baseline": one that
# only waits half a second (DRIVER, msgbox-driver, waiting for a process
# that is not there).
measure_baseline() {  # DRIVER
  measure_wine baseline "$1" --pid 4294967295 --timeout 500
}
# Around a session's runs: Wine's services started first; other work on the
# machine shares the processors, so its load goes beside the figures (rows
# load_before, load_after); a baseline before and after the runs, of which
# the faster counts (the system may still be writing earlier outputs to disk).
measure_runs_begin() {  # DRIVER
  brackmoor_wine_warm_up
  echo "load_before $(cut -d' ' -f1 /proc/loadavg)"
  measure_baseline "$1"
}
measure_runs_end() {  # DRIVER
  echo "load_after $(cut -d' ' -f1 /proc/loadavg)"
  measure_baseline "$1"
}
