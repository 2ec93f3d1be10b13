#!/usr/bin/env bash
# Builds the fuzzers (clang, AddressSanitizer, UndefinedBehaviorSanitizer), one per module and one
# for the patch reader ("patch"), and runs each for FUZZ_SECONDS (default 20) from the seed corpus
# in fuzz/corpus/. Fails on any finding: a crash,
# a sanitizer report, a leak, a hang longer than 10 s, or a broken host check.
#   bash scripts/fuzz.sh                      # the short run that scripts/test.sh makes
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh     # a longer local run
#   bash scripts/fuzz.sh pacer                # one module only (its folder in modules/registry.txt)
#   bash scripts/fuzz.sh patch                # the patch reader only
#   NALTO_FUZZ_BUILD_ONLY=1 bash scripts/fuzz.sh  # the fuzzers built, none run
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test

source scripts/registry.sh

seconds=${FUZZ_SECONDS:-20}
modules=("$@")
if [ ${#modules[@]} -eq 0 ]; then
  mapfile -t modules < <(registered_modules)
  modules+=(patch)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" --target "${modules[@]/#/nalto_fuzz_}" >/dev/null
# scripts/test.sh builds the fuzzers beside another stage and runs them later.
[ "${NALTO_FUZZ_BUILD_ONLY:-}" = 1 ] && exit 0

build=build/fuzz

# fuzz_one <module>: runs one fuzzer; its log and its result ("ok" or "FAILED") go to the build
# tree.
fuzz_one() {
  local module=$1
  # New inputs go into the build tree; the repository's seeds are only read.
  local corpus=$build/corpus/$module findings=$build/findings/$module log=$build/fuzz-$module.log
  mkdir -p "$corpus" "$findings"
  local seeds=() dictionary=() longest=2048
  # The example patches whole, and room for the patch fuzzer's own mutations to pass its bounds
  # (texts of 4096 bytes, nesting 32 deep) and to copy an entry a thousand times.
  [ "$module" = patch ] && longest=65536
  [ -d "fuzz/corpus/$module" ] && seeds=("fuzz/corpus/$module")
  [ -f "fuzz/$module.dict" ] && dictionary=(-dict="fuzz/$module.dict")
  if "$build/fuzz/nalto_fuzz_$module" "$corpus" "${seeds[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$longest" \
      -print_final_stats=1 -artifact_prefix="$findings/" "${dictionary[@]}" >"$log" 2>&1; then
    echo ok >"$log.result"
  else
    echo FAILED >"$log.result"
  fi
}

# Each fuzzer runs on one core, so as many run at once as the machine has cores.
for module in "${modules[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
  fuzz_one "$module" &
done
wait

failed=()
for module in "${modules[@]}"; do
  log=$build/fuzz-$module.log
  result=$(cat "$log.result")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz $module: $result, ${runs:-?} executions in ${seconds} s, ${speed:-?} per second"
  if [ "$result" = FAILED ]; then
    failed+=("$module")
    tail -n 40 "$log"
    echo "the input that failed is in $build/findings/$module/; replay it: $build/fuzz/nalto_fuzz_$module <file>"
  fi
done

[ ${#failed[@]} -eq 0 ] || { echo "fuzzing found faults in: ${failed[*]}"; exit 1; }
