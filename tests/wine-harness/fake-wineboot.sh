#!/usr/bin/env bash
# Stands in for wine running wineboot, for the tests of cmake/start-wine.sh. Each run takes the
# next step of a plan and is noted in $FAKE_WINE_EVENTS:
#   boot          makes the prefix ($WINEPREFIX) when it has none; a prefix that lacks
#                 kernel32.dll fails as wine does
#   server-crash  the server crashes halfway through making the prefix, which lacks kernel32.dll
#
# usage: fake-wineboot.sh <step>[,<step>]... wineboot --init
set -u
IFS=, read -ra steps <<<"$1"
runs=$(grep -c '^wineboot' "$FAKE_WINE_EVENTS")
step=${steps[$runs]:-${steps[-1]}}
echo "wineboot $step" >>"$FAKE_WINE_EVENTS"
system32=$WINEPREFIX/drive_c/windows/system32

case $step in
  boot)
    if [ ! -e "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$system32" && touch "$system32/kernel32.dll" "$WINEPREFIX/system.reg"
    elif [ ! -e "$system32/kernel32.dll" ]; then
      echo "wine: could not load kernel32.dll, status c0000135"
      exit 1
    fi ;;
  server-crash)
    mkdir -p "$system32" && touch "$WINEPREFIX/system.reg"
    echo "wineserver crashed, please enable coredumps (ulimit -c unlimited) and restart."
    exit 1 ;;
esac
