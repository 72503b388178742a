#!/usr/bin/env bash
# make-setup and main-job refuse bad input before they build anything: one
# line naming the input and what is wrong, exit code 2, and every file that
# was there before (a previous setup.exe and launcher, the inputs, dist/)
# byte for byte as it was, with nothing added beside it.
#   check-refusals.sh SOURCE_DIR PACKAGE.msi
set -euo pipefail
root=$1 package=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; failed=1; }
failed=0
password="throwaway-$RANDOM"

# Inputs, good and bad.
in=$work/in
mkdir -p "$in/dir" "$in/no-runtime/bin" "$work/dist"
echo "release notes" >"$in/notes.txt"
cp "$in/notes.txt" "$in/notes.msi"
: >"$in/empty.msi"
# A zip archive's local header in front of the notes.
{ printf 'PK\x03\x04\x0a\x00\x00\x00\x00\x00'; cat "$in/notes.txt"; } >"$in/notes.zip"
# A compound-file signature in front of bytes that are no database.
{ printf '\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1'; head -c 4096 /dev/zero; } >"$in/signature-only.msi"
cp "$package" "$in/good.msi"
echo "not a program" >"$in/no-runtime/bin/java.txt"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$in/key.pem" -out "$in/cert.pem" -days 2 \
  -subj "/CN=Brackmoor refusals test" >/dev/null 2>&1
openssl pkcs12 -export -inkey "$in/key.pem" -in "$in/cert.pem" -out "$in/cert.pfx" -passout "pass:$password" >/dev/null 2>&1
openssl pkcs12 -export -nokeys -in "$in/cert.pem" -out "$in/no-key.pfx" -passout "pass:$password" >/dev/null 2>&1
# The previous run's output.
printf 'the previous setup.exe' >"$work/dist/setup.exe"
printf 'the previous launcher' >"$work/dist/BrackmoorVC.exe"
out=$work/dist/setup.exe

# Each case: environment ("-" for none; BRACKMOOR_SIGN_PASSWORD is unset
# unless given), what the one line must say, and the arguments (no blanks
# inside one).
P="BRACKMOOR_SIGN_PASSWORD=$password"
make_setup_cases=(
  "-|--msi $in/notes.txt: is not a Windows Installer package (no compound-file signature)|--msi $in/notes.txt --out $out"
  "-|--msi $in/notes.msi: is not a Windows Installer package (no compound-file signature)|--msi $in/notes.msi --out $out"
  "-|--msi $in/notes.zip: is not a Windows Installer package (no compound-file signature)|--msi $in/notes.zip --out $out"
  "-|--msi $in/empty.msi: is empty|--msi $in/empty.msi --out $out"
  "-|--msi $in/signature-only.msi: is not a Windows Installer package (its summary information|--msi $in/signature-only.msi --out $out"
  "-|--msi $in/missing.msi: no such file|--msi $in/missing.msi --out $out"
  "-|--msi $in/dir: is a directory|--msi $in/dir --out $out"
  "-|--msi needs a value|--out $out --msi"
  "-|--msi needs a value (found the option --out instead)|--msi --out $out"
  "-|--out needs a value|--msi $in/good.msi --out"
  "-|--payload $in/empty.msi: is empty|--payload $in/empty.msi --out $out"
  "-|--out $work/dist: is a directory|--msi $in/good.msi --out $work/dist"
  "-|--out $work/dist/: names a directory|--msi $in/good.msi --out $work/dist/"
  "-|--out $in/notes.txt/setup.exe: its directory cannot be made ($in/notes.txt is not a directory)|--msi $in/good.msi --out $in/notes.txt/setup.exe"
  "-|--out $in/good.msi: is the package itself|--msi $in/good.msi --out $in/good.msi"
  "-|--out is required|--msi $in/good.msi"
  "-|give one of --msi, --demo, --launcher and --payload|--out $out"
  "-|give only one of --msi, --demo, --launcher and --payload|--msi $in/good.msi --demo --out $out"
  "-|--launcher with --arch x86: the launcher is built for x64 only|--launcher --arch x86 --out $work/dist/BrackmoorVC.exe"
  "-|--arch arm64: is x64 or x86|--msi $in/good.msi --arch arm64 --out $out"
  "-|--jre goes with --demo|--msi $in/good.msi --jre $in/no-runtime --out $out"
  "-|--single-block goes with --msi or --demo|--payload $in/good.msi --single-block --out $out"
  "-|--single-block goes with --msi or --demo|--launcher --single-block --out $work/dist/BrackmoorVC.exe"
  "-|--jre $in/no-runtime: is not a Windows Java runtime|--demo --jre $in/no-runtime --out $out"
  "-|--jre $in/missing: no such directory|--demo --jre $in/missing --out $out"
  "-|--sign $in/cert.pfx: BRACKMOOR_SIGN_PASSWORD is not set|--msi $in/good.msi --sign $in/cert.pfx --out $out"
  "-|--sign $in/cert.pfx: BRACKMOOR_SIGN_PASSWORD is not set|--demo --sign $in/cert.pfx --out $out"
  "BRACKMOOR_SIGN_PASSWORD=wrong|--sign $in/cert.pfx: does not open with the password in BRACKMOOR_SIGN_PASSWORD|--msi $in/good.msi --sign $in/cert.pfx --out $out"
  "$P|--sign $in/notes.txt: does not open with the password|--msi $in/good.msi --sign $in/notes.txt --out $out"
  "$P|--sign $in/no-key.pfx: holds no private key|--launcher --sign $in/no-key.pfx --out $work/dist/BrackmoorVC.exe"
  "$P|--sign $in/missing.pfx: no such file|--msi $in/good.msi --sign $in/missing.pfx --out $out"
  "$P|--timestamp goes with --sign|--msi $in/good.msi --timestamp http://127.0.0.1:1/ --out $out"
  "$P|--timestamp 127.0.0.1: give the time-stamping server's http:// or https:// URL|--msi $in/good.msi --sign $in/cert.pfx --timestamp 127.0.0.1 --out $out"
  "BRACKMOOR_TIMESTAMP_TIMEOUT=soon|BRACKMOOR_TIMESTAMP_TIMEOUT=soon: give the seconds to wait|--msi $in/good.msi --sign $in/cert.pfx --timestamp http://127.0.0.1:1/ --out $out"
  "-|--version 2.4.1: give four numbers separated by dots|--msi $in/good.msi --version 2.4.1 --out $out"
  "-|--version 2.4.0.65536: each number is at most 65535|--msi $in/good.msi --version 2.4.0.65536 --out $out"
  "-|--version 2.4.x.1: give four numbers|--launcher --version 2.4.x.1 --out $work/dist/BrackmoorVC.exe"
  "-|--java-min 1.8: is not a Java feature version such as 8, 11, 17 or 21|--launcher --java-min 1.8 --out $work/dist/BrackmoorVC.exe"
  "-|--java-min 7: is not a Java feature version such as 8, 11, 17 or 21|--launcher --java-min 7 --out $work/dist/BrackmoorVC.exe"
  "-|--java-max 017: is not a Java feature version such as 8, 11, 17 or 21|--demo --java-max 017 --out $out"
  "-|--java-max 1000: is not a Java feature version such as 8, 11, 17 or 21|--demo --java-max 1000 --out $out"
  "-|--java-max 11: is below the oldest Java the launcher takes (17)|--demo --java-max 11 --out $out"
  "-|--java-max 11: is below the oldest Java the launcher takes (21)|--launcher --java-min 21 --java-max 11 --out $work/dist/BrackmoorVC.exe"
  "-|--java-min goes with --launcher or --demo|--msi $in/good.msi --java-min 17 --out $out"
  "-|--java-min needs a value|--launcher --out $work/dist/BrackmoorVC.exe --java-min"
  "-|unknown option --quiet|--msi $in/good.msi --quiet --out $out"
  "-|unknown option --outfile (make-setup --help lists them)|--msi=$in/good.msi --outfile=$out"
  "-|--msi $in/notes.txt: is not a Windows Installer package (no compound-file signature)|--msi=$in/notes.txt --out=$out"
  "-|--msi needs a value|--msi= --out $out"
  "-|--msi is given twice|--msi $in/good.msi --msi $in/good.msi --out $out"
  "-|--out is given twice|--msi=$in/good.msi --out=$out --out $out"
  "-|--single-block is given twice|--msi $in/good.msi --single-block --single-block --out $out"
  "-|--demo takes no value|--demo=yes --out $out"
)
main_job_cases=(
  "-|--msi needs a value|--msi"
  "-|--msi $in/missing.msi: no such file|--msi $in/missing.msi"
  "-|--msi $in/notes.txt: is not a Windows Installer package|--msi $in/notes.txt"
  "-|--msi $in/empty.msi: is empty|--msi $in/empty.msi"
  "-|--jre needs a value (found the option --keep-prefix instead)|--jre --keep-prefix"
  "-|--jre $in/no-runtime: is not a Windows Java runtime|--jre $in/no-runtime"
  "-|--jre builds the demo package; it does not go with --msi|--msi $in/good.msi --jre $in/no-runtime"
  "-|--sign $in/cert.pfx: BRACKMOOR_SIGN_PASSWORD is not set|--sign $in/cert.pfx"
  "BRACKMOOR_SIGN_PASSWORD=wrong|--sign $in/cert.pfx: does not open with the password|--msi $in/good.msi --sign $in/cert.pfx"
  "-|unknown option --out|--out $out"
  "-|--msi $in/missing.msi: no such file|--msi=$in/missing.msi"
  "-|--keep-prefix is given twice|--keep-prefix --keep-prefix"
)

# snapshot: every file and directory below $work and dist/ of the tree, with
# the contents' checksums.
snapshot() {
  (cd "$work" && find . -path ./logs -prune -o -printf '%y %p\n' | sort
   find . -path ./logs -prune -o -type f -print0 | sort -z | xargs -0 sha256sum)
  if [ -d "$root/dist" ]; then (cd "$root/dist" && find . -printf '%y %p %s %T@\n' | sort); fi
}
mkdir -p "$work/logs"

# run_cases TOOL CASE...
run_cases() {
  local tool=$1 case environment expected arguments code lines before; shift
  for case in "$@"; do
    IFS='|' read -r environment expected arguments <<<"$case"
    local -a words env_words=()
    read -ra words <<<"$arguments"
    [ "$environment" = - ] || env_words=("$environment")
    before=$(snapshot)
    code=0
    env -u BRACKMOOR_SIGN_PASSWORD "${env_words[@]}" "$root/scripts/$tool" "${words[@]}" \
      >"$work/logs/out" 2>"$work/logs/err" </dev/null || code=$?
    lines=$(wc -l <"$work/logs/err")
    if [ "$code" -ne 2 ]; then
      fail "$tool $arguments: exit code $code, not 2"
    elif [ "$lines" -ne 1 ]; then
      fail "$tool $arguments: $lines lines, not one:"; sed 's/^/  | /' "$work/logs/err" >&2
    elif ! grep -q -F -- "$tool: $expected" "$work/logs/err"; then
      fail "$tool $arguments: says \"$(cat "$work/logs/err")\", not \"$expected\""
    fi
    if [ -s "$work/logs/out" ]; then
      fail "$tool $arguments: printed on standard output: $(head -c 200 "$work/logs/out")"
    fi
    if [ "$(snapshot)" != "$before" ]; then
      fail "$tool $arguments: files changed:"; diff <(echo "$before") <(snapshot) | sed 's/^/  /' >&2 || true
    fi
  done
}
run_cases make-setup "${make_setup_cases[@]}"
run_cases main-job "${main_job_cases[@]}"
[ "$failed" -eq 0 ] || exit 1
echo "refusals: ok (${#make_setup_cases[@]} make-setup and ${#main_job_cases[@]} main-job cases)"
