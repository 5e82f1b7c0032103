"""Pictures for the table's animations: the black-five wait, double score,
bomb, rocket (four of a kind), the two sequence banners, the table-matching
loader, and two generic particles (a star and a glow)."""
import math
import random
import sys
from PIL import Image, ImageDraw, ImageFilter

import assetlib as A
import icons
import widgets as Wd

BASE = "images/animation/"


def banner_text(w, h, text, top, bottom, outline, streaks=None):
    S = A.SS
    img = A.canvas(w, h)
    if streaks:
        m = Image.new("L", img.size, 0)
        d = ImageDraw.Draw(m)
        rnd = random.Random(5)
        for i in range(7):
            y = h * (0.25 + 0.5 * i / 6) * S
            x0 = rnd.uniform(0.0, 0.15) * w * S
            x1 = rnd.uniform(0.35, 0.55) * w * S
            d.line((x0, y, x1, y), fill=255, width=int(rnd.uniform(2, 5) * S))
        A.paste_fill(img, streaks, m.filter(ImageFilter.GaussianBlur(S)))
    A.text_gradient(img, (w / 2 + (w * 0.06 if streaks else 0), h / 2), text, h * 0.62, top, bottom,
                    stroke=h * 0.05, stroke_fill=outline, shadow_off=3, bold=h * 0.008)
    return A.finish(img)


def burst(d, colors=((255, 250, 200), (255, 190, 40), (230, 60, 20)), spikes=14, seed=2):
    S = A.SS
    img = A.canvas(d, d)
    c = d * S / 2
    rnd = random.Random(seed)
    for k, col in enumerate(colors[::-1]):
        scale = 1.0 - k * 0.26
        pts = []
        for i in range(spikes * 2):
            a = math.radians(i * 180 / spikes + rnd.uniform(-4, 4))
            r = (0.48 if i % 2 == 0 else 0.30) * d * S * scale * rnd.uniform(0.9, 1.05)
            pts.append((c + r * math.cos(a), c + r * math.sin(a)))
        m = Image.new("L", img.size, 0)
        ImageDraw.Draw(m).polygon(pts, fill=255)
        A.paste_fill(img, col + (255,), m.filter(ImageFilter.GaussianBlur(S * 1.2)))
    return A.finish(img)


def bomb(d):
    S = A.SS
    img = A.canvas(d, d)
    D = d * S
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).ellipse((D * 0.1, D * 0.24, D * 0.82, D * 0.96), fill=255)
    img.alpha_composite(A.shadow(m, 2 * S, (0, 0, 0, 120), (0, 2 * S)))
    A.paste_fill(img, A.radial(img.size, (110, 110, 130), (20, 20, 28), 0.35, 0.45, 0.8), m)
    cap = Image.new("L", img.size, 0)
    ImageDraw.Draw(cap).rounded_rectangle((D * 0.5, D * 0.16, D * 0.7, D * 0.34), radius=D * 0.03, fill=255)
    A.paste_fill(img, (70, 70, 80, 255), cap)
    fuse = Image.new("L", img.size, 0)
    ImageDraw.Draw(fuse).arc((D * 0.6, D * 0.02, D * 0.95, D * 0.36), 180, 300, fill=255, width=int(D * 0.04))
    A.paste_fill(img, (190, 150, 90, 255), fuse)
    spark = burst(int(d * 0.3), spikes=8, seed=4)
    sp = spark.resize((spark.size[0] * S, spark.size[1] * S))
    img.alpha_composite(sp, (int(D * 0.72), 0))
    gl = Image.new("L", img.size, 0)
    ImageDraw.Draw(gl).ellipse((D * 0.24, D * 0.38, D * 0.42, D * 0.52), fill=255)
    A.paste_fill(img, (255, 255, 255, 90), gl.filter(ImageFilter.GaussianBlur(S * 2)))
    return A.finish(img)


def rocket(w, h):
    S = A.SS
    img = A.canvas(w, h)
    W, H = w * S, h * S
    body = Image.new("L", img.size, 0)
    d = ImageDraw.Draw(body)
    d.ellipse((W * 0.22, H * 0.02, W * 0.78, H * 0.5), fill=255)
    d.rectangle((W * 0.22, H * 0.26, W * 0.78, H * 0.8), fill=255)
    fins = Image.new("L", img.size, 0)
    fd = ImageDraw.Draw(fins)
    fd.polygon([(W * 0.22, H * 0.58), (W * 0.02, H * 0.86), (W * 0.22, H * 0.8)], fill=255)
    fd.polygon([(W * 0.78, H * 0.58), (W * 0.98, H * 0.86), (W * 0.78, H * 0.8)], fill=255)
    fd.polygon([(W * 0.42, H * 0.7), (W * 0.58, H * 0.7), (W * 0.56, H * 0.9), (W * 0.44, H * 0.9)], fill=255)
    A.paste_fill(img, A.vgradient(img.size, (240, 60, 50), (160, 20, 20)), fins)
    A.paste_fill(img, (120, 120, 130, 255), body.filter(ImageFilter.MaxFilter(2 * S + 1)))
    A.paste_fill(img, A.vgradient(img.size, (255, 255, 255), (200, 206, 220)), body)
    tip = Image.new("L", img.size, 0)
    from PIL import ImageChops
    ImageDraw.Draw(tip).rectangle((0, 0, W, H * 0.2), fill=255)
    A.paste_fill(img, (230, 50, 40, 255), ImageChops.multiply(tip, body))
    win = Image.new("L", img.size, 0)
    ImageDraw.Draw(win).ellipse((W * 0.34, H * 0.28, W * 0.66, H * 0.28 + W * 0.32), fill=255)
    A.paste_fill(img, (40, 60, 90, 255), win)
    win2 = Image.new("L", img.size, 0)
    ImageDraw.Draw(win2).ellipse((W * 0.38, H * 0.28 + W * 0.04, W * 0.62, H * 0.28 + W * 0.28), fill=255)
    A.paste_fill(img, A.vgradient(img.size, (140, 220, 255), (40, 120, 210)), win2)
    return A.finish(img)


def flame(w, h):
    S = A.SS
    img = A.canvas(w, h)
    W, H = w * S, h * S
    for col, k in (((255, 120, 20), 1.0), ((255, 200, 60), 0.7), ((255, 250, 210), 0.42)):
        m = Image.new("L", img.size, 0)
        ImageDraw.Draw(m).polygon([(W * (0.5 - 0.45 * k), 0), (W * (0.5 + 0.45 * k), 0), (W * 0.5, H * k)], fill=255)
        ImageDraw.Draw(m).ellipse((W * (0.5 - 0.45 * k), -W * 0.3 * k, W * (0.5 + 0.45 * k), W * 0.3 * k), fill=255)
        A.paste_fill(img, col + (255,), m.filter(ImageFilter.GaussianBlur(S * 2)))
    return A.finish(img)


def star(d):
    S = A.SS
    img = A.canvas(d, d)
    c = d * S / 2
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).polygon(Wd.star_points(c, c, c * 0.95, c * 0.22, 4, 0), fill=255)
    A.paste_fill(img, (255, 250, 200, 255), m.filter(ImageFilter.GaussianBlur(S * 0.6)))
    return A.finish(img)


def glow(d):
    img = A.radial((d, d), (255, 240, 180, 230), (255, 200, 80, 0), 0.5, 0.5, 0.72)
    return img


def spinner(d):
    S = A.SS
    img = A.canvas(d, d)
    D = d * S
    n = 12
    for i in range(n):
        a = math.radians(i * 360 / n - 90)
        r = D * 0.38
        x, y = D / 2 + r * math.cos(a), D / 2 + r * math.sin(a)
        rr = D * (0.035 + 0.05 * i / n)
        m = Image.new("L", img.size, 0)
        ImageDraw.Draw(m).ellipse((x - rr, y - rr, x + rr, y + rr), fill=255)
        A.paste_fill(img, (255, 230, 140, int(60 + 195 * i / n)), m)
    return A.finish(img)


def main(root):
    made = []

    def out(img, name):
        A.save(img, root, BASE + name)
        made.append(BASE + name)

    S = A.SS
    # black five: a plate with the spade five and the words, dots animated apart
    img = A.canvas(440, 96)
    A.paste_fill(img, (0, 0, 0, 150), A.rr_mask(img.size, 46 * S, (2 * S, 2 * S, 438 * S, 94 * S)))
    ring = Image.new("L", img.size, 0)
    ImageDraw.Draw(ring).rounded_rectangle((5 * S, 5 * S, 435 * S, 91 * S), radius=43 * S, outline=255, width=2 * S)
    A.paste_fill(img, (240, 200, 110, 220), ring)
    sp = icons.spade5(70)
    img.alpha_composite(sp, (22 * S, 13 * S))
    A.draw_text(img, (250, 48), "等待亮黑五", 40, (255, 236, 170, 255), stroke=1.5,
                stroke_fill=(60, 30, 0, 255), bold=0.8)
    out(A.finish(img), "black5_wait.png")
    dot = A.canvas(16, 16)
    m = Image.new("L", dot.size, 0)
    ImageDraw.Draw(m).ellipse((2 * S, 2 * S, 14 * S, 14 * S), fill=255)
    A.paste_fill(dot, (255, 236, 170, 255), m)
    out(A.finish(dot), "dot.png")
    out(banner_text(340, 150, "加倍", (255, 250, 190), (255, 160, 20), (140, 20, 10, 255)), "double_score_text.png")
    img = A.canvas(150, 110)
    A.text_gradient(img, (75, 55), "\u00d72", 90, (255, 250, 190), (255, 160, 20), fnt=A.font(A.SANS_BOLD, 10),
                    stroke=5, stroke_fill=(140, 20, 10, 255), shadow_off=3)
    out(A.finish(img), "double_score_x2.png")
    out(burst(280), "bomb_blast.png")
    out(bomb(130), "bomb.png")
    out(banner_text(260, 110, "炸弹", (255, 250, 190), (255, 120, 20), (110, 10, 0, 255)), "bomb_text.png")
    out(banner_text(360, 120, "顺子", (255, 255, 255), (120, 220, 255), (10, 50, 130, 255),
                    streaks=(160, 230, 255, 200)), "single_straight_text.png")
    out(banner_text(360, 120, "连对", (255, 250, 220), (255, 150, 210), (110, 10, 80, 255),
                    streaks=(255, 190, 230, 200)), "double_straight_text.png")
    out(rocket(110, 230), "rocket.png")
    out(flame(70, 120), "rocket_flame.png")
    out(banner_text(340, 120, "大炸弹", (255, 250, 190), (255, 100, 20), (110, 10, 0, 255)), "rocket_text.png")
    out(star(48), "star.png")
    out(glow(160), "glow.png")
    out(spinner(110), "match_spinner.png")
    img = A.canvas(400, 60)
    A.paste_fill(img, (0, 0, 0, 140), A.rr_mask(img.size, 30 * S, (2 * S, 2 * S, 398 * S, 58 * S)))
    A.draw_text(img, (200, 30), "正在为您配桌，请稍候", 28, (255, 255, 255, 255), bold=0.4)
    out(A.finish(img), "match_text.png")
    return made


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "res")
