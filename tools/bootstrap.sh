#!/usr/bin/env bash
# Takes a fresh Debian machine to a working toolchain: system packages, then zlib, minizip and
# libjpeg-turbo built for both mingw targets from Debian's own source packages into build/deps.
# Quick when everything is already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/build/deps"

packages=(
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

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# wine takes its ANSI code page (936, GBK) from LC_ALL=zh_CN.UTF-8.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$'; then
  sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen
fi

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

fetch_zlib_source() {
  local src="$deps/src"
  [ -d "$src/zlib" ] && return 0
  mkdir -p "$src/dl"
  # Any version the sources offer will do when the newest cannot be fetched.
  local version
  for version in $(apt-cache showsrc zlib | awk '/^Version:/ {print $2}' | sort -ru); do
    (cd "$src/dl" && apt-get source --download-only "zlib=$version") && break
  done
  (cd "$src/dl" && dpkg-source -x "$(ls zlib_*.dsc | head -1)" "$src/zlib")
}

fetch_sources() {
  local src="$deps/src"
  if [ -d "$src/minizip" ] && [ -d "$src/libjpeg-turbo" ] && [ -d "$src/zlib" ]; then return 0; fi
  enable_source_packages
  if [ ! -d "$src/minizip" ] || [ ! -d "$src/libjpeg-turbo" ]; then
    rm -rf "$src/minizip" "$src/libjpeg-turbo" "$src/dl"/minizip_* "$src/dl"/libjpeg-turbo_*
    mkdir -p "$src/dl"
    (cd "$src/dl" && apt-get source --download-only minizip libjpeg-turbo)
    (cd "$src/dl" && dpkg-source -x minizip_*.dsc "$src/minizip" && \
       dpkg-source -x libjpeg-turbo_*.dsc "$src/libjpeg-turbo")
  fi
  fetch_zlib_source
}

# Every function and object in a section of its own, so that the installer's link drops what it
# does not use; no build folder in the objects. No unwind tables: no C++ exception passes through
# these C libraries (minizip's callbacks are noexcept, libjpeg's errors leave by longjmp).
# Optimised for size, except the files whose loops every byte of an extraction or every pixel of
# a picture runs through, which stay optimised for speed (measured: inflating at -Os was about 4 %
# slower, decoding a picture about 45 %). A library built with other flags is rebuilt.
dep_common="-ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -ffile-prefix-map=$deps=deps"
dep_flags="-Os $dep_common"
hot_flags="-O2 $dep_common"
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
jpeg_stamp="$dep_flags; $jpeg_hot at $hot_flags; without $(echo $jpeg_left_out)"
built_with_flags() {  # $1 = library file, $2 = what it must have been built with
  [ -f "$1" ] && [ "$(cat "$1.flags" 2>/dev/null)" = "$2" ]
}

# The tests and benchmarks also write archives; the installer's link keeps only the inflating side.
build_zlib() {  # $1 = mingw triplet
  local out="$deps/$1"
  built_with_flags "$out/lib/libz.a" "$zlib_stamp" && return 0
  local work="$deps/work/zlib-$1"
  rm -rf "$work" && mkdir -p "$work" "$out/lib" "$out/include"
  local c flags
  for c in $zlib_files; do
    flags=$dep_flags
    [[ " $zlib_hot " == *" $c "* ]] && flags=$hot_flags
    "$1-gcc-posix" $flags -c "$deps/src/zlib/$c.c" -o "$work/$c.o"
  done
  rm -f "$out/lib/libz.a"
  "$1-ar" rcsD "$out/lib/libz.a" "$work"/*.o
  cp "$deps/src/zlib"/{zlib.h,zconf.h} "$out/include/"
  echo "$zlib_stamp" > "$out/lib/libz.a.flags"
}

build_minizip() {  # $1 = mingw triplet
  local out="$deps/$1"
  built_with_flags "$out/lib/libminizip.a" "$dep_flags" && return 0
  local work="$deps/work/minizip-$1"
  rm -rf "$work" && mkdir -p "$work" "$out/lib" "$out/include/minizip"
  for c in ioapi unzip zip; do
    "$1-gcc-posix" $dep_flags -DNOCRYPT -DNOUNCRYPT -I"$out/include" -c "$deps/src/minizip/$c.c" -o "$work/$c.o"
  done
  rm -f "$out/lib/libminizip.a"
  "$1-ar" rcsD "$out/lib/libminizip.a" "$work"/*.o
  cp "$deps/src/minizip"/{ioapi.h,unzip.h,zip.h} "$out/include/minizip/"
  echo "$dep_flags" > "$out/lib/libminizip.a.flags"
}

build_libjpeg() {  # $1 = mingw triplet
  local out="$deps/$1"
  built_with_flags "$out/lib/libjpeg.a" "$jpeg_stamp" && return 0
  local work="$deps/work/jpeg-$1"
  rm -rf "$work" && mkdir -p "$deps/work"
  # jmorecfg.h is libjpeg's place for choosing capabilities; the source tree serves only these
  # two builds.
  local option
  for option in $jpeg_left_out; do
    sed -i "s/^#define \($option\)\b/#undef  \1/" "$deps/src/libjpeg-turbo/jmorecfg.h"
  done
  # The hot files keep speed optimisation: their compile options come after the general flags.
  local hot=$deps/work/jpeg-hot-$1.cmake file
  : > "$hot"
  for file in $jpeg_hot; do
    echo "set_source_files_properties($file.c PROPERTIES COMPILE_OPTIONS \"-O2\")" >> "$hot"
  done
  # NO_GETENV: no JPEGMEM variable, read with sscanf, in a program that never sets it. The
  # installer's pictures are Huffman-coded: no arithmetic decoder.
  cmake -S "$deps/src/libjpeg-turbo" -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$1.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$dep_flags -DNO_GETENV" -DCMAKE_C_FLAGS_RELEASE="-DNDEBUG" -DCMAKE_PROJECT_INCLUDE="$hot" \
    -DCMAKE_INSTALL_PREFIX="$out" -DWITH_SIMD=0 -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0 \
    -DWITH_JPEG8=0 -DWITH_ARITH_DEC=0 -DWITH_ARITH_ENC=0 > "$work.log" 2>&1 || { cat "$work.log"; return 1; }
  cmake --build "$work" --target install >> "$work.log" 2>&1 || { tail -50 "$work.log"; return 1; }
  echo "$jpeg_stamp" > "$out/lib/libjpeg.a.flags"
}

# The fuzz build's zlib and minizip, from Debian's source packages, compiled by clang with the
# fuzz target's own instrumentation (coverage, AddressSanitizer, UndefinedBehaviorSanitizer), so
# that the fuzzer sees and checks the ZIP parsing and the inflating, not only the project's code.
build_fuzz_deps() {
  local out="$deps/fuzz"
  [ -f "$out/lib/libminizip.a" ] && [ -f "$out/lib/libz.a" ] && return 0
  local src="$deps/src"
  fetch_sources
  local work="$deps/work/fuzz"
  local flags=(-O1 -g -w -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link
               -fno-sanitize-recover=all)
  rm -rf "$work" && mkdir -p "$work/z" "$work/minizip" "$out/lib" "$out/include/minizip"
  for c in adler32 crc32 deflate inffast inflate inftrees trees zutil uncompr compress; do
    clang "${flags[@]}" -c "$src/zlib/$c.c" -o "$work/z/$c.o"
  done
  ar rcs "$out/lib/libz.a" "$work/z"/*.o
  cp "$src/zlib"/{zlib.h,zconf.h} "$out/include/"
  for c in ioapi unzip; do
    clang "${flags[@]}" -DNOCRYPT -DNOUNCRYPT -I"$out/include" -c "$src/minizip/$c.c" -o "$work/minizip/$c.o"
  done
  ar rcs "$out/lib/libminizip.a" "$work/minizip"/*.o
  cp "$src/minizip"/{ioapi.h,unzip.h} "$out/include/minizip/"
}

needs_build=no
for t in i686-w64-mingw32 x86_64-w64-mingw32; do
  built_with_flags "$deps/$t/lib/libz.a" "$zlib_stamp" && built_with_flags "$deps/$t/lib/libjpeg.a" "$jpeg_stamp" &&
    built_with_flags "$deps/$t/lib/libminizip.a" "$dep_flags" || needs_build=yes
done
if [ $needs_build = yes ]; then
  fetch_sources
  for t in i686-w64-mingw32 x86_64-w64-mingw32; do
    echo "bootstrap: building zlib, minizip and libjpeg-turbo for $t"
    build_zlib "$t"
    build_minizip "$t"
    build_libjpeg "$t"
  done
fi
build_fuzz_deps
echo "bootstrap: toolchain ready"
