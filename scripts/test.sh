#!/usr/bin/env bash
# Runs every test: installs what a fresh Debian 12 machine lacks, then builds and tests each build
# of the project in turn and tells how long each took.
#   native   64-bit Linux, with AddressSanitizer and UndefinedBehaviorSanitizer
#   win32    the deliverables: dist/'s 32-bit Windows libraries, their headers, and every test
#            program and modhost as 32-bit Windows programs under 32-bit wine on qemu-i386; the
#            renders of examples/ are compared with the native build's, which therefore comes first
#   web      the playground page (WebAssembly), in headless Chromium against native's renders
#   linux32  32-bit Linux under qemu-i386: modhost validate on 32-bit module libraries
#   fuzz     each module's fuzzer for 20 s (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/registry.sh

jobs=$(nproc)
timings=()
passed=0
ctest_log=$(mktemp)
trap 'rm -f "$ctest_log"' EXIT

# build_and_test <preset>: configures, builds and runs the tests of one build.
build_and_test() {
  local preset=$1 started=$SECONDS
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs" | tee "$ctest_log"
  passed=$((passed + $(grep -oP 'tests passed, 0 tests failed out of \K[0-9]+' "$ctest_log")))
  timings+=("$preset $((SECONDS - started)) s")
  echo "== $preset: $((SECONDS - started)) s"
}

build_and_test native

# The playground page (web preset): its engine against the native modhost's renders, and the page
# itself in headless Chromium.
started=$SECONDS
echo "== web"
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"
NALTO_MODHOST=build/native/modhost NALTO_PLAYGROUND="build/web/web/Nalto Playground.html" \
  /usr/bin/python3 web/tests/test_playground.py -v 2>&1 | tee "$ctest_log"
passed=$((passed + $(grep -oP '^Ran \K[0-9]+' "$ctest_log")))
timings+=("web $((SECONDS - started)) s")
build_and_test win32
build_and_test linux32

# Each module's fuzzer for a bounded time from the seed corpus; any finding fails the run.
started=$SECONDS
echo "== fuzz"
bash scripts/fuzz.sh
passed=$((passed + $(registered_modules | wc -l)))  # one fuzzer per module
timings+=("fuzz $((SECONDS - started)) s")

echo "== all tests passed"
printf '   %s\n' "${timings[@]}"
echo "tests: $passed passed, 0 failed"
