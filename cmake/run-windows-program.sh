#!/usr/bin/env bash
# Runs one Windows program of the win32 build under wine, and ends it when it has not ended within
# the time limit: NALTO_WINE_TIME_LIMIT seconds, 240 when unset (below CTest's limit of 300 s per
# test, so that this message comes first). A program that was ended is reported in one line:
#   hang: <library> has not returned from its <call> within <n> s
# from the record the stand-in host keeps of its calls into module libraries (NALTO_CALL_RECORD),
# or, when it was in no such call, that the program itself did not end.
#
# usage: run-windows-program.sh <wine command>... <program.exe> [arguments]...
set -u
limit=${NALTO_WINE_TIME_LIMIT:-240}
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
timeout -k 5 "$limit" "$@" >"$out" 2>"$err"
status=$?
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
