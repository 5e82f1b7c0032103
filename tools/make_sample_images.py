#!/usr/bin/env python3
"""Draws the images of the sample layout (res/ui/sample.csb) into res/images/sample/.

Standard library only (zlib + struct), so anyone can regenerate them; the output is committed and
the build never runs this. Usage: tools/make_sample_images.py [RES_DIR]
"""
import os
import struct
import sys
import zlib


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a)."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def canvas(w, h, fill=(0, 0, 0, 0)):
    return [[fill for _ in range(w)] for _ in range(h)]


def inside_rounded(x, y, w, h, r):
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rounded_box(w, h, r, fill, border, border_width):
    img = canvas(w, h)
    for y in range(h):
        for x in range(w):
            if not inside_rounded(x, y, w, h, r):
                continue
            inner = (x >= border_width and y >= border_width and x < w - border_width and y < h - border_width
                     and inside_rounded(x - border_width, y - border_width, w - 2 * border_width,
                                        h - 2 * border_width, max(r - border_width, 0)))
            img[y][x] = fill if inner else border
    return img


def shade(color, top_light):
    """A vertical gradient: lighter at the top."""
    def f(y, h):
        k = top_light * (1 - y / max(h - 1, 1))
        return tuple(min(255, int(c + (255 - c) * k)) for c in color[:3]) + (color[3],)
    return f


def button(w, h, base, border):
    img = rounded_box(w, h, 18, base, border, 3)
    grad = shade(base, 0.35)
    for y in range(h):
        for x in range(w):
            if img[y][x] == base:
                img[y][x] = grad(y, h)
    return img


def card(w, h):
    img = rounded_box(w, h, 12, (250, 250, 246, 255), (60, 60, 60, 255), 2)
    red = (200, 30, 40, 255)
    # A diamond in the middle and small ones in two corners.
    def diamond(cx, cy, rx, ry):
        for y in range(h):
            for x in range(w):
                if abs(x - cx) / rx + abs(y - cy) / ry <= 1:
                    img[y][x] = red
    diamond(w // 2, h // 2, 26, 38)
    diamond(18, 22, 8, 12)
    diamond(w - 19, h - 23, 8, 12)
    return img


# Seven segments on a 26 x 35 cell: a top, b top right, c bottom right, d bottom, e bottom left,
# f top left, g middle.
SEGMENTS = {
    "0": "abcdef", "1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc",
    "5": "afgcd", "6": "afgedc", "7": "abc", "8": "abcdefg", "9": "abcdfg",
}


def glyph_cells(text, cw, ch, color):
    img = canvas(cw * len(text), ch)
    t = 4  # stroke
    left, right, top, mid, bottom = 4, cw - 5, 3, ch // 2, ch - 4

    def rect(ox, x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                img[y][ox + x] = color

    for i, c in enumerate(text):
        ox = i * cw
        if c == ".":  # drawn as a plus: the sign of a score of 0 or more
            rect(ox, cw // 2 - 2, mid - 8, cw // 2 + 1, mid + 8)
            rect(ox, cw // 2 - 9, mid - 2, cw // 2 + 8, mid + 1)
            continue
        if c == "/":  # drawn as a minus
            rect(ox, cw // 2 - 9, mid - 2, cw // 2 + 8, mid + 1)
            continue
        for s in SEGMENTS[c]:
            if s == "a": rect(ox, left, top, right, top + t - 1)
            if s == "d": rect(ox, left, bottom - t + 1, right, bottom)
            if s == "g": rect(ox, left, mid - t // 2, right, mid + t // 2 - 1)
            if s == "f": rect(ox, left, top, left + t - 1, mid)
            if s == "b": rect(ox, right - t + 1, top, right, mid)
            if s == "e": rect(ox, left, mid, left + t - 1, bottom)
            if s == "c": rect(ox, right - t + 1, mid, right, bottom)
    return img


def main():
    res = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "res")
    out = os.path.join(res, "images", "sample")
    os.makedirs(out, exist_ok=True)
    images = {
        "card.png": (120, 170, card(120, 170)),
        "button_normal.png": (220, 76, button(220, 76, (236, 140, 30, 255), (120, 60, 10, 255))),
        "button_pressed.png": (220, 76, button(220, 76, (190, 100, 20, 255), (100, 50, 10, 255))),
        "button_disabled.png": (220, 76, button(220, 76, (150, 150, 150, 255), (90, 90, 90, 255))),
        "digits.png": (26 * 12, 35, glyph_cells("./0123456789", 26, 35, (255, 214, 80, 255))),
    }
    for name, (w, h, px) in images.items():
        write_png(os.path.join(out, name), w, h, px)
        print(os.path.join(out, name))


if __name__ == "__main__":
    main()
