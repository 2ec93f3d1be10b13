#!/usr/bin/env bash
# Renders every patch of examples/ with the native build's modhost and keeps its pictures in
# docs/demos/: <patch>.svg, the timing diagram, and for a rack <patch>-rack.svg. The picture tests
# (tests/guide/test_diagrams.py) fail until docs/demos/ holds what the examples render today.
set -euo pipefail
cd "$(dirname "$0")/.."
modhost=build/native/modhost
[ -x "$modhost" ] || { echo "no $modhost: build the native preset first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for patch in examples/*.json; do
  name=$(basename "$patch" .json)
  "$modhost" render "$patch" -o "$work/$name" >/dev/null
  cp "$work/$name/timing.svg" "docs/demos/$name.svg"
  [ ! -f "$work/$name/rack.svg" ] || cp "$work/$name/rack.svg" "docs/demos/$name-rack.svg"
  echo "docs/demos/$name.svg"
done
