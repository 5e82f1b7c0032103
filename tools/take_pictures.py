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

STEP = 0.1  # seconds between looks while waiting for a moment


class Session:
    def __init__(self, tuk, seed, room="ordinary"):
        env = dict(os.environ, SDL_VIDEODRIVER=os.environ.get("SDL_VIDEODRIVER", "offscreen"),
                   SDL_AUDIODRIVER="dummy")
        args = [tuk, "play", "--headless", "--script", "-", "--seed", str(seed)]
        if room:  # none: the session opens in the hall
            args += ["--room", room]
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


PICTURES = {"hall": hall, "waiting-for-ready": waiting, "seats-after-chat": chat, "match-table": match_table, "deal": deal,
            "black-five": black_five, "bomb": bomb, "hint": hint, "round-end": round_end, "box-round": box_round}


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
