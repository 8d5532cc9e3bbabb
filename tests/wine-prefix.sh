#!/usr/bin/env bash
# wine-prefix.sh PREFIX_DIR: makes PREFIX_DIR a fresh wine prefix, unless it is one already.
#
# Booting a prefix takes about 15 s and leaves 1.3 GB of system DLLs in it, and every test has a
# prefix of its own. So one prefix is booted per wine installation, into build/wine-template, and
# each new prefix is a copy of it: the system DLL folders as hard links (they are the wine
# installation's own files, which programs only read, like the loader itself), everything a
# program may write (registry, user folders, Program Files, win.ini, temp) as real copies.
set -euo pipefail
prefix=$1
[ -f "$prefix/system.reg" ] && exit 0
root=$(cd "$(dirname "$0")/.." && pwd)
template=$root/build/wine-template
shared_dirs=" drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs "

# What the template was booted from: another wine installation needs another template.
installation() {
  /usr/lib/wine/wine64 --version
  stat -c '%s %Y' /usr/share/wine/wine.inf /usr/lib/wine/wineserver
}

boot_template() {
  local boot=$template.new
  rm -rf "$template" "$boot"
  mkdir -p "$boot/home"
  (
    export WINEPREFIX=$boot/prefix HOME=$boot/home WINEDEBUG=-all
    export XDG_DATA_HOME=$boot/home/.local/share XDG_CONFIG_HOME=$boot/home/.config
    export XDG_CACHE_HOME=$boot/home/.cache
    export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w
  )
  [ -f "$boot/prefix/system.reg" ] || { echo "wine-prefix.sh: wineboot made no prefix" >&2; exit 1; }
  # wine links the user's shell folders into HOME: in the copies they are folders of their own.
  local folder
  for folder in "$boot"/prefix/drive_c/users/*/*; do
    if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
  done
  rm -rf "$boot/home"
  installation > "$boot/installation"
  mv "$boot" "$template"
}

copy_template() {
  local source=$template/prefix entry relative
  mkdir -p "$prefix/drive_c/windows"
  cp -a "$source/dosdevices" "$source/.update-timestamp" "$source"/*.reg "$prefix/"
  for entry in "$source"/drive_c/* "$source"/drive_c/windows/*; do
    relative=${entry#"$source"/}
    if [ "$relative" = drive_c/windows ]; then continue; fi
    if [[ $shared_dirs == *" $relative "* ]]; then
      cp -al "$entry" "$prefix/$relative"
    else
      cp -a "$entry" "$prefix/$relative"
    fi
  done
}

mkdir -p "$root/build" "$prefix"
exec 9> "$root/build/wine-template.lock"
flock 9
if [ "$(cat "$template/installation" 2>/dev/null)" != "$(installation)" ]; then
  boot_template
fi
copy_template
