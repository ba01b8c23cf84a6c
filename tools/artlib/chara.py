"""Chibi ("SD") pictures of the 95 roster characters, their not-yet-owned silhouettes and the
blank slot. Each character is put together from parts (skin, hair style and colour, clothing,
animal or spirit features, an accessory) chosen in SPECS so that all of them read apart."""
import csv
import math
import os
from .svg import (Svg, circle, ellipse, rect, path, polygon, polyline, line, g, place, star_points, f, mix, darker, lighter,
                  VERM, VERM_D, VERM_L, CREAM, CREAM_D, PAPER, WOOD, WOOD_D, WOOD_L, GREEN, GREEN_D, GREEN_L,
                  NIGHT, NIGHT_D, GOLD, GOLD_D, GOLD_L, STONE, STONE_D, STONE_L, INK)

LINE = '#3b2620'
SW = 3.0
SKIN = {'fair': '#ffe4d0', 'light': '#fbd3b5', 'tan': '#eab892', 'brown': '#c98c62', 'deep': '#9c6a45',
        'snow': '#f4f6ff', 'red': '#f58a70', 'blue': '#8ab2f0', 'green': '#a8d88a', 'stone': '#d6d2ca',
        'ghost': '#e6f2ff', 'gold': '#ffe08a', 'paper': '#fffaf0', 'wood': '#e8b880', 'lilac': '#e6d6ff'}


def ol(w=SW, col=LINE):
    return dict(stroke=col, stroke_width=w, stroke_linejoin='round', stroke_linecap='round')


HX, HY = 128, 98        # head centre
FACE_RX, FACE_RY = 50, 46


# --- back layer ----------------------------------------------------------------------------------

def tails(sp):
    kind, col = sp.get('tail'), sp.get('tailc') or sp['hc']
    out = []
    if not kind:
        return out
    tip = '#ffffff'
    def fox_tail(rot, k=1.0):
        return g([path('M0,0 C30,-10 56,-46 40,-86 C34,-66 22,-56 8,-50 C-4,-40 -8,-16 0,0Z', fill=col, **ol()),
                  path('M40,-86 C46,-72 44,-60 38,-54 C32,-62 30,-72 40,-86Z', fill=tip, **ol(2))],
                 transform='translate(150 214) rotate(%s) scale(%.3g)' % (f(rot), k))
    if kind == 'fox':
        out.append(fox_tail(10))
    elif kind == 'fox9':
        for r in (-88, -66, -44, -22, 0, 22, 44, 66, 88):
            out.append(g([path('M-9,0 C-26,-30 -22,-70 0,-96 C22,-70 26,-30 9,0Z', fill=col, **ol()),
                          path('M0,-96 C10,-84 12,-74 8,-66 C2,-70 -4,-70 -8,-66 C-12,-74 -10,-84 0,-96Z', fill=tip, **ol(2))],
                         transform='translate(128 218) rotate(%d) scale(1.25)' % r))
    elif kind in ('cat', 'cat2'):
        for dx, r in ((0, 0),) if kind == 'cat' else ((0, -10), (10, 16)):
            out.append(path('M150,222 C186,220 196,190 182,170 C176,160 186,150 194,156', fill='none', stroke=LINE, stroke_width=13,
                            stroke_linecap='round', transform='rotate(%d 150 222) translate(%d 0)' % (r, dx)))
            out.append(path('M150,222 C186,220 196,190 182,170 C176,160 186,150 194,156', fill='none', stroke=col, stroke_width=8,
                            stroke_linecap='round', transform='rotate(%d 150 222) translate(%d 0)' % (r, dx)))
    elif kind == 'tanuki':
        out.append(g([ellipse(176, 206, 24, 32, fill=col, **ol()),
                      path('M156,198 Q176,190 196,198', fill='none', stroke=darker(col, 0.45), stroke_width=6),
                      path('M154,214 Q176,206 198,214', fill='none', stroke=darker(col, 0.45), stroke_width=6)],
                     transform='rotate(20 176 206)'))
    elif kind == 'dog':
        out.append(path('M150,214 C176,212 186,186 178,168 C190,182 194,206 176,224 C166,230 156,226 150,214Z', fill=col, **ol()))
    elif kind == 'snake':
        out.append(path('M156,232 C206,236 220,200 196,184 C180,174 186,154 206,152', fill='none', stroke=LINE, stroke_width=17, stroke_linecap='round'))
        out.append(path('M156,232 C206,236 220,200 196,184 C180,174 186,154 206,152', fill='none', stroke=col, stroke_width=11, stroke_linecap='round'))
    elif kind == 'dragon':
        out.append(path('M150,226 C200,236 228,196 206,166 C196,152 206,136 222,140 C214,150 222,160 230,152', fill='none', stroke=LINE, stroke_width=19, stroke_linecap='round'))
        out.append(path('M150,226 C200,236 228,196 206,166 C196,152 206,136 222,140 C214,150 222,160 230,152', fill='none', stroke=col, stroke_width=13, stroke_linecap='round'))
        for x, y in ((196, 222), (214, 196), (204, 168)):
            out.append(polygon([(x, y - 8), (x + 8, y), (x, y + 2)], fill=sp.get('c2', GOLD), **ol(1.5)))
    elif kind == 'fish':
        out.append(path('M112,236 C120,250 150,250 168,240 L198,226 L200,252 L170,246', fill=col, **ol()))
    elif kind == 'horse':
        out.append(path('M152,206 C180,200 192,220 186,244 C176,232 170,224 152,222Z', fill=col, **ol()))
    return out


def wings(sp):
    kind = sp.get('wings')
    if not kind:
        return []
    if kind == 'cicada':
        return [ellipse(128 + side * 58, 168, 50, 20, fill='#d8f4ff', fill_opacity=0.75, transform='rotate(%d %s 168)' % (side * -30, f(128 + side * 58)),
                        **ol(2.2)) for side in (-1, 1)]
    col = sp.get('wingc') or {'crow': '#2b2f3a', 'tengu': '#3a2f2a', 'phoenix': '#ff8a3d', 'owl': '#a07850', 'bat': '#5a4a6a'}[kind]
    feather = lighter(col, 0.25)
    out = []
    for side in (-1, 1):
        pts = [(128 + side * 20, 160), (128 + side * 96, 110), (128 + side * 110, 150), (128 + side * 100, 180),
               (128 + side * 86, 204), (128 + side * 62, 214), (128 + side * 30, 200)]
        d = 'M%s,%s ' % (f(pts[0][0]), f(pts[0][1])) + ' '.join('L%s,%s' % (f(x), f(y)) for x, y in pts[1:]) + 'Z'
        out.append(path(d, fill=col, **ol()))
        for k in range(3):
            x0 = 128 + side * (50 + k * 18)
            out.append(path('M%s,%s L%s,%s' % (f(x0), f(140 + k * 6), f(x0 + side * 6), f(196 - k * 8)), stroke=feather, stroke_width=3, stroke_linecap='round'))
        if kind == 'phoenix':
            out.append(path('M%s,150 Q%s,120 %s,96' % (f(128 + side * 96), f(128 + side * 118), f(128 + side * 112)), fill='none', stroke=GOLD, stroke_width=5, stroke_linecap='round'))
    return out


def hair_back(sp):
    st, c = sp['hair'], sp['hc']
    o = ol()
    if st in ('long', 'hime', 'wavy'):
        d = 'M76,96 C70,160 74,200 88,220 L168,220 C182,200 186,160 180,96Z' if st != 'wavy' else \
            'M76,96 C64,140 82,160 72,190 C80,210 92,214 100,222 L156,222 C164,214 176,210 184,190 C174,160 192,140 180,96Z'
        return [path(d, fill=c, **o)]
    if st == 'pony':
        return [path('M170,70 C210,70 214,130 196,170 C190,150 184,130 176,110Z', fill=c, **o)]
    if st == 'twin':
        return [path('M80,80 C44,90 40,150 56,184 C62,160 70,140 84,120Z', fill=c, **o),
                path('M176,80 C212,90 216,150 200,184 C194,160 186,140 172,120Z', fill=c, **o)]
    if st == 'bun':
        return [circle(128, 40, 20, fill=c, **o)]
    if st == 'bob':
        return [path('M78,92 C72,124 76,140 84,146 L172,146 C180,140 184,124 178,92Z', fill=c, **o)]
    if st == 'mane':  # curls all round the head, like the stone guardians
        out = []
        for a in range(0, 360, 30):
            out.append(circle(HX + 58 * math.cos(math.radians(a)), HY + 2 + 54 * math.sin(math.radians(a)), 17, fill=c, **o))
        return out
    if st == 'tied':  # long hair tied low at the back (priests, elders)
        return [path('M110,130 C104,170 112,200 128,214 C144,200 152,170 146,130Z', fill=c, **o)]
    return []


# --- body -----------------------------------------------------------------------------------------

PATTERNS = ('dots', 'stripes', 'waves', 'sakura', 'leaves', 'stars', 'checks', 'asanoha', 'snow', 'scales')


def pattern(kind, col, x0, y0, x1, y1):
    out = []
    if not kind:
        return out
    if kind == 'dots':
        for y in range(int(y0) + 6, int(y1), 14):
            for x in range(int(x0) + 6 + (7 if (y // 14) % 2 else 0), int(x1), 14):
                out.append(circle(x, y, 2.6, fill=col))
    elif kind == 'stripes':
        for x in range(int(x0) + 4, int(x1), 12):
            out.append(line(x, y0 + 2, x, y1 - 2, stroke=col, stroke_width=3.5))
    elif kind == 'checks':
        for y in range(int(y0) + 2, int(y1) - 6, 12):
            for x in range(int(x0) + 2 + (6 if (y // 12) % 2 else 0), int(x1) - 6, 12):
                out.append(rect(x, y, 6, 6, fill=col))
    elif kind == 'waves':
        for y in range(int(y0) + 10, int(y1), 14):
            for x in range(int(x0) + 8, int(x1), 16):
                out.append(path('M%s,%s A8,8 0 0 1 %s,%s' % (f(x - 8), f(y), f(x + 8), f(y)), fill='none', stroke=col, stroke_width=2))
    elif kind in ('sakura', 'snow', 'stars', 'leaves', 'asanoha', 'scales'):
        k = 0
        for y in range(int(y0) + 10, int(y1), 18):
            for x in range(int(x0) + 10 + (9 if k % 2 else 0), int(x1) - 4, 20):
                if kind == 'sakura':
                    for a in range(0, 360, 72):
                        out.append(circle(x + 3.5 * math.cos(math.radians(a)), y + 3.5 * math.sin(math.radians(a)), 2.6, fill=col))
                elif kind == 'snow':
                    for a in (0, 60, 120):
                        out.append(line(x - 5 * math.cos(math.radians(a)), y - 5 * math.sin(math.radians(a)),
                                        x + 5 * math.cos(math.radians(a)), y + 5 * math.sin(math.radians(a)), stroke=col, stroke_width=1.6))
                elif kind == 'stars':
                    out.append(polygon(star_points(x, y, 5, 2.2), fill=col))
                elif kind == 'leaves':
                    out.append(path('M%s,%s q5,-7 10,0 q-5,7 -10,0Z' % (f(x - 5), f(y)), fill=col))
                elif kind == 'asanoha':
                    out.append(polygon([(x, y - 6), (x + 5, y + 3), (x - 5, y + 3)], fill='none', stroke=col, stroke_width=1.4))
                elif kind == 'scales':
                    out.append(polygon([(x, y - 6), (x + 7, y + 5), (x - 7, y + 5)], fill=col))
            k += 1
    return out


def body(sp):
    out = []
    o = ol()
    kind = sp.get('outfit', 'kimono')
    c1, c2 = sp.get('c1', VERM), sp.get('c2', GOLD)
    skin = SKIN[sp['skin']] if sp['skin'] in SKIN else sp['skin']
    low = {'miko': VERM, 'priest': sp.get('c3', '#d8d2f0'), 'kimono': c1, 'happi': '#2b2f45', 'armor': '#3a3f52',
           'robe': c1, 'monk': c1, 'yukata': c1, 'boy': sp.get('c3', '#4a5a8a'), 'apron': '#3a4a6a', 'fur': c1, 'dress': c1}[kind]
    top = {'miko': '#ffffff', 'priest': c1, 'kimono': c1, 'happi': c1, 'armor': c1, 'robe': c1, 'monk': c1,
           'yukata': c1, 'boy': c1, 'apron': c1, 'fur': c1, 'dress': c1}[kind]
    if sp.get('low'):
        low = sp['low']
    # feet
    out += [ellipse(112, 244, 12, 6, fill=sp.get('feet', '#3a2a24'), **ol(2.4)), ellipse(144, 244, 12, 6, fill=sp.get('feet', '#3a2a24'), **ol(2.4))]
    if sp.get('tail') == 'fish':
        out = []
    # lower garment: hakama / skirt / kimono hem
    if kind in ('happi', 'boy', 'apron'):
        out += [path('M100,196 L156,196 L160,232 L132,232 L128,214 L124,232 L96,232Z', fill=low, **o)]
    elif sp.get('tail') == 'fish':
        out += [path('M98,196 L158,196 C162,220 150,236 128,240 C106,236 94,220 98,196Z', fill=sp.get('tailc', '#4ab0c8'), **o)]
        out += pattern('scales', lighter(sp.get('tailc', '#4ab0c8'), 0.35), 100, 200, 156, 234)
    else:
        out += [path('M98,190 L158,190 L170,238 L86,238Z', fill=low, **o),
                line(128, 204, 128, 236, stroke=darker(low, 0.3), stroke_width=2), line(110, 206, 104, 236, stroke=darker(low, 0.3), stroke_width=1.6),
                line(146, 206, 152, 236, stroke=darker(low, 0.3), stroke_width=1.6)]
        if kind in ('kimono', 'yukata', 'robe', 'dress', 'monk', 'fur'):
            out += pattern(sp.get('pat'), sp.get('patc', lighter(c1, 0.45)), 92, 196, 164, 234)
    # torso
    out.append(path('M96,154 Q128,144 160,154 L158,200 L98,200Z', fill=top, **o))
    if kind in ('kimono', 'yukata', 'robe', 'dress', 'happi', 'fur'):
        out += pattern(sp.get('pat'), sp.get('patc', lighter(c1, 0.45)), 100, 156, 156, 196)
    # sleeves: wide for robes, short for happi/boy
    wide = kind in ('miko', 'priest', 'kimono', 'robe', 'monk', 'yukata', 'dress', 'fur')
    for side in (-1, 1):
        x = 128 + side * 32
        if wide:
            d = 'M%s,154 C%s,160 %s,186 %s,212 L%s,214 C%s,200 %s,184 %s,176Z' % (
                f(x), f(x + side * 22), f(x + side * 30), f(x + side * 30), f(x + side * 8), f(x + side * 4), f(x + side * 2), f(x))
            out.append(path(d, fill=sp.get('sleeve', top), **o))
            if kind == 'miko':
                out.append(path('M%s,206 L%s,212' % (f(x + side * 28), f(x + side * 10)), stroke=VERM, stroke_width=3))
        else:
            out.append(path('M%s,154 C%s,158 %s,170 %s,184 L%s,188 C%s,176 %s,170 %s,168Z' % (
                f(x), f(x + side * 16), f(x + side * 22), f(x + side * 22), f(x + side * 8), f(x + side * 6), f(x + side * 2), f(x)), fill=top, **o))
        hx = x + side * (20 if wide else 16)
        out.append(circle(hx, 206 if wide else 188, 7, fill=skin, **ol(2.4)))
    # collar and belt
    col_c = {'miko': '#ffffff', 'priest': '#ffffff', 'happi': sp.get('c2', '#ffffff'), 'armor': c2}.get(kind, sp.get('collar', '#ffffff'))
    if kind == 'happi':
        out += [path('M110,150 L124,200 M146,150 L132,200', stroke=col_c, stroke_width=7, stroke_linecap='round'),
                rect(100, 186, 56, 9, 2, fill=sp.get('obi', '#ffffff'), **ol(2))]
    elif kind == 'armor':
        out += [path('M100,160 L156,160 L154,190 L102,190Z', fill=darker(c1, 0.2), **ol(2.2))]
        for y in (166, 176, 186):
            out.append(line(102, y, 154, y, stroke=c2, stroke_width=2.5))
        for side in (-1, 1):
            out.append(path('M%s,150 L%s,152 L%s,176 L%s,172Z' % (f(128 + side * 26), f(128 + side * 48), f(128 + side * 50), f(128 + side * 28)),
                            fill=darker(c1, 0.15), **ol(2.2)))
        out.append(rect(100, 190, 56, 8, 2, fill=c2, **ol(2)))
    elif kind == 'apron':
        out += [path('M108,160 L148,160 L152,228 L104,228Z', fill=sp.get('c2', '#ffffff'), **ol(2.2)),
                path('M110,150 L128,176 L146,150', fill='none', stroke='#ffffff', stroke_width=4)]
    else:
        out += [path('M112,150 L128,178 L144,150', fill='none', stroke=col_c, stroke_width=6, stroke_linejoin='round'),
                path('M112,150 L128,178 L144,150', fill='none', stroke=LINE, stroke_width=1.5, stroke_linejoin='round', stroke_opacity=0.5)]
        obi = sp.get('obi') or {'miko': VERM, 'priest': darker(c1, 0.2), 'monk': darker(c1, 0.3)}.get(kind, c2)
        out.append(rect(98, 186, 60, 12, 2, fill=obi, **ol(2.2)))
        if kind in ('kimono', 'yukata', 'dress'):
            out.append(rect(122, 186, 12, 12, 2, fill=lighter(obi, 0.35), **ol(1.6)))
    if sp.get('scarf'):
        out.append(path('M96,150 Q128,166 160,150 L160,160 Q128,176 96,160Z', fill=sp['scarf'], **ol(2.2)))
    if sp.get('necklace'):
        for k in range(7):  # beads along the collar line
            a = math.radians(20 + k * 23.3)
            out.append(circle(128 - 28 * math.cos(a), 150 + 18 * math.sin(a), 4.5, fill=sp['necklace'], **ol(1.5)))
    return out


# --- head -----------------------------------------------------------------------------------------

def ears(sp, front=False):
    kind = sp.get('ears')
    if not kind:
        return []
    c = sp.get('earc') or sp['hc']
    inner = '#ffc2c8'
    out = []
    for side in (-1, 1):
        x = HX + side * 30
        if kind == 'fox' and not front:
            out += [path('M%s,66 L%s,18 L%s,56Z' % (f(x - side * 16), f(x + side * 8), f(x + side * 22)), fill=c, **ol()),
                    path('M%s,60 L%s,30 L%s,54Z' % (f(x - side * 6), f(x + side * 7), f(x + side * 14)), fill='#ffffff')]
        elif kind == 'cat' and not front:
            out += [path('M%s,64 L%s,26 L%s,58Z' % (f(x - side * 14), f(x + side * 10), f(x + side * 22)), fill=c, **ol()),
                    path('M%s,58 L%s,38 L%s,56Z' % (f(x - side * 4), f(x + side * 9), f(x + side * 14)), fill=inner)]
        elif kind == 'tanuki' and not front:
            out += [circle(x + side * 8, 52, 14, fill=c, **ol()), circle(x + side * 8, 54, 7, fill=darker(c, 0.45))]
        elif kind == 'rabbit' and not front:
            out += [ellipse(x - side * 4, 22, 10, 32, fill=c, transform='rotate(%d %s 22)' % (side * 12, f(x - side * 4)), **ol()),
                    ellipse(x - side * 4, 24, 4.5, 22, fill=inner, transform='rotate(%d %s 24)' % (side * 12, f(x - side * 4)))]
        elif kind == 'dog' and front:
            out += [path('M%s,60 C%s,58 %s,96 %s,104 C%s,96 %s,76 %s,66Z' % (f(x + side * 2), f(x + side * 26), f(x + side * 30), f(x + side * 22),
                                                                             f(x + side * 14), f(x + side * 10), f(x + side * 4)), fill=c, **ol())]
        elif kind == 'horse' and not front:
            out += [path('M%s,62 L%s,24 L%s,60Z' % (f(x - side * 10), f(x + side * 4), f(x + side * 16)), fill=c, **ol())]
        elif kind == 'deer' and front:
            out += [ellipse(x + side * 24, 86, 14, 7, fill=c, transform='rotate(%d %s 86)' % (side * 24, f(x + side * 24)), **ol())]
        elif kind == 'mouse' and not front:
            out += [circle(x + side * 12, 54, 16, fill=c, **ol()), circle(x + side * 12, 56, 9, fill=inner)]
        elif kind == 'owl' and not front:
            out += [path('M%s,64 L%s,36 L%s,60Z' % (f(x - side * 12), f(x + side * 12), f(x + side * 18)), fill=c, **ol())]
        elif kind == 'fin' and front:
            out += [path('M%s,90 L%s,70 L%s,84 L%s,74 L%s,104Z' % (f(x + side * 18), f(x + side * 40), f(x + side * 34), f(x + side * 44), f(x + side * 20)),
                         fill=c, **ol(2.4))]
    return out


def horns(sp):
    kind = sp.get('horns')
    if not kind:
        return []
    c = sp.get('hornc', '#fff2c8')
    out = []
    if kind == 'oni1':
        out.append(path('M120,54 Q126,20 132,14 Q134,30 138,54Z', fill=c, **ol()))
    elif kind == 'oni2':
        for side in (-1, 1):
            x = HX + side * 22
            out.append(path('M%s,58 Q%s,28 %s,20 Q%s,40 %s,56Z' % (f(x - 8), f(x + side * 2), f(x + side * 10), f(x + side * 10), f(x + 8)), fill=c, **ol()))
    elif kind in ('dragon', 'antler'):
        for side in (-1, 1):
            x = HX + side * 24
            out.append(path('M%s,58 L%s,24 M%s,38 L%s,28 M%s,30 L%s,16' % (f(x), f(x + side * 10), f(x + side * 4), f(x + side * 20), f(x + side * 8), f(x - side * 2)),
                            fill='none', stroke=LINE, stroke_width=9, stroke_linecap='round'))
            out.append(path('M%s,58 L%s,24 M%s,38 L%s,28 M%s,30 L%s,16' % (f(x), f(x + side * 10), f(x + side * 4), f(x + side * 20), f(x + side * 8), f(x - side * 2)),
                            fill='none', stroke=c, stroke_width=4.5, stroke_linecap='round'))
    elif kind == 'antenna':
        for side in (-1, 1):
            out += [path('M%s,56 Q%s,26 %s,18' % (f(HX + side * 12), f(HX + side * 18), f(HX + side * 34)), fill='none', stroke=LINE, stroke_width=2.5),
                    circle(HX + side * 34, 18, 5, fill=sp.get('hornc', '#d8ff80'), **ol(1.6))]
    elif kind == 'kirin':
        out.append(path('M124,52 Q128,14 140,6 Q134,30 136,52Z', fill=c, **ol()))
    return out


def hair_front(sp):
    st, c = sp['hair'], sp['hc']
    o = ol()
    hl = lighter(c, 0.3)
    cap = 'M76,104 C68,46 104,36 128,36 C152,36 188,46 180,104'
    if st == 'bald':
        return [path('M100,56 Q128,46 156,56', fill='none', stroke='#ffffff', stroke_width=4, stroke_opacity=0.5, stroke_linecap='round')]
    if st in ('hime', 'bob'):
        edge = ' L170,104 L168,80 L88,80 L86,104Z' if st == 'hime' else ' L174,98 C164,84 150,78 128,80 C106,78 92,84 82,98Z'
        out = [path(cap + edge, fill=c, **o)]
        if st == 'hime':
            out += [path('M76,96 L78,140 L90,136 L88,90Z', fill=c, **o), path('M180,96 L178,140 L166,136 L168,90Z', fill=c, **o)]
    elif st == 'mane':
        out = [path(cap + ' L174,92 C168,74 156,80 150,70 C142,80 134,70 128,76 C122,70 114,80 106,70 C100,80 88,74 82,92Z', fill=c, **o)]
        for x in (96, 118, 138, 160):
            out.append(circle(x, 56, 9, fill=c, **ol(2)))
    elif st == 'spiky':
        out = [path(cap + ' L172,96 L164,78 L154,92 L146,72 L134,88 L126,68 L116,88 L106,72 L100,92 L90,78 L84,96Z', fill=c, **o)]
    elif st == 'short':
        out = [path(cap + ' L174,90 C160,66 140,82 128,70 C116,82 96,66 82,90Z', fill=c, **o)]
    elif st == 'messy':
        out = [path(cap + ' L178,100 L168,84 L160,96 C150,78 140,90 132,76 C122,90 112,78 104,94 L94,82 L80,100Z', fill=c, **o)]
    else:  # long, twin, pony, bun, wavy, tied: soft side-swept bangs
        out = [path(cap + ' L176,108 C172,84 160,70 140,66 C146,80 136,88 128,90 C116,84 108,74 110,64 C94,72 84,88 80,108Z', fill=c, **o)]
    out.append(path('M96,56 Q112,44 132,44', fill='none', stroke=hl, stroke_width=4, stroke_linecap='round'))
    if st == 'twin':
        out += [circle(80, 80, 6, fill=sp.get('c2', VERM), **ol(2)), circle(176, 80, 6, fill=sp.get('c2', VERM), **ol(2))]
    if st == 'pony':
        out.append(circle(172, 72, 6, fill=sp.get('c2', VERM), **ol(2)))
    if st == 'bun':
        out.append(rect(112, 42, 32, 6, 3, fill=sp.get('c2', VERM), **ol(1.8)))
    return out


def face(sp):
    skin = SKIN[sp['skin']] if sp['skin'] in SKIN else sp['skin']
    out = [path('M78,96 C78,62 100,52 128,52 C156,52 178,62 178,96 C178,126 158,146 128,146 C98,146 78,126 78,96Z', fill=skin, **ol())]
    eyes, ec = sp.get('eyes', 'round'), sp.get('ec', '#5a3a2a')
    ey = 104
    if eyes in ('round', 'wink', 'big', 'sharp', 'sleepy'):
        for i, x in enumerate((108, 148)):
            if eyes == 'wink' and i == 1:
                out.append(path('M140,%s Q148,%s 156,%s' % (ey, ey - 6, ey), fill='none', stroke=LINE, stroke_width=3.2, stroke_linecap='round'))
                continue
            if eyes == 'sleepy':
                out += [path('M%s,%s Q%s,%s %s,%s Z' % (f(x - 8), ey - 1, f(x), ey + 10, f(x + 8), ey - 1), fill=ec, **ol(2)),
                        line(x - 9, ey - 1, x + 9, ey - 1, stroke=LINE, stroke_width=3, stroke_linecap='round')]
                continue
            ry = 10 if eyes == 'big' else 8.5
            out += [ellipse(x, ey, 7, ry, fill=LINE), ellipse(x, ey + 1.5, 5, ry - 2.5, fill=ec),
                    circle(x - 2, ey - 3.5, 2.6, fill='#ffffff'), circle(x + 2.2, ey + 3, 1.2, fill='#ffffff')]
            if eyes == 'sharp':
                out.append(path('M%s,%s L%s,%s' % (f(x - 10), f(ey - 9 + (i * 2 - 1) * -2), f(x + 9), f(ey - 9 - (i * 2 - 1) * -2)),
                                stroke=LINE, stroke_width=3.5, stroke_linecap='round'))
    elif eyes == 'happy':
        for x in (108, 148):
            out.append(path('M%s,%s Q%s,%s %s,%s' % (f(x - 8), ey + 2, f(x), ey - 8, f(x + 8), ey + 2), fill='none', stroke=LINE, stroke_width=3.4, stroke_linecap='round'))
    elif eyes == 'dot':
        out += [circle(108, ey, 4, fill=LINE), circle(148, ey, 4, fill=LINE)]
    elif eyes == 'one':
        out += [ellipse(128, ey - 2, 13, 15, fill='#ffffff', **ol(2.5)), circle(128, ey, 8, fill=ec), circle(128, ey, 4, fill=LINE), circle(124, ey - 5, 3, fill='#ffffff')]
    elif eyes == 'mask':
        pass
    if eyes not in ('one', 'mask', 'none') and sp.get('brows', True):
        bc = darker(sp['hc'], 0.2)
        out += [path('M100,88 Q108,85 116,88', fill='none', stroke=bc, stroke_width=2.4, stroke_linecap='round'),
                path('M140,88 Q148,85 156,88', fill='none', stroke=bc, stroke_width=2.4, stroke_linecap='round')]
    if eyes != 'none' and eyes != 'mask':
        out += [ellipse(96, 120, 7, 4, fill='#ff8a8a', fill_opacity=0.45), ellipse(160, 120, 7, 4, fill='#ff8a8a', fill_opacity=0.45)]
    mouth = sp.get('mouth', 'smile')
    if eyes != 'none' and eyes != 'mask':
        if mouth == 'smile':
            out.append(path('M121,124 Q128,130 135,124', fill='none', stroke=LINE, stroke_width=2.6, stroke_linecap='round'))
        elif mouth == 'open':
            out.append(path('M120,122 Q128,136 136,122Z', fill='#c84a4a', **ol(2.2)))
        elif mouth == 'cat':
            out.append(path('M118,123 Q123,128 128,123 Q133,128 138,123', fill='none', stroke=LINE, stroke_width=2.4, stroke_linecap='round'))
        elif mouth == 'fang':
            out += [path('M119,122 Q128,132 137,122Z', fill='#c84a4a', **ol(2.2)), polygon([(122, 123), (126, 123), (124, 128)], fill='#ffffff')]
        elif mouth == 'flat':
            out.append(line(122, 125, 134, 125, stroke=LINE, stroke_width=2.6, stroke_linecap='round'))
        elif mouth == 'grin':
            out.append(path('M116,120 Q128,134 140,120Z', fill='#ffffff', **ol(2.2)))
        elif mouth == 'beak':
            out.append(path('M120,114 L136,114 L128,130Z', fill=GOLD, **ol(2.2)))
        elif mouth == 'o':
            out.append(ellipse(128, 126, 4, 5, fill='#c84a4a', **ol(2)))
    marks = sp.get('marks')
    if marks == 'fox':
        out += [path('M94,98 L88,94 M162,98 L168,94', stroke=VERM, stroke_width=3, stroke_linecap='round'),
                path('M124,70 Q128,62 132,70', fill='none', stroke=VERM, stroke_width=3, stroke_linecap='round')]
    elif marks == 'whiskers':
        for y in (114, 120):
            out += [line(80, y, 94, y + 1, stroke=LINE, stroke_width=1.6), line(162, y + 1, 176, y, stroke=LINE, stroke_width=1.6)]
    elif marks == 'tanuki':
        out += [ellipse(108, 106, 14, 11, fill='#5a4030', fill_opacity=0.35), ellipse(148, 106, 14, 11, fill='#5a4030', fill_opacity=0.35)]
    elif marks == 'kabuki':
        out += [path('M96,96 Q104,84 118,92', fill='none', stroke=VERM, stroke_width=3.5, stroke_linecap='round'),
                path('M160,96 Q152,84 138,92', fill='none', stroke=VERM, stroke_width=3.5, stroke_linecap='round')]
    elif marks == 'freckles':
        for x, y in ((98, 114), (104, 117), (152, 117), (158, 114)):
            out.append(circle(x, y, 1.5, fill='#b4705a'))
    elif marks == 'dot':  # noble brow dots (hina, okina)
        out += [ellipse(112, 80, 4, 2.5, fill=LINE), ellipse(144, 80, 4, 2.5, fill=LINE)]
    elif marks == 'moon':
        out.append(path('M124,66 A6,6 0 1 0 134,72 A5,5 0 1 1 124,66Z', fill=GOLD))
    if sp.get('nose') == 'tengu':
        out.append(path('M124,108 C126,104 130,104 132,108 L150,122 C148,126 144,126 140,124Z', fill=darker(skin, 0.05), **ol(2.4)))
    elif sp.get('nose') == 'beak':
        out.append(path('M120,110 L136,110 L128,126Z', fill=GOLD, **ol(2.2)))
    elif sp.get('nose') == 'snout':
        out += [ellipse(128, 118, 12, 8, fill=lighter(skin, 0.3), **ol(2)), circle(124, 117, 1.8, fill=LINE), circle(132, 117, 1.8, fill=LINE)]
    elif sp.get('nose') == 'trunk':
        out.append(path('M122,110 C120,130 114,140 106,142 C110,146 122,142 134,112Z', fill=skin, **ol(2.4)))
    if sp.get('beard'):
        out.append(path('M104,128 C104,152 118,166 128,168 C138,166 152,152 152,128 C144,136 134,134 128,132 C122,134 112,136 104,128Z',
                        fill=sp['beard'], **ol(2.4)))
    return out


# --- headwear --------------------------------------------------------------------------------------

def hat(sp):
    kind, c = sp.get('hat'), sp.get('hatc', '#2b2424')
    o = ol()
    if not kind:
        return []
    if kind == 'eboshi':
        return [path('M104,54 C100,20 120,6 148,14 C154,24 154,40 152,54Z', fill=c, **o), path('M104,54 L152,54', stroke=LINE, stroke_width=2)]
    if kind == 'tokin':
        return [path('M114,46 L118,30 L138,30 L142,46Z', fill=c, **o), rect(112, 44, 32, 6, 2, fill=c, **o)]
    if kind == 'kasa':
        return [path('M58,74 Q128,10 198,74 Q128,62 58,74Z', fill=c if c != '#2b2424' else '#e0c080', **o),
                path('M128,28 L128,66 M100,44 L92,70 M156,44 L164,70', stroke=darker('#e0c080', 0.3), stroke_width=1.6)]
    if kind == 'headband':
        return [path('M78,80 Q128,64 178,80 L178,88 Q128,72 78,88Z', fill=c, **ol(2.2)), path('M176,82 L194,74 L190,90Z', fill=c, **ol(2))]
    if kind == 'plate':
        return [ellipse(128, 46, 26, 9, fill='#f6f0d8', **o), ellipse(128, 46, 18, 5, fill='#bfe4f0')]
    if kind == 'leaf':
        return [path('M128,40 C114,26 120,12 136,8 C140,22 140,32 128,40Z', fill='#5fbf4a', **o), line(128, 40, 134, 14, stroke='#3a8a2a', stroke_width=1.8)]
    if kind == 'halo':
        return [ellipse(128, 30, 34, 9, fill='none', stroke=GOLD, stroke_width=6), ellipse(128, 30, 34, 9, fill='none', stroke=GOLD_L, stroke_width=2)]
    if kind == 'crown':
        return [path('M100,58 L98,30 L114,44 L128,24 L142,44 L158,30 L156,58Z', fill=GOLD, **o), circle(128, 46, 4, fill=VERM)]
    if kind == 'hina':
        return [path('M108,50 L112,28 L122,38 L128,22 L134,38 L144,28 L148,50Z', fill=GOLD, **o), line(100, 52, 156, 52, stroke=GOLD_D, stroke_width=3)]
    if kind == 'enma':
        return [path('M92,60 L92,30 Q128,18 164,30 L164,60Z', fill='#2b2424', **o), rect(112, 32, 32, 14, 2, fill=GOLD, **ol(2)),
                line(92, 48, 164, 48, stroke=GOLD, stroke_width=2.5)]
    if kind == 'hood':
        return [path('M72,120 C60,40 100,26 128,26 C156,26 196,40 184,120 L172,118 C176,70 156,52 128,52 C100,52 80,70 84,118Z', fill=c, **o)]
    if kind == 'flower':
        fc = sp.get('flowerc', '#ff8fb0')
        out = []
        for a in range(0, 360, 72):
            out.append(circle(164 + 7 * math.cos(math.radians(a)), 60 + 7 * math.sin(math.radians(a)), 6, fill=fc, **ol(1.6)))
        out.append(circle(164, 60, 4, fill=GOLD_L))
        return out
    if kind == 'ribbon':
        rc = sp.get('c2', VERM)
        return [path('M128,40 L106,28 L108,52Z M128,40 L150,28 L148,52Z', fill=rc, **ol(2)), circle(128, 40, 5, fill=rc, **ol(2))]
    if kind == 'snowcap':
        return [path('M80,70 C80,30 176,30 176,70 Q128,58 80,70Z', fill=c, **o), circle(128, 30, 9, fill='#ffffff', **ol(2)),
                path('M80,70 Q128,58 176,70', fill='none', stroke='#ffffff', stroke_width=6)]
    if kind == 'kabuto':
        return [path('M78,74 C78,30 178,30 178,74Z', fill=c, **o), path('M104,46 L90,14 L128,38 L166,14 L152,46Z', fill=GOLD, **ol(2.2)),
                path('M72,76 L184,76 L190,86 L66,86Z', fill=darker(c, 0.2), **ol(2.2))]
    if kind == 'bowl':
        return [path('M66,70 Q128,30 190,70 Q190,80 178,80 L78,80 Q66,80 66,70Z', fill=c, **o)]
    if kind == 'umbrella':
        return [path('M48,72 Q128,-10 208,72Z', fill=c, **o)] + \
            [line(128, 20, x, 72, stroke=darker(c, 0.3), stroke_width=2) for x in (72, 100, 156, 184)] + [rect(124, 6, 8, 14, 2, fill=WOOD, **ol(2))]
    if kind == 'tenkan':  # the little white triangle of a ghost's headband
        return [path('M84,76 Q128,62 172,76', fill='none', stroke='#ffffff', stroke_width=4), polygon([(118, 72), (138, 72), (128, 54)], fill='#ffffff', **ol(2))]
    if kind == 'tiara':
        return [path('M98,60 Q128,44 158,60', fill='none', stroke=GOLD, stroke_width=5), polygon(star_points(128, 50, 8, 3.5), fill=GOLD_L, **ol(1.6))]
    if kind == 'moon':
        return [path('M150,40 A16,16 0 1 0 168,62 A13,13 0 1 1 150,40Z', fill=GOLD, **ol(2))]
    if kind == 'flame':
        return [path('M128,8 C140,24 152,30 148,44 C146,52 138,56 128,56 C118,56 110,52 108,44 C104,30 116,24 128,8Z', fill='#ff8a3d', **o),
                path('M128,26 C134,34 138,40 134,48 C130,52 126,52 122,48 C118,40 122,34 128,26Z', fill='#ffe27a')]
    if kind == 'carp':
        return [path('M84,40 C100,20 156,20 170,40 L190,28 L186,50 L190,70 L170,58 C156,76 100,76 84,58Z', fill=c, **o),
                circle(98, 46, 6, fill='#ffffff', **ol(2)), circle(98, 46, 3, fill=LINE)]
    raise KeyError(kind)


# --- held items --------------------------------------------------------------------------------------

def held(sp):
    kind = sp.get('acc')
    if not kind:
        return []
    hx, hy = sp.get('_hand', (180, 206))   # the right hand
    o = ol(2.4)
    c = sp.get('accc', GOLD)
    if kind == 'gohei':
        return [line(hx, hy + 8, hx + 20, hy - 60, stroke=WOOD_L, stroke_width=5, stroke_linecap='round'),
                place([path('M0,0 L8,0 L8,10 L14,10 L14,22 L6,22 L6,12 L0,12Z', fill='#ffffff', **ol(1.4))], hx + 20, hy - 60),
                place([path('M0,0 L-8,0 L-8,10 L-14,10 L-14,22 L-6,22 L-6,12 L0,12Z', fill='#ffffff', **ol(1.4))], hx + 20, hy - 60)]
    if kind == 'fan':
        return [path('M%s,%s L%s,%s A40,40 0 0 1 %s,%s Z' % (f(hx), f(hy), f(hx + 6), f(hy - 44), f(hx + 40), f(hy - 18)), fill=c, **o),
                path('M%s,%s L%s,%s M%s,%s L%s,%s' % (f(hx), f(hy), f(hx + 22), f(hy - 38), f(hx), f(hy), f(hx + 34), f(hy - 30)), stroke=darker(c, 0.3), stroke_width=1.6)]
    if kind == 'sword':
        return [line(hx - 4, hy + 10, hx + 30, hy - 60, stroke='#e8eef6', stroke_width=6, stroke_linecap='round'),
                line(hx - 4, hy + 10, hx + 30, hy - 60, stroke=LINE, stroke_width=1.2),
                line(hx - 8, hy - 2, hx + 10, hy + 6, stroke=GOLD, stroke_width=5, stroke_linecap='round'),
                line(hx - 10, hy + 14, hx - 2, hy - 2, stroke=VERM_D, stroke_width=6, stroke_linecap='round')]
    if kind == 'sticks':
        return [line(hx - 6, hy + 6, hx + 24, hy - 40, stroke=WOOD_L, stroke_width=5, stroke_linecap='round'), circle(hx + 24, hy - 40, 5, fill=VERM, **ol(1.6)),
                line(76, hy + 6, 56, hy - 40, stroke=WOOD_L, stroke_width=5, stroke_linecap='round'), circle(56, hy - 40, 5, fill=VERM, **ol(1.6))]
    if kind == 'flute':
        return [line(150, 126, 204, 150, stroke=WOOD_D, stroke_width=7, stroke_linecap='round'), line(150, 126, 204, 150, stroke=WOOD_L, stroke_width=3, stroke_linecap='round')]
    if kind == 'bell':  # kagura suzu
        out = [line(hx, hy + 6, hx + 10, hy - 40, stroke=WOOD_L, stroke_width=4, stroke_linecap='round')]
        for dx, dy in ((0, -48), (-8, -40), (8, -40), (-4, -32), (10, -30)):
            out.append(circle(hx + 10 + dx, hy + dy, 5, fill=GOLD, **ol(1.5)))
        out.append(path('M%s,%s q-8,20 -16,30 M%s,%s q4,20 12,30' % (f(hx + 8), f(hy - 30), f(hx + 12), f(hy - 30)), fill='none', stroke=c if c != GOLD else VERM, stroke_width=3))
        return out
    if kind == 'lantern':
        return [line(hx, hy, hx + 8, hy - 30, stroke=WOOD, stroke_width=3.5), rect(hx - 6, hy - 30, 28, 6, 2, fill='#2b2424'),
                ellipse(hx + 8, hy - 8, 15, 18, fill='#ffd27a', **o), rect(hx - 4, hy + 8, 24, 5, 2, fill='#2b2424')]
    if kind == 'umbrella':
        return [line(hx, hy + 6, hx + 4, hy - 40, stroke=WOOD, stroke_width=4), path('M%s,%s Q%s,%s %s,%s Z' % (f(hx - 36), f(hy - 40), f(hx + 4), f(hy - 90), f(hx + 44), f(hy - 40)), fill=c, **o)]
    if kind == 'mallet':
        return [line(hx, hy + 4, hx + 18, hy - 30, stroke=WOOD, stroke_width=5, stroke_linecap='round'),
                rect(hx + 2, hy - 54, 34, 24, 6, fill=c, transform='rotate(-25 %s %s)' % (f(hx + 18), f(hy - 42)), **o)]
    if kind == 'hammer':
        return [line(hx, hy + 4, hx + 14, hy - 34, stroke=WOOD_L, stroke_width=5, stroke_linecap='round'),
                rect(hx + 2, hy - 46, 26, 12, 2, fill='#8a8f9a', **o)]
    if kind == 'ofuda':
        return [rect(hx - 2, hy - 42, 16, 40, 1, fill=PAPER, transform='rotate(12 %s %s)' % (f(hx), f(hy)), **o),
                rect(hx + 3, hy - 34, 6, 22, fill=VERM, transform='rotate(12 %s %s)' % (f(hx), f(hy)))]
    if kind == 'scoop':
        return [line(hx, hy + 4, hx + 12, hy - 22, stroke=WOOD_L, stroke_width=4), circle(hx + 16, hy - 32, 12, fill='#ffffff', fill_opacity=0.7, **o),
                path('M%s,%s q6,-4 12,0 q-6,4 -12,0Z' % (f(hx + 10), f(hy - 32)), fill='#ff7a3a')]
    if kind == 'candyfloss':
        return [line(hx, hy + 6, hx + 8, hy - 24, stroke=WOOD_L, stroke_width=3.5), circle(hx + 10, hy - 40, 18, fill='#ffc8e0', **o),
                circle(hx + 2, hy - 46, 8, fill='#ffe0ee')]
    if kind == 'fire':
        return [path('M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s Z' % (
            f(hx + 6), f(hy - 50), f(hx + 20), f(hy - 34), f(hx + 22), f(hy - 20), f(hx + 8), f(hy - 10),
            f(hx - 8), f(hy - 20), f(hx - 6), f(hy - 36), f(hx + 6), f(hy - 50)), fill=c if c != GOLD else '#7ad0ff', **o),
                circle(hx + 7, hy - 24, 6, fill='#ffffff', fill_opacity=0.8)]
    if kind == 'scroll':
        return [rect(hx - 10, hy - 30, 14, 40, 2, fill=PAPER, **o), rect(hx - 14, hy - 34, 22, 6, 3, fill=WOOD, **ol(2)), rect(hx - 14, hy + 8, 22, 6, 3, fill=WOOD, **ol(2))]
    if kind == 'mask':  # a festival mask worn on the side of the head
        mc = sp.get('accc', '#ffffff')
        return [ellipse(170, 62, 20, 24, fill=mc, transform='rotate(20 170 62)', **o),
                path('M160,56 L168,60 M176,62 L184,60', stroke=VERM, stroke_width=3, stroke_linecap='round'),
                path('M166,74 Q172,78 178,74', fill='none', stroke=LINE, stroke_width=2)]
    if kind == 'sake':
        return [ellipse(hx + 6, hy - 14, 14, 18, fill='#d8a060', **o), rect(hx + 2, hy - 36, 8, 8, 2, fill=WOOD_D), rect(hx - 6, hy - 18, 24, 5, fill=VERM)]
    if kind == 'rice':
        out = [line(hx, hy + 6, hx + 6, hy - 50, stroke='#c8a040', stroke_width=3)]
        for k in range(6):
            out.append(ellipse(hx + 6 + (k % 2) * 8 - 4, hy - 50 + k * 7, 4, 6, fill=GOLD, **ol(1.2)))
        return out
    if kind == 'leaf':
        return [path('M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s Z' % (
            f(hx), f(hy), f(hx - 6), f(hy - 30), f(hx + 20), f(hy - 50), f(hx + 30), f(hy - 50),
            f(hx + 32), f(hy - 30), f(hx + 16), f(hy - 8), f(hx), f(hy)), fill=c if c != GOLD else '#e8503a', **o)]
    if kind == 'staff':
        return [line(hx, hy + 30, hx + 6, hy - 90, stroke=WOOD, stroke_width=5, stroke_linecap='round'), circle(hx + 6, hy - 94, 10, fill='none', stroke=GOLD, stroke_width=4),
                circle(hx - 2, hy - 84, 3.5, fill=GOLD), circle(hx + 14, hy - 84, 3.5, fill=GOLD)]
    if kind == 'drums':
        out = []
        for k in range(8):
            a = math.radians(-180 + k * 25.7)
            x, y = 128 + 108 * math.cos(a), 132 + 98 * math.sin(a)
            out += [circle(x, y, 12, fill=VERM, **ol(2.2)), circle(x, y, 5, fill=GOLD)]
        out += [path('M20,132 A108,98 0 0 1 236,132', fill='none', stroke=GOLD_D, stroke_width=4)]
        return out
    if kind == 'windbag':
        return [path('M150,150 C170,120 230,110 236,150 C240,180 200,196 172,184 Z', fill='#8ad0a8', **o),
                path('M160,152 C180,140 214,140 226,154', fill='none', stroke='#ffffff', stroke_width=3)]
    if kind == 'star':
        return [polygon(star_points(hx + 10, hy - 30, 18, 8), fill=GOLD_L, **o)]
    if kind == 'kettle':
        return [path('M90,196 C84,232 172,232 166,196 Z', fill='#5a4a40', **o), rect(102, 186, 52, 12, 4, fill='#6a5a50', **o),
                path('M104,186 Q128,168 152,186', fill='none', stroke='#3a3030', stroke_width=4)]
    if kind == 'wisp':
        return [path('M200,90 C220,100 222,130 204,140 C190,146 176,136 178,120 C180,108 196,110 200,90Z', fill='#a8e0ff', fill_opacity=0.85, **ol(2)),
                circle(196, 124, 5, fill='#ffffff')]
    if kind == 'snowball':
        return [circle(hx + 8, hy - 10, 14, fill='#ffffff', **o)]
    if kind == 'brush':
        return [line(hx, hy + 6, hx + 20, hy - 40, stroke=WOOD_L, stroke_width=5, stroke_linecap='round'), path('M%s,%s l6,-14 l6,10Z' % (f(hx + 16), f(hy - 36)), fill=LINE)]
    if kind == 'beans':
        return [path('M%s,%s Q%s,%s %s,%s Z' % (f(hx - 16), f(hy - 10), f(hx + 8), f(hy + 14), f(hx + 32), f(hy - 10)), fill='#c8a060', **o)] + \
            [circle(hx + dx, hy - 12, 3.5, fill='#8a2a2a') for dx in (-6, 2, 10, 18)]
    if kind == 'noodles':
        return [rect(hx - 12, hy - 20, 34, 22, 4, fill='#ffffff', **o)] + \
            [path('M%s,%s q4,-6 8,0 q4,6 8,0' % (f(hx - 8), f(hy - 22 + k * 4)), fill='none', stroke='#d89a40', stroke_width=2.5) for k in range(2)] + \
            [line(hx + 14, hy - 20, hx + 26, hy - 44, stroke=WOOD_L, stroke_width=2.5)]
    if kind == 'firework':
        out = [line(hx, hy + 4, hx + 8, hy - 20, stroke=WOOD_L, stroke_width=3)]
        for a in range(0, 360, 30):
            out.append(line(hx + 10 + 8 * math.cos(math.radians(a)), hy - 40 + 8 * math.sin(math.radians(a)),
                            hx + 10 + 20 * math.cos(math.radians(a)), hy - 40 + 20 * math.sin(math.radians(a)),
                            stroke=(GOLD, VERM_L, '#7ad0ff')[a // 30 % 3], stroke_width=3, stroke_linecap='round'))
        return out
    if kind == 'book':
        return [rect(hx - 16, hy - 26, 30, 36, 3, fill=sp.get('accc', NIGHT), **o), rect(hx - 12, hy - 22, 22, 28, 2, fill=PAPER)]
    if kind == 'paw':  # beckoning paw raised beside the face
        return [circle(186, 128, 13, fill=sp.get('accc', '#ffffff'), **o), circle(182, 124, 3, fill='#ffc2c8'), circle(190, 124, 3, fill='#ffc2c8')]
    if kind == 'chime':
        return [line(hx, hy, hx + 6, hy - 28, stroke=WOOD_L, stroke_width=3), path('M%s,%s A12,12 0 0 1 %s,%s Z' % (f(hx - 6), f(hy - 30), f(hx + 18), f(hy - 30)),
                fill='#bfe8ff', fill_opacity=0.9, **o), line(hx + 6, hy - 30, hx + 6, hy - 10, stroke=LINE, stroke_width=1.5),
                rect(hx + 1, hy - 12, 10, 16, 1, fill='#ff8fb0', **ol(1.4))]
    if kind == 'temari':
        tm = sp['_s'].rg('tm', [(0, '#fff0f0'), (1, '#e86a8a')], cx='40%', cy='35%', r='70%')
        return [circle(hx + 4, hy - 12, 15, fill=tm, **o), path('M%s,%s Q%s,%s %s,%s M%s,%s Q%s,%s %s,%s' % (
            f(hx - 10), f(hy - 14), f(hx + 4), f(hy - 2), f(hx + 18), f(hy - 14), f(hx), f(hy - 26), f(hx + 10), f(hy - 12), f(hx), f(hy + 2)),
            fill='none', stroke=GOLD_D, stroke_width=2)]
    if kind == 'pearl':
        pl = sp['_s'].rg('pearl', [(0, '#ffffff'), (0.6, '#cfe6ff'), (1, '#8ab0e0')], cx='40%', cy='35%', r='70%')
        return [circle(hx + 4, hy - 14, 13, fill=pl, **o), path('M%s,%s q4,-14 12,-16' % (f(hx + 4), f(hy - 27)), fill='none', stroke='#ffffff', stroke_width=2)]
    if kind == 'shaku':
        return [rect(hx - 3, hy - 44, 9, 52, 3, fill='#e9c58c', transform='rotate(10 %s %s)' % (f(hx), f(hy)), **o)]
    if kind == 'sickle':
        return [line(hx, hy + 6, hx + 10, hy - 24, stroke=WOOD, stroke_width=5, stroke_linecap='round'),
                path('M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s Z' % (f(hx + 10), f(hy - 24), f(hx + 20), f(hy - 50), f(hx + 44), f(hy - 44), f(hx + 46), f(hy - 28),
                     f(hx + 38), f(hy - 38), f(hx + 22), f(hy - 40), f(hx + 10), f(hy - 24)), fill='#e8eef6', **o)]
    if kind == 'tube':
        return [rect(hx - 6, hy - 40, 16, 46, 3, fill='#a9c46a', **o), line(hx - 6, hy - 22, hx + 10, hy - 22, stroke='#6a8a3a', stroke_width=2),
                circle(hx + 2, hy - 46, 9, fill='#ffd27a', **ol(2)), path('M%s,%s L%s,%s L%s,%s' % (f(hx - 5), f(hy - 50), f(hx - 2), f(hy - 60), f(hx + 2), f(hy - 53)), fill='#ffd27a', **ol(1.6)),
                circle(hx - 1, hy - 47, 1.5, fill=LINE)]
    if kind == 'broom':
        return [line(hx, hy + 6, hx + 20, hy - 50, stroke=WOOD_L, stroke_width=4, stroke_linecap='round'),
                path('M%s,%s L%s,%s L%s,%s L%s,%s Z' % (f(hx - 6), f(hy + 4), f(hx + 4), f(hy - 4), f(hx - 2), f(hy + 30), f(hx - 22), f(hy + 24)), fill='#d8b45e', **o)]
    if kind == 'senbei':
        return [circle(hx + 6, hy - 10, 13, fill='#d8a060', **o), circle(hx + 2, hy - 14, 2, fill='#a06a30'), circle(hx + 10, hy - 6, 2, fill='#a06a30')]
    if kind == 'pinwheel':
        out = [line(hx, hy + 6, hx + 4, hy - 34, stroke=WOOD_L, stroke_width=3.5)]
        for k, c_ in enumerate(('#ff6f61', '#ffd35a', '#6ab0f0', '#7fd86a')):
            out.append(path('M0,0 L0,-16 Q10,-14 0,0Z', fill=c_, transform='translate(%s %s) rotate(%d)' % (f(hx + 4), f(hy - 36), k * 90), **ol(1.5)))
        out.append(circle(hx + 4, hy - 36, 2.5, fill=GOLD))
        return out
    if kind == 'ema':
        return [path('M%s,%s l14,-8 l14,8 l0,18 l-28,0Z' % (f(hx - 8), f(hy - 26)), fill='#e9c58c', **o), circle(hx + 6, hy - 14, 4, fill=VERM),
                line(hx + 6, hy - 34, hx + 6, hy - 40, stroke=VERM, stroke_width=2)]
    if kind == 'bamboo':
        return [rect(hx - 4, hy - 60, 10, 70, 3, fill='#8fbf5a', **o), line(hx - 4, hy - 36, hx + 6, hy - 36, stroke='#5f8f3a', stroke_width=2),
                line(hx - 4, hy - 12, hx + 6, hy - 12, stroke='#5f8f3a', stroke_width=2), path('M%s,%s q14,-10 20,-2 q-10,6 -20,2Z' % (f(hx + 4), f(hy - 50)), fill='#8fbf5a', **ol(1.5))]
    if kind == 'thread':
        return [path('M%s,%s L%s,%s' % (f(hx - 30), f(hy - 60), f(hx + 20), f(hy - 20)), stroke='#ff9ad0', stroke_width=2),
                ellipse(hx + 4, hy - 10, 10, 16, fill='#ffd0e8', **o), line(hx - 6, hy - 10, hx + 14, hy - 10, stroke='#e080b0', stroke_width=2)]
    raise KeyError(kind)


# --- the whole figure ----------------------------------------------------------------------------------

def figure(sp):
    out = []
    wide = sp.get('outfit', 'kimono') in ('miko', 'priest', 'kimono', 'robe', 'monk', 'yukata', 'dress', 'fur')
    sp['_hand'] = (180, 206) if wide else (176, 188)
    if sp.get('aura') and not sp.get('_sil'):
        out.append(circle(128, 124, 116, fill=sp['_s'].rg('aura_' + sp['aura'][1:], [(0, sp['aura'], 0.6), (1, sp['aura'], 0)])))
    if not sp.get('_sil'):
        out.append(ellipse(128, 246, 56, 8, fill='#2a1a14', fill_opacity=0.2))
    if sp.get('acc') == 'drums':
        out += held(sp)
    out += wings(sp) + tails(sp)
    neck = 'translate(38 -26) scale(0.8)'
    if sp.get('long_neck'):
        skin = SKIN[sp['skin']]
        out.append(g(hair_back(sp), transform=neck))
        out.append(path('M116,152 C100,126 150,120 136,88 L156,88 C168,124 122,128 140,152Z', fill=skin, **ol()))
    else:
        out += hair_back(sp)
    out += body(sp)
    if sp.get('acc') == 'kettle':
        out += held(sp)
    head = ears(sp) + horns(sp) + face(sp) + ears(sp, front=True) + hair_front(sp) + hat(sp)
    if sp.get('long_neck'):
        head = [g(head, transform=neck)]
    out += head
    if sp.get('acc') not in ('drums', 'kettle'):
        out += held(sp)
    return out


def silhouette(fragments):
    """Same outline, flat slate, with a pale question mark: for characters not yet owned."""
    import re
    txt = ''.join(_flat(fragments))
    txt = re.sub(r'fill="(?!none)[^"]*"', 'fill="#3d4558"', txt)
    txt = re.sub(r'stroke="(?!none)[^"]*"', 'stroke="#3d4558"', txt)
    txt = re.sub(r'(fill|stroke)-opacity="[^"]*"', '', txt)
    txt = re.sub(r'fill="url\(#[^)]*\)"', 'fill="#3d4558"', txt)
    return txt


def _flat(x):
    if isinstance(x, (list, tuple)):
        for y in x:
            yield from _flat(y)
    elif x:
        yield x


QMARK = [path('M110,96 Q110,70 128,70 Q148,70 148,90 Q148,104 134,110 Q128,113 128,124 L128,130', fill='none',
              stroke='#c8d2e6', stroke_width=13, stroke_linecap='round', stroke_linejoin='round'),
         circle(128, 154, 8, fill='#c8d2e6')]


# --- the roster's looks ------------------------------------------------------------------------------
# One line per character: what makes them themselves. Keys: skin, hair (style), hc (hair colour),
# eyes, ec, mouth, outfit, c1/c2/c3 (clothing colours), pat/patc (fabric pattern), obi, sleeve,
# ears, tail, horns, wings, hat, acc (held item), marks, nose, beard, aura, scarf, necklace.
def S(**kw):
    kw.setdefault('skin', 'light')
    kw.setdefault('hair', 'long')
    kw.setdefault('hc', '#4a2c20')
    return kw


SPECS = {
    'VELKA': S(skin='fair', hair='twin', hc='#f4c25a', c2=VERM, eyes='big', ec='#3a8ad0', mouth='open', outfit='miko', acc='gohei', hat='flower', flowerc='#ff8fb0'),
    'KITSUNEBI': S(hair='long', hc='#ff9a3d', ears='fox', tail='fox', outfit='kimono', c1='#3a3060', c2='#ff9a3d', pat='stars', patc='#ffd27a', marks='fox', acc='fire', accc='#7ad0ff', eyes='sharp', ec='#ffb000'),
    'PONTA': S(skin='tan', hair='short', hc='#8a5a3a', ears='tanuki', tail='tanuki', marks='tanuki', outfit='happi', c1='#6a8a3a', c2='#ffffff', hat='leaf', acc='sake', mouth='grin', eyes='round'),
    'TENGU': S(skin='red', hair='messy', hc='#f4f4f4', beard='#ffffff', nose='tengu', eyes='sharp', ec='#3a2a24', hat='tokin', outfit='robe', c1='#e8e0c8', c2='#6a4a8a', necklace='#f4f4f4', wings='tengu', acc='fan', accc='#f4f4f4', mouth='flat'),
    'KAPPA': S(skin='green', hair='bob', hc='#2f8a5a', hat='plate', outfit='fur', c1='#5aa06a', pat='scales', patc='#8ad08a', mouth='beak', eyes='round', acc='leaf', accc='#8fd060'),
    'AKAONI': S(skin='red', hair='spiky', hc='#3a2a24', horns='oni2', outfit='fur', c1='#f2b13e', c2='#3a2a24', pat='stripes', patc='#3a2a24', acc='mallet', accc='#6a6a7a', mouth='fang', eyes='sharp', ec='#ffd040'),
    'AOONI': S(skin='blue', hair='messy', hc='#f4f4f4', horns='oni1', outfit='fur', c1='#8ad0a8', c2='#2b2424', pat='checks', patc='#2b6a4a', acc='beans', mouth='fang', eyes='round', ec='#2b2424'),
    'INARI': S(skin='fair', hair='long', hc='#fbf6ec', ears='fox', earc='#ffffff', tail='fox', tailc='#ffffff', outfit='kimono', c1='#ffffff', c2=VERM, pat='asanoha', patc='#f2a0a0', obi=VERM, marks='fox', acc='rice', eyes='happy', aura='#ffe9a8'),
    'KANNUSHI': S(hair='short', hc='#d8d8d8', beard='#eeeeee', eyes='happy', outfit='priest', c1='#c8e0f0', c3='#8a6aa8', hat='eboshi', acc='gohei', mouth='smile'),
    'MIKOHARU': S(skin='fair', hair='long', hc='#ff9ec0', hat='flower', flowerc='#ffffff', outfit='miko', acc='fan', accc='#ffc0d8', eyes='round', ec='#d05a8a'),
    'MIKONATSU': S(hair='pony', hc='#3a80c8', c2='#7ad0ff', outfit='miko', acc='chime', eyes='round', ec='#2a6ab0', mouth='open'),
    'MIKOAKI': S(hair='bob', hc='#c8502a', outfit='miko', acc='leaf', accc='#e8503a', hat='flower', flowerc='#ff8a3d', eyes='sleepy', ec='#a04020'),
    'MIKOFUYU': S(skin='snow', hair='hime', hc='#e8f0ff', outfit='miko', scarf='#ffffff', acc='lantern', eyes='round', ec='#6ab0f0'),
    'ZASHIKI': S(skin='fair', hair='bob', hc='#1a1a2a', outfit='kimono', c1='#e05a7a', c2='#ffd040', pat='checks', patc='#ffd0d8', acc='temari', eyes='round', ec='#2a1a1a'),
    'YUKIONNA': S(skin='snow', hair='long', hc='#e8f4ff', outfit='kimono', c1='#ffffff', c2='#6ab0f0', pat='snow', patc='#9ac8f0', obi='#6ab0f0', eyes='sleepy', ec='#6ab0f0', mouth='flat', aura='#c8e8ff'),
    'NEKOMATA': S(hair='messy', hc='#f0a040', ears='cat', tail='cat2', marks='whiskers', mouth='cat', eyes='sharp', ec='#60c040', outfit='kimono', c1='#6a4a8a', c2='#f0a040', pat='dots'),
    'KARASU': S(hair='spiky', hc='#2b2f3a', wings='crow', nose='beak', outfit='armor', c1='#4a4f6a', c2=VERM, hat='tokin', acc='sword', eyes='sharp', ec='#c03030', mouth='flat'),
    'ROKUROKUBI': S(skin='fair', hair='hime', hc='#1a1a2a', long_neck=True, outfit='kimono', c1='#6a5a9a', c2='#e8c0ff', pat='asanoha', patc='#c8b8ff', eyes='sleepy', ec='#6a3a8a'),
    'KARAKASA': S(skin='paper', hair='bald', hat='umbrella', hatc='#e0503a', eyes='one', ec='#3a2a24', mouth='open', outfit='kimono', c1='#f2e0b0', c2='#e0503a', pat='stripes', patc='#e0503a'),
    'CHOCHIN': S(skin='gold', hair='spiky', hc='#2b2424', eyes='big', ec='#ff8000', mouth='open', outfit='happi', c1=VERM, c2='#2b2424', acc='lantern', aura='#ffd27a'),
    'HITOTSUME': S(hair='bald', eyes='one', ec='#6a3a2a', mouth='open', outfit='boy', c1='#5a8ad0', c3='#3a4a6a', hat='kasa'),
    'NURIKABE': S(skin='stone', hair='bald', eyes='dot', mouth='flat', outfit='fur', c1='#b8b0a0', pat='checks', patc='#8b857a', scarf='#8a9a6a'),
    'BAKU': S(skin='lilac', hair='short', hc='#6a5a9a', nose='trunk', ears='tanuki', earc='#c8b8e8', outfit='kimono', c1='#2c3170', c2='#fff3b0', pat='stars', patc='#fff3b0', eyes='sleepy', ec='#6a5a9a', acc='wisp'),
    'AGYO': S(skin='tan', hair='mane', hc='#e0a040', ears='dog', earc='#e0a040', mouth='open', eyes='sharp', ec='#c06010', outfit='fur', c1='#d8cbb4', pat='waves', patc='#b8a880', scarf=VERM),
    'UNGYO': S(skin='tan', hair='mane', hc='#4aa08a', ears='dog', earc='#4aa08a', horns='kirin', hornc='#d8cbb4', mouth='flat', eyes='sharp', ec='#2a6a5a', outfit='fur', c1='#d8cbb4', pat='waves', patc='#b8a880', scarf='#3a80c8'),
    'RAIJIN': S(skin='tan', hair='spiky', hc='#f2f2f2', horns='oni2', outfit='fur', c1='#f2c14e', pat='stripes', patc='#2b2424', acc='drums', mouth='grin', eyes='sharp', ec='#ffd040'),
    'FUJIN': S(skin='green', hair='messy', hc='#e8e8e8', horns='oni1', outfit='fur', c1='#6ab0f0', pat='waves', patc='#ffffff', acc='windbag', mouth='grin', eyes='round'),
    'HINOKAMI': S(skin='tan', hair='spiky', hc='#ff7030', hat='flame', outfit='happi', c1='#c83a2a', c2='#ffd27a', acc='fire', accc='#ff8a3d', eyes='round', ec='#ff8000', mouth='open'),
    'MIZUCHI': S(hair='long', hc='#2a8a8a', horns='dragon', hornc='#bfe8f0', tail='dragon', tailc='#4ab0a0', ears='fin', earc='#8ad0d0', outfit='robe', c1='#2a6a7a', c2='#8ad0d0', pat='waves', patc='#8ad0d0', eyes='sharp', ec='#40d0c0'),
    'RYUJIN': S(hair='long', hc='#f4f4f4', beard='#ffffff', horns='dragon', hornc=GOLD, tail='dragon', tailc='#2a4aa0', outfit='robe', c1='#1f2a72', c2=GOLD, pat='waves', patc='#6a9af0', acc='pearl', eyes='sharp', ec=GOLD, aura='#6a9af0'),
    'KODAMA': S(skin='#e8f4e0', hair='short', hc='#5a9a4a', eyes='dot', mouth='o', outfit='kimono', c1='#4f9468', c2='#a8d88a', pat='leaves', patc='#a8d88a', hat='leaf'),
    'YAMABIKO': S(skin='tan', hair='messy', hc='#b08060', ears='dog', earc='#b08060', outfit='boy', c1='#c8a060', c3='#5a4a3a', mouth='open', eyes='happy', hat='headband', hatc='#ffffff'),
    'AZUKIARAI': S(skin='tan', hair='bald', outfit='monk', c1='#a08060', c2='#6a5030', acc='beans', eyes='happy', mouth='grin', hat='kasa'),
    'NOPPERA': S(hair='short', hc='#2b2424', eyes='none', outfit='kimono', c1='#5a5a6a', c2='#9a9aaa', pat='stripes', patc='#7a7a8a'),
    'OTAFUKU': S(skin='#fff6ee', hair='hime', hc='#1a1a1a', marks='dot', eyes='happy', outfit='kimono', c1='#f08aa0', c2=GOLD, pat='sakura', patc='#ffffff', acc='fan', accc=GOLD),
    'HYOTTOKO': S(skin='tan', hair='bald', mouth='o', eyes='wink', hat='headband', hatc='#3a80c8', outfit='happi', c1='#3a80c8', c2='#ffffff', acc='fan', accc='#f2c14e'),
    'TAIKO': S(skin='tan', hair='short', hc='#2b2424', hat='headband', hatc='#ffffff', outfit='happi', c1='#1f2a72', c2=VERM, acc='sticks', mouth='grin', eyes='sharp', ec='#3a2a24'),
    'FUEFUKI': S(hair='tied', hc='#3a2a24', outfit='priest', c1='#7a9ad0', c3='#e8e0d0', hat='eboshi', acc='flute', eyes='sleepy'),
    'KAGURA': S(hair='hime', hc='#2b1a2a', outfit='miko', hat='tiara', acc='bell', eyes='round', ec='#8a2a4a'),
    'OMIKUJIKO': S(hair='twin', hc='#8a4a2a', c2='#ffd040', outfit='kimono', c1='#ffd040', pat='stars', patc='#ffffff', obi=VERM, acc='ofuda', eyes='big', ec='#8a4a2a', mouth='open'),
    'EMA': S(skin='wood', hair='bob', hc='#8a5a35', c2=VERM, outfit='kimono', c1='#e9c58c', pat='checks', patc='#c89a5a', obi=VERM, acc='ema', hat='ribbon', eyes='round'),
    'SHIKIGAMI': S(skin='paper', hair='short', hc='#f4f0e6', eyes='dot', mouth='flat', outfit='kimono', c1='#fffaf0', c2=VERM, pat='asanoha', patc='#e0c0a0', acc='ofuda'),
    'ONMYOJI': S(hair='tied', hc='#2b2b3a', hat='eboshi', outfit='priest', c1='#ffffff', c3='#4a3a8a', acc='star', eyes='sharp', ec='#6a4ac0', aura='#c8b8ff'),
    'YAMABUSHI': S(skin='tan', hair='messy', hc='#3a2a24', beard='#3a2a24', hat='tokin', outfit='robe', c1='#e8e0c8', c2='#6a8a4a', necklace='#f0f0f0', acc='staff', eyes='sharp'),
    'SHISHIMAI': S(hair='short', hc='#2b2424', hat='hood', hatc=VERM, outfit='fur', c1='#3a7a4a', pat='waves', patc='#ffffff', eyes='big', mouth='grin'),
    'TSUKIUSAGI': S(skin='fair', hair='long', hc='#f4e8ff', ears='rabbit', earc='#ffffff', outfit='kimono', c1='#3a3a80', c2='#fff3b0', pat='stars', patc='#fff3b0', hat='moon', acc='mallet', accc='#e9c58c', eyes='round', ec='#d04060'),
    'ORIHIME': S(skin='fair', hair='bun', hc='#2b1a3a', c2='#ffd0e8', outfit='dress', c1='#ff9ac8', pat='stars', patc='#ffffff', acc='thread', aura='#ffd0f0', eyes='round', ec='#a04a8a'),
    'HIKOBOSHI': S(hair='tied', hc='#2b2b3a', outfit='robe', c1='#4a6ad0', c2=GOLD, pat='stars', patc='#fff3b0', hat='headband', hatc='#ffd040', acc='star', eyes='round', ec='#3a4aa0'),
    'HOTARU': S(hair='bob', hc='#2a4a2a', horns='antenna', hornc='#d8ff80', outfit='yukata', c1='#2a4a6a', c2='#d8ff80', pat='dots', patc='#d8ff80', aura='#d8ff80', acc='lantern', eyes='big', ec='#4a8a2a'),
    'SAKURA': S(skin='fair', hair='wavy', hc='#ffb8d0', hat='flower', flowerc='#ffffff', outfit='dress', c1='#ffd0e0', c2='#ff8fb0', pat='sakura', patc='#ff8fb0', aura='#ffc8dc', eyes='happy'),
    'MOMIJI': S(hair='long', hc='#c83020', horns='oni2', hornc='#ffe0c0', outfit='kimono', c1='#e8503a', c2='#ffb040', pat='leaves', patc='#ffb040', acc='leaf', accc='#ffb040', eyes='sharp', ec='#ff8000', mouth='fang'),
    'TSURARA': S(skin='snow', hair='hime', hc='#a8d8ff', outfit='kimono', c1='#d8f0ff', c2='#6ab0f0', pat='snow', patc='#6ab0f0', hat='tiara', eyes='round', ec='#4a9ae0'),
    'HARUKAZE': S(hair='messy', hc='#9ad06a', outfit='boy', c1='#8ad0a8', c3='#4a8a6a', scarf='#ffffff', acc='pinwheel', eyes='happy', mouth='open'),
    'SEMI': S(skin='tan', hair='short', hc='#4a6a3a', wings='cicada', outfit='yukata', c1='#6a8a4a', c2='#d8c060', pat='stripes', patc='#8aaa5a', eyes='big', ec='#4a6a3a', mouth='open'),
    'INAHO': S(hair='long', hc='#e0b040', hat='kasa', acc='rice', outfit='priest', c1='#f2d060', c3='#6a8a3a', eyes='happy', aura='#ffe9a8'),
    'YUKIDARUMA': S(skin='snow', hair='bald', hat='bowl', hatc=VERM, eyes='dot', outfit='fur', c1='#ffffff', scarf='#3a80c8', acc='snowball', mouth='smile', brows=False),
    'KOTODAMA': S(skin='ghost', hair='long', hc='#b8a8ff', outfit='robe', c1='#ffffff', c2='#b8a8ff', pat='asanoha', patc='#b8a8ff', acc='scroll', aura='#d8c8ff', eyes='sleepy', ec='#6a5ad0', mouth='o'),
    'FUKUROU': S(hair='short', hc='#a07850', ears='owl', earc='#a07850', wings='owl', nose='beak', eyes='big', ec='#ffb000', outfit='robe', c1='#6a5030', c2='#d8c0a0', pat='dots', patc='#d8c0a0', acc='book'),
    'SHIRAHEBI': S(skin='snow', hair='long', hc='#f4f4ff', tail='snake', tailc='#ffffff', eyes='sharp', ec='#e04060', outfit='kimono', c1='#ffffff', c2='#c04060', pat='scales', patc='#e0e4f0', obi='#c04060', acc='pearl'),
    'MANEKINEKO': S(skin='fair', hair='short', hc='#ffffff', ears='cat', earc='#ffffff', marks='whiskers', mouth='cat', eyes='happy', acc='paw', accc='#ffffff', outfit='happi', c1=VERM, c2=GOLD, necklace=GOLD),
    'DARUMA': S(hair='bald', hat='hood', hatc='#d8302a', beard='#2b2424', eyes='round', ec='#2b2424', outfit='fur', c1='#d8302a', scarf=GOLD, mouth='flat'),
    'HANNYA': S(skin='#f4f0e0', hair='long', hc='#2b2424', horns='oni2', hornc='#f4f0e0', outfit='kimono', c1='#6a2a4a', c2='#c0a060', pat='scales', patc='#c0a060', eyes='sharp', ec=GOLD, mouth='fang'),
    'JIZO': S(skin='stone', hair='bald', eyes='happy', mouth='smile', outfit='monk', c1='#b8b0a0', c2='#8b857a', scarf=VERM, acc='pearl'),
    'ENMA': S(skin='red', hat='enma', hair='short', hc='#2b2424', beard='#2b2424', eyes='sharp', ec='#ffd040', mouth='open', outfit='robe', c1='#8a1a1a', c2=GOLD, collar=GOLD, acc='shaku'),
    'AMABIE': S(skin='fair', hair='wavy', hc='#9ad0ff', mouth='beak', eyes='round', ec='#2a6a8a', tail='fish', tailc='#7ad0c0', outfit='fur', c1='#7ad0c0', pat='scales', patc='#bfeee6'),
    'UMIBOZU': S(skin='#4a5a80', hair='bald', eyes='round', ec='#ffd040', mouth='open', outfit='monk', c1='#2a3a5a', c2='#6a8ab0', pat='waves', patc='#6a8ab0', brows=False),
    'NINGYO': S(skin='fair', hair='wavy', hc='#ff8040', tail='fish', tailc='#ff8aa0', ears='fin', earc='#ffc0d0', outfit='dress', c1='#ffb0c0', necklace='#ffffff', eyes='round', ec='#40a0c0'),
    'KAMAITACHI': S(hair='messy', hc='#d8a060', ears='mouse', earc='#d8a060', tail='dog', tailc='#d8a060', acc='sickle', outfit='happi', c1='#4a8ac0', c2='#ffffff', eyes='sharp', ec='#3a2a24', mouth='fang', scarf='#ffffff'),
    'INUGAMI': S(hair='short', hc='#f4f4f4', ears='dog', earc='#f4f4f4', tail='dog', tailc='#f4f4f4', outfit='priest', c1='#ffffff', c3=VERM, marks='kabuki', eyes='sharp', ec='#3a80c8'),
    'KUDAGITSUNE': S(hair='bob', hc='#ffd27a', ears='fox', earc='#ffd27a', tail='fox', tailc='#ffd27a', acc='tube', outfit='kimono', c1='#6aa050', c2='#ffd27a', pat='leaves', patc='#a8d88a', eyes='big', ec='#c08020', mouth='cat'),
    'KYUBI': S(skin='fair', hair='long', hc='#fff0c0', ears='fox', earc='#fff0c0', tail='fox9', tailc='#fff0c0', outfit='kimono', c1='#8a1a3a', c2=GOLD, pat='sakura', patc=GOLD, eyes='sharp', ec='#c01040', marks='fox', aura='#ffd27a', acc='fan', accc='#8a1a3a'),
    'CHAGAMA': S(skin='tan', hair='short', hc='#8a6a4a', ears='tanuki', earc='#8a6a4a', tail='tanuki', tailc='#8a6a4a', acc='kettle', marks='tanuki', eyes='happy', outfit='fur', c1='#8a6a4a', mouth='grin'),
    'MAMEDANUKI': S(hair='bob', hc='#6a5040', ears='tanuki', earc='#6a5040', tail='tanuki', tailc='#6a5040', marks='tanuki', acc='umbrella', accc='#6a8ac0', eyes='big', outfit='kimono', c1='#4a6a9a', c2='#ffd27a', pat='dots', patc='#a8c8f0'),
    'KINGYO': S(hair='pony', hc='#2b2424', c2='#ff7a3a', outfit='yukata', c1='#ffffff', pat='waves', patc='#6ab0f0', obi='#ff7a3a', acc='scoop', eyes='round', mouth='open'),
    'WATAAME': S(skin='fair', hair='twin', hc='#ffb0d0', c2='#ffffff', outfit='apron', c1='#7ad0c0', acc='candyfloss', eyes='happy', mouth='open'),
    'OMENYA': S(skin='tan', hair='messy', hc='#5a3a2a', acc='mask', accc='#ffffff', outfit='happi', c1='#8a3a8a', c2=GOLD, eyes='happy', mouth='grin'),
    'HANABISHI': S(skin='tan', hair='spiky', hc='#2b2424', hat='headband', hatc='#2b2424', outfit='happi', c1='#2b2f45', c2='#ff7a3a', acc='firework', eyes='sharp', mouth='grin', marks='freckles'),
    'YATAI': S(skin='tan', hair='short', hc='#2b2424', hat='headband', hatc='#ffffff', beard='#2b2424', outfit='apron', c1='#ffffff', c2='#3a4a6a', acc='noodles', eyes='happy'),
    'MIYADAIKU': S(skin='brown', hair='short', hc='#5a3a2a', hat='headband', hatc='#3a80c8', outfit='happi', c1='#3a4a6a', c2='#ffffff', acc='hammer', eyes='round', mouth='smile'),
    'NEGI': S(hair='short', hc='#3a2a24', hat='eboshi', outfit='priest', c1='#e8f0ff', c3='#6aa0e0', acc='ofuda', eyes='round', mouth='open'),
    'KOZO': S(hair='bald', outfit='monk', c1='#4a4a5a', c2='#2b2b3a', acc='broom', eyes='big', ec='#3a2a24', mouth='smile'),
    'SHINME': S(skin='fair', hair='pony', hc='#f4f4f4', c2=VERM, ears='horse', earc='#ffffff', tail='horse', tailc='#f4f4f4', outfit='kimono', c1='#ffffff', obi=VERM, pat='waves', patc='#e0e4ea', necklace=GOLD, eyes='round', ec='#3a2a24'),
    'SHINROKU': S(hair='bob', hc='#c89060', ears='deer', earc='#c89060', horns='antler', hornc='#e8d8b0', outfit='kimono', c1='#c89060', c2='#ffffff', pat='dots', patc='#ffffff', acc='senbei', eyes='big', ec='#3a2a24'),
    'YATAGARASU': S(hair='spiky', hc='#1a1a2a', wings='crow', nose='beak', outfit='robe', c1='#2b2b3a', c2=GOLD, pat='stars', patc=GOLD, eyes='sharp', ec='#ff8000', aura='#ffb04a', hat='halo'),
    'HOUOU': S(hair='wavy', hc='#ff7030', wings='phoenix', hat='crown', outfit='dress', c1='#ffb040', c2='#ff7030', pat='scales', patc='#ff7030', eyes='sharp', ec=GOLD, aura='#ffb04a'),
    'KIRIN': S(hair='wavy', hc='#f2d060', horns='kirin', hornc=GOLD, ears='horse', earc='#f2d060', tail='dragon', tailc='#f2d060', outfit='robe', c1='#5ab090', c2='#f2d060', pat='scales', patc='#f2d060', eyes='round', ec='#2a8a6a', aura='#e8ffb0'),
    'NUE': S(skin='tan', hair='messy', hc='#d8a040', ears='cat', earc='#d8a040', tail='snake', tailc='#3a5a3a', outfit='fur', c1='#d8a040', pat='stripes', patc='#2b2424', eyes='sharp', ec='#ff4040', mouth='fang', aura='#5a4a82'),
    'TSUCHINOKO': S(hair='short', hc='#5a4a2a', hat='hood', hatc='#8a7a4a', tail='snake', tailc='#8a7a4a', outfit='fur', c1='#8a7a4a', pat='scales', patc='#b8a870', eyes='big', ec='#5a4a2a', mouth='cat'),
    'HITODAMA': S(skin='ghost', hair='long', hc='#a8e0ff', eyes='sleepy', ec='#4a8ac0', outfit='robe', c1='#ffffff', c2='#a8e0ff', hat='tenkan', acc='wisp', aura='#a8e0ff', mouth='o'),
    'BONODORI': S(hair='bun', hc='#2b2424', c2=VERM, outfit='yukata', c1='#3a4aa0', pat='asanoha', patc='#ffffff', obi='#ffd040', acc='fan', accc='#ff8fb0', eyes='happy'),
    'TOSHIGAMI': S(hair='tied', hc='#f4f4f4', beard='#f4f4f4', hat='eboshi', hatc=GOLD_D, outfit='priest', c1='#ffd040', c3=VERM, acc='mallet', accc=GOLD, eyes='happy', aura='#ffe9a8'),
    'HINA': S(skin='fair', hat='hina', hair='hime', hc='#1a1a2a', marks='dot', outfit='dress', c1='#e04a6a', c2=GOLD, pat='asanoha', patc='#ffb0c0', sleeve='#7a4aa0', obi=GOLD, acc='fan', accc='#ffd0e0', eyes='sleepy', ec='#3a2a2a'),
    'KOINOBORI': S(hair='short', hc='#2b2424', hat='carp', hatc='#e04a3a', outfit='happi', c1='#3a80c8', c2='#ffffff', eyes='big', mouth='open'),
    'OKINA': S(skin='#fff4e0', hair='bald', eyes='happy', beard='#ffffff', marks='dot', hat='eboshi', outfit='priest', c1='#f2e8c8', c3=GOLD_D, acc='fan', accc=GOLD, brows=False),
    'KAGUYA': S(skin='fair', hair='hime', hc='#1a1a2a', outfit='dress', c1='#f8f0ff', c2='#c8a8e8', pat='stars', patc='#c8b8ff', sleeve='#c8a8e8', hat='moon', aura='#fff3b0', acc='bamboo', eyes='round', ec='#8a5ad0'),
}


def read_roster(root):
    p = os.path.join(root, 'assets', 'data', 'roster.tsv')
    if not os.path.exists(p):
        return None
    with open(p, encoding='utf-8') as fh:
        rows = list(csv.DictReader(fh, delimiter='\t'))
    return [(r['ID'], r['ImgName'].split('/', 1)[1], r.get('LongNameEn', '')) for r in rows]


def guess(key, name):
    """Looks for a character the table does not know yet, from the English name."""
    n = name.lower()
    sp = S(outfit='kimono', c1=('#5a8ad0', '#d05a7a', '#6aa050', '#a06ad0', '#d0a040')[sum(map(ord, key)) % 5], pat=PATTERNS[sum(map(ord, key)) % len(PATTERNS)])
    if 'fox' in n:
        sp.update(ears='fox', tail='fox', hc='#ff9a3d')
    if 'cat' in n:
        sp.update(ears='cat', tail='cat')
    if 'tanuki' in n:
        sp.update(ears='tanuki', tail='tanuki', marks='tanuki')
    if 'oni' in n or 'demon' in n:
        sp.update(horns='oni2')
    if 'maiden' in n or 'miko' in n:
        sp.update(outfit='miko')
    if 'priest' in n:
        sp.update(outfit='priest', hat='eboshi')
    return sp


def build(out):
    from .svg import Svg
    roster = read_roster(os.path.dirname(os.path.dirname(out.dir)))
    s = Svg(256, 256)
    s.add(circle(128, 128, 100, fill='#ffffff', fill_opacity=0.12, stroke='#c8bca8', stroke_width=4, stroke_dasharray='14 10'),
          circle(128, 128, 84, fill='none', stroke='#c8bca8', stroke_width=1.5, stroke_opacity=0.6))
    out.save('sd_', s)
    if roster is None:
        print('assets/data/roster.tsv not found: character pictures skipped')
        return
    missing = []
    for key, img, name in roster:
        base = SPECS.get(key)
        if base is None:
            missing.append(key)
            base = guess(key, name)
        s = Svg(256, 256)
        sp = dict(base, _s=s)
        s.add(figure(sp))
        out.save(img, s)
        s2 = Svg(256, 256)
        sp2 = dict(base, _s=s2, _sil=True)
        s2.add(silhouette(figure(sp2)), QMARK)
        s2.defs = {}
        out.save(img + '_null', s2)
    if missing:
        print('no look defined for %s (drawn from their names)' % ', '.join(missing))
