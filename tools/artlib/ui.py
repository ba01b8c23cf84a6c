"""Interface pieces, menu icons, effects and the striking instrument."""
import math
from .svg import (Svg, circle, ellipse, rect, path, polygon, polyline, line, g, place, star_points, f, mix, darker, lighter,
                  VERM, VERM_D, VERM_L, CREAM, CREAM_D, PAPER, WOOD, WOOD_D, WOOD_L, GREEN, GREEN_D, GREEN_L,
                  NIGHT, NIGHT_D, GOLD, GOLD_D, GOLD_L, STONE, STONE_D, STONE_L, INK, WHITE)
from .orbs import twinkle


def button(s, w, h, col, name, r=None):
    """Raised rounded button: darker lip below, glossy top, a fine gold inner line."""
    r = h * 0.3 if r is None else r
    top = s.lg('btn_' + name, [(0, lighter(col, 0.22)), (0.55, col), (1, darker(col, 0.12))])
    return [rect(2, 6, w - 4, h - 8, r, fill=darker(col, 0.45)),
            rect(2, 2, w - 4, h - 10, r, fill=top, stroke=darker(col, 0.5), stroke_width=2),
            rect(7, 7, w - 14, h - 20, r * 0.8, fill='none', stroke=GOLD_L, stroke_width=1.6, stroke_opacity=0.7),
            rect(12, 6, w - 24, (h - 10) * 0.32, r * 0.6, fill='#ffffff', fill_opacity=0.22)]


def corner_knots(x0, y0, x1, y1, col=GOLD, k=1.0):
    out = []
    for cx, cy, sx, sy in ((x0, y0, 1, 1), (x1, y0, -1, 1), (x0, y1, 1, -1), (x1, y1, -1, -1)):
        out.append(path('M%s,%s L%s,%s L%s,%s' % (f(cx), f(cy + sy * 30 * k), f(cx), f(cy), f(cx + sx * 30 * k), f(cy)),
                        fill='none', stroke=col, stroke_width=4 * k, stroke_linecap='round', stroke_linejoin='round'))
        out.append(path('M%s,%s L%s,%s L%s,%s' % (f(cx + sx * 9 * k), f(cy + sy * 20 * k), f(cx + sx * 9 * k), f(cy + sy * 9 * k),
                                                 f(cx + sx * 20 * k), f(cy + sy * 9 * k)),
                        fill='none', stroke=col, stroke_width=2.5 * k, stroke_linecap='round', stroke_linejoin='round'))
        out.append(circle(cx + sx * 4 * k, cy + sy * 4 * k, 3 * k, fill=col))
    return out


def scorebar(out):
    s = Svg(720, 90)
    wood = s.lg('sb', [(0, '#7a4a2c'), (1, '#4a2c1a')])
    s.add(rect(0, 0, 720, 84, fill=wood), rect(0, 80, 720, 8, fill=VERM_D), rect(0, 84, 720, 6, fill=GOLD_D, fill_opacity=0.9),
          rect(0, 0, 720, 3, fill='#9a6a44'))
    for x in range(0, 720, 60):
        s.add(line(x, 6, x + 40, 6, stroke='#8a5a38', stroke_width=1.2, stroke_opacity=0.6))
    # score window
    s.add(rect(96, 14, 528, 58, 29, fill='#2b1a12', fill_opacity=0.55),
          rect(98, 16, 524, 54, 27, fill=s.lg('sbw', [(0, '#fff8ea'), (1, '#f1dcb2')]), stroke=GOLD, stroke_width=3),
          rect(106, 22, 508, 14, 7, fill='#ffffff', fill_opacity=0.4))
    # coin emblem on the left, sparkle on the right
    s.add(circle(52, 43, 30, fill=s.rg('coin', [(0, GOLD_L), (0.6, GOLD), (1, GOLD_D)], cx='40%', cy='35%', r='70%'), stroke='#7a4a10', stroke_width=3),
          circle(52, 43, 21, fill='none', stroke='#b0741a', stroke_width=2),
          rect(45, 36, 14, 14, 2, fill='#7a4a10', fill_opacity=0.8),
          path('M668,26 l4,12 12,4 -12,4 -4,12 -4,-12 -12,-4 12,-4Z', fill=GOLD_L),
          circle(694, 60, 3, fill=GOLD_L), circle(646, 62, 2, fill=GOLD_L))
    out.save('ui_scorebar', s)


def tierpanel(out):
    # The play screen puts the orb at the top (y 8-64), a dark countdown pill across the middle
    # (y 68-104) and the free-room count at the bottom (y 106-144): the card frames those spots.
    s = Svg(116, 150)
    s.add(rect(3, 5, 110, 142, 16, fill='#1a1010', fill_opacity=0.35),
          rect(3, 2, 110, 142, 16, fill=s.lg('tp', [(0, '#fffaf0'), (1, '#f0dcb4')]), fill_opacity=0.95, stroke=WOOD_D, stroke_width=2.5),
          path('M3,22 L3,18 Q3,2 19,2 L97,2 Q113,2 113,18 L113,22Z', fill=VERM, stroke=WOOD_D, stroke_width=2.5),
          line(12, 22, 104, 22, stroke=GOLD, stroke_width=2),
          circle(58, 36, 31, fill=s.rg('tpm', [(0, '#ffffff'), (1, '#f6e6c6')]), stroke=GOLD, stroke_width=3),
          circle(58, 36, 26, fill='none', stroke=GOLD_D, stroke_width=1, stroke_opacity=0.5),
          rect(9, 106, 98, 36, 10, fill='#e8d2a8', fill_opacity=0.7, stroke=CREAM_D, stroke_width=1.5),
          circle(14, 12, 2.5, fill=GOLD_L), circle(102, 12, 2.5, fill=GOLD_L))
    out.save('ui_tierpanel', s)


def panel(out):
    s = Svg(640, 900)
    paper = s.lg('pp', [(0, '#fffaf0'), (1, '#f3e2c0')])
    s.add(rect(6, 12, 628, 884, 30, fill='#1a1010', fill_opacity=0.35),
          rect(4, 4, 632, 884, 30, fill=VERM, stroke=VERM_D, stroke_width=4),
          rect(20, 20, 600, 852, 20, fill=paper, stroke=GOLD, stroke_width=3),
          rect(30, 30, 580, 832, 14, fill='none', stroke=CREAM_D, stroke_width=2))
    # faint seigaiha waves at the foot of the paper
    for row in range(3):
        for i in range(12):
            cx = 60 + i * 48 + (24 if row % 2 else 0)
            cy = 860 - row * 16
            if cx > 590:
                continue
            s.add(path('M%s,%s A24,24 0 0 1 %s,%s' % (f(cx - 24), f(cy), f(cx + 24), f(cy)), fill='none', stroke='#e8d0a4', stroke_width=2))
    s.add(corner_knots(34, 34, 606, 858))
    s.add(rect(220, 0, 200, 14, 6, fill=GOLD, stroke=GOLD_D, stroke_width=2))
    out.save('ui_panel', s)


def row(out):
    s = Svg(620, 150)
    s.add(rect(4, 8, 612, 138, 20, fill='#1a1010', fill_opacity=0.18),
          rect(4, 4, 612, 138, 20, fill=s.lg('rw', [(0, '#fffdf6'), (1, '#f4e4c4')]), stroke=WOOD_L, stroke_width=2.5),
          path('M4,24 Q4,4 24,4 L40,4 L40,142 L24,142 Q4,142 4,122Z', fill=VERM, stroke=WOOD_L, stroke_width=2.5),
          line(40, 4, 40, 142, stroke=GOLD, stroke_width=2),
          circle(22, 73, 6, fill=GOLD_L, stroke=GOLD_D, stroke_width=1.5),
          line(60, 120, 580, 120, stroke=CREAM_D, stroke_width=2, stroke_dasharray='6 6'))
    out.save('ui_row', s)


# Level-up buttons carry a price the player reads to plan: the cream caption
# (#fff7e0) keeps a contrast of at least 4.5:1 on the face in both states.
LEVELUP_FACE = '#b5301b'      # deep vermilion: 5.7:1 under the caption
LEVELUP_FACE_OFF = '#66584e'  # dark taupe, no gold: "not yet", and still 6:1


def flat_button(s, w, h, col, name, trim=True):
    """A raised button whose face stays one colour under its caption (the gloss
    only touches the top edge), so the caption's contrast holds everywhere."""
    r = h * 0.28
    out = [rect(2, 6, w - 4, h - 8, r, fill=darker(col, 0.45)),
           rect(2, 2, w - 4, h - 10, r, fill=col, stroke=darker(col, 0.5), stroke_width=2),
           rect(12, 5, w - 24, 6, 3, fill='#ffffff', fill_opacity=0.18)]
    if trim:
        out.append(rect(7, 7, w - 14, h - 20, r * 0.8, fill='none', stroke=GOLD_L, stroke_width=1.6, stroke_opacity=0.6))
    else:
        out.append(rect(7, 7, w - 14, h - 20, r * 0.8, fill='none', stroke='#ffffff', stroke_width=1.2, stroke_opacity=0.12))
    return out


def buttons(out):
    # The second choice of a question ("No thanks"): as raised and trimmed as the first, in wood.
    for name, w, h, col in (('ui_btn', 240, 90, VERM), ('ui_btn_small', 160, 70, VERM), ('ui_btn_disabled', 240, 90, '#a49e96'),
                            ('ui_btn_secondary', 240, 90, WOOD)):
        s = Svg(w, h)
        s.add(button(s, w, h, col, name))
        out.save(name, s)
    for name, col, trim in (('ui_btn_levelup', LEVELUP_FACE, True), ('ui_btn_levelup_off', LEVELUP_FACE_OFF, False)):
        s = Svg(240, 90)
        s.add(flat_button(s, 240, 90, col, name, trim))
        out.save(name, s)
    s = Svg(120, 120)
    s.add(circle(60, 64, 54, fill=darker(VERM, 0.45)),
          circle(60, 58, 54, fill=s.lg('rt', [(0, lighter(VERM, 0.2)), (1, darker(VERM, 0.1))]), stroke=darker(VERM, 0.5), stroke_width=2.5),
          circle(60, 58, 46, fill='none', stroke=GOLD_L, stroke_width=2, stroke_opacity=0.7),
          path('M78,84 L78,58 Q78,40 60,40 L44,40', fill='none', stroke='#ffffff', stroke_width=11, stroke_linecap='round', stroke_linejoin='round'),
          polygon([(28, 40), (50, 24), (50, 56)], fill='#ffffff', stroke='#ffffff', stroke_width=4, stroke_linejoin='round'),
          ellipse(44, 28, 22, 9, fill='#ffffff', fill_opacity=0.2))
    out.save('ui_btn_return', s)
    s = Svg(48, 48)
    s.add(circle(24, 25, 21, fill=darker(VERM, 0.4)), circle(24, 23, 21, fill=VERM, stroke='#ffffff', stroke_width=3),
          ellipse(19, 15, 9, 5, fill='#ffffff', fill_opacity=0.35))
    out.save('ui_badge', s)


# --- menu icons ----------------------------------------------------------------------------------

def tile(s, col=CREAM):
    return [rect(4, 8, 80, 78, 20, fill=darker(WOOD, 0.3)),
            rect(4, 3, 80, 78, 20, fill=s.lg('tile', [(0, '#fffaf0'), (1, '#efd8ac')]), stroke=WOOD_D, stroke_width=2.5),
            rect(9, 8, 70, 68, 16, fill='none', stroke=GOLD, stroke_width=1.5, stroke_opacity=0.8)]


def cloud(cx, cy, k=1.0):
    return path('M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s Q%s,%s %s,%s Q%s,%s %s,%s Z' % (
        f(cx - 26 * k), f(cy + 12 * k), f(cx - 32 * k), f(cy - 6 * k), f(cx - 14 * k), f(cy - 6 * k),
        f(cx - 10 * k), f(cy - 24 * k), f(cx + 6 * k), f(cy - 18 * k),
        f(cx + 26 * k), f(cy - 20 * k), f(cx + 24 * k), f(cy - 2 * k),
        f(cx + 36 * k), f(cy + 4 * k), f(cx + 24 * k), f(cy + 12 * k)),
        fill='#ffffff', stroke=NIGHT, stroke_width=3, stroke_linejoin='round')


def icon(name, s):
    o = dict(stroke=INK, stroke_width=2.5, stroke_linejoin='round')
    if name == 'menu':  # torii
        return [rect(26, 28, 7, 44, fill=VERM, **o), rect(55, 28, 7, 44, fill=VERM, **o), rect(20, 36, 48, 7, fill=VERM, **o),
                path('M14,20 Q44,28 74,20 L72,30 Q44,36 16,30Z', fill='#2b2424', **o), rect(40, 28, 8, 9, fill=VERM, **o)]
    if name == 'gacha':  # lottery box with sticks and a star
        return [line(36, 26, 30, 12, stroke=WOOD, stroke_width=5, stroke_linecap='round'),
                line(48, 24, 54, 10, stroke=WOOD_L, stroke_width=5, stroke_linecap='round'),
                path('M20,30 L68,30 L64,72 L24,72Z', fill=VERM, **o), rect(18, 26, 52, 8, 3, fill=VERM_D, **o),
                polygon(star_points(44, 51, 13, 5.5), fill=GOLD, stroke=GOLD_D, stroke_width=2, stroke_linejoin='round')]
    if name == 'chara':  # a person: head and shoulders
        return [path('M18,74 Q18,50 44,50 Q70,50 70,74Z', fill=VERM, **o), path('M36,51 L44,62 L52,51', fill='#ffffff', **o),
                circle(44, 34, 15, fill='#ffe0c4', **o), path('M29,32 Q30,16 44,17 Q58,16 59,32 Q50,24 40,27 Q34,28 29,32Z', fill='#4a2c20', **o)]
    if name == 'lv100':  # crown
        return [path('M18,62 L14,28 L30,42 L44,20 L58,42 L74,28 L70,62Z', fill=GOLD, stroke=GOLD_D, stroke_width=3, stroke_linejoin='round'),
                rect(18, 60, 52, 10, 3, fill=GOLD_D, **o), circle(44, 48, 5, fill=VERM, stroke='#ffffff', stroke_width=1.5),
                circle(14, 27, 4, fill=VERM_L), circle(44, 19, 4, fill=VERM_L), circle(74, 27, 4, fill=VERM_L)]
    if name == 'config':  # gear
        teeth = [rect(40, 14, 8, 14, 2, fill=STONE_D, stroke=INK, stroke_width=2, transform='rotate(%d 44 44)' % a) for a in range(0, 360, 45)]
        return teeth + [circle(44, 44, 22, fill=STONE_L, **o), circle(44, 44, 9, fill=CREAM, **o)]
    if name in ('backup', 'restore'):
        up = name == 'backup'
        arrow = [(44, 28), (56, 42), (49, 42), (49, 58), (39, 58), (39, 42), (32, 42)] if up else \
            [(44, 62), (56, 48), (49, 48), (49, 32), (39, 32), (39, 48), (32, 48)]
        return [cloud(42, 48, 1.05), polygon(arrow, fill=VERM if up else GREEN_L, stroke=INK, stroke_width=2.2, stroke_linejoin='round')]
    if name == 'tutorial':  # scroll with a question mark
        return [rect(22, 20, 44, 50, 3, fill=PAPER, **o), rect(16, 14, 56, 10, 5, fill=WOOD_L, **o), rect(16, 66, 56, 10, 5, fill=WOOD_L, **o),
                path('M36,38 Q36,28 44,28 Q53,28 53,36 Q53,42 46,45 Q44,46 44,50 L44,53', fill='none', stroke=VERM, stroke_width=6, stroke_linecap='round', stroke_linejoin='round'),
                circle(44, 61, 3.6, fill=VERM)]
    if name == 'share':  # three linked dots
        return [line(30, 44, 58, 28, stroke=NIGHT, stroke_width=5), line(30, 44, 58, 60, stroke=NIGHT, stroke_width=5),
                circle(30, 44, 10, fill=VERM, **o), circle(58, 28, 10, fill=GOLD, **o), circle(58, 60, 10, fill=GREEN_L, **o)]
    raise KeyError(name)


def menu_icons(out):
    for name in ('menu', 'gacha', 'chara', 'lv100', 'config', 'backup', 'restore', 'tutorial', 'share'):
        s = Svg(88, 88)
        s.add(tile(s), icon(name, s))
        out.save('btn_' + name, s)


def controls(out):
    for on in (True, False):
        s = Svg(96, 48)
        col = VERM if on else '#a9a39a'
        s.add(rect(2, 5, 92, 40, 20, fill=darker(col, 0.4)), rect(2, 3, 92, 40, 20, fill=col, stroke=darker(col, 0.5), stroke_width=2),
              rect(8, 7, 80, 12, 6, fill='#ffffff', fill_opacity=0.2))
        kx = 72 if on else 24
        s.add(circle(kx, 25, 17, fill='#000000', fill_opacity=0.2), circle(kx, 23, 17, fill=s.lg('kb', [(0, '#ffffff'), (1, CREAM_D)]), stroke=WOOD_D, stroke_width=2))
        if on:
            s.add(polyline([(18, 23), (24, 30), (36, 16)], fill='none', stroke='#ffffff', stroke_width=4, stroke_linecap='round', stroke_linejoin='round'))
        else:
            s.add(circle(72, 23, 7, fill='none', stroke='#ffffff', stroke_width=3.5))
        out.save('ui_toggle_on' if on else 'ui_toggle_off', s)
    s = Svg(400, 24)
    s.add(rect(2, 3, 396, 18, 9, fill='#4a2c1a', stroke=WOOD_D, stroke_width=2), rect(6, 6, 388, 6, 3, fill='#000000', fill_opacity=0.25),
          rect(4, 15, 392, 4, 2, fill='#ffffff', fill_opacity=0.15))
    out.save('ui_slider_track', s)
    s = Svg(48, 48)
    s.add(circle(24, 26, 20, fill='#000000', fill_opacity=0.25),
          circle(24, 23, 20, fill=s.rg('sk', [(0, GOLD_L), (0.6, GOLD), (1, GOLD_D)], cx='40%', cy='35%', r='70%'), stroke='#7a4a10', stroke_width=2.5),
          circle(24, 23, 8, fill=VERM, stroke='#ffffff', stroke_width=2))
    out.save('ui_slider_knob', s)
    s = Svg(400, 64)
    s.add(rect(2, 4, 396, 58, 14, fill='#1a1010', fill_opacity=0.2),
          rect(2, 2, 396, 56, 14, fill=s.lg('dd', [(0, '#fffdf6'), (1, '#f2e2c2')]), stroke=VERM, stroke_width=3),
          path('M338,2 L384,2 Q398,2 398,16 L398,44 Q398,58 384,58 L338,58Z', fill=VERM, stroke=VERM_D, stroke_width=2),
          polygon([(356, 24), (380, 24), (368, 38)], fill='#ffffff', stroke='#ffffff', stroke_width=2, stroke_linejoin='round'))
    out.save('ui_dropdown', s)


def error_emblem(out):
    s = Svg(200, 200)
    s.add(circle(100, 104, 90, fill='#1a1010', fill_opacity=0.3),
          circle(100, 100, 90, fill=s.rg('er', [(0, '#fffaf0'), (1, '#efd9ae')]), stroke=VERM, stroke_width=8),
          circle(100, 100, 80, fill='none', stroke=GOLD, stroke_width=2))
    for r, w in ((58, 12), (38, 12)):
        s.add(path('M%s,%s A%s,%s 0 0 1 %s,%s' % (f(100 - r * 0.82), f(120 - r * 0.58), f(r), f(r), f(100 + r * 0.82), f(120 - r * 0.58)),
                   fill='none', stroke=NIGHT, stroke_width=w, stroke_linecap='round'))
    s.add(circle(100, 124, 10, fill=NIGHT),
          line(48, 48, 152, 152, stroke='#ffffff', stroke_width=20, stroke_linecap='round'),
          line(48, 48, 152, 152, stroke=VERM, stroke_width=12, stroke_linecap='round'))
    out.save('ui_error', s)


def order_buttons(out):
    for kind in ('level', 'standard'):
        for en in (False, True):
            s = Svg(200, 70)
            col = '#f6ead0'
            base = s.lg('ob', [(0, '#fffdf6'), (1, '#ead7b0')])
            s.add(rect(2, 6, 196, 62, 16, fill=darker(WOOD, 0.2)),
                  rect(2, 2, 196, 60, 16, fill=base, stroke=VERM, stroke_width=3))
            if kind == 'level':  # ascending bars
                for i, h in enumerate((12, 20, 28, 36)):
                    s.add(rect(70 + i * 16, 50 - h, 11, h, 2, fill=(GREEN_L, GOLD, VERM_L, VERM)[i], stroke=INK, stroke_width=1.6))
                s.add(polyline([(66, 22), (96, 12), (134, 6)], fill='none', stroke=GOLD_D, stroke_width=2.5, stroke_linecap='round'),
                      polygon([(136, 2), (138, 12), (128, 8)], fill=GOLD_D))
            else:  # plain list lines
                for i in range(4):
                    y = 16 + i * 10
                    s.add(circle(76, y, 3, fill=VERM), line(86, y, 132 - (i % 2) * 10, y, stroke=INK, stroke_width=3.5, stroke_linecap='round'))
            if en:  # the English set wears round gold studs
                s.add(circle(20, 32, 7, fill=GOLD, stroke=GOLD_D, stroke_width=1.5), circle(180, 32, 7, fill=GOLD, stroke=GOLD_D, stroke_width=1.5))
            else:   # the Japanese set wears little plum blossoms
                for x in (20, 180):
                    for a in range(0, 360, 72):
                        s.add(circle(x + 5 * math.cos(math.radians(a - 90)), 32 + 5 * math.sin(math.radians(a - 90)), 3.6, fill='#f08aa0'))
                    s.add(circle(x, 32, 2.5, fill=GOLD_L))
            out.save('btn_order_%s%s' % (kind, '_en' if en else ''), s)


# --- effects ---------------------------------------------------------------------------------------

def effects(out):
    s = Svg(96, 96)
    s.add(circle(48, 48, 30, fill='none', stroke=GOLD_L, stroke_width=6, stroke_opacity=0.9),
          circle(48, 48, 22, fill='none', stroke='#ffffff', stroke_width=2.5, stroke_opacity=0.8))
    for a in range(0, 360, 45):
        s.add(line(48, 10, 48, 2, stroke=GOLD_L, stroke_width=4, stroke_linecap='round', transform='rotate(%d 48 48)' % a))
    out.save('fx_tap', s)
    s = Svg(64, 64)
    s.add(circle(32, 32, 26, fill=s.rg('dg', [(0, '#fff6c0', 0.9), (0.4, '#ffd27a', 0.5), (1, '#ffb14a', 0)])),
          twinkle(32, 32, 18, '#ffffff'), circle(32, 32, 4, fill='#ffffff'))
    out.save('fx_drag', s)
    s = Svg(256, 256)
    s.add(circle(128, 128, 126, fill=s.rg('lu', [(0, '#fff6c0', 0.95), (0.45, GOLD, 0.6), (1, GOLD, 0)])))
    for i in range(16):
        a = i * 22.5
        ln = 120 if i % 2 == 0 else 88
        s.add(polygon([(128, 128 - ln), (136, 128 - 40), (120, 128 - 40)], fill=GOLD_L if i % 2 == 0 else '#ffffff', fill_opacity=0.85,
                      transform='rotate(%s 128 128)' % f(a)))
    for x, y, k in ((128, 128, 1.0), (84, 150, 0.6), (172, 150, 0.6)):
        s.add(g([path('M0,-44 L34,-6 L14,-6 L14,36 L-14,36 L-14,-6 L-34,-6Z', fill=VERM, stroke='#ffffff', stroke_width=6, stroke_linejoin='round'),
                 path('M0,-30 L20,-10', stroke='#ffffff', stroke_width=4, stroke_linecap='round', stroke_opacity=0.6)],
                transform='translate(%s %s) scale(%s)' % (f(x), f(y), f(k))))
    s.add(twinkle(40, 52, 14), twinkle(214, 70, 12), twinkle(204, 210, 10), twinkle(50, 206, 9))
    out.save('fx_levelup', s)
    s = Svg(128, 128)
    s.add(circle(64, 64, 50, fill=s.rg('spg', [(0, '#fff6c0', 0.6), (1, '#fff6c0', 0)])),
          twinkle(64, 64, 34, '#ffffff'), twinkle(64, 64, 22, GOLD_L), twinkle(26, 30, 12, '#ffffff'), twinkle(100, 96, 14, '#ffffff'),
          twinkle(104, 26, 8, GOLD_L), circle(30, 96, 4, fill='#ffffff'), circle(64, 64, 5, fill='#ffffff'))
    out.save('fx_sparkle', s)


def mokugyo(out):
    s = Svg(220, 170)
    wood = s.rg('mk', [(0, '#e6a35a'), (0.6, '#b8672e'), (1, '#7a3c18')], cx='40%', cy='35%', r='70%')
    s.add(ellipse(110, 160, 96, 9, fill='#2a1a14', fill_opacity=0.3),
          # cushion
          path('M22,150 Q20,128 44,126 L176,126 Q200,128 198,150 Q196,162 176,162 L44,162 Q24,162 22,150Z', fill=VERM, stroke=INK, stroke_width=3),
          path('M34,134 L186,134', stroke=GOLD, stroke_width=2.5), circle(30, 158, 5, fill=GOLD), circle(190, 158, 5, fill=GOLD),
          # drum body
          path('M40,128 C26,88 48,30 110,28 C172,30 194,88 180,128Z', fill=wood, stroke=INK, stroke_width=3.5, stroke_linejoin='round'),
          # the mouth slit
          path('M52,104 Q110,126 168,104 Q166,116 110,120 Q54,116 52,104Z', fill='#3a1a0a', stroke=INK, stroke_width=2.5),
          # carved fish: eyes and scales
          circle(60, 74, 9, fill='#f6d8a8', stroke=INK, stroke_width=2.5), circle(60, 74, 4, fill=INK),
          circle(160, 74, 9, fill='#f6d8a8', stroke=INK, stroke_width=2.5), circle(160, 74, 4, fill=INK))
    for r_, row in enumerate(((90, 110, 130), (80, 100, 120, 140))):
        for x in row:
            y = 52 + r_ * 16
            s.add(path('M%s,%s Q%s,%s %s,%s' % (f(x - 10), f(y), f(x), f(y + 12), f(x + 10), f(y)), fill='none', stroke='#7a3c18', stroke_width=2.2))
    s.add(ellipse(84, 48, 26, 10, fill='#ffffff', fill_opacity=0.25, transform='rotate(-18 84 48)'),
          circle(110, 30, 8, fill=GOLD, stroke=INK, stroke_width=2))
    out.save('mokugyo', s)
    s = Svg(160, 60)
    s.add(line(20, 44, 118, 24, stroke=WOOD, stroke_width=9, stroke_linecap='round'),
          line(20, 44, 118, 24, stroke=WOOD_L, stroke_width=3, stroke_linecap='round', stroke_opacity=0.6),
          circle(130, 22, 18, fill=s.rg('stk', [(0, '#fff0d8'), (1, '#d8b890')], cx='40%', cy='35%', r='70%'), stroke=INK, stroke_width=3),
          path('M116,14 Q130,4 144,14', fill='none', stroke=VERM, stroke_width=3), circle(20, 44, 5, fill=VERM))
    out.save('mokugyo_stick', s)


def marks(out):
    """Small state marks: a padlock for a locked tier or kind, a check for a full tier, the plaque of
    a facility at its top level."""
    s = Svg(48, 48)
    s.add(path('M15,22 L15,15 Q15,5 24,5 Q33,5 33,15 L33,22', fill='none', stroke=darker(STONE_D, 0.35), stroke_width=7,
               stroke_linecap='round'),
          path('M15,22 L15,15 Q15,5 24,5 Q33,5 33,15 L33,22', fill='none', stroke=STONE_L, stroke_width=3.5,
               stroke_linecap='round'),
          rect(7, 20, 34, 25, 6, fill=darker(GOLD_D, 0.35)),
          rect(7, 18, 34, 25, 6, fill=s.lg('lk', [(0, GOLD_L), (0.5, GOLD), (1, GOLD_D)]), stroke='#6a4210', stroke_width=2),
          circle(24, 28, 4, fill='#4a2c0c'), rect(22, 29, 4, 8, 1.5, fill='#4a2c0c'))
    out.save('ui_lock', s)
    s = Svg(48, 48)
    s.add(circle(24, 26, 20, fill=darker(GREEN, 0.45)),
          circle(24, 24, 20, fill=s.rg('fl', [(0, GREEN_L), (1, GREEN)], cx='40%', cy='35%', r='70%'), stroke=GOLD, stroke_width=3),
          path('M14,24 L21,31 L34,17', fill='none', stroke='#ffffff', stroke_width=5.5, stroke_linecap='round',
               stroke_linejoin='round'))
    out.save('ui_full', s)
    # A facility at its top level: a gold plaque with a star at each end; the row writes "MAX" on it.
    w, h = 120, 44
    s = Svg(w, h)
    s.add(rect(2, 5, w - 4, h - 6, 18, fill=darker(GOLD_D, 0.45)),
          rect(2, 2, w - 4, h - 7, 18, fill=s.lg('mx', [(0, GOLD_L), (0.5, GOLD), (1, GOLD_D)]), stroke='#6a4210',
               stroke_width=2),
          rect(6, 6, w - 12, h - 15, 14, fill='none', stroke='#fff6d0', stroke_width=1.4, stroke_opacity=0.8),
          rect(14, 5, w - 28, 6, 3, fill='#ffffff', fill_opacity=0.35),
          polygon(star_points(15, (h - 3) / 2, 8, 3.4), fill='#fff6d0', stroke='#8a5a12', stroke_width=1),
          polygon(star_points(w - 15, (h - 3) / 2, 8, 3.4), fill='#fff6d0', stroke='#8a5a12', stroke_width=1))
    out.save('ui_max_mark', s)


def menubar(out):
    """The play screen's menu bar (720x88): dark lacquered wood under the eight
    buttons, with a groove between them; and the same bar plain (ui_bar), under
    a menu's return button."""
    for name, grooves in (('ui_menubar', True), ('ui_bar', False)):
        s = Svg(720, 88)
        s.add(rect(0, 0, 720, 88, fill=s.lg('mb', [(0, '#5a3522'), (1, '#34200f')])),
              rect(0, 0, 720, 4, fill=GOLD_D), rect(0, 4, 720, 2, fill='#2a160c', fill_opacity=0.6))
        for x in range(90, 720, 90) if grooves else ():
            s.add(line(x, 14, x, 78, stroke='#22130a', stroke_width=2, stroke_opacity=0.5),
                  line(x + 1.5, 14, x + 1.5, 78, stroke='#7a5032', stroke_width=1, stroke_opacity=0.5))
        out.save(name, s)


def build(out):
    scorebar(out)
    marks(out)
    menubar(out)
    tierpanel(out)
    panel(out)
    row(out)
    buttons(out)
    menu_icons(out)
    controls(out)
    error_emblem(out)
    order_buttons(out)
    effects(out)
    mokugyo(out)
