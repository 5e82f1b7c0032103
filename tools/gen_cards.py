"""Card sheets: every card of the pack face up, the face-down back and, on the
played-cards sheet, the big flag; each sheet is a PNG texture with an XML
property-list frame index beside it.

Frame names: "<sheet stem>/card_<byte>.png", the card byte as two lower-case
hex digits (suit code in the high nibble, value in the low one), so the queen
of hearts on the hand sheet is "images/card/card-29602/card_3c.png" and the
back is "card_00.png" (0x00 is the face-down card).
"""
import os
import sys
from PIL import Image, ImageDraw, ImageFilter

import assetlib as A

SUITS = {  # code: (symbol, colour)
    0x10: ("\u2666", (206, 28, 40)),    # diamonds
    0x20: ("\u2663", (22, 22, 28)),     # clubs
    0x30: ("\u2665", (206, 28, 40)),    # hearts
    0x40: ("\u2660", (22, 22, 28)),     # spades
}
RANKS = {1: "A", 2: "2", 3: "3", 4: "4", 5: "5", 6: "6", 7: "7", 8: "8", 9: "9",
         10: "10", 11: "J", 12: "Q", 13: "K"}
FACE_FIGURE = {11: "\u265e", 12: "\u265b", 13: "\u265a"}  # knight, queen, king

# Sheet: stem, card size (points), what it is for.
# The hand view sets cards 50 points apart and the played rows 30 points apart,
# so the corner index of each size fits well inside that visible strip.
SHEETS = [
    ("card-29601", 88, 120, True),    # played-cards rows (with the big flag)
    ("card-29602", 130, 176, False),  # the user's hand
    ("card-29603", 62, 84, False),    # small cards (badges, lists)
]


def frame_name(stem, byte):
    return "images/card/%s/card_%02x.png" % (stem, byte)


def fit_glyph(text, fnt_path, height_px, max_w_px, color):
    """Render text tightly cropped at a given ink height; squeeze it
    horizontally when it is wider than max_w_px (the two-digit ten)."""
    f = A.font(fnt_path, int(height_px * 1.45))
    m = Image.new("L", (int(height_px * 4), int(height_px * 3)), 0)
    ImageDraw.Draw(m).text((height_px // 2, height_px // 2), text, font=f, fill=255)
    bb = m.getbbox()
    m = m.crop(bb)
    scale = height_px / m.size[1]
    w = max(1, int(m.size[0] * scale))
    h = max(1, int(height_px))
    if w > max_w_px:
        w = int(max_w_px)
    m = m.resize((w, h), Image.LANCZOS)
    g = Image.new("RGBA", m.size, color + (255,))
    g.putalpha(m)
    return g


def card_base(w, h):
    S = A.SS
    img = A.canvas(w, h)
    r = max(4, int(w * 0.085)) * S
    outer = A.rr_mask(img.size, r)
    A.paste_fill(img, (120, 120, 125, 255), outer)
    inner = A.rr_mask(img.size, r - S, (S, S, w * S - 1 - S, h * S - 1 - S))
    A.paste_fill(img, A.vgradient(img.size, (255, 255, 255), (240, 238, 230)), inner)
    return img


def draw_index(img, w, h, rank, suit, rotate=False):
    """Rank and small suit in the top-left corner (or, rotated, bottom-right)."""
    S = A.SS
    sym, col = SUITS[suit]
    text = RANKS[rank]
    rank_h = w * 0.205 * S
    max_w = w * 0.27 * S
    fpath = A.SERIF_BOLD if text != "10" else A.SERIF_COND_BOLD
    g = fit_glyph(text, fpath, rank_h, max_w, col)
    suit_g = fit_glyph(sym, A.SANS, w * 0.17 * S, w * 0.25 * S, col)
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    cx = int(w * 0.165 * S)
    top = int(w * 0.075 * S)
    layer.alpha_composite(g, (cx - g.size[0] // 2, top))
    layer.alpha_composite(suit_g, (cx - suit_g.size[0] // 2, int(top + rank_h + w * 0.05 * S)))
    if rotate:
        layer = layer.rotate(180)
    img.alpha_composite(layer)


def draw_center(img, w, h, rank, suit):
    S = A.SS
    sym, col = SUITS[suit]
    cx, cy = w * 0.5 * S, h * 0.52 * S
    if rank in FACE_FIGURE:
        # a framed portrait: tinted panel, gold rule, chess figure, suit pips
        pw, ph = w * 0.50 * S, h * 0.50 * S
        box = (int(cx - pw / 2), int(cy - ph / 2), int(cx + pw / 2), int(cy + ph / 2))
        tint = (252, 236, 236) if col[0] > 100 else (232, 236, 246)
        m = Image.new("L", img.size, 0)
        ImageDraw.Draw(m).rounded_rectangle(box, radius=int(w * 0.06 * S), fill=255)
        A.paste_fill(img, (201, 160, 62, 255), m)
        inset = int(w * 0.022 * S)
        m2 = Image.new("L", img.size, 0)
        ImageDraw.Draw(m2).rounded_rectangle(
            (box[0] + inset, box[1] + inset, box[2] - inset, box[3] - inset),
            radius=int(w * 0.05 * S), fill=255)
        A.paste_fill(img, A.vgradient(img.size, tint, (255, 255, 255)), m2)
        fig = fit_glyph(FACE_FIGURE[rank], A.SANS, ph * 0.58, pw * 0.8, col)
        img.alpha_composite(fig, (int(cx - fig.size[0] / 2), int(cy - ph * 0.36)))
        pip = fit_glyph(sym, A.SANS, ph * 0.17, pw, col)
        img.alpha_composite(pip, (int(cx - pip.size[0] / 2), int(cy + ph * 0.27 - pip.size[1] / 2)))
        letter = fit_glyph(RANKS[rank], A.SERIF_BOLD, ph * 0.13, pw, (201, 160, 62))
        img.alpha_composite(letter, (int(box[0] + inset * 2.5), int(box[1] + inset * 2.5)))
        return
    size = h * (0.40 if rank == 1 else 0.32) * S
    pip = fit_glyph(sym, A.SANS, size, w * 0.8 * S, col)
    # a faint drop under the big pip lifts it off the paper
    sh = Image.new("RGBA", pip.size, (0, 0, 0, 0))
    sh.putalpha(pip.getchannel("A").point(lambda v: v * 45 // 255))
    sh = sh.filter(ImageFilter.GaussianBlur(S * 1.2))
    img.alpha_composite(sh, (int(cx - pip.size[0] / 2), int(cy - pip.size[1] / 2 + S * 1.5)))
    img.alpha_composite(pip, (int(cx - pip.size[0] / 2), int(cy - pip.size[1] / 2)))
    if rank == 1:
        ring = Image.new("L", img.size, 0)
        rr = size * 0.78
        ImageDraw.Draw(ring).ellipse((cx - rr, cy - rr, cx + rr, cy + rr),
                                     outline=255, width=max(1, int(S * 1.2)))
        A.paste_fill(img, col + (90,), ring)


def card_face(w, h, byte):
    suit, rank = byte & 0xF0, byte & 0x0F
    img = card_base(w, h)
    draw_index(img, w, h, rank, suit)
    draw_index(img, w, h, rank, suit, rotate=True)
    draw_center(img, w, h, rank, suit)
    return A.finish(img)


def card_back(w, h):
    S = A.SS
    img = card_base(w, h)
    margin = int(w * 0.07 * S)
    box = (margin, margin, w * S - margin, h * S - margin)
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).rounded_rectangle(box, radius=int(w * 0.05 * S), fill=255)
    A.paste_fill(img, A.vgradient(img.size, (178, 32, 44), (120, 14, 26)), m)
    # diamond lattice
    lat = Image.new("L", img.size, 0)
    ld = ImageDraw.Draw(lat)
    step = int(w * 0.12 * S)
    lw = max(1, int(S * 0.9))
    for k in range(-h * S, w * S + h * S, step):
        ld.line((k, 0, k + h * S, h * S), fill=255, width=lw)
        ld.line((k, h * S, k + h * S, 0), fill=255, width=lw)
    from PIL import ImageChops
    lat = ImageChops.multiply(lat, m)
    A.paste_fill(img, (236, 170, 92, 120), lat)
    # inner gold rule
    rule = Image.new("L", img.size, 0)
    inset = int(w * 0.035 * S)
    ImageDraw.Draw(rule).rounded_rectangle(
        (box[0] + inset, box[1] + inset, box[2] - inset, box[3] - inset),
        radius=int(w * 0.04 * S), outline=255, width=max(1, int(S * 1.3)))
    A.paste_fill(img, (240, 200, 110, 230), rule)
    # centre medallion with the four suits
    cx, cy = w * S / 2, h * S / 2
    r = w * 0.26 * S
    med = Image.new("L", img.size, 0)
    ImageDraw.Draw(med).ellipse((cx - r, cy - r, cx + r, cy + r), fill=255)
    A.paste_fill(img, (240, 200, 110, 255), med)
    med2 = Image.new("L", img.size, 0)
    r2 = r - S * max(1.5, w * 0.02)
    ImageDraw.Draw(med2).ellipse((cx - r2, cy - r2, cx + r2, cy + r2), fill=255)
    A.paste_fill(img, A.vgradient(img.size, (150, 20, 34), (110, 10, 22)), med2)
    offs = [(0, -0.45), (0.45, 0), (0, 0.45), (-0.45, 0)]
    for (dx, dy), code in zip(offs, (0x40, 0x30, 0x20, 0x10)):
        g = fit_glyph(SUITS[code][0], A.SANS, r * 0.5, r, (246, 214, 140))
        img.alpha_composite(g, (int(cx + dx * r - g.size[0] / 2), int(cy + dy * r - g.size[1] / 2)))
    return A.finish(img)


def big_flag(w, h):
    """The mark on the play that wins the trick: a red ribbon with a gold rim
    and the character for 'biggest'."""
    S = A.SS
    img = A.canvas(w, h)
    W, H = w * S, h * S
    notch = H * 0.2
    poly = [(S, S), (W - S, S), (W - S, H - S), (W / 2, H - S - notch), (S, H - S)]
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).polygon(poly, fill=255)
    img.alpha_composite(A.shadow(m, S * 1.5, (0, 0, 0, 110), (0, S)))
    A.paste_fill(img, (236, 190, 80, 255), m)
    inner = m.filter(ImageFilter.MinFilter(int(S * 2) * 2 + 1))
    A.paste_fill(img, A.vgradient(img.size, (232, 52, 46), (160, 18, 22)), inner)
    A.draw_text(img, (w / 2, h * 0.40), "大", h * 0.48, (255, 232, 140, 255),
                stroke=0.8, stroke_fill=(110, 10, 10, 255), bold=0.6)
    return A.finish(img)


def all_cards():
    return [suit | rank for suit in (0x10, 0x20, 0x30, 0x40) for rank in range(1, 14)]


def build_sheet(stem, w, h, with_flag, out_root):
    frames = [(frame_name(stem, b), card_face(w, h, b)) for b in all_cards()]
    frames.append((frame_name(stem, 0x00), card_back(w, h)))
    if with_flag:
        frames.append(("images/card/%s/big_flag.png" % stem, big_flag(32, 40)))
    pad = 2
    cols = 10
    rows = (len(frames) + cols - 1) // cols
    W = cols * (w + pad) + pad
    H = rows * (h + pad) + pad
    sheet = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    entries = []
    for i, (name, im) in enumerate(frames):
        x = pad + (i % cols) * (w + pad)
        y = pad + (i // cols) * (h + pad)
        sheet.paste(im, (x, y))
        entries.append((name, x, y, im.size[0], im.size[1]))
    png_rel = "images/card/%s.png" % stem
    A.save(sheet, out_root, png_rel)
    write_plist(os.path.join(out_root, "images/card/%s.plist" % stem), entries,
                os.path.basename(png_rel), (W, H))


def write_plist(path, entries, texture, size):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE plist PUBLIC "-//Apple Computer//DTD PLIST 1.0//EN" '
           '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
           '<plist version="1.0">', '<dict>', '    <key>frames</key>', '    <dict>']
    for name, x, y, w, h in entries:
        out += ['        <key>%s</key>' % name,
                '        <dict>',
                '            <key>frame</key>',
                '            <string>{{%d,%d},{%d,%d}}</string>' % (x, y, w, h),
                '            <key>offset</key>',
                '            <string>{0,0}</string>',
                '            <key>rotated</key>',
                '            <false/>',
                '            <key>sourceSize</key>',
                '            <string>{%d,%d}</string>' % (w, h),
                '        </dict>']
    out += ['    </dict>', '    <key>metadata</key>', '    <dict>',
            '        <key>format</key>', '        <integer>2</integer>',
            '        <key>textureFileName</key>', '        <string>%s</string>' % texture,
            '        <key>size</key>', '        <string>{%d,%d}</string>' % size,
            '    </dict>', '</dict>', '</plist>', '']
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


def main(out_root):
    for stem, w, h, flag in SHEETS:
        build_sheet(stem, w, h, flag, out_root)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "res")
