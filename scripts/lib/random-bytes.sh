# Sourced by the scripts and tests that need bytes no compressor shrinks,
# the same on every run and machine (POSIX sh).
# random_bytes N [KEY]: N bytes of the AES-128-CTR keystream of KEY (32 hex
# digits; 00112233445566778899aabbccddeeff by default), from a zero IV.
random_bytes() {
  head -c "$1" /dev/zero | openssl enc -aes-128-ctr -nosalt -K "${2:-00112233445566778899aabbccddeeff}" \
    -iv 00000000000000000000000000000000 2>/dev/null
}
