#!/usr/bin/env bash
# cmake/start-wine.sh makes a failed start's next attempt from nothing: the server stopped and the
# prefix removed, so that a prefix a crash left broken cannot outlive its attempt. Each case
# gives the state of the prefix, wineboot's steps (fake-wineboot.sh) and what must come of them.
#
# usage: start-cases.sh <start-wine.sh>
set -u
starter=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix FAKE_WINE_EVENTS=$work/events

failed=0
# expect <prefix: none|whole|broken> <steps> <exit status> <attempts> <retry log lines> [<text>]
expect() {
  local prefix=$1 steps=$2 status=$3 attempts=$4 logged=$5 text=${6:-} problem=""
  rm -rf "$WINEPREFIX" "$work/events"
  echo "a line from an earlier run" >"$work/retries"
  touch "$work/events"
  if [ "$prefix" != none ]; then
    mkdir -p "$WINEPREFIX/drive_c/windows/system32"
    touch "$WINEPREFIX/system.reg" "$WINEPREFIX/drive_c/windows/system32/kernel32.dll"
  fi
  [ "$prefix" != broken ] || rm "$WINEPREFIX/drive_c/windows/system32/kernel32.dll"

  bash "$starter" "$here/fake-wineserver.sh" "$work/log" "$WINEPREFIX" "$work/retries" \
    bash "$here/fake-wineboot.sh" "$steps" >"$work/out" 2>&1
  local actual=$? actual_attempts actual_logged order
  actual_attempts=$(grep -c '^wineboot' "$work/events")
  actual_logged=$(wc -l <"$work/retries")
  # Before every wineboot the server was stopped, and then started.
  order=$(sed -n 's/^server -\([kp]\).*/\1/p; s/^wineboot.*/b/p' "$work/events" | tr -d '\n')
  [ "$actual" -eq "$status" ] || problem+="exit $actual, expected $status; "
  [ "$actual_attempts" -eq "$attempts" ] || problem+="$actual_attempts attempts, expected $attempts; "
  [ "$actual_logged" -eq "$logged" ] || problem+="$actual_logged retry log lines, expected $logged; "
  [[ "$order" =~ ^(kpb)+$ ]] || problem+="server calls and wineboots in the order $order; "
  [ -z "$text" ] || grep -qF -- "$text" "$work/out" "$work/retries" || problem+="no \"$text\"; "
  if [ "$actual" -eq 0 ] && [ ! -e "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
    problem+="started, but the prefix lacks kernel32.dll; "
  fi
  if [ -n "$problem" ]; then
    printf 'FAIL  %s prefix, %s: %soutput:\n' "$prefix" "$steps" "$problem"
    cat "$work/out" "$work/retries" "$work/events"
    failed=1
  else
    echo "ok    $prefix prefix, $steps: exit $actual after $actual_attempts attempts"
  fi
}

expect none boot 0 1 0
expect whole boot 0 1 0
# A file of wine's removed from the prefix: the second attempt makes a new one.
expect broken boot 0 2 1 "wine_start: attempt 2 after exit 1 after "
# The server crashed while it made the prefix, as seen under qemu.
expect none server-crash,boot 0 2 1 "wine started at attempt 2"
expect none server-crash 1 3 2 "wine did not start at attempt 3"
exit $failed
