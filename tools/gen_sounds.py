"""Sounds of the table: the looping background music and the effects
synthesised with sox, the combination voices spoken by espeak-ng in
Mandarin (written as tone-numbered pinyin: the Mandarin voice reads that
reliably), all stored as mono MP3 at 22.05 kHz."""
import os
import shutil
import subprocess
import sys
import tempfile

RATE = 22050
TMP = None

VOICE = "cmn-latn-pinyin+f3"   # one clear female voice for every call

# what each voice file says, in pinyin
RANK_WORDS = {1: "A", 2: "er4", 3: "san1", 4: "si4", 5: "wu3", 6: "liu4", 7: "qi1",
              8: "ba1", 9: "jiu3", 10: "shi2", 11: "gou1", 12: "Q", 13: "K"}


def run(*args):
    r = subprocess.run([str(a) for a in args], stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(map(str, args)), r.stderr.strip()))


def tmp(name):
    return os.path.join(TMP, name)


def sox_n(out, *effects):
    run("sox", "-R", "-n", "-r", RATE, "-c", "1", "-b", "16", out, *effects)


def to_mp3(wav, dst, kbps=40):
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    run("lame", "--quiet", "--noreplaygain", "-m", "m", "-b", kbps, "--resample", "22.05",
        "-t", wav, dst)


def speak(pinyin, out, speed=150, pitch=55):
    raw = tmp("raw_" + os.path.basename(out))
    run("espeak-ng", "-v", VOICE, "-s", speed, "-p", pitch, "-w", raw, pinyin)
    # trim the silence around the words, lift the level, soften the edges
    run("sox", "-R", raw, "-r", RATE, "-c", "1", "-b", "16", out,
        "silence", "1", "0.02", "0.5%", "reverse", "silence", "1", "0.02", "0.5%", "reverse",
        "highpass", "120", "equalizer", "3000", "1.2q", "3", "gain", "-n", "-1.5",
        "pad", "0.02", "0.06", "fade", "t", "0.005", "reverse", "fade", "t", "0.03", "reverse")


# ---------------------------------------------------------------- effects

def note(out, dur, freq, kind="pluck", gain=-3, fade_out=None):
    fo = fade_out if fade_out is not None else dur * 0.6
    sox_n(out, "synth", dur, kind, freq, "fade", "q", 0.004, dur, fo, "gain", gain)


def mix(out, inputs, extra=()):
    args = ["sox", "-R", "-m"]
    for path, vol in inputs:
        args += ["-v", vol, path]
    run(*args, out, *extra)


def concat(out, inputs, extra=()):
    run("sox", "-R", *inputs, out, *extra)


def chime(out, freqs, step=0.09, dur=0.9, kind="pluck", gain=-6):
    parts = []
    for i, f in enumerate(freqs):
        p = tmp("chime_%s_%d.wav" % (os.path.basename(out), i))
        sox_n(p, "synth", dur, kind, f, "fade", "q", 0.003, dur, dur * 0.8, "gain", gain,
              "pad", i * step, 0)
        parts.append((p, 1.0))
    mix(out, parts, ("reverb", 30, 50, 60, "gain", "-n", "-1"))


def effect_out_card(out):
    snap = tmp("snap.wav")
    sox_n(snap, "synth", 0.07, "whitenoise", "fade", "q", 0.001, 0.07, 0.06,
          "highpass", 1800, "lowpass", 7000, "gain", -4)
    thump = tmp("thump.wav")
    sox_n(thump, "synth", 0.09, "sine", "220-90", "fade", "q", 0.001, 0.09, 0.08, "gain", -6)
    mix(out, [(snap, 1.0), (thump, 0.8)], ("pad", 0, 0.05, "gain", "-n", "-1"))


def effect_clock_tick(out):
    # the turn clock's last seconds: a short, dry wood-block tick
    knock = tmp("tick_knock.wav")
    sox_n(knock, "synth", 0.05, "sine", "1900-1200", "fade", "q", 0.001, 0.05, 0.045, "gain", -4)
    click = tmp("tick_click.wav")
    sox_n(click, "synth", 0.012, "whitenoise", "fade", "q", 0.0005, 0.012, 0.01, "highpass", 3000, "gain", -12)
    mix(out, [(knock, 1.0), (click, 0.7)], ("pad", 0, 0.04, "gain", "-n", "-2"))


def effect_game_start(out):
    # a quick riffle of cards, then a rising chime
    clicks = []
    for i in range(14):
        p = tmp("riffle_%d.wav" % i)
        sox_n(p, "synth", 0.02, "pinknoise", "fade", "q", 0.001, 0.02, 0.015,
              "highpass", 1200, "gain", -10 + (i % 3), "pad", 0, 0.012 + 0.002 * (i % 2))
        clicks.append(p)
    riffle = tmp("riffle.wav")
    concat(riffle, clicks)
    ch = tmp("start_chime.wav")
    chime(ch, ["C5", "E5", "G5", "C6"], step=0.08, dur=0.8)
    run("sox", "-R", riffle, ch, out, "gain", "-n", "-1")


def effect_win(out):
    # a short major fanfare: arpeggio then a held chord
    arp = tmp("win_arp.wav")
    chime(arp, ["C5", "E5", "G5", "C6", "E6"], step=0.11, dur=0.5, gain=-4)
    chord = []
    for i, f in enumerate(["C5", "E5", "G5", "C6"]):
        p = tmp("win_ch_%d.wav" % i)
        sox_n(p, "synth", 1.3, "square", f, "lowpass", 2400, "fade", "q", 0.02, 1.3, 0.9, "gain", -18)
        chord.append((p, 1.0))
        p2 = tmp("win_pl_%d.wav" % i)
        sox_n(p2, "synth", 1.3, "pluck", f, "fade", "q", 0.003, 1.3, 1.0, "gain", -6)
        chord.append((p2, 1.0))
    ch = tmp("win_chord.wav")
    mix(ch, chord)
    run("sox", "-R", arp, ch, out, "reverb", 35, "gain", "-n", "-1", "trim", 0, 2.4,
        "fade", "t", 0, 2.4, 0.4)


def effect_tie(out):
    chime(out, ["G4", "C5", "G5"], step=0.16, dur=1.0, gain=-5)


def effect_lost(out):
    # a falling minor line, slow and soft
    parts = []
    for i, f in enumerate(["G4", "Eb4", "C4", "G3"]):
        p = tmp("lost_%d.wav" % i)
        d = 0.34 if i < 3 else 1.0
        sox_n(p, "synth", d, "triangle", f, "synth", d, "sine", "fmod", f, "lowpass", 1800,
              "fade", "q", 0.01, d, d * 0.5, "gain", -6)
        parts.append(p)
    seq = tmp("lost_seq.wav")
    concat(seq, parts)
    run("sox", "-R", seq, out, "reverb", 40, "gain", "-n", "-1.5")


def with_sting(out, voice, sting, sting_first=True):
    seq = [sting, voice] if sting_first else [voice, sting]
    run("sox", "-R", *seq, out, "gain", "-n", "-1")


def boom(out):
    sox_n(out, "synth", 0.7, "brownnoise", "synth", 0.7, "sine", "amod", "55-30",
          "lowpass", 600, "fade", "q", 0.002, 0.7, 0.6, "gain", -2)
    run("sox", "-R", out, tmp("boom2.wav"), "reverb", 30, "gain", "-n", "-2")
    shutil.move(tmp("boom2.wav"), out)


# ---------------------------------------------------------------- music



def hz(name):
    names = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5, "F#": 6,
             "Gb": 6, "G": 7, "G#": 8, "Ab": 8, "A": 9, "A#": 10, "Bb": 10, "B": 11}
    n, o = name[:-1], int(name[-1])
    semis = names[n] + 12 * (o + 1) - 69
    return 440.0 * 2 ** (semis / 12.0)


def music(out_mp3):
    """A light, bright loop: 16 bars at 112 beats a minute (about 34 s),
    plucked bass and arpeggios over a soft pad, a bell melody and a gentle
    shaker.  Rendered twice end to end and the second copy kept, so the echo
    tail at the loop point is the one the start needs: it loops seamlessly."""
    bpm = 112
    beat = 60.0 / bpm
    eighth = beat / 2
    prog = [("C", ["C3", "E4", "G4", "C5"]), ("A", ["A2", "E4", "A4", "C5"]),
            ("F", ["F2", "F4", "A4", "C5"]), ("G", ["G2", "D4", "G4", "B4"])] * 2
    prog += [("F", ["F2", "F4", "A4", "C5"]), ("G", ["G2", "D4", "G4", "B4"]),
             ("E", ["E2", "E4", "G#4", "B4"]), ("A", ["A2", "E4", "A4", "C5"]),
             ("F", ["F2", "F4", "A4", "C5"]), ("G", ["G2", "D4", "G4", "B4"]),
             ("C", ["C3", "E4", "G4", "C5"]), ("G", ["G2", "D4", "G4", "B4"])]
    # melody: (note or None, length in eighths) per bar, 8 eighths a bar
    mel = [
        [("E5", 2), ("G5", 2), ("C6", 3), ("B5", 1)], [("A5", 4), ("E5", 2), ("C5", 2)],
        [("F5", 2), ("A5", 2), ("C6", 2), ("A5", 2)], [("G5", 6), (None, 2)],
        [("E5", 2), ("G5", 2), ("E6", 3), ("D6", 1)], [("C6", 4), ("A5", 2), ("E5", 2)],
        [("F5", 2), ("G5", 2), ("A5", 2), ("C6", 2)], [("B5", 6), (None, 2)],
        [("A5", 3), ("G5", 1), ("F5", 2), ("A5", 2)], [("G5", 3), ("F5", 1), ("D5", 2), ("G5", 2)],
        [("G#5", 4), ("B5", 2), ("E5", 2)], [("A5", 4), ("C6", 2), ("E6", 2)],
        [("F6", 3), ("E6", 1), ("C6", 2), ("A5", 2)], [("D6", 3), ("C6", 1), ("B5", 2), ("G5", 2)],
        [("C6", 3), ("G5", 1), ("E5", 2), ("G5", 2)], [("D5", 4), ("G5", 2), ("B5", 2)],
    ]
    bass, arp, melody, pad, shaker, kick = [], [], [], [], [], []
    k = 0

    def seg(kind, dur, f, gain, fade=None, extra=()):
        nonlocal k
        k += 1
        p = tmp("m_%s_%d.wav" % (kind, k))
        fo = fade if fade is not None else dur * 0.7
        if f is None:
            sox_n(p, "trim", 0, dur)
        else:
            sox_n(p, "synth", dur, kind, f, *extra, "fade", "q", 0.004, dur, fo, "gain", gain)
        return p

    for bar, (_, chord) in enumerate(prog):
        root, tones = chord[0], chord[1:]
        for b in range(4):
            f = hz(root) * (1 if b % 2 == 0 else 2)
            bass.append(seg("pluck", beat, f, -5, beat * 0.5))
        pattern = [0, 1, 2, 1, 0, 2, 1, 2]
        for i, t in enumerate(pattern):
            arp.append(seg("pluck", eighth, hz(tones[t]), -12 if i % 2 else -10, eighth * 0.6))
        for name, n8 in mel[bar]:
            d = n8 * eighth
            melody.append(seg("sine", d, hz(name) if name else None, -9, d * 0.8,
                              ("synth", d, "sine", "amod", 5.5, 15) if name else ()))
        # pad: the chord held softly under the bar
        pp = []
        for j, t in enumerate(tones):
            p = seg("triangle", 8 * eighth, hz(t) / 2, -24, 8 * eighth * 0.5)
            pp.append((p, 1.0))
        k += 1
        padbar = tmp("m_padbar_%d.wav" % k)
        mix(padbar, pp, ("fade", "q", 0.3, 8 * eighth, 0.5))
        pad.append(padbar)
        for i in range(8):
            if i % 2 == 1:
                k += 1
                p = tmp("m_sh_%d.wav" % k)
                sox_n(p, "synth", 0.05, "whitenoise", "highpass", 5000,
                      "fade", "q", 0.002, 0.05, 0.045, "gain", -24, "pad", 0, eighth - 0.05)
                shaker.append(p)
            else:
                shaker.append(seg("sine", eighth, None, 0))
        for b in range(4):
            if b % 2 == 0:
                k += 1
                p = tmp("m_kick_%d.wav" % k)
                sox_n(p, "synth", 0.14, "sine", "110-45", "fade", "q", 0.002, 0.14, 0.12,
                      "gain", -8, "pad", 0, beat - 0.14)
                kick.append(p)
            else:
                kick.append(seg("sine", beat, None, 0))

    tracks = []
    for name, parts in (("bass", bass), ("arp", arp), ("mel", melody), ("pad", pad),
                        ("shaker", shaker), ("kick", kick)):
        # long part lists go through sox in chunks to stay well below file limits
        chunks = []
        for c in range(0, len(parts), 60):
            cp = tmp("t_%s_%d.wav" % (name, c))
            concat(cp, parts[c:c + 60])
            chunks.append(cp)
        tp = tmp("t_%s.wav" % name)
        concat(tp, chunks)
        tracks.append(tp)
    loop = tmp("loop.wav")
    vols = [0.9, 0.7, 0.8, 1.0, 1.0, 0.8]
    mix(loop, list(zip(tracks, vols)))
    length = float(subprocess.run(["soxi", "-D", loop], capture_output=True, text=True).stdout)
    twice = tmp("twice.wav")
    concat(twice, [loop, loop], ("reverb", 40, 50, 70, "gain", "-n", "-3"))
    final = tmp("music.wav")
    run("sox", "-R", twice, final, "trim", length, length)
    to_mp3(final, out_mp3, kbps=48)


# ---------------------------------------------------------------- all

def main(root):
    global TMP
    TMP = tempfile.mkdtemp(prefix="tuk-sound-")
    snd = os.path.join(root, "sound")
    made = []
    try:
        def emit(wav, name, kbps=40):
            to_mp3(wav, os.path.join(snd, name), kbps)
            made.append("sound/" + name)

        for v, word in RANK_WORDS.items():
            w = tmp("m_%x.wav" % v)
            speak(word, w)
            emit(w, "m_%x.mp3" % v)
            w2 = tmp("m2_%x.wav" % v)
            speak("dui4 " + word, w2)
            emit(w2, "m2_%x.mp3" % v)
        for word, name in (("shun4 zi5", "oneline.mp3"), ("lian2 dui4", "doubleline.mp3")):
            w = tmp(name + ".wav")
            speak(word, w)
            emit(w, name)
        bw = tmp("bomb_voice.wav")
        speak("zha4 dan4", bw, pitch=50)
        bm = tmp("boom.wav")
        boom(bm)
        b = tmp("bomb.wav")
        run("sox", "-R", bm, tmp("boom_late.wav"), "pad", 0.45, 0)
        run("sox", "-R", bw, tmp("bw_long.wav"), "pad", 0, 0.6)
        mix(b, [(tmp("bw_long.wav"), 1.0), (tmp("boom_late.wav"), 0.8)], ("gain", "-n", "-1"))
        emit(b, "bomb.mp3")
        p1 = tmp("pass1.wav")
        speak("bu2 yao4", p1)
        emit(p1, "pass1.mp3")
        p2 = tmp("pass2.wav")
        speak("guo4", p2)
        emit(p2, "pass2.mp3")
        b5v = tmp("black5_voice.wav")
        speak("hei1 wu3", b5v)
        b5c = tmp("black5_chime.wav")
        chime(b5c, ["E5", "B5"], step=0.07, dur=0.35)
        b5 = tmp("black5.wav")
        with_sting(b5, b5v, b5c)
        emit(b5, "black5.mp3")
        for fn, name in ((effect_out_card, "outed_card.mp3"), (effect_clock_tick, "clock_tick.mp3"),
                         (effect_game_start, "game_start.mp3"),
                         (effect_win, "game_win.mp3"), (effect_tie, "game_end.mp3"),
                         (effect_lost, "game_lost.mp3")):
            w = tmp(name + ".wav")
            fn(w)
            emit(w, name)
        music(os.path.join(snd, "game_background.mp3"))
        made.append("sound/game_background.mp3")
    finally:
        shutil.rmtree(TMP, ignore_errors=True)
    return made


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "res")
