#!/usr/bin/env bash
# Takes a fresh Debian machine to a working toolchain: system packages, then zlib, minizip and
# libjpeg-turbo built for both mingw targets from Debian's own source packages into build/deps.
# Quick when everything is already there. Sourced, it only defines its functions.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$root/build/deps"

install_packages() {
  local packages=(
    cmake make ninja-build pkg-config dpkg-dev xz-utils python3
    g++ clang libclang-rt-14-dev
    gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
    binutils-mingw-w64
    zlib1g-dev libminizip-dev libjpeg62-turbo-dev libgtest-dev googletest
    wine64 xvfb xauth xdotool imagemagick fonts-wqy-microhei locales x11-utils unzip
    zip p7zip-full libarchive-tools
  )
  # The shipped installer.exe is a 32-bit program: Debian's wine32, an i386 package, gives the
  # loader /usr/lib/wine/wine that runs it beside wine64.
  # The X libraries that wine64 has through other packages, in 32 bits too: without libXcursor a
  # 32-bit program shows X's core pointers instead of the system's cursors.
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  packages+=(wine32:i386 libxcursor1:i386 libxrandr2:i386 libxrender1:i386 libxi6:i386
    libxinerama1:i386 libxcomposite1:i386 libxfixes3:i386)

  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "bootstrap: installing ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# wine takes its ANSI code page from LC_ALL: zh_CN.UTF-8 gives 936 (GBK), the code page the
# installer's texts are written in; en_GB.UTF-8 (1252), ja_JP.UTF-8 (932) and ka_GE.UTF-8 (65001,
# UTF-8: Georgian has no ANSI code page of its own) are the other code pages the installation is
# tried under. Not en_US.UTF-8: where that locale exists, Info-ZIP's zip flags the names it stores
# as UTF-8, and the payload tests need it to store them unflagged, as it does without it.
wine_locales=(zh_CN.UTF-8 en_GB.UTF-8 ja_JP.UTF-8 ka_GE.UTF-8)

enable_locales() {
  local locale missing=0
  for locale in "${wine_locales[@]}"; do
    locale -a 2>/dev/null | grep -qix "${locale/UTF-8/utf8}" && continue
    sed -i "s/^# *$locale UTF-8/$locale UTF-8/" /etc/locale.gen
    grep -q "^$locale UTF-8" /etc/locale.gen || echo "$locale UTF-8" >> /etc/locale.gen
    missing=1
  done
  if [ $missing = 1 ]; then locale-gen; fi
}

# deb-src entries mirror whatever binary sources the machine already uses. The lists are written
# whole or not at all, and the indexes are fetched every time sources are wanted: an update that
# failed on an earlier run leaves the lists in place but no source index behind them.
enable_source_packages() {
  local list=/etc/apt/sources.list.d/installer-src.sources
  if [ ! -f "$list" ]; then
    local f
    : > "$list.tmp"
    for f in /etc/apt/sources.list.d/*.sources; do
      [ "$f" = "$list" ] && continue
      [ -f "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f" >> "$list.tmp" && echo >> "$list.tmp"
    done
    mv "$list.tmp" "$list"
  fi
  if [ -f /etc/apt/sources.list ] && [ ! -f /etc/apt/sources.list.d/installer-src.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      > /etc/apt/sources.list.d/installer-src.list.tmp || true
    mv /etc/apt/sources.list.d/installer-src.list.tmp /etc/apt/sources.list.d/installer-src.list
  fi
  apt-get update
}

# The source packages are downloaded once into build/deps/src/dl; every build extracts a fresh
# tree from them, so nothing an earlier build changed in its sources outlives it.
have_source() {  # $1 = source package
  compgen -G "$deps/src/dl/$1_*.dsc" > /dev/null
}

fetch_sources() {
  enable_source_packages
  local dl="$deps/src/dl" name version
  mkdir -p "$dl"
  for name in minizip libjpeg-turbo; do
    have_source "$name" && continue
    rm -f "$dl/${name}"_*
    (cd "$dl" && apt-get source --download-only "$name")
  done
  if ! have_source zlib; then
    rm -f "$dl"/zlib_*
    # Any version the sources offer will do when the newest cannot be fetched.
    for version in $(apt-cache showsrc zlib | awk '/^Version:/ {print $2}' | sort -ru); do
      (cd "$dl" && apt-get source --download-only "zlib=$version") && break
    done
  fi
  have_source zlib || { echo "bootstrap: no version of zlib's source package could be fetched" >&2; return 1; }
}

fresh_source() {  # $1 = source package, $2 = folder to hold it, replaced: Debian's patches applied
  have_source "$1" || fetch_sources
  rm -rf "$2"
  # Its output, with a warning that the signature cannot be checked without Debian's keys, goes to
  # a log that is shown if the extraction fails.
  dpkg-source --no-copy -x "$(ls "$deps/src/dl/$1"_*.dsc | head -1)" "$2" > "$2.log" 2>&1 ||
    { cat "$2.log" >&2; return 1; }
}

# Each library carries a stamp of how it was built (LIBRARY.flags). A library that is missing or
# stamped otherwise is built again, from fresh sources; the stamp is written only once the build
# succeeded, so a failed build is tried again on the next run.
built_with() {  # $1 = library file, $2 = its stamp
  [ -f "$1" ] && [ "$(cat "$1.flags" 2>/dev/null)" = "$2" ]
}

rebuild_if_changed() {  # $1 = library file, $2 = its stamp, then the command that builds it
  local library=$1 stamp=$2
  shift 2
  built_with "$library" "$stamp" && return 0
  echo "bootstrap: building ${library#"$deps"/}"
  rm -f "$library.flags"
  "$@"
  echo "$stamp" > "$library.flags"
}

# Every function and object in a section of its own, so that the installer's link drops what it
# does not use; no build folder in the objects. Optimised for size, except the files whose loops
# every byte of an extraction or every pixel of a picture runs through, which stay optimised for
# speed (measured: inflating at -Os was about 4 % slower, decoding a picture about 45 %).
#
# Unwind tables only where a frame is left other than by returning: libjpeg's errors leave its
# frames by longjmp, and on x86_64 longjmp unwinds them (RtlUnwindEx), which needs their tables;
# 32-bit longjmp restores registers without walking frames. No C++ exception passes through
# these C libraries (minizip's callbacks are noexcept), and zlib and minizip never longjmp.
dep_common="-ffunction-sections -fdata-sections -ffile-prefix-map=$deps=deps"
no_unwind="-fno-asynchronous-unwind-tables"
dep_flags="-Os $dep_common $no_unwind"
hot_flags="-O2 $dep_common $no_unwind"
zlib_hot="inflate inffast crc32"
zlib_files="adler32 compress crc32 deflate inffast inflate inftrees trees uncompr zutil"
zlib_stamp="$zlib_files at $dep_flags; $zlib_hot at $hot_flags"
# libjpeg's per-coefficient and per-pixel loops: entropy decoding, inverse DCT, upsampling, colour
# conversion and the block loop that drives them.
jpeg_hot="jdhuff jidctint jdsample jdcolor jdcoefct"
# The decoder capabilities libjpeg is built without: the installer decodes baseline pictures at
# their own size, with the default (accurate integer) inverse DCT and smooth upsampling, into
# full colour. Scaling, progressive files, merged upsampling, colour quantisation and the other
# DCT methods would be code that never runs.
jpeg_left_out="IDCT_SCALING_SUPPORTED D_PROGRESSIVE_SUPPORTED BLOCK_SMOOTHING_SUPPORTED UPSAMPLE_MERGING_SUPPORTED
  QUANT_1PASS_SUPPORTED QUANT_2PASS_SUPPORTED DCT_IFAST_SUPPORTED DCT_FLOAT_SUPPORTED"

jpeg_flags() {  # $1 = mingw triplet
  if [ "$1" = x86_64-w64-mingw32 ]; then echo "-Os $dep_common -fasynchronous-unwind-tables"; else echo "$dep_flags"; fi
}

jpeg_stamp() {  # $1 = mingw triplet
  echo "$(jpeg_flags "$1"); $jpeg_hot at -O2; without $(echo $jpeg_left_out)"
}

# jmorecfg.h is libjpeg's place for choosing capabilities.
leave_out_jpeg_options() {  # $1 = jmorecfg.h of a fresh source tree
  local option
  for option in $jpeg_left_out; do
    sed -i "s/^#define \($option\)\b/#undef  \1/" "$1"
  done
}

# The tests and benchmarks also write archives; the installer's link keeps only the inflating side.
build_zlib() {  # $1 = mingw triplet
  local out="$deps/$1" work="$deps/work/zlib-$1" c flags
  rm -rf "$work" && mkdir -p "$work" "$out/lib" "$out/include"
  fresh_source zlib "$work/src"
  for c in $zlib_files; do
    flags=$dep_flags
    [[ " $zlib_hot " == *" $c "* ]] && flags=$hot_flags
    "$1-gcc-posix" $flags -c "$work/src/$c.c" -o "$work/$c.o"
  done
  rm -f "$out/lib/libz.a"
  "$1-ar" rcsD "$out/lib/libz.a" "$work"/*.o
  cp "$work/src"/{zlib.h,zconf.h} "$out/include/"
}

build_minizip() {  # $1 = mingw triplet
  local out="$deps/$1" work="$deps/work/minizip-$1" c
  rm -rf "$work" && mkdir -p "$work" "$out/lib" "$out/include/minizip"
  fresh_source minizip "$work/src"
  for c in ioapi unzip zip; do
    "$1-gcc-posix" $dep_flags -DNOCRYPT -DNOUNCRYPT -I"$out/include" -c "$work/src/$c.c" -o "$work/$c.o"
  done
  rm -f "$out/lib/libminizip.a"
  "$1-ar" rcsD "$out/lib/libminizip.a" "$work"/*.o
  cp "$work/src"/{ioapi.h,unzip.h,zip.h} "$out/include/minizip/"
}

build_libjpeg() {  # $1 = mingw triplet
  local out="$deps/$1" work="$deps/work/jpeg-$1" file
  rm -rf "$work" && mkdir -p "$work"
  fresh_source libjpeg-turbo "$work/src"
  leave_out_jpeg_options "$work/src/jmorecfg.h"
  # The hot files keep speed optimisation: their compile options come after the general flags.
  for file in $jpeg_hot; do
    echo "set_source_files_properties($file.c PROPERTIES COMPILE_OPTIONS \"-O2\")"
  done > "$work/hot.cmake"
  # NO_GETENV: no JPEGMEM variable, read with sscanf, in a program that never sets it. The
  # installer's pictures are Huffman-coded: no arithmetic decoder.
  cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$1.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$(jpeg_flags "$1") -DNO_GETENV" -DCMAKE_C_FLAGS_RELEASE="-DNDEBUG" \
    -DCMAKE_PROJECT_INCLUDE="$work/hot.cmake" \
    -DCMAKE_INSTALL_PREFIX="$out" -DWITH_SIMD=0 -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0 \
    -DWITH_JPEG8=0 -DWITH_ARITH_DEC=0 -DWITH_ARITH_ENC=0 > "$work.log" 2>&1 || { cat "$work.log"; return 1; }
  cmake --build "$work/build" --target install >> "$work.log" 2>&1 || { tail -50 "$work.log"; return 1; }
}

# The fuzz build's zlib and minizip, from Debian's source packages, compiled by clang with the
# fuzz target's own instrumentation (coverage, AddressSanitizer, UndefinedBehaviorSanitizer), so
# that the fuzzer sees and checks the ZIP parsing and the inflating, not only the project's code.
fuzz_flags="-O1 -g -w -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
fuzz_zlib_files="adler32 crc32 deflate inffast inflate inftrees trees zutil uncompr compress"

build_fuzz_zlib() {
  local out="$deps/fuzz" work="$deps/work/fuzz-zlib" c
  rm -rf "$work" && mkdir -p "$work" "$out/lib" "$out/include"
  fresh_source zlib "$work/src"
  for c in $fuzz_zlib_files; do
    clang $fuzz_flags -c "$work/src/$c.c" -o "$work/$c.o"
  done
  rm -f "$out/lib/libz.a"
  ar rcs "$out/lib/libz.a" "$work"/*.o
  cp "$work/src"/{zlib.h,zconf.h} "$out/include/"
}

build_fuzz_minizip() {
  local out="$deps/fuzz" work="$deps/work/fuzz-minizip" c
  rm -rf "$work" && mkdir -p "$work" "$out/lib" "$out/include/minizip"
  fresh_source minizip "$work/src"
  for c in ioapi unzip; do
    clang $fuzz_flags -DNOCRYPT -DNOUNCRYPT -I"$out/include" -c "$work/src/$c.c" -o "$work/$c.o"
  done
  rm -f "$out/lib/libminizip.a"
  ar rcs "$out/lib/libminizip.a" "$work"/*.o
  cp "$work/src"/{ioapi.h,unzip.h} "$out/include/minizip/"
}

build_dependencies() {
  local t
  for t in i686-w64-mingw32 x86_64-w64-mingw32; do
    rebuild_if_changed "$deps/$t/lib/libz.a" "$zlib_stamp" build_zlib "$t"
    rebuild_if_changed "$deps/$t/lib/libminizip.a" "$dep_flags" build_minizip "$t"
    rebuild_if_changed "$deps/$t/lib/libjpeg.a" "$(jpeg_stamp "$t")" build_libjpeg "$t"
  done
  rebuild_if_changed "$deps/fuzz/lib/libz.a" "clang $fuzz_flags: $fuzz_zlib_files" build_fuzz_zlib
  rebuild_if_changed "$deps/fuzz/lib/libminizip.a" "clang $fuzz_flags: ioapi unzip" build_fuzz_minizip
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  install_packages
  enable_locales
  build_dependencies
  echo "bootstrap: toolchain ready"
fi
