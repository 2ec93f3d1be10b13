#!/usr/bin/env bash
# Stands in for wine running a Windows program, for the tests of cmake/run-windows-program.sh:
# each run takes the next step of a plan, so that a fault can strike one run and not the next.
# Runs are counted in <runs file>. A step that is the program's own doing leaves what the
# stand-in host would: its call record, its test results, its fault lines.
#
# A run of cmd.exe is the runner's look at whether wine runs anything: it never ends while wine
# is wedged ($FAKE_WINE_WEDGED exists; the stand-in server's stop removes it), is not counted
# and takes no step.
#
# usage: fake-wine.sh <runs file> <step>[,<step>]... <program.exe>
set -u
if [ "$3" = cmd.exe ]; then
  [ -e "$FAKE_WINE_WEDGED" ] && exec sleep 30
  exit 0
fi
runs_file=$1
IFS=, read -ra steps <<<"$2"
runs=$(($(cat "$runs_file" 2>/dev/null || echo 0) + 1))
echo "$runs" >"$runs_file"
step=${steps[$((runs - 1))]:-${steps[-1]}}
record=${NALTO_CALL_RECORD#Z:}
signal="qemu: uncaught target signal 11 (Segmentation fault) - core dumped"

case $step in
  pass)
    printf '[ RUN      ] Plan.Step\r\n[       OK ] Plan.Step\r\n[  PASSED  ] 1 test.\r\n'
    exit 0 ;;
  no-kernel32)
    echo "wine: could not load kernel32.dll, status c0000135" >&2
    exit 1 ;;
  server-crash)
    echo "wineserver crashed, please enable coredumps (ulimit -c unlimited) and restart." >&2
    exit 1 ;;
  signal-between-calls)
    printf '[ RUN      ] Plan.Step\r\n'
    printf 'between calls' >"$record"
    echo "$signal" >&2
    exit 139 ;;
  signal-in-module)
    printf '[ RUN      ] Plan.Step\r\n'
    printf 'in process routine of Z:\\fake\\Nalto Fake.sem' >"$record"
    echo "$signal" >&2
    exit 139 ;;
  failed-test)
    printf '[ RUN      ] Plan.Step\r\n[  FAILED  ] Plan.Step (1 ms)\r\n'
    echo "$signal" >&2
    exit 139 ;;
  module-crash)
    printf 'crash: process routine (exception 0xc000001d) at 0x10001000 in Z:\\fake\\Nalto Fake.sem\r\n' >&2
    echo "$signal" >&2
    exit 3 ;;
  plain-failure)
    echo "cannot read patch.json" >&2
    exit 2 ;;
  hang)
    printf 'between calls' >"$record"
    echo "$signal" >&2
    exec sleep 30 ;;
  hang-in-module)
    printf 'in process routine of Z:\\fake\\Nalto Fake.sem' >"$record"
    exec sleep 30 ;;
  wedge)  # one of wine's processes died and wine runs nothing more
    printf 'between calls' >"$record"
    touch "$FAKE_WINE_WEDGED"
    exec sleep 30 ;;
  ended-by-restart)  # another test's program found wine wedged and started its server again
    printf 'between calls' >"$record"
    touch "$FAKE_WINE_RESTARTED"
    exit 137 ;;
esac
echo "fake-wine.sh: no step $step" >&2
exit 99
