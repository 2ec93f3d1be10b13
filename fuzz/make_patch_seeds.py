#!/usr/bin/env python3
"""Writes the patch fuzzer's seeds into fuzz/corpus/patch/: every patch of examples/, and every
patch text of the bad-patch tables in tests/modhost/ (the C++ raw strings R"(...)" that hold a
JSON object), each a file named by its source and place. Run it again when either changes:
    python3 fuzz/make_patch_seeds.py
"""
import hashlib
import pathlib
import re

root = pathlib.Path(__file__).resolve().parent.parent
out = root / "fuzz" / "corpus" / "patch"
out.mkdir(parents=True, exist_ok=True)
for old in out.iterdir():
    old.unlink()

for patch in sorted((root / "examples").glob("*.json")):
    (out / f"example-{patch.stem}").write_text(patch.read_text())

raw = re.compile(r'R"(\w*)\((.*?)\)\1"', re.S)
for table in ("PatchTest.cpp", "RackTest.cpp", "AudioTest.cpp"):
    text = (root / "tests" / "modhost" / table).read_text()
    for match in raw.finditer(text):
        body = match.group(2)
        if not body.lstrip().startswith("{"):
            continue
        digest = hashlib.sha256(body.encode()).hexdigest()[:12]
        (out / f"{table.removesuffix('.cpp')}-{digest}").write_text(body)
print(f"{len(list(out.iterdir()))} seeds in {out.relative_to(root)}")
