#!/usr/bin/env bash
# make-setup --sign: an Authenticode signature that osslsigncode verifies,
# made with a throwaway self-signed certificate; the password never shows;
# the signed setup.exe still installs its package under Wine (the payload
# is intact); a wrong password makes no program.
#   check-signing.sh SOURCE_DIR PACKAGE.msi
set -euo pipefail
root=$1 package=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
password="throwaway-$RANDOM-secret"

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Brackmoor test signing" >/dev/null 2>&1
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.pfx" \
  -passout "pass:$password" >/dev/null 2>&1

BRACKMOOR_SIGN_PASSWORD=$password "$root/scripts/make-setup" --msi "$package" --sign "$work/cert.pfx" \
  --out "$work/setup.exe" >"$work/make.log" 2>&1
if grep -r -q -F "$password" "$work/make.log" "$root/build/make-setup" 2>/dev/null; then
  echo "the password was logged" >&2; exit 1
fi
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/setup.exe" >"$work/verify.log" 2>&1 \
  || { cat "$work/verify.log" >&2; echo "signature not verified" >&2; exit 1; }
grep -q "Brackmoor test signing" "$work/verify.log"
wrestool -x --raw --type=10 --name=12 "$work/setup.exe" | xz -dc | cmp - "$package"

if BRACKMOOR_SIGN_PASSWORD=wrong "$root/scripts/make-setup" --msi "$package" --sign "$work/cert.pfx" \
     --out "$work/wrong.exe" >/dev/null 2>&1 || [ -e "$work/wrong.exe" ]; then
  echo "a wrong password must fail and write nothing" >&2; exit 1
fi

# The signed program installs its package.
key='HKCU\Software\Brackmoor Test Package'
wine_run() { "$root/scripts/wine-run" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
wine_run msiexec /x "$(winepath -w "$package" 2>/dev/null)" /qn >/dev/null || true
"$root/scripts/wine-run" "$work/setup.exe" --quiet NOTE=signed </dev/null >/dev/null 2>&1
installed=$(wine_run reg query "$key" /v Note || true)
wine_run msiexec /x "$(winepath -w "$package" 2>/dev/null)" /qn >/dev/null || true
grep -q 'signed' <<<"$installed" || { echo "the signed setup did not install: $installed" >&2; exit 1; }
echo "signing: ok"
