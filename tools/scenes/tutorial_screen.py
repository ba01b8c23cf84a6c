"""The tutorial scene: the play scene's own screens, laid out by the same modules, run by the
tutorial's controller instead of the play screen's, with the guide's message box and a touch
area on every screen the tutorial walks through, the two arrows, and the skip button.

Each screen's "ImageTouchScreen" (hidden in the play scene) carries a copy of the tutorial
script here and starts shown, so its copy starts the first time its screen opens. Each copy
has its own "ImageTutorialMsgBox" just above the touch area; the facility screen's, which the
screen itself shows after the practice purchase, takes the same look.

Box sizes: the text area holds four lines of the longest line of the script in each language
(checked on screenshots in ja_JP, en_US and zh_CN)."""
import copy

from layout import CANVAS_H, PLAY, label, obj, picture
import ads_screen
import play_screen

try:
    import menus
except ImportError:  # the menu screens are optional while they are being laid out
    menus = None
import chara_screen
import gacha

INK = "#3a1d0e"

BOX_W, BOX_H = 660, 210
# Where each screen's box stands (top-left in canvas pixels): clear of the controls its
# arrows point at while the box is shown.
BOXES = {
    "CanvasGame": (30, 858),
    "CanvasMenu": (30, 812),
    # Over the dialog's title and machine: the tickets and the draw buttons stay in view.
    "CanvasDialogGacha": (30, 128),
    "CanvasChara": (30, 812),
    "CanvasDialog": (30, 926),
}
# Where the play screen's box stands while the practice orbs are out: above the field
# they come in (canvas y 682 to 1026), below the tier panels.
PRACTICE_BOX = (30, 300)
# The screens whose touch area carries a copy of the script, the play screen first.
SCRIPT_SCREENS = ["CanvasGame", "CanvasMenu", "CanvasDialogGacha", "CanvasChara", "CanvasDialog"]
# The detail dialog opens on the character it shows; its first line comes with a touch.
BOX_HIDDEN_AT_FIRST = {"CanvasDialog"}

# The play screen's buttons the script switches on and off.
PLAY_BUTTONS = {"buttonFclty": "ButtonMenu", "buttonGacha": "ButtonGacha", "buttonChara": "ButtonChara",
                "buttonConfig": "ButtonConfig", "buttonLv100": "ButtonLv100"}

ARROW_SIDES = {  # side of the control: picture suffix, nod
    "Above": ("down", "V"), "Below": ("up", "V"), "Left": ("right", "H"), "Right": ("left", "H"),
}


def arrow_template(k):
    """Arrow k (1 or 2): spread over the control it is placed on, with one picture per side;
    it shows the one that fits on the screen, drawn over the rest of its screen, and none while
    something drawn later covers the control."""
    children = []
    for side, (suffix, nod) in ARROW_SIDES.items():
        vertical = nod == "V"
        w, h = (72, 96) if vertical else (96, 72)
        anchor = {"Above": [0.5, 1], "Below": [0.5, 0], "Left": [0, 0.5], "Right": [1, 0.5]}[side]
        pivot = {"Above": [0.5, 0], "Below": [0.5, 1], "Left": [1, 0.5], "Right": [0, 0.5]}[side]
        children.append({"name": side, "active": False, "anchor": anchor, "pivot": pivot, "pos": [0, 0],
                         "size": [w, h], "image": {"path": "Images/tutorial_arrow%d_%s" % (k, suffix)},
                         "animator": "Animations/TutorialArrow" + nod})
    name = "TutorialArrow%d" % k
    return {"name": name, "stretch": True, "onTop": True, "behaviours": ["TutorialArrow"], "children": children}


def message_box(x, y, shown=True):
    p = (BOX_W, BOX_H)
    return picture("ImageTutorialMsgBox", x, y, BOX_W, BOX_H, "Images/tutorial_box", active=shown, children=[
        picture("ImageNameTag", 28, -22, 190, 52, "Images/tutorial_nametag", parent=p, children=[
            label("TextName", 0, 0, 184, 44, "ベルカ", size=26, parent=(190, 52), en="Velka", cs="贝尔卡",
                  color="#fff4c2", outline=2, outline_color="#3a1d0e"),
        ]),
        label("Text", 40, 36, BOX_W - 80, BOX_H - 72, "", size=28, color=INK, parent=p, align="left",
              valign="top"),
        picture("ImageNext", BOX_W - 64, BOX_H - 50, 32, 24, "Images/tutorial_next", parent=p,
                animator="Animations/TutorialNext"),
    ])


def script_fields(screen):
    fields = {
        "gameManager": "GameManager", "textScore": "CanvasGame/TextScore",
        "arrowTemplate1": "TutorialArrow1", "arrowTemplate2": "TutorialArrow2",
        "imageTouchScreen": screen + "/ImageTouchScreen",
        "canvasUI": "CanvasGame",
        "canvasMenu": "CanvasMenu", "facilityRow": "FcltRow",
        "canvasDialogGacha": "CanvasDialogGacha",
        "canvasChara": "CanvasChara", "charaRow": "NodeChara", "canvasDialog": "CanvasDialog",
        "imageBonz": "CanvasGame/ImageBonz",
        "tutorialMsgBox": screen + "/ImageTutorialMsgBox", "tutorialText": screen + "/ImageTutorialMsgBox/Text",
    }
    fields.update({k: "CanvasGame/" + v for k, v in PLAY_BUTTONS.items()})
    return fields


def touch_area(screen):
    """The screen's touch area, shown, over everything of its screen, carrying its copy of the script."""
    fields = script_fields(screen)
    if screen == "CanvasGame":
        fields["practiceBoxPlace"] = screen + "/ImageTutorialMsgBoxPractice"
    return {"name": "ImageTouchScreen", "stretch": True, "raycast": True,
            "image": {"path": "", "color": "#00000000"},
            "behaviours": [{"type": "Tutorial_TouchScreen", "fields": fields}]}


def add_script(screen_obj):
    """Replaces the screen's own touch area and box with the script's, last among its children."""
    name = screen_obj["name"]
    children = [c for c in screen_obj["children"] if c["name"] not in ("ImageTouchScreen", "ImageTutorialMsgBox")]
    x, y = BOXES[name]
    box = message_box(x, y, shown=name not in BOX_HIDDEN_AT_FIRST)
    extra = []
    if name == "CanvasGame":
        # The play canvas stops above the bottom strip; its children are placed
        # in screen pixels and moved into its frame (layout.play_canvas).
        box["pos"][1] -= (CANVAS_H - PLAY[1]) / 2
        place = obj("ImageTutorialMsgBoxPractice", PRACTICE_BOX[0], PRACTICE_BOX[1], BOX_W, BOX_H)
        place["pos"][1] -= (CANVAS_H - PLAY[1]) / 2
        extra = [place]
    children += [touch_area(name), box] + extra
    screen_obj["children"] = children


def tutorial_game_manager():
    fields = {
        "canvasError": "CanvasError", "canvasGame": "CanvasGame", "textScore": "CanvasGame/TextScore",
        "imageMokugyo": "ImageMokugyo", "orbTemplate": "Orb", "scorePopup": "ScorePopup",
        "orbLayerTop": "CanvasGame/ImageTutorialMsgBox",
        "scripts": [s + "/ImageTouchScreen" for s in SCRIPT_SCREENS],
    }
    for suffix, _, _ in play_screen.TIERS:
        fields["textRemTime_" + suffix] = "TextRemTime_" + suffix
    for s, kind in zip(["3s", "30s", "5m", "1h", "6h", "12h"], ["blue", "green", "purple", "red", "silver", "gold"]):
        fields["getScoreSE_" + s] = "Sounds/get_" + kind
    return {"name": "GameManager", "stretch": True, "behaviours": [{"type": "Tutorial_GameManager", "fields": fields}]}


def skip_canvas():
    """Over every screen, so the player can leave the tutorial at any step."""
    w, h = 200, 80
    skip = picture("ButtonSkip", 510, 1186, w, h, "Images/ui_btn_small", button={},
                   behaviours=["ButtonSkip"], on={"click": "ButtonSkip.onClick"},
                   children=[label("Text", 0, 0, w, h - 8, "スキップ", size=30, parent=(w, h),
                                   en="Skip", cs="跳过", color="#fff7e0", outline=2, outline_color="#5a1a0a")])
    return {"name": "CanvasSkip", "stretch": True, "children": [skip]}


def find(o, name):
    if o.get("name") == name:
        return o
    for c in o.get("children", []):
        r = find(c, name)
        if r:
            return r
    return None


def drop_child(o, child):
    """Takes `child` out of the tree below `o`."""
    kids = o.get("children", [])
    if child in kids:
        kids.remove(child)
        return True
    return any(drop_child(c, child) for c in kids)


def practice_play_screen():
    canvas = play_screen.canvas_game()
    # The tutorial is already running, the practice is nothing to back up or
    # restore over, and the settings and the level-100 screen are not part of
    # it (the script keeps their buttons switched off): those buttons rest,
    # and their screens are not in this scene.
    for name in ("ButtonTutorial", "ButtonBackup", "ButtonRestore", "ButtonConfig", "ButtonLv100"):
        b = find(canvas, name)
        b.pop("behaviours", None)
        b.pop("on", None)
        b["button"] = {"interactable": False}
    # No ads and nothing to share in the practice: the bottom strip shows its own plaque.
    kids = []
    for c in canvas["children"]:
        if c["name"] == "AdBanner":
            plaque = ads_screen.banner_plaque("BannerPlaque")
            plaque["pos"] = c["pos"]
            # It names the practice, left of the skip button.
            plaque["children"] = [label("TextBannerHouse", 90, 20, 400, 72, "チュートリアル", size=30, color="#fde39a",
                                        parent=(720, 112), en="Tutorial", cs="新手教程", outline=2,
                                        outline_color="#24120a", min_size=20)]
            kids.append(plaque)
        elif c["name"] != "ButtonShare":
            kids.append(c)
    canvas["children"] = kids
    add_script(canvas)
    return canvas


def objects():
    objs = [practice_play_screen(), tutorial_game_manager()]
    if menus:
        for o in menus.objects():
            if o["name"] in BOXES:
                add_script(o)
                objs.append(o)
    for o in gacha.objects() + chara_screen.objects():
        # The practice has nothing of its own to share.
        share = find(o, "ButtonShare")
        if share:
            drop_child(o, share)
        add_script(o)
        objs.append(o)
    # The tutorial's checkbox chooses nothing; it only moves the script on.
    toggle = find(objs[-1], "ToggleMainChara")
    fields = dict(toggle["behaviours"][0]["fields"])
    fields.pop("canvasChara", None)
    fields["canvasDialog"] = "CanvasDialog"
    toggle["behaviours"] = [{"type": "Tutorial_ToggleMainChara", "fields": fields}]
    toggle["on"] = {"valueChanged": "Tutorial_ToggleMainChara.changeToggle"}
    objs += play_screen.overlays()
    objs.append(skip_canvas())
    return copy.deepcopy(objs)


def templates():
    return {"TutorialArrow1": arrow_template(1), "TutorialArrow2": arrow_template(2)}
