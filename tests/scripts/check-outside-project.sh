#!/usr/bin/env bash
# brackmoor_setup_package from someone else's CMake project: a tiny project
# outside this tree adds it with add_subdirectory and wraps the test package
# with a version of its own. Its setup carries the package byte for byte and
# the version, imports only system DLLs, is linked as this tree's programs
# are, and under Wine writes the package back out with --xzdec. A package
# that declares 3.1.2, wrapped without VERSION, gives 3.1.2.0 and the very
# program make-setup makes of it. Bad calls stop configure with one line
# naming the argument and what is wrong; a kind, a path or a URL that is no
# fit text for the build files is refused before anything is generated,
# while a path with quotes and an #include is carried as data. The payload
# follows the package's content: a package replaced by another with an
# older time stamp is wrapped again. Configured without the toolchain file,
# the project is told in one line to use it.
#   check-outside-project.sh SOURCE_DIR PACKAGE.msi OBJDUMP
set -euo pipefail
root=$1 package=$2 objdump=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

mkdir -p "$work/product" "$work/run"
cp "$package" "$work/product/product.msi"
cat >"$work/product/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(Product LANGUAGES C CXX)
add_subdirectory(${BRACKMOOR_SOURCE_DIR} brackmoor EXCLUDE_FROM_ALL)
enable_language(RC)
brackmoor_setup_package(product_setup MSI ${CMAKE_CURRENT_SOURCE_DIR}/product.msi VERSION 3.1.0.2
                        OUTPUT_NAME product-setup)
brackmoor_setup_package(versioned_setup MSI versioned.msi OUTPUT_NAME versioned-setup)
brackmoor_setup_package(odd_setup MSI "${ODD}/package.msi" OUTPUT_NAME odd-setup)
brackmoor_setup_package(odd_payload_setup PAYLOAD "${ODD}/raw.bin" KIND zip VERSION 7.1 OUTPUT_NAME odd-payload-setup)
include(${CMAKE_CURRENT_SOURCE_DIR}/call.cmake OPTIONAL)
PROJECT
cp "$root/tests/package/readme.txt" "$work/product/"
(cd "$work/product" && wixl -o versioned.msi "$root/tests/fixtures/versioned-package.wxs")
odd="$work/a \"quoted\" #include \"evil.h\" @PROJECT_NAME@ \`id\` 'b' {c}"
mkdir -p "$odd"
cp "$package" "$odd/package.msi"
printf 'raw bytes' >"$odd/raw.bin"

# Without the toolchain file: one line saying to use it.
if cmake -S "$work/product" -B "$work/native" -G Ninja -DBRACKMOOR_SOURCE_DIR="$root" -DODD="$odd" \
     >"$work/native.log" 2>&1; then
  fail "configured without the toolchain file"
fi
sed 's/^ *//' "$work/native.log" | grep -q -x -F \
  "Brackmoor builds Windows programs: configure with -DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-x86_64-w64-mingw32.cmake (x86: toolchain-i686-w64-mingw32.cmake)" \
  || { cat "$work/native.log" >&2; fail "without the toolchain file: not the line that says to use it"; }

cmake -S "$work/product" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" \
  -DBRACKMOOR_SOURCE_DIR="$root" -DODD="$odd" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
cmake --build "$work/build" --target product_setup versioned_setup odd_setup odd_payload_setup >"$work/build.log" 2>&1 \
  || { cat "$work/build.log" >&2; fail "build failed"; }
wrestool -x --raw --type=10 --name=12 "$work/build/odd-setup.exe" | xz -dc | cmp - "$odd/package.msi" \
  || fail "the package in $odd is not the payload"
wrestool -x --raw --type=10 --name=12 "$work/build/odd-payload-setup.exe" | cmp - "$odd/raw.bin" \
  || fail "the payload in $odd is not embedded as it is"
version=$(wrestool -x --raw --type=16 "$work/build/odd-payload-setup.exe" | perl "$root/tests/tools/version-block.pl")
[ "$version" = "7.1.0.0 7.1.0.0 7.1.0.0 7.1.0.0" ] || fail "VERSION 7.1 gave the version block $version"
program=$work/build/product-setup.exe
[ -f "$program" ] || fail "no product-setup.exe in the outside project's build directory"

wrestool -x --raw --type=10 --name=12 "$program" | xz -dc | cmp - "$package" || fail "the payload is not the package"
version=$(wrestool -x --raw --type=16 "$program" | perl "$root/tests/tools/version-block.pl")
[ "$version" = "3.1.0.2 3.1.0.2 3.1.0.2 3.1.0.2" ] || fail "version block: $version"
"$root/tests/scripts/check-imports.sh" "$objdump" "$program" >/dev/null || fail "product-setup.exe imports DLLs that are not the system's"
# Linked as this tree links its programs: no time stamp, address space
# layout randomisation and no-execute data, stripped.
"$objdump" -p "$program" >"$work/headers.txt"
for line in 'Time/Date.*1970' 'HIGH_ENTROPY_VA' 'DYNAMIC_BASE' 'NX_COMPAT'; do
  grep -q -E "$line" "$work/headers.txt" || fail "product-setup.exe is not linked as this tree's programs (no $line)"
done
"$objdump" -t "$program" 2>&1 | grep -q 'no symbols' || fail "product-setup.exe is not stripped"
(cd "$work/run" && "$root/scripts/wine-run" "$program" --xzdec </dev/null >/dev/null 2>&1) || fail "product-setup.exe --xzdec failed"
cmp "$work/run/product-setup.msi" "$package" || fail "product-setup.exe --xzdec did not write the package"

# The package's version, and byte for byte make-setup's program.
version=$(wrestool -x --raw --type=16 "$work/build/versioned-setup.exe" | perl "$root/tests/tools/version-block.pl")
[ "$version" = "3.1.2.0 3.1.2.0 3.1.2.0 3.1.2.0" ] || fail "the package's version 3.1.2 gave the version block $version"
"$root/scripts/make-setup" --msi "$work/product/versioned.msi" --out "$work/make-setup/setup.exe" >/dev/null \
  || fail "make-setup --msi versioned.msi failed"
cmp "$work/build/versioned-setup.exe" "$work/make-setup/setup.exe" \
  || fail "brackmoor_setup_package and make-setup made different programs of one package"

# The package replaced by another (3.1.3) whose time stamp is older than
# everything built from the first: wrapped again.
sed 's/Version="3.1.2"/Version="3.1.3"/' "$root/tests/fixtures/versioned-package.wxs" >"$work/product/newer.wxs"
(cd "$work/product" && wixl -o newer.msi newer.wxs)
touch -d 2001-01-01 "$work/product/newer.msi"
mv -f "$work/product/newer.msi" "$work/product/versioned.msi"
cmake --build "$work/build" --target versioned_setup >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "rebuild failed"; }
version=$(wrestool -x --raw --type=16 "$work/build/versioned-setup.exe" | perl "$root/tests/tools/version-block.pl")
[ "$version" = "3.1.3.0 3.1.3.0 3.1.3.0 3.1.3.0" ] || fail "a package replaced by an older file gave the version block $version"
wrestool -x --raw --type=10 --name=12 "$work/build/versioned-setup.exe" | xz -dc | cmp - "$work/product/versioned.msi" \
  || fail "a package replaced by an older file is not the payload"

# Bad calls, each configured in the same build directory: the arguments
# after the target, the line configure stops with, and "clean" where
# nothing of the call may be generated (its refusal comes first).
printf 'not a certificate\n' >"$work/product/notes.pfx"
bad_calls=(
  "MSI product.msi OUTPUTNAME product|OUTPUTNAME: is not an argument of brackmoor_setup_package (it takes MSI, PAYLOAD, KIND, VERSION, OUTPUT_NAME, SIGN, TIMESTAMP with a value, and SINGLE_BLOCK, LEGACY_CODE_PAGE)"
  "MSI product.wxs|MSI product.wxs: is not a Windows Installer package (no compound-file signature)"
  "MSI missing.msi OUTPUT_NAME product|MSI missing.msi: no such file"
  "MSI|MSI needs a value"
  "MSI product.msi OUTPUT_NAME one OUTPUT_NAME two|OUTPUT_NAME is given twice"
  "MSI product.msi VERSION 1..2|VERSION 1..2: give one to four numbers separated by dots, such as 2.4.1.7|clean"
  "MSI product.msi VERSION 65536|VERSION 65536: each number is at most 65535|clean"
  "MSI product.msi VERSION 1.2.3.4.5|VERSION 1.2.3.4.5: give one to four numbers separated by dots, such as 2.4.1.7|clean"
  "MSI product.msi KIND msix|KIND msix: setup would install it as a Windows Installer package (it reads the first three letters, in any case); give msi|clean"
  "PAYLOAD product.msi KIND MSI-beta|KIND MSI-beta: setup would install it as a Windows Installer package (it reads the first three letters, in any case); give msi|clean"
  "PAYLOAD product.msi KIND \"msi\\\"\\n#include \\\"evil.h\\\"\"|KIND \$'msi\"\\n#include \"evil.h\"': give a kind of 1 to 32 letters, digits, \"-\", \"_\" and \".\" (such as msi)|clean"
  "PAYLOAD product.msi KIND \"a\\\\b\"|KIND a\\b: give a kind of 1 to 32 letters, digits, \"-\", \"_\" and \".\" (such as msi)|clean"
  "MSI \"pro\\nduct.msi\"|MSI \$'pro\\nduct.msi': a path with a control character (such as a line break) is not taken|clean"
  "PAYLOAD \"raw\\tbin\"|PAYLOAD \$'raw\\tbin': a path with a control character (such as a line break) is not taken|clean"
  "MSI \"a\\\\b.msi\"|MSI a\\b.msi: a path with \";\", \"\\\" or \"\$\" is not taken (CMake gives them meanings of its own)|clean"
  "MSI product.msi OUTPUT_NAME \"set\\nup\"|OUTPUT_NAME \$'set\\nup': a path with a control character (such as a line break) is not taken|clean"
  "MSI product.msi SIGN \"cert\\r.pfx\"|SIGN \$'cert\\r.pfx': a path with a control character (such as a line break) is not taken|clean"
  "MSI product.msi SIGN notes.pfx TIMESTAMP \"http://127.0.0.1:1/\\n\"|TIMESTAMP \$'http://127.0.0.1:1/\\n': a URL with a control character (such as a line break) is not taken|clean"
  "MSI product.msi SIGN notes.pfx TIMESTAMP \"http://127.0.0.1:1/a b\"|TIMESTAMP http://127.0.0.1:1/a b: give the time-stamping server's http:// or https:// URL (http://host[:port][/path], printable characters)|clean"
  "MSI product.msi PAYLOAD product.msi|give MSI or PAYLOAD, not both"
  "PAYLOAD product.msi SINGLE_BLOCK|SINGLE_BLOCK goes with MSI"
  "PAYLOAD missing.bin|PAYLOAD missing.bin: no such file"
  "MSI product.msi SIGN notes.pfx|SIGN notes.pfx: BRACKMOOR_SIGN_PASSWORD is not set (it holds the certificate's password)"
  "MSI product.msi TIMESTAMP http://127.0.0.1:1/|TIMESTAMP goes with SIGN"
)
cp "$root/tests/package/test-package.wxs" "$work/product/product.wxs"
for call in "${bad_calls[@]}"; do
  IFS='|' read -r arguments expected clean <<<"$call"
  expected="brackmoor_setup_package(bad): $expected"
  rm -rf "$work/build/bad.payload"
  echo "brackmoor_setup_package(bad $arguments)" >"$work/product/call.cmake"
  if env -u BRACKMOOR_SIGN_PASSWORD cmake "$work/build" >"$work/bad.log" 2>&1; then
    fail "brackmoor_setup_package(bad $arguments): configure did not stop"
  fi
  sed 's/^ *//' "$work/bad.log" | grep -q -x -F -- "$expected" \
    || { cat "$work/bad.log" >&2; fail "brackmoor_setup_package(bad $arguments): no line \"$expected\""; }
  if [ -n "$clean" ] && [ -e "$work/build/bad.payload" ]; then
    fail "brackmoor_setup_package(bad $arguments): generated files before it refused"
  fi
done
echo "outside project: ok (${#bad_calls[@]} bad calls)"
