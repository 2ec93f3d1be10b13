#!/usr/bin/env bash
# Runs `modhost validate` on one library with a fixed seed and checks its verdict: with "none"
# every check passes and the exit code is 0; otherwise the named check fails and the code is 1.
# A fourth argument "alone" runs only the expected check. Further arguments go to validate, but
# for these, which check its report:
#   --expect-line <regex>   a line of the report matches
#   --expect-once <regex>   exactly one line of the report matches
#   --fails-alone           no check but the expected one fails
set -uo pipefail
modhost=$1
library=$2
expected=$3
only=()
[ "${4:-}" = alone ] && only=(--check "$expected")
more=()
lines=()
once=()
fails_alone=false
set -- "${@:5}"
while [ $# -gt 0 ]; do
  case $1 in
    --expect-line) lines+=("$2") && shift 2 ;;
    --expect-once) once+=("$2") && shift 2 ;;
    --fails-alone) fails_alone=true && shift ;;
    *) more+=("$1") && shift ;;
  esac
done

# Windows programs under wine end their lines with "\r\n".
output=$("$modhost" validate --seed 1 "${only[@]}" "${more[@]}" "$library" 2>&1)
status=$?
output=${output//$'\r'/}
echo "$output"

if [ "$expected" = none ]; then
  [ "$status" -eq 0 ] || { echo "expected every check to pass; exit code $status"; exit 1; }
  exit 0
fi
[ "$status" -eq 1 ] || { echo "expected exit code 1, got $status"; exit 1; }
grep -Eq "^  FAIL  $expected( |$)" <<<"$output" || { echo "expected check $expected to fail"; exit 1; }
if $fails_alone; then
  others=$(grep -E '^  FAIL  ' <<<"$output" | grep -Ev "^  FAIL  $expected( |$)")
  [ -z "$others" ] || { echo "expected no other check to fail, but:"$'\n'"$others"; exit 1; }
fi
for line in "${lines[@]}"; do
  grep -Eq -- "$line" <<<"$output" || { echo "expected a line matching: $line"; exit 1; }
done
for line in "${once[@]}"; do
  count=$(grep -Ec -- "$line" <<<"$output")
  [ "$count" -eq 1 ] || { echo "expected one line matching: $line; found $count"; exit 1; }
done
exit 0
