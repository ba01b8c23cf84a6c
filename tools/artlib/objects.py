"""Shrine objects drawn in local coordinates: origin at the bottom centre (where the object
meets the ground), y up is negative, about 100 units tall at scale 1. The facility list
pictures and the growing play-screen stages both place these with place(x, y, scale)."""
import math
from .svg import (circle, ellipse, rect, path, polygon, polyline, line, g, place, star_points, f,
                  mix, darker, lighter,
                  VERM, VERM_D, VERM_L, CREAM, CREAM_D, PAPER, WOOD, WOOD_D, WOOD_L, GREEN, GREEN_D,
                  GREEN_L, NIGHT, NIGHT_D, GOLD, GOLD_D, GOLD_L, STONE, STONE_D, STONE_L, INK)

SW = 2.4  # outline width in local units


def ol(**kw):
    d = dict(stroke=INK, stroke_width=SW, stroke_linejoin='round')
    d.update(kw)
    return d


def shadow(w, op=0.22):
    return ellipse(0, 0, w, w * 0.22, fill='#2a1a14', fill_opacity=op)


# --- lanterns -------------------------------------------------------------------------------

def chochin(s, col=VERM, mon=True):
    """Paper lantern hanging from its hook at (0, 0); about 34 wide, 52 long."""
    lit = s.rg('chochin_' + col[1:], [(0, '#fff2b0'), (0.55, lighter(col, 0.25)), (1, col)], cx='45%', cy='45%', r='60%')
    body = 'M-11,-0 C-20,8 -20,32 -11,40 L11,40 C20,32 20,8 11,0Z'
    out = [line(0, -8, 0, 4, stroke=INK, stroke_width=2),
           rect(-8, 0, 16, 5, 1.5, fill='#2b2424'),
           path('M-10,4 C-19,10 -19,36 -10,42 L10,42 C19,36 19,10 10,4Z', fill=lit, **ol()),
           ]
    for yy in (11, 18, 25, 32):
        out.append(path('M-15.5,%s Q0,%s 15.5,%s' % (yy, yy + 2.5, yy), fill='none', stroke=darker(col, 0.35),
                        stroke_width=1.1, stroke_opacity=0.55))
    if mon:
        out.append(circle(0, 22, 6.5, fill=PAPER, fill_opacity=0.9))
        out.append(circle(0, 22, 3, fill=col))
    out += [rect(-8, 41, 16, 5, 1.5, fill='#2b2424'),
            path('M0,46 L0,52', stroke=GOLD_D, stroke_width=3, stroke_linecap='round'),
            ellipse(-6, 16, 2.5, 7, fill='#ffffff', fill_opacity=0.35)]
    return out


def lantern_glow(s, r=34):
    return circle(0, 24, r, fill=s.rg('lglow', [(0, '#ffd27a', 0.55), (1, '#ffb14a', 0)]))


def ishitoro(s, lit=True):
    """Stone lantern, 48 wide, 112 tall."""
    st = s.lg('stone_v', [(0, STONE_L), (1, STONE)], x2='100%', y2='0%')
    win = s.rg('fire', [(0, '#fff6c0'), (0.6, '#ffc24a'), (1, '#f08a2a')])
    out = [shadow(30),
           path('M-22,0 L22,0 L18,-10 L-18,-10Z', fill=st, **ol()),
           rect(-7, -44, 14, 34, fill=st, **ol()),
           path('M-18,-44 L18,-44 L14,-52 L-14,-52Z', fill=st, **ol()),
           rect(-12, -74, 24, 22, 2, fill=st, **ol()),
           rect(-7, -70, 14, 14, 1.5, fill=win if lit else '#5b544c', stroke=INK, stroke_width=1.5),
           path('M-28,-74 Q-18,-78 -12,-86 L12,-86 Q18,-78 28,-74 Q30,-78 27,-80 L14,-90 L-14,-90 L-27,-80 Q-30,-78 -28,-74Z',
                fill=STONE_L, **ol()),
           path('M-14,-90 L14,-90 L5,-97 L-5,-97Z', fill=STONE, **ol()),
           path('M0,-112 C6,-106 6,-100 0,-98 C-6,-100 -6,-106 0,-112Z', fill=STONE_L, **ol()),
           path('M-5,-40 L-5,-14', stroke='#ffffff', stroke_width=2, stroke_opacity=0.4, stroke_linecap='round'),
           ellipse(-10, -20, 5, 2, fill=GREEN_L, fill_opacity=0.7),
           ellipse(13, -4, 6, 2.2, fill=GREEN_L, fill_opacity=0.7)]
    if lit:
        out.insert(1, circle(0, -63, 30, fill=s.rg('sglow', [(0, '#ffd27a', 0.5), (1, '#ffb14a', 0)])))
    return out


# --- offering box ------------------------------------------------------------------------------

def saisen(s, big=False):
    """Offering box, 110 wide (130 when big), 70 tall."""
    w = 65 if big else 55
    h = 72 if big else 60
    wood = s.lg('wood_box', [(0, WOOD_L), (1, WOOD)])
    out = [shadow(w * 0.9),
           rect(-w, -h * 0.72, w * 2, h * 0.72, 4, fill=wood, **ol()),
           # slatted top where coins drop in
           path('M%s,%s L%s,%s L%s,%s L%s,%s Z' % (f(-w - 4), f(-h * 0.72), f(w + 4), f(-h * 0.72), f(w - 6), f(-h), f(-w + 6), f(-h)),
                fill=WOOD_D, **ol())]
    n = 7 if big else 6
    for i in range(n):
        x0 = -w + 6 + (2 * w - 12) * (i + 0.5) / n
        out.append(path('M%s,%s L%s,%s' % (f(x0 - 5), f(-h * 0.74), f(x0 + 1), f(-h * 0.98)), stroke=WOOD_L, stroke_width=4,
                        stroke_linecap='round'))
    out += [rect(-w + 6, -h * 0.62, w * 2 - 12, 5, fill=darker(WOOD, 0.2)),
            rect(-w + 6, -h * 0.2, w * 2 - 12, 4, fill=darker(WOOD, 0.2))]
    for sx in (-1, 1):  # gold corner fittings
        out.append(path('M%s,%s l%s,0 l0,12 Z' % (f(sx * (w - 1)), f(-h * 0.72 + 1), f(-sx * 14)), fill=GOLD, stroke=GOLD_D, stroke_width=1.5))
        out.append(path('M%s,-1 l%s,0 l0,-12 Z' % (f(sx * (w - 1)), f(-sx * 14)), fill=GOLD, stroke=GOLD_D, stroke_width=1.5))
    out += [circle(0, -h * 0.4, 11 if big else 9, fill=GOLD, stroke=GOLD_D, stroke_width=2),
            rect(-3, -h * 0.4 - 3, 6, 6, fill=WOOD_D),
            path('M%s,%s L%s,%s' % (f(-w + 4), f(-h * 0.7 + 3), f(w - 4), f(-h * 0.7 + 3)), stroke='#ffffff', stroke_opacity=0.25, stroke_width=2)]
    return out


def coins(n, spread=30, seed=1):
    import random
    rnd = random.Random(seed)
    out = []
    for i in range(n):
        x = rnd.uniform(-spread, spread)
        y = -rnd.uniform(0, 8)
        out.append(ellipse(x, y, 7, 4, fill=GOLD, stroke=GOLD_D, stroke_width=1.4))
        out.append(rect(x - 1.5, y - 1.2, 3, 2.4, fill=GOLD_D))
    return out


def suzu(s, rope=90):
    """Shrine bell hanging from (0, 0) with its striped rope below."""
    bell = s.rg('bell', [(0, GOLD_L), (0.6, GOLD), (1, GOLD_D)], cx='40%', cy='35%', r='70%')
    out = [line(0, 0, 0, 8, stroke=INK, stroke_width=2),
           circle(0, 20, 13, fill=bell, **ol()),
           path('M-12,22 L12,22', stroke=GOLD_D, stroke_width=2),
           ellipse(0, 27, 5, 2.5, fill=INK)]
    # red-white twisted rope
    out.append(path('M0,33 L0,%s' % f(33 + rope), stroke=VERM, stroke_width=8, stroke_linecap='round'))
    for yy in range(36, 33 + rope, 10):
        out.append(path('M-4,%s L4,%s' % (f(yy + 4), f(yy)), stroke=PAPER, stroke_width=3, stroke_linecap='round'))
    out.append(path('M-6,%s L0,%s L6,%s' % (f(33 + rope + 10), f(33 + rope), f(33 + rope + 10)), fill='none', stroke=VERM_D, stroke_width=3))
    return out


# --- purification basin ----------------------------------------------------------------------

def chozu_basin(s):
    stone = s.lg('stone_b', [(0, STONE_L), (1, STONE_D)])
    water = s.lg('water', [(0, '#9fe0f0'), (1, '#3d9cc4')])
    return [shadow(66),
            rect(-44, -18, 88, 18, 3, fill=STONE_D, **ol()),
            path('M-60,-18 L60,-18 L56,-50 L-56,-50Z', fill=stone, **ol()),
            path('M-56,-50 L56,-50 L48,-58 L-48,-58Z', fill=STONE_L, **ol()),
            path('M-46,-52 L46,-52 L42,-56 L-42,-56Z', fill=water),
            path('M-30,-54 Q-20,-56 -10,-54', stroke='#ffffff', stroke_width=1.5, fill='none', stroke_opacity=0.8),
            path('M-48,-36 L-20,-36', stroke='#ffffff', stroke_opacity=0.3, stroke_width=3, stroke_linecap='round'),
            ellipse(30, -22, 10, 3, fill=GREEN_L, fill_opacity=0.6)]


def chozu_spout(s):
    """Bamboo water pipe with falling water and two ladles on the rim."""
    bam = s.lg('bamboo', [(0, '#a9cf6a'), (1, '#5f8f3a')])
    out = [rect(46, -102, 9, 52, 2, fill=bam, **ol()),
           path('M50,-100 L10,-88 L10,-80 L50,-92Z', fill=bam, **ol()),
           line(46, -72, 55, -72, stroke=INK, stroke_width=1.5),
           path('M12,-82 Q8,-70 10,-56', stroke='#bfeaff', stroke_width=4, fill='none', stroke_linecap='round'),
           ellipse(10, -55, 6, 2, fill='#ffffff', fill_opacity=0.8)]
    for x, a in ((-30, -12), (-8, -8)):
        out.append(g([line(0, 0, 34, 0, stroke=WOOD_L, stroke_width=3.5, stroke_linecap='round'),
                      path('M-8,-8 L8,-8 L7,3 L-7,3Z', fill=WOOD_L, **ol(stroke_width=1.8))],
                     transform='translate(%s -60) rotate(%s)' % (f(x), f(a))))
    return out


def chozu_roof(s):
    """Four-post pavilion over the basin: 150 wide, 150 tall."""
    roof = s.lg('roof_c', [(0, '#4a7a5e'), (1, GREEN_D)])
    out = []
    for x in (-66, 66):
        out.append(rect(x - 5, -130, 10, 130, fill=VERM, **ol()))
        out.append(rect(x - 7, -8, 14, 8, fill='#2b2424'))
    out += [rect(-72, -128, 144, 9, fill=VERM_D, **ol()),
            path('M-86,-128 Q-60,-134 -40,-150 L40,-150 Q60,-134 86,-128 Q90,-132 88,-136 L50,-160 L-50,-160 L-88,-136 Q-90,-132 -86,-128Z',
                 fill=roof, **ol()),
            rect(-52, -166, 104, 8, 3, fill=GREEN_D, **ol()),
            path('M-70,-138 L70,-138', stroke='#ffffff', stroke_opacity=0.2, stroke_width=3)]
    return out


def hanachozu(s):
    """Floating flowers in the basin (festive late stage)."""
    out = []
    for x, c in ((-34, '#ff8fb0'), (-14, '#ffd35a'), (6, '#ff6f61'), (26, '#c89bff'), (40, '#ff8fb0')):
        for k in range(5):
            out.append(ellipse(x, -58, 4.5, 2.2, fill=c, stroke=darker(c, 0.3), stroke_width=0.8,
                               transform='rotate(%d %s -58)' % (k * 36, f(x))))
        out.append(circle(x, -58, 2, fill='#fff3a0'))
    return out


# --- fortune slips ------------------------------------------------------------------------------

def omikuji_box(s):
    wood = s.lg('wood_mk', [(0, '#c9513a'), (1, VERM_D)], x2='100%', y2='0%')
    return [shadow(34),
            rect(-30, -30, 60, 30, 3, fill=WOOD, **ol()),
            path('M-18,-30 L18,-30 L18,-78 L-18,-78Z', fill=wood, **ol()),
            path('M-18,-78 L18,-78 L10,-84 L-10,-84Z', fill=VERM_L, **ol()),
            rect(-10, -70, 20, 30, 2, fill=PAPER, **ol(stroke_width=1.5)),
            rect(-3, -66, 6, 22, 1, fill=VERM),
            line(2, -84, 8, -98, stroke=WOOD_L, stroke_width=4, stroke_linecap='round')]


def slip(x, y, rot=0):
    return g([rect(-3, 0, 6, 16, 1, fill=PAPER, stroke='#b9a98a', stroke_width=1),
              rect(-4.5, -2, 9, 4, 1.5, fill='#ffffff', stroke='#b9a98a', stroke_width=1)],
             transform='translate(%s %s) rotate(%s)' % (f(x), f(y), f(rot)))


def omikuji_rack(s, w=70, rows=2, filled=0.5, seed=3):
    import random
    rnd = random.Random(seed)
    out = [shadow(w * 0.6, 0.15)]
    for x in (-w / 2, w / 2):
        out.append(rect(x - 4, -84, 8, 84, fill=WOOD, **ol()))
    out.append(rect(-w / 2 - 10, -92, w + 20, 9, 2, fill=WOOD_D, **ol()))
    for r in range(rows):
        y = -70 + r * 26
        out.append(line(-w / 2, y, w / 2, y, stroke=INK, stroke_width=1.6))
        k = int(filled * 10)
        for i in range(k):
            x = -w / 2 + 6 + (w - 12) * (i + 0.5) / max(k, 1) + rnd.uniform(-2, 2)
            out.append(slip(x, y - 1, rnd.uniform(-10, 10)))
    return out


def ema_board(x, y, col=VERM):
    return g([path('M-12,-8 L0,-14 L12,-8 L12,8 L-12,8Z', fill='#e9c58c', **ol(stroke_width=1.5)),
              path('M-12,-8 L0,-14 L12,-8', fill='none', stroke=col, stroke_width=2.5),
              circle(0, 1, 3.5, fill=col)], transform='translate(%s %s)' % (f(x), f(y)))


# --- guardians -----------------------------------------------------------------------------------

def pedestal(s, w=44, h=26):
    st = s.lg('ped', [(0, STONE_L), (1, STONE_D)])
    return [shadow(w + 6),
            rect(-w, -h * 0.45, w * 2, h * 0.45, 2, fill=STONE_D, **ol()),
            rect(-w + 6, -h, w * 2 - 12, h * 0.6, 2, fill=st, **ol())]


def komainu(s, flip=1, body_col=None, bib=True, ball=False):
    """Sitting lion-dog, about 70 wide and 90 tall, facing -x for flip=1 (the left-hand guardian
    faces the path, to the right: use flip=-1)."""
    c = body_col or '#d8cbb4'
    cd = darker(c, 0.28)
    mane = mix(c, '#6b4e32', 0.35)
    out = [
        # tail: flame-like curls
        path('M18,-30 C34,-36 40,-58 28,-72 C36,-56 22,-50 22,-44 C30,-50 34,-40 18,-30Z', fill=mane, **ol()),
        # body
        path('M-20,0 C-26,-18 -20,-46 0,-52 C16,-54 26,-34 24,-10 L24,0Z', fill=c, **ol()),
        # front legs
        path('M-22,0 L-22,-26 C-22,-32 -10,-32 -10,-26 L-10,0Z', fill=c, **ol()),
        path('M-8,0 L-8,-22 C-8,-28 2,-28 2,-22 L2,0Z', fill=c, **ol()),
        # mane behind head
    ]
    for a in range(0, 360, 40):
        x = -8 + 25 * math.cos(math.radians(a))
        y = -66 + 23 * math.sin(math.radians(a))
        out.append(circle(x, y, 9.5, fill=mane, **ol(stroke_width=1.8)))
    out += [
        circle(-8, -66, 22, fill=c, **ol()),
        # face: big round eyes, brows and an open mouth
        circle(-17, -70, 5.5, fill='#ffffff', **ol(stroke_width=1.5)), circle(-18, -70, 2.8, fill=INK),
        circle(1, -70, 5.5, fill='#ffffff', **ol(stroke_width=1.5)), circle(0, -70, 2.8, fill=INK),
        path('M-24,-79 Q-18,-84 -12,-79 M-4,-79 Q2,-84 8,-79', fill='none', stroke=cd, stroke_width=2.5, stroke_linecap='round'),
        ellipse(-8, -60, 6, 4, fill=cd),
        path('M-18,-54 Q-8,-44 2,-54 Z', fill='#b8453a', **ol(stroke_width=1.5)),
        circle(-22, -58, 3, fill='#f3a0a0', fill_opacity=0.6), circle(6, -58, 3, fill='#f3a0a0', fill_opacity=0.6),
        path('M-2,-6 L-2,-2 M-16,-6 L-16,-2', stroke=cd, stroke_width=1.5),
    ]
    if bib:
        out.append(path('M-26,-44 Q-8,-36 10,-44 L4,-28 Q-8,-22 -20,-28Z', fill=VERM, **ol(stroke_width=1.8)))
    if ball:
        tm = s.rg('temari', [(0, '#fff0f0'), (1, '#e86a8a')], cx='40%', cy='35%', r='70%')
        out += [circle(-30, -8, 9, fill=tm, **ol(stroke_width=1.6)),
                path('M-38,-10 Q-30,-4 -22,-10 M-33,-16 Q-28,-8 -33,0', fill='none', stroke=GOLD_D, stroke_width=1.4)]
    return g(out, transform='scale(%s 1)' % f(flip)) if flip != 1 else g(out)


def fox(s, flip=1, col='#fbf6ec', bib=True, jewel=True):
    """Sitting guardian fox, about 60 wide, 100 tall; faces -x for flip=1."""
    cd = darker(col, 0.2)
    out = [
        path('M14,-8 C40,-14 44,-52 30,-78 C28,-60 22,-44 12,-34Z', fill=col, **ol()),
        path('M30,-78 C34,-70 34,-62 31,-56 C28,-64 27,-72 30,-78Z', fill='#f0c070'),
        path('M-16,0 C-20,-20 -16,-48 -2,-56 C12,-58 20,-36 18,-10 L18,0Z', fill=col, **ol()),
        path('M-18,0 L-18,-24 C-18,-30 -8,-30 -8,-24 L-8,0Z', fill=col, **ol()),
        path('M-6,0 L-6,-20 C-6,-26 3,-26 3,-20 L3,0Z', fill=col, **ol()),
        # head: ears and a long muzzle
        path('M-20,-72 L-16,-98 L-4,-80Z', fill=col, **ol()),
        path('M2,-80 L10,-100 L14,-76Z', fill=col, **ol()),
        path('M-16,-94 L-14,-82 L-8,-81Z M8,-95 L7,-82 L12,-79Z', fill=VERM_L),
        path('M-22,-66 C-24,-80 -10,-84 2,-82 C14,-80 16,-68 8,-60 C2,-56 -6,-58 -12,-56 L-30,-56 C-34,-56 -34,-62 -30,-62Z', fill=col, **ol()),
        circle(-32, -60, 2.8, fill=INK),
        path('M-18,-70 Q-13,-73 -8,-70', fill='none', stroke=INK, stroke_width=2.2, stroke_linecap='round'),
        path('M-6,-72 Q0,-76 6,-72', fill='none', stroke=VERM, stroke_width=2, stroke_linecap='round'),
        path('M-2,-20 L-2,-4', stroke=cd, stroke_width=1.2),
    ]
    if bib:
        out.append(path('M-20,-50 Q-2,-42 14,-50 L8,-32 Q-4,-26 -15,-32Z', fill=VERM, **ol(stroke_width=1.8)))
        out.append(path('M-14,-40 Q-3,-36 8,-40', fill='none', stroke=GOLD, stroke_width=1.5))
    if jewel:
        jw = s.rg('jewel', [(0, '#ffffff'), (0.5, GOLD_L), (1, GOLD_D)], cx='40%', cy='35%', r='70%')
        out.append(path('M-38,-58 C-36,-68 -26,-68 -28,-58 C-30,-52 -36,-52 -38,-58Z', fill=jw, **ol(stroke_width=1.5)))
    return g(out, transform='scale(%s 1)' % f(flip)) if flip != 1 else g(out)


def mini_torii(w=40, h=46):
    return [rect(-w / 2 + 4, -h, 6, h, fill=VERM, **ol(stroke_width=1.6)),
            rect(w / 2 - 10, -h, 6, h, fill=VERM, **ol(stroke_width=1.6)),
            rect(-w / 2 + 1, -h + 10, w - 2, 5, fill=VERM, **ol(stroke_width=1.4)),
            path('M%s,%s Q0,%s %s,%s L%s,%s Q0,%s %s,%s Z' % (f(-w / 2 - 4), f(-h - 2), f(-h + 2), f(w / 2 + 4), f(-h - 2),
                                                          f(w / 2 + 2), f(-h + 4), f(-h + 7), f(-w / 2 - 2), f(-h + 4)),
                 fill='#2b2424')]


# --- festival float ------------------------------------------------------------------------------

def dashi_base(s):
    wood = s.lg('dashi_w', [(0, WOOD_L), (1, WOOD_D)])
    out = [shadow(70),
           rect(-62, -44, 124, 22, 3, fill=wood, **ol()),
           rect(-54, -76, 108, 32, 2, fill=VERM, **ol()),
           path('M-54,-76 Q-40,-62 -27,-76 Q-13,-62 0,-76 Q13,-62 27,-76 Q40,-62 54,-76', fill=GOLD, stroke=GOLD_D, stroke_width=1.5),
           rect(-66, -82, 132, 8, 2, fill=WOOD_D, **ol())]
    for x in (-40, 40):
        out += [circle(x, -16, 16, fill=WOOD, **ol()), circle(x, -16, 6, fill=GOLD, stroke=GOLD_D, stroke_width=1.5)]
        for a in range(0, 180, 45):
            out.append(line(x - 13 * math.cos(math.radians(a)), -16 - 13 * math.sin(math.radians(a)),
                            x + 13 * math.cos(math.radians(a)), -16 + 13 * math.sin(math.radians(a)),
                            stroke=WOOD_D, stroke_width=2))
    return out


def dashi_tower(s):
    roof = s.lg('dashi_r', [(0, '#3b3b4a'), (1, '#1f1f2a')])
    out = []
    for x in (-44, 44):
        out.append(rect(x - 4, -150, 8, 70, fill=VERM_D, **ol()))
    out += [path('M-44,-140 L44,-140 L44,-90 Q0,-100 -44,-90Z', fill='#7a3fa0', **ol()),  # curtain
            path('M-44,-140 Q-22,-128 0,-140 Q22,-128 44,-140', fill='none', stroke=GOLD, stroke_width=3),
            circle(0, -118, 9, fill=GOLD, stroke=GOLD_D, stroke_width=1.5),
            path('M-74,-148 Q-50,-152 -34,-172 L34,-172 Q50,-152 74,-148 Q78,-154 74,-158 L40,-182 L-40,-182 L-74,-158 Q-78,-154 -74,-148Z',
                 fill=roof, **ol()),
            path('M-70,-150 Q0,-140 70,-150', fill='none', stroke=GOLD, stroke_width=2.5),
            rect(-30, -190, 60, 9, 3, fill='#1f1f2a', **ol())]
    return out


def dashi_decor(s):
    out = [line(0, -190, 0, -224, stroke=WOOD_D, stroke_width=4),
           path('M0,-238 L7,-222 L0,-214 L-7,-222Z', fill=GOLD, **ol(stroke_width=1.8))]
    # streamers and lanterns along the roof eaves
    for x, c in ((-66, '#4aa3df'), (66, '#f2c14e')):
        out.append(path('M%s,-152 Q%s,-120 %s,-96' % (f(x), f(x * 1.08), f(x * 0.98)), fill='none', stroke=c, stroke_width=5, stroke_linecap='round'))
    for x in (-52, -18, 18, 52):
        out.append(place(chochin(s, VERM, mon=False), x, -146, 0.42))
    out.append(path('M0,-212 C-20,-226 -40,-214 -56,-224 M0,-212 C20,-226 40,-214 56,-224', fill='none', stroke=VERM, stroke_width=3, stroke_linecap='round'))
    return out


# --- sacred rope -----------------------------------------------------------------------------------

def shide(x, y, s=1.0):
    """Zig-zag paper streamer hanging from (x, y)."""
    d = 'M0,0 L8,0 L8,10 L14,10 L14,22 L20,22 L20,36 L12,36 L12,24 L6,24 L6,12 L0,12Z'
    return path(d, fill='#ffffff', stroke='#9a8f80', stroke_width=1.1, stroke_linejoin='round',
                transform='translate(%s %s) scale(%.3g)' % (f(x - 6 * s), f(y), s))


def rope(x1, x2, y, sag, thick, seed_twists=True):
    """Twisted straw rope hanging between x1 and x2 at height y."""
    d = 'M%s,%s Q%s,%s %s,%s' % (f(x1), f(y), f((x1 + x2) / 2), f(y + sag * 2), f(x2), f(y))
    out = [path(d, fill='none', stroke='#6b5426', stroke_width=thick + 4, stroke_linecap='round'),
           path(d, fill='none', stroke='#d9b45e', stroke_width=thick, stroke_linecap='round'),
           path(d, fill='none', stroke='#f4dc96', stroke_width=thick * 0.3, stroke_linecap='round', stroke_opacity=0.6)]
    if seed_twists:
        n = int(abs(x2 - x1) / (thick * 0.9))
        for i in range(1, n):
            t = i / n
            px = (1 - t) ** 2 * x1 + 2 * (1 - t) * t * (x1 + x2) / 2 + t * t * x2
            py = (1 - t) ** 2 * y + 2 * (1 - t) * t * (y + sag * 2) + t * t * y
            out.append(line(px - thick * 0.25, py - thick * 0.45, px + thick * 0.25, py + thick * 0.45, stroke='#8a6a2c', stroke_width=1.6))
    return out


def rope_y(x1, x2, y, sag, x):
    t = (x - x1) / (x2 - x1)
    return (1 - t) ** 2 * y + 2 * (1 - t) * t * (y + sag * 2) + t * t * y


def tassel(x, y, h=30):
    return [path('M%s,%s L%s,%s L%s,%s L%s,%s Z' % (f(x - 4), f(y), f(x + 4), f(y), f(x + 7), f(y + h), f(x - 7), f(y + h)),
                 fill='#d9b45e', stroke='#6b5426', stroke_width=1.4),
            line(x - 5, y + 6, x + 5, y + 6, stroke='#6b5426', stroke_width=2)]


# --- portable shrine -----------------------------------------------------------------------------

def omikoshi(s, small=False):
    k = 0.72 if small else 1.0
    gold = s.lg('gold_v', [(0, GOLD_L), (0.5, GOLD), (1, GOLD_D)])
    lac = s.lg('lacquer', [(0, '#3a2a2a'), (1, '#1a1212')], x2='100%', y2='0%')
    out = [shadow(70),
           # carrying poles
           rect(-88, -34, 176, 9, 4, fill=WOOD_L, **ol()),
           rect(-46, -30, 92, 12, 2, fill=lac, **ol()),
           rect(-40, -82, 80, 52, 3, fill=lac, **ol()),
           rect(-28, -76, 56, 40, 2, fill=mix(VERM, '#000000', 0.1), **ol(stroke_width=1.6)),
           path('M-28,-56 L28,-56 M0,-76 L0,-36', stroke=GOLD, stroke_width=2),
           circle(0, -56, 7, fill=gold, stroke=GOLD_D, stroke_width=1.5),
           rect(-48, -88, 96, 8, 2, fill=gold, **ol()),
           path('M-66,-88 Q-40,-96 -22,-118 L22,-118 Q40,-96 66,-88 Q70,-94 66,-98 L28,-124 L-28,-124 L-66,-98 Q-70,-94 -66,-88Z',
                fill=gold, **ol()),
           path('M-60,-94 Q0,-84 60,-94', fill='none', stroke=GOLD_D, stroke_width=1.5),
           rect(-10, -132, 20, 9, 3, fill=gold, **ol()),
           # phoenix finial
           path('M0,-132 C-4,-140 -2,-150 6,-154 C4,-148 10,-146 16,-150 C12,-142 6,-138 0,-132Z', fill=gold, **ol(stroke_width=1.8)),
           path('M-6,-80 L-6,-40 M6,-80 L6,-40', stroke='#ffffff', stroke_opacity=0.0)]
    for x in (-40, 40):  # purple tassel cords
        out.append(path('M%s,-86 Q%s,-60 %s,-44' % (f(x), f(x * 1.2), f(x * 1.1)), fill='none', stroke='#8c4fc0', stroke_width=3))
        out.append(circle(x * 1.1, -42, 4, fill='#8c4fc0', **ol(stroke_width=1.2)))
    return g(out, transform='scale(%.3g)' % k) if small else g(out)


# --- obelisk ------------------------------------------------------------------------------------------

def obelisk(s, h=200, glow=True):
    w = h * 0.12
    face_l = s.lg('ob_l', [(0, '#8d8aa6'), (1, '#5d5a78')])
    face_r = s.lg('ob_r', [(0, '#5a5672'), (1, '#3a3852')])
    out = [shadow(w * 2.2),
           rect(-w * 1.6, -12, w * 3.2, 12, 2, fill=STONE_D, **ol()),
           path('M%s,-12 L%s,%s L0,%s L0,-12Z' % (f(-w), f(-w * 0.6), f(-h * 0.86), f(-h * 0.86)), fill=face_l, **ol()),
           path('M0,-12 L0,%s L%s,%s L%s,-12Z' % (f(-h * 0.86), f(w * 0.6), f(-h * 0.86), f(w)), fill=face_r, **ol()),
           path('M%s,%s L0,%s L0,%s Z' % (f(-w * 0.6), f(-h * 0.86), f(-h), f(-h * 0.86)), fill=GOLD_L, **ol()),
           path('M0,%s L0,%s L%s,%s Z' % (f(-h), f(-h * 0.86), f(w * 0.6), f(-h * 0.86)), fill=GOLD, **ol())]
    if glow:
        # abstract glyphs: dots, bars and chevrons glowing on the lit face
        y = -h * 0.78
        i = 0
        while y < -30:
            x = -w * 0.45
            if i % 3 == 0:
                out.append(circle(x, y, w * 0.14, fill='#a8f0ff'))
            elif i % 3 == 1:
                out.append(line(x - w * 0.2, y, x + w * 0.2, y, stroke='#a8f0ff', stroke_width=w * 0.1, stroke_linecap='round'))
            else:
                out.append(polyline([(x - w * 0.18, y - w * 0.12), (x, y + w * 0.08), (x + w * 0.18, y - w * 0.12)], fill='none',
                                    stroke='#a8f0ff', stroke_width=w * 0.09, stroke_linecap='round'))
            y += h * 0.1
            i += 1
    return out


def rune_ring(s, rx, ry):
    return [ellipse(0, 0, rx, ry, fill='none', stroke='#a8f0ff', stroke_width=3, stroke_opacity=0.8),
            ellipse(0, 0, rx * 0.8, ry * 0.8, fill='none', stroke='#d8c8ff', stroke_width=1.5, stroke_dasharray='6 5', stroke_opacity=0.8)] + \
        [circle(rx * math.cos(math.radians(a)), ry * math.sin(math.radians(a)), 3, fill='#ffffff') for a in range(0, 360, 60)]


# --- akashic records -----------------------------------------------------------------------------------

def aksic_book(s):
    page = s.lg('page', [(0, '#2a3a80'), (1, '#151c48')])
    halo = s.rg('halo', [(0, '#fff3b0', 0.9), (0.35, '#c8a8ff', 0.45), (1, '#7a5cff', 0)])
    out = [circle(0, -40, 62, fill=halo),
           path('M0,-14 L-52,-24 L-56,-64 L0,-54Z', fill=GOLD_D, **ol()),
           path('M0,-14 L52,-24 L56,-64 L0,-54Z', fill=GOLD_D, **ol()),
           path('M0,-18 C-16,-24 -34,-22 -48,-28 L-50,-66 C-34,-60 -16,-62 0,-56Z', fill=page, **ol(stroke_width=1.8)),
           path('M0,-18 C16,-24 34,-22 48,-28 L50,-66 C34,-60 16,-62 0,-56Z', fill=page, **ol(stroke_width=1.8)),
           line(0, -56, 0, -18, stroke=GOLD, stroke_width=2)]
    for x, y, r in ((-36, -52, 1.6), (-24, -40, 2.2), (-14, -50, 1.3), (-40, -34, 1.2), (18, -48, 2.0), (34, -38, 1.5),
                    (28, -56, 1.2), (12, -32, 1.3)):
        out.append(circle(x, y, r, fill='#ffffff'))
    out += [polygon(star_points(-26, -42, 4.5, 1.8, 4), fill='#fff3b0'), polygon(star_points(26, -46, 4.5, 1.8, 4), fill='#fff3b0'),
            path('M-32,-30 Q-24,-36 -16,-30 M16,-30 Q24,-36 32,-30', fill='none', stroke='#8fd8ff', stroke_width=1.2, stroke_opacity=0.8)]
    return out


def aksic_orbits(s):
    return [g(rune_ring(s, 64, 16), transform='translate(0 -40) rotate(-14)'),
            polygon(star_points(-60, -74, 7, 2.5, 4), fill='#fff3b0'),
            polygon(star_points(62, -12, 6, 2.2, 4), fill='#ffffff'),
            circle(48, -86, 2.5, fill='#ffffff'), circle(-52, -8, 2, fill='#ffffff')]


def aksic_pages(s):
    out = []
    for x, y, a in ((-70, -60, -20), (70, -64, 18), (-56, -100, -8), (58, -104, 12)):
        out.append(g([rect(-8, -10, 16, 20, 2, fill=PAPER, stroke=GOLD_D, stroke_width=1.3),
                      line(-4, -4, 4, -4, stroke='#8f7bd8', stroke_width=1.2), line(-4, 0, 4, 0, stroke='#8f7bd8', stroke_width=1.2),
                      line(-4, 4, 2, 4, stroke='#8f7bd8', stroke_width=1.2)],
                     transform='translate(%s %s) rotate(%s)' % (f(x), f(y), f(a))))
    out.append(circle(0, -40, 80, fill='none', stroke='#fff3b0', stroke_width=1.5, stroke_dasharray='3 7', stroke_opacity=0.7))
    return out


def ladle_rack(s):
    """Bamboo rack with wooden ladles resting on it."""
    out = [rect(-22, -36, 5, 36, fill=WOOD, **ol(stroke_width=1.6)), rect(17, -36, 5, 36, fill=WOOD, **ol(stroke_width=1.6)),
           rect(-26, -38, 52, 5, 2, fill='#8fbf5a', **ol(stroke_width=1.6))]
    for x in (-12, 0, 12):
        out += [line(x, -36, x + 4, -6, stroke=WOOD_L, stroke_width=2.5, stroke_linecap='round'),
                path('M%s,-8 L%s,-8 L%s,0 L%s,0Z' % (f(x - 2), f(x + 10), f(x + 9), f(x - 1)), fill=WOOD_L, **ol(stroke_width=1.2))]
    return out


def sake_barrels(s):
    """Stacked offering barrels (komodaru) wrapped in straw with red bands."""
    out = []
    for x, y in ((-16, 0), (16, 0), (0, -26)):
        out += [rect(x - 15, y - 26, 30, 26, 5, fill='#f3e6c4', **ol(stroke_width=1.8)),
                rect(x - 15, y - 21, 30, 4, fill=VERM), rect(x - 15, y - 9, 30, 4, fill=VERM),
                circle(x, y - 13, 5, fill=NIGHT, stroke=GOLD, stroke_width=1.2)]
    return [shadow(34)] + out


def bamboo_fence(w=150, h=34):
    """Low bamboo lattice fence standing behind the basin."""
    out = []
    for i in range(6):
        x = -w / 2 + w * i / 5.0
        out.append(rect(x - 3, -h, 6, h, 2, fill='#a9c46a', **ol(stroke_width=1.4)))
    for y in (-h + 8, -h / 2 + 4):
        out.append(rect(-w / 2 - 4, y - 2.5, w + 8, 5, 2, fill='#8fae52', **ol(stroke_width=1.4)))
    return out
