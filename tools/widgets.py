"""Reusable pieces of the table's look: buttons in three states, panels,
badges, stamps and ribbons.  Each function returns target-size images."""
from PIL import Image, ImageDraw, ImageFilter, ImageChops

import assetlib as A

# face colours of the button styles: (top, bottom, rim, text outline)
STYLES = {
    "orange": ((255, 206, 84), (236, 124, 18), (150, 70, 8), (140, 60, 0)),
    "blue": ((110, 190, 255), (30, 110, 210), (18, 60, 130), (12, 50, 120)),
    "green": ((120, 222, 120), (30, 150, 60), (16, 90, 34), (10, 80, 26)),
    "red": ((255, 120, 110), (200, 36, 36), (120, 16, 16), (110, 10, 10)),
    "purple": ((196, 150, 255), (120, 70, 210), (70, 36, 130), (64, 30, 120)),
    "gold": ((255, 236, 150), (214, 160, 40), (130, 90, 10), (120, 76, 0)),
    "grey": ((220, 220, 220), (150, 150, 150), (90, 90, 90), (70, 70, 70)),
}


def button_face(w, h, style, label=None, icon=None, font_size=None, radius=None,
                label_dx=0):
    top, bottom, rim, outline = STYLES[style]
    S = A.SS
    r = radius if radius is not None else int(h * 0.32)
    img = A.canvas(w, h)
    margin = 3
    box = (margin * S, margin * S, (w - margin) * S - 1, (h - margin - 2) * S - 1)
    full = A.rr_mask(img.size, r * S, box)
    # soft shadow and a darker base edge give the button some depth
    img.alpha_composite(A.shadow(full, 2 * S, (0, 0, 0, 110), (0, 2 * S)))
    base = A.rr_mask(img.size, r * S, (box[0], box[1] + 2 * S, box[2], box[3] + 2 * S))
    A.paste_fill(img, rim + (255,), base)
    A.paste_fill(img, rim + (255,), full)
    bw = max(2, int(h * 0.04)) * S
    inner = A.rr_mask(img.size, max(1, r * S - bw), (box[0] + bw, box[1] + bw, box[2] - bw, box[3] - bw))
    A.paste_fill(img, A.vgradient(img.size, top, bottom), inner)
    # gloss on the upper half
    gl = Image.new("L", img.size, 0)
    ib = inner.getbbox()
    ImageDraw.Draw(gl).rounded_rectangle(
        (ib[0] + 4 * S, ib[1] + 2 * S, ib[2] - 4 * S, ib[1] + (ib[3] - ib[1]) * 0.46),
        radius=max(1, r * S - 4 * S), fill=90)
    gl = ImageChops.multiply(gl.filter(ImageFilter.GaussianBlur(2 * S)), inner)
    A.paste_fill(img, (255, 255, 255, 255), gl)
    cy = (h - 2) / 2
    if icon is not None:
        ic = icon
        if label:
            ix = h * 0.5
            img.alpha_composite(ic, (int(ix * S - ic.size[0] / 2), int(cy * S - ic.size[1] / 2)))
            label_dx += h * 0.25
        else:
            img.alpha_composite(ic, (int(w * S / 2 - ic.size[0] / 2), int(cy * S - ic.size[1] / 2)))
    if label:
        fs = font_size or h * 0.42
        A.draw_text(img, (w / 2 + label_dx, cy), label, fs, (255, 255, 255, 255),
                    stroke=max(1.5, fs * 0.09), stroke_fill=outline + (255,),
                    shadow_off=1.5, bold=fs * 0.03)
    return img


def button_states(w, h, style, label=None, icon=None, **kw):
    """normal, pressed and disabled images of one button."""
    face = button_face(w, h, style, label, icon, **kw)
    normal = A.finish(face)
    # pressed: darker and sunk by two points
    S = A.SS
    sunk = A.canvas(w, h)
    sunk.alpha_composite(A.darken(face, 0.84), (0, 2 * S))
    pressed = A.finish(sunk)
    disabled = A.desaturate(normal, 0.8)
    return normal, pressed, disabled


def panel(w, h, top=(60, 46, 36), bottom=(38, 28, 22), rim=(214, 170, 90), radius=26,
          rim_w=4, inner=None, title_band=None):
    """A dialog panel: a warm dark wooden board with a gold rim and an inner
    leather-green field."""
    S = A.SS
    img = A.canvas(w, h)
    m = 8
    box = (m * S, m * S, (w - m) * S - 1, (h - m) * S - 1)
    full = A.rr_mask(img.size, radius * S, box)
    img.alpha_composite(A.shadow(full, 5 * S, (0, 0, 0, 150), (0, 3 * S)))
    A.paste_fill(img, A.vgradient(img.size, rim + (255,), A.lerp(rim, (90, 60, 20), 0.5) + (255,)), full)
    bw = rim_w * S
    b2 = (box[0] + bw, box[1] + bw, box[2] - bw, box[3] - bw)
    body = A.rr_mask(img.size, (radius - rim_w) * S, b2)
    A.paste_fill(img, A.vgradient(img.size, top, bottom), body)
    if inner:
        itop, ibottom, inset, itop_off = inner
        b3 = (b2[0] + inset * S, b2[1] + (inset + itop_off) * S, b2[2] - inset * S, b2[3] - inset * S)
        im = A.rr_mask(img.size, max(4, radius - rim_w - inset // 2) * S, b3)
        # inset shadow of the field
        A.paste_fill(img, (0, 0, 0, 90), A.rr_mask(img.size, max(4, radius - rim_w - inset // 2) * S,
                                                   (b3[0], b3[1] - S, b3[2], b3[3])))
        A.paste_fill(img, A.vgradient(img.size, itop, ibottom), im)
    if title_band:
        text, color = title_band
        bh = 64
        band = A.rr_mask(img.size, 24 * S, (w * S * 0.32, 2 * S, w * S * 0.68, bh * S))
        img.alpha_composite(A.shadow(band, 3 * S, (0, 0, 0, 120), (0, 2 * S)))
        A.paste_fill(img, A.vgradient(img.size, (255, 226, 130), (206, 140, 36)), band)
        A.draw_text(img, (w / 2, bh / 2 + 1), text, 36, (255, 255, 255, 255), stroke=2.2,
                    stroke_fill=(120, 70, 0, 255), shadow_off=1.5, bold=0.8)
    return A.finish(img)


def pill(w, h, fill=(0, 0, 0, 140), text=None, size=None, color=(255, 255, 255, 255),
         outline=None, rim=None):
    S = A.SS
    img = A.canvas(w, h)
    box = (S, S, w * S - S - 1, h * S - S - 1)
    m = A.rr_mask(img.size, (h // 2) * S, box)
    if rim:
        A.paste_fill(img, rim, m)
        m = A.rr_mask(img.size, (h // 2 - 2) * S, (box[0] + 2 * S, box[1] + 2 * S, box[2] - 2 * S, box[3] - 2 * S))
    A.paste_fill(img, fill, m)
    if text:
        fs = size or h * 0.56
        A.draw_text(img, (w / 2, h / 2), text, fs, color,
                    stroke=1.5 if outline else 0, stroke_fill=outline, bold=fs * 0.02)
    return A.finish(img)


def round_badge(d, fill_top, fill_bottom, rim, text, text_color=(255, 240, 180, 255),
                size=None, text_font=None, outline=(60, 10, 0, 255)):
    S = A.SS
    img = A.canvas(d, d)
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).ellipse((S, S, d * S - 2 * S, d * S - 2 * S), fill=255)
    img.alpha_composite(A.shadow(m, S * 1.5, (0, 0, 0, 120), (0, S)))
    A.paste_fill(img, rim + (255,), m)
    m2 = Image.new("L", img.size, 0)
    k = max(2, d * 0.08) * S
    ImageDraw.Draw(m2).ellipse((S + k, S + k, d * S - 2 * S - k, d * S - 2 * S - k), fill=255)
    A.paste_fill(img, A.vgradient(img.size, fill_top, fill_bottom), m2)
    if text:
        fs = size or d * 0.55
        f = A.font(text_font, fs * S) if text_font else None
        A.draw_text(img, (d / 2, d / 2 - 0.5), text, fs, text_color, fnt=f,
                    stroke=max(1, fs * 0.06), stroke_fill=outline, bold=fs * 0.03)
    return A.finish(img)


def stamp(w, h, text, color, size=None):
    """Text on a tilted translucent seal, for marks laid on the table."""
    S = A.SS
    img = A.canvas(w, h)
    m = A.rr_mask(img.size, (h // 2) * S, (2 * S, 2 * S, w * S - 2 * S, h * S - 2 * S))
    A.paste_fill(img, (0, 0, 0, 120), m)
    ring = Image.new("L", img.size, 0)
    ImageDraw.Draw(ring).rounded_rectangle((4 * S, 4 * S, w * S - 4 * S, h * S - 4 * S),
                                           radius=(h // 2 - 2) * S, outline=255, width=2 * S)
    A.paste_fill(img, color, ring)
    fs = size or h * 0.6
    A.draw_text(img, (w / 2, h / 2), text, fs, color, stroke=1.5,
                stroke_fill=(40, 20, 0, 255), bold=fs * 0.03)
    return A.finish(img)


def ribbon_title(w, h, text, text_top, text_bottom, band_top, band_bottom, outline,
                 deco=None):
    """A title: a ribbon band with folded ends behind big gradient text."""
    S = A.SS
    img = A.canvas(w, h)
    W, H = w * S, h * S
    by0, by1 = H * 0.40, H * 0.84
    # folded ends
    for side in (0, 1):
        x0 = 0 if side == 0 else W * 0.82
        x1 = W * 0.18 if side == 0 else W
        tail = [(x0 if side == 0 else x1, by0 + H * 0.08), (x1 if side == 0 else x0, by0 + H * 0.08),
                (x1 if side == 0 else x0, by1 + H * 0.08), (x0 if side == 0 else x1, by1 + H * 0.08),
                ((x0 + W * 0.05) if side == 0 else (x1 - W * 0.05), (by0 + by1) / 2 + H * 0.08)]
        m = Image.new("L", img.size, 0)
        ImageDraw.Draw(m).polygon(tail, fill=255)
        A.paste_fill(img, A.vgradient(img.size, A.lerp(band_top, (0, 0, 0), 0.35), A.lerp(band_bottom, (0, 0, 0), 0.35)), m)
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).rounded_rectangle((W * 0.1, by0, W * 0.9, by1), radius=int(H * 0.06), fill=255)
    img.alpha_composite(A.shadow(m, 3 * S, (0, 0, 0, 130), (0, 2 * S)))
    A.paste_fill(img, A.vgradient(img.size, band_top, band_bottom), m)
    edge = Image.new("L", img.size, 0)
    ImageDraw.Draw(edge).rounded_rectangle((W * 0.1 + 3 * S, by0 + 3 * S, W * 0.9 - 3 * S, by1 - 3 * S),
                                           radius=int(H * 0.05), outline=255, width=int(1.5 * S))
    A.paste_fill(img, (255, 240, 190, 160), edge)
    if deco:
        deco(img)
    A.text_gradient(img, (w / 2, h * 0.58), text, h * 0.50, text_top, text_bottom,
                    stroke=h * 0.045, stroke_fill=outline, shadow_off=3, bold=h * 0.006)
    return A.finish(img)


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    import math
    pts = []
    for i in range(n * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts
