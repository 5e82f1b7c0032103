#!/usr/bin/env python3
"""Prints the include graph of the folders of src/ and fails on an arrow that points up or sideways.

Every folder of src/ has a level; a file may include files of its own folder and of folders at a
lower level, nothing else. Equal levels may not include each other either, so the graph has no
loops. The arrows are printed as `FROM -> TO: COUNT`, the lowest folders first; an arrow that
breaks the order is printed with the includes that make it, and the exit status is 1. A folder
that has no level yet is an error too: give it one below.

    scripts/include_graph.py [--src src] [--files]
"""
import argparse
import os
import re
import sys
from collections import defaultdict

# From the bottom up. A folder listed here with a slash is a folder of its own; any other
# subfolder belongs to its top folder.
LEVELS = {
    "engine": 0, "rules": 0,
    "engine/sdl": 1, "wire": 1,
    "server": 2,
    "host": 3,
    "host/testing": 4, "tuk": 4,
    "hall": 5,
    "local": 6,
    "table": 7, "net": 7,
    "sim": 8,
    "app": 9,
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(path):
    """The folder of a path relative to src/: the longest entry of LEVELS it lies in."""
    parts = path.split("/")[:-1]
    for n in range(len(parts), 0, -1):
        name = "/".join(parts[:n])
        if name in LEVELS:
            return name
    return parts[0] if parts else "."


def arrows(src):
    """{(from, to): [(file, included)]} over every .h and .cpp under src."""
    found = defaultdict(list)
    for top, _, files in os.walk(src):
        for f in sorted(files):
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(top, f), src)
            with open(os.path.join(src, path), encoding="utf-8", errors="replace") as text:
                for line in text:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    # A quoted include is looked for next to the file first, then under src/.
                    near = os.path.normpath(os.path.join(os.path.dirname(path), m.group(1)))
                    if os.path.isfile(os.path.join(src, near)):
                        target = near
                    elif os.path.isfile(os.path.join(src, m.group(1))):
                        target = os.path.normpath(m.group(1))
                    else:
                        continue  # a system or generated header
                    a, b = folder_of(path), folder_of(target)
                    if a != b:
                        found[(a, b)].append((path, target))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", default=os.path.join(os.path.dirname(__file__), "..", "src"))
    parser.add_argument("--files", action="store_true", help="list the includes of every arrow")
    args = parser.parse_args()

    found = arrows(args.src)
    bad = 0
    order = lambda key: (LEVELS.get(key[0], 99), key[0], LEVELS.get(key[1], 99), key[1])
    for (a, b) in sorted(found, key=order):
        includes = found[(a, b)]
        fault = ""
        if a not in LEVELS or b not in LEVELS:
            fault = "  <- a folder with no level"
        elif LEVELS[b] >= LEVELS[a]:
            fault = "  <- points up" if LEVELS[b] > LEVELS[a] else "  <- points sideways"
        print(f"{a} -> {b}: {len(includes)}{fault}")
        if fault or args.files:
            for path, target in includes:
                print(f"    {path} -> {target}")
        bad += bool(fault)
    print(f"{len(found)} arrows, {bad} against the order")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
