"""The six orbs: glossy yin-yang balls, each with its own mark and outline shape so that
they stay apart for colour-blind players (dot, leaf, crescent+ring, flame, star, rayed sun)."""
import math
from .svg import Svg, circle, ellipse, path, polygon, g, star_points, f, darker, lighter

KINDS = {
    #         base       light      dark
    'blue': ('#4a97f5', '#cfe6ff', '#1c4aa0'),
    'green': ('#49bb63', '#d2f6c8', '#1a6e34'),
    'purple': ('#9a63e8', '#e8d6ff', '#4f2399'),
    'red': ('#f5553a', '#ffd6b8', '#a11d16'),
    'silver': ('#bcc6d4', '#ffffff', '#6c7688'),
    'gold': ('#ffc531', '#fff4b8', '#b8730a'),
}

# Marks drawn around (0, 0), about 28 px across.
def mark_dot(col):
    return circle(0, 0, 8.5, fill=col)


def mark_leaf(col):
    return g([path('M0,-14 C10,-8 11,6 0,14 C-11,6 -10,-8 0,-14Z', fill=col),
              path('M0,-9 L0,10', stroke=lighter(col, 0.5), stroke_width=1.8, stroke_linecap='round', fill='none')],
             transform='rotate(35)')


def mark_crescent(col):
    return path('M3,-13 A13.5,13.5 0 1 0 3,13 A10.5,10.5 0 1 1 3,-13Z', fill=col, transform='rotate(-25)')


def mark_flame(col):
    return path('M0,-15 C6,-8 11,-3 10,5 C9,11 4,14 0,14 C-4,14 -10,11 -10,4 C-10,-1 -7,-4 -4,-8 '
                'C-3,-4 -1,-2 1,-2 C2,-6 1,-11 0,-15Z', fill=col)


def mark_star(col):
    return polygon(star_points(0, 0, 15, 6.5), fill=col, stroke=col, stroke_width=1.5, stroke_linejoin='round')


def mark_sun(col):
    rays = []
    for i in range(8):
        a = i * 45
        rays.append(polygon([(0, -15), (3.2, -8.5), (-3.2, -8.5)], fill=col, transform='rotate(%d)' % a))
    return g(rays + [circle(0, 0, 7, fill=col)])


MARKS = {'blue': mark_dot, 'green': mark_leaf, 'purple': mark_crescent,
         'red': mark_flame, 'silver': mark_star, 'gold': mark_sun}


def ball(s, kind, cx, cy, r, rot=-90, one_dot=False):
    base, light, dark = KINDS[kind]
    k = r / 50.0
    fill = s.rg('b_' + kind, [(0, light), (0.45, base), (1, dark)], cx='38%', cy='32%', r='75%')
    gloss = s.lg('gl_' + kind, [(0, '#ffffff', 0.95), (1, '#ffffff', 0)])
    # Yin-yang: the dark half is the left half plus the upper lobe; rotated for a livelier pose.
    yy = ('M{0},{1} A{3},{3} 0 0 1 {0},{2} A{3},{3} 0 0 0 {0},{4} A{5},{5} 0 0 1 {0},{1}Z'
          .format(f(cx), f(cy - r), f(cy), f(r / 2), f(cy + r), f(r)))
    rad = math.radians(rot)
    def lobe(sign):
        dx, dy = 0, sign * r / 2
        return (cx + dx * math.cos(rad) - dy * math.sin(rad), cy + dx * math.sin(rad) + dy * math.cos(rad))
    lx, ly = lobe(1)      # light lobe: the mark
    dx_, dy_ = lobe(-1)   # dark lobe: a pale dot
    out = [
        circle(cx, cy, r, fill=fill),
        path(yy, fill=dark, fill_opacity=0.5, transform='rotate(%s %s %s)' % (f(rot), f(cx), f(cy))),
        # The mark carries a pale halo so it reads at small sizes.
        g(MARKS[kind](light), stroke=light, stroke_width=5, stroke_linejoin='round',
          transform='translate(%s %s) scale(%.3g)' % (f(lx), f(ly), k * 1.3)),
        g(MARKS[kind](darker(dark, 0.3)), transform='translate(%s %s) scale(%.3g)' % (f(lx), f(ly), k * 1.3)),
    ]
    if not one_dot:
        out.append(circle(dx_, dy_, 6 * k, fill=light, fill_opacity=0.9))
    out += [
        # Rim light and gloss make the ball read as glass rather than a flat disc.
        path('M{0},{1} A{2},{2} 0 0 0 {3},{4}'.format(f(cx - r * 0.1), f(cy + r * 0.84), f(r * 0.86),
                                                     f(cx - r * 0.8), f(cy + r * 0.25)),
             fill='none', stroke=light, stroke_width=3.5 * k, stroke_linecap='round', stroke_opacity=0.55),
        ellipse(cx - r * 0.3, cy - r * 0.45, r * 0.46, r * 0.26, fill=gloss,
                transform='rotate(-30 %s %s)' % (f(cx - r * 0.3), f(cy - r * 0.45))),
        circle(cx + r * 0.38, cy - r * 0.5, 4.5 * k, fill='#ffffff', fill_opacity=0.85),
        circle(cx, cy, r, fill='none', stroke=darker(dark, 0.35), stroke_width=3.2 * k),
    ]
    return out


def glow(s, kind, cx, cy, r):
    base = KINDS[kind][0]
    return circle(cx, cy, r, fill=s.rg('glow_' + kind, [(0.6, base, 0.45), (1, base, 0)]))


def twinkle(x, y, r, col='#ffffff', op=1.0):
    return path('M{0},{1} Q{0},{2} {3},{2} Q{0},{2} {0},{4} Q{0},{2} {5},{2} Q{0},{2} {0},{1}Z'.format(
        f(x), f(y - r), f(y), f(x + r), f(y + r), f(x - r)), fill=col, fill_opacity=op)


def orb(kind):
    s = Svg(128, 128)
    base, light, dark = KINDS[kind]
    edge = darker(dark, 0.35)
    if kind == 'blue':
        s.add(glow(s, kind, 64, 64, 62), ball(s, kind, 64, 64, 50, one_dot=True))
    elif kind == 'green':
        # A sprout on top: a shape cue as well as a colour.
        sprout = g([path('M64,20 C63,14 64,10 66,7', fill='none', stroke=edge, stroke_width=3, stroke_linecap='round'),
                    path('M66,9 C72,0 86,1 90,6 C84,13 72,14 66,9Z', fill='#7fd86a', stroke=edge, stroke_width=2.5, stroke_linejoin='round'),
                    path('M65,11 C58,3 46,4 43,9 C49,15 60,15 65,11Z', fill='#5fc35a', stroke=edge, stroke_width=2.5, stroke_linejoin='round')])
        s.add(glow(s, kind, 64, 70, 58), sprout, ball(s, kind, 64, 70, 48))
    elif kind == 'purple':
        ring_t = 'rotate(-18 64 66)'
        back = 'M6,66 A58,15 0 0 1 122,66'
        front = 'M122,66 A58,15 0 0 1 6,66'
        def ring(d):
            return g([path(d, fill='none', stroke=edge, stroke_width=8, stroke_linecap='round'),
                      path(d, fill='none', stroke='#d9c2ff', stroke_width=4, stroke_linecap='round')], transform=ring_t)
        s.add(glow(s, kind, 64, 66, 60), ring(back), ball(s, kind, 64, 66, 46), ring(front))
    elif kind == 'red':
        flames = []
        for x, h, sc in ((40, 22, 0.8), (88, 22, 0.8), (64, 30, 1.0)):
            flames.append(path('M{0},{1} C{2},{3} {4},{5} {6},{7} C{8},{5} {9},{3} {0},{1}Z'.format(
                f(x), f(34 - h), f(x + 10 * sc), f(34 - h * 0.4), f(x + 14 * sc), f(40), f(x), f(46),
                f(x - 14 * sc), f(x - 10 * sc)), fill='#ffab3d', stroke=edge, stroke_width=2.5, stroke_linejoin='round'))
            flames.append(path('M{0},{1} C{2},{3} {2},{4} {0},{5} C{6},{4} {6},{3} {0},{1}Z'.format(
                f(x), f(34 - h * 0.55), f(x + 6 * sc), f(34), f(44), f(46), f(x - 6 * sc)), fill='#ffe27a'))
        s.add(glow(s, kind, 64, 72, 56), flames, ball(s, kind, 64, 74, 46))
    elif kind == 'silver':
        s.add(glow(s, kind, 64, 66, 60), ball(s, kind, 64, 66, 48),
              twinkle(18, 20, 12, '#ffffff'), twinkle(18, 20, 12, 'none'),
              twinkle(112, 104, 10, '#eef3ff'), twinkle(106, 18, 7, '#ffffff', 0.9))
    elif kind == 'gold':
        rays = []
        for i in range(12):
            a = i * 30
            rays.append(polygon([(64, 2), (71, 20), (57, 20)], fill='#ffd95a', stroke='#b0640a', stroke_width=2.5,
                                stroke_linejoin='round', transform='rotate(%d 64 64)' % a))
        s.add(glow(s, kind, 64, 64, 64), rays, ball(s, kind, 64, 64, 44),
              circle(64, 64, 49, fill='none', stroke='#ffe58a', stroke_width=3))
    return s


def build(out):
    for k in KINDS:
        out.save('orb_' + k, orb(k))
