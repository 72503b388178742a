# Sourced by the payload benchmarks: make_content writes a package-like
# file of a given size, the same bytes on every run of one machine.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/random-bytes.sh"
# Realistic content: a third libraries (machine code and symbol tables), a
# third text, a third incompressible bytes (already compressed media).
make_content() {  # BYTES OUT
  local bytes=$1 out=$2 third=$(( $1 / 3 ))
  {
    find /usr/x86_64-w64-mingw32/lib /usr/lib/x86_64-linux-gnu -name '*.a' -type f 2>/dev/null | sort \
      | xargs cat 2>/dev/null | head -c "$third" || true
    find /usr/share/doc /usr/share/common-licenses -type f 2>/dev/null | sort | xargs cat 2>/dev/null \
      | { zcat -f 2>/dev/null || true; } | head -c "$third" || true
    random_bytes "$third" 0123456789abcdef0123456789abcdef || true
  } | head -c "$bytes" >"$out"
}
