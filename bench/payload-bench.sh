# Sourced by the payload benchmarks (setup-xzdec.sh, setup-block-sizes.sh)
# with their arguments: their set-up, and what reads their figures.
#   root      the tree
#   size_mib  the package's size in MiB (the first argument, default 300)
#   work      a scratch directory, removed on exit
# The x64 setup and the tools that measure it are built; make_content
# (package-content.sh) writes the package.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size_mib=${1:-300}
work=$(mktemp -d /tmp/brackmoor-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$root/scripts/install-prereqs"
cmake --preset x64 >/dev/null && cmake --build --preset x64 --target setup msgbox-driver start-timer >/dev/null
source "$root/bench/package-content.sh"

# After the session: a field of results.txt (of a label's last row), the
# fastest row of each label given to keep_fastest appended to it (each
# measurement runs several times, and other work on the machine or its host
# only ever adds time; the baseline runs before and after the runs), MiB
# from KiB, and a wall time less one bare program start (the baseline
# program waits 0.5 s).
field() { awk -v k="$1" -v n="$2" '$1 == k { v = $n } END { print v }' "$work/results.txt"; }
keep_fastest() {  # LABEL...
  local label
  for label in "$@"; do
    awk -v k="$label" '$1 == k && (best == "" || $2 + 0 < best + 0) { best = $2; row = $0 } END { if (row != "") print row }' \
      "$work/results.txt" >>"$work/results.txt"
  done
}
mib() { echo "scale=1; $1 / 1024" | bc; }
net() { echo "$1 - $(field baseline 2) + 0.5" | bc; }
