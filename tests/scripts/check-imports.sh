#!/usr/bin/env bash
# Checks that a Windows program imports only DLLs of the system itself:
# the runtimes are linked in, so the program is one file.
#   check-imports.sh OBJDUMP PROGRAM
set -euo pipefail
objdump=$1 program=$2
allowed='^(kernel32|user32|gdi32|shell32|advapi32|ole32|oleaut32|psapi|version|comctl32|msvcrt|ntdll)\.dll$'
dlls=$("$objdump" -p "$program" | awk '/DLL Name:/ { print tolower($3) }')
[ -n "$dlls" ] || { echo "no imports found in $program" >&2; exit 1; }
bad=$(printf '%s\n' "$dlls" | grep -v -E "$allowed" || true)
echo "$program imports:" $dlls
if [ -n "$bad" ]; then
  echo "not system DLLs:" $bad >&2
  exit 1
fi
