#!/usr/bin/env bash
# Renders patches of growing size with the release build's modhost and shows the time per unit of
# input for each kind of growth: events (MIDI notes into Nalto Arpline, a 10-second render), the
# title's length (one word, so that it is shortened, in a 1000-sample render) and the render's
# length (Nalto Pacer). Each size is rendered 3 times (--no-audio) and the least wall-clock time
# kept; --verbose's stage times say where it went. Prints a Markdown table (docs/speed.md).
#   bash scripts/bench-sizes.sh
#   MODHOST=build/native/modhost bash scripts/bench-sizes.sh   # another build's, as it is
set -euo pipefail
cd "$(dirname "$0")/.."
modhost=${MODHOST:-}
if [ -z "$modhost" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j2 --target modhost nalto_pacer nalto_arpline >/dev/null
  modhost=build/release/modhost
fi
export NALTO_MODULE_DIR=${NALTO_MODULE_DIR:-$(dirname "$modhost")/modules}
work=$(dirname "$modhost")/bench/sizes
mkdir -p "$work"
python3 - "$work" "$modhost" <<'PY'
import json, subprocess, sys, time, re, os
work, modhost = sys.argv[1], sys.argv[2]

def patch_events(n):
    # n events: note-ons and note-offs in turn, spread over 10 seconds
    step = 480000 // n
    midi = []
    for i in range(n):
        midi.append({"at": i * step, "noteOn": 60 + i % 12} if i % 2 == 0 else {"at": i * step, "noteOff": 60 + (i - 1) % 12})
    return {"module": "Nalto Arpline", "length": "10s", "csv": "changes", "midi": midi}

def patch_title(n):
    return {"module": "Nalto Pacer", "length": 1000, "title": "t" * n}

def patch_length(seconds):
    return {"module": "Nalto Pacer", "length": f"{seconds}s", "csv": "changes",
            "host": {"tempo": 120, "transport": True}}

def run(patch, name):
    path = os.path.join(work, name + ".json")
    with open(path, "w") as f:
        json.dump(patch, f)
    best = None
    for _ in range(int(os.environ.get("RUNS", "3"))):
        start = time.monotonic()
        done = subprocess.run([modhost, "render", "--verbose", "--no-audio", path, "-o",
                               os.path.join(work, "out-" + name)], capture_output=True, text=True)
        took = time.monotonic() - start
        if done.returncode != 0:
            sys.exit(done.stderr)
        stages = dict(re.findall(r"modhost: (\w+), ([0-9.]+) s in", done.stderr))
        if best is None or took < best[0]:
            best = (took, stages, os.path.getsize(path))
    return best

rows = []
for n in (12500, 25000, 50000, 100000, 200000):
    rows.append(("events", f"{n} MIDI events", n, "event", run(patch_events(n), f"events-{n}")))
for n in (256, 512, 1024, 2048, 4096):
    rows.append(("title", f"title of {n} bytes", n, "byte", run(patch_title(n), f"title-{n}")))
for s in (15, 30, 60, 120, 240):
    rows.append(("length", f"{s} s render", s, "s", run(patch_length(s), f"length-{s}")))

print("| input | patch | wall time | reading | rendering | drawing | writing | per unit (title: drawing only) |")
print("|---|---|---|---|---|---|---|---|")
for kind, what, units, unit, (took, stages, size) in rows:
    marks = [float(stages[k]) for k in ("reading", "rendering", "drawing", "writing")]
    spans = [marks[1] - marks[0], marks[2] - marks[1], marks[3] - marks[2], took - marks[3]]
    # The stage that grows with the input: all of them for events and length, drawing for the title.
    per = (spans[2] if kind == "title" else took) / units
    per_text = f"{per * 1e6:.1f} µs per {unit}" if per < 1e-3 else f"{per * 1e3:.2f} ms per {unit}"
    print(f"| {kind} | {what} ({size / 1000:.0f} KB) | {took:.3f} s | " +
          " | ".join(f"{x:.3f} s" for x in spans) + f" | {per_text} |")
PY
