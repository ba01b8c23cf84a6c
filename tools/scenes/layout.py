"""Small helpers for writing scene objects in canvas pixels.

The scene files place objects relative to their parent's centre with y up;
designers think in screen pixels from the top-left. `rect()` converts.
"""

CANVAS_W, CANVAS_H = 720, 1280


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
          align="center", outline=0, outline_color="#3a1d0e", en_size=None, cs_size=None, valign=None, **extra):
    t = {"text": text, "size": size, "color": color, "align": align}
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
