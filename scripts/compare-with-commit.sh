#!/usr/bin/env bash
# Renders every patch of examples/ with the modhost of an earlier commit and with this tree's, and
# compares what they wrote, file by file: outputs.csv (or output-changes.csv), events.csv,
# midi-out.mid, timing.svg and rack.svg must be the same bytes; audio.wav is compared sample by
# sample and its largest difference reported, since the sound may change on purpose.
#   bash scripts/compare-with-commit.sh [COMMIT]     COMMIT: the earlier one, by default where this
#                                                branch left main (git merge-base HEAD main)
# The earlier commit is built (release preset: modhost and the modules) in a worktree of its own,
# build/compare/<commit>/; this tree's release build must be there or is built. Exits 1 when a
# file other than audio.wav differs, or a patch renders in one and not in the other.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse --short "${1:-$(git merge-base HEAD main)}")
base=build/compare/$commit
targets=(modhost)
while read -r folder _; do targets+=("nalto_$folder"); done < <(grep -v '^#' modules/registry.txt | grep .)

if [ ! -d "$base/src" ]; then
  git worktree add --detach "$base/src" "$commit" >/dev/null
fi
echo "== building $commit in $base/src"
(cd "$base/src" && cmake --preset release >/dev/null && cmake --build --preset release -j2 \
  --target "${targets[@]}" >/dev/null)
echo "== building this tree"
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target "${targets[@]}" >/dev/null

out=build/compare/renders
rm -rf "$out"
failed=0
for patch in examples/*.json; do
  name=$(basename "$patch" .json)
  for side in base new; do
    modhost=build/release/modhost
    [ "$side" = base ] && modhost=$base/src/build/release/modhost
    if ! "$modhost" render "$patch" -o "$out/$side/$name" >"$out.$side.log" 2>&1; then
      echo "$name: the $side modhost cannot render it:"; cat "$out.$side.log"; failed=1
    fi
  done
  [ -d "$out/base/$name" ] && [ -d "$out/new/$name" ] || continue
  for file in $(ls "$out/base/$name" "$out/new/$name" | grep -v : | sort -u); do
    a=$out/base/$name/$file b=$out/new/$name/$file
    if [ ! -f "$a" ] || [ ! -f "$b" ]; then
      echo "$name/$file: written by one side only"; failed=1
    elif [ "$file" = audio.wav ]; then
      python3 - "$a" "$b" "$name" <<'PY'
import sys, wave, array
def samples(path):
    with wave.open(path) as w:
        return w.getparams()[:3], array.array('h', w.readframes(w.getnframes()))
(pa, a), (pb, b) = samples(sys.argv[1]), samples(sys.argv[2])
if pa != pb or len(a) != len(b):
    print(f"{sys.argv[3]}/audio.wav: another format or length: {pa} {len(a)} / {pb} {len(b)}")
else:
    worst = max((abs(x - y) for x, y in zip(a, b)), default=0)
    same = sum(x == y for x, y in zip(a, b))
    print(f"{sys.argv[3]}/audio.wav: " + ("the same samples" if worst == 0 else
          f"{len(a) - same} of {len(a)} samples differ, by at most {worst}"))
PY
    elif cmp -s "$a" "$b"; then
      echo "$name/$file: the same"
    else
      echo "$name/$file: DIFFERS"; failed=1
    fi
  done
done
rm -f "$out".*.log
[ "$failed" = 0 ] && echo "== every render the same, but for the sound as said" || echo "== renders differ"
exit "$failed"
