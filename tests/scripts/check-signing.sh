#!/usr/bin/env bash
# make-setup --sign: Authenticode signatures that osslsigncode verifies, made
# with a throwaway self-signed certificate, on setup.exe and on the
# BrackmoorVC.exe inside its package, which stay executable; the password
# never shows; the signed setup.exe still installs its package under Wine
# (the payload is intact) and installs the signed launcher; a wrong
# password makes no program.
#   check-signing.sh SOURCE_DIR PACKAGE.msi
set -euo pipefail
root=$1 package=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
password="throwaway-$RANDOM-secret"
fail() { echo "$*" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Brackmoor test signing" >/dev/null 2>&1
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.pfx" \
  -passout "pass:$password" >/dev/null 2>&1

# verify PROGRAM: signed by the throwaway certificate.
verify() {
  osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1 \
    || { cat "$work/verify.log" >&2; fail "signature of $1 not verified"; }
  grep -q "Brackmoor test signing" "$work/verify.log" || fail "$1 is not signed by the test certificate"
}

BRACKMOOR_SIGN_PASSWORD=$password "$root/scripts/make-setup" --demo --sign "$work/cert.pfx" \
  --out "$work/dist/setup.exe" >"$work/make.log" 2>&1 || { cat "$work/make.log" >&2; fail "make-setup --demo --sign failed"; }
BRACKMOOR_SIGN_PASSWORD=$password "$root/scripts/make-setup" --launcher --sign "$work/cert.pfx" \
  --out "$work/launcher/BrackmoorVC.exe" >>"$work/make.log" 2>&1 || { cat "$work/make.log" >&2; fail "make-setup --launcher --sign failed"; }
if grep -r -q -F "$password" "$work/make.log" "$root/build/make-setup" 2>/dev/null; then
  fail "the password was logged"
fi
verify "$work/dist/setup.exe"
verify "$work/dist/BrackmoorVC.exe"
verify "$work/launcher/BrackmoorVC.exe"
# The demo package declares the tree's version, and its setup carries it.
[ "$(wrestool -x --raw --type=16 "$work/dist/setup.exe" | perl "$root/tests/tools/version-block.pl")" \
  = "2.4.0.1 2.4.0.1 2.4.0.1 2.4.0.1" ] || fail "the demo's setup.exe does not carry the demo package's 2.4.0.1"
for program in "$work/dist/setup.exe" "$work/dist/BrackmoorVC.exe" "$work/launcher/BrackmoorVC.exe"; do
  [ -x "$program" ] || fail "the signed $program is not executable"
done

# The package inside setup.exe holds the signed launcher.
wrestool -x --raw --type=10 --name=12 "$work/dist/setup.exe" | xz -dc >"$work/demo.msi"
(cd "$work" && mkdir files && cd files && msiextract ../demo.msi >/dev/null)
cmp "$work/files/Brackmoor VC/BrackmoorVC.exe" "$work/dist/BrackmoorVC.exe" \
  || fail "the package does not hold the signed launcher"

# A signed wrap of another package keeps it byte for byte; a wrong password
# fails and writes nothing.
BRACKMOOR_SIGN_PASSWORD=$password "$root/scripts/make-setup" --msi "$package" --sign "$work/cert.pfx" \
  --out "$work/other.exe" >/dev/null 2>&1
verify "$work/other.exe"
wrestool -x --raw --type=10 --name=12 "$work/other.exe" | xz -dc | cmp - "$package"
if BRACKMOOR_SIGN_PASSWORD=wrong "$root/scripts/make-setup" --msi "$package" --sign "$work/cert.pfx" \
     --out "$work/wrong.exe" >/dev/null 2>&1 || [ -e "$work/wrong.exe" ] || [ -e "$work/wrong.exe.tmp" ]; then
  fail "a wrong password must fail and write nothing"
fi

# The signed setup installs its package, with the signed launcher (in the
# prefix scripts/wine-run runs it in).
source "$root/scripts/lib/wine-env.sh"
wine_run() { "$root/scripts/wine-run" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
msi=$(winepath -w "$work/demo.msi" 2>/dev/null)
wine_run msiexec /x "$msi" /qn >/dev/null || true
"$root/scripts/wine-run" "$work/dist/setup.exe" --quiet </dev/null >/dev/null 2>&1 || true
installed="$WINEPREFIX/drive_c/Program Files/Brackmoor VC/BrackmoorVC.exe"
result=0
cmp -s "$installed" "$work/dist/BrackmoorVC.exe" || result=1
wine_run msiexec /x "$msi" /qn >/dev/null || true
[ $result -eq 0 ] || fail "the signed setup did not install the signed launcher"
[ ! -e "$installed" ] || fail "the demo package was not removed again"
echo "signing: ok"
