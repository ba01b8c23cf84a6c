"""House ads (posters and banners that tell about the game's own features), the plaque that the
banner strip shows without an ad, the loading spinner and the full-screen ad's close button.
Texts are drawn by the game over them."""
import math

from .svg import (Svg, circle, ellipse, rect, path, polygon, line, g, place, star_points, f, darker, lighter,
                  VERM, VERM_D, VERM_L, CREAM, PAPER, WOOD, WOOD_D, WOOD_L, NIGHT, NIGHT_D, GOLD, GOLD_D, GOLD_L,
                  INK, WHITE)
from .orbs import ball, twinkle
from . import facilities, chara

# id: (sky top, sky bottom) of each advert
THEMES = {
    'facility': ('#2a3f7a', '#e0724a'),
    'gacha': ('#4a1f6e', '#e0482f'),
    'chara': ('#7a2a4e', '#f2a65a'),
    'lv100': ('#1f2a52', '#c98a1e'),
}


def put(children, x=0, y=0, k=1, rot=0):
    """place() for nested lists of fragments."""
    return place(list(chara._flat(children)), x, y, k, rot)


def heart(cx, cy, r, col, **kw):
    return path('M{0},{1} C{2},{3} {4},{5} {0},{6} C{7},{5} {8},{3} {0},{1}Z'.format(
        f(cx), f(cy - r * 0.35), f(cx - r * 0.2), f(cy - r * 1.1), f(cx - r * 1.3), f(cy - r * 0.1), f(cy + r),
        f(cx + r * 1.3), f(cx + r * 0.2)), fill=col, **kw)


def rays(cx, cy, r, n, col, op):
    out = []
    for i in range(n):
        a0 = math.radians(i * 360 / n)
        a1 = math.radians(i * 360 / n + 360 / n / 2)
        out.append(polygon([(cx, cy), (cx + r * math.cos(a0), cy + r * math.sin(a0)),
                            (cx + r * math.cos(a1), cy + r * math.sin(a1))], fill=col, fill_opacity=op))
    return out


def figure(s, key):
    return chara.figure(dict(chara.SPECS[key], _s=s))


def ticket(x, y, k, rot=0):
    body = ('M10,8 L110,8 L112,30 Q104,40 112,50 L110,72 L10,72 L8,50 Q16,40 8,30Z')
    return put([path(body, fill=VERM, stroke=INK, stroke_width=2.5),
                  rect(18, 15, 84, 50, 6, fill='none', stroke=GOLD_L, stroke_width=2, stroke_dasharray='5 3'),
                  rect(30, 26, 36, 5, 2, fill=GOLD_L), rect(36, 31, 4, 24, 1, fill=GOLD_L),
                  rect(56, 31, 4, 24, 1, fill=GOLD_L), circle(90, 40, 8, fill=GOLD, stroke=GOLD_D, stroke_width=2)],
                 x, y, k, rot)


def crown(x, y, k):
    pts = [(0, 60), (10, 10), (40, 40), (60, 0), (80, 40), (110, 10), (120, 60)]
    return put([polygon(pts, fill=GOLD, stroke=GOLD_D, stroke_width=4, stroke_linejoin='round'),
                  rect(0, 56, 120, 22, 4, fill=GOLD_D, stroke='#8a5a10', stroke_width=3),
                  circle(60, 67, 7, fill=VERM), circle(30, 67, 5, fill='#49bb63'), circle(90, 67, 5, fill='#4a97f5'),
                  circle(10, 10, 6, fill=GOLD_L), circle(60, 0, 7, fill=GOLD_L), circle(110, 10, 6, fill=GOLD_L)],
                 x, y, k)


def emblem(s, ad, small=False):
    """The advert's subject, drawn in a 600x600 box (`small`: without the rays and sparkles, for the
    banner's medallion)."""
    out = []
    if ad == 'facility':
        for icon, x, y, k in ((facilities.icon_toro, 40, 200, 1.6), (facilities.icon_komainu, 330, 220, 1.5),
                              (facilities.icon_chozu, 170, 300, 1.7)):
            out.append(put(icon(s), x, y, k))
        out += [ball(s, 'blue', 120, 150, 40), ball(s, 'green', 300, 110, 46), ball(s, 'purple', 480, 150, 40)]
    elif ad == 'gacha':
        if not small:
            out += rays(300, 330, 420, 18, GOLD_L, 0.18)
        out.append(put(figure(s, 'KITSUNEBI'), 40, 200, 1.35))
        out.append(put(figure(s, 'TENGU'), 250, 190, 1.35))
        out += [ticket(90, 90, 1.3, -12), ticket(360, 80, 1.3, 10)]
    elif ad == 'chara':
        out.append(circle(300, 330, 230, fill=s.rg('ch_glow', [(0, '#fff0f4', 0.85), (1, '#fff0f4', 0)])))
        out.append(put(figure(s, 'VELKA'), 110, 130, 1.55))
        out += [heart(110, 170, 40, '#ff5f8a', stroke='#ffffff', stroke_width=4),
                heart(500, 230, 30, '#ff8fb0', stroke='#ffffff', stroke_width=3),
                heart(470, 110, 22, '#ff5f8a', stroke='#ffffff', stroke_width=3)]
    elif ad == 'lv100':
        if not small:
            out += rays(300, 300, 420, 16, GOLD_L, 0.16)
        out.append(crown(180, 80, 2.0))
        out += [ball(s, 'red', 150, 420, 62), ball(s, 'silver', 300, 460, 66), ball(s, 'gold', 450, 420, 62)]
        out += [ticket(40, 250, 1.2, -18), ticket(430, 250, 1.2, 18)]
    if not small:
        for x, y, r in ((70, 70, 14), (540, 60, 18), (560, 520, 12), (50, 520, 16), (300, 40, 10)):
            out.append(twinkle(x, y, r, '#ffffff', 0.9))
    return out


def poster(out, ad):
    top, bottom = THEMES[ad]
    s = Svg(600, 600)
    s.add(rect(0, 0, 600, 600, 36, fill=s.lg('sky', [(0, top), (1, bottom)])),
          circle(300, 610, 250, fill='#ffffff', fill_opacity=0.08),
          emblem(s, ad),
          rect(6, 6, 588, 588, 32, fill='none', stroke=GOLD, stroke_width=8),
          rect(20, 20, 560, 560, 24, fill='none', stroke=GOLD_L, stroke_width=2, stroke_opacity=0.7))
    out.save('ad_' + ad, s)


def banner(out, ad):
    """720x112: the advert's colours with its subject in a medallion on the left; the game writes the
    title and text on the right."""
    top, bottom = THEMES[ad]
    s = Svg(720, 112)
    s.add(rect(0, 0, 720, 112, fill=s.lg('bsky', [(0, darker(top, 0.1)), (1, top)], x2='100%', y2='0%')),
          rect(0, 0, 720, 112, fill=s.lg('bfade', [(0, bottom, 0), (1, bottom, 0.75)], x2='100%', y2='0%')),
          rect(0, 0, 720, 4, fill=GOLD), rect(0, 108, 720, 4, fill=GOLD_D))
    for x, y, r in ((640, 80, 8), (690, 50, 6), (600, 30, 5)):
        s.add(twinkle(x, y, r, '#ffffff', 0.6))
    # the subject, shrunk from the poster into a round window
    s.add(circle(62, 56, 48, fill=s.rg('bmed', [(0, '#fffaf0'), (1, lighter(bottom, 0.4))]), stroke=GOLD, stroke_width=4),
          put(emblem(s, ad, small=True), 20, 14, 0.14))
    out.save('ad_banner_' + ad, s)


def house_plaque(out):
    """What the banner strip shows of the game's own: a lacquered plaque with lanterns at both ends."""
    s = Svg(720, 112)
    s.add(rect(0, 0, 720, 112, fill=s.lg('hp', [(0, '#3a1d0e'), (1, '#24120a')])),
          rect(0, 0, 720, 5, fill=VERM_D), rect(0, 5, 720, 3, fill=GOLD_D),
          rect(70, 18, 580, 78, 14, fill=s.lg('hpw', [(0, lighter(WOOD, 0.15)), (1, WOOD_D)]), stroke=GOLD_D, stroke_width=3),
          rect(80, 26, 560, 62, 10, fill='none', stroke=GOLD_L, stroke_width=1.5, stroke_opacity=0.6))
    for cx in (36, 684):
        s.add(line(cx, 8, cx, 24, stroke=INK, stroke_width=3),
              ellipse(cx, 58, 22, 32, fill=s.rg('hpl', [(0, '#ffd27a'), (0.6, VERM), (1, VERM_D)]), stroke=INK, stroke_width=2.5),
              rect(cx - 12, 22, 24, 8, 2, fill=INK), rect(cx - 12, 86, 24, 8, 2, fill=INK),
              line(cx - 20, 50, cx + 20, 50, stroke=VERM_D, stroke_width=1.5),
              line(cx - 20, 66, cx + 20, 66, stroke=VERM_D, stroke_width=1.5))
    out.save('ui_banner_house', s)


def close_button(out):
    s = Svg(96, 96)
    s.add(circle(48, 50, 40, fill='#000000', fill_opacity=0.4),
          circle(48, 47, 40, fill='#2a2a2a', stroke='#ffffff', stroke_width=4),
          line(32, 31, 64, 63, stroke='#ffffff', stroke_width=8, stroke_linecap='round'),
          line(64, 31, 32, 63, stroke='#ffffff', stroke_width=8, stroke_linecap='round'))
    out.save('ad_close', s)


def spinner(out):
    """Twelve dots going round, fading: the loading panel turns it."""
    s = Svg(128, 128)
    for i in range(12):
        a = math.radians(i * 30 - 90)
        s.add(circle(64 + 46 * math.cos(a), 64 + 46 * math.sin(a), 9, fill=GOLD_L, fill_opacity=round(0.15 + 0.85 * i / 11, 2)))
    out.save('ui_spinner', s)


def build(out):
    for ad in THEMES:
        poster(out, ad)
        banner(out, ad)
    house_plaque(out)
    close_button(out)
    spinner(out)
