"""The level-100 reward screen: the ticket, the pyramid's shelves and slots."""
from .svg import (Svg, circle, rect, path, polygon, line, f, darker, lighter,
                  VERM, VERM_D, VERM_L, CREAM, GOLD, GOLD_D, GOLD_L, WOOD, WOOD_D, WOOD_L, INK)
from .orbs import twinkle


def ticket(out):
    """A gacha ticket: vermilion paper with notched ends, a torii stamp and a gold rim."""
    s = Svg(120, 80)
    body = ('M10,8 L110,8 Q112,8 112,10 L112,30 Q104,40 112,50 L112,70 Q112,72 110,72 L10,72 Q8,72 8,70 '
            'L8,50 Q16,40 8,30 L8,10 Q8,8 10,8Z')
    s.add(path(body, fill=darker(VERM, 0.45), transform='translate(0 3)'),
          path(body, fill=s.lg('tk', [(0, VERM_L), (0.6, VERM), (1, VERM_D)]), stroke=INK, stroke_width=2.5),
          rect(18, 15, 84, 50, 6, fill='none', stroke=GOLD_L, stroke_width=2, stroke_dasharray='5 3'),
          line(78, 12, 78, 68, stroke=CREAM, stroke_width=2, stroke_dasharray='3 4', stroke_opacity=0.8))
    # torii stamp on the left part
    s.add(rect(30, 26, 36, 5, 2, fill=GOLD_L), rect(33, 33, 30, 3, 1, fill=GOLD_L),
          rect(36, 33, 4, 24, 1, fill=GOLD_L), rect(56, 33, 4, 24, 1, fill=GOLD_L),
          circle(92, 40, 8, fill=GOLD, stroke=GOLD_D, stroke_width=2), twinkle(92, 40, 5, '#ffffff'))
    out.save('ticket', s)


def shelf(out):
    """One band of the pyramid: a lacquered plank with gold caps."""
    s = Svg(600, 84)
    s.add(rect(4, 10, 592, 70, 14, fill=darker(WOOD_D, 0.3)),
          rect(4, 4, 592, 70, 14, fill=s.lg('sh', [(0, lighter(WOOD, 0.25)), (0.5, WOOD), (1, WOOD_D)]),
               stroke=INK, stroke_width=3),
          rect(12, 10, 576, 14, 8, fill='#ffffff', fill_opacity=0.14))
    for x in (20, 580):
        s.add(circle(x, 39, 7, fill=GOLD, stroke=GOLD_D, stroke_width=2))
    out.save('lv100_shelf', s)


def slot(out):
    """A place for one character: a cream tile in a gold ring."""
    s = Svg(80, 80)
    s.add(circle(40, 43, 36, fill=darker(WOOD_D, 0.4), fill_opacity=0.6),
          circle(40, 40, 36, fill=s.rg('sl', [(0, '#fffdf4'), (1, CREAM)]), stroke=GOLD, stroke_width=4),
          circle(40, 40, 30, fill='none', stroke=GOLD_L, stroke_width=1.5, stroke_opacity=0.8))
    out.save('lv100_slot', s)


def plate(out):
    """The band's level plate on the left of each shelf."""
    s = Svg(110, 60)
    s.add(rect(3, 6, 104, 52, 10, fill=darker(VERM, 0.5)),
          rect(3, 3, 104, 50, 10, fill=s.lg('pl', [(0, VERM_L), (1, VERM_D)]), stroke=GOLD, stroke_width=3),
          polygon([(10, 28), (16, 22), (16, 34)], fill=GOLD_L), polygon([(100, 28), (94, 22), (94, 34)], fill=GOLD_L))
    out.save('lv100_plate', s)


def build(out):
    ticket(out)
    shelf(out)
    slot(out)
    plate(out)
