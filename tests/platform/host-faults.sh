#!/usr/bin/env bash
# What goes wrong inside a module library under the Windows modhost ends that program with one
# line naming the library and what happened, never with wine's dump or a stall: a crash, a call
# that never returns, a library that refuses to load, a file that is no library. Each case runs
# under a limit of 30 s, after which the program is ended and the call it waited on is named.
#
# usage: host-faults.sh <windows modhost> <folder of the fault modules, as wine sees it> <work>
set -uo pipefail
modhost=$1
faults=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
printf '{"length": 1000}\n' >"$work/patch.json"
printf 'not a library\n' >"$work/Not A Library.sem"
cp /bin/true "$work/Linux.sem"  # an ELF file, as a Linux module library is
patch="Z:$work/patch.json"

# A rack in which only the second of three modules crashes: the message names that one.
cat >"$work/rack.json" <<RACK
{"length": 1000,
 "rack": [{"name": "first", "module": "$faults/Nalto Test Clean.sem"},
          {"name": "second", "module": "$faults/Nalto Test Crashes.sem"},
          {"name": "third", "module": "$faults/Nalto Test Clean.sem"}]}
RACK

failed=0
# expect <name> <exit status, or "fails" for any but 0> <text>... -- <modhost arguments>...
# The output must hold every text.
expect() {
  local name=$1 status=$2 texts=()
  shift 2
  while [ "$1" != -- ]; do texts+=("$1"); shift; done
  shift
  NALTO_WINE_TIME_LIMIT=30 "$modhost" "$@" >"$work/$name.out" 2>&1 </dev/null
  local actual=$? output problem=""
  output=$(tr -d '\r' <"$work/$name.out")
  if [ "$status" = fails ]; then
    [ "$actual" -ne 0 ] || problem="exit 0, expected a failure"
  elif [ "$actual" -ne "$status" ]; then
    problem="exit $actual, expected $status"
  fi
  for text in "${texts[@]}"; do
    [[ "$output" == *"$text"* ]] || problem+="${problem:+; }no \"$text\""
  done
  if [ -n "$problem" ]; then
    printf 'FAIL  %s: %s; output:\n%s\n' "$name" "$problem" "$output"
    failed=1
  else
    echo "ok    $name: $output"
  fi
}

# The module writes through a null pointer. The exception's code is what Windows reports (under
# wine on qemu-i386 that store arrives as an illegal instruction, not an access violation), so
# only the form of the line and the library it names are fixed here.
crashes="${faults//\//\\}\\Nalto Test Crashes.sem"
expect crash fails "crash: " "(exception 0xc" " in $crashes" -- \
  render "$faults/Nalto Test Crashes.sem" "$patch" -o "Z:$work/crash"
expect crash-in-rack fails "crash: " " in $crashes" -- render "Z:$work/rack.json" -o "Z:$work/rack"
expect hang 124 "hang: $faults/Nalto Test Hangs.sem has not returned from its process routine within 30 s" -- \
  render "$faults/Nalto Test Hangs.sem" "$patch" -o "Z:$work/hang"
expect refuses-to-load 2 "cannot load $faults/Nalto Test Refuses To Load.sem: LoadLibrary failed with error 1114 (DLL initialization failed.)" -- \
  info "$faults/Nalto Test Refuses To Load.sem"
expect not-a-library 2 "cannot load Z:$work/Not A Library.sem: LoadLibrary failed with error 193" -- \
  info "Z:$work/Not A Library.sem"
expect no-file 2 "no library file Z:$work/Missing.sem" -- info "Z:$work/Missing.sem"
# validate refuses, in one line, a Linux library (naming the modhost that validates it) and a
# file that is no library at all.
expect validate-linux-library 2 "Linux.sem is a Linux library (ELF), which modhost.exe cannot load" \
  "run modhost, the Linux modhost" -- validate "Z:$work/Linux.sem"
expect validate-not-a-library 2 "Not A Library.sem is no module library (not a PE file)" -- \
  validate "Z:$work/Not A Library.sem"
exit $failed
