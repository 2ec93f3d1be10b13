#!/usr/bin/env bash
# Renders every patch in examples/ with modhost and with the playground's engine under node, and
# fails unless the outputs are the same, byte for byte. Arpline's random modes draw from the C
# library's generator, which differs between the two: from the first sample a random mode plays,
# the renders rightly part, and only the rows before it are compared.
#
# usage: compare-examples.sh <modhost> <web build folder (build/web/web)> <work folder>
set -euo pipefail
modhost=$1
engine=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)
export NODE_PATH=/usr/share/nodejs

rm -rf "$work"
mkdir -p "$work"
failed=0
for patch in "$examples"/*.json; do
  name=$(basename "$patch" .json)
  "$modhost" render "$patch" -o "$work/$name" >/dev/null
  file=$(cd "$work/$name" && ls output*.csv)
  node --no-experimental-fetch "$here/engine-node.mjs" "$engine" render "$patch" >"$work/$name.web.csv"
  random_from=$(grep -m1 -E '^[0-9]+,[^,]*,in,[0-9]+,"([^"]* · )?Mode",list,[0-9]+,"Random' \
    "$work/$name/events.csv" | cut -d, -f1 || true)
  if [ -n "$random_from" ]; then
    before() { awk -F, -v end="$random_from" 'NR == 1 || $1 < end' "$1"; }
    if cmp -s <(before "$work/$name/$file") <(before "$work/$name.web.csv"); then
      echo "same  $name $file up to sample $random_from, where a random mode starts"
    else
      echo "FAIL  $name $file differs before sample $random_from"
      failed=1
    fi
  elif cmp -s "$work/$name/$file" "$work/$name.web.csv"; then
    echo "same  $name $file ($(stat -c %s "$work/$name/$file") bytes)"
  else
    echo "FAIL  $name $file: $(cmp "$work/$name/$file" "$work/$name.web.csv" 2>&1 || true)"
    failed=1
  fi
done
exit $failed
