# Sourced by the benchmarks: runs a Windows program under the wine loader that matches it (the
# 32-bit one for a PE32 program, wine64 for the twin) in a prefix of its own, GBK code page.

# The loader for a program file: PE32 (machine 0x14c) or PE32+.
wine_loader() {
  local pe machine
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' ')
  if [ "$machine" = 014c ]; then echo /usr/lib/wine/wine; else echo /usr/lib/wine/wine64; fi
}

# bench_prefix DIR: makes DIR a wine prefix (once) and exports what the programs need.
bench_prefix() {
  "$(dirname "${BASH_SOURCE[0]}")/../tests/wine-prefix.sh" "$1"
  export WINEPREFIX=$(cd "$1" && pwd)
  export LC_ALL=zh_CN.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export HOME=$WINEPREFIX/home
  mkdir -p "$HOME"
}

# The prefix's wineserver, and with it every program still running there, ends.
bench_prefix_end() { /usr/lib/wine/wineserver -k 2>/dev/null || true; }
