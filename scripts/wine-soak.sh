#!/usr/bin/env bash
# Runs the win32 build's tests again and again, each time from a new wine prefix, as CI's first
# run on a fresh clone starts wine, and notes for each run its time, its result, the programs run
# again after a fault of wine's own, and the load average. Each round runs them twice: once with
# the machine left alone, and once while it is kept busy by a native build of a tree of its own
# (build/busy-native), made again from clean in a loop on every core, without ccache. Rounds
# rather than one series after the other, so that both see the same hours of the machine.
#
# usage: bash scripts/wine-soak.sh <rounds>
# Writes build/soak/alone.tsv and build/soak/busy.tsv, one line a run, and each run's CTest output
# beside them. The win32 build (and the native one, whose renders it compares with) must have
# been built.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=$1
out=build/soak
mkdir -p "$out"
for name in alone busy; do
  printf 'run\tstarted\tload before\tload after\tseconds\tresult\tretries\n' >"$out/$name.tsv"
done
cmake --preset native -B build/busy-native >/dev/null

builder=""
stop_builder() {
  [ -z "$builder" ] || kill -- -"$builder" 2>/dev/null || true
  [ -z "$builder" ] || wait "$builder" 2>/dev/null || true
  builder=""
}
trap stop_builder EXIT
start_builder() {
  setsid bash -c 'while :; do
      cmake --build build/busy-native --target clean >/dev/null 2>&1
      CCACHE_DISABLE=1 cmake --build build/busy-native -j"$(nproc)" >/dev/null 2>&1
    done' &
  builder=$!
  sleep 15  # the build under way before the tests start
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
# run_tests <name> <run>: one run from a new prefix, noted in <name>.tsv.
run_tests() {
  local name=$1 run=$2 log=$out/$1-$2.log before started at result seconds retries
  rm -rf build/win32/wineprefix
  before=$(load)
  started=$SECONDS
  at=$(date +%H:%M:%S)
  if ctest --preset win32 -j"$(nproc)" >"$log" 2>&1; then result=passed; else result=FAILED; fi
  seconds=$((SECONDS - started))
  retries=$(cat build/win32/wine-retries.log 2>/dev/null | wc -l)
  { echo "== retries:" && cat build/win32/wine-retries.log; } >>"$log" 2>&1
  [ "$result" = passed ] ||
    result="FAILED: $(grep -aE '^[[:space:]]*[0-9]+ - ' "$log" | tr -s ' ' | paste -sd, -)"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$run" "$at" "$before" "$(load)" "$seconds" "$result" \
    "$retries" | tee -a "$out/$name.tsv"
}

for run in $(seq 1 "$rounds"); do
  run_tests alone "$run"
  start_builder
  run_tests busy "$run"
  stop_builder
done
