"""Drawing helpers shared by the image generators.

Everything is drawn at SS times the target size and scaled down once, which
gives clean anti-aliased edges without any vector library.  Colours are RGB(A)
tuples; sizes are in target pixels unless a name says otherwise.
"""
import os
from PIL import Image, ImageDraw, ImageFilter, ImageFont, ImageChops

SS = 4  # supersampling factor

FONT_DIR = "/usr/share/fonts/truetype"
CJK = os.path.join(FONT_DIR, "wqy/wqy-zenhei.ttc")
SANS_BOLD = os.path.join(FONT_DIR, "dejavu/DejaVuSans-Bold.ttf")
SANS = os.path.join(FONT_DIR, "dejavu/DejaVuSans.ttf")
SANS_COND_BOLD = os.path.join(FONT_DIR, "dejavu/DejaVuSansCondensed-Bold.ttf")
SERIF_BOLD = os.path.join(FONT_DIR, "dejavu/DejaVuSerif-Bold.ttf")
SERIF_COND_BOLD = os.path.join(FONT_DIR, "dejavu/DejaVuSerifCondensed-Bold.ttf")

_font_cache = {}


def font(path, size):
    key = (path, int(size))
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(path, int(size), index=0)
    return _font_cache[key]


def is_cjk(text):
    return any(ord(c) > 0x2e80 for c in text)


def text_font(text, size, latin=SANS_BOLD):
    return font(CJK if is_cjk(text) else latin, size)


def canvas(w, h, color=(0, 0, 0, 0)):
    """A supersampled RGBA canvas for a w x h target."""
    return Image.new("RGBA", (w * SS, h * SS), color)


def finish(img):
    """Scale a supersampled canvas down to its target size."""
    w, h = img.size
    return img.resize((w // SS, h // SS), Image.LANCZOS)


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def vgradient(size, top, bottom):
    """An RGBA image filled with a vertical gradient."""
    w, h = size
    col = Image.new("RGBA", (1, h))
    px = col.load()
    for y in range(h):
        c = lerp(top, bottom, y / max(1, h - 1))
        px[0, y] = c if len(c) == 4 else c + (255,)
    return col.resize((w, h))


def radial(size, inner, outer, cx=0.5, cy=0.5, scale=1.0):
    """A radial gradient, inner colour at (cx, cy), outer colour at the corners."""
    w, h = size
    small = (max(2, w // 8), max(2, h // 8))
    img = Image.new("RGBA", small)
    px = img.load()
    sw, sh = small
    for y in range(sh):
        for x in range(sw):
            dx = (x / (sw - 1) - cx) / 0.5
            dy = (y / (sh - 1) - cy) / 0.5
            d = min(1.0, ((dx * dx + dy * dy) ** 0.5) / (1.4142 * scale))
            d = d * d * (3 - 2 * d)
            c = lerp(inner, outer, d)
            px[x, y] = c if len(c) == 4 else c + (255,)
    return img.resize(size, Image.BICUBIC)


def rr_mask(size, radius, box=None):
    """Mask of a rounded rectangle (supersampled coordinates)."""
    m = Image.new("L", size, 0)
    d = ImageDraw.Draw(m)
    if box is None:
        box = (0, 0, size[0] - 1, size[1] - 1)
    d.rounded_rectangle(box, radius=radius, fill=255)
    return m


def paste_fill(dst, fill, mask, offset=(0, 0)):
    """Composite fill (an image or a colour) onto dst through mask."""
    if not isinstance(fill, Image.Image):
        c = fill if len(fill) == 4 else tuple(fill) + (255,)
        fill = Image.new("RGBA", mask.size, c)
    layer = Image.new("RGBA", dst.size, (0, 0, 0, 0))
    a = fill.getchannel("A")
    a = ImageChops.multiply(a, mask)
    f = fill.copy()
    f.putalpha(a)
    layer.paste(f, offset)
    dst.alpha_composite(layer)


def shadow(mask, blur, color=(0, 0, 0, 110), offset=(0, 0), size=None):
    """A soft shadow layer of a mask."""
    size = size or mask.size
    sh = Image.new("RGBA", size, (0, 0, 0, 0))
    m = Image.new("L", size, 0)
    m.paste(mask, offset)
    if blur:
        m = m.filter(ImageFilter.GaussianBlur(blur))
    c = Image.new("RGBA", size, color[:3] + (255,))
    m = m.point(lambda v: v * color[3] // 255)
    c.putalpha(m)
    sh.alpha_composite(c)
    return sh


def draw_text(img, xy, text, size, fill, anchor="mm", fnt=None, stroke=0,
              stroke_fill=None, shadow_off=0, shadow_fill=(0, 0, 0, 130),
              bold=0):
    """Text on a supersampled canvas; xy and sizes in target pixels.
    bold thickens CJK glyphs (the CJK font has no bold face) by a stroke in the
    fill colour."""
    S = SS
    f = fnt if fnt else text_font(text, size * S)
    if fnt is not None and fnt.size < size * S:
        f = font(fnt.path, size * S)
    x, y = xy[0] * S, xy[1] * S
    d = ImageDraw.Draw(img)
    b = int(bold * S)
    if shadow_off:
        layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
        ld = ImageDraw.Draw(layer)
        ld.text((x, y + shadow_off * S), text, font=f, fill=shadow_fill, anchor=anchor,
                stroke_width=int(stroke * S) + b, stroke_fill=shadow_fill)
        layer = layer.filter(ImageFilter.GaussianBlur(S))
        img.alpha_composite(layer)
    if stroke:
        d.text((x, y), text, font=f, fill=stroke_fill, anchor=anchor,
               stroke_width=int(stroke * S) + b, stroke_fill=stroke_fill)
    if b:
        d.text((x, y), text, font=f, fill=fill, anchor=anchor,
               stroke_width=b, stroke_fill=fill)
    else:
        d.text((x, y), text, font=f, fill=fill, anchor=anchor)


def text_gradient(img, xy, text, size, top, bottom, anchor="mm", fnt=None,
                  stroke=0, stroke_fill=(0, 0, 0, 255), shadow_off=0, bold=0):
    """Text filled with a vertical gradient (titles)."""
    S = SS
    f = fnt if fnt else text_font(text, size * S)
    if fnt is not None:
        f = font(fnt.path, size * S)
    x, y = xy[0] * S, xy[1] * S
    b = int(bold * S)
    if shadow_off:
        layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
        ImageDraw.Draw(layer).text((x, y + shadow_off * S), text, font=f, fill=(0, 0, 0, 150),
                                   anchor=anchor, stroke_width=int(stroke * S) + b,
                                   stroke_fill=(0, 0, 0, 150))
        img.alpha_composite(layer.filter(ImageFilter.GaussianBlur(S * 1.5)))
    if stroke:
        ImageDraw.Draw(img).text((x, y), text, font=f, fill=stroke_fill, anchor=anchor,
                                 stroke_width=int(stroke * S) + b, stroke_fill=stroke_fill)
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).text((x, y), text, font=f, fill=255, anchor=anchor,
                           stroke_width=b, stroke_fill=255)
    bb = m.getbbox()
    if not bb:
        return
    grad = Image.new("RGBA", img.size, (0, 0, 0, 0))
    g = vgradient((bb[2] - bb[0], bb[3] - bb[1]), top, bottom)
    grad.paste(g, (bb[0], bb[1]))
    paste_fill(img, grad, m)


def desaturate(img, dim=0.85):
    """The disabled look: grey, a little darker, alpha kept."""
    a = img.getchannel("A")
    g = img.convert("L").point(lambda v: int(v * dim + 20))
    out = Image.merge("RGBA", (g, g, g, a))
    return out


def darken(img, f=0.82):
    r, g, b, a = img.split()
    r, g, b = (c.point(lambda v: int(v * f)) for c in (r, g, b))
    return Image.merge("RGBA", (r, g, b, a))


def save(img, root, rel):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, "PNG", optimize=True)
    return rel


def save_quantized(img, root, rel, colors=256):
    """Opaque pictures with many shades (backgrounds) are stored as palette PNGs."""
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    q = img.convert("RGB").quantize(colors=colors, method=Image.MEDIANCUT,
                                     dither=Image.FLOYDSTEINBERG)
    q.save(path, "PNG", optimize=True)
    return rel
