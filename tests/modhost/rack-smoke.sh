#!/usr/bin/env bash
# `modhost render` on a rack demonstration, the patch alone: the outputs CSV with a column per
# instance's output, the events CSV with the instances and their idle stretches, a timing diagram
# with a section per instance whose wired inputs say where they come from, and, when a MIDI output
# sent anything, a Standard MIDI File.
#   rack-smoke.sh MODHOST PATCH FOLDER
set -euo pipefail
modhost=$1
patch=$2
folder=$3

rm -rf "$folder"
"$modhost" render "$patch" -o "$folder"
for file in outputs.csv events.csv timing.svg; do
  [ -s "$folder/$file" ] || { echo "missing or empty: $file"; exit 1; }
done
head -n 1 "$folder/outputs.csv" | grep -q '"clock · Pulse Out"' || { echo "no instance columns"; exit 1; }
head -n 1 "$folder/events.csv" | grep -q ',instance,' || { echo "events.csv has no instance"; exit 1; }
grep -q ',host,-1,"",idle,' "$folder/events.csv" || { echo "events.csv shows no idling"; exit 1; }
grep -q '>from clock · Pulse Out<' "$folder/timing.svg" || { echo "no wired lane label"; exit 1; }
grep -q 'idle, samples' "$folder/timing.svg" || { echo "no idle shading"; exit 1; }
if grep -q '"Nalto Arpline"' "$patch"; then
  [ "$(head -c 4 "$folder/midi-out.mid")" = "MThd" ] || { echo "midi-out.mid is no MIDI file"; exit 1; }
fi

# Every file a render writes is one a later render may replace: the rack renders again into its
# own folder.
"$modhost" render "$patch" -o "$folder" >/dev/null || { echo "a second render into its own folder failed"; exit 1; }
[ -s "$folder/rack.svg" ] || { echo "missing or empty after the second render: rack.svg"; exit 1; }
