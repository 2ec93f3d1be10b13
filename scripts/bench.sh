#!/usr/bin/env bash
# Builds the release preset and runs the whole benchmark several times: each module's process
# routine through its library and the stand-in host against its limit kernel and its plain
# per-sample form, and Nalto Pacer's minute against a naive clock. Within a run every benchmark is
# repeated in random order and its median CPU time taken; the summary gives each ratio as the
# median of the runs with its spread (lowest and highest run). A goal is missed only when no run
# meets it; then the script exits with 2. When the runs disagree the goal is marked unsure, which
# does not fail: that is noise, and a busy machine widens the spread.
#   bash scripts/bench.sh                              # everything, 5 runs
#   BENCH_RUNS=9 bash scripts/bench.sh                 # more runs
#   bash scripts/bench.sh --benchmark_filter=arpline   # any Google Benchmark option, every run
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo

runs=${BENCH_RUNS:-5}
echo "building the benchmarks (release preset)..."
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target nalto_bench >/dev/null

logs=build/release/bench/runs
rm -rf "$logs"
mkdir -p "$logs"
echo "load before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
ratioFiles=()
for ((run = 1; run <= runs; run++)); do
  printf 'run %d of %d ... ' "$run" "$runs"
  started=$SECONDS
  # A run's own verdict is no verdict: the summary judges over every run.
  build/release/bench/nalto_bench --benchmark_repetitions=5 --benchmark_min_time=0.05 \
    --benchmark_enable_random_interleaving=true --ratios="$logs/ratios-$run.tsv" "$@" \
    >"$logs/run-$run.txt" 2>&1 || [ $? -eq 2 ]
  ratioFiles+=("$logs/ratios-$run.tsv")
  echo "$((SECONDS - started)) s"
done
echo "each run's full output: $logs/run-<n>.txt; load after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
build/release/bench/nalto_bench --summarize "${ratioFiles[@]}"
