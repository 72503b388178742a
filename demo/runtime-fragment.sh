#!/bin/sh
# Writes the wixl fragment that installs every file of a Java runtime
# directory into the package's jre\ (component group "Runtime"; sources
# as $(var.JreSource)/...).
#   runtime-fragment.sh WIXL_HEAT RUNTIME_DIR OUT.wxs
set -eu
heat=$1 runtime=$2 out=$3
cd "$runtime"
# wixl-heat writes the names into XML as they come: escape them first.
find . -type f | LC_ALL=C sort | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' \
  | "$heat" -p ./ --directory-ref JreDir --component-group Runtime --var var.JreSource >"$out.tmp"
mv "$out.tmp" "$out"
