#!/usr/bin/env bash
# bootstrap_stamp_test.sh WORK SOURCE_DIR: the bootstrap builds a dependency again, from fresh
# sources, exactly when how it is built changed, and a second run builds nothing. Each run is the
# bootstrap's own dependency step in a shell of its own, with stand-ins for the compilers: zlib,
# minizip and the fuzz libraries are only made, and libjpeg's build runs as it is up to cmake,
# whose stand-in installs, as the library, the flags and the capability header it was given.
set -uo pipefail
work=$1 source_dir=$2
rm -rf "$work" && mkdir -p "$work"
deps=$work/deps

# libjpeg's source package, holding only its capability header.
package=$work/package/libjpeg-turbo-1
mkdir -p "$package/debian/source" "$deps/src/dl"
printf '#define A_SUPPORTED\n#define B_SUPPORTED\n#define C_SUPPORTED\n' > "$package/jmorecfg.h"
echo "3.0 (native)" > "$package/debian/source/format"
printf 'Source: libjpeg-turbo\nMaintainer: Test <test@example.invalid>\n\nPackage: libjpeg-turbo\nArchitecture: all\nDescription: fixture\n fixture\n' \
  > "$package/debian/control"
printf 'libjpeg-turbo (1) unstable; urgency=low\n\n  * Fixture.\n\n -- Test <test@example.invalid>  Thu, 01 Jan 2015 00:00:00 +0000\n' \
  > "$package/debian/changelog"
(cd "$deps/src/dl" && dpkg-source -b "$package" > /dev/null 2>&1) || { echo "FAIL: no source package"; exit 1; }

cat > "$work/stand-ins.sh" <<'EOF'
made() { mkdir -p "$(dirname "$1")" && touch "$1"; }
build_zlib() { made "$deps/$1/lib/libz.a"; }
build_minizip() { made "$deps/$1/lib/libminizip.a"; }
build_fuzz_zlib() { made "$deps/fuzz/lib/libz.a"; }
build_fuzz_minizip() { made "$deps/fuzz/lib/libminizip.a"; }
cmake() {
  local arg
  case $1 in
    -S)
      configured=$2
      for arg; do
        case $arg in
          -DCMAKE_INSTALL_PREFIX=*) prefix=${arg#*=} ;;
          -DCMAKE_C_FLAGS=*) flags=${arg#*=} ;;
        esac
      done ;;
    --build)
      [ -z "${cmake_fails:-}" ] || return 1
      made "$prefix/lib/libjpeg.a"
      { echo "$flags"; cat "$configured/jmorecfg.h"; } > "$prefix/lib/libjpeg.a" ;;
  esac
}
EOF

# run SETTINGS: the dependency step after SETTINGS (shell code) changed the script's own; its
# output in $work/out, its exit code returned.
run() {
  bash -c "source '$source_dir/tools/bootstrap.sh'; deps='$deps'; source '$work/stand-ins.sh'
           $1
           build_dependencies" > "$work/out" 2>&1
}

built() {
  grep '^bootstrap: building' "$work/out" | sed 's/^bootstrap: building //' | LC_ALL=C sort | tr '\n' ' '
}

status=0
fail() { echo "FAIL: $*"; cat "$work/out"; status=1; }

jpeg32=i686-w64-mingw32/lib/libjpeg.a jpeg64=x86_64-w64-mingw32/lib/libjpeg.a
fuzz="fuzz/lib/libminizip.a fuzz/lib/libz.a "
all="$fuzz$jpeg32 i686-w64-mingw32/lib/libminizip.a i686-w64-mingw32/lib/libz.a $jpeg64 x86_64-w64-mingw32/lib/libminizip.a x86_64-w64-mingw32/lib/libz.a "

# One run after another, each on what the runs before left: the change it brings to the settings
# so far, its exit code, and the libraries it builds.
steps=(
  "jpeg_left_out='A_SUPPORTED B_SUPPORTED'|0|$all"
  "|0|"
  "jpeg_left_out='A_SUPPORTED'|0|$jpeg32 $jpeg64 "
  "fuzz_flags='-O2 -fsanitize=fuzzer-no-link'|0|$fuzz"
  "jpeg_left_out='A_SUPPORTED C_SUPPORTED'; cmake_fails=1|1|$jpeg32 "
  "cmake_fails=|0|$jpeg32 $jpeg64 "
  "|0|"
)
settings=""
for step in "${steps[@]}"; do
  IFS='|' read -r change code expected <<< "$step"
  settings+=$'\n'$change
  run "$settings"
  rc=$?
  if [ "$rc" -ne "$code" ]; then
    fail "${change:-no change}: exit code $rc, not $code"
  elif [ "$(built)" != "$expected" ]; then
    fail "${change:-no change}: built \"$(built)\", not \"$expected\""
  else
    echo "ok: ${change:-no change}: exit code $rc, built ${expected:-nothing}"
  fi
done

# The last build: from fresh sources (B, left out before, is back), with unwind tables in 64 bits
# only, where libjpeg's errors leave its frames by an unwinding longjmp.
for triplet in i686-w64-mingw32 x86_64-w64-mingw32; do
  library=$deps/$triplet/lib/libjpeg.a
  header=$(tail -n +2 "$library")
  [ "$header" = $'#undef  A_SUPPORTED\n#define B_SUPPORTED\n#undef  C_SUPPORTED' ] ||
    fail "$triplet: libjpeg configured with \"$header\""
  unwind=-fno-asynchronous-unwind-tables
  [ $triplet = x86_64-w64-mingw32 ] && unwind=-fasynchronous-unwind-tables
  [[ " $(head -1 "$library") " == *" $unwind "* ]] || fail "$triplet: libjpeg built with $(head -1 "$library")"
done
exit $status
