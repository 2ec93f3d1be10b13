#!/usr/bin/env bash
# A rack patch that is refused leaves nothing behind: modhost exits with 2, says in one line what
# is wrong with which wire of which file, and makes no output folder.
#   rack-refusal.sh MODHOST WORKDIR
set -uo pipefail
modhost=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
cat >"$work/rack.json" <<'PATCH'
{"rack": [{"name": "clock", "module": "Nalto Pacer"}, {"name": "steps", "module": "Nalto Stepgate"}],
 "wires": [{"from": ["clock", "Pulse Out"], "to": ["steps", "Input"]},
           {"from": ["steps", "Output"], "to": ["clock", "Pulse Divide"]}]}
PATCH
"$modhost" render "$work/rack.json" -o "$work/out" 2>"$work/stderr"
status=$?
message=$(cat "$work/stderr")
expected="modhost: $work/rack.json: wires[1] (steps · Output → clock · Pulse Divide): a stream output cannot feed a list input"
[ "$status" -eq 2 ] || { echo "exit status $status, expected 2"; exit 1; }
[ "$message" = "$expected" ] || { printf 'message:  %s\nexpected: %s\n' "$message" "$expected"; exit 1; }
[ ! -e "$work/out" ] || { echo "the refused render made $work/out"; exit 1; }
echo "refused, nothing written"
