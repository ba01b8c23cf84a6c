"""Facility list pictures (160x160): each shrine object on a round cream medallion."""
from .svg import Svg, circle, ellipse, rect, path, g, place, star_points, polygon, f, CREAM, CREAM_D, GOLD, GOLD_D, INK, VERM, NIGHT
from . import objects as o


def medallion(s, tint='#fbefd6', night=False):
    bg = s.rg('med', [(0, '#fffaf0'), (0.75, tint), (1, CREAM_D)]) if not night else \
        s.rg('med_n', [(0, '#3c4a8a'), (0.75, '#232c5e'), (1, '#161c40')])
    return [circle(80, 80, 74, fill=bg, stroke=GOLD, stroke_width=4),
            circle(80, 80, 68, fill='none', stroke=GOLD_D, stroke_width=1.2, stroke_opacity=0.6),
            ellipse(80, 132, 52, 8, fill='#c9a777', fill_opacity=0.35 if not night else 0)]


def icon_toro(s):
    return [circle(80, 86, 52, fill=s.rg('tglow', [(0, '#ffd27a', 0.7), (1, '#ffb14a', 0)])),
            rect(22, 28, 116, 8, 3, fill=o.WOOD_D, stroke=INK, stroke_width=2),
            place(o.chochin(s), 50, 36, 0.9), place(o.chochin(s), 110, 36, 0.9),
            place(o.chochin(s), 80, 40, 1.6)]


def icon_saisenbox(s):
    return [place(o.coins(5, 28, 4), 80, 132), place(o.saisen(s, big=True), 80, 128, 0.95),
            place(o.coins(3, 12, 9), 80, 62, 0.9)]


def icon_chozu(s):
    return [place(o.chozu_basin(s) + o.chozu_spout(s), 72, 132, 1.0), place(o.hanachozu(s), 72, 132, 1.0)]


def icon_omikuji(s):
    return [place(o.omikuji_rack(s, 56, 2, 0.5), 104, 132, 0.95), place(o.omikuji_box(s), 52, 134, 1.0)]


def icon_ishitoro(s):
    return [place(o.ishitoro(s), 80, 136, 1.02)]


def icon_komainu(s):
    return [place(o.pedestal(s, 40), 80, 138, 1.0), place(o.komainu(s, -1, ball=True), 84, 114, 1.0)]


def icon_dashi(s):
    return [place(o.dashi_base(s) + o.dashi_tower(s) + o.dashi_decor(s), 80, 140, 0.5)]


def icon_komagitsune(s):
    return [place(o.pedestal(s, 38), 80, 140, 1.0), place(o.fox(s, -1), 76, 116, 0.95)]


def icon_shimenawa(s):
    out = [rect(20, 40, 8, 96, fill=VERM, stroke=INK, stroke_width=2), rect(132, 40, 8, 96, fill=VERM, stroke=INK, stroke_width=2)]
    out += o.rope(20, 140, 56, 14, 16)
    for x in (50, 80, 110):
        out.append(o.shide(x, o.rope_y(20, 140, 56, 14, x) + 6, 1.1))
    for x in (36, 124):
        out += o.tassel(x, o.rope_y(20, 140, 56, 14, x) + 6, 26)
    return out


def icon_omikoshi(s):
    return [place(o.omikoshi(s), 80, 136, 0.78)]


def icon_obelisk(s):
    return [circle(80, 80, 50, fill=s.rg('obg', [(0, '#a8f0ff', 0.5), (1, '#a8f0ff', 0)])),
            place(o.obelisk(s, 84), 48, 132), place(o.obelisk(s, 120), 86, 136), place(o.obelisk(s, 70), 118, 130)]


def icon_aksic(s):
    return [place(o.aksic_book(s) + o.aksic_orbits(s), 80, 124, 1.0)]


ICONS = [('toro', icon_toro), ('saisenbox', icon_saisenbox), ('chozu', icon_chozu), ('omikuji', icon_omikuji),
         ('ishitoro', icon_ishitoro), ('komainu', icon_komainu), ('dashi', icon_dashi),
         ('komagitsune', icon_komagitsune), ('shimenawa', icon_shimenawa), ('omikoshi', icon_omikoshi),
         ('obelisk', icon_obelisk), ('aksic', icon_aksic)]


def build(out):
    for name, fn in ICONS:
        s = Svg(160, 160)
        s.add(medallion(s, night=name in ('obelisk', 'aksic')), fn(s))
        out.save('fclt_' + name, s)
