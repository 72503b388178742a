#!/usr/bin/env bash
# The BSDIFF40 applier against Debian's bsdiff and bspatch, and on malformed
# patches. APPLY is the applier's command (apply-patch natively, or
# apply-patch.exe through scripts/wine-run), called as APPLY OLD NEW PATCH.
#
#   check-patches.sh BINARY_A BINARY_B -- APPLY...
#
# BINARY_A and BINARY_B are two builds of related code (a binary and its
# rebuilt variant). With BRACKMOOR_SMALL_FS set to an empty small file
# system, a failing write is checked too.
# No -e: a failed check is counted and the run goes on, so that one run
# names every case that fails, not only the first.
set -uo pipefail
binary_a=$(realpath "$1") binary_b=$(realpath "$2")
shift 3
apply=("$@")
# Paths of the command itself may be relative to where it was called.
for i in "${!apply[@]}"; do [ -e "${apply[$i]}" ] && apply[$i]=$(realpath "${apply[$i]}"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0 checks=0
usage_line="usage: apply-patch [--old-sha256 HEX] [--new-sha256 HEX] OLD NEW PATCH"
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Deterministic bytes: N bytes of the keystream of the key numbered SEED.
source "$(dirname "$0")/../../scripts/lib/random-bytes.sh"
seeded_bytes() {  # N SEED
  random_bytes "$1" "$(printf '%032x' "$2")"
}

# bsdiff OLD NEW, then Debian's bspatch and the applier must both give NEW.
differential() {  # NAME OLD NEW
  local name=$1 old=$2 new=$3
  checks=$((checks + 1))
  bsdiff "$old" "$new" "$name.patch" || { fail "$name: bsdiff failed"; return; }
  cp "$name.patch" "seed-$name.patch"
  bspatch "$old" "$name.reference" "$name.patch" || { fail "$name: bspatch failed"; return; }
  cmp -s "$name.reference" "$new" || { fail "$name: bspatch's output differs from the new file"; return; }
  "${apply[@]}" "$old" "$name.out" "$name.patch" >/dev/null 2>"$name.stderr"
  local rc=$?
  [ $rc -eq 0 ] || { fail "$name: the applier returned $rc: $(cat "$name.stderr")"; return; }
  cmp -s "$name.out" "$name.reference" || fail "$name: the applier's output differs from bspatch's"
}

# --- generated pairs -------------------------------------------------------
seeded_bytes 300000 1 >base.bin
seq 1 40000 >text.txt
cat base.bin text.txt >old.bin
{ head -c 1000 old.bin; seeded_bytes 77 2; tail -c +1400 old.bin | head -c 120000
  seeded_bytes 5000 3; tail -c +130000 old.bin | head -c 100000; tail -c +260001 old.bin | sed 's/7/seven/g'; } >edits.bin
differential edits old.bin edits.bin
{ head -c 50000 old.bin; seeded_bytes 20000 4; tail -c +50001 old.bin; printf 'appended'; } >inserted.bin
differential insertions old.bin inserted.bin
{ head -c 10000 old.bin; tail -c +90001 old.bin | head -c 100000; tail -c +250001 old.bin; } >deleted.bin
differential deletions old.bin deleted.bin
differential identical old.bin old.bin
sed 's/^\(.*5.*\)$/line \1 changed/' text.txt >text2.txt
differential text text.txt text2.txt
differential binary "$binary_a" "$binary_b"

# --- hand-made patches -----------------------------------------------------
# A patch number: sign and magnitude, little-endian.
number() {  # VALUE
  local v=$1 sign=0 i b
  if (( v < 0 )); then sign=1; v=$(( -v )); fi
  for i in 0 1 2 3 4 5 6 7; do
    b=$(( (v >> (8 * i)) & 255 ))
    (( i == 7 && sign )) && b=$(( b | 128 ))
    printf "\\x$(printf '%02x' "$b")"
  done
}
# make_patch OUT NEW_SIZE DIFF_FILE EXTRA_FILE TRIPLE... (each "add insert step")
make_patch() {
  local out=$1 size=$2 diff=$3 extra=$4
  shift 4
  : >"$out.ctrl"
  local triple
  for triple in "$@"; do
    set -- $triple
    { number "$1"; number "$2"; number "$3"; } >>"$out.ctrl"
  done
  bzip2 -c "$out.ctrl" >"$out.ctrl.bz2"
  bzip2 -c "$diff" >"$out.diff.bz2"
  bzip2 -c "$extra" >"$out.extra.bz2"
  { printf 'BSDIFF40'; number "$(stat -c %s "$out.ctrl.bz2")"; number "$(stat -c %s "$out.diff.bz2")"
    number "$size"; cat "$out.ctrl.bz2" "$out.diff.bz2" "$out.extra.bz2"; } >"$out"
}
# Replaces the 8 bytes at OFFSET of FILE with the 16 hex digits HEX.
poke() {  # FILE OFFSET HEX
  printf "$(sed 's/../\\x&/g' <<<"$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

printf 'The old file of the hand-made patches, 64 bytes long, it says.\n' >small-old.bin
printf '\001\001\001\001\001\001\001\001\001\001' >diff10.bin
printf 'INSERTED!!' >extra10.bin

# Legal patches, compared with Debian's bspatch.
reference_case() {  # NAME PATCH
  checks=$((checks + 1))
  bspatch small-old.bin "$1.reference" "$2" 2>/dev/null || { fail "$1: bspatch refused a legal patch"; return; }
  "${apply[@]}" small-old.bin "$1.out" "$2" >/dev/null 2>"$1.stderr" \
    || { fail "$1: the applier refused it: $(cat "$1.stderr")"; return; }
  cmp -s "$1.out" "$1.reference" || fail "$1: output differs from bspatch's"
}
printf '\001%.0s' $(seq 1 20) >diff20.bin
make_patch steps.patch 30 diff20.bin extra10.bin "5 5 -20" "5 5 100" "0 0 0" "5 0 30" "5 0 -95"
reference_case old-position-outside-the-file steps.patch
make_patch leftover.patch 10 diff10.bin extra10.bin "5 5 0" "5 5 0"
reference_case data-after-the-new-size leftover.patch
make_patch negative-start.patch 10 diff10.bin extra10.bin "0 0 -3" "10 0 0"
reference_case add-run-starting-before-the-old-file negative-start.patch

# bsdiff cannot read an empty file: hand-made patches for empty old and new.
: >empty.bin
expected_case() {  # NAME OLD PATCH EXPECTED
  checks=$((checks + 1))
  "${apply[@]}" "$2" "$1.out" "$3" >/dev/null 2>"$1.stderr" \
    || { fail "$1: the applier refused it: $(cat "$1.stderr")"; return; }
  cmp -s "$1.out" "$4" || fail "$1: output differs from the expected file"
}
make_patch from-empty.patch "$(stat -c %s text.txt)" empty.bin text.txt "0 $(stat -c %s text.txt) 0"
expected_case empty-old empty.bin from-empty.patch text.txt
make_patch from-empty-add.patch 10 extra10.bin empty.bin "10 0 0"
expected_case empty-old-add-run-unchanged empty.bin from-empty-add.patch extra10.bin

# Steps of the largest size, which Debian's bspatch does not survive: the
# old position is exact however far it goes (back to 0, or past 2^32).
printf 'Uif!pme!gj' >back-to-start.expected
make_patch far-steps.patch 10 diff10.bin empty.bin "0 0 -2147483647" "0 0 2147483647" "10 0 0"
expected_case steps-out-and-back small-old.bin far-steps.patch back-to-start.expected
make_patch farther-steps.patch 10 diff10.bin empty.bin "0 0 2147483647" "0 0 2147483647" "0 0 2" "0 0 -2" "10 0 0"
expected_case steps-past-32-bits small-old.bin farther-steps.patch diff10.bin

# New size 0: an empty file, replacing what was there.
checks=$((checks + 1))
make_patch empty.patch 0 empty.bin empty.bin
printf 'sentinel' >empty.out
"${apply[@]}" small-old.bin empty.out empty.patch >/dev/null 2>&1 && [ -f empty.out ] && [ ! -s empty.out ] \
  || fail "new size 0: no empty file"

# Old and new the same path.
checks=$((checks + 1))
cp old.bin same.bin
"${apply[@]}" same.bin same.bin edits.patch >/dev/null 2>&1 && cmp -s same.bin edits.bin \
  || fail "old and new the same path"

# Malformed patches: 1, the new path keeps what it held, and standard error
# holds one line, "apply-patch: STEP: PATH", naming the step that failed and
# the path it concerns (STEP is an extended regular expression).
refused() {  # NAME STEP PATCH [OLD] [NEW]
  local name=$1 step=$2 patch=$3 old=${4:-small-old.bin} new=${5:-refused.out}
  checks=$((checks + 1))
  [ -d "$new" ] || [ ! -d "$(dirname "$new")" ] || printf 'sentinel' >"$new"
  "${apply[@]}" "$old" "$new" "$patch" >/dev/null 2>"$name.stderr"
  local rc=$?
  [ $rc -eq 1 ] || fail "$name: the applier returned $rc instead of 1"
  if [ -d "$(dirname "$new")" ] && [ ! -d "$new" ] && [ "$(cat "$new" 2>/dev/null)" != sentinel ]; then
    fail "$name: the new path was changed"
  fi
  [ -e "$new" ] || [ ! -d "$(dirname "$new")" ] || fail "$name: the new path is gone"
  if ls "$(dirname "$new")"/bsp*.tmp >/dev/null 2>&1; then fail "$name: a partial file was left"; fi
  step_line "$name" "$name.stderr" "$step"
}
# The standard error of a failed run: one line naming the step and a path.
step_line() {  # NAME STDERR STEP
  local lines
  lines=$(tr -d '\r' <"$2")
  [ "$(wc -l <<<"$lines")" -eq 1 ] || { fail "$1: standard error is not one line: $lines"; return; }
  grep -Eqx "apply-patch: ($3): .+" <<<"$lines" || fail "$1: standard error says \"$lines\", not \"$3\""
}
misfit="the patch does not fit together: its lengths run past the new file's size"
damaged="a damaged patch: its (control|difference|extra) block is broken or ends early"
make_patch good.patch 20 diff10.bin extra10.bin "10 10 0"
head -c 20 good.patch >short.patch;                       refused short-header "a damaged patch: its header is short or holds a length out of range" short.patch
cp good.patch magic.patch; printf 'BSDIFF41' | dd of=magic.patch conv=notrunc status=none
                                                          refused wrong-magic "not a BSDIFF40 patch" magic.patch
cp good.patch neg1.patch; poke neg1.patch 8 "2a00000000000080";  refused negative-control-length "a damaged patch: its header .*" neg1.patch
cp good.patch neg2.patch; poke neg2.patch 16 "2a00000000000080"; refused negative-difference-length "a damaged patch: its header .*" neg2.patch
cp good.patch neg3.patch; poke neg3.patch 24 "1400000000000080"; refused negative-new-size "a damaged patch: its header .*" neg3.patch
cp good.patch bit31.patch; poke bit31.patch 24 "1400008000000000"; refused new-size-with-bit-31 "a damaged patch: its header .*" bit31.patch
# 2^32 + 20: cut to 32 bits it would read as 20 and build a plausible file.
cp good.patch big.patch; poke big.patch 24 "1400000001000000";  refused new-size-above-32-bits "a damaged patch: its header .*" big.patch
cp good.patch big2.patch; poke big2.patch 8 "2a00000000001000"; refused control-length-with-bit-52 "a damaged patch: its header .*" big2.patch
make_patch add-past.patch 10 diff10.bin extra10.bin "11 0 0";     refused add-past-the-new-size "$misfit" add-past.patch
make_patch insert-past.patch 10 diff10.bin extra10.bin "5 6 0";   refused insert-past-the-new-size "$misfit" insert-past.patch
make_patch add-negative.patch 10 diff10.bin extra10.bin "-1 0 0"; refused negative-add-length "$misfit" add-negative.patch
make_patch insert-negative.patch 10 diff10.bin extra10.bin "0 -1 0"; refused negative-insert-length "$misfit" insert-negative.patch
make_patch short-control.patch 20 diff10.bin extra10.bin "10 0 0"; refused control-block-ends-early "a damaged patch: its control block .*" short-control.patch
make_patch short-diff.patch 20 diff10.bin extra10.bin "20 0 0";   refused difference-block-ends-early "a damaged patch: its difference block .*" short-diff.patch
make_patch step-big.patch 20 diff10.bin extra10.bin "5 0 2147483648" "5 10 0"; refused step-above-31-bits "a damaged patch: its control block .*" step-big.patch
cp edits.patch truncated.patch; truncate -s $(( $(stat -c %s edits.patch) - 40 )) truncated.patch
                                                          refused truncated-bzip2-block "$damaged" truncated.patch old.bin
cp edits.patch garbled.patch
poke garbled.patch $(( $(stat -c %s edits.patch) / 2 )) "0123456789abcdef"
                                                          refused garbled-bzip2-block "$damaged" garbled.patch old.bin
refused missing-old-file "cannot read the old file" good.patch no-such-old-file
mkdir -p a-directory;                                     refused patch-is-a-directory "cannot read the patch" a-directory
refused new-path-in-a-missing-directory "cannot write the new file" good.patch small-old.bin no-such-directory/new.bin
make_patch short-extra.patch 20 diff10.bin extra10.bin "5 15 0"; refused extra-block-ends-early "a damaged patch: its extra block .*" short-extra.patch
printf 'BSDIF' >tiny.patch;                                refused shorter-than-the-magic "not a BSDIFF40 patch" tiny.patch
refused missing-patch "cannot read the patch" no-such.patch
# 2 GiB, sparse: beyond the applier's range, refused before it is read.
truncate -s 2147483648 huge-old.bin;                      refused old-file-of-2-GiB "the old file is 2 GiB or more, beyond the applier's range" good.patch huge-old.bin
rm -f huge-old.bin
mkdir -p new-is-a-directory;                              refused new-path-is-a-directory "cannot write the new file" good.patch small-old.bin new-is-a-directory

# Control blocks of many triples: the work is bounded by what they write.
# Triples that add and insert nothing (idle) are legal, but a block of them
# never advances: refused as damaged, with nothing left at the new path.
# Many small triples, idle ones among them, are applied as bspatch does.
triples() {  # OUT COUNT PATTERN...: COUNT times the triples "add insert step"
  perl -e 'my ($n, @t) = @ARGV; my $p = "";
    for my $v (map { split " " } @t) { my $m = abs($v); my $b = pack("Q<", $m);
      substr($b, 7, 1) = chr(ord(substr($b, 7, 1)) | 0x80) if $v < 0; $p .= $b }
    print $p x $n' "${@:2}" >"$1"
}
packed_patch() {  # OUT NEW_SIZE CONTROL DIFF_FILE EXTRA_FILE
  bzip2 -c "$3" >"$1.ctrl.bz2"; bzip2 -c "$4" >"$1.diff.bz2"; bzip2 -c "$5" >"$1.extra.bz2"
  { printf 'BSDIFF40'; number "$(stat -c %s "$1.ctrl.bz2")"; number "$(stat -c %s "$1.diff.bz2")"
    number "$2"; cat "$1.ctrl.bz2" "$1.diff.bz2" "$1.extra.bz2"; } >"$1"
}
stalled="a damaged patch: its control block stops advancing before the new file's size"
idle_case() {  # NAME PATCH
  checks=$((checks + 1))
  rm -f idle.out
  "${apply[@]}" small-old.bin idle.out "$2" >/dev/null 2>"$1.stderr"
  local rc=$?
  [ $rc -eq 1 ] || fail "$1: the applier returned $rc instead of 1"
  [ ! -e idle.out ] || fail "$1: something was left at the new path"
  if ls bsp*.tmp >/dev/null 2>&1; then fail "$1: a partial file was left"; fi
  step_line "$1" "$1.stderr" "$stalled"
}
triples zero.ctrl 1000000 "0 0 0";                 packed_patch zero.patch 10 zero.ctrl diff10.bin empty.bin
idle_case zero-triples zero.patch
triples steps.ctrl 500000 "0 0 5" "0 0 -5";        packed_patch idle-steps.patch 10 steps.ctrl diff10.bin empty.bin
idle_case idle-steps-only idle-steps.patch
{ triples writes.ctrl 5 "1 0 0"; triples idle.ctrl 1000000 "0 0 0"; cat writes.ctrl idle.ctrl; } >tail.ctrl
packed_patch idle-tail.patch 10 tail.ctrl diff10.bin empty.bin
idle_case writes-then-idle-triples idle-tail.patch
seeded_bytes 6000 11 >small-diff.bin; seeded_bytes 3000 12 >small-extra.bin
triples small.ctrl 3000 "2 1 -1" "0 0 1"
packed_patch small-triples.patch 9000 small.ctrl small-diff.bin small-extra.bin
reference_case many-small-triples small-triples.patch

# The digests: OLD must have the one given, and the result too before it is
# written; a mismatch is one line and 1 with nothing at the new path (what
# was there stays), a digest that is not 64 hexadecimal digits one line and 1.
old_sum=$(sha256sum <old.bin | cut -c1-64) new_sum=$(sha256sum <edits.bin | cut -c1-64)
other_sum=$(sha256sum <text.txt | cut -c1-64)
upper() { tr a-f A-F <<<"$1"; }
mismatch_old="the old file's SHA-256 is not the one given, nothing written"
mismatch_new="the result's SHA-256 is not the one given, nothing written"
malformed="--(old|new)-sha256 takes 64 hexadecimal digits"
# digest_case NAME RC LINE TARGET ARG...: runs APPLY ARG... (digest options,
# then old.bin TARGET edits.patch); RC 0 wants edits.bin at TARGET, RC 1 the
# one line LINE and TARGET as it was (missing, or holding "sentinel").
digest_case() {
  local name=$1 want=$2 line=$3 target=$4
  shift 4
  checks=$((checks + 1))
  "${apply[@]}" "$@" old.bin "$target" edits.patch >/dev/null 2>"$name.stderr"
  local rc=$?
  [ $rc -eq "$want" ] || { fail "$name: the applier returned $rc instead of $want: $(cat "$name.stderr")"; return; }
  if [ "$want" -eq 0 ]; then
    cmp -s "$target" edits.bin || fail "$name: the new file is not the result"
    [ ! -s "$name.stderr" ] || fail "$name: something on standard error: $(cat "$name.stderr")"
    return
  fi
  step_line "$name" "$name.stderr" "$line"
  if ls bsp*.tmp >/dev/null 2>&1; then fail "$name: a partial file was left"; fi
}
digest_target() {  # NAME RC LINE ARG...: once to a missing new path, once over a sentinel
  local name=$1 want=$2 line=$3
  shift 3
  rm -f digest.out
  digest_case "$name-new-path" "$want" "$line" digest.out "$@"
  [ "$want" -eq 0 ] || [ ! -e digest.out ] || fail "$name-new-path: something was left at the new path"
  printf 'sentinel' >digest.out
  digest_case "$name-over-a-file" "$want" "$line" digest.out "$@"
  [ "$want" -eq 0 ] || [ "$(cat digest.out)" = sentinel ] || fail "$name-over-a-file: the new path was changed"
}
digest_target both-right 0 "" --old-sha256 "$old_sum" --new-sha256 "$new_sum"
digest_target both-right-upper-case 0 "" --new-sha256 "$(upper "$new_sum")" --old-sha256 "$(upper "$old_sum")"
digest_target old-right 0 "" --old-sha256 "$old_sum"
digest_target new-right 0 "" --new-sha256 "$new_sum"
digest_target old-wrong 1 "$mismatch_old" --old-sha256 "$other_sum" --new-sha256 "$new_sum"
digest_target new-wrong 1 "$mismatch_new" --old-sha256 "$old_sum" --new-sha256 "$other_sum"
digest_target new-is-the-old-digest 1 "$mismatch_new" --new-sha256 "$old_sum"
digest_target digest-of-63-digits 1 "$malformed" --old-sha256 "${old_sum:0:63}"
digest_target digest-of-65-digits 1 "$malformed" --new-sha256 "${new_sum}0"
digest_target digest-not-hex 1 "$malformed" --new-sha256 "${new_sum:0:20}g${new_sum:21}"
digest_target digest-empty 1 "$malformed" --old-sha256 ""
digest_target digest-with-0x 1 "$malformed" --old-sha256 "0x${old_sum:0:62}"
# Old and new the same path: a wrong result leaves the old file as it was.
checks=$((checks + 1))
cp old.bin same-digest.bin
"${apply[@]}" --new-sha256 "$other_sum" same-digest.bin same-digest.bin edits.patch >/dev/null 2>same-digest.stderr
[ $? -eq 1 ] && cmp -s same-digest.bin old.bin || fail "same path, wrong new digest: the old file was changed"
step_line same-path-wrong-digest same-digest.stderr "$mismatch_new"
# A digest option twice, or after the paths: the usage text and 1.
for misuse in "--old-sha256 $old_sum --old-sha256 $old_sum old.bin digest.out edits.patch" \
              "old.bin digest.out edits.patch --new-sha256 $new_sum" "--new-sha256 old.bin digest.out edits.patch"; do
  checks=$((checks + 1))
  rm -f digest.out
  # shellcheck disable=SC2086
  "${apply[@]}" $misuse >/dev/null 2>misuse.err
  rc=$?
  case "$misuse" in
    "--new-sha256 old.bin"*) step_line "digest option without a value" misuse.err "$malformed" ;;
    *) [ "$(head -n 1 misuse.err | tr -d '\r')" = "$usage_line" ] || fail "$misuse: no usage text" ;;
  esac
  [ $rc -eq 1 ] && [ ! -e digest.out ] || fail "$misuse: the applier returned $rc or wrote the new path"
done

# A write that fails (a full file system) leaves the old file, also when
# the old and the new path are the same.
if [ -n "${BRACKMOOR_SMALL_FS:-}" ] && [ -d "$BRACKMOOR_SMALL_FS" ]; then
  checks=$((checks + 1))
  full=$(mktemp -d "$BRACKMOOR_SMALL_FS/check-patches.XXXXXX")
  target="$full/patch-target.bin"
  printf 'small old file' >"$target"
  seeded_bytes 60000 9 >grown.bin
  printf 'small old file' >small-target.bin
  bsdiff small-target.bin grown.bin grown.patch
  "${apply[@]}" "$target" "$target" grown.patch >/dev/null 2>full-disk.stderr
  rc=$?
  step_line full-disk full-disk.stderr "cannot write the new file"
  [ $rc -eq 1 ] || fail "full disk: the applier returned $rc"
  [ "$(cat "$target")" = "small old file" ] || fail "full disk: the old file was destroyed"
  [ "$(ls -A "$full")" = "patch-target.bin" ] || fail "full disk: a partial file was left"
  rm -rf "$full"
fi

# Wrong arguments: the usage text on standard error and 1; asked for, on
# standard output and 0.
checks=$((checks + 1))
"${apply[@]}" small-old.bin refused.out >usage.out 2>usage.err
rc=$?
[ $rc -eq 1 ] || fail "two arguments: the applier returned $rc instead of 1"
[ "$(head -n 1 usage.err | tr -d '\r')" = "$usage_line" ] || fail "two arguments: no usage text"
[ ! -s usage.out ] || fail "two arguments: the usage text went to standard output"
checks=$((checks + 1))
"${apply[@]}" --help >usage.out 2>usage.err
rc=$?
[ $rc -eq 0 ] || fail "--help: the applier returned $rc instead of 0"
[ "$(head -n 1 usage.out | tr -d '\r')" = "$usage_line" ] || fail "--help: no usage text"
[ ! -s usage.err ] || fail "--help: something on standard error"

# Real patches of this run seed the fuzzer's corpus when asked.
if [ -n "${PATCH_SEEDS_OUT:-}" ]; then mkdir -p "$PATCH_SEEDS_OUT" && cp seed-*.patch "$PATCH_SEEDS_OUT/"; fi

echo "$checks checks, $failures failures"
[ $failures -eq 0 ]
