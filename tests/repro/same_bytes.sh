#!/usr/bin/env bash
# same_bytes.sh SOURCE_DIR SCRATCH_DIR PRESET: builds installer.exe twice from copies of
# SOURCE_DIR in two folders of SCRATCH_DIR, one after the other, and checks that the two are the
# same bytes. Only the installer's own targets are built, with no compiler cache (a cache with a
# base folder rewrites source paths, which changes the debug information the program's symbol
# file link checksums); the dependencies built by tools/bootstrap.sh are copied from
# SOURCE_DIR/build/deps (not linked: the compiler would record the link's real path).
set -euo pipefail
source_dir=$(cd "$1" && pwd) scratch=$2 preset=$3
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
rm -rf "$scratch"
build_copy() {  # FOLDER
  mkdir -p "$1/build/deps"
  tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$1" -xf -
  cp -a "$source_dir"/build/deps/*-w64-mingw32 "$1/build/deps/"
  (cd "$1" && cmake --preset "$preset" && cmake --build --preset "$preset" --target installer) \
    > "$1.log" 2>&1 || { tail -40 "$1.log"; exit 1; }
}
build_copy "$scratch/first"
build_copy "$scratch/second/folder"
first="$scratch/first/build/$preset/installer.exe" second="$scratch/second/folder/build/$preset/installer.exe"
sha256sum "$first" "$second"
if ! cmp "$first" "$second"; then
  echo "the two builds differ"
  cmp -l "$first" "$second" | head -20
  exit 1
fi
echo "identical: $(stat -c %s "$first") bytes"
