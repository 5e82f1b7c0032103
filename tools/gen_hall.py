"""The hall's images: the backdrop, the user's panel, the three room tiles, the settings
button and the settings dialog (panel, volume bar, minus and plus buttons)."""
import math
import random
import sys
from PIL import Image, ImageDraw, ImageFilter

import assetlib as A
import widgets as Wd

ROOT = "res"
BASE = "images/hall"


def out(img, rel, quantize=False):
    if quantize:
        A.save_quantized(img, ROOT, rel)
    else:
        A.save(img, ROOT, rel)


def out_button(rel_stem, states):
    for suffix, img in zip(("n", "p", "d"), states):
        out(img, "%s_%s.png" % (rel_stem, suffix))


def backdrop():
    """A deep red velvet hall with a lit middle, faint suits scattered over it and a gold
    floor band where the room tiles stand."""
    w, h = 1708, 768
    img = A.radial((w, h), (150, 34, 40), (40, 6, 14), 0.5, 0.42, 1.1)
    S = 2
    big = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    rnd = random.Random(11)
    suits = "\u2660\u2665\u2663\u2666"
    for i in range(46):
        x, y = rnd.uniform(0, w * S), rnd.uniform(0, h * S)
        size = rnd.uniform(0.5, 1.6)
        fs = A.font(A.SANS, int(60 * S * size))
        d.text((x, y), suits[i % 4], font=fs, fill=(255, 220, 160, 16), anchor="mm")
    # light rays from the top middle
    rays = Image.new("L", (w * S, h * S), 0)
    rd = ImageDraw.Draw(rays)
    cx = w * S / 2
    for k in range(-5, 6):
        a = math.radians(90 + k * 11)
        x1 = cx + math.cos(a) * h * S * 2.2
        y1 = math.sin(a) * h * S * 2.2
        x2 = cx + math.cos(a + 0.05) * h * S * 2.2
        y2 = math.sin(a + 0.05) * h * S * 2.2
        rd.polygon([(cx, -40 * S), (x1, y1), (x2, y2)], fill=22)
    rays = rays.filter(ImageFilter.GaussianBlur(10 * S))
    A.paste_fill(big, (255, 230, 170, 255), rays)
    # the floor: a darker band with a gold rule
    floor_y = int(h * S * 0.83)
    A.paste_fill(big, A.vgradient(big.size, (30, 4, 10, 0), (20, 2, 6, 200)), _band(big.size, floor_y))
    d.line((0, floor_y, w * S, floor_y), fill=(230, 180, 90, 120), width=2 * S)
    d.line((0, floor_y + 6 * S, w * S, floor_y + 6 * S), fill=(230, 180, 90, 50), width=S)
    big = big.resize((w, h), Image.LANCZOS)
    img.alpha_composite(big)
    vig = A.radial((w, h), (0, 0, 0, 0), (0, 0, 0, 110), 0.5, 0.5, 1.0)
    img.alpha_composite(vig)
    out(img, BASE + "/hall_bg.png", quantize=True)


def _band(size, y0):
    m = Image.new("L", size, 0)
    ImageDraw.Draw(m).rectangle((0, y0, size[0], size[1]), fill=255)
    return m


def title():
    """The game's name over the tiles: a gold word and a ribbon under it."""
    S = A.SS
    w, h = 520, 120
    img = A.canvas(w, h)
    band = A.rr_mask(img.size, 18 * S, (60 * S, 74 * S, (w - 60) * S, 112 * S))
    img.alpha_composite(A.shadow(band, 3 * S, (0, 0, 0, 140), (0, 2 * S)))
    A.paste_fill(img, A.vgradient(img.size, (200, 40, 40), (120, 14, 20)), band)
    rim = Image.new("L", img.size, 0)
    ImageDraw.Draw(rim).rounded_rectangle((60 * S, 74 * S, (w - 60) * S, 112 * S), radius=18 * S, outline=255,
                                          width=2 * S)
    A.paste_fill(img, (255, 214, 110, 255), rim)
    A.draw_text(img, (w / 2, 93), "五人扑克 · 欢乐大厅", 22, (255, 244, 214, 255), bold=0.3)
    A.text_gradient(img, (w / 2, 40), "Tuk", 74, (255, 248, 200), (236, 160, 30),
                    fnt=A.font(A.SERIF_BOLD, 10), stroke=3, stroke_fill=(110, 40, 0, 255))
    out(A.finish(img), BASE + "/title.png")


def user_panel():
    """The user's panel at the top left: a dark glass plate with a gold rim, room on the left
    for the framed face."""
    S = A.SS
    w, h = 600, 124
    img = A.canvas(w, h)
    m = A.rr_mask(img.size, 30 * S, (4 * S, 4 * S, (w - 4) * S, (h - 4) * S))
    img.alpha_composite(A.shadow(m, 4 * S, (0, 0, 0, 150), (0, 3 * S)))
    A.paste_fill(img, A.vgradient(img.size, (240, 196, 110), (150, 96, 30)), m)
    body = A.rr_mask(img.size, 27 * S, (7 * S, 7 * S, (w - 7) * S, (h - 7) * S))
    A.paste_fill(img, A.vgradient(img.size, (70, 16, 22, 235), (34, 6, 12, 235)), body)
    d = ImageDraw.Draw(img)
    d.line((140 * S, 62 * S, (w - 24) * S, 62 * S), fill=(255, 214, 120, 70), width=S)
    out(A.finish(img), BASE + "/user_panel_bg.png")
    # a pill for each figure
    out(Wd.pill(112, 36, fill=(0, 0, 0, 120), rim=(200, 150, 70, 160)), BASE + "/value_bg.png")


def _fan(img, cx, cy, scale, S):
    for i, ang in enumerate((-22, -8, 8, 22)):
        c = A.canvas(int(62 * scale), int(84 * scale))
        cw, ch = c.size
        A.paste_fill(c, (120, 120, 120, 255), A.rr_mask(c.size, int(7 * scale) * S))
        A.paste_fill(c, A.vgradient(c.size, (255, 255, 255), (236, 232, 222)),
                     A.rr_mask(c.size, int(6 * scale) * S, (S * 2, S * 2, cw - S * 2, ch - S * 2)))
        red = i % 2 == 1
        A.draw_text(c, (31 * scale, 44 * scale), "\u2660\u2665\u2663\u2666"[i], 40 * scale,
                    ((200, 30, 40) if red else (30, 30, 34)) + (255,), fnt=A.font(A.SANS, 10))
        A.draw_text(c, (13 * scale, 15 * scale), "A5KQ"[i], 16 * scale,
                    ((200, 30, 40) if red else (30, 30, 34)) + (255,), fnt=A.font(A.SERIF_BOLD, 10))
        c = c.rotate(-ang, resample=Image.BICUBIC, expand=True)
        dx = (i - 1.5) * 34 * scale
        img.alpha_composite(A.shadow(c.split()[3], 2 * S, (0, 0, 0, 90), (0, 2 * S)),
                            (int((cx + dx) * S - c.size[0] / 2), int(cy * S - c.size[1] / 2)))
        img.alpha_composite(c, (int((cx + dx) * S - c.size[0] / 2), int(cy * S - c.size[1] / 2)))


def _trophy(img, cx, cy, S):
    d = ImageDraw.Draw(img)
    m = Image.new("L", img.size, 0)
    md = ImageDraw.Draw(m)
    md.pieslice(((cx - 52) * S, (cy - 80) * S, (cx + 52) * S, (cy + 20) * S), 0, 180, fill=255)
    md.rectangle(((cx - 52) * S, (cy - 60) * S, (cx + 52) * S, (cy - 28) * S), fill=255)
    md.rectangle(((cx - 10) * S, (cy + 16) * S, (cx + 10) * S, (cy + 40) * S), fill=255)
    md.rounded_rectangle(((cx - 40) * S, (cy + 38) * S, (cx + 40) * S, (cy + 58) * S), radius=6 * S, fill=255)
    for sx in (-1, 1):
        md.arc(((cx + sx * 52 - 22) * S, (cy - 56) * S, (cx + sx * 52 + 22) * S, (cy - 12) * S),
               -90 if sx > 0 else 90, 90 if sx > 0 else 270, fill=255, width=8 * S)
    img.alpha_composite(A.shadow(m, 3 * S, (0, 0, 0, 120), (0, 3 * S)))
    A.paste_fill(img, (140, 80, 0, 255), m.filter(ImageFilter.MaxFilter(9)))
    A.paste_fill(img, A.vgradient(img.size, (255, 244, 160), (226, 150, 20)), m)
    star = Image.new("L", img.size, 0)
    ImageDraw.Draw(star).polygon(Wd.star_points(cx * S, (cy - 32) * S, 22 * S, 9 * S), fill=255)
    A.paste_fill(img, (255, 255, 255, 230), star)
    del d


def _key_plus(img, cx, cy, S):
    # a door card with a gold plus: a room of one's own
    m = A.rr_mask(img.size, 14 * S, ((cx - 54) * S, (cy - 74) * S, (cx + 54) * S, (cy + 62) * S))
    img.alpha_composite(A.shadow(m, 3 * S, (0, 0, 0, 120), (0, 3 * S)))
    A.paste_fill(img, (90, 40, 10, 255), m)
    inner = A.rr_mask(img.size, 11 * S, ((cx - 48) * S, (cy - 68) * S, (cx + 48) * S, (cy + 56) * S))
    A.paste_fill(img, A.vgradient(img.size, (255, 250, 236), (236, 222, 196)), inner)
    A.draw_text(img, (cx, cy - 30), "房", 44, (170, 60, 20, 255), bold=0.8)
    disc = Image.new("L", img.size, 0)
    ImageDraw.Draw(disc).ellipse(((cx + 14) * S, (cy + 14) * S, (cx + 74) * S, (cy + 74) * S), fill=255)
    img.alpha_composite(A.shadow(disc, 2 * S, (0, 0, 0, 140), (0, 2 * S)))
    A.paste_fill(img, A.vgradient(img.size, (255, 226, 110), (220, 130, 10)), disc)
    plus = Image.new("L", img.size, 0)
    pd = ImageDraw.Draw(plus)
    pd.rounded_rectangle(((cx + 40) * S, (cy + 26) * S, (cx + 48) * S, (cy + 62) * S), radius=3 * S, fill=255)
    pd.rounded_rectangle(((cx + 26) * S, (cy + 40) * S, (cx + 62) * S, (cy + 48) * S), radius=3 * S, fill=255)
    A.paste_fill(img, (255, 255, 255, 255), plus)


TILES = {
    # stem: (title, subtitle, top, bottom, rim, outline, emblem)
    "btn_ordinary_room": ("普通场", "积分对局 · 随到随打", (92, 200, 120), (18, 110, 58), (200, 255, 210), (10, 70, 30),
                          _fan),
    "btn_match_room": ("比赛场", "淘汰赛 · 决出冠军", (110, 170, 255), (30, 70, 180), (200, 226, 255), (12, 40, 110),
                       _trophy),
    "btn_create_box": ("创建房间", "好友包厢 · 自定规则", (255, 196, 90), (210, 100, 16), (255, 236, 180),
                       (120, 50, 0), _key_plus),
}


def tile(stem):
    """A tall room tile: a lit card-shaped plate with an emblem, a title and a subtitle."""
    title_text, sub, top, bottom, rim, outline, emblem = TILES[stem]
    S = A.SS
    w, h = 300, 400
    img = A.canvas(w, h)
    box = (8 * S, 6 * S, (w - 8) * S, (h - 10) * S)
    m = A.rr_mask(img.size, 34 * S, box)
    img.alpha_composite(A.shadow(m, 6 * S, (0, 0, 0, 160), (0, 5 * S)))
    A.paste_fill(img, A.vgradient(img.size, rim, A.lerp(rim, outline, 0.6)), m)
    body = A.rr_mask(img.size, 30 * S, (box[0] + 5 * S, box[1] + 5 * S, box[2] - 5 * S, box[3] - 5 * S))
    A.paste_fill(img, A.vgradient(img.size, top, bottom), body)
    # a soft light behind the emblem and a gloss over the top
    glow = A.radial(img.size, (255, 255, 255, 120), (255, 255, 255, 0), 0.5, 0.36, 0.55)
    img.alpha_composite(Image.composite(glow, Image.new("RGBA", img.size, (0, 0, 0, 0)), body))
    gl = Image.new("L", img.size, 0)
    ImageDraw.Draw(gl).rounded_rectangle((box[0] + 14 * S, box[1] + 10 * S, box[2] - 14 * S, box[1] + 120 * S),
                                         radius=26 * S, fill=50)
    A.paste_fill(img, (255, 255, 255, 255), gl.filter(ImageFilter.GaussianBlur(4 * S)))
    emblem(img, w / 2, 150, *([1.25, S] if emblem is _fan else [S]))
    # the title plate
    plate = A.rr_mask(img.size, 22 * S, (24 * S, 262 * S, (w - 24) * S, 326 * S))
    A.paste_fill(img, (0, 0, 0, 70), plate)
    A.draw_text(img, (w / 2, 293), title_text, 46, (255, 255, 255, 255), stroke=3, stroke_fill=outline + (255,),
                shadow_off=2, bold=1.0)
    A.draw_text(img, (w / 2, 350), sub, 20, (255, 255, 255, 235), stroke=1.2, stroke_fill=outline + (255,))
    normal = A.finish(img)
    sunk = A.canvas(w, h)
    sunk.alpha_composite(A.darken(img, 0.86), (0, 3 * S))
    pressed = A.finish(sunk)
    disabled = A.desaturate(normal, 0.75)
    out_button(BASE + "/" + stem, (normal, pressed, disabled))


def gear(d):
    S = A.SS
    D = d * S
    m = Image.new("L", (D, D), 0)
    md = ImageDraw.Draw(m)
    c = D / 2
    for k in range(8):
        a = math.radians(k * 45)
        pts = []
        for da, r in ((-0.2, 0.3), (-0.13, 0.46), (0.13, 0.46), (0.2, 0.3)):
            pts.append((c + math.cos(a + da) * D * r, c + math.sin(a + da) * D * r))
        md.polygon(pts, fill=255)
    md.ellipse((c - D * 0.32, c - D * 0.32, c + D * 0.32, c + D * 0.32), fill=255)
    md.ellipse((c - D * 0.13, c - D * 0.13, c + D * 0.13, c + D * 0.13), fill=0)
    img = Image.new("RGBA", (D, D), (0, 0, 0, 0))
    A.paste_fill(img, (40, 40, 40, 200), m.filter(ImageFilter.MaxFilter(7)))
    A.paste_fill(img, (255, 255, 255, 255), m)
    return img


def settings():
    out_button(BASE + "/btn_settings", Wd.button_states(76, 76, "purple", None, gear(44), radius=30))
    out(Wd.panel(660, 440, inner=((40, 96, 64), (24, 70, 44), 16, 60), title_band=("设置", None)),
        BASE + "/settings_panel_bg.png")
    S = A.SS
    # the volume bar: a sunk track and the gold fill laid inside it at (4, 4)
    w, h = 360, 30
    img = A.canvas(w, h)
    A.paste_fill(img, (20, 30, 24, 255), A.rr_mask(img.size, 15 * S, (0, 0, w * S, h * S)))
    A.paste_fill(img, (8, 14, 10, 255), A.rr_mask(img.size, 13 * S, (2 * S, 2 * S, (w - 2) * S, (h - 2) * S)))
    out(A.finish(img), BASE + "/volume_track.png")
    w, h = 352, 22
    img = A.canvas(w, h)
    A.paste_fill(img, A.vgradient(img.size, (255, 236, 140), (230, 150, 20)), A.rr_mask(img.size, 11 * S))
    gl = A.rr_mask(img.size, 8 * S, (4 * S, 2 * S, (w - 4) * S, 9 * S))
    A.paste_fill(img, (255, 255, 255, 110), gl)
    out(A.finish(img), BASE + "/volume_fill.png")
    out_button(BASE + "/btn_minus", Wd.button_states(60, 60, "blue", "−", font_size=40, radius=26))
    out_button(BASE + "/btn_plus", Wd.button_states(60, 60, "orange", "+", font_size=40, radius=26))
    out_button(BASE + "/btn_close_settings", Wd.button_states(200, 70, "green", "确定", font_size=32))


def main(root):
    global ROOT
    ROOT = root
    backdrop()
    title()
    user_panel()
    for stem in TILES:
        tile(stem)
    settings()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "res")
