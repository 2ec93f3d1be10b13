#!/usr/bin/env bash
# `modhost render --from --to`: the diagram shows only the window, and with --window-csv the CSV
# files hold only its rows; times in the patch's forms; a window that is empty, reversed, past the
# end or no time is refused with one line naming the option.
#   render-window.sh MODHOST PACER FOLDER
set -euo pipefail
modhost=$1
pacer=$2
work=$3

fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
printf '{"module": "%s", "length": "2s", "host": {"tempo": 120, "transport": true}}' "$pacer" \
  >"$work/patch.json"

# The diagram's window only: the CSV keeps every sample.
"$modhost" render "$work/patch.json" -o "$work/diagram" --from 0.5s --to 1000ms >"$work/said"
grep -q "timing.svg  the timing diagram of samples 24000 to 48000" "$work/said" ||
  fail "no window said: $(cat "$work/said")"
grep -q "shown: samples 24000 to 48000, 24000 samples (500 ms)" "$work/diagram/timing.svg" ||
  fail "the diagram does not say its window"
[ "$(wc -l <"$work/diagram/outputs.csv")" = 96001 ] || fail "outputs.csv lost rows without --window-csv"

# The CSV files too: the rows of samples 24000 to 47999, events inside the window only.
"$modhost" render "$work/patch.json" -o "$work/csv" --from 24000 --to 48000smp --window-csv >/dev/null
[ "$(sed -n 2p "$work/csv/outputs.csv" | cut -d, -f1)" = 24000 ] || fail "outputs.csv starts elsewhere"
[ "$(tail -n 1 "$work/csv/outputs.csv" | cut -d, -f1)" = 47999 ] || fail "outputs.csv ends elsewhere"
[ "$(wc -l <"$work/csv/outputs.csv")" = 24001 ] || fail "outputs.csv has rows outside the window"
awk -F, 'NR > 1 && ($1 < 24000 || $1 >= 48000) { exit 1 }' "$work/csv/events.csv" ||
  fail "events.csv has rows outside the window"
"$modhost" render "$work/patch.json" -o "$work/changes" --from 1s --window-csv --csv changes >/dev/null
[ "$(sed -n 2p "$work/changes/output-changes.csv" | cut -d, -f1)" = 48000 ] ||
  fail "output-changes.csv does not start with the window's first values"

# expect_refusal <message> <options...>
expect_refusal() {
  local message=$1 status=0
  shift
  "$modhost" render "$work/patch.json" -o "$work/refused" "$@" >"$work/said" 2>&1 || status=$?
  [ "$status" = 2 ] || fail "$* exited $status, not 2"
  grep -Fxq "modhost: $message" "$work/said" || fail "$* said: $(cat "$work/said")"
  [ ! -e "$work/refused" ] || fail "$* left a folder"
}
expect_refusal "--from: 3s lies past the end of the render (96000 samples)" --from 3s
expect_refusal "--from 1s must come before --to 0.5s (samples 48000 and 24000)" --from 1s --to 0.5s
expect_refusal "--from 1s must come before --to 1s (samples 48000 and 48000)" --from 1s --to 1s
expect_refusal '--to: "soon" is not a time (samples, or a text like "1.5s" or "250ms")' --to soon
expect_refusal '--from: unknown time unit "min" in "1min" (use s, ms or smp)' --from 1min
echo "render windows: ok"
