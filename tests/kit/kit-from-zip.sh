#!/usr/bin/env bash
# The module kit from its zip alone, as a module author uses it: unpacked into an empty folder
# outside the checkout, a new module made from the starting one under another name, built as a
# 32-bit Windows library with the kit's CMake package and toolchain file, validated and rendered
# with the kit's modhost.exe under wine, then built, validated and rendered natively with the same
# package and the kit's Linux modhost. Each of those is the module's own CTest run
# (nalto_add_module_tests), as the kit's README gives the commands.
#
# usage: kit-from-zip.sh <kit zip> <command that runs a Windows program under wine>
set -euo pipefail
# validate under wine runs every check of the module in a Windows process of its own: minutes on
# a busy machine, past the usual limit of a Windows program here (cmake/run-windows-program.sh).
export NALTO_WINE_TIME_LIMIT=${NALTO_WINE_TIME_LIMIT:-500}
zip=$1
wine_run=$2
work=$(mktemp -d /tmp/nalto-kit-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

cmake -E tar xf "$zip"
kit=$(echo "$work"/nalto-module-kit-*-win32)
[ -d "$kit" ] || { echo "the zip holds no nalto-module-kit-<version>-win32 folder"; exit 1; }

# A module of the author's own: the starting one copied and named anew.
name="Kit Test Skipper"
cp -r "$kit/starter/clock-divider" skipper
sed -i "s/Nalto Clock Divider/$name/g" skipper/CMakeLists.txt skipper/ClockDividerModule.cpp \
  skipper/clock-by-three.json skipper/pins.json
grep -q "\"$name\"" skipper/ClockDividerModule.cpp || { echo "the module's name is not in its source"; exit 1; }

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

build_and_test build-win32 -DCMAKE_TOOLCHAIN_FILE="$kit/share/nalto/mingw-i686.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_run"
file "build-win32/$name.sem" | grep -q 'PE32 executable (DLL).*Intel 80386' ||
  { echo "build-win32/$name.sem is no 32-bit Windows library: $(file "build-win32/$name.sem")"; exit 1; }
info=$("$wine_run" "$kit/bin/modhost.exe" info "build-win32/$name.sem" | tr -d '\r')
grep -q "$name" <<<"$info" || { echo "modhost.exe info does not name \"$name\":"; echo "$info"; exit 1; }
ls build-win32/rendered/clock-by-three/timing.svg >/dev/null

build_and_test build-native
ls build-native/rendered/clock-by-three/timing.svg >/dev/null
echo "the kit built, validated and rendered \"$name\" as a Windows library and natively"
