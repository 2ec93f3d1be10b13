#!/usr/bin/env bash
# cmake/run-windows-program.sh runs a Windows program again only when wine or qemu failed on their
# own, never when the fault can be the program's or a module's: each case gives the runs' steps
# (fake-wine.sh) and what must come of them.
#
# usage: retry-cases.sh <run-windows-program.sh>
set -u
runner=$1
fake=$(dirname "$0")/fake-wine.sh
fake_server=$(dirname "$0")/fake-wineserver.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export FAKE_WINE_EVENTS=$work/events FAKE_WINE_WEDGED=$work/wedged
export FAKE_WINE_RESTARTED=$work/retries.restarted  # the runner's mark of a restart

failed=0
# expect <steps> <exit status> <runs> <retry log lines> <server restarts> [<text in the output>]
expect() {
  local steps=$1 status=$2 runs=$3 logged=$4 restarts=$5 text=${6:-} problem=""
  rm -f "$work/runs" "$work/retries" "$work/events" "$work/wedged" "$FAKE_WINE_RESTARTED"
  NALTO_WINE_TIME_LIMIT=2 NALTO_WINE_PROBE_LIMIT=2 bash "$runner" "$work/retries" "$fake_server" \
    bash "$fake" "$work/runs" "$steps" prog.exe >"$work/out" 2>&1
  local actual=$?
  local actual_runs actual_logged
  actual_runs=$(cat "$work/runs")
  actual_logged=$(cat "$work/retries" 2>/dev/null | wc -l)
  [ "$actual" -eq "$status" ] || problem+="exit $actual, expected $status; "
  [ "$actual_runs" -eq "$runs" ] || problem+="$actual_runs runs, expected $runs; "
  [ "$actual_logged" -eq "$logged" ] || problem+="$actual_logged retry log lines, expected $logged; "
  local actual_restarts
  actual_restarts=$(grep -c -- '-k' "$work/events" 2>/dev/null)
  [ "${actual_restarts:-0}" -eq "$restarts" ] ||
    problem+="${actual_restarts:-0} server restarts, expected $restarts; "
  [ -z "$text" ] || grep -qF -- "$text" "$work/out" || problem+="no \"$text\"; "
  if [ -n "$problem" ]; then
    printf 'FAIL  %s: %soutput:\n' "$steps" "$problem"
    cat "$work/out" "$work/retries" 2>/dev/null
    failed=1
  else
    echo "ok    $steps: exit $actual after $actual_runs runs, $actual_logged retries logged"
  fi
}

# Wine's own faults: run again, visibly, and the last run's result is the program's.
expect no-kernel32,pass 0 2 1 0 "wine-retry: prog.exe run again (retry 1 of at most 2), exit 1 after wine's own fault: wine: could not load kernel32.dll"
expect server-crash,pass 0 2 1 0 "[  PASSED  ] 1 test."
expect signal-between-calls,no-kernel32,pass 0 3 2 0 "retry 2 of at most 2"
expect no-kernel32 1 3 2 0 "could not load kernel32.dll"
# Wine that runs nothing at all: its server started again, and the program run again.
expect wedge,pass 0 2 1 1 "exit 124 after wine's own fault: wine ran nothing (cmd.exe /c exit did not end within 2 s); its server started again"
expect wedge 124 3 2 2 "hang: prog.exe did not end within 2 s, while in no call into a module library"
expect ended-by-restart,pass 0 2 1 0 "exit 137 after wine's own fault: ended when wine's server was started again"
# Faults that may be the program's or a module's: never run again.
expect signal-in-module,pass 139 1 0 0 "uncaught target signal"
expect failed-test,pass 139 1 0 0 "[  FAILED  ] Plan.Step"
expect module-crash,pass 3 1 0 0 "crash: process routine"
expect plain-failure,pass 2 1 0 0 "cannot read patch.json"
expect hang,pass 124 1 0 0 "hang: prog.exe did not end within 2 s, while in no call into a module library"
expect hang-in-module,pass 124 1 0 0 "hang: Z:\\fake\\Nalto Fake.sem has not returned from its process routine within 2 s"
# A program that passes is run once.
expect pass 0 1 0 0 "[  PASSED  ] 1 test."
exit $failed
