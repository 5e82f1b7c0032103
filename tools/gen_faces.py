"""Faces for the seats: ten cartoon avatars (images/Face/face_0.png to
face_9.png, the host's face loader picks face_<face id mod 10>) and the
trusteeship face, a friendly robot."""
import sys
from PIL import Image, ImageDraw, ImageFilter

import assetlib as A
import icons

SIZE = 100

# background, skin, hair, shirt, long hair (girl), glasses
PEOPLE = [
    ((90, 160, 230), (255, 214, 176), (60, 40, 30), (230, 80, 60), False, False),
    ((240, 150, 170), (255, 220, 190), (40, 30, 30), (250, 250, 250), True, False),
    ((120, 200, 140), (236, 190, 150), (120, 70, 30), (50, 90, 170), False, True),
    ((250, 200, 90), (255, 222, 196), (200, 120, 40), (120, 60, 160), True, False),
    ((160, 140, 220), (210, 160, 120), (20, 20, 20), (250, 180, 40), False, False),
    ((110, 200, 210), (255, 214, 180), (90, 50, 40), (230, 70, 110), True, True),
    ((230, 120, 90), (240, 200, 160), (50, 50, 60), (40, 140, 90), False, False),
    ((150, 190, 250), (255, 226, 200), (230, 190, 90), (200, 60, 60), True, False),
    ((200, 210, 110), (226, 176, 136), (70, 40, 20), (60, 60, 80), False, True),
    ((250, 170, 120), (255, 218, 186), (30, 20, 40), (90, 160, 230), True, False),
]


def person(bg, skin, hair, shirt, girl, glasses):
    S = A.SS
    D = SIZE * S
    img = Image.new("RGBA", (D, D), (0, 0, 0, 0))
    clip = A.rr_mask((D, D), 14 * S)
    A.paste_fill(img, A.vgradient((D, D), A.lerp(bg, (255, 255, 255), 0.25), bg), clip)
    layer = Image.new("RGBA", (D, D), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    u = D / 100.0
    if girl:  # long hair behind the head
        d.rounded_rectangle((22 * u, 22 * u, 78 * u, 86 * u), radius=22 * u, fill=hair)
    d.ellipse((12 * u, 74 * u, 88 * u, 140 * u), fill=shirt)           # shoulders
    d.rectangle((43 * u, 62 * u, 57 * u, 80 * u), fill=A.lerp(skin, (0, 0, 0), 0.08))  # neck
    d.ellipse((27 * u, 26 * u, 73 * u, 74 * u), fill=skin)             # head
    d.ellipse((23 * u, 44 * u, 31 * u, 56 * u), fill=skin)             # ears
    d.ellipse((69 * u, 44 * u, 77 * u, 56 * u), fill=skin)
    # hair on top
    d.chord((25 * u, 20 * u, 75 * u, 62 * u), 180, 360, fill=hair)
    if girl:
        d.pieslice((22 * u, 24 * u, 52 * u, 60 * u), 180, 300, fill=hair)
        d.ellipse((62 * u, 22 * u, 76 * u, 36 * u), fill=(240, 80, 110))   # a hair clip
    else:
        d.polygon([(30 * u, 40 * u), (46 * u, 30 * u), (40 * u, 44 * u)], fill=hair)
    # eyes, cheeks, mouth
    for ex in (41, 59):
        d.ellipse(((ex - 3.2) * u, 47 * u, (ex + 3.2) * u, 54.5 * u), fill=(40, 30, 30))
        d.ellipse(((ex - 1.2) * u, 48 * u, (ex + 0.6) * u, 50 * u), fill=(255, 255, 255))
    for cx in (35, 65):
        d.ellipse(((cx - 4) * u, 56 * u, (cx + 4) * u, 61 * u), fill=(250, 150, 150, 120))
    d.arc((42 * u, 54 * u, 58 * u, 66 * u), 20, 160, fill=(160, 60, 50), width=int(2.2 * u))
    if glasses:
        for ex in (41, 59):
            d.ellipse(((ex - 7) * u, 44 * u, (ex + 7) * u, 57 * u), outline=(40, 40, 50), width=int(1.8 * u))
        d.line((48 * u, 50 * u, 52 * u, 50 * u), fill=(40, 40, 50), width=int(1.8 * u))
    A.paste_fill(img, layer, clip)
    return A.finish(img)


def trustee():
    S = A.SS
    D = SIZE * S
    img = Image.new("RGBA", (D, D), (0, 0, 0, 0))
    clip = A.rr_mask((D, D), 14 * S)
    A.paste_fill(img, A.vgradient((D, D), (120, 190, 250), (40, 100, 190)), clip)
    rb = icons.robot(80, fill=(245, 248, 252, 255), accent=(40, 150, 230, 255), outline=(20, 40, 80, 230))
    img.alpha_composite(rb, (10 * S, 6 * S))
    # the words "managed" on a band so the seat reads at a glance
    band = A.rr_mask((D, D), 8 * S, (6 * S, 72 * S, 94 * S, 96 * S))
    A.paste_fill(img, (10, 30, 70, 200), band)
    A.draw_text(img, (50, 84), "托管中", 18, (255, 255, 255, 255), bold=0.4)
    return A.finish(img)


def main(root):
    made = []
    for i, look in enumerate(PEOPLE):
        rel = "images/Face/face_%d.png" % i
        A.save(person(*look), root, rel)
        made.append(rel)
    A.save(trustee(), root, "images/Face/trusteeship_img.png")
    return made


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "res")
