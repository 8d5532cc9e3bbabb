#!/usr/bin/env bash
# install.sh [-r ROUNDS] [-m WINDOW_MANAGER] [-w OTHER_TREE] [BUILD_DIR...]: the whole-installation
# benchmark. For each build (by default build/win32, the PE32 under 32-bit wine, and build/win64,
# the twin under wine64) the installer with the real payload and the one with 200 MB in 2,000
# files take turns installing in a virtual display; each prints the time from dismissing the
# notice to the completion question, each stage's share and its resident memory. -m runs a
# window manager in the display (e.g. -m matchbox-window-manager); -w adds the same two
# installers of another checkout (an older commit, say).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/bench-wine.sh"
rounds=3
manager=
other=
while getopts r:m:w: option; do
  case $option in
    r) rounds=$OPTARG ;;
    m) manager=$OPTARG ;;
    w) other=$(cd "$OPTARG" && pwd) ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- "$root/build/win32" "$root/build/win64"

programs_of() {
  cmake --build "$1" --target installer installer_bench >/dev/null
  echo "$1/installer.exe=$1/payload/tool.zip" "$1/bench/installer.exe=$1/payload/bench.zip"
}

for build in "$@"; do
  build=$(cd "$build" && pwd)
  read -ra programs <<<"$(programs_of "$build")"
  [ -z "$other" ] || read -ra others <<<"$(programs_of "$other/build/$(basename "$build")")"
  work=$build/bench-install
  (
    bench_prefix "$work/prefix"
    /usr/lib/wine/wineserver -p
    trap bench_prefix_end EXIT
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
      if [ -n "$1" ]; then $1 >/dev/null 2>&1 & fi
      shift
      python3 "$@"' _ "$manager" "$root/app/bench/install.py" --work "$work" --rounds "$rounds" \
      "${programs[@]}" ${others[@]+"${others[@]}"}
  )
done
