#!/usr/bin/env bash
# Installs every Debian 12 package the project builds, tests and renders with.
# Idempotent and quiet when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format valgrind
  libcli11-dev nlohmann-json3-dev libsndfile1-dev libogg-dev libstk-dev
  g++-multilib qemu-user
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine32:i386 wine64 zip
  python3 chromium chromium-driver python3-selenium
  emscripten
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The 32-bit Windows test programs run under 32-bit wine, which comes from Debian's i386
# architecture; wine64 brings the 64-bit wine server, which runs natively where the kernel cannot
# run 32-bit programs.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
