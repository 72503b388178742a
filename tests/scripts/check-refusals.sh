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
  "-|--version 2.4.1.7.1: give one to four numbers separated by dots, such as 2.4.1.7|--msi $in/good.msi --version 2.4.1.7.1 --out $out"
  "-|--version 2.4.0.65536: each number is at most 65535|--msi $in/good.msi --version 2.4.0.65536 --out $out"
  "-|--version 2.4.x.1: give one to four numbers|--launcher --version 2.4.x.1 --out $work/dist/BrackmoorVC.exe"
  "-|--version 65536: each number is at most 65535|--msi $in/good.msi --version 65536 --out $out"
  "-|--version 0000065536: each number is at most 65535|--msi $in/good.msi --version 0000065536 --out $out"
  "-|--version 1..2: give one to four numbers|--msi $in/good.msi --version 1..2 --out $out"
  "-|--version 1.2.3.: give one to four numbers|--msi $in/good.msi --version 1.2.3. --out $out"
  "-|--version .1: give one to four numbers|--launcher --version .1 --out $work/dist/BrackmoorVC.exe"
  "-|--version \$'1.2\\n3': give one to four numbers|--msi $in/good.msi --version 1.2\\n3 --out $out"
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
  # Kinds: what setup would install as a package without being msi, and
  # text that is no kind (a line break and an #include among it).
  "-|--kind msix: setup would install it as a Windows Installer package|--payload $in/good.msi --kind msix --out $out"
  "-|--kind MSI-beta: setup would install it as a Windows Installer package|--msi $in/good.msi --kind MSI-beta --out $out"
  "-|--kind MSI: setup would install it|--payload $in/good.msi --kind=MSI --out $out"
  "-|--kind mSi.2: setup would install it|--payload $in/good.msi --kind mSi.2 --out $out"
  "-|--kind \$'msi\"\\n#include \"evil.h\"': give a kind of 1 to 32 letters, digits|--payload $in/good.msi --kind msi\"\\n#include\\x20\"evil.h\" --out $out"
  "-|--kind zip\" \"b: give a kind of 1 to 32|--payload $in/good.msi --kind zip\"\\x20\"b --out $out"
  "-|--kind a\\b: give a kind of 1 to 32|--payload $in/good.msi --kind a\\\\b --out $out"
  "-|--kind abcdefghijklmnopqrstuvwxyz0123456: give a kind of 1 to 32|--payload $in/good.msi --kind abcdefghijklmnopqrstuvwxyz0123456 --out $out"
  # Paths with a control character, and with what CMake reads as its own.
  "-|--msi \$'$in/a\\nb.msi': a path with a control character (such as a line break) is not taken|--msi $in/a\\nb.msi --out $out"
  "-|--payload \$'$in/a\\tb.bin': a path with a control character|--payload $in/a\\tb.bin --out $out"
  "-|--jre \$'$in/a\\nb': a path with a control character|--demo --jre $in/a\\nb --out $out"
  "$P|--sign \$'$in/cert\\r.pfx': a path with a control character|--msi $in/good.msi --sign $in/cert\\r.pfx --out $out"
  "-|--out \$'$work/dist/a\\nb.exe': a path with a control character|--msi $in/good.msi --out $work/dist/a\\nb.exe"
  "-|--msi $in/a\\b.msi: a path with \";\", \"\\\" or \"\$\" is not taken|--msi $in/a\\\\b.msi --out $out"
  "-|--msi $in/a;b.msi: a path with|--msi $in/a;b.msi --out $out"
  "-|--payload $in/a\$(id).bin: a path with|--payload $in/a\$(id).bin --out $out"
  # Time-stamping URLs: control characters, and what is no http(s)://host[:port][/path].
  "$P|--timestamp \$'http://127.0.0.1:1/\\n': a URL with a control character|--msi $in/good.msi --sign $in/cert.pfx --timestamp http://127.0.0.1:1/\\n --out $out"
  "$P|--timestamp \$'http://127.0.0.1:1/a\\177': a URL with a control character|--msi $in/good.msi --sign $in/cert.pfx --timestamp http://127.0.0.1:1/a\\x7f --out $out"
  "$P|--timestamp http://127.0.0.1:1/a b: give the time-stamping server's|--msi $in/good.msi --sign $in/cert.pfx --timestamp http://127.0.0.1:1/a\\x20b --out $out"
  "$P|--timestamp ftp://127.0.0.1/: give the time-stamping server's|--msi $in/good.msi --sign $in/cert.pfx --timestamp ftp://127.0.0.1/ --out $out"
  "$P|--timestamp http://127.0.0.1:0/: give the time-stamping server's|--msi $in/good.msi --sign $in/cert.pfx --timestamp http://127.0.0.1:0/ --out $out"
  "$P|--timestamp http://127.0.0.1:65536/: give the time-stamping server's|--msi $in/good.msi --sign $in/cert.pfx --timestamp http://127.0.0.1:65536/ --out $out"
  "$P|--timestamp http://user@127.0.0.1/: give the time-stamping server's|--msi $in/good.msi --sign $in/cert.pfx --timestamp http://user@127.0.0.1/ --out $out"
  "$P|--timestamp http:///tsa: give the time-stamping server's|--msi $in/good.msi --sign $in/cert.pfx --timestamp http:///tsa --out $out"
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
  local tool=$1 case environment expected arguments code lines before i; shift
  for case in "$@"; do
    IFS='|' read -r environment expected arguments <<<"$case"
    local -a words env_words=()
    read -ra words <<<"$arguments"
    # A word's escapes (\n, \t, \x20, \\) are the bytes they stand for.
    for i in "${!words[@]}"; do printf -v "words[i]" '%b' "${words[i]}"; done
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

# What the same checks take: URLs, and versions with their four numbers.
for url in http://127.0.0.1:8080/ https://timestamp.example.com/tsa?policy=1 "http://[::1]:80/" http://tsa.example.com; do
  "$root/scripts/check-input" T url TIMESTAMP "$url" || fail "the URL $url was refused"
done
for version in 0=0.0.0.0 3.1=3.1.0.0 3.1.2=3.1.2.0 007.10=7.10.0.0 65535.0.10.65534=65535.0.10.65534; do
  four=$("$root/scripts/check-input" T version VERSION "${version%=*}") || four="refused"
  [ "$four" = "${version#*=}" ] || fail "the version ${version%=*} gave $four, not ${version#*=}"
done
[ "$failed" -eq 0 ] || exit 1
echo "refusals: ok (${#make_setup_cases[@]} make-setup and ${#main_job_cases[@]} main-job cases)"
