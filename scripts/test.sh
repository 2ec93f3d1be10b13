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
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
source scripts/registry.sh

jobs=$(nproc)
timings=()
passed=0
ctest_log=$(mktemp)
beside_log=$(mktemp)
stage_log=$(mktemp)

# Each stage's usual time in seconds, from a fresh clone on a 2-core machine (docs/building.md); a
# stage that takes more than twice as long is named at the end, as is every program of the win32
# build that was run again after a fault of wine's own (cmake/run-windows-program.sh,
# start-wine.sh).
# linux32 and fuzz: their tests and fuzzers alone, their builds running beside win32 (36 s of
# tests; five fuzzers of 20 s, two at a time).
declare -A usual_seconds=([native]=256 [web]=740 [win32]=1000 [linux32]=60 [fuzz]=80)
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
beside=""  # the stage running beside the others, if any
end_run() {
  [ -z "$beside" ] || kill -- -"$beside" 2>/dev/null || true
  rm -f "$ctest_log" "$beside_log" "$stage_log"
  report_retries_and_slow_stages
}
trap end_run EXIT

# build_and_test <preset> [<log>]: configures, builds and runs the tests of one build; its last
# line is "== <preset>: <seconds> s, <tests passed> tests passed".
build_and_test() {
  local preset=$1 log=${2:-$ctest_log} started=$SECONDS
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs" | tee "$log"
  echo "== $preset: $((SECONDS - started)) s," \
    "$(grep -oP 'tests passed, 0 tests failed out of \K[0-9]+' "$log") tests passed"
}

# counts <stage output>: adds a stage's time and tests from its last line.
counts() {
  local line
  line=$(grep -E '^== [a-z0-9]+: [0-9]+ s, [0-9]+ tests passed$' <<<"$1" | tail -1)
  [[ $line =~ ^==\ ([a-z0-9]+):\ ([0-9]+)\ s,\ ([0-9]+) ]]
  took "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
  passed=$((passed + BASH_REMATCH[3]))
}

build_and_test native | tee "$stage_log"
counts "$(cat "$stage_log")"

# The playground page (web preset): its engine against the native modhost's renders, and the page
# itself in headless Chromium and Firefox. Nothing runs beside it: the page suites play in real
# time, and a build beside them starves the browsers' audio.
started=$SECONDS
echo "== web"
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"
# The page as a musician meets it (test_playground); playing a synth over Web MIDI, against a
# stand-in for it: out, the song's clock, input and channel (test_midi); keeping and sharing a
# setup: the browser's storage, links (a few hundred mutated ones), undo, drop (test_keeping); the
# page as a musician sees it: one screen, a phone's column, axe-core, screenshots kept in
# build/web/screenshots/ (test_look).
for suite in test_playground test_midi test_keeping test_look; do
  NALTO_MODHOST=build/native/modhost NALTO_PLAYGROUND="build/web/web/Nalto Playground.html" \
    /usr/bin/python3 "web/tests/$suite.py" -v 2>&1 | tee "$ctest_log"
  passed=$((passed + $(grep -oP '^Ran \K[0-9]+' "$ctest_log")))
done
# The page's engine takes patch files a musician downloads: a few hundred mutated ones must each
# end in a message (or play), never in a dead engine.
NODE_PATH=/usr/share/nodejs node --no-experimental-fetch web/tests/engine-node.mjs build/web/web \
  mutate examples 400
passed=$((passed + 1))
echo "== web: the page's screenshots, kept for a person to look at: $(ls build/web/screenshots | tr '\n' ' ')(build/web/screenshots/)"
took web $((SECONDS - started))
echo "== web: $((SECONDS - started)) s"

# The linux32 and fuzz builds beside the win32 stage, at the lowest priority: the win32 stage
# leaves a core idle while wine starts (one chain of processes) and while its last long tests run
# alone, and these builds take that time rather than stages of their own. Only builds run beside
# it: their tests and the fuzzers run afterwards at full priority, since their time limits are
# wall-clock ones. The builds' output is shown once they have ended.
set -m
(
  renice -n 19 -p "$BASHPID" >/dev/null
  cmake --preset linux32 >/dev/null && cmake --build --preset linux32 -j"$jobs"
  NALTO_FUZZ_BUILD_ONLY=1 bash scripts/fuzz.sh
) >"$beside_log" 2>&1 &
beside=$!
set +m
build_and_test win32 | tee "$stage_log"
counts "$(cat "$stage_log")"
beside_started=$SECONDS
wait "$beside" || { beside="" && cat "$beside_log" && echo "== the linux32 and fuzz builds failed" &&
  exit 1; }
beside=""
echo "== the linux32 and fuzz builds (beside win32; waited for them $((SECONDS - beside_started)) s)"
tail -3 "$beside_log"
build_and_test linux32 | tee "$stage_log"
counts "$(cat "$stage_log")"

# Each module's fuzzer for a bounded time from the seed corpus; any finding fails the run.
started=$SECONDS
echo "== fuzz"
bash scripts/fuzz.sh
passed=$((passed + $(registered_modules | wc -l) + 1))  # one fuzzer per module, and the patch's
took fuzz $((SECONDS - started))

echo "== all tests passed"
printf '   %s\n' "${timings[@]}"
echo "tests: $passed passed, 0 failed"
