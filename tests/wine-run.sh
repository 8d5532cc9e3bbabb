#!/usr/bin/env bash
# wine-run.sh PREFIX_DIR PROGRAM [ARGS...]: runs a Windows program under wine in a prefix of its
# own, with the GBK code page, and passes its exit code on. WINE_LOADER names the loader:
# /usr/lib/wine/wine64 (the default) for x86_64 programs, /usr/lib/wine/wine for i686 ones.
# WINE_LOCALE names another locale, whose ANSI code page wine then takes (en_GB.UTF-8: 1252).
# Exits with 77 (skipped) when this machine cannot execute the loader's code.
set -euo pipefail
loader=${WINE_LOADER:-/usr/lib/wine/wine64}
if ! probe=$("$loader" --version 2>&1); then
  if [[ $probe == *"Exec format error"* ]]; then
    echo "skipped: $loader: Exec format error: this machine does not execute its code"
    exit 77
  fi
  echo "$probe" >&2
  exit 1
fi
# Windows tests that create windows need a display: give them a virtual one of their own.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi
prefix=$1; shift
"$(dirname "$0")/wine-prefix.sh" "$prefix"
export WINEPREFIX=$(cd "$prefix" && pwd)
export LC_ALL=${WINE_LOCALE:-zh_CN.UTF-8} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
# wine links the user's shell folders (Desktop first) into HOME: keep HOME and the XDG folders
# inside the prefix, so that nothing a test writes lands in the real home folder.
export HOME="$WINEPREFIX/home" XDG_DATA_HOME="$WINEPREFIX/home/.local/share"
export XDG_CONFIG_HOME="$WINEPREFIX/home/.config" XDG_CACHE_HOME="$WINEPREFIX/home/.cache"
mkdir -p "$HOME"
# A prefix made before HOME was kept inside may still link elsewhere: real folders instead.
for folder in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
done
# No window manager runs on the virtual display, and wine's X11 driver waits 2 s for one (its
# WM_STATE on the window) whenever a window it leaves to the manager is hidden or destroyed.
# The test programs' windows are unmanaged instead: wine places and shows them itself.
"$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null
set +e
timeout 540 "$loader" "$@"
rc=$?
WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null
exit $rc
