#!/usr/bin/env bash
# The version a setup takes from its package is the Property table's
# ProductVersion row exactly: another property whose value holds a line
# "ProductVersion<TAB>9.9.9.9", or quotes and brackets that look like the
# end of a row, changes nothing, and a property of another letter case is
# another property; a ProductVersion with a line break, a tab, five numbers,
# a number above 65535 or an empty number is refused with one line, as is a
# package without one. A given version of one to four numbers is padded as
# the package's is, and a warning names the package's version as the
# package writes it. Through scripts/check-input (what the CMake function
# runs when it builds the payload) and scripts/make-setup (which refuses
# before it builds anything).
#   check-package-version.sh SOURCE_DIR PACKAGE.msi
set -euo pipefail
root=$1 package=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*" >&2; failed=1; }

# Packages. From the versioned fixture (3.1.2), with a property of wixl's
# whose value is hostile; from the test package, with its Property table
# changed by msibuild.
mkdir "$work/wxs"
cp "$root/tests/package/readme.txt" "$work/wxs/"
# with_property NAME VALUE: versioned-package.wxs with the property NAME of
# VALUE (XML text) added, built as NAME.msi.
with_property() {
  local wxs property="<Property Id=\"$1\" Value=\"$2\"/>"$'\n'"    <Package "
  wxs=$(cat "$root/tests/fixtures/versioned-package.wxs")
  printf '%s\n' "${wxs/"<Package "/"$property"}" >"$work/wxs/$1.wxs"
  (cd "$work/wxs" && wixl -o "$1.msi" "$1.wxs") || { echo "wixl failed for $1" >&2; exit 1; }
}
with_property NOTE 'x&#10;ProductVersion&#9;9.9.9.9'
with_property QUOTES "a'b\\\\c') , ('ProductVersion', '9.9.9.9')&#13;&#10;ProductVersion&#9;8.8"
with_property productversion '9.9.9.9'
# changed NAME VALUE: the test package with ProductVersion set to VALUE,
# as NAME.msi.
changed() {
  cp "$package" "$work/$1.msi"
  msibuild "$work/$1.msi" -q "UPDATE \`Property\` SET \`Value\` = '$2' WHERE \`Property\` = 'ProductVersion'" \
    || { echo "msibuild failed for $2" >&2; exit 1; }
}
changed line-break $'1.2.3\n4.5'
changed tab $'1.2.3\t4'
changed five 1.2.3.4.5
changed big 65536.1
changed empty-number 1..2
changed zero 0
changed padded-zeros 007.000010
line_break=$work/line-break.msi tab=$work/tab.msi five=$work/five.msi big=$work/big.msi
empty_number=$work/empty-number.msi zero=$work/zero.msi padded_zeros=$work/padded-zeros.msi
none=$work/none.msi
cp "$package" "$none"
msibuild "$none" -q "DELETE FROM \`Property\` WHERE \`Property\` = 'ProductVersion'"

# Each case: the package, a given VERSION ("-" for none), then the version
# block's text or "refused:" and the one line's end.
cases=(
  "$work/wxs/NOTE.msi|-|3.1.2.0"
  "$work/wxs/QUOTES.msi|-|3.1.2.0"
  "$work/wxs/productversion.msi|-|3.1.2.0"
  "$zero|-|0.0.0.0"
  "$padded_zeros|-|7.10.0.0"
  "$work/wxs/NOTE.msi|3.1.2|3.1.2.0"
  "$work/wxs/NOTE.msi|3.1.2.0|3.1.2.0"
  "$work/wxs/NOTE.msi|3.1|3.1.0.0|warning: VERSION 3.1 is not the package's ProductVersion 3.1.2; the setup carries 3.1.0.0"
  "$padded_zeros|7.10|7.10.0.0"
  "$padded_zeros|8|8.0.0.0|warning: VERSION 8 is not the package's ProductVersion 007.000010; the setup carries 8.0.0.0"
  "$line_break|-|refused: its ProductVersion \"1.2.3\\n4.5\" is not one to four numbers of 0 to 65535 (give the version)"
  "$tab|-|refused: its ProductVersion \"1.2.3\\t4\" is not one to four numbers of 0 to 65535 (give the version)"
  "$five|-|refused: its ProductVersion \"1.2.3.4.5\" is not one to four numbers of 0 to 65535 (give the version)"
  "$big|-|refused: its ProductVersion \"65536.1\" is not one to four numbers of 0 to 65535 (give the version)"
  "$empty_number|-|refused: its ProductVersion \"1..2\" is not one to four numbers of 0 to 65535 (give the version)"
  "$none|-|refused: declares no ProductVersion (give the version)"
  "$work/wxs/NOTE.msi|1.2.3.4.5|refused: VERSION 1.2.3.4.5: give one to four numbers separated by dots, such as 2.4.1.7"
  "$work/wxs/NOTE.msi|65536|refused: VERSION 65536: each number is at most 65535"
  "$work/wxs/NOTE.msi|1..2|refused: VERSION 1..2: give one to four numbers separated by dots, such as 2.4.1.7"
)
for case in "${cases[@]}"; do
  IFS='|' read -r msi given expected warning <<<"$case"
  [ "$given" != - ] || given=""
  code=0
  "$root/scripts/check-input" T version-defines MSI "$msi" "$given" >"$work/out" 2>"$work/err" || code=$?
  name="$(basename "$msi") VERSION ${given:--}"
  if [[ $expected == refused:* ]]; then
    line=${expected#refused: }
    [ "$code" -eq 2 ] || fail "$name: exit code $code, not 2"
    [ "$(wc -l <"$work/err")" -eq 1 ] || { fail "$name: not one line:"; cat "$work/err" >&2; }
    grep -q -F -- "$line" "$work/err" || fail "$name: says \"$(cat "$work/err")\", not \"$line\""
    [ ! -s "$work/out" ] || fail "$name: printed lines for the resource script"
    continue
  fi
  [ "$code" -eq 0 ] || { fail "$name: exit code $code"; cat "$work/err" >&2; continue; }
  printf -v lines '#define BRACKMOOR_VERSION_BINARY %s\n#define BRACKMOOR_VERSION_TEXT "%s"' "${expected//./,}" "$expected"
  [ "$(cat "$work/out")" = "$lines" ] || fail "$name: gave $(tr '\n' ' ' <"$work/out"), not $expected"
  if [ -n "$warning" ]; then
    [ "$(cat "$work/err")" = "T: $warning" ] || fail "$name: warned \"$(cat "$work/err")\", not \"T: $warning\""
  else
    [ ! -s "$work/err" ] || fail "$name: warned \"$(cat "$work/err")\""
  fi
done

# make-setup refuses such a package before it builds anything.
for msi in "$line_break" "$none"; do
  rm -f "$work/setup.exe"
  code=0
  "$root/scripts/make-setup" --msi "$msi" --out "$work/setup.exe" >"$work/out" 2>"$work/err" </dev/null || code=$?
  [ "$code" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^make-setup: --msi $msi: " "$work/err" \
    || { fail "make-setup --msi $(basename "$msi"): exit code $code, said:"; cat "$work/err" >&2; }
  [ ! -e "$work/setup.exe" ] || fail "make-setup --msi $(basename "$msi"): wrote setup.exe"
done
[ "$failed" -eq 0 ] || exit 1
echo "package version: ok (${#cases[@]} cases)"
