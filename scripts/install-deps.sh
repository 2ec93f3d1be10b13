#!/usr/bin/env bash
# Installs the Debian 12 packages of one set, and nothing it already finds.
#   demo  what scripts/demo.sh builds, packs and renders with: the compilers, CMake, mingw-w64
#         for the 32-bit Windows modules, the libraries the release build links or configures
#         against (CLI11, JSON, libsndfile, Ogg, GoogleTest, Google Benchmark), python3
#         for the user guide, python3-markdown for the module kit's page for module authors, zip,
#         emscripten, node and npm for the playground page, and the page's npm packages (its
#         bundler and checkers, web/package.json) at the versions web/package-lock.json pins
#   test  the demo set and what scripts/test.sh adds: clang for the fuzzers, the 32-bit Linux
#         compiler, qemu-user, 32-bit wine, Chromium for the guide's page test, valgrind and
#         clang-format, and Firefox for the playground's tests in a second browser
# Idempotent and quiet when everything is already present.
#
# usage: install-deps.sh [demo|test]   (test when left out)
set -euo pipefail

demo_packages=(
  build-essential cmake
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  libcli11-dev nlohmann-json3-dev libsndfile1-dev libogg-dev pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-markdown zip
  emscripten nodejs
)
test_packages=(
  "${demo_packages[@]}"
  clang libclang-rt-dev clang-format valgrind
  g++-multilib qemu-user
  wine32:i386 wine64
  chromium chromium-driver python3-selenium firefox-esr
)

set_name=${1:-test}
case "$set_name" in
  demo) packages=("${demo_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *)
    echo "usage: $0 [demo|test]" >&2
    exit 2
    ;;
esac

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The 32-bit Windows test programs run under 32-bit wine, which comes from Debian's i386
# architecture; wine64 brings the 64-bit wine server, which runs natively where the kernel cannot
# run 32-bit programs.
if [ "$set_name" = test ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Debian's node comes without npm, which is a package of its own; a node that brings its own npm
# needs none.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's npm packages, exactly as the lock file has them, into web/node_modules: again only
# when the lock file changed since they were installed. Their install scripts are not run: the
# bundler's binary comes as a package of its own.
web=$(cd "$(dirname "$0")/../web" && pwd)
if ! cmp -s "$web/package-lock.json" "$web/node_modules/.installed-lock.json"; then
  echo "installing the page's npm packages (web/package-lock.json)"
  npm ci --prefix "$web" --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
  cp "$web/package-lock.json" "$web/node_modules/.installed-lock.json"
fi
