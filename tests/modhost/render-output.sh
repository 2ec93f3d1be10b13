#!/usr/bin/env bash
# What `modhost render` leaves in its output folder: a render replaces an earlier one whole, a
# folder holding other files is refused, and a full disk fails the render with the file named
# while the earlier render stays as it was.
set -euo pipefail
modhost=$1
library=$2
work=$3

fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
patch() { printf '{"module": "%s", "length": %s, "host": {"tempo": 120}}' "$library" "$1"; }
patch 4800 >"$work/short.json"
patch 480000 >"$work/long.json"

# A render with only changes replaces one with every sample: no outputs.csv stays behind.
"$modhost" render "$work/short.json" -o "$work/out" >/dev/null
[ -s "$work/out/outputs.csv" ] || fail "no outputs.csv"
"$modhost" render "$work/short.json" -o "$work/out" --csv changes >/dev/null
[ ! -e "$work/out/outputs.csv" ] || fail "outputs.csv of the earlier render left behind"
[ -s "$work/out/output-changes.csv" ] || fail "no output-changes.csv"
tail -n +2 "$work/out/output-changes.csv" | sort -t, -k1,1n -k3,3n -c ||
  fail "output-changes.csv is not in time order (sample, then pin)"
[ "$(ls -A "$work")" = "$(printf 'long.json\nout\nshort.json')" ] ||
  fail "left beside the output: $(ls -A "$work")"

# A folder with files no render writes is refused and left alone.
mkdir "$work/mine"
echo kept >"$work/mine/notes.txt"
if "$modhost" render "$work/short.json" -o "$work/mine" 2>"$work/refused"; then
  fail "rendered into a folder of other files"
fi
grep -q 'holds "notes.txt", which no render writes' "$work/refused" || fail "$(cat "$work/refused")"
[ "$(cat "$work/mine/notes.txt")" = kept ] || fail "notes.txt changed"

# A full disk: a small file system in a mount namespace of its own.
namespace=()
if unshare -m true 2>/dev/null; then
  namespace=(unshare -m)
elif unshare -rm true 2>/dev/null; then
  namespace=(unshare -rm)
else
  echo "full disk not tried: no mount namespace can be made here"
  exit 0
fi
mkdir "$work/disk"
"${namespace[@]}" bash -euo pipefail -c '
  modhost=$1 work=$2
  fail() { echo "FAILED: $*"; exit 1; }
  mount -t tmpfs -o size=256k none "$work/disk"
  "$modhost" render "$work/short.json" -o "$work/disk/out" >/dev/null
  cp "$work/disk/out/outputs.csv" "$work/earlier.csv"
  if "$modhost" render "$work/long.json" -o "$work/disk/out" 2>"$work/full"; then
    fail "a render onto a full disk exited 0"
  fi
  grep -Eq "^modhost: cannot (write|close) .*/outputs.csv: No space left on device$" "$work/full" ||
    fail "$(cat "$work/full")"
  cmp -s "$work/disk/out/outputs.csv" "$work/earlier.csv" || fail "the earlier render was changed"
  [ "$(ls -A "$work/disk")" = out ] || fail "left on the disk: $(ls -A "$work/disk")"
' full-disk "$modhost" "$work"
