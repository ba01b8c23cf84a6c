"""A tiny SVG writer limited to what SDL2_image's nanosvg renders reliably.

Only shapes, paths, fills/strokes, opacities, gradients and transforms. Gradients in
objectBoundingBox units must use percentages: nanosvg ignores plain fractions there.
"""
import os

# Warm shrine palette shared by every picture family.
VERM = '#e0482f'
VERM_D = '#a8301f'
VERM_L = '#f27a5a'
CREAM = '#fbf1dc'
CREAM_D = '#ecd6ab'
PAPER = '#fff8ea'
WOOD = '#8a5a35'
WOOD_D = '#5b3820'
WOOD_L = '#b47d4d'
GREEN = '#2f6b4a'
GREEN_D = '#1c4632'
GREEN_L = '#4f9468'
NIGHT = '#1f2a52'
NIGHT_D = '#131a36'
GOLD = '#f2c14e'
GOLD_D = '#c98a1e'
GOLD_L = '#fde39a'
STONE = '#bcb6aa'
STONE_D = '#8b857a'
STONE_L = '#dcd7cc'
INK = '#3b2620'
WHITE = '#ffffff'


def f(v):
    """Short number text: files stay small and diffs stay stable."""
    if isinstance(v, str):
        return v
    r = round(float(v), 1)
    if r == int(r):
        return str(int(r))
    return ('%.1f' % r)


def _attrs(kw):
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        k = k.rstrip('_').replace('_', '-')
        out.append('%s="%s"' % (k, f(v)))
    return (' ' + ' '.join(out)) if out else ''


def circle(cx, cy, r, **kw):
    return '<circle cx="%s" cy="%s" r="%s"%s/>' % (f(cx), f(cy), f(r), _attrs(kw))


def ellipse(cx, cy, rx, ry, **kw):
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s/>' % (f(cx), f(cy), f(rx), f(ry), _attrs(kw))


def rect(x, y, w, h, rx=None, **kw):
    r = '' if rx is None else ' rx="%s"' % f(rx)
    return '<rect x="%s" y="%s" width="%s" height="%s"%s%s/>' % (f(x), f(y), f(w), f(h), r, _attrs(kw))


def path(d, **kw):
    return '<path d="%s"%s/>' % (d, _attrs(kw))


def pts(points):
    return ' '.join('%s,%s' % (f(x), f(y)) for x, y in points)


def polygon(points, **kw):
    return '<polygon points="%s"%s/>' % (pts(points), _attrs(kw))


def polyline(points, **kw):
    return '<polyline points="%s"%s/>' % (pts(points), _attrs(kw))


def line(x1, y1, x2, y2, **kw):
    return '<line x1="%s" y1="%s" x2="%s" y2="%s"%s/>' % (f(x1), f(y1), f(x2), f(y2), _attrs(kw))


def g(children, **kw):
    if isinstance(children, str):
        children = [children]
    return '<g%s>%s</g>' % (_attrs(kw), ''.join(children))


def tr(x=0, y=0, s=1, rot=0):
    """Transform text: translate, then rotate (degrees), then uniform scale."""
    parts = []
    if x or y:
        parts.append('translate(%s %s)' % (f(x), f(y)))
    if rot:
        parts.append('rotate(%s)' % f(rot))
    if s != 1:
        parts.append('scale(%s)' % ('%.3g' % s))
    return ' '.join(parts) or None


def place(children, x=0, y=0, s=1, rot=0, **kw):
    return g(children, transform=tr(x, y, s, rot), **kw)


def star_points(cx, cy, r1, r2, n=5, rot=-90):
    import math
    out = []
    for i in range(n * 2):
        r = r1 if i % 2 == 0 else r2
        a = math.radians(rot + i * 180.0 / n)
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def mix(c1, c2, t):
    """Blend two #rrggbb colours; t=0 gives c1."""
    a = [int(c1[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i:i + 2], 16) for i in (1, 3, 5)]
    return '#%02x%02x%02x' % tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def darker(c, t=0.3):
    return mix(c, '#1a1010', t)


def lighter(c, t=0.3):
    return mix(c, '#ffffff', t)


class Svg:
    """One picture: collects gradient definitions once and the body in painting order."""

    def __init__(self, w, h, vb=None):
        self.w, self.h = w, h
        self.vb = vb or (0, 0, w, h)
        self.defs = {}
        self.body = []

    def _stops(self, stops):
        out = []
        for s in stops:
            off, col = s[0], s[1]
            op = s[2] if len(s) > 2 else None
            o = ' stop-opacity="%s"' % f(op) if op is not None else ''
            out.append('<stop offset="%s" stop-color="%s"%s/>' % (f(off), col, o))
        return ''.join(out)

    def lg(self, gid, stops, x1='0%', y1='0%', x2='0%', y2='100%', user=False):
        if gid not in self.defs:
            u = ' gradientUnits="userSpaceOnUse"' if user else ''
            self.defs[gid] = '<linearGradient id="%s"%s x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>' % (
                gid, u, f(x1), f(y1), f(x2), f(y2), self._stops(stops))
        return 'url(#%s)' % gid

    def rg(self, gid, stops, cx='50%', cy='50%', r='50%', fx=None, fy=None, user=False):
        if gid not in self.defs:
            u = ' gradientUnits="userSpaceOnUse"' if user else ''
            fo = ''
            if fx is not None:
                fo = ' fx="%s" fy="%s"' % (f(fx), f(fy))
            self.defs[gid] = '<radialGradient id="%s"%s cx="%s" cy="%s" r="%s"%s>%s</radialGradient>' % (
                gid, u, f(cx), f(cy), f(r), fo, self._stops(stops))
        return 'url(#%s)' % gid

    def add(self, *frags):
        for fr in frags:
            if isinstance(fr, (list, tuple)):
                self.add(*fr)
            elif fr:
                self.body.append(fr)
        return self

    def text(self):
        vb = ' '.join(f(v) for v in self.vb)
        defs = '<defs>%s</defs>' % ''.join(self.defs.values()) if self.defs else ''
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" viewBox="%s">%s%s</svg>\n'
                % (f(self.w), f(self.h), vb, defs, ''.join(self.body)))


class Out:
    """Writes pictures under assets/Images and remembers what it wrote."""

    def __init__(self, root):
        self.dir = os.path.join(root, 'assets', 'Images')
        os.makedirs(self.dir, exist_ok=True)
        self.written = []

    def save(self, name, svg):
        data = svg.text() if isinstance(svg, Svg) else svg
        for bad in ('<text', '<use', '<style', '<mask', '<clipPath', '<filter', '<image'):
            assert bad not in data, (name, bad)
        p = os.path.join(self.dir, name + '.svg')
        with open(p, 'w', encoding='utf-8', newline='\n') as fh:
            fh.write(data)
        self.written.append(name)
        return p
