#!/usr/bin/env bash
# Builds the installer and runs the shipped 32-bit installer.exe under wine: in the current
# display when there is one, otherwise in a virtual display, where it is driven through an
# installation and screenshots are saved. The driven run uses the same program carrying the
# large test archive (build/win32/large/installer.exe), whose extraction lasts long enough for
# the progress screenshot to catch the bar moving.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/bootstrap.sh > build-bootstrap.log 2>&1 || { cat build-bootstrap.log; exit 1; }
rm -f build-bootstrap.log
cmake --preset win32 > /dev/null
cmake --build --preset win32 --target installer installer_large > /dev/null
if [ -n "${DISPLAY:-}" ]; then
  # The prefix, and the home folder wine links its Desktop into, stay under build/run.
  export WINEPREFIX="$root/build/run/prefix" HOME="$root/build/run/home" LC_ALL=zh_CN.UTF-8 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
  mkdir -p "$HOME"
  tests/wine-prefix.sh "$WINEPREFIX"
  exec /usr/lib/wine/wine "$root/build/win32/installer.exe"
fi
exec /usr/bin/python3 tests/e2e/demo.py --exe "$root/build/win32/large/installer.exe" --work "$root/build/run"
