#!/usr/bin/env bash
# Runs the win32 build's tests again and again, each time from a new wine prefix, as CI's first
# run on a fresh clone starts wine, and notes for each run its time, its result, the programs run
# again after a fault of wine's own, and the load average. With --busy, the machine is kept busy
# meanwhile by a native build of a tree of its own (build/busy-native), made again from clean in
# a loop, without ccache, on every core.
#
# usage: bash scripts/wine-soak.sh [--busy] <runs> <name>
# Writes build/soak/<name>.tsv, one line a run, and each run's CTest output beside it. The win32
# build (and the native one, whose renders it compares with) must have been built.
set -euo pipefail
cd "$(dirname "$0")/.."
busy=no
[ "$1" != --busy ] || { busy=yes && shift; }
runs=$1
name=$2
out=build/soak
mkdir -p "$out"
table=$out/$name.tsv
printf 'run\tstarted\tload before\tload after\tseconds\tresult\tretries\n' >"$table"

if [ "$busy" = yes ]; then
  cmake --preset native -B build/busy-native >/dev/null
  setsid bash -c 'while :; do
      cmake --build build/busy-native --target clean >/dev/null 2>&1
      CCACHE_DISABLE=1 cmake --build build/busy-native -j"$(nproc)" >/dev/null 2>&1
    done' &
  builder=$!
  trap 'kill -- -$builder 2>/dev/null || true' EXIT
  sleep 30  # the build under way before the first run
fi

load() { cut -d' ' -f1-3 /proc/loadavg; }
for run in $(seq 1 "$runs"); do
  rm -rf build/win32/wineprefix
  log=$out/$name-$run.log
  before=$(load)
  started=$SECONDS
  at=$(date +%H:%M:%S)
  if ctest --preset win32 -j"$(nproc)" >"$log" 2>&1; then result=passed; else result=FAILED; fi
  seconds=$((SECONDS - started))
  retries=$(cat build/win32/wine-retries.log 2>/dev/null | wc -l)
  {
    echo "== retries:"
    cat build/win32/wine-retries.log
  } >>"$log"
  [ "$result" = passed ] || result="FAILED: $(grep -aE '^[[:space:]]*[0-9]+ - ' "$log" | tr -s ' ' | paste -sd, -)"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$run" "$at" "$before" "$(load)" "$seconds" "$result" \
    "$retries" | tee -a "$table"
done
