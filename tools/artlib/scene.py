"""The play-screen backdrop (720x1280) and the growing facility stages placed over it.

Screen bands (y from the top): 0-90 score bar, 90-250 tier panels, 250-760 shrine scene,
760-1080 open courtyard for orbs, 1080-1168 menu buttons, 1168-1280 ad banner. The box
x 250-470, y 470-760 stays free for the main character and the striking instrument.
"""
import json
import math
import os
import random
from .svg import (Svg, bbox, circle, ellipse, rect, path, polygon, polyline, line, g, place, star_points, f, mix, darker, lighter,
                  VERM, VERM_D, VERM_L, CREAM, CREAM_D, PAPER, WOOD, WOOD_D, WOOD_L, GREEN, GREEN_D, GREEN_L,
                  NIGHT, NIGHT_D, GOLD, GOLD_D, GOLD_L, STONE, STONE_D, STONE_L, INK)
from . import objects as o

W, H = 720, 1280
TORII_L, TORII_R = 196, 524   # pillar centres
TORII_FOOT = 600


def cedar(x, base, h, w, col):
    """A tall stylised cedar: stacked soft triangles."""
    out = [rect(x - w * 0.06, base - h * 0.25, w * 0.12, h * 0.25, fill=darker(col, 0.4))]
    for i in range(4):
        t = i / 4.0
        y0 = base - h * 0.18 - t * h * 0.62
        ww = w * (1 - t * 0.6)
        out.append(path('M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s Z' % (
            f(x - ww / 2), f(y0), f(x), f(y0 - h * 0.5 + t * h * 0.1), f(x), f(y0 - h * 0.36),
            f(x), f(y0 - h * 0.5 + t * h * 0.1), f(x + ww / 2), f(y0)), fill=col))
    return out


def backdrop(out):
    s = Svg(W, H)
    rnd = random.Random(7)
    sky = s.lg('sky', [(0, '#18204a'), (0.3, '#2c3170'), (0.55, '#6a4a8c'), (0.78, '#d0708a'), (1, '#f6b07a')], user=True,
               x1=0, y1=0, x2=0, y2=500)
    s.add(rect(0, 0, W, 520, fill=sky))
    # stars only where the sky is dark; the score bar strip stays calm
    for i in range(70):
        x, y = rnd.uniform(0, W), rnd.uniform(96, 330)
        r = rnd.choice((0.8, 1.0, 1.2, 1.6))
        s.add(circle(x, y, r, fill='#fff8e0', fill_opacity=round(rnd.uniform(0.35, 0.9), 2)))
    for x, y in ((120, 140), (610, 200), (430, 120), (300, 230)):
        s.add(path('M%s,%s l2,6 6,2 -6,2 -2,6 -2,-6 -6,-2 6,-2Z' % (f(x), f(y - 10)), fill='#fff3c0', fill_opacity=0.8))
    # moon, low on the left behind the trees
    moon = s.rg('moon', [(0, '#fff7d8'), (0.7, '#ffe9a8'), (1, '#f7d27a')])
    s.add(circle(104, 300, 70, fill=s.rg('moonglow', [(0.4, '#ffe9a8', 0.35), (1, '#ffe9a8', 0)])),
          circle(104, 300, 40, fill=moon), circle(92, 290, 7, fill='#f3d58a', fill_opacity=0.6),
          circle(116, 312, 5, fill='#f3d58a', fill_opacity=0.6))
    # distant hills
    s.add(path('M0,430 Q90,372 190,404 Q270,360 360,392 Q450,350 540,398 Q630,366 720,410 L720,520 L0,520Z', fill='#5a4a82'),
          path('M0,452 Q110,410 230,440 Q360,412 480,438 Q600,414 720,446 L720,520 L0,520Z', fill='#3e3a6a'))
    # cedar groves behind the shrine
    for x, h, w in ((-10, 230, 110), (60, 200, 96), (140, 250, 110), (590, 240, 112), (660, 205, 96), (725, 230, 110),
                    (250, 190, 90), (470, 196, 92)):
        s.add(cedar(x, 500, h, w, '#1d3d3a'))
    for x, h, w in ((30, 170, 90), (110, 150, 80), (620, 176, 92), (700, 150, 80)):
        s.add(cedar(x, 505, h, w, '#24504a'))
    # ground: warm gravel courtyard with a stone approach path
    ground = s.lg('ground', [(0, '#a79a8c'), (0.25, '#c8b8a0'), (0.7, '#d8c8ac'), (1, '#b9a78c')], user=True, x1=0, y1=470, x2=0, y2=1080)
    s.add(rect(0, 470, W, 620, fill=ground))
    # low vermilion fence
    for side in (0, 1):
        x0, x1 = (0, 196) if side == 0 else (524, 720)
        s.add(rect(x0, 474, x1 - x0, 6, fill=VERM_D), rect(x0, 460, x1 - x0, 6, fill=VERM))
        for x in range(int(x0) + 6, int(x1), 22):
            s.add(rect(x, 456, 6, 30, fill=VERM, stroke=VERM_D, stroke_width=1))
    # the approach path widening toward the player
    s.add(polygon([(318, 500), (402, 500), (566, 1080), (154, 1080)], fill='#ddd2bf'))
    s.add(polyline([(318, 500), (154, 1080)], fill='none', stroke='#b4a68f', stroke_width=3),
          polyline([(402, 500), (566, 1080)], fill='none', stroke='#b4a68f', stroke_width=3))
    y = 520.0
    step = 14.0
    while y < 1080:
        t = (y - 500) / 560.0
        xl, xr = 318 - 158 * t, 402 + 158 * t
        s.add(line(xl, y, xr, y, stroke='#c4b7a1', stroke_width=1.5 + t))
        step *= 1.12
        y += step
    # gravel speckles, sparse in the orb courtyard so orbs read well
    for i in range(260):
        x, y = rnd.uniform(0, W), rnd.uniform(490, 1080)
        t = (y - 470) / 600.0
        if 160 + 0 < x < 560 and y > 500 and abs(x - 360) < 42 + 200 * t:
            continue
        if 760 < y < 1080 and rnd.random() < 0.6:
            continue
        s.add(ellipse(x, y, 1.2 + 2 * t, 0.8 + 1.2 * t, fill=rnd.choice(('#9c8f7e', '#e8dcc6', '#b3a48e')), fill_opacity=0.7))
    # bottom strip for menus and the banner: dark wood, calm
    wood = s.lg('deck', [(0, '#6b4a32'), (1, '#3e2a1e')], user=True, x1=0, y1=1080, x2=0, y2=1280)
    s.add(rect(0, 1080, W, 200, fill=wood), rect(0, 1080, W, 6, fill='#8a6244'),
          rect(0, 1166, W, 3, fill='#2e1f16', fill_opacity=0.6))
    for y in (1100, 1134, 1200, 1240):
        s.add(line(0, y, W, y, stroke='#2e1f16', stroke_width=1.2, stroke_opacity=0.4))
    s.add(shrine_hall(s), torii(s))
    # warm dusk light pooled around the shrine
    s.add(ellipse(360, 520, 330, 120, fill=s.rg('pool', [(0, '#ffd79a', 0.28), (1, '#ffd79a', 0)])))
    out.save('bg_shrine', s)


def shrine_hall(s):
    roof = s.lg('hall_roof', [(0, '#4f7f67'), (1, '#24463a')])
    wall = s.lg('hall_wall', [(0, '#fff4dc'), (1, '#e6cfa4')])
    out = [rect(200, 470, 320, 22, fill=STONE, stroke=INK, stroke_width=2),
           rect(212, 462, 296, 10, fill=WOOD, stroke=INK, stroke_width=2),
           rect(222, 392, 276, 72, fill=wall, stroke=INK, stroke_width=2)]
    # latticed doors between vermilion pillars
    xs = [222, 284, 338, 382, 436, 498]
    for a, b in zip(xs, xs[1:]):
        for k in range(1, 4):
            yy = 392 + k * 18
            out.append(line(a, yy, b, yy, stroke=WOOD_L, stroke_width=1.6))
        for xx in range(a + 9, b, 10):
            out.append(line(xx, 398, xx, 462, stroke=WOOD_L, stroke_width=1.2))
    for x in xs:
        out.append(rect(x - 5, 392, 10, 72, fill=VERM, stroke=INK, stroke_width=1.6))
    out += [rect(214, 386, 292, 8, fill=VERM_D, stroke=INK, stroke_width=2),
            # steps up to the hall
            rect(316, 492, 88, 8, fill=STONE_L, stroke=INK, stroke_width=1.5),
            rect(308, 500, 104, 8, fill=STONE_L, stroke=INK, stroke_width=1.5),
            # roof with upturned eaves and a curved gable over the steps
            path('M180,392 Q230,384 262,334 L458,334 Q490,384 540,392 Q548,388 544,380 Q500,372 480,326 L240,326 Q220,372 176,380 Q172,388 180,392Z',
                 fill=roof, stroke=INK, stroke_width=2.5, stroke_linejoin='round'),
            path('M300,388 Q330,356 360,352 Q390,356 420,388 Q404,380 360,372 Q316,380 300,388Z', fill='#2e5646', stroke=INK, stroke_width=2),
            path('M196,386 Q360,376 524,386', fill='none', stroke=GOLD, stroke_width=2.5),
            rect(236, 318, 248, 10, 3, fill='#24463a', stroke=INK, stroke_width=2),
            ]
    for x in (262, 300, 340, 380, 420, 458):  # katsuogi logs on the ridge
        out.append(rect(x - 7, 310, 14, 9, 3, fill=GOLD_D, stroke=INK, stroke_width=1.5))
    for x, d in ((240, -1), (480, 1)):  # chigi crossed finials
        out.append(path('M%s,322 L%s,296 M%s,322 L%s,300' % (f(x), f(x + d * 14), f(x - d * 4), f(x - d * 16)),
                        stroke='#24463a', stroke_width=6, stroke_linecap='round'))
    # warm light from the doors
    out.append(rect(290, 400, 140, 60, fill='#ffd27a', fill_opacity=0.18))
    return out


def torii(s):
    red = s.lg('torii_v', [(0, '#f2603f'), (1, '#c23a24')], x2='100%', y2='0%')
    out = []
    for x in (TORII_L, TORII_R):
        out += [path('M%s,286 L%s,286 L%s,%s L%s,%s Z' % (f(x - 9), f(x + 9), f(x + 12), f(TORII_FOOT - 14), f(x - 12), f(TORII_FOOT - 14)),
                     fill=red, stroke=INK, stroke_width=2.5),
                rect(x - 15, TORII_FOOT - 16, 30, 16, 3, fill='#2b2424', stroke=INK, stroke_width=2),
                line(x - 3, 300, x - 5, TORII_FOOT - 20, stroke='#ffffff', stroke_opacity=0.2, stroke_width=4)]
        out.append(ellipse(x, TORII_FOOT, 26, 5, fill='#2a1a14', fill_opacity=0.25))
    out += [rect(156, 326, 408, 14, fill=red, stroke=INK, stroke_width=2.5),            # nuki
            rect(348, 284, 24, 44, fill=red, stroke=INK, stroke_width=2),              # gakuzuka
            rect(338, 290, 44, 30, 3, fill='#2b2424', stroke=GOLD, stroke_width=2.5),  # blank plaque
            polygon(star_points(360, 305, 8, 3.5, 4), fill=GOLD),
            rect(150, 272, 420, 14, fill=red, stroke=INK, stroke_width=2.5),           # shimaki
            path('M118,254 Q360,272 602,254 L596,270 Q360,284 124,270Z', fill='#2b2424', stroke=INK, stroke_width=2.5),  # kasagi
            path('M130,262 Q360,278 590,262', fill='none', stroke='#5a4848', stroke_width=2)]
    return out


# --- stages ------------------------------------------------------------------------------------
# Each stage returns fragments in canvas coordinates and a paint order z (its box is measured
# from the drawing): back row 1, garlands 2, middle row 3, approach lanterns 4, front row 5, sky 6.

# lantern garlands run from the torii's top beam out to the screen edges, high in the sky
GARLAND = {'L': (-12, 132, 262, 16), 'R': (588, 732, 262, 16)}


def lantern_on(side, x, s, col=VERM):
    x1, x2, y, sag = GARLAND[side]
    yy = o.rope_y(x1, x2, y, sag, x)
    return [place(o.lantern_glow(s, 30), x, yy + 5, 0.8), place(o.chochin(s, col), x, yy + 3, 0.72)]


def garland_rope(side):
    x1, x2, y, sag = GARLAND[side]
    d = 'M%s,%s Q%s,%s %s,%s' % (f(x1), f(y), f((x1 + x2) / 2), f(y + sag * 2), f(x2), f(y))
    out = [path(d, fill='none', stroke=INK, stroke_width=2.5)]
    for k in range(1, 8):  # little paper flags between the lanterns
        x = x1 + (x2 - x1) * k / 8.0
        yy = o.rope_y(x1, x2, y, sag, x)
        c = (VERM, GOLD, '#ffffff', GREEN_L)[k % 4]
        out.append(polygon([(x - 5, yy), (x + 5, yy), (x, yy + 9)], fill=c, stroke=INK, stroke_width=0.8))
    return out


def st_toro(i, s):
    # the first two stages hang the ropes, later ones fill in lanterns from the torii outward
    plan = {1: [('L', 104), ('L', 60)], 2: [('R', 616), ('R', 660)], 3: [('L', 16)], 4: [('R', 704)],
            5: [('L', 82), ('R', 638)], 6: [('L', 38), ('R', 682)]}
    cols = {5: GOLD, 6: '#ff8fb0'}
    out = []
    if i == 1:
        out += garland_rope('L')
    if i == 2:
        out += garland_rope('R')
    for side, x in plan[i]:
        out += lantern_on(side, x, s, cols.get(i, VERM))
    return out, 6


def st_saisenbox(i, s):
    if i == 1:
        return [place(o.saisen(s), 360, 466, 0.6)], 3
    if i == 2:
        return [place(o.saisen(s, big=True), 360, 467, 0.66)], 3
    return [place(o.suzu(s, 36), 360, 392, 0.72), place(o.coins(6, 40, 5), 360, 467, 0.7)], 3


def st_chozu(i, s):
    x, y = 90, 650
    if i == 1:
        return [place(o.chozu_basin(s), x, y, 0.95)], 3
    if i == 2:
        return [place(o.chozu_spout(s), x, y, 0.95)], 3
    if i == 3:
        return [place(o.bamboo_fence(), x, y - 40, 0.95), place(o.ladle_rack(s), 20, y + 2, 0.9)], 2
    return [place(o.hanachozu(s), x, y, 0.95)], 3


def st_omikuji(i, s):
    if i == 1:
        return [place(o.omikuji_box(s), 30, 758, 0.72)], 5
    if i == 2:
        return [place(o.omikuji_rack(s, 60, 1, 0.4, 3), 52, 712, 0.78)], 4
    if i == 3:
        return [place([o.slip(x, -45, a) for x, a in ((-22, 6), (-10, -8), (4, 5), (18, -6))], 52, 712, 0.78),
                place([o.slip(x, -71, a) for x, a in ((-14, 6), (12, -5))], 52, 712, 0.78)], 4
    return [place([o.ema_board(x, y) for x, y in ((-18, -10), (8, -13))], 52, 668, 0.8),
            place(o.ema_board(0, 0, GREEN_L), 70, 742, 0.9)], 5


def st_ishitoro(i, s):
    # pairs line the approach from the back: each stage adds one lantern, alternating sides
    k = (0.92, 0.92, 0.74, 0.74, 0.58, 0.58)[i - 1]
    y = (760, 760, 648, 648, 560, 560)[i - 1]
    x = 248 - 32 * k if i % 2 else 472 + 32 * k   # outside the character's box
    return [place(o.ishitoro(s), x, y, k)], 4


def st_komainu(i, s):
    if i == 1:
        return [place(o.pedestal(s, 40), 128, 758), place(o.komainu(s, -1), 130, 732)], 5
    if i == 2:
        return [place(o.komainu(s, -1, bib=True, ball=True), 130, 732)], 5
    if i == 3:
        return [place(o.komainu(s, -1, body_col='#e6d8c0'), 168, 740, 0.42)], 5
    if i == 4:
        return [place(o.sake_barrels(s), 160, 560, 0.72)], 1
    if i == 5:
        return [place(o.komainu(s, -1, body_col='#efe2cc', ball=True), 98, 740, 0.4)], 5
    return [circle(130, 690, 56, fill=s.rg('kglow', [(0, GOLD_L, 0.55), (1, GOLD_L, 0)])),
            polygon(star_points(176, 640, 7, 2.5, 4), fill='#fff3b0'), polygon(star_points(84, 660, 5, 2, 4), fill='#fff3b0'),
            path('M108,650 L114,638 L122,648 L130,634 L138,648 L146,638 L152,650 Z', fill=GOLD, stroke=GOLD_D, stroke_width=1.5)], 0


def st_komagitsune(i, s):
    if i == 1:
        return [place(o.pedestal(s, 40), 582, 758), place(o.fox(s, 1), 584, 732)], 5
    if i == 2:
        return [place(o.fox(s, 1, col='#fff3e0'), 650, 758, 0.5)], 5
    if i == 3:
        return [place(o.mini_torii(), 690, 718), place(o.mini_torii(), 640, 700, 0.8)], 1
    if i == 4:
        return [place(o.fox(s, 1, col='#f4e6c8', jewel=False), 700, 758, 0.46)], 5
    if i == 5:
        return [place(o.fox(s, 1, col='#fbf0da'), 548, 756, 0.42)], 5
    return [place(o.chochin(s, VERM, mon=False), 640, 664, 0.46), place(o.chochin(s, VERM, mon=False), 712, 652, 0.46),
            circle(584, 680, 56, fill=s.rg('fglow', [(0, '#ffb14a', 0.4), (1, '#ffb14a', 0)]))], 0


def st_dashi(i, s):
    x, y = 100, 552
    if i == 1:
        return [place(o.dashi_base(s), x, y, 0.85)], 1
    if i == 2:
        return [place(o.dashi_tower(s), x, y, 0.85)], 1
    return [place(o.dashi_decor(s), x, y, 0.85)], 1


def st_shimenawa(i, s):
    x1, x2, y, sag = TORII_L + 10, TORII_R - 10, 342, 7
    if i == 1:
        out = o.rope(x1, x2, y, sag, 12)
        for x in (262, 318, 402, 458):
            out.append(o.shide(x, o.rope_y(x1, x2, y, sag, x) + 4, 0.9))
        return out, 3
    out = o.rope(x1 + 6, x2 - 6, y + 2, sag + 2, 20)
    for x in (236, 290, 430, 484):
        out += o.tassel(x, o.rope_y(x1 + 6, x2 - 6, y + 2, sag + 2, x) + 8, 30)
    for x in (262, 318, 402, 458):
        out.append(o.shide(x, o.rope_y(x1, x2, y, sag, x) + 8, 1.0))
    return out, 3


def st_omikoshi(i, s):
    x, y = 628, 652
    if i == 1:
        return [place(o.omikoshi(s), x, y, 0.62)], 3
    if i == 2:
        return [place(o.lantern_glow(s, 36), x, y - 100, 1.5),
                place([path('M-80,-30 L-98,-30 M80,-30 L98,-30', stroke=WOOD_L, stroke_width=7, stroke_linecap='round'),
                       circle(-60, -16, 5, fill=GOLD, stroke=GOLD_D, stroke_width=1.5), circle(60, -16, 5, fill=GOLD, stroke=GOLD_D, stroke_width=1.5)], x, y, 0.62)], 2
    return [place(o.omikoshi(s, small=True), 552, y - 6, 0.44), place(o.omikoshi(s, small=True), 700, y - 10, 0.44)], 2


def st_obelisk(i, s):
    if i == 1:
        return [place(o.obelisk(s, 190), 580, 548)], 1
    if i == 2:
        return [place(o.obelisk(s, 150), 696, 540)], 1
    if i == 3:
        return [place(o.obelisk(s, 110), 640, 520)], 0
    return [place(o.rune_ring(s, 60, 14), 640, 470), circle(580, 362, 22, fill=s.rg('obglow', [(0, '#a8f0ff', 0.7), (1, '#a8f0ff', 0)])),
            circle(696, 394, 18, fill=s.rg('obglow', [(0, '#a8f0ff', 0.7), (1, '#a8f0ff', 0)]))], 1


def st_aksic(i, s):
    x, y = 640, 468
    if i == 1:
        return [place(o.aksic_book(s), x, y, 0.8)], 2
    if i == 2:
        return [place(o.aksic_orbits(s), x, y, 0.8)], 2
    return [place(o.aksic_pages(s), x, y, 0.8)], 2


# the offering box stands on the hall's veranda just above the character's box; its shadow may
# reach a few pixels into the box's top edge
CENTRE_OK = ('saisenbox',)

STAGES = [('toro', 6, st_toro), ('saisenbox', 3, st_saisenbox), ('chozu', 4, st_chozu), ('omikuji', 4, st_omikuji),
          ('ishitoro', 6, st_ishitoro), ('komainu', 6, st_komainu), ('dashi', 3, st_dashi),
          ('komagitsune', 6, st_komagitsune), ('shimenawa', 2, st_shimenawa), ('omikoshi', 3, st_omikoshi),
          ('obelisk', 4, st_obelisk), ('aksic', 3, st_aksic)]


def stages(out):
    layout = {}
    for name, n, fn in STAGES:
        for i in range(1, n + 1):
            s = Svg(1, 1)
            frags, z = fn(i, s)
            bx0, by0, bx1, by1 = bbox(frags)
            m = 2  # antialiasing margin
            x, y = max(0, int(math.floor(bx0)) - m), max(0, int(math.floor(by0)) - m)
            w, h = min(W, int(math.ceil(bx1)) + m) - x, int(math.ceil(by1)) + m - y
            reach = 12 if name in CENTRE_OK else 0
            if x < 470 and x + w > 250 and y < 760 and y + h > 470 + reach:
                raise SystemExit('%s_%d covers the character area: %s' % (name, i, (x, y, w, h)))
            s.w, s.h, s.vb = w, h, (x, y, w, h)
            s.add(frags)
            key = 'stage_%s_%d' % (name, i)
            out.save(key, s)
            layout[key] = {'x': x, 'y': y, 'w': w, 'h': h, 'z': z}
    # paint order: by z, then facility list order, then stage number
    p = os.path.join(out.dir, 'stage_layout.json')
    with open(p, 'w', encoding='utf-8', newline='\n') as fh:
        fh.write('{\n' + ',\n'.join('  "%s": %s' % (k, json.dumps(v)) for k, v in layout.items()) + '\n}\n')


def build(out):
    backdrop(out)
    stages(out)
