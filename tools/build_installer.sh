#!/usr/bin/env bash
# build_installer.sh BRAND_CODE PRODUCT_INDEX ARCHIVE.zip
# Builds the installer for product PRODUCT_INDEX (from 1) of the brand table's row BRAND_CODE,
# carrying ARCHIVE.zip put into the installer's form, as build/brand-<code>-<index>/installer.exe.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 BRAND_CODE PRODUCT_INDEX ARCHIVE.zip" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
archive=$(realpath "$3")
build="$root/build/brand-$1-$2"
"$root/tools/bootstrap.sh"
cd "$root"
cmake --preset win32 -B "$build" -DINSTALLER_BRAND_CODE="$1" -DINSTALLER_PRODUCT_INDEX="$2" \
  -DINSTALLER_PAYLOAD_ZIP="$archive"
cmake --build "$build" --target installer
echo "$build/installer.exe"
