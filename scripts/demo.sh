#!/usr/bin/env bash
# Builds the three modules for the host's platform, 32-bit Windows, into dist/ with the zip a
# musician installs from, and runs the main demonstration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# dist/ holds exactly what this build delivers.
rm -rf dist
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 -j"$jobs"
echo "32-bit Windows modules in dist/:"
ls -1 dist

cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"
echo "modules built in build/release/modules:"
ls -1 build/release/modules

# The zip a musician installs from, with the user guide, whose pin tables and timing diagrams the
# native host just built reads from the modules and the examples.
cmake --build --preset mingw32-zip
echo "the zip, and the user guide that is in it (open it in a browser):"
for file in dist/nalto-modules-*.zip "dist/Nalto User Guide.html"; do echo "  $PWD/$file"; done

# Every demonstration patch in examples/ played by the command-line host through the module the
# patch names.
rm -rf out
for patch in examples/*.json; do
  demo=$(basename "$patch" .json)
  build/release/modhost render "$patch" -o "out/$demo" >/dev/null
done
echo "timing diagrams of the demonstrations (open them in a browser):"
for picture in out/*/timing.svg; do echo "  $PWD/$picture"; done
