"""The gacha: the dialog's lottery machine and ticket, and the pictures of the draw presentation
(night backdrop with rays, burst, capsule ring and halo, the GET ribbon, plates and badges)."""
import math
import random
from .svg import (Svg, circle, ellipse, rect, path, polygon, line, g, star_points, f, darker, lighter,
                  VERM, VERM_D, VERM_L, CREAM, CREAM_D, WOOD_D, NIGHT, NIGHT_D, GOLD, GOLD_D, GOLD_L, INK)
from .orbs import twinkle

PLUM = '#3a1a5c'
PLUM_D = '#1c0c33'
SKY = '#7fd0ff'
CAPSULE_COLS = [('#e0482f', '#f6a08a'), ('#2f8fd6', '#9fd4f6'), ('#3aa860', '#a8e2b6'), ('#e8b820', '#f8e29a'),
                ('#a050c8', '#dcb2ee'), ('#f07aa0', '#fbc6d6')]


def ticket_shape(x, y, w, h, notch):
    """A ticket: a rectangle with a round notch in the middle of each short side."""
    r = notch
    cy = y + h / 2.0
    return ('M%s,%s L%s,%s L%s,%s A%s,%s 0 0 0 %s,%s L%s,%s L%s,%s L%s,%s A%s,%s 0 0 0 %s,%s Z' % (
        f(x), f(y), f(x + w), f(y), f(x + w), f(cy - r), f(r), f(r), f(x + w), f(cy + r),
        f(x + w), f(y + h), f(x), f(y + h), f(x), f(cy + r), f(r), f(r), f(x), f(cy - r)))


def ticket(out):
    s = Svg(96, 64)
    s.add(path(ticket_shape(6, 10, 86, 50, 8), fill=darker(VERM, 0.4)),
          path(ticket_shape(4, 6, 86, 50, 8), fill=s.lg('tk', [(0, VERM_L), (1, VERM)]), stroke=VERM_D, stroke_width=2.5),
          line(64, 12, 64, 50, stroke=GOLD_L, stroke_width=2, stroke_dasharray='4 3'),
          polygon(star_points(34, 31, 13, 5.5), fill=GOLD, stroke=GOLD_D, stroke_width=1.8, stroke_linejoin='round'),
          rect(70, 22, 12, 18, 3, fill=GOLD_L, fill_opacity=0.8))
    out.save('icon_ticket', s)


def capsule_ball(cx, cy, r, top, bottom, k=1.0):
    """A closed two-colour capsule with a shine."""
    return [circle(cx, cy + 2 * k, r, fill='#000000', fill_opacity=0.18),
            path('M%s,%s A%s,%s 0 0 1 %s,%s Z' % (f(cx - r), f(cy), f(r), f(r), f(cx + r), f(cy)), fill=top, stroke=INK, stroke_width=1.5 * k),
            path('M%s,%s A%s,%s 0 0 0 %s,%s Z' % (f(cx - r), f(cy), f(r), f(r), f(cx + r), f(cy)), fill=bottom, stroke=INK, stroke_width=1.5 * k),
            line(cx - r, cy, cx + r, cy, stroke=INK, stroke_width=1.5 * k),
            ellipse(cx - r * 0.35, cy - r * 0.45, r * 0.32, r * 0.18, fill='#ffffff', fill_opacity=0.55)]


def machine(out):
    """The shrine's lottery machine: a glass dome of capsules on a lacquered stand with a gold crank."""
    s = Svg(300, 286)
    cx = 150
    s.add(ellipse(cx, 276, 118, 9, fill='#2a1a14', fill_opacity=0.28))
    # stand
    s.add(path('M52,176 L248,176 L262,262 Q262,272 252,272 L48,272 Q38,272 38,262Z',
               fill=s.lg('mst', [(0, VERM_L), (0.5, VERM), (1, VERM_D)]), stroke=INK, stroke_width=3, stroke_linejoin='round'),
          rect(44, 168, 212, 16, 6, fill=GOLD, stroke=GOLD_D, stroke_width=2),
          rect(44, 250, 212, 10, 4, fill=GOLD_D, fill_opacity=0.8))
    # capsule chute with a capsule waiting in it
    s.add(rect(118, 206, 64, 42, 10, fill=NIGHT_D, stroke=GOLD, stroke_width=3),
          capsule_ball(150, 230, 13, '#e8b820', CREAM))
    # crank
    s.add(circle(214, 216, 20, fill=s.rg('crk', [(0, GOLD_L), (0.7, GOLD), (1, GOLD_D)], cx='40%', cy='35%', r='70%'),
                 stroke=INK, stroke_width=2.5),
          rect(209, 196, 10, 40, 4, fill=lighter(GOLD, 0.3), stroke=INK, stroke_width=2),
          circle(214, 216, 5, fill=VERM_D))
    # dome with capsules
    s.add(circle(cx, 100, 86, fill=s.rg('dome', [(0, '#eaf6ff', 0.95), (0.75, '#bcdcf0', 0.85), (1, '#86b4d4', 0.9)],
                                        cx='40%', cy='35%', r='70%'), stroke=INK, stroke_width=3))
    rnd = random.Random(11)
    spots = [(110, 140), (138, 150), (166, 148), (194, 136), (96, 116), (124, 122), (152, 124), (182, 112),
             (206, 110), (112, 92), (142, 98), (172, 86), (128, 70), (160, 62), (196, 84), (100, 70)]
    for i, (x, y) in enumerate(spots):
        top, bottom = CAPSULE_COLS[rnd.randrange(len(CAPSULE_COLS))]
        s.add(capsule_ball(x, y, 15, top, bottom if i % 3 else CREAM))
    s.add(path('M92,56 Q112,26 150,22', fill='none', stroke='#ffffff', stroke_width=9, stroke_linecap='round', stroke_opacity=0.6),
          circle(86, 76, 5, fill='#ffffff', fill_opacity=0.7))
    # dome cap: a small shrine roof
    s.add(path('M96,26 Q150,2 204,26 L196,34 Q150,16 104,34Z', fill='#2b2424', stroke=INK, stroke_width=2.5, stroke_linejoin='round'),
          rect(140, 4, 20, 16, 4, fill=GOLD, stroke=GOLD_D, stroke_width=2),
          circle(150, 176, 10, fill=GOLD_L, stroke=GOLD_D, stroke_width=2))
    s.add(twinkle(40, 60, 12, GOLD_L), twinkle(262, 44, 9, GOLD_L), twinkle(270, 150, 7, '#ffffff'))
    out.save('gacha_machine', s)


def backdrop(out):
    s = Svg(720, 1280)
    s.add(rect(0, 0, 720, 1280, fill=s.lg('gb', [(0, PLUM_D), (0.45, PLUM), (1, NIGHT_D)])),
          circle(360, 550, 620, fill=s.rg('gbg', [(0, '#b66cd8', 0.75), (0.35, '#6a2e9a', 0.45), (1, PLUM, 0)])))
    # faint hemp-leaf lattice across the sky
    for row in range(0, 1280, 96):
        for col in range(0, 720 + 96, 96):
            x = col + (48 if (row // 96) % 2 else 0)
            s.add(path('M%s,%s l24,48 l-24,48 l-24,-48Z' % (f(x), f(row)), fill='none', stroke='#c8a0ff', stroke_width=1.2,
                       stroke_opacity=0.12))
    rnd = random.Random(7)
    for _ in range(70):
        x, y = rnd.uniform(0, 720), rnd.uniform(0, 1280)
        r = rnd.choice((1.2, 1.6, 2.2))
        s.add(circle(x, y, r, fill='#ffffff', fill_opacity=rnd.uniform(0.35, 0.9)))
    for x, y, r in ((90, 180, 16), (630, 260, 12), (600, 980, 18), (120, 1040, 13), (660, 660, 9), (56, 600, 10)):
        s.add(twinkle(x, y, r, GOLD_L, 0.9))
    # clouds along the foot and the head
    for y, k, op in ((1210, 1.0, 0.35), (90, 0.8, 0.25)):
        for i in range(7):
            cx = i * 120 + (30 if y > 600 else 0)
            s.add(ellipse(cx, y, 90 * k, 38 * k, fill='#e8d8ff', fill_opacity=op))
    out.save('gacha_back', s)


def rays(out):
    s = Svg(1100, 1100)
    c = 550
    n = 24
    for i in range(n):
        a0 = math.radians(i * 360.0 / n)
        a1 = math.radians((i + 0.45) * 360.0 / n)
        col = GOLD_L if i % 2 == 0 else '#ffffff'
        s.add(polygon([(c, c), (c + 560 * math.cos(a0), c + 560 * math.sin(a0)), (c + 560 * math.cos(a1), c + 560 * math.sin(a1))],
                      fill=col, fill_opacity=0.16 if i % 2 == 0 else 0.1))
    # brighter near the middle, gone at the rim
    s.add(circle(c, c, 540, fill=s.rg('ry', [(0, '#fff6d0', 0.55), (0.45, '#ffd27a', 0.18), (1, '#ffd27a', 0)])))
    out.save('gacha_rays', s)


def burst(out):
    s = Svg(512, 512)
    c = 256
    s.add(circle(c, c, 250, fill=s.rg('bu', [(0, '#ffffff', 1), (0.25, '#fff3b0', 0.9), (0.6, GOLD, 0.35), (1, GOLD, 0)])))
    for i in range(12):
        a = i * 30 + (15 if i % 2 else 0)
        ln = 250 if i % 2 == 0 else 170
        s.add(polygon([(c, c - ln), (c + 12, c - 40), (c - 12, c - 40)], fill='#ffffff', fill_opacity=0.9,
                      transform='rotate(%s %s %s)' % (f(a), f(c), f(c))))
    s.add(twinkle(c, c, 90, '#ffffff'), circle(c, c, 30, fill='#ffffff'))
    out.save('fx_gacha_burst', s)


def capsule_ring(out):
    """The opened capsule the result stands in: a lacquer and gold ring round a pale window."""
    s = Svg(460, 460)
    c = 230
    s.add(circle(c, c + 6, 222, fill='#000000', fill_opacity=0.3),
          circle(c, c, 222, fill=s.lg('cr', [(0, VERM_L), (0.5, VERM), (1, VERM_D)]), stroke=darker(VERM_D, 0.3), stroke_width=4),
          circle(c, c, 206, fill='none', stroke=GOLD, stroke_width=8),
          circle(c, c, 192, fill=s.rg('cw', [(0, '#ffffff'), (0.6, '#fff4dc'), (1, '#f3d8a6')], cx='45%', cy='40%', r='65%'),
                 stroke=GOLD_D, stroke_width=3))
    # the window's rim of little gold beads
    for i in range(36):
        a = math.radians(i * 10)
        s.add(circle(c + 214 * math.cos(a), c + 214 * math.sin(a), 3, fill=GOLD_L))
    # knots at four points of the ring
    for a in (45, 135, 225, 315):
        r = math.radians(a)
        x, y = c + 214 * math.cos(r), c + 214 * math.sin(r)
        s.add(circle(x, y, 16, fill=GOLD, stroke=GOLD_D, stroke_width=3), circle(x, y, 6, fill=VERM_D))
    s.add(path('M70,150 A170,170 0 0 1 170,52', fill='none', stroke='#ffffff', stroke_width=10, stroke_linecap='round',
               stroke_opacity=0.45))
    out.save('gacha_capsule', s)


def halo(out):
    s = Svg(640, 640)
    c = 320
    s.add(circle(c, c, 318, fill=s.rg('ha', [(0, '#fff6d0', 0.9), (0.55, '#ffd27a', 0.45), (1, '#ffb14a', 0)])))
    rnd = random.Random(3)
    for i in range(10):
        a = math.radians(i * 36 + rnd.uniform(-8, 8))
        r = rnd.uniform(250, 295)
        s.add(twinkle(c + r * math.cos(a), c + r * math.sin(a), rnd.uniform(10, 20), '#ffffff', 0.9))
    out.save('gacha_halo', s)


def logo(out):
    """The ribbon behind "GET!": a vermilion band with folded ends and gold edges."""
    s = Svg(520, 160)
    s.add(polygon([(10, 50), (96, 50), (96, 140), (10, 140), (40, 95)], fill=VERM_D, stroke=INK, stroke_width=2.5, stroke_linejoin='round'),
          polygon([(510, 50), (424, 50), (424, 140), (510, 140), (480, 95)], fill=VERM_D, stroke=INK, stroke_width=2.5, stroke_linejoin='round'),
          polygon([(96, 140), (70, 124), (96, 124)], fill=darker(VERM_D, 0.4)),
          polygon([(424, 140), (450, 124), (424, 124)], fill=darker(VERM_D, 0.4)),
          path('M70,24 Q260,4 450,24 L450,124 Q260,104 70,124Z', fill=s.lg('lg', [(0, VERM_L), (0.55, VERM), (1, VERM_D)]),
               stroke=INK, stroke_width=3, stroke_linejoin='round'),
          path('M80,34 Q260,15 440,34', fill='none', stroke=GOLD_L, stroke_width=3),
          path('M80,114 Q260,95 440,114', fill='none', stroke=GOLD_L, stroke_width=3))
    s.add(twinkle(40, 26, 14, GOLD_L), twinkle(488, 30, 12, GOLD_L))
    out.save('gacha_logo', s)


def plates(out):
    s = Svg(360, 78)
    s.add(rect(3, 5, 354, 70, 35, fill='#000000', fill_opacity=0.25),
          rect(3, 3, 354, 68, 34, fill=s.lg('pl', [(0, '#3a2060', 0.92), (1, '#1a0c33', 0.92)]), stroke=GOLD, stroke_width=3),
          rect(14, 9, 332, 16, 8, fill='#ffffff', fill_opacity=0.12))
    out.save('gacha_pill', s)
    s = Svg(480, 112)
    s.add(path('M20,10 L460,10 L476,56 L460,102 L20,102 L4,56Z', fill='#000000', fill_opacity=0.25, transform='translate(0 4)'),
          path('M20,8 L460,8 L476,54 L460,100 L20,100 L4,54Z', fill=s.lg('bd', [(0, '#2f8a7a'), (1, '#16504a')]),
               stroke=GOLD, stroke_width=3.5, stroke_linejoin='round'),
          path('M30,18 L450,18', stroke=GOLD_L, stroke_width=2, stroke_opacity=0.7),
          circle(70, 54, 44, fill=s.rg('bo', [(0, '#ffffff', 0.5), (1, '#ffffff', 0)])))
    s.add(twinkle(448, 30, 10, GOLD_L), twinkle(430, 84, 7, '#ffffff'))
    out.save('gacha_badge', s)


def panel10(out):
    s = Svg(700, 560)
    s.add(rect(6, 12, 688, 544, 30, fill='#000000', fill_opacity=0.3),
          rect(4, 4, 692, 544, 30, fill=s.lg('p10', [(0, '#3a2060', 0.94), (1, '#170a2c', 0.94)]), stroke=GOLD, stroke_width=4),
          rect(16, 16, 668, 520, 22, fill='none', stroke=GOLD_D, stroke_width=2, stroke_opacity=0.8),
          rect(200, 0, 300, 14, 6, fill=GOLD, stroke=GOLD_D, stroke_width=2))
    for x, y in ((40, 40), (660, 40), (40, 512), (660, 512)):
        s.add(twinkle(x, y, 12, GOLD_L))
    out.save('gacha_panel', s)
    s = Svg(124, 124)
    s.add(rect(4, 6, 116, 116, 22, fill='#000000', fill_opacity=0.3),
          rect(4, 4, 116, 116, 22, fill=s.rg('sl', [(0, '#fffaf0'), (1, '#e9d3f6')], cx='45%', cy='40%', r='70%'), stroke=GOLD, stroke_width=3))
    out.save('gacha_slot', s)


def build(out):
    ticket(out)
    machine(out)
    backdrop(out)
    rays(out)
    burst(out)
    capsule_ring(out)
    halo(out)
    logo(out)
    plates(out)
    panel10(out)
