#!/usr/bin/env bash
# same_bytes.sh SOURCE_DIR SCRATCH_DIR PRESET BUILT_EXE: builds installer.exe a second time from a
# copy of SOURCE_DIR in SCRATCH_DIR (another folder, a later time, no compiler cache) and checks
# that it is byte for byte the BUILT_EXE of the first build. Only the installer's own targets are
# built; the dependencies of build/deps are the same files for both.
set -euo pipefail
source_dir=$(cd "$1" && pwd) scratch=$2 preset=$3 built=$4
copy="$scratch/elsewhere"
rm -rf "$scratch" && mkdir -p "$copy/build"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
ln -s "$source_dir/build/deps" "$copy/build/deps"
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
cd "$copy"
cmake --preset "$preset" > "$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }
cmake --build --preset "$preset" --target installer > "$scratch/build.log" 2>&1 || { tail -40 "$scratch/build.log"; exit 1; }
second="$copy/build/$preset/installer.exe"
sha256sum "$built" "$second"
if ! cmp "$built" "$second"; then
  echo "the two builds differ"
  cmp -l "$built" "$second" | head -20
  exit 1
fi
echo "identical: $(stat -c %s "$built") bytes"
