#!/usr/bin/env bash
# Starts the wine server for a test run and runs wineboot, which creates the wine prefix when it
# is missing and starts wine's services. Under qemu-i386 the server has been seen to crash during
# wineboot, which then never ended or left a half-made prefix behind (every later start then
# failed with "could not load kernel32.dll"). So each attempt has a limit, and a failed attempt's
# successor starts from nothing: the server stopped and the prefix, which is this build tree's
# own, removed. Three attempts at most. Every attempt after the first is noted in the retry log
# (one line each), which this script starts afresh, as the first thing of a test run.
# The limit is ten times wineboot's usual time on a quiet machine: on a machine busy with other
# builds, making a new prefix has taken more than 240 s.
#
# usage: start-wine.sh <wineserver> <log file> <prefix folder> <retry log> <wine command>...
set -u
server=$1
log=$2
prefix=$3
retries=$4
shift 4
limit=600
: >"$retries"

stop_server() {
  { "$server" -k; timeout 30 "$server" -w; } >/dev/null 2>&1
}

for attempt in 1 2 3; do
  stop_server
  [ "$attempt" -eq 1 ] || rm -rf "$prefix"
  mkdir -p "$prefix"  # the server works in the prefix's folder
  began=$SECONDS
  { "$server" -p && timeout -k 5 "$limit" "$@" wineboot --init; } >"$log" 2>&1 </dev/null
  status=$?
  if [ "$status" -eq 0 ]; then
    [ "$attempt" -eq 1 ] || echo "wine started at attempt $attempt"
    exit 0
  fi
  # A status of 137 alone does not tell the limit's kill from another (the kernel's, when memory
  # ran out), so the time taken does.
  reason="exit $status after $((SECONDS - began)) s: $(grep -v '^[[:space:]]*$' "$log" | tail -n 1)"
  [ $((SECONDS - began)) -lt "$limit" ] || reason="wineboot did not end within $limit s"
  echo "wine did not start at attempt $attempt; the end of its output:"
  tail -n 5 "$log"
  [ "$attempt" -eq 3 ] || echo "wine_start: attempt $((attempt + 1)) after $reason" >>"$retries"
done
exit 1
