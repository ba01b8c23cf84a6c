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
        for r in (-80, -55, -30, -5, 20, 45, 70, 95, 120):
            out.append(g(fox_tail(0, 0.9), transform='rotate(%d 128 200) translate(-22 0)' % r))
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
        for k in range(7):
            a = math.radians(200 + k * 20)
            out.append(circle(128 + 30 * math.cos(a) * -1 if False else 128 + 28 * math.cos(a + math.pi), 150 + 18 * math.sin(-a - math.pi) * -1, 4.5,
                              fill=sp['necklace'], **ol(1.5)))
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
    if kind == 'horns_cap':
        return []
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
    hx, hy = 180, 206   # right hand (wide sleeves)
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
    if kind == 'daruma':
        return []
    if kind == 'thread':
        return [path('M%s,%s L%s,%s' % (f(hx - 30), f(hy - 60), f(hx + 20), f(hy - 20)), stroke='#ff9ad0', stroke_width=2),
                ellipse(hx + 4, hy - 10, 10, 16, fill='#ffd0e8', **o), line(hx - 6, hy - 10, hx + 14, hy - 10, stroke='#e080b0', stroke_width=2)]
    raise KeyError(kind)


# --- the whole figure ----------------------------------------------------------------------------------

def figure(sp):
    out = []
    if sp.get('aura'):
        out.append(circle(128, 124, 116, fill=sp['_s'].rg('aura_' + sp['aura'][1:], [(0, sp['aura'], 0.6), (1, sp['aura'], 0)])))
    out.append(ellipse(128, 246, 56, 8, fill='#2a1a14', fill_opacity=0.2))
    if sp.get('acc') == 'drums':
        out += held(sp)
    out += wings(sp) + tails(sp) + hair_back(sp)
    if sp.get('long_neck'):
        skin = SKIN[sp['skin']]
        out.append(path('M120,150 C110,120 150,110 140,80 L150,80 C160,112 124,120 136,150Z', fill=skin, **ol()))
    out += body(sp)
    if sp.get('acc') == 'kettle':
        out += held(sp)
    head = ears(sp) + horns(sp) + face(sp) + ears(sp, front=True) + hair_front(sp) + hat(sp)
    if sp.get('long_neck'):
        head = [g(head, transform='translate(14 -40) scale(0.9)')]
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
