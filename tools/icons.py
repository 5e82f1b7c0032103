"""Small vector icons, drawn on supersampled canvases (size given in target
pixels, image returned at supersampled size so it can be laid on a button)."""
import math
from PIL import Image, ImageDraw, ImageFilter

import assetlib as A


def _layer(d):
    return Image.new("RGBA", (d * A.SS, d * A.SS), (0, 0, 0, 0))


def _outlined(mask, fill, outline, width):
    img = Image.new("RGBA", mask.size, (0, 0, 0, 0))
    if outline:
        grown = mask.filter(ImageFilter.MaxFilter(int(width) * 2 + 1))
        A.paste_fill(img, outline, grown)
    A.paste_fill(img, fill, mask)
    return img


def menu(d, fill=(255, 255, 255, 255), outline=(40, 40, 40, 200)):
    S = A.SS
    m = Image.new("L", (d * S, d * S), 0)
    dr = ImageDraw.Draw(m)
    for i in range(3):
        y = d * S * (0.28 + i * 0.22)
        dr.rounded_rectangle((d * S * 0.18, y - d * S * 0.06, d * S * 0.82, y + d * S * 0.06),
                             radius=d * S * 0.06, fill=255)
    return _outlined(m, fill, outline, S * 1.5)


def chat(d, fill=(255, 255, 255, 255), outline=(40, 40, 40, 200)):
    S = A.SS
    D = d * S
    m = Image.new("L", (D, D), 0)
    dr = ImageDraw.Draw(m)
    dr.ellipse((D * 0.1, D * 0.14, D * 0.9, D * 0.74), fill=255)
    dr.polygon([(D * 0.24, D * 0.62), (D * 0.18, D * 0.9), (D * 0.46, D * 0.7)], fill=255)
    img = _outlined(m, fill, outline, S * 1.5)
    dots = Image.new("L", (D, D), 0)
    dd = ImageDraw.Draw(dots)
    for i in range(3):
        cx = D * (0.32 + i * 0.18)
        dd.ellipse((cx - D * 0.05, D * 0.4, cx + D * 0.05, D * 0.5), fill=255)
    A.paste_fill(img, (60, 120, 200, 255), dots)
    return img


def robot(d, fill=(255, 255, 255, 255), accent=(40, 140, 220, 255), outline=(40, 40, 40, 200)):
    S = A.SS
    D = d * S
    m = Image.new("L", (D, D), 0)
    dr = ImageDraw.Draw(m)
    dr.rounded_rectangle((D * 0.16, D * 0.3, D * 0.84, D * 0.86), radius=D * 0.14, fill=255)
    dr.rectangle((D * 0.47, D * 0.14, D * 0.53, D * 0.32), fill=255)
    dr.ellipse((D * 0.41, D * 0.06, D * 0.59, D * 0.22), fill=255)
    dr.rounded_rectangle((D * 0.04, D * 0.48, D * 0.16, D * 0.7), radius=D * 0.04, fill=255)
    dr.rounded_rectangle((D * 0.84, D * 0.48, D * 0.96, D * 0.7), radius=D * 0.04, fill=255)
    img = _outlined(m, fill, outline, S * 1.5)
    e = Image.new("L", (D, D), 0)
    ed = ImageDraw.Draw(e)
    ed.ellipse((D * 0.28, D * 0.44, D * 0.42, D * 0.58), fill=255)
    ed.ellipse((D * 0.58, D * 0.44, D * 0.72, D * 0.58), fill=255)
    ed.rounded_rectangle((D * 0.34, D * 0.68, D * 0.66, D * 0.75), radius=D * 0.03, fill=255)
    A.paste_fill(img, accent, e)
    return img


def exit_door(d, fill=(255, 255, 255, 255), outline=(40, 40, 40, 200)):
    S = A.SS
    D = d * S
    m = Image.new("L", (D, D), 0)
    dr = ImageDraw.Draw(m)
    w = int(D * 0.08)
    dr.line([(D * 0.52, D * 0.2), (D * 0.2, D * 0.2), (D * 0.2, D * 0.8), (D * 0.52, D * 0.8)],
            fill=255, width=w, joint="curve")
    dr.line([(D * 0.42, D * 0.5), (D * 0.82, D * 0.5)], fill=255, width=w)
    dr.polygon([(D * 0.9, D * 0.5), (D * 0.7, D * 0.33), (D * 0.7, D * 0.67)], fill=255)
    return _outlined(m, fill, outline, S * 1.5)


def back_arrow(d, fill=(255, 255, 255, 255), outline=(40, 40, 40, 200)):
    S = A.SS
    D = d * S
    m = Image.new("L", (D, D), 0)
    dr = ImageDraw.Draw(m)
    w = int(D * 0.13)
    dr.line([(D * 0.66, D * 0.2), (D * 0.36, D * 0.5), (D * 0.66, D * 0.8)], fill=255, width=w,
            joint="curve")
    for x, y in ((D * 0.66, D * 0.2), (D * 0.36, D * 0.5), (D * 0.66, D * 0.8)):
        dr.ellipse((x - w / 2, y - w / 2, x + w / 2, y + w / 2), fill=255)
    return _outlined(m, fill, outline, S * 1.5)


def close_x(d, fill=(255, 255, 255, 255), outline=(80, 10, 10, 200)):
    S = A.SS
    D = d * S
    m = Image.new("L", (D, D), 0)
    dr = ImageDraw.Draw(m)
    w = int(D * 0.14)
    dr.line([(D * 0.28, D * 0.28), (D * 0.72, D * 0.72)], fill=255, width=w)
    dr.line([(D * 0.72, D * 0.28), (D * 0.28, D * 0.72)], fill=255, width=w)
    return _outlined(m, fill, outline, S * 1.5)


def coin(d):
    S = A.SS
    D = d * S
    img = Image.new("RGBA", (D, D), (0, 0, 0, 0))
    m = Image.new("L", (D, D), 0)
    ImageDraw.Draw(m).ellipse((S, S, D - S, D - S), fill=255)
    A.paste_fill(img, (150, 96, 10, 255), m)
    m2 = Image.new("L", (D, D), 0)
    ImageDraw.Draw(m2).ellipse((D * 0.1, D * 0.1, D * 0.9, D * 0.9), fill=255)
    A.paste_fill(img, A.vgradient((D, D), (255, 232, 120), (226, 156, 20)), m2)
    ring = Image.new("L", (D, D), 0)
    ImageDraw.Draw(ring).ellipse((D * 0.22, D * 0.22, D * 0.78, D * 0.78), outline=255, width=int(D * 0.05))
    A.paste_fill(img, (190, 120, 10, 255), ring)
    A.draw_text(img, (d / 2, d / 2), "金", d * 0.36, (170, 100, 0, 255))
    return img


def score_star(d):
    S = A.SS
    D = d * S
    import widgets
    img = Image.new("RGBA", (D, D), (0, 0, 0, 0))
    m = Image.new("L", (D, D), 0)
    ImageDraw.Draw(m).polygon(widgets.star_points(D / 2, D * 0.53, D * 0.48, D * 0.21), fill=255)
    A.paste_fill(img, (120, 60, 0, 255), m.filter(ImageFilter.MaxFilter(5)))
    A.paste_fill(img, A.vgradient((D, D), (255, 240, 120), (240, 150, 20)), m)
    return img


def spade5(d, fill=(30, 30, 34, 255), text=(255, 255, 255, 255)):
    """A spade with a 5 on it, the mark of the black five."""
    S = A.SS
    D = d * S
    img = Image.new("RGBA", (D, D), (0, 0, 0, 0))
    f = A.font(A.SANS, int(D * 1.05))
    m = Image.new("L", (D, D), 0)
    ImageDraw.Draw(m).text((D / 2, D * 0.54), "\u2660", font=f, fill=255, anchor="mm")
    A.paste_fill(img, (255, 255, 255, 255), m.filter(ImageFilter.MaxFilter(int(S * 1.5) * 2 + 1)))
    A.paste_fill(img, fill, m)
    A.draw_text(img, (d / 2, d * 0.47), "5", d * 0.42, text, fnt=A.font(A.SANS_BOLD, 10))
    return img
