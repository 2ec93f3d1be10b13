#!/usr/bin/env bash
# Builds the three modules for the host's platform, 32-bit Windows, into dist/ with the zip a
# musician installs from (the user guide and the playground page in it), and plays every
# demonstration patch in examples/ into out/demos/. Installs and builds only what that needs; the
# compilers' output goes to build/demo-logs/, shown on failure.
#
# It deletes only what it makes: in dist/ the files the build delivers, and the folder out/demos/.
# Anything else in dist/ or out/ stays.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo
jobs=$(nproc)
logs=build/demo-logs
renders=out/demos
mkdir -p "$logs"
source scripts/registry.sh
# The modules of the registry: the shipped ones for dist/, every one for the demonstrations.
mapfile -t shipped < <(registered_modules shipped)
mapfile -t modules < <(registered_modules | sed 's/^/nalto_/')

# Runs a command quietly with its output in $logs/<name>.log; on failure shows the log's end.
quietly() {
  local name=$1
  shift
  if ! "$@" >"$logs/$name.log" 2>&1; then
    echo "failed: $*"
    tail -n 30 "$logs/$name.log"
    echo "the whole output: $logs/$name.log"
    exit 1
  fi
}

# What the build delivers into dist/: each shipped module's library, the zip (of any version)
# with its checksum, the user guide and the playground page. Only these are removed before it
# builds again, so that nothing of an earlier build is taken for this one's.
libraries=()
for folder in "${shipped[@]}"; do
  libraries+=("dist/$(grep -oP 'NAME "\K[^"]+' "modules/$folder/CMakeLists.txt").sem")
done
delivered=("${libraries[@]}" "dist/Nalto User Guide.html" "dist/Nalto Playground.html"
  dist/nalto-modules-*-win32.zip* dist/nalto-module-kit-*-win32.zip)

echo "[1/5] 32-bit Windows modules (mingw32 preset) ..."
rm -f "${delivered[@]}"
quietly mingw32-configure cmake --preset mingw32
quietly mingw32-build cmake --build --preset mingw32 -j"$jobs"

echo "[2/5] the command-line host and the modules for this machine (release preset) ..."
quietly release-configure cmake --preset release
quietly release-build cmake --build --preset release -j"$jobs" --target modhost "${modules[@]}"

echo "[3/5] the playground page (web preset) ..."
quietly web-configure cmake --preset web
quietly web-build cmake --build --preset web -j"$jobs"
cp "build/web/web/Nalto Playground.html" dist/

# The user guide in the zip takes its pin tables and timing diagrams from the host just built.
echo "[4/5] the zip, with the user guide and the playground page, and the module kit ..."
quietly mingw32-zip cmake --build --preset mingw32-zip
# The module kit beside it: the framework's package, modhost, the starting module.
quietly mingw32-kit cmake --build --preset mingw32-kit -j"$jobs"

echo "[5/5] the demonstrations into $renders/ ..."
rm -rf "$renders"
mkdir -p "$renders"
for patch in examples/*.json; do
  demo=$(basename "$patch" .json)
  quietly "render-$demo" build/release/modhost render "$patch" -o "$renders/$demo"
  echo "  $demo: $(head -n 1 "$logs/render-$demo.log")"
done

echo
echo "The modules for the host (copy them into its module folder):"
for library in "${libraries[@]}"; do echo "  $PWD/$library"; done
echo "The zip with the modules, INSTALL.txt, the user guide, LICENSE and THIRD-PARTY.txt, and the guide itself:"
for file in dist/nalto-modules-*.zip "dist/Nalto User Guide.html"; do echo "  $PWD/$file"; done
echo "The module kit, to write modules outside this repository (its README.md says how):"
for file in dist/nalto-module-kit-*.zip; do echo "  $PWD/$file"; done
echo "The playground, which plays the modules in a browser (open it in Chromium or Firefox):"
echo "  $PWD/dist/Nalto Playground.html"
echo "The timing diagrams of the demonstrations (open them in a browser), beside each its CSV files"
echo "and its sound (audio.wav):"
for picture in "$renders"/*/timing.svg; do
  echo "  $PWD/$picture"
  echo "  $PWD/${picture%timing.svg}audio.wav"
done
echo "Nalto Clock Divider, the module authors' example, is rendered above but never delivered."
