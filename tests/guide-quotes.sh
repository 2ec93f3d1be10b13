#!/usr/bin/env bash
# Every C++ excerpt of a guide (a ```cpp block) stands word for word, as a run of whole lines, in
# the source file it quotes.
#
# usage: guide-quotes.sh <guide.md> <source file>
set -euo pipefail
guide=$1
source_text=$'\n'$(cat "$2")$'\n'

failed=0
excerpt=""
inside=false
while IFS= read -r line; do
  if ! $inside; then
    [ "$line" = '```cpp' ] && { inside=true; excerpt=""; }
    continue
  fi
  if [ "$line" = '```' ]; then
    inside=false
    if [[ "$source_text" != *$'\n'"$excerpt"$'\n'* ]]; then
      echo "not in $2:"
      echo "$excerpt"
      failed=1
    fi
    continue
  fi
  excerpt+=${excerpt:+$'\n'}$line
done <"$guide"
exit $failed
