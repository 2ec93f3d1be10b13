#!/usr/bin/env bash
# SIGTERM and SIGINT end `modhost validate` and the process running its check with it: sent while
# a check runs, validate has ended and left no check's process behind within a few seconds.
#
# usage: validate-interrupt.sh <modhost> <library>
set -uo pipefail
modhost=$1
library=$2
for signal in TERM INT; do
  "$modhost" validate --seed 1 "$library" >/dev/null 2>&1 &
  validator=$!
  # Until a check's process runs.
  for _ in $(seq 100); do
    checks=$(pgrep -P "$validator")
    [ -n "$checks" ] && break
    sleep 0.1
  done
  [ -n "$checks" ] || { echo "no check's process started"; kill -9 "$validator"; exit 1; }
  sent=$(date +%s%N)
  kill -"$signal" "$validator"
  wait "$validator"
  took=$((($(date +%s%N) - sent) / 1000000))
  for check in $checks; do
    for _ in $(seq 50); do kill -0 "$check" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$check" 2>/dev/null; then
      echo "SIG$signal: the check's process $check outlived validate"
      kill -9 "$check"
      exit 1
    fi
  done
  echo "SIG$signal: validate ended in $took ms, and its check's process with it"
  [ "$took" -lt 5000 ] || { echo "SIG$signal: validate took $took ms to end"; exit 1; }
done
