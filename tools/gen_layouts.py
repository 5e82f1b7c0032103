#!/usr/bin/env python3
"""Writes the table's layouts (res/ui/*.csb), the timeline animations (res/animation/*/*.csb)
and the table-matching skeleton (res/animation/lodingMatchTable.json).

Layouts are JSON in the engine's layout schema (docs/formats.md, "Layouts" and "Timelines").
Full-screen layouts are authored at 1364 x 768; anything that must follow the visible width W
carries a `layout` rule (hcenter for the middle, right for the right-hand side), so the same file
serves a 4:3 tablet and a 21:9 phone.

    python3 tools/gen_layouts.py            # writes under res/
    python3 tools/gen_layouts.py --check    # fails when a committed file differs

Output is stable: running it twice changes nothing.
"""
import argparse
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, "res")
DESIGN_W, DESIGN_H = 1364, 768

WHITE = [255, 255, 255]
CREAM = [255, 244, 214]
GOLD = [255, 214, 102]
DARK = [60, 42, 24]

# Seat positions of the played rows, by view id (W is the visible width, from 1024 at 4:3 to
# about 1800 at 21:9): the side rows keep their distance from the edges, the top seats stand at
# a share of W (TOP_X, the same in TukSceneGame.cpp) so that at 4:3 their badges, names and the
# base score between them still clear each other, and their rows stand below the faces.
#   0 (W/2, 310)   1 (W-260, 418)   2 ((1-TOP_X)W, 555)   3 (TOP_X W, 555)   4 (260, 418)
# The seats themselves (face centres) stand outside the rows.
TOP_X = 0.315
TOP_ROW_Y = 555
SEATS = {
    0: {"layout": {"left": 90, "bottom": 205}},
    1: {"layout": {"right": 90, "bottom": 418}},
    2: {"layout": {"xPercent": 1 - TOP_X, "bottom": 680}},
    3: {"layout": {"xPercent": TOP_X, "bottom": 680}},
    4: {"layout": {"left": 90, "bottom": 418}},
}


def top_seat_anchor(v, children):
    """An unnamed node at the top seat's x (its children placed from there), for elements of
    game_main that belong beside a top seat."""
    return node("Node", None, layout={"xPercent": TOP_X if v == 3 else 1 - TOP_X, "bottom": 0}, children=children)


def node(type_, name=None, **kw):
    n = {"type": type_}
    if name is not None:
        n["name"] = name
    for k, v in kw.items():
        if v is None:
            continue
        n[k] = v
    return n


def image(name, img, pos=None, **kw):
    return node("ImageView", name, image=img, position=pos, **kw)


def button(name, stem, pos=None, **kw):
    return node("Button", name, normal=stem + "_n.png", pressed=stem + "_p.png", disabled=stem + "_d.png",
                position=pos, **kw)


def text(name, s, pos=None, size=22, color=None, **kw):
    return node("Text", name, text=s, fontSize=size, textColor=color or WHITE, position=pos, **kw)


def atlas(name, s, charmap, w, h, pos=None, **kw):
    return node("TextAtlas", name, text=s, charMap=charmap, itemWidth=w, itemHeight=h, startChar=".",
                position=pos, **kw)


def screen_root(name, children):
    return node("Node", name, size=[DESIGN_W, DESIGN_H], children=children)


def doc(root, timeline=None):
    d = {"format": "tuk-layout", "version": 1, "root": root}
    if timeline is not None:
        d["timeline"] = timeline
    return d


# --------------------------------------------------------------------------------------------
# ui/game_base.csb: the table's frame (felt, top bar with time and battery, menu, chat)


def game_base():
    menu = button("option_btn", "images/game_base/btn_option", anchor=[0.5, 0.5], size=None,
                  layout={"right": 18, "top": 12}, children=[
                      # The menu drops down under its button, near the screen's edge, small enough
                      # to clear the name of the seat at the top right.
                      button("delegate_btn", "images/game_base/btn_delegate", [84, -36], anchor=[1, 0.5], scale=0.85),
                      button("exit_btn", "images/game_base/btn_exit", [84, -100], anchor=[1, 0.5], scale=0.85),
                      # A second column beside the first keeps the open menu off the seat below.
                      button("last_circle_btn", "images/game_base/btn_last_circle", [-76, -36], anchor=[1, 0.5]),
                      button("score_table_btn", "images/game_base/btn_score_table", [-76, -100], anchor=[1, 0.5]),
                      button("rules_btn", "images/game_base/btn_rules", [-76, -164], anchor=[1, 0.5], scale=0.85),
                  ])
    info = node("Panel", "system_info_bg", size=[230, 44], anchor=[0, 1], backgroundImage="images/game_base/top_bar_bg.png",
                layout={"left": 16, "top": 10}, children=[
                    text("time_text", "20:45", [78, 22], size=24, color=CREAM),
                    image("battery_bg", "images/game_base/battery_bg.png", [176, 22], children=[
                        node("LoadingBar", "battery", image="images/game_base/battery_fill.png", percent=80,
                             anchor=[0, 0], position=[6, 4]),
                    ]),
                ])
    return doc(screen_root("game_base", [
        image("table_bg", "images/game_main/table_bg.png", layout={"hcenter": 0, "vcenter": 0, "cover": True}),
        info,
        menu,
        button("chat_btn", "images/game_base/btn_chat", layout={"right": 18, "bottom": 196}),
    ]))


# --------------------------------------------------------------------------------------------
# ui/game_main.csb: the round on the table (marks, badges, base score, play buttons)

PASS_FLAG_AT = {  # centres of the played rows; view 1's row ends at W-260, view 4's starts at 260
    0: {"hcenter": 0, "bottom": 310 - 29},
    1: {"right": 320 - 62, "bottom": 418 - 29},
    4: {"left": 320 - 62, "bottom": 418 - 29},
}
# A place's medal stands beside its seat's row, never on it (the view moves it to the row's end
# as the row changes); 0.7 of its image, 105 x 91. These are its places beside an empty row.
RANK_FLAG_SCALE = 0.7
RANK_FLAG_AT = {
    0: {"hcenter": 160, "bottom": 310 - 46},
    1: {"right": 260 + 10, "bottom": 418 - 46},
    4: {"left": 260 + 10, "bottom": 418 - 46},
}
RANK_FLAG_TOP_X = 170  # from the top seat's x, towards the screen's edge
LEFT_BADGE_AT = {  # beside the seat, on the table's side
    1: {"right": 90 + 58 + 10, "bottom": 418 - 38},
    4: {"left": 90 + 58 + 10, "bottom": 418 - 38},
}
LEFT_BADGE_TOP_X = 58 + 10 + 29  # the badge's centre from the top seat's x, towards the middle
RANK_IMAGES = ["rank_first", "rank_second", "rank_third", "rank_first", "rank_second"]


def game_main():
    children = [
        # The base score in the middle between the top seats' faces, the doubled mark below it
        # between their badges (at 4:3 too).
        image("base_score_bg", "images/game_main/base_score_bg.png", layout={"hcenter": 0, "top": 12}, children=[
            atlas("base_score_ta", "1", "images/common/num_base_score.png", 18, 26, [96, 23], anchor=[0, 0.5]),
        ]),
        image("score_x2_flag", "images/game_main/score_x2_flag.png", layout={"hcenter": 0, "top": 62}),
        text("help_info_text", "轮到你时，点选或滑过手牌选牌，再按“出牌”", size=22, color=CREAM,
             layout={"hcenter": 0, "bottom": 470}),
    ]
    def outward(v):  # towards the screen's edge from a top seat
        return -1 if v == 3 else 1

    for v in range(5):
        flag = image("pass_flag_img_%d" % v, "images/game_main/pass_flag.png", visible=v == 2)
        if v in (2, 3):
            flag["position"] = [0, TOP_ROW_Y]
            flag = top_seat_anchor(v, [flag])
        else:
            flag["layout"] = PASS_FLAG_AT[v]
        children.append(flag)
    for v in range(5):
        mark = image("rank_flag_%d" % v, "images/game_main/%s.png" % RANK_IMAGES[v], visible=v == 3,
                     scale=RANK_FLAG_SCALE)
        if v in (2, 3):
            mark["position"] = [outward(v) * RANK_FLAG_TOP_X, TOP_ROW_Y]
            mark = top_seat_anchor(v, [mark])
        else:
            mark["layout"] = RANK_FLAG_AT[v]
        children.append(mark)
    counts = {1: "9", 2: "11", 3: "4", 4: "10"}
    for v in range(1, 5):
        badge = image("left_flag_img_%d" % v, "images/game_main/left_card_bg.png",
                      children=[text("left_num_text", counts[v], [29, 38], size=28, color=WHITE)])
        if v in (2, 3):
            badge["position"] = [-outward(v) * LEFT_BADGE_TOP_X, 632 + 38]
            badge = top_seat_anchor(v, [badge])
        else:
            badge["layout"] = LEFT_BADGE_AT[v]
        children.append(badge)
    # The play buttons sit where the user's own played row goes (it is empty on the user's turn).
    # Two clocks stand among them, 86 x 94 each: the user's play clock centred at x = -90 and the
    # black-five clock at x = 0, both at the row's height; at 4:3 the row of buttons fits between the
    # side seats' names (-313..338 of W/2 = 512). No button may lie under the clock of
    # its phase: the play buttons and the cannot-beat button keep clear of -133..-47, the two
    # black-five buttons of -43..43 (a test checks it against the loaded layout).
    children.append(node("Node", "paly_btns_node", layout={"hcenter": 0, "bottom": 305}, children=[
        button("pass_btn", "images/game_main/btn_pass", [-225, 0]),
        button("prompt_card_btn", "images/game_main/btn_prompt", [50, 0]),
        button("out_card_btn", "images/game_main/btn_out_card", [250, 0]),
        button("no_big_cards_btn", "images/game_main/btn_no_big_cards", [110, 0], visible=False),
        button("show_black5_btn", "images/game_main/btn_show_black5", [-160, 0], visible=False),
        button("hide_black5_btn", "images/game_main/btn_hide_black5", [160, 0], visible=False),
    ]))
    # The cannot-beat mark stands above both clocks (their tops are at 357).
    children.append(image("no_big_cards_flag", "images/game_main/no_big_cards_flag.png", visible=False,
                          layout={"hcenter": 0, "bottom": 364}))
    children.append(image("cancel_delagate_img", "images/game_main/cancel_delegate.png", visible=False, touchEnabled=True,
                          layout={"hcenter": 0, "bottom": 110}))
    return doc(screen_root("game_main", children))


# --------------------------------------------------------------------------------------------
# ui/game_player.csb: the five seats, the ready and match buttons, the flying flags

def seat(v):
    right_side = v in (1, 2)
    flags_x = -50 if not right_side else 50
    if v in (2, 3):
        # The top seats keep their name beside the face, on the outer side, off the played rows
        # below them and the base score between them.
        ix = 145 if right_side else -145
        info = [
            image("name_bg", "images/game_player/name_bg.png", [ix, 0]),
            text("player_name_text", "玩家%d" % v, [ix, 13], size=20, color=CREAM),
            image("score_img", "images/game_player/score_icon.png", [ix - 56, -14]),
            image("gold_img", "images/game_player/gold_icon.png", [ix - 56, -14], visible=False),
            text("score_value_text", "1.2万", [ix + 10, -14], size=20, color=GOLD),
        ]
    else:
        info = [
            image("name_bg", "images/game_player/name_bg.png", [0, -92]),
            text("player_name_text", "我自己" if v == 0 else "玩家%d" % v, [0, -79], size=20, color=CREAM),
            image("score_img", "images/game_player/score_icon.png", [-56, -105]),
            image("gold_img", "images/game_player/gold_icon.png", [-56, -105], visible=False),
            text("score_value_text", "2360" if v == 0 else "860", [10, -105], size=20, color=GOLD),
        ]
    # Beside the face towards the table; on the top seats over the face's lower edge, since the
    # played rows stand right below them.
    ready_at = {0: [0, 84], 1: [-124, 0], 2: [0, -40], 3: [0, -40], 4: [124, 0]}[v]
    # The bubble's tail is at its bottom left; right-hand seats mirror the bubble (and its text
    # back) so that the tail points at their face. The top seats have no room above the face: their
    # bubble hangs below it, turned upside down (and its text back) so that the tail points up.
    # The user's own bubble hangs the same way at the screen's foot, under the hand and clear of
    # the play buttons above the face.
    top = v in (2, 3)
    sx, sy = (-1 if right_side else 1), (-1 if top or v == 0 else 1)
    bubble_kw = {"scale": [sx, sy]} if (sx, sy) != (1, 1) else {}
    msg_kw = {"scale": [sx, sy]} if (sx, sy) != (1, 1) else {}
    msg_kw["anchor"] = [1, 0.5] if right_side else [0, 0.5]
    bubble_at, bubble_h = ([40, -144], 60) if v == 0 else ([40 * sx, 62 * sy], 70)
    bubble = image("chat_msg_bg", "images/game_player/chat_bubble.png", bubble_at,
                   anchor=[0, 0], scale9=True, capInsets=[40, 20, 86, 24], size=[150, bubble_h], visible=False,
                   children=[text("msg_text", "你好", [40, 40], size=20, color=DARK, **msg_kw)], **bubble_kw)
    return node("Node", "player_node_%d" % v, layout=SEATS[v]["layout"], children=[
        image("face_normal_bg", "images/game_player/face_normal_bg.png", [0, 0]),
        image("face_banker_bg", "images/game_player/face_banker_bg.png", [0, 0], visible=v == 1),
        image("face_img", "images/Face/face_%d.png" % (v * 3 % 10), [0, 0], tag=v + 1, touchEnabled=True),
        image("offline_flag_img", "images/game_player/offline_flag.png", [0, -36], visible=v == 4),
        image("banker_flag_img", "images/game_player/banker_flag.png", [flags_x, 50], visible=v == 1),
        image("show_black5_flag_img", "images/game_player/black5_flag.png", [-flags_x, 50], visible=False),
        image("ready_flag_img", "images/game_player/ready_flag.png", ready_at, visible=v in (3,)),
    ] + info + [bubble])


def game_player():
    children = [seat(v) for v in range(5)]
    children += [
        image("ready_flag_img_0", "images/game_player/ready_flag.png", visible=False, layout={"hcenter": 0, "bottom": 238}),
        image("banker_flag", "images/game_player/banker_flag_big.png", visible=False, layout={"hcenter": -60, "bottom": 392}),
        image("black5_flag", "images/game_player/black5_flag_big.png", visible=False, layout={"hcenter": 60, "bottom": 392}),
        node("Node", "middle_node", layout={"hcenter": 0, "bottom": 290}, children=[
            # Either side of the ready clock (86 wide, at the middle).
            button("match_table_btn", "images/game_player/btn_match_table", [-150, 0]),
            button("ready_btn", "images/game_player/btn_ready", [150, 0]),
        ]),
    ]
    return doc(screen_root("game_player", children))


# --------------------------------------------------------------------------------------------
# ui/game_result.csb: the round's result

def score_text(score):
    return ("." + str(score)) if score >= 0 else ("/" + str(-score))


def score_map(score):
    return "images/common/num_custom_6.png" if score >= 0 else "images/common/num_custom_5.png"


def game_result():
    panel_w, panel_h = 960, 600
    seat_scores = {0: ([480, 172], 12), 1: ([850, 330], -3), 2: ([700, 452], -3), 3: ([260, 452], -3), 4: ([110, 330], -3)}
    panel = [image("result_title", "images/game_result/win_flag.png", [480, 590])]
    for v in range(5):
        pos, s = seat_scores[v]
        panel.append(atlas("player_score_%d" % v, score_text(s), score_map(s), 26, 35, pos))
    panel += [
        text("seat_hint", "点击“查看详情”看每位玩家的名次", [480, 262], size=22, color=CREAM),
        button("continue_btn", "images/game_result/btn_continue", [130, 62]),
        node("ImageView", "result_info_img", image="images/game_result/btn_info_n.png", position=[360, 62], touchEnabled=True),
    ]
    # The result table: a header band and five rows of 64 points, 68 apart (see its image).
    rows = [
        text("head_name", "玩家", [250, 382], size=22, color=CREAM),
        text("head_rank", "名次", [480, 382], size=22, color=CREAM),
        text("head_score", "得分", [640, 382], size=22, color=CREAM),
    ]
    sample = [("我自己", 1, 12), ("玩家3", 2, -3), ("玩家1", 3, -3), ("玩家4", 4, -3), ("玩家2", 5, -3)]
    for r in range(5):
        y = 420 - 102 - 68 * r
        name, rank, s = sample[r]
        rows += [
            image("flag_black5_%d" % r, "images/game_player/black5_flag.png", [60, y], visible=r == 1),
            image("flag_banker_%d" % r, "images/game_player/banker_flag.png", [108, y], visible=r == 0),
            text("player_name_%d" % r, name, [250, y], size=24, color=WHITE),
            text("player_ranking_%d" % r, str(rank), [480, y], size=26, color=WHITE),
            atlas("player_score_%d" % r, score_text(s), score_map(s), 26, 35, [640, y]),
        ]
    rows += [
        button("ready_btn", "images/game_player/btn_ready", [520, -62]),
        button("match_table_btn", "images/game_player/btn_match_table", [750, -62]),
    ]
    panel.append(image("result_bg", "images/game_result/bg_result_win.png", [480, 326], visible=False, children=rows))
    return doc(screen_root("game_result", [
        image("panel_bg", "images/game_result/result_panel_bg.png", size=None, children=panel,
              layout={"hcenter": 0, "vcenter": -30}),
    ]))


# --------------------------------------------------------------------------------------------
# ui/game_chat.csb: quick chat

CHAT_PHRASES = [
    "大家好，很高兴见到各位！", "快点吧，我等到花儿也谢了！", "你的牌打得太好了！",
    "各位，真不好意思，我要离开一会儿。", "又断线了，网络怎么这么差啊！", "不要吵了，有什么好吵的，专心玩游戏。",
    "你是MM，还是GG？", "再见了，我会想念大家的。", "和你合作真是太愉快啦。", "不要走，决战到天亮。",
]


def game_chat():
    # The first item is the template the dialog copies for each phrase; the others only show
    # the artist what a filled list looks like (the dialog empties the list).
    items = [node("Text", "chat_item" if i == 0 else "chat_item_%d" % i, text=p, fontSize=24, textColor=DARK,
                  size=[630, 52], hAlign="left", vAlign="center", touchEnabled=True)
             for i, p in enumerate(CHAT_PHRASES)]
    panel = node("ImageView", "chat_layer_bg", image="images/game_chat/chat_panel_bg.png", touchEnabled=True,
                 layout={"right": 110, "vcenter": 0}, children=[
                     text("chat_title", "快捷聊天", [360, 506], size=26, color=CREAM),
                     node("ListView", "chat_list_view", size=[650, 370], position=[35, 106], itemsMargin=6,
                          gravity="center", backgroundColor=[255, 250, 238, 235], children=items),
                     image("chat_text_bg", "images/common/input_bg.png", [290, 58], scale9=True, capInsets=[16, 16, 468, 28],
                           size=[500, 60], children=[
                               node("TextField", "chat_msg_textField", placeholder="请输入聊天内容", fontSize=24,
                                    textColor=list(DARK), placeholderColor=[150, 140, 130], maxLength=35,
                                    size=[470, 44], position=[250, 30]),
                           ]),
                     button("send_chat_btn", "images/game_chat/btn_send", [622, 58]),
                 ])
    return doc(screen_root("game_chat", [panel]))


# --------------------------------------------------------------------------------------------
# ui/last_circle.csb and ui/score_table.csb: the plays of the last two circles, the scores of
# every round at this table. Each row is a copy of the list's first item, made by the dialog.

def last_circle():
    item = node("Panel", "circle_item", size=[860, 76], children=[
        text("circle_item_name", "玩家1", [110, 38], size=24, color=WHITE),
        text("circle_item_pass", "不出", [260, 38], size=24, color=GOLD, anchor=[0, 0.5], visible=False),
        node("Node", "circle_item_cards", position=[220, 38]),
    ])
    head = node("Panel", "circle_head", size=[860, 40], children=[
        text("circle_head_text", "上一轮", [430, 20], size=22, color=GOLD),
    ])
    panel = image("circle_panel", "images/game_result/result_panel_bg.png", touchEnabled=True,
                  layout={"hcenter": 0, "vcenter": 0}, children=[
                      text("circle_title", "最近两轮出牌", [480, 552], size=30, color=CREAM),
                      node("ListView", "circle_list_view", size=[880, 450], position=[40, 60], itemsMargin=4,
                           gravity="center", children=[head, item]),
                      text("circle_empty_text", "这一局还没有人出牌", [480, 300], size=26, color=CREAM, visible=False),
                      button("circle_close_btn", "images/common/btn_close", [920, 560]),
                  ])
    return doc(screen_root("last_circle", [panel]))


def score_table():
    cols = [260, 390, 520, 650, 780]
    head = [text("score_head_round", "局", [110, 24], size=24, color=GOLD)]
    head += [text("score_head_name_%d" % c, "玩家%d" % (c + 1), [cols[c], 24], size=22, color=GOLD) for c in range(5)]
    row = node("Panel", "score_row", size=[860, 44], children=[
        text("score_row_round", "1", [110, 22], size=24, color=WHITE),
    ] + [text("score_row_cell_%d" % c, "0", [cols[c], 22], size=24, color=WHITE) for c in range(5)])
    total = [text("score_total_label", "合计", [150, 90], size=26, color=GOLD)]
    total += [text("score_total_cell_%d" % c, "0", [40 + cols[c], 90], size=26, color=CREAM) for c in range(5)]
    panel = image("score_panel", "images/game_result/result_panel_bg.png", touchEnabled=True,
                  layout={"hcenter": 0, "vcenter": 0}, children=[
                      text("score_title", "本桌战绩", [480, 552], size=30, color=CREAM),
                      node("Panel", "score_head", size=[860, 48], position=[40, 460], children=head),
                      node("ListView", "score_list_view", size=[880, 340], position=[40, 120], itemsMargin=4,
                           gravity="center", children=[row]),
                      text("score_empty_text", "这一桌还没有打完一局", [480, 300], size=26, color=CREAM, visible=False),
                  ] + total + [
                      button("score_close_btn", "images/common/btn_close", [920, 560]),
                  ])
    return doc(screen_root("score_table", [panel]))


# ui/how_to_play.csb: the game's rules; the page fills its list from the card rules themselves
# with copies of the three items (a section's title, a line of text, a row of cards).

def how_to_play():
    items = [
        node("Panel", "rules_head", size=[860, 48], children=[
            text("rules_head_text", "牌的大小", [20, 24], size=26, color=GOLD, anchor=[0, 0.5]),
        ]),
        node("Panel", "rules_line", size=[860, 36], children=[
            text("rules_line_text", "同点数时：黑桃 > 红桃 > 梅花 > 方块", [40, 18], size=22, color=WHITE, anchor=[0, 0.5]),
        ]),
        node("Panel", "rules_cards", size=[860, 84], children=[
            text("rules_cards_label", "单张", [40, 42], size=22, color=CREAM, anchor=[0, 0.5]),
            node("Node", "rules_cards_at", position=[190, 42]),
        ]),
    ]
    panel = image("rules_panel", "images/game_result/result_panel_bg.png", touchEnabled=True,
                  layout={"hcenter": 0, "vcenter": 0}, children=[
                      text("rules_title", "玩法说明", [480, 552], size=30, color=CREAM),
                      node("ListView", "rules_list_view", size=[880, 480], position=[40, 40], itemsMargin=2,
                           gravity="center", children=items),
                      button("rules_close_btn", "images/common/btn_close", [920, 560]),
                  ])
    return doc(screen_root("how_to_play", [panel]))


# ui/card_tracker.csb: how many cards of each value are still out, strongest value first

TRACKER_VALUES = ["5", "3", "2", "A", "K", "Q", "J", "10", "9", "8", "7", "6", "4"]


def card_tracker():
    # Two rows of seven and six under the time of day, clear of the seats on every shape: the
    # left seat's face below, the top-left seat's name above, its played row to the right.
    cells = []
    for i, v in enumerate(TRACKER_VALUES):
        row, col = divmod(i, 7)
        x, y = 25 + 36 * col, 100 - 56 * row
        cells.append(text("tracker_value_%d" % i, v, [x, y], size=18, color=GOLD))
        cells.append(text("tracker_count_%d" % i, "4", [x, y - 24], size=20, color=WHITE))
    return doc(screen_root("card_tracker", [
        image("tracker_bg", "images/game_base/top_bar_bg.png", scale9=True, capInsets=[22, 0, 186, 44], size=[266, 124],
              anchor=[0, 1], layout={"left": 16, "top": 130}, children=cells),
    ]))


# --------------------------------------------------------------------------------------------
# ui/player_info.csb: one player's record, centred on the dialog's origin

def player_info():
    rows = [("昵称", "nick"), ("财富", "wealth"), ("胜局", "win_round"), ("负局", "lose_round"), ("逃跑率", "flee_rate")]
    children = [text("info_title", "玩家信息", [260, 296], size=28, color=CREAM)]
    for i, (label, name) in enumerate(rows):
        y = 236 - 46 * i
        children.append(text(name + "_label", label + "：", [190, y], size=24, color=GOLD, anchor=[1, 0.5]))
        children.append(text(name, "", [200, y], size=24, color=WHITE, anchor=[0, 0.5]))
    return doc(node("Node", "player_info", children=[
        image("info_bg", "images/player_info/info_bg.png", [0, 0], children=children),
    ]))


# --------------------------------------------------------------------------------------------
# ui/clock.csb: the turn clock, centred on its node

def clock():
    return doc(node("Node", "clock", children=[
        image("clock_bg", "images/clock/clock_bg.png", [0, 0], children=[
            atlas("timer_num_ta", "15", "images/common/num_clock.png", 20, 28, [43, 48]),
        ]),
    ]))


# --------------------------------------------------------------------------------------------
# ui/game_box_create_layer.csb and ui/game_box_rule_340.csb: the private-room dialog

def game_box_create_layer():
    item = node("Button", "game_item", normal="images/addin/uibehave_1/game/btn_340_1.png",
                disabled="images/addin/uibehave_1/game/btn_340_2.png", tag=340)
    sample = node("Button", "game_item_348", normal="images/addin/uibehave_1/game/btn_348_1.png", tag=348, enabled=False)
    panel = image("gamebox_create_panel", "images/addin/uibehave_1/CreateBox/panel_bg.png",
                  layout={"hcenter": 0, "vcenter": 0}, touchEnabled=True, children=[
                      button("back_btn", "images/addin/uibehave_1/CreateBox/btn_back", [56, 596]),
                      node("ListView", "game_list", size=[250, 440], position=[26, 100], itemsMargin=14,
                           gravity="center", children=[item, sample]),
                      node("Panel", "create_panel", size=[740, 460], position=[300, 92]),
                      button("create_btn", "images/addin/uibehave_1/CreateBox/btn_create", [920, 50]),
                  ])
    return doc(screen_root("game_box_create_layer", [panel]))


def game_box_rule_340():
    def box(name, label, x, y, selected):
        return node("CheckBox", name, background="images/common/checkbox_bg.png",
                    cross="images/common/checkbox_tick.png", selected=selected, position=[x, y], children=[
                        text(name + "_text", label, [54, 22], size=26, color=CREAM, anchor=[0, 0.5]),
                    ])
    y1, y2, y3 = 460 - 75, 460 - 225, 460 - 380
    children = [
        text("score_title", "青龙分", [40, y1], size=28, color=GOLD, anchor=[0, 0.5]),
        box("score_checkBox_0", "20分", 200, y1, True),
        box("score_checkBox_1", "60分", 380, y1, False),
        box("score_checkBox_2", "100分", 560, y1, False),
        text("round_title", "局数", [40, y2], size=28, color=GOLD, anchor=[0, 0.5]),
        box("round_checkBox_0", "4局", 200, y2, True),
        box("round_checkBox_1", "8局", 380, y2, False),
        box("round_checkBox_2", "12局", 560, y2, False),
        text("roomcard_title", "房卡", [40, y3], size=28, color=GOLD, anchor=[0, 0.5]),
        image("room_card_icon", "images/addin/uibehave_1/CreateBox/room_card_icon.png", [200, y3]),
        text("roomcard_x", "×", [236, y3], size=26, color=CREAM),
        text("roomcard_label", "1", [254, y3], size=30, color=WHITE, anchor=[0, 0.5]),
    ]
    return doc(node("Node", "game_box_rule_340", children=[
        image("setting_bg", "images/addin/uibehave_1/CreateBox/rule_bg.png", [0, 0], anchor=[0, 0], children=children),
    ]))


# --------------------------------------------------------------------------------------------
# ui/hall.csb and ui/hall_settings.csb: the hall that `tuk play` opens, and its settings dialog

H = "images/hall/"


def hall():
    # Score, wealth and room cards in a row, each a pill right of its icon.
    def figure(icon, name, x, value):
        return [image(name + "_icon", icon, [x, 36]),
                image(name + "_bg", H + "value_bg.png", [x + 76, 36]),
                text(name, value, [x + 76, 36], size=22, color=GOLD)]
    user = image("user_info_bg", H + "user_panel_bg.png", anchor=[0, 1], layout={"left": 14, "top": 12}, children=[
        image("user_face_bg", "images/game_player/face_normal_bg.png", [70, 62], scale=0.9),
        image("user_face_img", "images/Face/face_0.png", [70, 62], scale=0.9),
        text("user_name_text", "我自己", [140, 90], size=28, color=CREAM, anchor=[0, 0.5]),
    ] + figure("images/game_player/score_icon.png", "user_score_text", 150, "1000")
      + figure("images/game_player/gold_icon.png", "user_wealth_text", 300, "1000")
      + figure("images/addin/uibehave_1/CreateBox/room_card_icon.png", "room_card_text", 450, "10"))
    rooms = node("Node", "rooms_node", layout={"hcenter": 0, "bottom": 300}, children=[
        button("ordinary_room_btn", H + "btn_ordinary_room", [-340, 0]),
        button("match_room_btn", H + "btn_match_room", [0, 0]),
        button("create_box_btn", H + "btn_create_box", [340, 0]),
    ])
    return doc(screen_root("hall", [
        image("hall_bg", H + "hall_bg.png", layout={"hcenter": 0, "vcenter": 0, "cover": True}),
        user,
        button("settings_btn", H + "btn_settings", layout={"right": 18, "top": 20}),
        button("rules_btn", "images/game_base/btn_rules", layout={"right": 112, "top": 25}, scale=0.85),
        # The title between the user's panel (down to 136 from the top) and the room tiles.
        image("hall_title", H + "title.png", layout={"hcenter": 0, "top": 138}),
        rooms,
        text("hall_tip_text", "选择场次开始游戏：普通场随到随打，比赛场决出冠军，或开一间好友包厢", size=22, color=CREAM,
             layout={"hcenter": 0, "bottom": 44}),
    ]))


def hall_settings():
    def switch(key, title, x, y):
        return node("CheckBox", key + "_checkBox", background="images/common/checkbox_bg.png",
                    cross="images/common/checkbox_tick.png", selected=False, position=[x, y], children=[
                        text(key + "_text", title, [54, 22], size=26, color=CREAM, anchor=[0, 0.5]),
                    ])

    def row(key, title, y, value):
        return [
            text(key + "_title", title, [70, y], size=30, color=GOLD),
            button(key + "_minus_btn", H + "btn_minus", [150, y]),
            image(key + "_bar_bg", H + "volume_track.png", [380, y], children=[
                node("LoadingBar", key + "_bar", image=H + "volume_fill.png", percent=value, anchor=[0, 0],
                     position=[4, 4], touchEnabled=True),
                # Above the bar, on the panel: on the bar it would stand on the light fill or the
                # dark track as the volume goes, and be hard to read on either.
                text(key + "_value_text", str(value), [180, 48], size=22, color=GOLD),
            ]),
            button(key + "_plus_btn", H + "btn_plus", [610, y]),
        ]
    panel = image("settings_panel", H + "settings_panel_bg.png", layout={"hcenter": 0, "vcenter": 0},
                  touchEnabled=True, children=row("music", "音乐", 340, 50) + row("effects", "音效", 262, 100) + [
                      switch("hand_by_suit", "按花色理牌", 70, 190),
                      switch("card_tracker", "记牌器", 380, 190),
                      switch("show_hand", "允许旁观者看我的牌", 70, 135),
                      button("settings_ok_btn", H + "btn_close_settings", [330, 60]),
                  ])
    return doc(screen_root("hall_settings", [panel]))


# --------------------------------------------------------------------------------------------
# animation/<name>/<name>.csb: timeline animations. Each is a small tree centred on its node,
# played once from frame 0 (the black-five wait loops). The views never hide them after playing,
# so every one-shot ends with all its parts faded out. No part shares the root's name: a track
# naming the root's name moves the root.

def track(node_name, prop, keys):
    return {"node": node_name, "property": prop,
            "keys": [dict({"frame": f, "value": v}, **({"tween": False} if not t else {})) for f, v, t in keys]}


def K(*pairs):
    """(frame, value) or (frame, value, tween) tuples."""
    return [(p[0], p[1], p[2] if len(p) > 2 else True) for p in pairs]


def sprite(name, img, pos=(0, 0), **kw):
    return node("Sprite", name, image=img, position=list(pos), **kw)


def anim(name, children, duration, tracks, fps=60):
    return doc(node("Node", name, children=children),
               {"fps": fps, "duration": duration, "animations": [{"name": "play", "start": 0, "end": duration}],
                "tracks": tracks})


A = "images/animation/"


def show_black5():
    dots = [sprite("dot_%d" % i, A + "dot.png", (236 + 24 * i, -14)) for i in range(3)]
    tracks = [track("dot_%d" % i, "visible", K((0, False, False), (12 + 12 * i, True, False), (60, False, False)))
              for i in range(3)]
    tracks.append(track("wait_text", "opacity", K((0, 200), (30, 255), (60, 200))))
    return anim("show_black5", [sprite("wait_text", A + "black5_wait.png")] + dots, 60, tracks)


def double_score():
    children = [sprite("glow", A + "glow.png", (40, 0), scale=2.2, opacity=0),
                sprite("text", A + "double_score_text.png", (-60, 0)),
                sprite("x2", A + "double_score_x2.png", (150, -10))]
    tracks = [
        track("glow", "opacity", K((0, 0), (14, 200), (60, 160), (80, 0))),
        track("text", "scale", K((0, 2.4), (12, 0.92), (18, 1.0))),
        track("text", "opacity", K((0, 0), (10, 255), (66, 255), (80, 0))),
        track("x2", "scale", K((0, 0.1), (12, 0.1), (22, 1.3), (28, 1.0))),
        track("x2", "opacity", K((0, 0), (12, 0), (18, 255), (66, 255), (80, 0))),
    ]
    return anim("doubleScore", children, 80, tracks)


def bomb():
    children = [sprite("blast", A + "bomb_blast.png", scale=0.2, opacity=0),
                sprite("bomb_body", A + "bomb.png", (-40, 60)),
                sprite("star_0", A + "star.png", (-120, 70), opacity=0),
                sprite("star_1", A + "star.png", (130, 40), opacity=0),
                sprite("text", A + "bomb_text.png", (0, -40), opacity=0)]
    tracks = [
        # The bomb falls in, the blast bursts, the words pop up, then all fades.
        track("bomb_body", "position", K((0, [-140, 180]), (14, [0, 0]))),
        track("bomb_body", "scale", K((0, 0.6), (14, 1.0), (18, 1.3))),
        track("bomb_body", "visible", K((0, True, False), (18, False, False))),
        track("blast", "scale", K((0, 0.2), (14, 0.2), (26, 1.3), (56, 1.5))),
        track("blast", "opacity", K((0, 0), (14, 0), (18, 255), (40, 220), (56, 0))),
        track("star_0", "opacity", K((0, 0), (18, 0), (24, 255), (44, 0))),
        track("star_0", "position", K((18, [-60, 30]), (44, [-170, 110]))),
        track("star_1", "opacity", K((0, 0), (20, 0), (26, 255), (48, 0))),
        track("star_1", "position", K((20, [50, 10]), (48, [170, 80]))),
        track("text", "opacity", K((0, 0), (18, 0), (24, 255), (52, 255), (60, 0))),
        track("text", "scale", K((18, 1.8), (26, 0.95), (30, 1.0))),
    ]
    return anim("bomb", children, 60, tracks)


def straight(name, img, from_x, to_x):
    children = [sprite("text", A + img, opacity=0), sprite("star", A + "star.png", (150, 40), opacity=0)]
    tracks = [
        track("text", "position", K((0, [from_x, 0]), (12, [0, 0]), (40, [0, 0]), (54, [to_x, 0]))),
        track("text", "opacity", K((0, 0), (8, 255), (40, 255), (54, 0))),
        track("text", "scale", K((10, 1.0), (14, 1.12), (20, 1.0))),
        track("star", "opacity", K((0, 0), (12, 0), (16, 255), (32, 0))),
        track("star", "scale", K((12, 0.4), (32, 1.4))),
    ]
    return anim(name, children, 54, tracks)


def rocket():
    children = [sprite("glow", A + "glow.png", (0, -40), scale=2.0, opacity=0),
                node("Node", "rocket_node", position=[0, -320], children=[
                    sprite("flame", A + "rocket_flame.png", (0, -160)),
                    sprite("rocket_body", A + "rocket.png"),
                ]),
                sprite("text", A + "rocket_text.png", (0, 40), opacity=0),
                sprite("star_0", A + "star.png", (-150, 120), opacity=0),
                sprite("star_1", A + "star.png", (160, 160), opacity=0)]
    tracks = [
        # The rocket climbs from below the table through the middle and off the top.
        track("rocket_node", "position", K((0, [0, -320]), (24, [0, 60]), (44, [0, 640]))),
        track("rocket_node", "visible", K((0, True, False), (44, False, False))),
        track("flame", "scale", K((0, [1.0, 0.8]), (8, [1.0, 1.2]), (16, [1.0, 0.9]), (24, [1.0, 1.3]), (44, [1.0, 1.0]))),
        track("glow", "opacity", K((0, 0), (22, 230), (50, 120), (70, 0))),
        track("text", "opacity", K((0, 0), (24, 0), (30, 255), (62, 255), (72, 0))),
        track("text", "scale", K((24, 2.0), (32, 0.94), (36, 1.0))),
        track("star_0", "opacity", K((0, 0), (28, 0), (34, 255), (56, 0))),
        track("star_1", "opacity", K((0, 0), (32, 0), (38, 255), (62, 0))),
    ]
    return anim("rocket", children, 72, tracks)


# --------------------------------------------------------------------------------------------
# animation/lodingMatchTable.json: the table-matching wait (skeleton schema in docs/formats.md)

def loding_match_table():
    return {
        "name": "lodingMatchTable",
        "bones": [
            {"name": "root"},
            {"name": "spinner", "parent": "root", "x": 0, "y": 40},
            {"name": "caption", "parent": "root", "x": 0, "y": -52},
        ],
        "slots": [
            {"name": "spinner", "bone": "spinner", "attachment": A + "match_spinner.png"},
            {"name": "caption", "bone": "caption", "attachment": A + "match_text.png"},
        ],
        "animations": [
            {
                "name": "matching",
                "duration": 1.2,
                "loop": True,
                "bones": {
                    "spinner": {"rotate": [{"time": 0, "angle": 0}, {"time": 1.2, "angle": -360}]},
                    "caption": {"scale": [{"time": 0, "x": 1, "y": 1}, {"time": 0.6, "x": 1.04, "y": 1.04},
                                          {"time": 1.2, "x": 1, "y": 1}]},
                },
                "slots": {
                    "caption": {"color": [{"time": 0, "color": [255, 255, 255, 255]},
                                          {"time": 0.6, "color": [255, 255, 255, 170]},
                                          {"time": 1.2, "color": [255, 255, 255, 255]}]},
                },
            },
        ],
    }


FILES = {
    "ui/game_base.csb": game_base,
    "ui/game_main.csb": game_main,
    "ui/game_player.csb": game_player,
    "ui/game_result.csb": game_result,
    "ui/game_chat.csb": game_chat,
    "ui/player_info.csb": player_info,
    "ui/last_circle.csb": last_circle,
    "ui/score_table.csb": score_table,
    "ui/card_tracker.csb": card_tracker,
    "ui/how_to_play.csb": how_to_play,
    "ui/clock.csb": clock,
    "ui/game_box_create_layer.csb": game_box_create_layer,
    "ui/game_box_rule_340.csb": game_box_rule_340,
    "ui/hall.csb": hall,
    "ui/hall_settings.csb": hall_settings,
    "animation/show_black5/show_black5.csb": show_black5,
    "animation/doubleScore/doubleScore.csb": double_score,
    "animation/bomb/bomb.csb": bomb,
    "animation/double_straight/double_straight.csb": lambda: straight("double_straight", "double_straight_text.png", 320, -320),
    "animation/single_straight/single_straight.csb": lambda: straight("single_straight", "single_straight_text.png", -320, 320),
    "animation/rocket/rocket.csb": rocket,
    "animation/lodingMatchTable.json": loding_match_table,
}


def render(value):
    return json.dumps(value, ensure_ascii=False, indent=1) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true", help="compare with the committed files instead of writing")
    ap.add_argument("--out", default=RES, help="folder to write into (default: res/)")
    args = ap.parse_args()
    stale = []
    for rel, make in FILES.items():
        path = os.path.join(args.out, rel)
        content = render(make())
        if args.check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != content:
                        stale.append(rel)
            except FileNotFoundError:
                stale.append(rel)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
