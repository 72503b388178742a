#!/usr/bin/env bash
# make-setup --sign --timestamp: the signature carries an RFC 3161
# counter-signature from a time-stamping server of the test's own on
# 127.0.0.1 (openssl's ts responder, a throwaway CA with a signing and a
# time-stamping certificate), which osslsigncode shows and accepts with the
# test's CA and refuses without it; the signed program keeps its execute
# bit; a server that refuses the connection, answers with an error or
# without a token, or does not answer at all fails the run with one line
# saying so and leaves the previous output as it was.
#   check-timestamp.sh SOURCE_DIR PACKAGE.msi
set -euo pipefail
root=$1 package=$2
work=$(mktemp -d)
server=""
stop_server() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  server=""
}
trap 'stop_server; rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
export BRACKMOOR_SIGN_PASSWORD="throwaway-$RANDOM"

cat >"$work/openssl.cnf" <<CONFIG
[ req ]
distinguished_name = name
[ name ]
[ ca ]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ signer ]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
[ tsa ]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
[ tsa_section ]
serial = $work/tsa-serial
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CONFIG
openssl_quiet() { openssl "$@" >/dev/null 2>&1 || fail "openssl $1 failed"; }
openssl_quiet req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
  -subj "/CN=Brackmoor test CA" -config "$work/openssl.cnf" -extensions ca
for who in signer tsa; do
  openssl_quiet req -new -newkey rsa:2048 -nodes -keyout "$work/$who.key" -out "$work/$who.csr" \
    -subj "/CN=Brackmoor test $who" -config "$work/openssl.cnf"
  openssl_quiet x509 -req -in "$work/$who.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -out "$work/$who.pem" -days 2 -extfile "$work/openssl.cnf" -extensions "$who"
done
echo 01 >"$work/tsa-serial"
openssl_quiet pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -certfile "$work/ca.pem" \
  -out "$work/signer.pfx" -passout env:BRACKMOOR_SIGN_PASSWORD
# A CA that issued nothing here, to show that verification depends on the CA.
openssl_quiet req -x509 -newkey rsa:2048 -nodes -keyout "$work/other.key" -out "$work/other.pem" -days 2 \
  -subj "/CN=Some other CA" -config "$work/openssl.cnf" -extensions ca

# start_server MODE: the server runs; $port is where.
start_server() {
  rm -f "$work/port"
  perl "$root/tests/tools/time-stamp-server.pl" "$work/port" "$work" "$1" -- -config "$work/openssl.cnf" \
    -section tsa_section -inkey "$work/tsa.key" -signer "$work/tsa.pem" -chain "$work/ca.pem" \
    2>>"$work/server.log" &
  server=$!
  # (A bound of 30 s: perl and openssl start slowly on a loaded machine.)
  for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.05; done
  [ -s "$work/port" ] || fail "the time-stamping server did not start"
  port=$(cat "$work/port")
}

start_server answer
"$root/scripts/make-setup" --msi "$package" --sign "$work/signer.pfx" --timestamp "http://127.0.0.1:$port/" \
  --out "$work/dist/setup.exe" >"$work/make.log" 2>&1 || { cat "$work/make.log" >&2; fail "make-setup --timestamp failed"; }
grep -q '^POST ' "$work/requests.log" || fail "the time-stamping server was not asked"
osslsigncode verify -CAfile "$work/ca.pem" -TSA-CAfile "$work/ca.pem" -in "$work/dist/setup.exe" >"$work/verify.log" 2>&1 \
  || { cat "$work/verify.log" >&2; fail "the time-stamped signature was not verified"; }
for line in '^Countersignatures:' 'Timestamp time: ' 'Subject: /CN=Brackmoor test tsa' \
            '^Timestamp Server Signature verification: ok' '^Signature verification: ok'; do
  grep -q -- "$line" "$work/verify.log" || { cat "$work/verify.log" >&2; fail "verify shows no \"$line\""; }
done
osslsigncode verify -CAfile "$work/ca.pem" -TSA-CAfile "$work/other.pem" -in "$work/dist/setup.exe" \
  >"$work/other.log" 2>&1 || true
grep -q '^Timestamp Server Signature verification: ok' "$work/other.log" \
  && fail "the counter-signature was accepted with a CA that did not issue the time-stamping certificate"
[ -x "$work/dist/setup.exe" ] || fail "the time-stamped setup.exe is not executable"
# The package inside is still the package.
wrestool -x --raw --type=10 --name=12 "$work/dist/setup.exe" | xz -dc | cmp - "$package"

# brackmoor_setup_package with SIGN and TIMESTAMP, in a project outside
# this tree: signed and time-stamped when it is built, with the password
# from the environment, which no build file holds; the program stays
# executable.
mkdir -p "$work/product"
cp "$package" "$work/product/product.msi"
cat >"$work/product/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.25)
project(Product LANGUAGES C CXX RC)
add_subdirectory(\${BRACKMOOR_SOURCE_DIR} brackmoor EXCLUDE_FROM_ALL)
brackmoor_setup_package(product_setup MSI product.msi SIGN $work/signer.pfx TIMESTAMP http://127.0.0.1:$port/
                        OUTPUT_NAME product-setup)
PROJECT
program=$work/product-build/product-setup.exe
cmake -S "$work/product" -B "$work/product-build" -G Ninja -DBRACKMOOR_SOURCE_DIR="$root" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" >"$work/product.log" 2>&1 \
  || { cat "$work/product.log" >&2; fail "configure with SIGN and TIMESTAMP failed"; }
cmake --build "$work/product-build" --target product_setup >>"$work/product.log" 2>&1 \
  || { cat "$work/product.log" >&2; fail "the build with SIGN and TIMESTAMP failed"; }
osslsigncode verify -CAfile "$work/ca.pem" -TSA-CAfile "$work/ca.pem" -in "$program" >"$work/verify.log" 2>&1 \
  || { cat "$work/verify.log" >&2; fail "brackmoor_setup_package's signature was not verified"; }
for line in 'Timestamp time: ' '^Timestamp Server Signature verification: ok' '^Signature verification: ok'; do
  grep -q -- "$line" "$work/verify.log" || { cat "$work/verify.log" >&2; fail "brackmoor_setup_package: no \"$line\""; }
done
[ -x "$program" ] || fail "brackmoor_setup_package's signed program is not executable"
wrestool -x --raw --type=10 --name=12 "$program" | xz -dc | cmp - "$package"
if grep -r -q -F "$BRACKMOOR_SIGN_PASSWORD" "$work/product-build" "$work/product.log"; then
  fail "the password is in the build files or the log"
fi
stop_server
# Once the server is gone, a new build fails with the signing line and
# leaves no unsigned program where the signed one was. (The build follows
# the package's content, not its time stamp: the program is removed to be
# built again.)
rm -f "$program"
if cmake --build "$work/product-build" --target product_setup >"$work/product.log" 2>&1; then
  fail "brackmoor_setup_package built without its time-stamping server"
fi
grep -q -x -F "brackmoor_setup_package(product_setup): signing product-setup.exe failed: the time-stamping server http://127.0.0.1:$port/ refused the connection" \
  "$work/product.log" || { cat "$work/product.log" >&2; fail "brackmoor_setup_package: not the time-stamp failure's line"; }
[ ! -e "$program" ] || fail "a failed signing left the unsigned product-setup.exe"

# A server that cannot be reached, one that answers with an error, one that
# answers without a time stamp and one that does not answer: the run fails
# with one line that says what the server did and names it (and no file of
# the build), and the previous setup.exe stays.
cp "$work/dist/setup.exe" "$work/previous.exe"
# try_server URL MESSAGE
try_server() {
  if BRACKMOOR_TIMESTAMP_TIMEOUT=2 "$root/scripts/make-setup" --msi "$package" --sign "$work/signer.pfx" \
       --timestamp "$1" --out "$work/dist/setup.exe" >"$work/make.log" 2>&1; then
    fail "make-setup succeeded with the time-stamping server $1"
  fi
  [ "$(cat "$work/make.log")" = "make-setup: signing setup.exe failed: $2" ] \
    || { cat "$work/make.log" >&2; fail "the failure does not say only \"$2\""; }
  cmp -s "$work/dist/setup.exe" "$work/previous.exe" || fail "a failed run ($1) replaced the previous setup.exe"
  [ "$(ls -A "$work/dist")" = setup.exe ] || fail "a failed run ($1) left files behind: $(ls -A "$work/dist")"
}
try_server "http://127.0.0.1:$port/" "the time-stamping server http://127.0.0.1:$port/ refused the connection"
start_server fail
try_server "http://127.0.0.1:$port/" \
  "the time-stamping server http://127.0.0.1:$port/ answered HTTP 503 Service Unavailable, without a time stamp"
stop_server
start_server junk
try_server "http://127.0.0.1:$port/" "the time-stamping server http://127.0.0.1:$port/ gave no time stamp in its answer"
stop_server
start_server silent
try_server "http://127.0.0.1:$port/" "the time-stamping server http://127.0.0.1:$port/ did not answer within 2 s"
stop_server
echo "timestamp: ok"
