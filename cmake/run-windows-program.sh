#!/usr/bin/env bash
# Runs one Windows program of the win32 build under wine, and ends it when it has not ended within
# the time limit: NALTO_WINE_TIME_LIMIT seconds, 240 when unset (below CTest's limit of 300 s per
# test, so that this message comes first). A program that was ended is reported in one line:
#   hang: <library> has not returned from its <call> within <n> s
# from the record the stand-in host keeps of its calls into module libraries (NALTO_CALL_RECORD),
# or, when it was in no such call, that the program itself did not end.
#
# Wine under qemu-i386 now and then fails on its own: a program cannot start ("could not load
# kernel32.dll"), the wine server crashes, or qemu ends a wine process on a signal wine did not
# handle. A program ended by such a fault alone is run again, twice at most, and each time says
# so on its error output and in one line of the retry log, so that the run's report counts it.
# Nothing that could be the program's or a module's own fault is ever run again: a program that
# was in a call into a module library, or one whose output reports a failed test or a module's
# crash or hang.
#
# Wine can also stop running anything at all: after one of its processes died under qemu, every
# program started later waited in the wine server for ever, even `cmd.exe /c exit`. A program
# that did not end, while in no call into a module library, is therefore followed by that
# trivial program (NALTO_WINE_PROBE_LIMIT seconds, 120 when unset). When it does not end either,
# the fault is wine's: the wine server is started again (which ends every wine process of the
# prefix) and the program runs again, counted as above. A program that another one's restart of
# the server ended is run again too. When the trivial program ends, the hang is the program's and
# stands.
#
# usage: run-windows-program.sh <retry log> <wineserver> <wine command>... <program.exe> [arguments]...
set -u
limit=${NALTO_WINE_TIME_LIMIT:-240}
probe_limit=${NALTO_WINE_PROBE_LIMIT:-120}
retry_log=$1
server=$2
shift 2
most_retries=2
# Touched whenever a program here starts the wine server again; it may end programs of other tests.
restarted=$retry_log.restarted
# Lines that wine or qemu print when they themselves failed.
wine_fault_lines='could not load kernel32\.dll|wineserver crashed|uncaught target signal'
record=$(mktemp)
out=$(mktemp)
err=$(mktemp)
began=$(mktemp)
trap 'rm -f "$record" "$out" "$err" "$began"' EXIT
export NALTO_CALL_RECORD="Z:$record"

program=""
wine=()  # the command before the program: env and its settings, qemu, wine's loader
for word in "$@"; do
  case $word in *.exe) program=${word##*/} && break ;; esac
  wine+=("$word")
done
settings=()  # env and the settings of the prefix, for the server
for word in "${wine[@]}"; do
  case $word in env | *=*) settings+=("$word") ;; *) break ;; esac
done

# The program writes into files, passed on when it ends: a wine service that the program starts
# (one that crashed under qemu is started again on demand) inherits its output and would hold
# the caller's pipe open, so that CTest waited for it until its own limit.
run_once() {
  : >"$record"
  touch "$began"
  timeout -k 5 "$limit" "$@" >"$out" 2>"$err"
  status=$?
}

in_module_call() { grep -q '^in .* of ' "$record"; }

# Starts the wine server again, unless another program did so while this one ran; answers why
# this program is to run again, or fails when wine still runs a trivial program.
restart_wedged_wine() {
  (
    flock 9
    [ "$restarted" -nt "$began" ] && echo "wine was started again meanwhile" && exit 0
    # Neither the server nor a service that the trivial program starts may keep the lock.
    timeout -k 5 "$probe_limit" "${wine[@]}" cmd.exe /c exit 0 >/dev/null 2>&1 </dev/null 9>&- &&
      exit 1
    { timeout 30 "${settings[@]}" "$server" -k; timeout 30 "${settings[@]}" "$server" -w
      "${settings[@]}" "$server" -p; } >/dev/null 2>&1 </dev/null 9>&-
    touch "$restarted"
    echo "wine ran nothing (cmd.exe /c exit did not end within $probe_limit s); its server started again"
  ) 9>"$retry_log.lock"
}

# Prints why wine, not the program, ended or held up the program, when nothing else can have done
# it; fails otherwise.
wine_fault() {
  [ "$status" -ne 0 ] || return 1
  ! in_module_call || return 1
  ! cat "$out" "$err" | grep -qaE '^\[  FAILED  \]|^(crash|hang): ' || return 1
  if [ "$restarted" -nt "$began" ]; then
    echo "ended when wine's server was started again"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    restart_wedged_wine
  else
    cat "$out" "$err" | tr -d '\r' | grep -a -m1 -E "$wine_fault_lines"
  fi
}

retries=0
run_once "$@"
while [ "$retries" -lt "$most_retries" ] && fault=$(wine_fault); do
  retries=$((retries + 1))
  notice="wine-retry: $program run again (retry $retries of at most $most_retries), exit $status after wine's own fault: $fault"
  echo "$notice" >&2
  echo "$notice" >>"$retry_log"
  run_once "$@"
done
cat "$out"
cat "$err" >&2
[ "$status" -eq 124 ] || [ "$status" -eq 137 ] || exit "$status"

line=$(head -n 1 "$record" | sed 's/ *$//')
case $line in
  "in "*" of "*)
    call=${line#in }
    echo "hang: ${line#* of } has not returned from its ${call%% of *} within $limit s" >&2
    ;;
  *) echo "hang: $program did not end within $limit s, while in no call into a module library" >&2 ;;
esac
exit 124
