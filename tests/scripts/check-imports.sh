#!/usr/bin/env bash
# Checks that a Windows program imports only DLLs of the system itself:
# the runtimes are linked in, so the program is one file.
#   check-imports.sh OBJDUMP PROGRAM [known]
# With "known" (setup.exe, which runs from a download folder) only Known
# DLLs: the loader maps those from the system directory, while any other
# DLL it would look for beside the program first, before the program can
# restrict the search. The list is the part of the system's KnownDLLs that
# Windows 7 to 11 all carry; psapi, listed from Windows 7 on by most
# accounts, is left out as not needed. Besides them: ntdll, loaded into
# every process before the program. (comctl32 is not imported: setup loads
# it from the system directory when its progress window shows, so a run
# without the window never loads it.)
set -euo pipefail
objdump=$1 program=$2 kind=${3:-system}
case $kind in
  system) allowed='^(kernel32|user32|gdi32|shell32|advapi32|ole32|oleaut32|psapi|version|comctl32|msvcrt|ntdll)\.dll$' ;;
  known) allowed='^(kernel32|user32|gdi32|shell32|advapi32|ole32|oleaut32|comdlg32|msvcrt|shlwapi|rpcrt4|sechost|setupapi|imagehlp|ntdll)\.dll$' ;;
  *) echo "unknown list: $kind" >&2; exit 2 ;;
esac
dlls=$("$objdump" -p "$program" | awk '/DLL Name:/ { print tolower($3) }')
[ -n "$dlls" ] || { echo "no imports found in $program" >&2; exit 1; }
bad=$(printf '%s\n' "$dlls" | grep -v -E "$allowed" || true)
echo "$program imports:" $dlls
if [ -n "$bad" ]; then
  if [ "$kind" = known ]; then
    echo "not Known DLLs (load them at run time from the system directory):" $bad >&2
  else
    echo "not system DLLs:" $bad >&2
  fi
  exit 1
fi
