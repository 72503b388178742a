#!/usr/bin/env bash
# A Windows program that scripts/wine-run starts runs with the address space
# not randomised, even when the shell that asked had it randomised: its
# heap then cannot cover the page of the shared user data, and Wine cannot
# fail the start for that (scripts/lib/wine-layout.sh). The program is Wine's
# cmd waiting at a pause; its Linux process is looked at while it waits.
#   check-wine-layout.sh SOURCE_DIR
set -euo pipefail
root=$1
marker=wine-layout-check-$$
fifo=$(mktemp -u)
mkfifo "$fifo"
trap 'exec 3>&-; rm -f "$fifo"' EXIT

# Randomised as a user's shell is (setarch without -R clears the flag).
setarch "$(uname -m)" "$root/scripts/wine-run" cmd /c "pause & rem $marker" <"$fifo" >/dev/null 2>&1 &
started=$!
exec 3>"$fifo"  # the pause waits for this end to close

# The Wine process is the one whose command line is the Windows one.
program=""
for _ in $(seq 1 300); do
  for pid in $(pgrep -f "rem $marker" || true); do
    line=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null || true)
    [[ "$line" == *'\cmd.exe '* ]] && program=$pid
  done
  [ -n "$program" ] && break
  sleep 0.1
done
[ -n "$program" ] || { echo "FAIL: cmd did not start under Wine"; exit 1; }
personality=$(cat "/proc/$program/personality")
exec 3>&-
wait "$started" || true
echo "personality of the Wine process: $personality"
(( 0x$personality & 0x0040000 )) || { echo "FAIL: the address space is randomised (ADDR_NO_RANDOMIZE not set)"; exit 1; }
