#!/usr/bin/env bash
# Renders one patch with the native modhost and with the Windows one (under wine, with the shipped
# libraries), and fails unless every file is the same, byte for byte; `modhost info` of the module
# must also be the same, but for the library's path and Windows' line ends.
#
# usage: compare-renders.sh <native modhost> <windows modhost> <patch.json> <work folder>
set -euo pipefail
native=$1
windows=$2
patch=$3
work=$4

if [ ! -x "$native" ]; then
  echo "FAIL: no native modhost at $native; build the native preset first (scripts/test.sh does)"
  exit 1
fi

# The module the patch plays: its "module" key, else its file name's prefix; a patch that names
# its modules inside (a rack) is rendered without one.
module=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("module", ""))' "$patch")
if [ -z "$module" ]; then
  case $(basename "$patch") in
    pacer-*) module="Nalto Pacer" ;;
    stepgate-*) module="Nalto Stepgate" ;;
    arpline-*) module="Nalto Arpline" ;;
  esac
fi
module_args=()
[ -z "$module" ] || module_args=("$module")

rm -rf "$work"
mkdir -p "$work"
# Sound is made only where its libraries are (not on Windows): the native render leaves it out.
"$native" render "${module_args[@]}" "$patch" -o "$work/native" --no-audio >/dev/null
"$windows" render "${module_args[@]}" "$patch" -o "$work/windows" >"$work/windows.log" 2>&1 ||
  { echo "FAIL: the Windows modhost could not render $patch:"; cat "$work/windows.log"; exit 1; }
grep -a '^wine-retry: ' "$work/windows.log" || true  # a run again after a fault of wine's own

failed=0
files=$(cd "$work/native" && ls)
[ "$files" = "$(cd "$work/windows" && ls)" ] ||
  { echo "FAIL: files differ: native: $(echo $files); windows: $(cd "$work/windows" && echo *)"; failed=1; }

# Arpline's random modes draw from the C runtime's generator, which is glibc's on Linux and
# msvcrt's on Windows: from the first sample a random mode plays, the two renders rightly part.
# Up to that sample the recordings must still agree to the byte; the MIDI file and the diagram,
# which cover the whole render, cannot be compared then.
random_from=$(grep -m1 -E '^[0-9]+,[^,]*,in,[0-9]+,"([^"]* · )?Mode",list,[0-9]+,"Random' "$work/native/events.csv" |
  cut -d, -f1 || true)
before() { awk -F, -v end="$random_from" 'NR == 1 || $1 < end' "$1"; }

for file in $files; do
  if [ -n "$random_from" ]; then
    case $file in
      *.csv)
        if cmp -s <(before "$work/native/$file") <(before "$work/windows/$file"); then
          echo "same  $file up to sample $random_from, where a random mode starts"
        else
          echo "FAIL  $file differs before sample $random_from"
          failed=1
        fi
        ;;
      *) echo "skip  $file: a random mode plays from sample $random_from (the C runtimes differ)" ;;
    esac
  elif cmp -s "$work/native/$file" "$work/windows/$file"; then
    echo "same  $file ($(stat -c %s "$work/native/$file") bytes)"
  else
    echo "FAIL  $file: $(cmp "$work/native/$file" "$work/windows/$file" 2>&1 || true)"
    failed=1
  fi
done

if [ -n "$module" ]; then
  without_path() { tr -d '\r' | grep -v '^  library '; }
  if diff <("$native" info "$module" | without_path) <("$windows" info "$module" | without_path) \
      >"$work/info.diff"; then
    echo "same  modhost info \"$module\""
  else
    echo "FAIL  modhost info \"$module\" differs:"
    cat "$work/info.diff"
    failed=1
  fi
  echo "windows $("$windows" info "$module" | tr -d '\r' | grep '^  library ')"
fi
exit $failed
