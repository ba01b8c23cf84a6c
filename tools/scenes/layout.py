"""Small helpers for writing scene objects in canvas pixels.

The scene files place objects relative to their parent's centre with y up;
designers think in screen pixels from the top-left. `rect()` converts.
"""

CANVAS_W, CANVAS_H = 720, 1280

# The play canvas covers the screen above the banner strip. Orbs are placed
# from its centre, so its height sets where they can appear: with the centre
# at y 584 the lowest orb centre is at 984 and a merged orb (twice the size,
# breathing by 6 %) ends at 1073, above the menu bar at 1080.
PLAY = (720, 1168)
BAR_Y, BAR_H = 1080, 88
STRIP_Y, STRIP_H = 1168, 112


def rect(x, y, w, h, parent_w=CANVAS_W, parent_h=CANVAS_H):
    """pos/size for an object whose top-left is (x, y) inside a parent of the given size."""
    return {"pos": [x + w / 2 - parent_w / 2, parent_h / 2 - (y + h / 2)], "size": [w, h]}


def obj(name, x=None, y=None, w=None, h=None, parent=(CANVAS_W, CANVAS_H), **extra):
    o = {"name": name}
    if x is not None:
        o.update(rect(x, y, w, h, parent[0], parent[1]))
    o.update(extra)
    return o


def label(name, x, y, w, h, text, size=28, color="#ffffff", parent=(CANVAS_W, CANVAS_H), en=None, cs=None,
          align="center", outline=0, outline_color="#3a1d0e", en_size=None, cs_size=None, valign=None, min_size=None,
          wrap=None, **extra):
    """A text label. min_size lets the text shrink down to that size where it
    would not fit its box (the largest values, the longest translation)."""
    t = {"text": text, "size": size, "color": color, "align": align}
    if min_size:
        t["minSize"] = min_size
    if wrap is not None:
        t["wrap"] = wrap
    if valign:
        t["valign"] = valign
    if outline:
        t["outline"] = outline
        t["outlineColor"] = outline_color
    if en is not None:
        t["en"] = en
    if cs is not None:
        t["cs"] = cs
    if en_size:
        t["enSize"] = en_size
    if cs_size:
        t["csSize"] = cs_size
    return obj(name, x, y, w, h, parent, text=t, **extra)


def picture(name, x, y, w, h, path, parent=(CANVAS_W, CANVAS_H), color=None, **extra):
    im = {"path": path}
    if color:
        im["color"] = color
    return obj(name, x, y, w, h, parent, image=im, **extra)


def panel(name, x, y, w, h, color, parent=(CANVAS_W, CANVAS_H), **extra):
    """A plain coloured rectangle."""
    return obj(name, x, y, w, h, parent, image={"path": "", "color": color}, **extra)


def play_canvas(children):
    """"CanvasGame": the play canvas, with `children` laid out in screen pixels
    like every other screen (parent 720x1280, the default) and moved into the
    canvas's own frame here, so no layout has to know the canvas is shorter."""
    shift = (CANVAS_H - PLAY[1]) / 2
    for c in children:
        if "anchor" in c or c.get("stretch"):
            raise ValueError("%s: children of the play canvas are placed from its centre" % c["name"])
        if "pos" in c:
            c["pos"] = [c["pos"][0], c["pos"][1] - shift] + c["pos"][2:]
    return dict(obj("CanvasGame", 0, 0, PLAY[0], PLAY[1]), children=children)


def score_bar(parent):
    """The score window between the coin and the sparkle; up to the nineteen
    digits of the largest score, the text shrinks to stay inside it."""
    return picture("ImageUIBack", 0, 0, 720, 90, "Images/ui_scorebar", parent=parent, children=[
        label("TextScore", 112, 12, 496, 62, "P：0", size=44, color="#fff4c2", parent=(720, 90),
              outline=3, outline_color="#5a1a0a", min_size=20, wrap=False),
    ])
