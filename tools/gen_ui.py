"""The table's images: background, buttons, marks, seat frames, dialogs,
result titles, digit glyph strips and the room-creation dialog's pictures."""
import random
import sys
from PIL import Image, ImageDraw, ImageFilter, ImageChops

import assetlib as A
import icons
import widgets as Wd

ROOT = "res"
MADE = []


def out(img, rel, quantize=False):
    if quantize:
        A.save_quantized(img, ROOT, rel)
    else:
        A.save(img, ROOT, rel)
    MADE.append(rel)


def out_button(rel_stem, states):
    """rel_stem_n.png, _p.png, _d.png: normal, pressed, disabled."""
    for suffix, img in zip(("n", "p", "d"), states):
        out(img, "%s_%s.png" % (rel_stem, suffix))


# ---------------------------------------------------------------- table

def felt(w, h, inner=(52, 138, 84), outer=(14, 64, 38)):
    # a smooth light pool in the middle; the palette dithering of the saved
    # file gives it a fine grain (real fibre noise would cost half a megabyte)
    return A.radial((w, h), inner, outer, 0.5, 0.45, 1.05)


def table_background():
    w, h = 1708, 768
    img = felt(w, h)
    S = 2
    big = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    cx, cy = w * S / 2, h * S * 0.47
    # the table's printed rings and a faint emblem in the middle
    for rx, ry, a, wd in ((600, 300, 46, 5), (585, 288, 26, 2)):
        d.ellipse((cx - rx * S, cy - ry * S, cx + rx * S, cy + ry * S), outline=(220, 255, 220, a), width=wd * S)
    big = big.resize((w, h), Image.LANCZOS)
    img.alpha_composite(big)
    emb = A.canvas(420, 120)
    A.draw_text(emb, (210, 50), "Tuk", 64, (230, 255, 230, 34), fnt=A.font(A.SERIF_BOLD, 10))
    A.draw_text(emb, (210, 98), "\u2660 \u2665 \u2663 \u2666", 24, (230, 255, 230, 30), fnt=A.font(A.SANS, 10))
    emb = A.finish(emb)
    img.alpha_composite(emb, (w // 2 - 210, int(h * 0.47) - 70))
    # a soft vignette at the very edges
    vig = A.radial((w, h), (0, 0, 0, 0), (0, 0, 0, 90), 0.5, 0.5, 1.0)
    img.alpha_composite(vig)
    out(img, "images/game_main/table_bg.png", quantize=True)


def play_buttons():
    buttons = [
        ("out_card", "出牌", "orange", 176),
        ("pass", "不出", "blue", 176),
        ("prompt", "提示", "green", 176),
        ("no_big_cards", "要不起", "blue", 200),
        ("show_black5", "亮黑五", "orange", 200),
        ("hide_black5", "不亮", "blue", 176),
    ]
    for name, label, style, w in buttons:
        out_button("images/game_main/btn_%s" % name, Wd.button_states(w, 72, style, label))


def table_marks():
    out(Wd.stamp(124, 58, "不出", (255, 236, 170, 255), 32), "images/game_main/pass_flag.png")
    # double score: red seal with x2
    S = A.SS
    img = A.canvas(120, 64)
    m = A.rr_mask(img.size, 14 * S, (3 * S, 3 * S, 117 * S, 61 * S))
    img.alpha_composite(A.shadow(m, 2 * S, (0, 0, 0, 120), (0, 2 * S)))
    A.paste_fill(img, (255, 214, 100, 255), m)
    A.paste_fill(img, A.vgradient(img.size, (236, 60, 50), (170, 20, 24)),
                 A.rr_mask(img.size, 11 * S, (6 * S, 6 * S, 114 * S, 58 * S)))
    A.draw_text(img, (40, 32), "加倍", 26, (255, 240, 180, 255), stroke=1.2, stroke_fill=(100, 0, 0, 255), bold=0.6)
    A.draw_text(img, (89, 31), "\u00d72", 28, (255, 230, 120, 255), fnt=A.font(A.SANS_BOLD, 10),
                stroke=1.2, stroke_fill=(100, 0, 0, 255))
    out(A.finish(img), "images/game_main/score_x2_flag.png")
    out(Wd.pill(440, 56, (0, 0, 0, 150), "没有牌大过上家", 30, (255, 236, 170, 255),
                rim=(230, 190, 100, 200)), "images/game_main/no_big_cards_flag.png")
    # cancel trusteeship: a panel with the robot and the words
    img = A.canvas(280, 84)
    m = A.rr_mask(img.size, 40 * S, (3 * S, 3 * S, 277 * S, 81 * S))
    img.alpha_composite(A.shadow(m, 3 * S, (0, 0, 0, 130), (0, 2 * S)))
    A.paste_fill(img, (160, 210, 255, 255), m)
    A.paste_fill(img, A.vgradient(img.size, (40, 90, 160), (18, 46, 100)),
                 A.rr_mask(img.size, 37 * S, (6 * S, 6 * S, 274 * S, 78 * S)))
    ic = icons.robot(56, accent=(40, 140, 220, 255))
    img.alpha_composite(ic, (22 * S, 14 * S))
    A.draw_text(img, (170, 42), "取消托管", 32, (255, 255, 255, 255), stroke=1.5,
                stroke_fill=(10, 30, 80, 255), bold=0.8)
    out(A.finish(img), "images/game_main/cancel_delegate.png")
    # card-count badge: a small card back with a plate for the number
    img = A.canvas(58, 76)
    m = A.rr_mask(img.size, 7 * S, (2 * S, 2 * S, 56 * S, 74 * S))
    img.alpha_composite(A.shadow(m, 2 * S, (0, 0, 0, 120), (0, 2 * S)))
    A.paste_fill(img, (250, 250, 245, 255), m)
    A.paste_fill(img, A.vgradient(img.size, (178, 32, 44), (120, 14, 26)),
                 A.rr_mask(img.size, 5 * S, (6 * S, 6 * S, 52 * S, 70 * S)))
    lat = Image.new("L", img.size, 0)
    ld = ImageDraw.Draw(lat)
    for k in range(-80 * S, 140 * S, 9 * S):
        ld.line((k, 0, k + 76 * S, 76 * S), fill=255, width=S)
        ld.line((k, 76 * S, k + 76 * S, 0), fill=255, width=S)
    lat = ImageChops.multiply(lat, A.rr_mask(img.size, 5 * S, (6 * S, 6 * S, 52 * S, 70 * S)))
    A.paste_fill(img, (236, 170, 92, 90), lat)
    plate = Image.new("L", img.size, 0)
    ImageDraw.Draw(plate).ellipse((10 * S, 19 * S, 48 * S, 57 * S), fill=255)
    A.paste_fill(img, (250, 220, 130, 255), plate)
    plate2 = Image.new("L", img.size, 0)
    ImageDraw.Draw(plate2).ellipse((12 * S, 21 * S, 46 * S, 55 * S), fill=255)
    A.paste_fill(img, (40, 20, 10, 230), plate2)
    out(A.finish(img), "images/game_main/left_card_bg.png")
    # base score plate: the words on the left, the digit label goes right of x=92
    img = A.canvas(210, 46)
    A.paste_fill(img, (0, 0, 0, 130), A.rr_mask(img.size, 22 * S, (S, S, 209 * S, 45 * S)))
    A.draw_text(img, (50, 23), "底分", 26, (255, 226, 150, 255), bold=0.5)
    ImageDraw.Draw(img).line((90 * S, 10 * S, 90 * S, 36 * S), fill=(255, 226, 150, 120), width=S)
    out(A.finish(img), "images/game_main/base_score_bg.png")


def rank_marks():
    medals = [
        ("first", "1", "第一名", ((255, 236, 130), (220, 150, 20), (140, 80, 0))),
        ("second", "2", "第二名", ((245, 245, 250), (170, 176, 190), (90, 96, 110))),
        ("third", "3", "第三名", ((255, 200, 150), (196, 110, 50), (110, 50, 10))),
    ]
    S = A.SS
    for key, num, label, (top, bottom, rim) in medals:
        w, h = 150, 130
        img = A.canvas(w, h)
        # ribbons behind the medal
        for sx, col in ((-1, (200, 40, 40)), (1, (40, 90, 200))):
            poly = [(75 * S + sx * 6 * S, 60 * S), (75 * S + sx * 34 * S, 60 * S),
                    (75 * S + sx * 44 * S, 122 * S), (75 * S + sx * 30 * S, 112 * S),
                    (75 * S + sx * 20 * S, 124 * S)]
            m = Image.new("L", img.size, 0)
            ImageDraw.Draw(m).polygon(poly, fill=255)
            A.paste_fill(img, col + (255,), m)
        m = Image.new("L", img.size, 0)
        ImageDraw.Draw(m).ellipse((33 * S, 6 * S, 117 * S, 90 * S), fill=255)
        img.alpha_composite(A.shadow(m, 3 * S, (0, 0, 0, 130), (0, 2 * S)))
        A.paste_fill(img, rim + (255,), m)
        m2 = Image.new("L", img.size, 0)
        ImageDraw.Draw(m2).ellipse((38 * S, 11 * S, 112 * S, 85 * S), fill=255)
        A.paste_fill(img, A.vgradient(img.size, top, bottom), m2)
        ring = Image.new("L", img.size, 0)
        ImageDraw.Draw(ring).ellipse((46 * S, 19 * S, 104 * S, 77 * S), outline=255, width=2 * S)
        A.paste_fill(img, A.lerp(rim, (255, 255, 255), 0.4) + (200,), ring)
        A.draw_text(img, (75, 47), num, 46, (255, 255, 255, 255), fnt=A.font(A.SERIF_BOLD, 10),
                    stroke=2, stroke_fill=rim + (255,), shadow_off=1)
        # name band across the bottom
        band = A.rr_mask(img.size, 12 * S, (14 * S, 88 * S, 136 * S, 120 * S))
        img.alpha_composite(A.shadow(band, 2 * S, (0, 0, 0, 120), (0, S)))
        A.paste_fill(img, A.vgradient(img.size, (230, 60, 50), (160, 20, 20)), band)
        A.draw_text(img, (75, 104), label, 22, (255, 236, 170, 255), stroke=1,
                    stroke_fill=(90, 0, 0, 255), bold=0.5)
        out(A.finish(img), "images/game_main/rank_%s.png" % key)


# ---------------------------------------------------------------- top bar

def base_layer():
    S = A.SS
    out(Wd.pill(230, 44, (0, 0, 0, 120)), "images/game_base/top_bar_bg.png")
    img = A.canvas(44, 22)
    m = A.rr_mask(img.size, 4 * S, (S, S, 39 * S, 21 * S))
    A.paste_fill(img, (235, 235, 235, 255), m)
    A.paste_fill(img, (30, 30, 30, 255), A.rr_mask(img.size, 3 * S, (3 * S, 3 * S, 37 * S, 19 * S)))
    A.paste_fill(img, (235, 235, 235, 255), A.rr_mask(img.size, S, (39 * S, 7 * S, 43 * S, 15 * S)))
    out(A.finish(img), "images/game_base/battery_bg.png")
    img = A.canvas(32, 14)
    A.paste_fill(img, A.vgradient(img.size, (140, 240, 110), (50, 180, 40)), A.rr_mask(img.size, 2 * S))
    out(A.finish(img), "images/game_base/battery_fill.png")
    out_button("images/game_base/btn_option", Wd.button_states(
        76, 76, "purple", None, icons.menu(40), radius=34))
    out_button("images/game_base/btn_chat", Wd.button_states(
        76, 76, "blue", None, icons.chat(44), radius=34))
    out_button("images/game_base/btn_delegate", Wd.button_states(
        176, 66, "green", "托管", icons.robot(40, accent=(30, 150, 60, 255)), font_size=30))
    out_button("images/game_base/btn_exit", Wd.button_states(
        176, 66, "red", "退出", icons.exit_door(40), font_size=30))
    # The menu's other entries, and the circle and score buttons of the table's right side.
    out_button("images/game_base/btn_rules", Wd.button_states(176, 66, "purple", "玩法", font_size=30))
    # The hall's way to the tables being played, beside 玩法.
    out_button("images/game_base/btn_lookon", Wd.button_states(176, 66, "blue", "观战", font_size=30))
    out_button("images/game_base/btn_last_circle", Wd.button_states(150, 56, "blue", "上一轮", font_size=26))
    out_button("images/game_base/btn_score_table", Wd.button_states(150, 56, "orange", "战绩", font_size=26))


# ---------------------------------------------------------------- seats

def seats():
    S = A.SS
    for key, rim_top, rim_bottom, glow in (("normal", (250, 250, 250), (170, 176, 186), None),
                                          ("banker", (255, 230, 120), (210, 130, 20), (255, 200, 60))):
        d = 116
        img = A.canvas(d, d)
        m = A.rr_mask(img.size, 18 * S, (3 * S, 3 * S, (d - 3) * S, (d - 3) * S))
        if glow:
            img.alpha_composite(A.shadow(m, 5 * S, glow + (220,), (0, 0)))
        else:
            img.alpha_composite(A.shadow(m, 3 * S, (0, 0, 0, 140), (0, 2 * S)))
        A.paste_fill(img, A.vgradient(img.size, rim_top, rim_bottom), m)
        hole = A.rr_mask(img.size, 13 * S, (8 * S, 8 * S, (d - 8) * S, (d - 8) * S))
        A.paste_fill(img, (20, 40, 30, 255), hole)
        out(A.finish(img), "images/game_player/face_%s_bg.png" % key)
    out(Wd.pill(160, 60, (0, 0, 0, 130)), "images/game_player/name_bg.png")
    out(A.finish(_icon_canvas(icons.score_star(28), 28)), "images/game_player/score_icon.png")
    out(A.finish(_icon_canvas(icons.coin(28), 28)), "images/game_player/gold_icon.png")
    for d, suffix in ((42, ""), (84, "_big")):
        out(Wd.round_badge(d, (240, 70, 50), (170, 20, 20), (255, 214, 90), "庄", (255, 240, 170, 255)),
            "images/game_player/banker_flag%s.png" % suffix)
        img = A.canvas(d, d)
        m = Image.new("L", img.size, 0)
        ImageDraw.Draw(m).ellipse((S, S, d * S - 2 * S, d * S - 2 * S), fill=255)
        img.alpha_composite(A.shadow(m, S * 1.5, (0, 0, 0, 120), (0, S)))
        A.paste_fill(img, (255, 214, 90, 255), m)
        m2 = Image.new("L", img.size, 0)
        k = d * 0.08 * S
        ImageDraw.Draw(m2).ellipse((S + k, S + k, d * S - 2 * S - k, d * S - 2 * S - k), fill=255)
        A.paste_fill(img, A.vgradient(img.size, (250, 250, 250), (200, 200, 206)), m2)
        sp = icons.spade5(int(d * 0.72))
        img.alpha_composite(sp, (int((d * S - sp.size[0]) / 2), int((d * S - sp.size[1]) / 2)))
        out(A.finish(img), "images/game_player/black5_flag%s.png" % suffix)
    out(Wd.stamp(96, 46, "准备", (140, 255, 140, 255), 26), "images/game_player/ready_flag.png")
    out(Wd.pill(80, 34, (60, 60, 60, 200), "离线", 20, (230, 230, 230, 255)),
        "images/game_player/offline_flag.png")
    # chat bubble, resizable: keep 24 points at the left and right, 20 at top, 26 at bottom
    w, h = 150, 70
    img = A.canvas(w, h)
    m = A.rr_mask(img.size, 18 * S, (2 * S, 2 * S, (w - 2) * S, (h - 14) * S))
    ImageDraw.Draw(m).polygon([(18 * S, (h - 16) * S), (14 * S, (h - 2) * S), (36 * S, (h - 16) * S)], fill=255)
    img.alpha_composite(A.shadow(m, 2 * S, (0, 0, 0, 110), (0, S)))
    A.paste_fill(img, (90, 70, 40, 255), m)
    m2 = m.filter(ImageFilter.MinFilter(2 * S * 2 + 1))
    A.paste_fill(img, A.vgradient(img.size, (255, 255, 250), (246, 236, 210)), m2)
    out(A.finish(img), "images/game_player/chat_bubble.png")
    out_button("images/game_player/btn_ready", Wd.button_states(200, 78, "orange", "准备", font_size=34))
    out_button("images/game_player/btn_match_table", Wd.button_states(200, 78, "blue", "换桌", font_size=34))


def _icon_canvas(ic, d):
    img = A.canvas(d, d)
    img.alpha_composite(ic)
    return img


# ---------------------------------------------------------------- clock

def clock():
    S = A.SS
    w, h = 86, 94
    img = A.canvas(w, h)
    d = ImageDraw.Draw(img)
    # bells
    for cx in (20, 66):
        m = Image.new("L", img.size, 0)
        ImageDraw.Draw(m).pieslice(((cx - 16) * S, 6 * S, (cx + 16) * S, 38 * S), 180, 360, fill=255)
        A.paste_fill(img, (200, 40, 40, 255), m)
    # legs
    for x0, x1 in ((22, 14), (64, 72)):
        d.line((x0 * S, 78 * S, x1 * S, 90 * S), fill=(120, 20, 20, 255), width=4 * S)
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).ellipse((7 * S, 14 * S, 79 * S, 86 * S), fill=255)
    img.alpha_composite(A.shadow(m, 2 * S, (0, 0, 0, 130), (0, 2 * S)))
    A.paste_fill(img, A.vgradient(img.size, (240, 80, 70), (170, 24, 24)), m)
    m2 = Image.new("L", img.size, 0)
    ImageDraw.Draw(m2).ellipse((14 * S, 21 * S, 72 * S, 79 * S), fill=255)
    A.paste_fill(img, A.vgradient(img.size, (255, 255, 255), (232, 226, 214)), m2)
    ticks = Image.new("L", img.size, 0)
    td = ImageDraw.Draw(ticks)
    import math
    for i in range(12):
        a = math.radians(i * 30)
        r0, r1 = 25, 28
        cx, cy = 43, 50
        td.line(((cx + r0 * math.sin(a)) * S, (cy - r0 * math.cos(a)) * S,
                 (cx + r1 * math.sin(a)) * S, (cy - r1 * math.cos(a)) * S), fill=255, width=S)
    A.paste_fill(img, (150, 140, 130, 255), ticks)
    out(A.finish(img), "images/clock/clock_bg.png")


# ---------------------------------------------------------------- digits

def glyph_strip(gw, gh, top, bottom, outline, plus_minus=True, name=None):
    """12 glyphs from '.' upward: '.', '/', '0'..'9'.  The two first slots
    carry the signs that the score labels put there: '+' for '.', '-' for '/'."""
    S = A.SS
    chars = ["+", "\u2212"] if plus_minus else [".", "/"]
    chars += [str(i) for i in range(10)]
    img = A.canvas(gw * 12, gh)
    f = A.font(A.SANS_BOLD, 10)
    for i, ch in enumerate(chars):
        cell = A.canvas(gw, gh)
        A.text_gradient(cell, (gw / 2, gh / 2 + 0.5), ch, gh * 0.86, top, bottom, fnt=f,
                        stroke=max(1.2, gh * 0.05), stroke_fill=outline, shadow_off=0)
        img.alpha_composite(cell, (i * gw * S, 0))
    out(A.finish(img), name)


def digits():
    glyph_strip(26, 35, (255, 246, 170), (246, 170, 30), (110, 50, 0, 255), name="images/common/num_custom_6.png")
    glyph_strip(26, 35, (220, 236, 255), (110, 150, 210), (20, 40, 90, 255), name="images/common/num_custom_5.png")
    glyph_strip(20, 28, (200, 30, 30), (130, 10, 10), (255, 255, 255, 255), plus_minus=False,
                name="images/common/num_clock.png")
    glyph_strip(18, 26, (255, 246, 170), (246, 190, 60), (80, 40, 0, 255), plus_minus=False,
                name="images/common/num_base_score.png")


# ---------------------------------------------------------------- dialogs

def dialogs():
    S = A.SS
    field = ((40, 96, 64), (24, 70, 44), 14, 0)
    out(Wd.panel(520, 340, inner=field), "images/player_info/info_bg.png")
    out(Wd.panel(720, 540, inner=((40, 96, 64), (24, 70, 44), 16, 0)), "images/game_chat/chat_panel_bg.png")
    img = A.canvas(500, 60)
    A.paste_fill(img, (20, 40, 28, 255), A.rr_mask(img.size, 14 * S, (S, S, 499 * S, 59 * S)))
    A.paste_fill(img, (250, 248, 240, 255), A.rr_mask(img.size, 12 * S, (3 * S, 3 * S, 497 * S, 57 * S)))
    out(A.finish(img), "images/common/input_bg.png")
    img = A.canvas(630, 58)
    A.paste_fill(img, (255, 255, 255, 28), A.rr_mask(img.size, 10 * S, (2 * S, 3 * S, 628 * S, 55 * S)))
    ImageDraw.Draw(img).line((20 * S, 56 * S, 610 * S, 56 * S), fill=(255, 255, 255, 60), width=S)
    out(A.finish(img), "images/game_chat/list_item_bg.png")
    out_button("images/game_chat/btn_send", Wd.button_states(150, 62, "orange", "发送", font_size=28))
    out(Wd.panel(600, 340, inner=((250, 244, 226), (232, 220, 190), 14, 0)), "images/common/msgbox_bg.png")
    out_button("images/common/btn_ok", Wd.button_states(180, 66, "orange", "确定", font_size=30))
    out_button("images/common/btn_cancel", Wd.button_states(180, 66, "blue", "取消", font_size=30))
    out_button("images/common/btn_close", Wd.button_states(64, 64, "red", None, icons.close_x(36), radius=28))
    # check box: an empty box and the tick laid over it
    img = A.canvas(44, 44)
    m = A.rr_mask(img.size, 10 * S, (2 * S, 2 * S, 42 * S, 42 * S))
    img.alpha_composite(A.shadow(m, S, (0, 0, 0, 100), (0, S)))
    A.paste_fill(img, (120, 80, 30, 255), m)
    A.paste_fill(img, A.vgradient(img.size, (255, 252, 240), (230, 220, 196)),
                 A.rr_mask(img.size, 8 * S, (5 * S, 5 * S, 39 * S, 39 * S)))
    out(A.finish(img), "images/common/checkbox_bg.png")
    img = A.canvas(44, 44)
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).line([(10 * S, 23 * S), (19 * S, 32 * S), (36 * S, 10 * S)], fill=255, width=6 * S,
                           joint="curve")
    A.paste_fill(img, (255, 255, 255, 255), m.filter(ImageFilter.MaxFilter(5)))
    A.paste_fill(img, (30, 160, 60, 255), m)
    out(A.finish(img), "images/common/checkbox_tick.png")


# ---------------------------------------------------------------- result

def result():
    S = A.SS

    def sparkle(img):
        w, h = img.size
        rnd = random.Random(3)
        for _ in range(14):
            x, y = rnd.uniform(0.05, 0.95) * w, rnd.uniform(0.05, 0.45) * h
            r = rnd.uniform(0.012, 0.03) * w
            m = Image.new("L", img.size, 0)
            ImageDraw.Draw(m).polygon(Wd.star_points(x, y, r, r * 0.4, 4, 0), fill=255)
            A.paste_fill(img, (255, 250, 200, 230), m)

    titles = [
        ("win_flag", "胜利", (255, 250, 190), (255, 180, 30), (230, 60, 40), (160, 20, 20), (120, 30, 0, 255), sparkle),
        ("tie_flag", "平局", (255, 255, 255), (190, 220, 255), (70, 140, 220), (30, 80, 160), (20, 40, 100, 255), None),
        ("fail_flag", "失败", (240, 240, 240), (160, 166, 176), (110, 116, 130), (66, 70, 82), (30, 30, 40, 255), None),
    ]
    for name, text, ttop, tbottom, btop, bbottom, outline, deco in titles:
        out(Wd.ribbon_title(460, 170, text, ttop, tbottom, btop, bbottom, outline, deco),
            "images/game_result/%s.png" % name)
    # the result table's backgrounds: a header band and five rows
    schemes = {
        "win": ((120, 40, 20), (70, 20, 10), (255, 200, 90)),
        "tie": ((30, 70, 120), (16, 40, 80), (150, 200, 255)),
        "fail": ((60, 64, 74), (34, 36, 44), (190, 196, 210)),
    }
    for key, (top, bottom, rim) in schemes.items():
        w, h = 800, 420
        img = A.canvas(w, h)
        m = A.rr_mask(img.size, 22 * S, (4 * S, 4 * S, (w - 4) * S, (h - 4) * S))
        img.alpha_composite(A.shadow(m, 4 * S, (0, 0, 0, 140), (0, 2 * S)))
        A.paste_fill(img, rim + (255,), m)
        body = A.rr_mask(img.size, 19 * S, (7 * S, 7 * S, (w - 7) * S, (h - 7) * S))
        A.paste_fill(img, A.vgradient(img.size, top + (240,), bottom + (240,)), body)
        hd = A.rr_mask(img.size, 16 * S, (14 * S, 14 * S, (w - 14) * S, 62 * S))
        A.paste_fill(img, (0, 0, 0, 80), hd)
        rows = Image.new("L", img.size, 0)
        rd = ImageDraw.Draw(rows)
        for i in range(5):
            y0 = 70 + i * 68
            if i % 2 == 0:
                rd.rounded_rectangle((14 * S, y0 * S, (w - 14) * S, (y0 + 64) * S), radius=10 * S, fill=36)
        A.paste_fill(img, (255, 255, 255, 255), rows)
        out(A.finish(img), "images/game_result/bg_result_%s.png" % key)
    out(Wd.panel(960, 600, top=(70, 52, 38), bottom=(40, 28, 20)), "images/game_result/result_panel_bg.png")
    out_button("images/game_result/btn_continue", Wd.button_states(200, 72, "green", "继续", font_size=32))
    out_button("images/game_result/btn_info", Wd.button_states(200, 72, "purple", "查看详情", font_size=28))


# ---------------------------------------------------------------- room creation add-in

def game_button(w, h, title, sub, state):
    """A game's tile in the list: normal, selected (gold) or disabled."""
    S = A.SS
    img = A.canvas(w, h)
    m = A.rr_mask(img.size, 18 * S, (3 * S, 3 * S, (w - 3) * S, (h - 3) * S))
    if state == "selected":
        img.alpha_composite(A.shadow(m, 5 * S, (255, 210, 80, 230), (0, 0)))
        rim, top, bottom = (255, 236, 150), (255, 210, 90), (220, 140, 20)
        tc, oc = (255, 255, 255, 255), (130, 70, 0, 255)
    elif state == "disabled":
        img.alpha_composite(A.shadow(m, 2 * S, (0, 0, 0, 110), (0, 2 * S)))
        rim, top, bottom = (170, 170, 170), (140, 140, 140), (100, 100, 100)
        tc, oc = (225, 225, 225, 255), (60, 60, 60, 255)
    else:
        img.alpha_composite(A.shadow(m, 2 * S, (0, 0, 0, 110), (0, 2 * S)))
        rim, top, bottom = (170, 220, 255), (70, 150, 230), (30, 90, 180)
        tc, oc = (255, 255, 255, 255), (10, 40, 100, 255)
    A.paste_fill(img, rim + (255,), m)
    A.paste_fill(img, A.vgradient(img.size, top, bottom),
                 A.rr_mask(img.size, 15 * S, (7 * S, 7 * S, (w - 7) * S, (h - 7) * S)))
    # a little fan of cards on the left
    for i, ang in enumerate((-18, 0, 18)):
        c = A.canvas(30, 40)
        A.paste_fill(c, (255, 255, 255, 255), A.rr_mask(c.size, 4 * S))
        col = (200, 30, 40) if i != 1 else (30, 30, 30)
        A.draw_text(c, (15, 20), "\u2665\u2660\u2666"[i], 22, col + (255,), fnt=A.font(A.SANS, 10))
        if state == "disabled":
            c = A.desaturate(c, 0.9)
        c = c.rotate(-ang, resample=Image.BICUBIC, expand=True)
        img.alpha_composite(c, (int((44 + i * 6) * S - c.size[0] / 2), int(h / 2 * S - c.size[1] / 2)))
    A.draw_text(img, (w / 2 + 30, h / 2 - (11 if sub else 0)), title, 34 if sub else 30, tc,
                fnt=A.font(A.SERIF_BOLD, 10) if not A.is_cjk(title) else None,
                stroke=1.8, stroke_fill=oc, bold=0.4)
    if sub:
        A.draw_text(img, (w / 2 + 30, h / 2 + 21), sub, 20, tc, stroke=1.2, stroke_fill=oc)
    return A.finish(img)


def addin():
    S = A.SS
    base = "images/addin/uibehave_1"
    out(game_button(240, 92, "Tuk", "五人扑克", "normal"), base + "/game/btn_340_1.png")
    out(game_button(240, 92, "Tuk", "五人扑克", "selected"), base + "/game/btn_340_2.png")
    out(game_button(240, 92, "敬请期待", None, "disabled"), base + "/game/btn_348_1.png")
    # the rule panel's own offer of game-button images: PNG data under the names it gives
    for i, state in enumerate(("normal", "selected", "disabled"), 1):
        rel = base + "/CreateBox/rvka_%d.btn" % i
        A.save(game_button(240, 92, "Tuk", "五人扑克", state), ROOT, rel)
        MADE.append(rel)
    out(Wd.panel(1080, 640, inner=((40, 96, 64), (24, 70, 44), 16, 60), title_band=("创建房间", None)),
        base + "/CreateBox/panel_bg.png")
    img = A.canvas(740, 460)
    A.paste_fill(img, (0, 0, 0, 60), A.rr_mask(img.size, 18 * S, (2 * S, 2 * S, 738 * S, 458 * S)))
    A.paste_fill(img, (255, 255, 255, 20), A.rr_mask(img.size, 16 * S, (4 * S, 4 * S, 736 * S, 456 * S)))
    d = ImageDraw.Draw(img)
    for y in (150, 300):
        d.line((30 * S, y * S, 710 * S, y * S), fill=(255, 255, 255, 50), width=S)
    out(A.finish(img), base + "/CreateBox/rule_bg.png")
    out_button(base + "/CreateBox/btn_back", Wd.button_states(72, 72, "blue", None, icons.back_arrow(40), radius=30))
    out_button(base + "/CreateBox/btn_create", Wd.button_states(240, 80, "orange", "创建房间", font_size=32))
    # a room card, shown next to the cost
    img = A.canvas(46, 34)
    m = A.rr_mask(img.size, 5 * S, (2 * S, 2 * S, 44 * S, 32 * S))
    img.alpha_composite(A.shadow(m, S, (0, 0, 0, 120), (0, S)))
    A.paste_fill(img, A.vgradient(img.size, (120, 200, 255), (40, 110, 210)), m)
    A.draw_text(img, (23, 17), "房", 20, (255, 255, 255, 255), stroke=1, stroke_fill=(10, 40, 100, 255))
    out(A.finish(img), base + "/CreateBox/room_card_icon.png")


def nil_image():
    # the native entry field's "no background" image name: one clear pixel
    img = Image.new("RGBA", (1, 1), (0, 0, 0, 0))
    out(img, "nil.png")


def main(root):
    global ROOT
    ROOT = root
    table_background()
    play_buttons()
    table_marks()
    rank_marks()
    base_layer()
    seats()
    clock()
    digits()
    dialogs()
    result()
    addin()
    nil_image()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "res")
