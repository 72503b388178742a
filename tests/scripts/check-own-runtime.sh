#!/usr/bin/env bash
# make-setup --demo --jre DIR: the package installs every file of the given
# Java runtime directory as jre\ and nothing of the demo runtime; the
# installed launcher runs that runtime under Wine; a directory without a
# runtime is refused; without --jre the demo runtime comes back.
#   check-own-runtime.sh SOURCE_DIR STAND_IN_RUNTIME_DIR
set -euo pipefail
root=$1 stand_in=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

# A Java home of one's own: the stand-in runtime, and a file with a blank
# and XML's special characters in its name and path.
home="$work/my runtime"
mkdir -p "$home/bin/server" "$home/lib/security & more"
cp "$stand_in/jvm.dll" "$home/bin/server/jvm.dll"
cp "$stand_in/java.exe" "$home/bin/java.exe"
cp "$stand_in/javaw.exe" "$home/bin/javaw.exe"
echo "permission <all>" >"$home/lib/security & more/java policy.txt"

"$root/scripts/make-setup" --demo --jre "$home" --out "$work/setup.exe" >"$work/make.log" 2>&1 \
  || { cat "$work/make.log" >&2; fail "make-setup --demo --jre failed"; }
# package_files SETUP DIR: the files of SETUP's package, extracted into DIR.
package_files() {
  mkdir -p "$2"
  wrestool -x --raw --type=10 --name=12 "$1" | xz -dc >"$2.msi"
  (cd "$2" && msiextract "$2.msi" >/dev/null)
}
package_files "$work/setup.exe" "$work/files"
diff <(cd "$home" && find . -type f | sort) <(cd "$work/files/Brackmoor VC/jre" && find . -type f | sort) \
  || fail "jre\\ is not exactly the runtime directory"
(cd "$home" && find . -type f) | while read -r f; do
  cmp "$home/$f" "$work/files/Brackmoor VC/jre/$f" || fail "jre\\$f differs"
done
[ -f "$work/files/Brackmoor VC/BrackmoorVC.exe" ] || fail "the launcher is missing"

# Refused: --jre without --demo, a directory that is no runtime.
mkdir "$work/empty"
if "$root/scripts/make-setup" --msi "$work/setup.exe" --jre "$home" --out "$work/no1.exe" >/dev/null 2>&1; then
  fail "--jre needs --demo"
fi
if "$root/scripts/make-setup" --demo --jre "$work/empty" --out "$work/no2.exe" 2>"$work/refused.log"; then
  fail "a directory without a runtime must be refused"
fi
grep -q "not a Windows Java runtime" "$work/refused.log" || { cat "$work/refused.log" >&2; fail "no clear error"; }
[ ! -e "$work/no1.exe" ] && [ ! -e "$work/no2.exe" ] || fail "a refused run wrote a program"

# The installed launcher starts the packaged runtime in-process.
wine_run() { "$root/scripts/wine-run" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
msi=$(winepath -w "$work/files.msi" 2>/dev/null)
wine_run msiexec /x "$msi" /qn >/dev/null || true
"$root/scripts/wine-run" "$work/setup.exe" --quiet </dev/null >/dev/null 2>&1 || true
log="$work/runtime.log"
JVM_LOG=$(winepath -w "$log" 2>/dev/null) timeout 120 "$root/scripts/wine-run" \
  'C:\Program Files\Brackmoor VC\BrackmoorVC.exe' </dev/null >/dev/null 2>&1 || true
wine_run msiexec /x "$msi" /qn >/dev/null || true
grep -qx 'library=C:\\Program Files\\Brackmoor VC\\jre\\bin\\server\\jvm.dll' <(tr -d '\r' <"$log" 2>/dev/null) \
  || { cat "$log" >&2 2>/dev/null || true; fail "the launcher did not run the packaged runtime"; }

# Without --jre the package holds the demo runtime again.
"$root/scripts/make-setup" --demo --out "$work/demo.exe" >/dev/null
package_files "$work/demo.exe" "$work/demo"
[ -f "$work/demo/Brackmoor VC/jre/README-demo-runtime.txt" ] && [ -f "$work/demo/Brackmoor VC/jre/bin/client/jvm.dll" ] \
  || fail "the demo runtime did not come back"
[ ! -e "$work/demo/Brackmoor VC/jre/lib" ] || fail "files of the other runtime stayed in the demo package"
echo "own runtime: ok"
