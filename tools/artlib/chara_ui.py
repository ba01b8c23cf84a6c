"""Pictures of the character screens: hearts and the affection gauge, the list's slot card and
main-character frame, the level flags, the detail dialog's panels and buttons, and the tap
effects."""
from .svg import (Svg, circle, rect, path, polygon, line, g, star_points, f, darker, lighter,
                  VERM, VERM_D, CREAM, CREAM_D, WOOD, WOOD_D, WOOD_L, GOLD, GOLD_D, GOLD_L, INK)
from .orbs import twinkle

PINK = '#ff6f91'
PINK_D = '#c2345a'
PINK_L = '#ffb3c6'


def heart_path(cx, cy, r):
    """A heart of about 2r across, its dip at (cx, cy - 0.55r) and its point at (cx, cy + r)."""
    return ('M{x},{p} C{l1},{q1} {l2},{t} {x},{d} C{r2},{t} {r1},{q1} {x},{p}Z'.format(
        x=f(cx), p=f(cy + r), d=f(cy - 0.55 * r), t=f(cy - 1.35 * r), q1=f(cy - 0.1 * r),
        l1=f(cx - 1.25 * r), l2=f(cx - 0.9 * r), r1=f(cx + 1.25 * r), r2=f(cx + 0.9 * r)))


def heart(s, gid, cx, cy, r, col, edge, shine=True, stroke=3):
    fill = s.rg(gid, [(0, lighter(col, 0.35)), (0.7, col), (1, darker(col, 0.15))], cx='35%', cy='30%', r='75%')
    out = [path(heart_path(cx, cy + r * 0.08, r), fill=darker(edge, 0.2), fill_opacity=0.35),
           path(heart_path(cx, cy, r), fill=fill, stroke=edge, stroke_width=stroke, stroke_linejoin='round')]
    if shine:
        out.append(path('M%s,%s Q%s,%s %s,%s' % (f(cx - 0.75 * r), f(cy - 0.35 * r), f(cx - 0.7 * r), f(cy - 0.95 * r),
                                                f(cx - 0.25 * r), f(cy - 0.85 * r)),
                        fill='none', stroke='#ffffff', stroke_width=r * 0.16, stroke_linecap='round', stroke_opacity=0.75))
    return out


def hearts(out):
    s = Svg(64, 64)
    s.add(heart(s, 'h', 32, 33, 22, PINK, PINK_D))
    out.save('ui_heart', s)
    # The full heart: deeper red, a gold rim and sparkles, so a glance tells it from the plain one.
    s = Svg(64, 64)
    s.add(circle(32, 32, 31, fill=s.rg('hg', [(0, '#fff3b0', 0.85), (0.6, '#ffd27a', 0.35), (1, '#ffd27a', 0)])))
    s.add(heart(s, 'hm', 32, 33, 21, '#ff2e5a', GOLD_D, stroke=3.5))
    s.add(twinkle(52, 12, 8, '#ffffff'), twinkle(10, 18, 5, GOLD_L), twinkle(54, 50, 5, GOLD_L))
    out.save('heart_max', s)


def gauge(out):
    s = Svg(240, 28)
    s.add(rect(1, 3, 238, 24, 12, fill='#1a1010', fill_opacity=0.35),
          rect(1, 1, 238, 24, 12, fill=s.lg('gb', [(0, '#5a2a30'), (1, '#7a3a44')]), stroke='#fff3e0', stroke_width=2),
          rect(6, 5, 228, 6, 3, fill='#ffffff', fill_opacity=0.12))
    out.save('ui_gauge_base', s)
    s = Svg(240, 28)
    s.add(rect(3, 3, 234, 20, 10, fill=s.lg('gf', [(0, PINK_L), (0.5, PINK), (1, PINK_D)])),
          rect(8, 5, 222, 6, 3, fill='#ffffff', fill_opacity=0.45))
    for x in range(28, 232, 40):
        s.add(path(heart_path(x, 13, 4), fill='#ffffff', fill_opacity=0.35))
    out.save('ui_gauge_fill', s)


def crown(x, y, k=1.0):
    pts = [(x - 14 * k, y + 8 * k), (x - 16 * k, y - 8 * k), (x - 7 * k, y), (x, y - 12 * k), (x + 7 * k, y),
           (x + 16 * k, y - 8 * k), (x + 14 * k, y + 8 * k)]
    return [polygon(pts, fill=GOLD, stroke=GOLD_D, stroke_width=2 * k, stroke_linejoin='round'),
            circle(x, y - 12 * k, 2.5 * k, fill='#ff5a7a'), circle(x - 16 * k, y - 8 * k, 2 * k, fill='#7ad0ff'),
            circle(x + 16 * k, y - 8 * k, 2 * k, fill='#7ad0ff')]


def list_slot(out):
    w, h = 160, 212
    s = Svg(w, h)
    s.add(rect(4, 6, w - 8, h - 8, 16, fill='#1a1010', fill_opacity=0.25),
          rect(4, 3, w - 8, h - 8, 16, fill=s.lg('sl', [(0, '#fffaf0'), (1, '#f1ddb6')]), stroke=WOOD_L, stroke_width=2),
          rect(12, 10, w - 24, 144, 12, fill='#f6e6c8', stroke=CREAM_D, stroke_width=1.5))
    out.save('ui_slot', s)
    # The main character's frame: a gold border over the card, with a crown on its corner.
    s = Svg(w, h)
    s.add(rect(3, 2, w - 6, h - 6, 17, fill='none', stroke=GOLD_D, stroke_width=7),
          rect(3, 2, w - 6, h - 6, 17, fill='none', stroke=GOLD, stroke_width=4),
          rect(9, 8, w - 18, h - 18, 12, fill='none', stroke=GOLD_L, stroke_width=1.5, stroke_opacity=0.8))
    s.add(circle(22, 20, 17, fill=VERM, stroke=GOLD_D, stroke_width=2.5), crown(22, 21, 0.75))
    s.add(twinkle(146, 14, 8, '#ffffff'), twinkle(144, 196, 6, GOLD_L))
    out.save('ui_frame_main', s)


def flags(out):
    w, h = 44, 56
    s = Svg(w, h)
    s.add(line(9, 6, 9, 54, stroke=WOOD_D, stroke_width=4, stroke_linecap='round'),
          circle(9, 5, 4, fill=GOLD, stroke=GOLD_D, stroke_width=1.5),
          path('M11,9 L40,9 L40,44 L11,44Z', fill=s.lg('fl', [(0, '#ffffff'), (1, '#f4ead8')]), stroke=VERM_D, stroke_width=2),
          path('M11,9 L40,9 L40,17 L11,17Z', fill=VERM),
          circle(25.5, 30, 7, fill=VERM),
          path('M40,12 L44,14 L40,16 M40,22 L44,24 L40,26 M40,32 L44,34 L40,36', fill='none', stroke=VERM_D, stroke_width=1.5))
    out.save('ui_flag', s)
    s = Svg(w, h)
    s.add(line(9, 6, 9, 54, stroke=CREAM_D, stroke_width=3, stroke_linecap='round'),
          path('M11,9 L40,9 L40,44 L11,44Z', fill='#000000', fill_opacity=0.06, stroke=CREAM_D, stroke_width=2,
               stroke_dasharray='4 3'))
    out.save('ui_flag_socket', s)


def dialog_parts(out):
    w, h = 640, 1040
    s = Svg(w, h)
    paper = s.lg('dp', [(0, '#fffaf0'), (1, '#f3e2c0')])
    s.add(rect(6, 12, w - 12, h - 16, 30, fill='#1a1010', fill_opacity=0.35),
          rect(4, 4, w - 8, h - 16, 30, fill=VERM, stroke=VERM_D, stroke_width=4),
          rect(20, 20, w - 40, h - 48, 20, fill=paper, stroke=GOLD, stroke_width=3),
          rect(30, 30, w - 60, h - 68, 14, fill='none', stroke=CREAM_D, stroke_width=2),
          rect(220, 0, 200, 14, 6, fill=GOLD, stroke=GOLD_D, stroke_width=2))
    for x0, y0, sx, sy in ((34, 34, 1, 1), (w - 34, 34, -1, 1), (34, h - 48, 1, -1), (w - 34, h - 48, -1, -1)):
        s.add(path('M%s,%s L%s,%s L%s,%s' % (f(x0), f(y0 + sy * 30), f(x0), f(y0), f(x0 + sx * 30), f(y0)),
                   fill='none', stroke=GOLD, stroke_width=4, stroke_linecap='round'))
    out.save('ui_dialog', s)
    # The picture's mat: a round window of the shrine's night sky.
    s = Svg(280, 280)
    s.add(rect(2, 2, 276, 276, 26, fill=s.rg('mat', [(0, '#fff6dc'), (0.7, '#f3dcae'), (1, '#e2c08a')], r='70%'),
               stroke=WOOD_L, stroke_width=3),
          rect(12, 12, 256, 256, 20, fill='none', stroke=GOLD, stroke_width=2, stroke_opacity=0.8))
    for x, y, r in ((40, 48, 6), (236, 60, 8), (56, 232, 5), (230, 226, 6)):
        s.add(twinkle(x, y, r, GOLD_L, 0.9))
    out.save('ui_chara_mat', s)
    # The abilities: a dark lacquer box, so white (gained) and grey (locked) both read.
    w, h = 580, 408
    s = Svg(w, h)
    s.add(rect(2, 4, w - 4, h - 6, 18, fill='#1a1010', fill_opacity=0.3),
          rect(2, 2, w - 4, h - 6, 18, fill=s.lg('ab', [(0, '#4a2a1e'), (1, '#2e1812')]), stroke=GOLD_D, stroke_width=3),
          rect(10, 10, w - 20, h - 22, 12, fill='none', stroke=GOLD, stroke_width=1.2, stroke_opacity=0.6))
    for i in range(1, 6):
        y = 44 + i * 58
        s.add(line(24, y, w - 24, y, stroke='#ffffff', stroke_width=1, stroke_opacity=0.12))
    out.save('ui_ability_box', s)


def round_buttons(out):
    for name, col in (('ui_btn_close', VERM), ('ui_btn_help', '#3a80c8')):
        s = Svg(72, 72)
        s.add(circle(36, 39, 32, fill=darker(col, 0.45)),
              circle(36, 35, 32, fill=s.lg(name, [(0, lighter(col, 0.2)), (1, darker(col, 0.1))]), stroke=darker(col, 0.5),
                     stroke_width=2.5),
              circle(36, 35, 26, fill='none', stroke=GOLD_L, stroke_width=1.6, stroke_opacity=0.7))
        if name == 'ui_btn_close':
            s.add(line(24, 23, 48, 47, stroke='#ffffff', stroke_width=7, stroke_linecap='round'),
                  line(48, 23, 24, 47, stroke='#ffffff', stroke_width=7, stroke_linecap='round'))
        else:  # a question mark drawn as a stroke and a dot
            s.add(path('M26,27 Q26,16 36,16 Q47,16 47,26 Q47,33 40,36 Q36,38 36,44', fill='none', stroke='#ffffff',
                       stroke_width=7, stroke_linecap='round', stroke_linejoin='round'),
                  circle(36, 54, 4.5, fill='#ffffff'))
        out.save(name, s)


def effects(out):
    s = Svg(96, 96)
    s.add(circle(48, 50, 40, fill=s.rg('fh', [(0, '#ffd6e0', 0.8), (1, '#ffd6e0', 0)])))
    s.add(heart(s, 'fh1', 48, 50, 20, PINK, PINK_D, stroke=2.5),
          heart(s, 'fh2', 20, 30, 9, PINK_L, PINK_D, shine=False, stroke=2),
          heart(s, 'fh3', 78, 24, 8, PINK_L, PINK_D, shine=False, stroke=2))
    s.add(twinkle(80, 70, 7, '#ffffff'), twinkle(14, 66, 5, '#ffffff'))
    out.save('fx_heart', s)
    s = Svg(192, 192)
    s.add(circle(96, 96, 94, fill=s.rg('fb', [(0, '#fff3b0', 0.9), (0.45, '#ff9ab4', 0.55), (1, '#ff9ab4', 0)])))
    for i in range(12):
        ln = 92 if i % 2 == 0 else 70
        s.add(polygon([(96, 96 - ln), (102, 60), (90, 60)], fill=GOLD_L if i % 2 == 0 else '#ffffff', fill_opacity=0.8,
                      transform='rotate(%d 96 96)' % (i * 30)))
    s.add(heart(s, 'fb1', 96, 100, 44, '#ff2e5a', GOLD_D, stroke=4))
    s.add(polygon(star_points(150, 46, 12, 5), fill='#ffffff'), polygon(star_points(40, 150, 9, 4), fill=GOLD_L),
          twinkle(38, 46, 10, '#ffffff'), twinkle(156, 150, 9, GOLD_L))
    out.save('fx_heart_big', s)


def blank(out):
    """Nothing to show: a picture that draws nothing, for empty ability rows and an unfilled heart."""
    s = Svg(8, 8)
    s.add(rect(0, 0, 8, 8, fill='#000000', fill_opacity=0))
    out.save('ui_blank', s)


def build(out):
    hearts(out)
    gauge(out)
    list_slot(out)
    flags(out)
    dialog_parts(out)
    round_buttons(out)
    effects(out)
    blank(out)
