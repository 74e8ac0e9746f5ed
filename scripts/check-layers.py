#!/usr/bin/env python3
"""Checks that the layer picture of docs/architecture.md matches the includes.

The picture's source is the fenced block after the line "<!-- layers -->": one line
a folder, "FOLDER -> USED USED ...", naming every folder under src/ and tools/ whose
files include headers of another. This script reads every .h and .cpp file there,
gathers which folders each folder's files include ("FOLDER/Name.h"), and fails with
the difference when the two disagree, or when a folder includes one that the
picture does not allow.

    scripts/check-layers.py [REPO_ROOT]
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
include = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_-]+)/[^"]+"', re.M)

def folder_of(path):
    rel = path.relative_to(root)
    return "/".join(rel.parts[:2]) if rel.parts[0] == "tools" else rel.parts[1]

found = {}
for top in ("src", "tools"):
    for path in sorted((root / top).rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = folder_of(path)
        uses = found.setdefault(folder, set())
        for used in include.findall(path.read_text(encoding="utf-8", errors="replace")):
            if used != path.parent.name and (root / "src" / used).is_dir():
                uses.add(used)

doc = (root / "docs" / "architecture.md").read_text(encoding="utf-8")
match = re.search(r"<!-- layers -->\s*```[a-z]*\n(.*?)```", doc, re.S)
if not match:
    sys.exit("docs/architecture.md: no block after <!-- layers -->")
drawn = {}
for line in match.group(1).splitlines():
    if "->" in line:
        left, right = line.split("->", 1)
        drawn[left.strip()] = set(right.split())

bad = []
for folder in sorted(set(found) | set(drawn)):
    real = found.get(folder, set())
    if folder not in drawn and real:
        bad.append(f"{folder}: includes {' '.join(sorted(real))}, not in the picture")
        continue
    pictured = drawn.get(folder, set())
    if real - pictured:
        bad.append(f"{folder}: includes {' '.join(sorted(real - pictured))}, which the picture does not show")
    if pictured - real:
        bad.append(f"{folder}: the picture shows {' '.join(sorted(pictured - real))}, which it does not include")
if bad:
    print("\n".join(bad))
    sys.exit(1)
print(f"layers: {len(found)} folders, as docs/architecture.md draws them")
