#!/usr/bin/env bash
# run.sh [-r ROUNDS] [-s "SHAPES"] [BUILD_DIR...]: the extraction benchmark of each build (by
# default build/win32, the PE32 under 32-bit wine, and build/win64, the twin under wine64). For
# every shape the builds take turns; each prints the minimum and median time of a bare
# inflate-and-write loop and of Extract, the time per entry and the ratio bare / Extract.
# Shapes: small (20,000 x 4 KB), small2k (2,000 x 4 KB), medium (2,000 x 100 KB),
# large (1 x 500 MB), flat (5,000 x 4 KB in one folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/bench-wine.sh"
rounds=5
shapes="small small2k medium large flat"
while getopts r:s: option; do
  case $option in
    r) rounds=$OPTARG ;;
    s) shapes=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- "$root/build/win32" "$root/build/win64"

builds=()
for build in "$@"; do
  build=$(cd "$build" && pwd)
  cmake --build "$build" --target zip_extract_bench >/dev/null
  builds+=("$build")
done
for shape in $shapes; do
  for build in "${builds[@]}"; do
    exe=$build/payload/bench/zip_extract_bench.exe
    (
      bench_prefix "$build/wine/bench"
      trap bench_prefix_end EXIT
      printf '%s: ' "$build"
      timeout 3000 "$(wine_loader "$exe")" "$exe" "$shape" "$rounds"
    )
  done
done
