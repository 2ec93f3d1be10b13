#!/usr/bin/env bash
# Runs every test: installs what a fresh Debian 12 machine lacks, then builds and tests each build
# of the project in turn and tells how long each took.
#   native   64-bit Linux, with AddressSanitizer and UndefinedBehaviorSanitizer
#   win32    the deliverables: dist/'s 32-bit Windows libraries, their headers, and every test
#            program and modhost as 32-bit Windows programs under 32-bit wine on qemu-i386; the
#            renders of examples/ are compared with the native build's, which therefore comes first
#   web      the playground page (WebAssembly), in headless Chromium and Firefox against native's
#            renders
#   linux32  32-bit Linux under qemu-i386: modhost validate on 32-bit module libraries
#   fuzz     each module's fuzzer for 20 s (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
source scripts/registry.sh

jobs=$(nproc)
timings=()
passed=0
ctest_log=$(mktemp)

# Each stage's usual time in seconds, from a fresh clone on a 2-core machine (README); a stage
# that takes more than twice as long is named at the end, as is every program of the win32 build
# that was run again after a fault of wine's own (cmake/run-windows-program.sh, start-wine.sh).
declare -A usual_seconds=([native]=256 [web]=740 [win32]=1000 [linux32]=150 [fuzz]=128)
slow=()
wine_retries=build/win32/wine-retries.log
rm -f "$wine_retries"

# took <stage> <seconds>: notes a stage's time.
took() {
  timings+=("$1 $2 s")
  [ "$2" -le $((2 * usual_seconds[$1])) ] ||
    slow+=("$1 took $2 s, more than twice its usual ${usual_seconds[$1]} s")
}

# Said at the end of every run, a failed one too.
report_retries_and_slow_stages() {
  if [ -s "$wine_retries" ]; then
    echo "== run again after a fault of wine's own: $(wc -l <"$wine_retries")"
    sed 's/^/   /' "$wine_retries"
  else
    echo "== run again after a fault of wine's own: none"
  fi
  [ "${#slow[@]}" -eq 0 ] || { echo "== slow stages:" && printf '   %s\n' "${slow[@]}"; }
}
trap 'rm -f "$ctest_log"; report_retries_and_slow_stages' EXIT

# build_and_test <preset>: configures, builds and runs the tests of one build.
build_and_test() {
  local preset=$1 started=$SECONDS
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs" | tee "$ctest_log"
  passed=$((passed + $(grep -oP 'tests passed, 0 tests failed out of \K[0-9]+' "$ctest_log")))
  took "$preset" $((SECONDS - started))
  echo "== $preset: $((SECONDS - started)) s"
}

build_and_test native

# The playground page (web preset): its engine against the native modhost's renders, and the page
# itself in headless Chromium and Firefox.
started=$SECONDS
echo "== web"
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"
# The page as a musician meets it (test_playground); playing a synth over Web MIDI, against a
# stand-in for it: out, the song's clock, input and channel (test_midi); keeping and sharing a
# setup: the browser's storage, links (a few hundred mutated ones), undo, drop (test_keeping).
for suite in test_playground test_midi test_keeping; do
  NALTO_MODHOST=build/native/modhost NALTO_PLAYGROUND="build/web/web/Nalto Playground.html" \
    /usr/bin/python3 "web/tests/$suite.py" -v 2>&1 | tee "$ctest_log"
  passed=$((passed + $(grep -oP '^Ran \K[0-9]+' "$ctest_log")))
done
# The page's engine takes patch files a musician downloads: a few hundred mutated ones must each
# end in a message (or play), never in a dead engine.
NODE_PATH=/usr/share/nodejs node --no-experimental-fetch web/tests/engine-node.mjs build/web/web \
  mutate examples 400
passed=$((passed + 1))
took web $((SECONDS - started))
echo "== web: $((SECONDS - started)) s"
build_and_test win32
build_and_test linux32

# Each module's fuzzer for a bounded time from the seed corpus; any finding fails the run.
started=$SECONDS
echo "== fuzz"
bash scripts/fuzz.sh
passed=$((passed + $(registered_modules | wc -l) + 1))  # one fuzzer per module, and the patch's
took fuzz $((SECONDS - started))

echo "== all tests passed"
printf '   %s\n' "${timings[@]}"
echo "tests: $passed passed, 0 failed"
