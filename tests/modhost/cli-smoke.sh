#!/usr/bin/env bash
# modhost's command line as a new user meets it: usage without a command, plain messages for
# wrong options and unknown modules, Windows libraries named as such, list choices shown once,
# and a patch that names its own module.
set -euo pipefail
modhost=$1
pacer=$2
work=$3

fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/modules"

# expect <status> <text the output holds> <command...>
expect() {
  local status=$1 text=$2 actual=0
  shift 2
  "$@" >"$work/said" 2>&1 || actual=$?
  [ "$actual" = "$status" ] || fail "$* exited $actual, not $status: $(cat "$work/said")"
  grep -Fq -- "$text" "$work/said" || fail "$* did not say: $text; it said: $(cat "$work/said")"
}

expect 2 "Usage: modhost [OPTIONS] SUBCOMMAND" "$modhost"
expect 2 "modhost: --timeout takes the seconds a check may take, more than 0" \
  "$modhost" validate "$pacer" --timeout 0

# Names are looked up in the module folder, which NALTO_MODULE_DIR chooses.
cp "$pacer" "$work/modules/My Clock.sem"
expect 0 "Nalto Pacer" env NALTO_MODULE_DIR="$work/modules" "$modhost" info "My Clock"
expect 2 "no module \"Nalto Pacr\": it is no library file, and the module folder $work/modules (set NALTO_MODULE_DIR to use another) has no \"Nalto Pacr.sem\"; the modules there: \"My Clock\"" \
  env NALTO_MODULE_DIR="$work/modules" "$modhost" validate "Nalto Pacr"

# A Windows library: its headers say so.
{
  printf 'MZ'
  head -c 58 /dev/zero
  printf '\x40\x00\x00\x00PE\x00\x00\x4c\x01'
  head -c 64 /dev/zero
} >"$work/Windows.sem"
expect 2 "$work/Windows.sem is a 32-bit Windows library (PE32, i386), which modhost on Linux cannot load" \
  "$modhost" validate "$work/Windows.sem"

# A list's choices once where each label is its value, and the default once.
expect 0 '"Pulse Divide"   in   list      4        12, 10, 8, 6, 4, 3, 2, 1' "$modhost" info "$pacer"

# A patch that names its module renders without one on the command line, and refuses another.
printf '{"module": "%s", "length": 100}' "$pacer" >"$work/named.json"
printf '{"length": 100}' >"$work/unnamed.json"
expect 0 "Nalto Pacer: 100 samples at 48000 Hz" "$modhost" render "$work/named.json" -o "$work/out"
expect 0 "Nalto Pacer: 100 samples" "$modhost" render "Nalto Pacer" "$work/named.json" -o "$work/out"
expect 2 "is for \"$pacer\" but the module given is \"Nalto Stepgate\"; give one or make them agree" \
  "$modhost" render "Nalto Stepgate" "$work/named.json" -o "$work/out"
expect 2 "names no module: add \"module\" to the patch or give the module before it" \
  "$modhost" render "$work/unnamed.json" -o "$work/out"
