#!/usr/bin/env bash
# The module kit from its zip alone, as a module author uses it: unpacked into an empty folder
# outside the checkout, a new module made from the starting one under another name, built as a
# 32-bit Windows library with the kit's CMake package and toolchain file, validated and rendered
# with the kit's modhost.exe under wine, then built, validated and rendered natively with the same
# package and the kit's Linux modhost. Each of those is the module's own CTest run
# (nalto_add_module_tests), as the kit's README gives the commands.
#
# The Windows library must be built as the project builds its own: stripped, and computing floats
# with SSE2 rather than the x87 unit, so it is compared with the project's example module as the
# win32 build makes it: no more x87 instructions, and a size within a tenth of it.
#
# usage: kit-from-zip.sh <kit zip> <command that runs a Windows program under wine>
#                        <the win32 build's example module library>
set -euo pipefail
# validate under wine runs every check of the module: a minute or more on a busy machine, past the
# usual limit of a Windows program here (cmake/run-windows-program.sh).
export NALTO_WINE_TIME_LIMIT=${NALTO_WINE_TIME_LIMIT:-500}
zip=$1
wine_run=$2
reference=$3
work=$(mktemp -d /tmp/nalto-kit-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

cmake -E tar xf "$zip"
kit=$(echo "$work"/nalto-module-kit-*-win32)
[ -d "$kit" ] || { echo "the zip holds no nalto-module-kit-<version>-win32 folder"; exit 1; }

# A module of the author's own: the starting one copied and named anew by the kit's script.
name="Kit Test Skipper"
cmake -DNAME="$name" -DFOLDER=skipper -P "$kit/new-module.cmake"
grep -q "\"$name\"" skipper/KitTestSkipperModule.cpp || { echo "the module's name is not in its source"; exit 1; }
! grep -rn "Divider\|divider" skipper || { echo "the new module still names the starting one"; exit 1; }

# build_and_test <folder> <cmake arguments>...
build_and_test() {
  local build=$1
  shift
  echo "== $build"
  cmake -S skipper -B "$build" -DCMAKE_PREFIX_PATH="$kit" "$@" >"$build.log" 2>&1 ||
    { cat "$build.log"; exit 1; }
  cmake --build "$build" -j2 >>"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
  ctest --test-dir "$build" --output-on-failure --no-tests=error
  [ -f "$build/$name.sem" ] || { echo "no $build/$name.sem"; exit 1; }
}

# Nothing in the kit names the repository it was packed from, and its README is filled in.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
! grep -rIl "$source_dir" "$kit" || { echo "the kit names $source_dir"; exit 1; }
! grep -n '@[A-Z_]*@' "$kit/README.md" || { echo "the kit's README is not filled in"; exit 1; }

# The kit's wine-run, as its README has Linux authors run modhost.exe, on this build's wine.
export WINE=$wine_run
build_and_test build-win32 -DCMAKE_TOOLCHAIN_FILE="$kit/share/nalto/mingw-i686.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$kit/bin/wine-run"
file "build-win32/$name.sem" | grep -q 'PE32 executable (DLL).*Intel 80386' ||
  { echo "build-win32/$name.sem is no 32-bit Windows library: $(file "build-win32/$name.sem")"; exit 1; }
# x87 <library>: how many x87 floating-point instructions its code holds.
x87() {
  i686-w64-mingw32-objdump -d "$1" | grep -cE $'\tf(ld|st|ild|ist|add|sub|mul|div|com|ucom|chs|abs|sqrt)[a-z]* ' || true
}
# built_as_shipped <library>: stripped, SSE2 floats, the size of the project's own build.
built_as_shipped() {
  local built=$1 size reference_size
  size=$(stat -c %s "$built")
  reference_size=$(stat -c %s "$reference")
  [ "$((size * 10))" -le "$((reference_size * 11))" ] && [ "$((size * 10))" -ge "$((reference_size * 9))" ] ||
    { echo "$built is $size bytes, the project's example module $reference_size: not built as shipped"; exit 1; }
  [ "$(x87 "$built")" -le "$(x87 "$reference")" ] ||
    { echo "$built computes with the x87 unit ($(x87 "$built") instructions, the project's $(x87 "$reference"))"; exit 1; }
  ! i686-w64-mingw32-objdump -h "$built" | grep -q '\.debug' || { echo "$built is not stripped"; exit 1; }
  echo "$built: $size bytes (the project's example module: $reference_size), stripped, SSE2 floats"
}
built_as_shipped "build-win32/$name.sem"
# MSYS2's route: its compilers, no toolchain file, no build type given.
cmake -S skipper -B build-mingw -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_SYSTEM_PROCESSOR=x86 -DCMAKE_CXX_COMPILER=i686-w64-mingw32-g++-win32 >build-mingw.log 2>&1 &&
  cmake --build build-mingw -j2 >>build-mingw.log 2>&1 || { cat build-mingw.log; exit 1; }
built_as_shipped "build-mingw/$name.sem"
info=$("$wine_run" "$kit/bin/modhost.exe" info "build-win32/$name.sem" | tr -d '\r')
grep -q "$name" <<<"$info" || { echo "modhost.exe info does not name \"$name\":"; echo "$info"; exit 1; }
ls build-win32/rendered/clock-by-three/timing.svg >/dev/null

build_and_test build-native
ls build-native/rendered/clock-by-three/timing.svg >/dev/null
echo "the kit built, validated and rendered \"$name\" as a Windows library and natively"
