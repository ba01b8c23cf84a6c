#!/usr/bin/env python3
"""Generates every sound of Orb Shrine as 22050 Hz mono 16-bit WAV under assets/Sounds.

Deterministic (fixed seed), standard library only:  python3 tools/gen_sounds.py
Bells are additive partials with exponential decay, the koto and shamisen are plucked strings
(Karplus-Strong), the taiko a pitch-dropping thump. Music loops are rendered onto a circular
buffer, so notes ringing past the end wrap to the start and the loop point is seamless.
"""
import argparse
import math
import os
import random
import struct
import wave

RATE = 22050
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def note(name):
    """'A4' -> Hz; sharps with '#', flats with 'b'."""
    steps = {'C': -9, 'D': -7, 'E': -5, 'F': -4, 'G': -2, 'A': 0, 'B': 2}
    n = steps[name[0]]
    rest = name[1:]
    while rest and rest[0] in '#b':
        n += 1 if rest[0] == '#' else -1
        rest = rest[1:]
    return 440.0 * 2 ** ((n + 12 * (int(rest) - 4)) / 12.0)


class Track:
    def __init__(self, seconds, loop=False):
        self.n = int(round(seconds * RATE))
        self.buf = [0.0] * self.n
        self.loop = loop

    def add(self, start, samples, gain=1.0):
        i0 = int(round(start * RATE))
        n = self.n
        buf = self.buf
        for k, v in enumerate(samples):
            i = i0 + k
            if i >= n:
                if not self.loop:
                    break
                i %= n
            buf[i] += v * gain

    def normalise(self, peak):
        m = max(1e-9, max(abs(v) for v in self.buf))
        k = peak / m
        self.buf = [v * k for v in self.buf]
        return self

    def fade(self, fade_in=0.003, fade_out=0.02):
        # one-shots start and stop at silence so they never click
        a, b = int(fade_in * RATE), int(fade_out * RATE)
        for i in range(min(a, self.n)):
            self.buf[i] *= i / float(a)
        for i in range(min(b, self.n)):
            self.buf[self.n - 1 - i] *= i / float(b)
        return self

    def write(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with wave.open(path, 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b''.join(struct.pack('<h', max(-32767, min(32767, int(round(v * 32767))))) for v in self.buf))
        return os.path.getsize(path)


# --- instruments ---------------------------------------------------------------------------------

def bell(freq, dur, partials=((1, 1.0, 1.0), (2.76, 0.45, 1.8), (5.4, 0.22, 3.0), (8.93, 0.1, 4.5)), attack=0.002):
    """Struck bell: inharmonic partials (ratio, level, decay speed)."""
    n = int(dur * RATE)
    # partials above the Nyquist limit would fold back as harsh noise
    partials = [p for p in partials if freq * p[0] < RATE * 0.43]
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack)
        v = 0.0
        for ratio, level, speed in partials:
            v += level * math.sin(2 * math.pi * freq * ratio * t) * math.exp(-t * speed * 6.0 / dur)
        out.append(v * env)
    return out


def pluck(freq, dur, rnd, bright=0.5, damp=0.996):
    """Karplus-Strong string: koto when soft, shamisen when bright and short."""
    period = max(2, int(RATE / freq))
    ring = [rnd.uniform(-1, 1) for _ in range(period)]
    # soften the excitation for a rounder tone
    for _ in range(int((1 - bright) * 3)):
        ring = [(ring[i] + ring[i - 1]) * 0.5 for i in range(period)]
    n = int(dur * RATE)
    out = []
    idx = 0
    prev = 0.0
    for i in range(n):
        cur = ring[idx]
        nxt = ring[(idx + 1) % period]
        newv = damp * (bright * cur + (1 - bright) * 0.5 * (cur + nxt))
        ring[idx] = newv
        idx = (idx + 1) % period
        prev = cur
        out.append(prev)
    # short attack ramp and release
    rel = int(0.04 * RATE)
    for i in range(min(rel, n)):
        out[n - 1 - i] *= i / float(rel)
    return out


def flute(freq, dur, rnd, vib=5.0):
    n = int(dur * RATE)
    out = []
    ph = 0.0
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / 0.06) * min(1.0, (dur - t) / 0.12)
        f = freq * (1 + 0.006 * math.sin(2 * math.pi * vib * t) * min(1.0, t / 0.3))
        ph += 2 * math.pi * f / RATE
        v = math.sin(ph) + 0.18 * math.sin(2 * ph) + 0.05 * rnd.uniform(-1, 1)
        out.append(v * env)
    return out


def taiko(dur=0.45, f0=120.0, f1=55.0):
    n = int(dur * RATE)
    out = []
    ph = 0.0
    for i in range(n):
        t = i / RATE
        f = f1 + (f0 - f1) * math.exp(-t * 18)
        ph += 2 * math.pi * f / RATE
        out.append(math.sin(ph) * math.exp(-t * 7.5))
    return out


def noise_hit(rnd, dur, decay, tone=0.0):
    n = int(dur * RATE)
    out = []
    lp = 0.0
    for i in range(n):
        t = i / RATE
        x = rnd.uniform(-1, 1)
        lp += (x - lp) * (0.9 if tone == 0 else tone)
        out.append((x - lp) * math.exp(-t * decay))
    return out


def wood(freq=520.0, dur=0.16):
    """Hollow wooden knock: two damped modes and a tiny click."""
    n = int(dur * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        v = math.sin(2 * math.pi * freq * t * (1 - 0.15 * t)) * math.exp(-t * 38)
        v += 0.5 * math.sin(2 * math.pi * freq * 2.3 * t) * math.exp(-t * 70)
        v += 0.3 * math.sin(2 * math.pi * 180 * t) * math.exp(-t * 30)
        out.append(v * min(1.0, t / 0.0008))
    return out


def pad(freqs, dur, level=1.0):
    """Soft sustained chord (a quiet shō-like bed) that breathes in and out over the loop."""
    n = int(dur * RATE)
    out = [0.0] * n
    for j, fr in enumerate(freqs):
        for i in range(n):
            t = i / RATE
            out[i] += math.sin(2 * math.pi * fr * t + j) * (0.6 + 0.4 * math.sin(2 * math.pi * t / dur + j))
    return [v * level / len(freqs) for v in out]


# --- one-shots -------------------------------------------------------------------------------------

def pickups():
    # richness rises from blue to gold: more notes, more partials, longer ring
    specs = {
        'get_blue': ([('E6', 0.0)], 0.22, 1),
        'get_green': ([('G5', 0.0), ('D6', 0.05)], 0.28, 2),
        'get_purple': ([('A5', 0.0), ('E6', 0.05), ('A6', 0.1)], 0.34, 2),
        'get_red': ([('D6', 0.0), ('A6', 0.04), ('D7', 0.08)], 0.4, 3),
        'get_silver': ([('E6', 0.0), ('B6', 0.05), ('E7', 0.1), ('B7', 0.15)], 0.48, 3),
        'get_gold': ([('D5', 0.0), ('A5', 0.0), ('D6', 0.06), ('F#6', 0.12), ('A6', 0.18), ('D7', 0.24)], 0.6, 4),
    }
    out = {}
    for name, (notes, dur, rich) in specs.items():
        tr = Track(dur)
        partials = ((1, 1.0, 1.0), (2.0, 0.3, 1.6), (3.01, 0.18, 2.4), (4.2, 0.12, 3.2))[:rich]
        for nm, at in notes:
            tr.add(at, bell(note(nm), dur - at, partials))
        out[name] = tr.normalise(0.6).fade()
    return out


def levelup(rnd):
    tr = Track(0.7)
    for k, nm in enumerate(('C5', 'E5', 'G5', 'C6', 'E6')):
        tr.add(k * 0.07, bell(note(nm), 0.7 - k * 0.07, ((1, 1.0, 1.0), (2.0, 0.4, 1.5), (3.0, 0.2, 2.5))))
    tr.add(0.0, noise_hit(rnd, 0.3, 14, 0.3), 0.05)
    return tr.normalise(0.7).fade()


def tap():
    tr = Track(0.18)
    tr.add(0.0, wood(520.0, 0.18))
    return tr.normalise(0.7).fade(0.0005, 0.02)


def click(rnd):
    tr = Track(0.05)
    tr.add(0.0, wood(1400.0, 0.05), 0.8)
    tr.add(0.0, noise_hit(rnd, 0.02, 300), 0.3)
    return tr.normalise(0.5).fade(0.0005, 0.01)


def gacha(rnd):
    tr = Track(1.1)
    scale = ('D6', 'E6', 'G6', 'A6', 'B6', 'D7', 'E7', 'G7', 'A7')
    for k in range(18):
        at = k * 0.035
        tr.add(at, bell(note(scale[k % len(scale)]), 0.25, ((1, 1.0, 1.0), (2.7, 0.3, 2.0))), 0.35 + 0.02 * k)
    for nm in ('D5', 'A5', 'D6', 'F#6'):
        tr.add(0.62, bell(note(nm), 0.48, ((1, 1.0, 0.7), (2.0, 0.35, 1.2), (3.0, 0.15, 2.0))), 0.8)
    tr.add(0.0, noise_hit(rnd, 0.7, 3.0, 0.05), 0.08)
    return tr.normalise(0.65).fade()


def ticket(rnd):
    """A coin dropped on the counter and a bright double chime: a ticket bought."""
    tr = Track(0.55)
    tr.add(0.0, noise_hit(rnd, 0.05, 120, 0.2), 0.25)
    tr.add(0.0, bell(note('E7'), 0.18, ((1, 1.0, 1.0), (2.4, 0.4, 2.0))), 0.45)
    tr.add(0.06, bell(note('B6'), 0.45, ((1, 1.0, 1.0), (2.0, 0.35, 1.4), (3.0, 0.15, 2.2))), 0.7)
    tr.add(0.14, bell(note('E7'), 0.4, ((1, 1.0, 1.0), (2.0, 0.3, 1.6))), 0.55)
    return tr.normalise(0.62).fade()


def gacha_jingle(rnd):
    """The draw's fanfare: a taiko hit, a climbing run of bells and a held bright chord."""
    tr = Track(2.6)
    tr.add(0.0, taiko(0.6, 140, 60), 0.9)
    run = ('D5', 'F#5', 'A5', 'D6', 'F#6', 'A6', 'B6', 'D7')
    for k, nm in enumerate(run):
        tr.add(0.12 + k * 0.075, bell(note(nm), 0.5, ((1, 1.0, 1.0), (2.0, 0.3, 1.6), (3.0, 0.12, 2.6))), 0.4)
    for nm in ('D5', 'A5', 'D6', 'F#6', 'A6'):
        tr.add(0.78, bell(note(nm), 1.8, ((1, 1.0, 0.5), (2.0, 0.3, 0.9), (3.0, 0.12, 1.6))), 0.5)
    tr.add(0.78, taiko(0.5, 120, 55), 0.6)
    for k in range(14):
        tr.add(0.8 + k * 0.09, bell(note(('A6', 'D7', 'F#7', 'A7')[k % 4]), 0.2, ((1, 1.0, 1.0),)), 0.12)
    tr.add(0.78, noise_hit(rnd, 1.4, 2.6, 0.08), 0.05)
    return tr.normalise(0.7).fade(0.003, 0.3)


def cymbals(rnd):
    """A bright crash that rings out: each result of a ten-draw lands on one."""
    tr = Track(1.3)
    n = int(1.3 * RATE)
    out = []
    prev = 0.0
    for i in range(n):
        t = i / RATE
        x = rnd.uniform(-1, 1)
        hp = x - prev  # the high part of the noise is the shimmer
        prev = x
        out.append(hp * (math.exp(-t * 3.2) * 0.8 + math.exp(-t * 18) * 0.6))
    tr.add(0.0, out, 0.8)
    for ratio in (1.0, 1.47, 2.09, 2.76):
        tr.add(0.0, bell(1850.0 * ratio, 1.1, ((1, 1.0, 1.0),)), 0.05)
    return tr.normalise(0.55).fade(0.001, 0.2)


# --- music loops ---------------------------------------------------------------------------------

def bgm_main(rnd):
    """Calm koto loop in the miyako-bushi scale over a soft drone, 8 bars at 100 bpm."""
    beat = 0.6
    tr = Track(32 * beat, loop=True)
    # D miyako-bushi: D Eb G A Bb
    melody = [
        ('A4', 0, 1), ('D5', 1, 1), ('Eb5', 2, 0.5), ('D5', 2.5, 1.5),
        ('Bb4', 4, 1), ('A4', 5, 1), ('G4', 6, 2),
        ('A4', 8, 1), ('Bb4', 9, 0.5), ('A4', 9.5, 0.5), ('G4', 10, 1), ('D4', 11, 1),
        ('Eb4', 12, 1.5), ('D4', 13.5, 2.5),
        ('G4', 16, 1), ('A4', 17, 1), ('D5', 18, 1), ('Eb5', 19, 1),
        ('D5', 20, 0.5), ('Bb4', 20.5, 0.5), ('A4', 21, 1), ('G4', 22, 2),
        ('A4', 24, 1), ('G4', 25, 0.5), ('Eb4', 25.5, 0.5), ('D4', 26, 2),
        ('A3', 28, 1), ('D4', 29, 3),
    ]
    for nm, at, ln in melody:
        tr.add(at * beat, pluck(note(nm), min(2.6, ln * beat + 1.2), rnd, bright=0.35, damp=0.9975), 0.55)
    # sparse low koto answers on the strong beats
    for bar in range(8):
        root = ('D3', 'G3', 'D3', 'A2', 'G3', 'D3', 'Bb2', 'D3')[bar]
        tr.add(bar * 4 * beat, pluck(note(root), 2.4, rnd, bright=0.25, damp=0.998), 0.5)
        tr.add((bar * 4 + 2) * beat, pluck(note(root) * 1.5, 1.6, rnd, bright=0.25, damp=0.997), 0.28)
    tr.add(0, pad([note('D3'), note('A3'), note('D4')], 32 * beat), 0.12)
    # a soft wood block every other bar keeps the pulse without a drum kit
    for bar in range(0, 8, 2):
        tr.add((bar * 4 + 3) * beat, wood(760.0, 0.12), 0.12)
    return tr.normalise(0.32)


def bgm_lv100(rnd):
    """Festival loop: taiko, shamisen and flute in the yo scale, 8 bars at 120 bpm (16 s)."""
    beat = 0.5
    tr = Track(32 * beat, loop=True)
    # D yo scale: D E G A B
    for b in range(32):
        if b % 4 in (0, 2):
            tr.add(b * beat, taiko(0.45, 130, 58), 0.9 if b % 4 == 0 else 0.6)
        if b % 4 == 3:
            tr.add(b * beat + 0.25, taiko(0.25, 180, 90), 0.45)
        tr.add(b * beat + 0.25, noise_hit(rnd, 0.12, 40, 0.5), 0.12)  # chappa
        tr.add(b * beat, wood(900.0, 0.08), 0.15)
    sham = ['D4', 'A4', 'D5', 'A4', 'G4', 'D5', 'E5', 'D5', 'B4', 'A4', 'G4', 'A4', 'D4', 'E4', 'G4', 'A4']
    for k in range(64):
        nm = sham[k % 16]
        if k % 8 == 7:
            continue
        tr.add(k * beat / 2, pluck(note(nm), 0.35, rnd, bright=0.85, damp=0.985), 0.38)
    tune = [('A5', 0, 1), ('B5', 1, 1), ('D6', 2, 2), ('B5', 4, 1), ('A5', 5, 1), ('G5', 6, 2),
            ('E5', 8, 1), ('G5', 9, 1), ('A5', 10, 1.5), ('G5', 11.5, 0.5), ('E5', 12, 1), ('D5', 13, 3),
            ('A5', 16, 1), ('D6', 17, 1), ('E6', 18, 2), ('D6', 20, 1), ('B5', 21, 1), ('A5', 22, 2),
            ('G5', 24, 1), ('A5', 25, 1), ('B5', 26, 1), ('A5', 27, 1), ('E5', 28, 1), ('D5', 29, 3)]
    for nm, at, ln in tune:
        tr.add(at * beat, flute(note(nm), ln * beat * 0.95, rnd), 0.3)
    return tr.normalise(0.36)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--root', default=ROOT, help='project folder (default: this checkout)')
    a = ap.parse_args()
    rnd = random.Random(20240601)
    out_dir = os.path.join(a.root, 'assets', 'Sounds')
    sounds = dict(pickups())
    sounds['levelup'] = levelup(rnd)
    sounds['tap'] = tap()
    sounds['click'] = click(rnd)
    sounds['gacha'] = gacha(rnd)
    sounds['bgm_main'] = bgm_main(rnd)
    sounds['bgm_lv100'] = bgm_lv100(rnd)
    # The gacha's sounds draw on a source of their own, so the others stay as they were.
    grnd = random.Random(20240711)
    sounds['ticket'] = ticket(grnd)
    sounds['gacha_jingle'] = gacha_jingle(grnd)
    sounds['cymbals'] = cymbals(grnd)
    total = 0
    for name, tr in sounds.items():
        size = tr.write(os.path.join(out_dir, name + '.wav'))
        total += size
        print('%-12s %6.2f s %8d bytes' % (name, tr.n / float(RATE), size))
    print('total %d bytes in %s' % (total, out_dir))


if __name__ == '__main__':
    main()
