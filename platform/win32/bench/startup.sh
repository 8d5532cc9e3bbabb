#!/usr/bin/env bash
# startup.sh [-r ROUNDS] [-w OTHER_TREE] [BUILD_DIR...]: the start-up benchmark. For each build
# (by default build/win32, the PE32 under 32-bit wine, and build/win64, the twin under wine64)
# the installer, a bare window program and the same after the installer's system set-up before
# its window (OLE) take turns starting in a virtual display; each prints the minimum
# and median time to the first frame and the ratio to the bare window.
# -w adds the installer of the same build in another checkout (an older commit, say).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/tools/bench-wine.sh"
rounds=10
other=
while getopts r:w: option; do
  case $option in
    r) rounds=$OPTARG ;;
    w) other=$(cd "$OPTARG" && pwd) ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- "$root/build/win32" "$root/build/win64"

for build in "$@"; do
  build=$(cd "$build" && pwd)
  cmake --build "$build" --target installer bare_window bare_window_system >/dev/null
  bench=$build/platform/win32/bench
  programs=("$bench/bare_window.exe" "$bench/bare_window_system.exe" "$build/installer.exe")
  if [ -n "$other" ]; then
    cmake --build "$other/build/$(basename "$build")" --target installer >/dev/null
    programs+=("$other/build/$(basename "$build")/installer.exe")
  fi
  (
    bench_prefix "$build/wine/startup"
    /usr/lib/wine/wineserver -p  # stays up between the starts
    trap bench_prefix_end EXIT
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
      python3 "$root/platform/win32/bench/startup.py" --rounds "$rounds" "${programs[@]}"
  )
done
