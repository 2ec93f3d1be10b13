#!/usr/bin/env bash
# modhost render's sound on the command line: a patch's audio.wav, audio.ogg with --ogg, none
# with --no-audio, none
# for a render over ten minutes unless --audio is given (and it says so), and a bad "listen"
# entry refused in one line naming the file and the entry, with nothing written.
# usage: audio-smoke.sh <modhost> <Nalto Pacer library> <work folder>
set -euo pipefail
modhost=$1
pacer=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

cat >"$work/short.json" <<'JSON'
{"length": "1s", "listen": [{"click": "Pulse Out", "accent": "Bar Start"}]}
JSON
# Over ten minutes, at the lowest sample rate so that it plays quickly.
cat >"$work/long.json" <<'JSON'
{"sampleRate": 1000, "length": "601s", "csv": "changes"}
JSON
cat >"$work/bad.json" <<'JSON'
{"length": 100, "listen": [{"click": "Bar Start"}, {"notes": "Pulse Out"}]}
JSON

"$modhost" render "$pacer" "$work/short.json" -o "$work/short" >"$work/short.log"
[ -s "$work/short/audio.wav" ] && [ ! -e "$work/short/audio.ogg" ] || fail "short: not audio.wav alone"
"$modhost" render "$pacer" "$work/short.json" -o "$work/short" --ogg >/dev/null
for file in audio.wav audio.ogg; do [ -s "$work/short/$file" ] || fail "--ogg: no $file"; done
grep -q 'audio.wav  clicks of "Pulse Out" (accented by "Bar Start")' "$work/short.log" ||
  fail "short: the summary does not say what is heard: $(cat "$work/short.log")"

"$modhost" render "$pacer" "$work/short.json" -o "$work/quiet" --no-audio >/dev/null
[ ! -e "$work/quiet/audio.wav" ] && [ ! -e "$work/quiet/audio.ogg" ] || fail "--no-audio wrote sound"

"$modhost" render "$pacer" "$work/long.json" -o "$work/long" >"$work/long.log"
[ ! -e "$work/long/audio.wav" ] || fail "a render over ten minutes wrote sound without --audio"
grep -q 'give --audio' "$work/long.log" || fail "long: does not ask for --audio: $(cat "$work/long.log")"
"$modhost" render "$pacer" "$work/long.json" -o "$work/long" --audio >/dev/null
[ -s "$work/long/audio.wav" ] || fail "--audio wrote no sound"

if "$modhost" render "$pacer" "$work/bad.json" -o "$work/bad" >"$work/bad.out" 2>"$work/bad.err"; then
  fail "a bad listen entry was accepted"
fi
expected="modhost: $work/bad.json: listen[1].notes: \"Pulse Out\" is a stream pin; notes come from a MIDI output"
[ "$(cat "$work/bad.err")" = "$expected" ] || fail "bad: said $(cat "$work/bad.err")"
[ ! -e "$work/bad" ] || fail "bad: an output folder was written"
echo "ok"
