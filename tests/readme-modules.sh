#!/usr/bin/env bash
# The README's list of modules, the bullets before its first section, is exactly the given lines:
# one per shipped module of modules/registry.txt, its name and its summary, in the registry's
# order.
#
# usage: readme-modules.sh <README.md> <expected line>...
set -euo pipefail
readme=$1
shift

listed=$(awk '/^## / {exit} /^- / {print}' "$readme")
expected=$(printf '%s\n' "$@")
[ "$listed" = "$expected" ] && exit 0
echo "the README lists:"
echo "$listed"
echo "the registry's shipped modules want:"
echo "$expected"
exit 1
