#!/usr/bin/env bash
# The playground's live engine on examples/rack-all-three.json (the rack host, the three modules,
# the voice and clicks): the time one 128-sample quantum takes natively (release preset), under
# node and in headless Chromium and Firefox (web preset), each beside the quantum's budget at 48 kHz
# (2666.7 µs); the goal is at most 5 % of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
quanta=${BENCH_QUANTA:-2000}
echo "building (release and web presets)..."
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target nalto_bench >/dev/null
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)" >/dev/null
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

native=$(build/release/bench/nalto_bench --benchmark_filter='^playground/' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/^playground\/quantum_median/ { print $2 }')
node=$(NODE_PATH=/usr/share/nodejs node --no-experimental-fetch web/tests/engine-node.mjs \
  build/web/web bench examples/rack-all-three.json "$quanta" | cut -d' ' -f1)
for browser in chromium firefox; do
  printf -v "$browser" '%s' "$(/usr/bin/python3 bench/playground_browser.py "$browser" \
    "build/web/web/Nalto Playground.html" "$quanta" | cut -d' ' -f1)"
done

status=0
for where in native node chromium firefox; do
  micros=${!where}
  percent=$(awk -v m="$micros" 'BEGIN { printf "%.2f", 100 * m / (128 / 48000 * 1e6) }')
  verdict=$(awk -v p="$percent" 'BEGIN { print (p <= 5 ? "meets" : "misses") }')
  printf '  %-9s %8.2f µs per quantum  %5s %% of the budget  %s the 5 %% goal\n' \
    "$where" "$micros" "$percent" "$verdict"
  [ "$verdict" = meets ] || status=2
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
