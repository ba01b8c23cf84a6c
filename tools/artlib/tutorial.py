"""The tutorial's pieces: the guide's message box, its name tag and "next" mark, and the two arrows.

Each arrow comes in four pictures, one per side of the control it points at:
`tutorial_arrow1_down` sits above a control and points down at it, `_up` below it, `_right`
to its left and `_left` to its right. Arrow 1 is vermilion, arrow 2 gold, so the two can point
at two controls of one screen and still be told apart.
"""
from .svg import (Svg, rect, path, polygon, circle, line, f, darker, lighter,
                  VERM, VERM_D, VERM_L, GOLD, GOLD_D, GOLD_L, CREAM_D, INK, WOOD_D)
from .ui import corner_knots

ARROWS = {  # name: body, edge
    'tutorial_arrow1': (VERM, '#ffffff'),
    'tutorial_arrow2': (GOLD, VERM_D),
}


def arrow_down(s, name, body, edge):
    """72x96: a chunky arrow pointing down, the tip at the bottom middle."""
    shape = 'M22,6 L50,6 Q54,6 54,10 L54,46 L66,46 Q71,46 68,51 L38,90 Q36,93 34,90 L4,51 Q1,46 6,46 L18,46 L18,10 Q18,6 22,6Z'
    grad = s.lg(name, [(0, lighter(body, 0.3)), (0.6, body), (1, darker(body, 0.15))])
    return [path(shape, fill=darker(body, 0.5), fill_opacity=0.45, transform='translate(2 3)'),
            path(shape, fill=grad, stroke=edge, stroke_width=4, stroke_linejoin='round'),
            rect(24, 12, 8, 30, 4, fill='#ffffff', fill_opacity=0.35)]


def arrows(out):
    for name, (body, edge) in ARROWS.items():
        for side, rot in (('down', 0), ('up', 180), ('left', 90), ('right', 270)):
            vertical = side in ('down', 'up')
            w, h = (72, 96) if vertical else (96, 72)
            s = Svg(w, h)
            # Drawn pointing down in a 72x96 box, then turned about the picture's middle.
            if vertical:
                t = 'rotate(%d 36 48)' % rot
            else:
                t = 'translate(%s %s) rotate(%d 36 48)' % (f((96 - 72) / 2), f((72 - 96) / 2), rot)
            s.add('<g transform="%s">%s</g>' % (t, ''.join(arrow_down(s, name, body, edge))))
            out.save('%s_%s' % (name, side), s)


def message_box(out):
    """640x220: washi paper in a vermilion lacquer frame, wide and low for two to four lines."""
    w, h = 640, 220
    s = Svg(w, h)
    paper = s.lg('tb', [(0, '#fffdf6'), (1, '#f6e7c8')])
    s.add(rect(6, 10, w - 8, h - 10, 24, fill='#1a1010', fill_opacity=0.35),
          rect(3, 3, w - 8, h - 10, 24, fill=VERM, stroke=VERM_D, stroke_width=4),
          rect(15, 15, w - 32, h - 34, 16, fill=paper, stroke=GOLD, stroke_width=3),
          rect(24, 24, w - 50, h - 52, 11, fill='none', stroke=CREAM_D, stroke_width=2))
    s.add(corner_knots(28, 28, w - 30, h - 30, k=0.7))
    out.save('tutorial_box', s)


def name_tag(out):
    """180x48: the speaker's name tag over the box's top edge."""
    w, h = 180, 48
    s = Svg(w, h)
    s.add(rect(3, 6, w - 4, h - 6, 14, fill='#1a1010', fill_opacity=0.3),
          rect(2, 2, w - 6, h - 8, 14, fill=s.lg('nt', [(0, lighter(WOOD_D, 0.25)), (1, WOOD_D)]),
               stroke=GOLD, stroke_width=2.5),
          circle(16, (h - 6) / 2, 4, fill=GOLD_L), circle(w - 20, (h - 6) / 2, 4, fill=GOLD_L))
    out.save('tutorial_nametag', s)


def next_mark(out):
    """32x24: the small gold triangle that says a touch goes on."""
    s = Svg(32, 24)
    s.add(polygon([(3, 4), (29, 4), (16, 21)], fill=GOLD, stroke=GOLD_D, stroke_width=2.5, stroke_linejoin='round'),
          line(9, 7, 20, 7, stroke='#ffffff', stroke_width=2, stroke_opacity=0.6, stroke_linecap='round'))
    out.save('tutorial_next', s)


def build(out):
    arrows(out)
    message_box(out)
    name_tag(out)
    next_mark(out)
