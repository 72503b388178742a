#!/usr/bin/env bash
# The unpacking window lays itself out for the display's DPI: under Wine at
# 144 DPI (LogPixels, 150 %) its client area and the text it draws are about
# 1.5 times those at 96 DPI. LogPixels holds for the whole prefix and is read
# when the wineserver starts, so the test runs in a prefix of its own (a copy
# of the template, or a new one) with a wineserver of its own, restarted for
# each DPI, and on an Xvfb of its own, where no other test's window covers
# the text it reads off the screen.
#   check-progress-dpi.sh TEMPLATE_PREFIX SETUP_SLOW_EXE MSGBOX_DRIVER_EXE
set -euo pipefail
template=$1 setup=$2 driver=$3
source "$(dirname "$0")/../../scripts/lib/wine-warm-up.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/progress-dpi.XXXXXX")
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid="" server_pid=""
stop_server() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$server_pid" ]; then wait "$server_pid" 2>/dev/null || true; fi
  server_pid=""
  wineserver -w >/dev/null 2>&1 || true
}
cleanup() {
  stop_server
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
display=""
read -r -t 20 display <"$work/display" || true
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
if [ -f "$template/system.reg" ]; then
  cp -a "$template" "$WINEPREFIX"
else
  echo "no template prefix at $template: making the prefix with wineboot"
  wineboot --init </dev/null >/dev/null 2>&1
  wineserver -w
fi
cp "$setup" "$work/setup-slow.exe"

# measure DPI: the window's rows at that DPI, in $work/rows-DPI.
measure() {
  local dpi=$1 pid
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
  stop_server
  wineserver -p </dev/null >/dev/null 2>&1 &
  server_pid=$!
  brackmoor_wine_warm_up
  wine "$work/setup-slow.exe" </dev/null >/dev/null 2>&1 &
  pid=$!
  if ! wine "$driver" --progress --image setup-slow.exe --timeout 30000 </dev/null | tr -d '\r' >"$work/rows-$dpi"; then
    echo "no unpacking window at $dpi DPI" >&2
    wait "$pid" || true
    return 1
  fi
  # The payload is of a kind setup refuses: the error report ends the run.
  wine "$driver" --image setup-slow.exe --timeout 60000 --press OK </dev/null >/dev/null
  wait "$pid" || true
  echo "at $dpi DPI:" $(grep -E '^(client|text_font_height|window)=' "$work/rows-$dpi")
}
measure 96
measure 144

row() { sed -n "s/^$1=//p" "$work/rows-$2"; }
# ratio NAME A B: fails unless B / A is within 1.5 +- 0.15.
ratio() {
  awk -v name="$1" -v a="$2" -v b="$3" 'BEGIN {
    if (a <= 0 || b <= 0) { printf "%s: not read (%s, %s)\n", name, a, b; exit 1 }
    r = b / a; printf "%s: %s at 96 DPI, %s at 144 DPI, %.2f times\n", name, a, b, r
    exit !(r >= 1.35 && r <= 1.65) }'
}
IFS=, read -r w96 h96 <<<"$(row client 96)"
IFS=, read -r w144 h144 <<<"$(row client 144)"
status=0
ratio "client width" "${w96:-0}" "${w144:-0}" || status=1
ratio "client height" "${h96:-0}" "${h144:-0}" || status=1
ratio "text height" "$(row text_font_height 96)" "$(row text_font_height 144)" || status=1
# At 96 DPI the layout is the one of 100 %.
[ "$(row client 96)" = "360,104" ] || { echo "client area at 96 DPI: $(row client 96), not 360,104"; status=1; }
exit $status
