#!/usr/bin/env bash
# brackmoor_setup_package from someone else's CMake project: a tiny project
# outside this tree adds it with add_subdirectory and wraps the test package
# with a version of its own. Its setup carries the package byte for byte and
# the version, imports only system DLLs, is linked as this tree's programs
# are, and under Wine writes the package back out with --xzdec.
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
project(Product LANGUAGES C CXX RC)
add_subdirectory(${BRACKMOOR_SOURCE_DIR} brackmoor EXCLUDE_FROM_ALL)
brackmoor_setup_package(product_setup MSI ${CMAKE_CURRENT_SOURCE_DIR}/product.msi VERSION 3.1.0.2
                        OUTPUT_NAME product-setup)
PROJECT

cmake -S "$work/product" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" \
  -DBRACKMOOR_SOURCE_DIR="$root" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
cmake --build "$work/build" --target product_setup >"$work/build.log" 2>&1 \
  || { cat "$work/build.log" >&2; fail "build failed"; }
program=$work/build/product-setup.exe
[ -f "$program" ] || fail "no product-setup.exe in the outside project's build directory"

wrestool -x --raw --type=10 --name=12 "$program" | xz -dc | cmp - "$package" || fail "the payload is not the package"
version=$(wrestool -x --raw --type=16 "$program" | perl "$root/tests/tools/version-block.pl")
[ "$version" = "3.1.0.2 3.1.0.2 3.1.0.2 3.1.0.2" ] || fail "version block: $version"
"$root/tests/check-imports.sh" "$objdump" "$program" >/dev/null || fail "product-setup.exe imports DLLs that are not the system's"
# Linked as this tree links its programs: no time stamp, address space
# layout randomisation and no-execute data, stripped.
"$objdump" -p "$program" >"$work/headers.txt"
for line in 'Time/Date.*1970' 'HIGH_ENTROPY_VA' 'DYNAMIC_BASE' 'NX_COMPAT'; do
  grep -q -E "$line" "$work/headers.txt" || fail "product-setup.exe is not linked as this tree's programs (no $line)"
done
"$objdump" -t "$program" 2>&1 | grep -q 'no symbols' || fail "product-setup.exe is not stripped"
(cd "$work/run" && "$root/scripts/wine-run" "$program" --xzdec </dev/null >/dev/null 2>&1) || fail "product-setup.exe --xzdec failed"
cmp "$work/run/product-setup.msi" "$package" || fail "product-setup.exe --xzdec did not write the package"
echo "outside project: ok"
