"""Checks the generated package data: every path of asset-list.txt exists and
is a readable PNG, MP3 or property list, and every frame of frame-list.txt is
in its sheet and inside the sheet's texture."""
import os
import re
import sys
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))


def lines(name):
    with open(os.path.join(here, name), encoding="utf-8") as f:
        return [l.strip() for l in f if l.strip() and not l.startswith("#")]


def sheet_frames(path):
    text = open(path, encoding="utf-8").read()
    frames = {}
    for name, x, y, w, h in re.findall(
            r"<key>([^<]+)</key>\s*<dict>\s*<key>frame</key>\s*"
            r"<string>\{\{(\d+),(\d+)\},\{(\d+),(\d+)\}\}</string>", text):
        frames[name] = tuple(map(int, (x, y, w, h)))
    tex = re.search(r"<key>textureFileName</key>\s*<string>([^<]+)</string>", text).group(1)
    return frames, os.path.join(os.path.dirname(path), tex)


def main(res):
    bad = []
    for rel in lines("asset-list.txt"):
        p = os.path.join(res, rel)
        if not os.path.isfile(p):
            bad.append("missing " + rel)
            continue
        data = open(p, "rb").read(16)
        if rel.endswith((".png", ".btn")):
            if not data.startswith(b"\x89PNG"):
                bad.append("not a PNG: " + rel)
            else:
                Image.open(p).load()
        elif rel.endswith(".mp3"):
            if not (data.startswith(b"ID3") or data[:2] in (b"\xff\xfb", b"\xff\xf3", b"\xff\xf2")):
                bad.append("not an MP3: " + rel)
        elif rel.endswith(".plist"):
            if b"<?xml" not in data:
                bad.append("not a property list: " + rel)
    sheets = {}
    for line in lines("frame-list.txt"):
        sheet, frame = line.split()
        if sheet not in sheets:
            sheets[sheet] = sheet_frames(os.path.join(res, sheet))
        frames, tex = sheets[sheet]
        if frame not in frames:
            bad.append("frame %s missing from %s" % (frame, sheet))
            continue
        W, H = Image.open(tex).size
        x, y, w, h = frames[frame]
        if x + w > W or y + h > H:
            bad.append("frame %s outside %s" % (frame, tex))
    for b in bad:
        print(b)
    n = len(lines("asset-list.txt"))
    print("%d files, %d frames checked, %d problems" % (n, len(lines("frame-list.txt")), len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "res")))
