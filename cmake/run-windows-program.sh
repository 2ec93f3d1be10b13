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
# was ended at the time limit, one that was in a call into a module library, or one whose output
# reports a failed test or a module's crash or hang.
#
# usage: run-windows-program.sh <retry log> <wine command>... <program.exe> [arguments]...
set -u
limit=${NALTO_WINE_TIME_LIMIT:-240}
retry_log=$1
shift
most_retries=2
# Lines that wine or qemu print when they themselves failed.
wine_fault_lines='could not load kernel32\.dll|wineserver crashed|uncaught target signal'
record=$(mktemp)
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$record" "$out" "$err"' EXIT
export NALTO_CALL_RECORD="Z:$record"

program=""
for word in "$@"; do
  case $word in *.exe) program=${word##*/} && break ;; esac
done

# The program writes into files, passed on when it ends: a wine service that the program starts
# (one that crashed under qemu is started again on demand) inherits its output and would hold
# the caller's pipe open, so that CTest waited for it until its own limit.
run_once() {
  : >"$record"
  timeout -k 5 "$limit" "$@" >"$out" 2>"$err"
  status=$?
}

# Prints the line by which wine or qemu said they failed, when nothing else can have ended the
# program; fails otherwise.
wine_fault() {
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || return 1
  ! grep -q '^in .* of ' "$record" || return 1
  ! cat "$out" "$err" | grep -qaE '^\[  FAILED  \]|^(crash|hang): ' || return 1
  cat "$out" "$err" | tr -d '\r' | grep -a -m1 -E "$wine_fault_lines"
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
