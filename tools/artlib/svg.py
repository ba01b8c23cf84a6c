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


# --- bounding boxes ----------------------------------------------------------------------------
# Stage pictures get tight viewBoxes computed from what they draw, so nothing is cut off and the
# layout file stays in step with the drawing. Curves are bounded by their control points and
# strokes by half their width: the result is slightly generous, never short.
import math as _m
import re as _re
import xml.etree.ElementTree as _ET

_NUM = _re.compile(r'[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?')


def _mul(a, b):
    return (a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1],
            a[0] * b[2] + a[2] * b[3], a[1] * b[2] + a[3] * b[3],
            a[0] * b[4] + a[2] * b[5] + a[4], a[1] * b[4] + a[3] * b[5] + a[5])


def _transform(text):
    m = (1, 0, 0, 1, 0, 0)
    for name, args in _re.findall(r'(\w+)\s*\(([^)]*)\)', text or ''):
        v = [float(x) for x in _NUM.findall(args)]
        if name == 'translate':
            t = (1, 0, 0, 1, v[0], v[1] if len(v) > 1 else 0)
        elif name == 'scale':
            t = (v[0], 0, 0, v[1] if len(v) > 1 else v[0], 0, 0)
        elif name == 'rotate':
            a = _m.radians(v[0])
            c, s_ = _m.cos(a), _m.sin(a)
            t = (c, s_, -s_, c, 0, 0)
            if len(v) == 3:
                t = _mul(_mul((1, 0, 0, 1, v[1], v[2]), t), (1, 0, 0, 1, -v[1], -v[2]))
        else:
            raise ValueError('unsupported transform ' + name)
        m = _mul(m, t)
    return m


def _path_points(d):
    toks = _re.findall(r'[MmLlHhVvCcSsQqTtAaZz]|' + _NUM.pattern, d)
    pts_, i, cmd, x, y, sx, sy = [], 0, None, 0.0, 0.0, 0.0, 0.0
    counts = {'M': 2, 'L': 2, 'H': 1, 'V': 1, 'C': 6, 'S': 4, 'Q': 4, 'T': 2, 'A': 7, 'Z': 0}
    while i < len(toks):
        if toks[i].isalpha():
            cmd = toks[i]
            i += 1
            if cmd in 'Zz':
                x, y = sx, sy
                continue
        n = counts[cmd.upper()]
        v = [float(t) for t in toks[i:i + n]]
        i += n
        rel = cmd.islower()
        C = cmd.upper()
        ox, oy = (x, y) if rel else (0.0, 0.0)
        if C == 'H':
            x = v[0] + (x if rel else 0)
            pts_.append((x, y, 0))
        elif C == 'V':
            y = v[0] + (y if rel else 0)
            pts_.append((x, y, 0))
        elif C == 'A':
            x, y = v[5] + ox, v[6] + oy
            r = 2 * max(abs(v[0]), abs(v[1]))
            pts_ += [(x - r, y - r, 0), (x + r, y + r, 0)]
        else:
            for k in range(0, n, 2):
                pts_.append((v[k] + ox, v[k + 1] + oy, 0))
            x, y = v[n - 2] + ox, v[n - 1] + oy
        if C == 'M':
            sx, sy = x, y
            if cmd == 'm':
                cmd = 'l'
            elif cmd == 'M':
                cmd = 'L'
    return pts_


def _walk(el, m, sw, acc):
    m = _mul(m, _transform(el.get('transform')))
    if el.get('stroke-width') is not None:
        sw = float(el.get('stroke-width'))
    stroked = (el.get('stroke') or acc['stroke'].get(id(el), 'none')) != 'none'
    tag = el.tag.split('}')[-1]
    num = lambda k: float(el.get(k, 0))
    pts_ = []
    if tag == 'circle':
        cx, cy, r = num('cx'), num('cy'), num('r')
        pts_ = [(cx - r, cy - r), (cx + r, cy + r), (cx - r, cy + r), (cx + r, cy - r)]
    elif tag == 'ellipse':
        cx, cy, rx, ry = num('cx'), num('cy'), num('rx'), num('ry')
        pts_ = [(cx - rx, cy - ry), (cx + rx, cy + ry), (cx - rx, cy + ry), (cx + rx, cy - ry)]
    elif tag == 'rect':
        x0, y0, w, h = num('x'), num('y'), num('width'), num('height')
        pts_ = [(x0, y0), (x0 + w, y0 + h), (x0, y0 + h), (x0 + w, y0)]
    elif tag == 'line':
        pts_ = [(num('x1'), num('y1')), (num('x2'), num('y2'))]
    elif tag in ('polygon', 'polyline'):
        v = [float(t) for t in _NUM.findall(el.get('points'))]
        pts_ = list(zip(v[0::2], v[1::2]))
    elif tag == 'path':
        pts_ = [(p[0], p[1]) for p in _path_points(el.get('d'))]
    if pts_:
        k = _m.sqrt(abs(m[0] * m[3] - m[1] * m[2]))
        pad = (sw / 2.0 * k + 0.5) if stroked else 0.5
        for px, py in pts_:
            tx, ty = m[0] * px + m[2] * py + m[4], m[1] * px + m[3] * py + m[5]
            b = acc['box']
            acc['box'] = (min(b[0], tx - pad), min(b[1], ty - pad), max(b[2], tx + pad), max(b[3], ty + pad))
    for ch in el:
        if el.get('stroke') is not None:
            acc['stroke'].setdefault(id(ch), el.get('stroke'))
        elif id(el) in acc['stroke']:
            acc['stroke'].setdefault(id(ch), acc['stroke'][id(el)])
        _walk(ch, m, sw, acc)


def bbox(fragments):
    """(x0, y0, x1, y1) of what the fragments paint, in their own coordinates."""
    flat = []

    def fl(x):
        if isinstance(x, (list, tuple)):
            for y in x:
                fl(y)
        elif x:
            flat.append(x)
    fl(fragments)
    root = _ET.fromstring('<g>' + ''.join(flat) + '</g>')
    acc = {'box': (1e9, 1e9, -1e9, -1e9), 'stroke': {}}
    _walk(root, (1, 0, 0, 1, 0, 0), 1.0, acc)
    return acc['box']
