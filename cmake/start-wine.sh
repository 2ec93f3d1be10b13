#!/usr/bin/env bash
# Starts the wine server for a test run and runs wineboot, which creates the wine prefix when it
# is missing and starts wine's services. Under qemu-i386 the server has been seen to crash during
# wineboot, which then never ended: each attempt has a limit, and a failed one is made again from
# a stopped server, three times at most.
#
# usage: start-wine.sh <wineserver> <log file> <prefix folder> <wine command>...
set -u
server=$1
log=$2
prefix=$3
shift 3
mkdir -p "$prefix"  # the server works in the prefix's folder
for attempt in 1 2 3; do
  { "$server" -k; timeout 30 "$server" -w; } >/dev/null 2>&1
  if { "$server" -p && timeout -k 5 240 "$@" wineboot --init; } >"$log" 2>&1 </dev/null; then
    [ "$attempt" -eq 1 ] || echo "wine started at attempt $attempt"
    exit 0
  fi
  echo "wine did not start at attempt $attempt; the end of its output:"
  tail -n 5 "$log"
done
exit 1
