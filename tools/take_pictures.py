#!/usr/bin/env python3
"""Takes the pictures of docs/pictures/ from scripted sessions of the table at fixed seeds.

Each picture is one `tuk play --headless --script -` session driven line by line: the driver
sends a command, reads its answer and chooses the next command from it (docs/script.md). Run
from the top of the tree after a build:

    tools/take_pictures.py [--tuk build/tuk] [--out docs/pictures]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

STEP = 0.1  # seconds between looks while waiting for a moment


class Session:
    def __init__(self, tuk, seed, room="ordinary", profile=None, size=None, bots=None, extra=(), replay=None):
        env = dict(os.environ, SDL_VIDEODRIVER=os.environ.get("SDL_VIDEODRIVER", "offscreen"),
                   SDL_AUDIODRIVER="dummy")
        args = [tuk, "play", "--headless", "--script", "-", "--seed", str(seed)]
        if room:  # none: the session opens in the hall
            args += ["--room", room]
        if profile:  # settings of its own, kept there
            args += ["--profile", profile]
        if size:  # the window's pixels; 1364 x 768 otherwise
            args += ["--width", str(size[0]), "--height", str(size[1])]
        if bots:  # the bots' level; easy otherwise
            args += ["--bots", bots]
        args += list(extra)
        if replay:  # a transcript watched again at the table
            args += ["--replay", replay]
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, env=env)

    def send(self, command, may_fail=False):
        self.proc.stdin.write(json.dumps(command, ensure_ascii=False) + "\n")
        self.proc.stdin.flush()
        answer = json.loads(self.proc.stdout.readline())
        if "error" in answer and not may_fail:
            raise RuntimeError(f"{command}: {answer['error']}")
        return answer

    def state(self):
        return self.send({"state": True})["state"]

    def node(self, path):
        answer = self.send({"dump": path}, may_fail=True)
        return answer.get("scene")

    def shown(self, path, *parents):
        """The node and each parent named exist and are visible."""
        for p in (path,) + parents:
            n = self.node(p)
            if not n or not n["visible"]:
                return False
        return True

    def wait(self, done, seconds, what):
        t = 0.0
        while not done():
            if t > seconds:
                raise RuntimeError(f"no {what} within {seconds} s")
            self.send({"tick": STEP})
            t += STEP

    def ready(self):
        self.wait(lambda: self.shown("ready_btn", "middle_node"), 10, "ready button")
        self.send({"tap": "ready_btn"})

    def play_until_left(self, cards):
        """Plays on (at most 240 s) until the hands hold no more than `cards` in all, mid-round."""
        for _ in range(int(240 / STEP)):
            st = self.state()
            if st and st["scene"] == 3 and sum(st["leftCardNum"]) <= cards:
                return
            self.play_turn()
            self.send({"tick": STEP})

    def play_turn(self, black_five="hide_black5_btn"):
        """Answers whatever the table offers the user now, as a person would: the hint, the
        cannot-beat button, or the black-five decision."""
        if self.shown("out_card_btn", "paly_btns_node"):
            self.send({"tap": "prompt_card_btn"})
            self.send({"tap": "out_card_btn"})
        elif self.shown("no_big_cards_btn", "paly_btns_node"):
            self.send({"tap": "no_big_cards_btn"})
        elif self.shown("show_black5_btn", "paly_btns_node"):
            self.send({"tap": black_five})

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def deal(tuk, out):
    s = Session(tuk, 1)
    s.ready()
    s.wait(lambda: len((s.node("hand_cards") or {}).get("cards", [])) > 0, 30, "dealt hand")
    s.send({"tick": 0.3})
    s.send({"shot": f"{out}/deal.png"})
    s.close()


def black_five(tuk, out):
    for seed in range(1, 60):
        s = Session(tuk, seed)
        s.ready()
        s.wait(lambda: len((s.node("hand_cards") or {}).get("cards", [])) > 0, 30, "dealt hand")
        st = s.state()
        if 0x45 in st["handCards"][st["myChair"]]:
            s.wait(lambda: s.shown("show_black5_btn", "paly_btns_node"), 10, "black-five buttons")
            s.send({"tick": 0.5})
            s.send({"shot": f"{out}/black-five.png"})
            s.close()
            return
        s.close()
    raise RuntimeError("no seed gave the user the black five")


def is_bomb(cards):
    values = {c & 0x0F for c in cards}
    return len(cards) >= 3 and len(values) == 1


def bomb(tuk, out):
    for seed in range(1, 60):
        s = Session(tuk, seed)
        s.ready()
        found = False
        for _ in range(int(240 / STEP)):
            st = s.state()
            if st and any(is_bomb(row) for row in st["outCards"]):
                found = True
                break
            if st and st["scene"] == 0 and st["banker"] != 65535 and sum(st["leftCardNum"]) == 0:
                break
            s.play_turn()
            s.send({"tick": STEP})
        if found:
            s.send({"tick": 0.4})
            s.send({"shot": f"{out}/bomb.png"})
            s.close()
            return
        s.close()
    raise RuntimeError("no seed showed a bomb")


def hint(tuk, out):
    s = Session(tuk, 2)
    s.ready()
    for _ in range(int(240 / STEP)):
        if s.shown("out_card_btn", "paly_btns_node") and s.shown("prompt_card_btn", "paly_btns_node"):
            s.send({"tap": "prompt_card_btn"})
            if len(s.node("hand_cards").get("raised", [])) > 0:
                s.send({"tick": 0.2})
                s.send({"shot": f"{out}/hint.png"})
                s.close()
                return
        if s.shown("no_big_cards_btn", "paly_btns_node"):
            s.send({"tap": "no_big_cards_btn"})
        if s.shown("show_black5_btn", "paly_btns_node"):
            s.send({"tap": "hide_black5_btn"})
        s.send({"tick": STEP})
    raise RuntimeError("no turn with a hint")


def round_end(tuk, out):
    s = Session(tuk, 3)
    s.ready()
    for _ in range(int(400 / STEP)):
        if s.shown("TukResultLayer"):
            s.send({"tick": 0.3})
            s.send({"shot": f"{out}/round-end.png"})
            s.close()
            return
        s.play_turn(black_five="show_black5_btn")
        s.send({"tick": STEP})
    raise RuntimeError("the round did not end")


def box_round(tuk, out):
    """A game box's table: its round beside the base score."""
    s = Session(tuk, 1, room="box")
    s.ready()
    s.wait(lambda: len((s.node("hand_cards") or {}).get("cards", [])) > 0, 30, "dealt hand")
    s.send({"tick": 0.3})
    s.send({"shot": f"{out}/box-round.png"})
    s.close()


def hall(tuk, out):
    s = Session(tuk, 1, room=None)
    s.wait(lambda: s.shown("ordinary_room_btn"), 10, "hall")
    s.send({"tick": 0.5})
    s.send({"shot": f"{out}/hall.png"})
    s.close()


def waiting(tuk, out):
    s = Session(tuk, 1)
    s.wait(lambda: s.shown("ready_btn", "middle_node"), 10, "ready button")
    s.send({"tick": 1})
    s.send({"shot": f"{out}/waiting-for-ready.png"})
    s.close()


def chat(tuk, out):
    s = Session(tuk, 2)
    s.ready()
    s.send({"tick": 2})
    s.send({"bot": {"chair": 2, "chat": "大家好，很高兴见到各位！"}})
    s.send({"bot": {"chair": 4, "chat": "快点吧，我等到花儿都谢了"}})
    s.send({"tick": 1})
    s.send({"shot": f"{out}/seats-after-chat.png"})
    s.close()


def match_table(tuk, out):
    s = Session(tuk, 3)
    s.wait(lambda: s.shown("match_table_btn", "middle_node"), 10, "match-table button")
    s.send({"tick": 1})
    s.send({"tap": "match_table_btn"})
    s.send({"tick": 0.05})
    s.send({"shot": f"{out}/match-table.png"})
    s.close()


def last_circle(tuk, out):
    s = Session(tuk, 2)
    s.ready()
    # Some way into the round: the circle before and the one under way both hold moves.
    s.play_until_left(42)
    s.send({"key": "Tab"})
    s.wait(lambda: s.shown("TukCircleLayer"), 2, "last circle")
    s.send({"tick": 0.2})
    s.send({"shot": f"{out}/last-circle.png"})
    s.close()


def score_table(tuk, out):
    s = Session(tuk, 3, room="box")
    s.ready()
    rounds = 0
    for _ in range(int(900 / STEP)):
        if s.shown("TukResultLayer"):
            rounds += 1
            s.send({"key": "R"})
            if rounds == 2:
                break
            s.ready()
        s.play_turn(black_five="show_black5_btn")
        s.send({"tick": STEP})
    s.send({"tap": "option_btn"})
    s.send({"tap": "score_table_btn"})
    s.wait(lambda: s.shown("TukScoreLayer"), 2, "score table")
    s.send({"tick": 0.2})
    s.send({"shot": f"{out}/score-table.png"})
    s.close()


def how_to_play(tuk, out):
    s = Session(tuk, 1, room=None)
    s.wait(lambda: s.shown("rules_btn"), 10, "hall")
    s.send({"tap": "rules_btn"})
    s.wait(lambda: s.shown("TukRulesLayer"), 2, "how-to-play page")
    s.send({"tick": 0.3})
    s.send({"shot": f"{out}/how-to-play.png"})
    s.close()


def tracker(tuk, out):
    with tempfile.TemporaryDirectory() as profile:
        s = Session(tuk, 2, room=None, profile=profile)
        s.wait(lambda: s.shown("settings_btn"), 10, "hall")
        s.send({"tap": "settings_btn"})
        s.send({"tap": "card_tracker_checkBox"})
        s.send({"tap": "settings_ok_btn"})
        s.send({"tap": "ordinary_room_btn"})
        s.ready()
        s.play_until_left(40)
        s.send({"tick": 0.3})
        s.send({"shot": f"{out}/card-tracker.png"})
        s.close()


# Window shapes from 4:3 to 21:9, and a tall one (a 4:3 table between bars).
SHAPES = [(800, 600), (1024, 768), (1364, 768), (1920, 1080), (2560, 1080), (500, 880)]


def table_at(size):
    """A round well on at a window of that size: plays on the table, every badge, and the first
    finishing places beside their rows."""
    def take(tuk, out):
        s = Session(tuk, 2, size=size)
        s.ready()
        answer = s.send({"until": "rank_flag_3", "prop": "shown", "is": True, "max": 600})
        if not answer["ok"]:
            raise RuntimeError("no second place within 600 s")
        s.send({"shot": f"{out}/table-{size[0]}x{size[1]}.png"})
        s.close()
    return take


def onlooker(tuk, out):
    """Looking on behind a bot's chair: its hand as backs, the count of those who look on, the
    way out, and no control of a player."""
    s = Session(tuk, 3, extra=["--look-on", "0:2"])
    s.wait(lambda: s.shown("hand_cards"), 20, "the table")
    s.wait(lambda: any(s.state()["outCards"]), 60, "a play")
    s.send({"tick": 4})
    s.send({"shot": f"{out}/onlooker.png"})
    s.close()


def hall_tall(tuk, out):
    s = Session(tuk, 1, room=None, size=(500, 880))
    s.wait(lambda: s.shown("ordinary_room_btn"), 10, "hall")
    s.send({"tick": 0.5})
    s.send({"shot": f"{out}/hall-500x880.png"})
    s.close()


def replay(tuk, out):
    """A round recorded by `tuk sim`, watched again: paused mid-round, with its bar."""
    with tempfile.TemporaryDirectory() as tmp:
        transcript = os.path.join(tmp, "round.jsonl")
        subprocess.run([tuk, "sim", "--rounds", "1", "--seed", "3", "--record", transcript], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s = Session(tuk, 1, room=None, replay=transcript)
        s.wait(lambda: s.shown("replay_bar"), 10, "replay bar")
        s.send({"replay": {"message": 16}})
        s.send({"replay": {"speed": 2}})
        s.send({"tick": 0.5})
        s.send({"shot": f"{out}/replay.png"})
        s.close()


PICTURES = {"hall": hall, "waiting-for-ready": waiting, "seats-after-chat": chat, "match-table": match_table, "deal": deal,
            "black-five": black_five, "bomb": bomb, "hint": hint, "round-end": round_end,
            "last-circle": last_circle, "score-table": score_table, "how-to-play": how_to_play,
            "card-tracker": tracker, "hall-500x880": hall_tall, "box-round": box_round, "onlooker": onlooker,
            "replay": replay}
PICTURES.update({f"table-{w}x{h}": table_at((w, h)) for w, h in SHAPES})


def strong_bots(tuk, out):
    """Strong bots, each telling its level as it sits down."""
    s = Session(tuk, 1, bots="strong")
    s.wait(lambda: s.shown("ready_btn", "middle_node"), 10, "ready button")
    s.send({"tick": 1})
    s.send({"shot": f"{out}/strong-bots.png"})
    s.close()


PICTURES["strong-bots"] = strong_bots


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tuk", default="build/tuk")
    ap.add_argument("--out", default="docs/pictures")
    ap.add_argument("names", nargs="*", help="pictures to take (all by default)")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    for name in a.names or PICTURES:
        PICTURES[name](a.tuk, a.out)
        print(f"{a.out}/{name}.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
