#!/usr/bin/env bash
# Shows that a broken wine prefix does not outlive wine_start's first attempt: removes a file of
# wine's from the win32 build's prefix (its kernel32.dll), runs wine_start and wine_stop, and
# fails unless wine started at the second attempt from a new prefix. The win32 build must have
# been built; its prefix is made first when it is missing.
#
# usage: bash scripts/wine-broken-prefix.sh
set -euo pipefail
cd "$(dirname "$0")/.."
kernel32=build/win32/wineprefix/drive_c/windows/system32/kernel32.dll
only_wine='^wine_(start|stop)$'

[ -e "$kernel32" ] || ctest --preset win32 -R "$only_wine" >/dev/null
rm "$kernel32"
echo "removed $kernel32"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
started=$SECONDS
ctest --preset win32 -R "$only_wine" --output-on-failure -V 2>&1 | tee "$log" |
  grep -aE 'wine (did not start|started)|could not load|wine_start:|tests passed|Passed|Failed' || true
echo "retry log: $(cat build/win32/wine-retries.log)"
echo "$((SECONDS - started)) s"
grep -q 'wine started at attempt 2' "$log" && grep -q '100% tests passed' "$log" && [ -e "$kernel32" ] &&
  echo "recovered: wine started at attempt 2, and the new prefix has kernel32.dll"
