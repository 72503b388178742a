#!/usr/bin/env bash
# The certificate's check and the signing read BRACKMOOR_SIGN_PASSWORD the
# same way: one byte-order mark at its start and the line breaks at its
# end are not part of the password, every other byte is (blanks, tabs, a
# line break inside, a second byte-order mark). So for each certificate
# password and variable either both the check (scripts/check-input, as
# make-setup and the CMake function run it) and the signing
# (scripts/sign-program) succeed, or the check refuses with its one line.
#   check-sign-password.sh SOURCE_DIR PROGRAM.exe
set -euo pipefail
root=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*" >&2; failed=1; }
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Brackmoor password test" >/dev/null 2>&1
bom=$'\xef\xbb\xbf'

# Each case: the certificate's password, the variable's value, and whether
# they go together (ok) or the check refuses (refused).
cases=(
  "secret|secret|ok"
  "secret|secret"$'\n'"|ok"
  "secret|secret"$'\r\n\n'"|ok"
  "secret|${bom}secret|ok"
  "${bom}secret|${bom}${bom}secret|ok"
  " sec"$'\t'"ret |"" sec"$'\t'"ret |ok"
  "sec"$'\n'"ret|sec"$'\n'"ret|ok"
  "été|été|ok"
  "${bom}secret|${bom}secret|refused"
  "secret"$'\n'"|secret"$'\n'"|refused"
  "secret|Secret|refused"
)
n=0
for case in "${cases[@]}"; do
  # The fields may hold line breaks: split on "|" only.
  pfx_password=${case%%|*} rest=${case#*|}
  variable=${rest%|*} expected=${rest##*|}
  n=$((n + 1))
  name="case $n ($(printf '%q' "$pfx_password") / $(printf '%q' "$variable"))"
  PFX_PASSWORD=$pfx_password openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/$n.pfx" \
    -passout env:PFX_PASSWORD >/dev/null 2>&1 || { fail "$name: openssl made no certificate"; continue; }
  code=0
  BRACKMOOR_SIGN_PASSWORD=$variable "$root/scripts/check-input" T certificate SIGN "$work/$n.pfx" 2>"$work/err" || code=$?
  if [ "$expected" = refused ]; then
    [ "$code" -eq 2 ] && grep -q -x -F "T: SIGN $work/$n.pfx: does not open with the password in BRACKMOOR_SIGN_PASSWORD (or is not a PKCS#12 file)" "$work/err" \
      || { fail "$name: the check was not refused (exit code $code):"; cat "$work/err" >&2; }
    continue
  fi
  [ "$code" -eq 0 ] || { fail "$name: the check refused:"; cat "$work/err" >&2; continue; }
  code=0
  BRACKMOOR_SIGN_PASSWORD=$variable "$root/scripts/sign-program" T setup.exe "$program" "$work/$n.exe" "Brackmoor Setup" \
    "$work/$n.pfx" 2>"$work/err" || code=$?
  [ "$code" -eq 0 ] || { fail "$name: the check passed, the signing failed:"; cat "$work/err" >&2; continue; }
  osslsigncode verify -CAfile "$work/cert.pem" -in "$work/$n.exe" >/dev/null 2>&1 || fail "$name: the signature does not verify"
done
[ "$failed" -eq 0 ] || exit 1
echo "signing password: ok (${#cases[@]} cases)"
