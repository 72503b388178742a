#!/usr/bin/env bash
# The applier's replace, seen in a system-call trace (strace): the new
# content is flushed (fsync) before the move (rename) puts it over the
# target; natively the directory is flushed after the move. A hard-linked
# target is written in place and flushed, with no move at all.
#
#   check-durable-replace.sh APPLY
#
# APPLY is apply-patch, or apply-patch.exe, which runs under Wine in a
# prefix of its own so that its wineserver (which makes the move there) is
# traced too.
set -uo pipefail
apply=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v strace >/dev/null || { echo "FAIL: strace is not installed (Debian package strace)"; exit 1; }
work=$(mktemp -d)
wine_prefix=""
cleanup() {
  if [ -n "$wine_prefix" ]; then WINEPREFIX="$wine_prefix" wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run=("$apply")
# LeakSanitizer (of the native sanitizer build) does not work under a tracer.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
if [[ "$apply" == *.exe ]]; then
  source "$root/scripts/lib/wine-env.sh"
  wine_prefix=$work/prefix
  cp -a "$brackmoor_wine_template" "$wine_prefix" || { echo "FAIL: no Wine template prefix"; exit 1; }
  export WINEPREFIX=$wine_prefix
  run=(wine "$apply")
fi

printf 'the old content of the target\n' >old.bin
printf 'the new content, written by the patch, somewhat longer\n' >new.bin
bsdiff old.bin new.bin new.patch

# Traces APPLY OLD TARGET PATCH into TRACE: flushes and renames with the
# paths of their descriptors, every process.
traced() {  # TRACE TARGET
  strace -f -y -qq -o "$1" -e trace=fsync,fdatasync,rename,renameat,renameat2 \
    "${run[@]}" old.bin "$2" new.patch >/dev/null 2>&1
  local rc=$?
  [ $rc -eq 0 ] || fail "$2: the applier returned $rc"
  cmp -s "$2" new.bin || fail "$2: not the new content"
}

# A plain target: replaced by a move of a flushed temporary file.
cp old.bin plain.bin
traced plain.trace plain.bin
flush=$(grep -n -E 'f(data)?sync\([0-9]+<[^>]*/bsp[0-9a-f]{4}\.tmp>\) += 0' plain.trace | head -n 1)
move=$(grep -n -E 'rename(at2?)?\(.*bsp[0-9a-f]{4}\.tmp", .*plain\.bin"' plain.trace | grep -v -E ' += -1' | head -n 1)
if [ -z "$flush" ]; then
  fail "plain target: no flush of the temporary file"
elif [ -z "$move" ]; then
  fail "plain target: no move of the temporary file over the target"
else
  temporary=$(grep -o -E 'bsp[0-9a-f]{4}\.tmp' <<<"$flush")
  grep -q "$temporary" <<<"$move" || fail "plain target: the file moved ($move) is not the one flushed ($temporary)"
  [ "${flush%%:*}" -lt "${move%%:*}" ] || fail "plain target: the move comes before the flush"
  if [ -z "$wine_prefix" ]; then
    # Natively, the directory too once the move is made.
    tail -n +"${move%%:*}" plain.trace | grep -q -E "fsync\([0-9]+<$work>\) += 0" \
      || fail "plain target: the directory is not flushed after the move"
  fi
fi

# A hard-linked target: written in place (no move) and flushed.
cp old.bin linked.bin
ln linked.bin other-name.bin
traced linked.trace linked.bin
cmp -s other-name.bin new.bin || fail "hard link: the other name does not see the new content"
grep -q -E 'rename(at2?)?\(.*linked\.bin"' linked.trace && fail "hard link: the target was replaced by a move"
grep -q -E "f(data)?sync\([0-9]+<$work/linked\.bin>\) += 0" linked.trace || fail "hard link: the target is not flushed"

if [ $failures -ne 0 ]; then
  echo "--- trace of the plain target"; cat plain.trace
fi
echo "$failures failures"
[ $failures -eq 0 ]
