"""The play screen: backdrop, facility pictures, tier panels, score, the main
character with the striking instrument, the menu buttons and the overlays."""
import json
import os

from layout import BAR_H, BAR_Y, CANVAS_H, CANVAS_W, label, obj, panel, picture, play_canvas, score_bar

try:  # the menu screens' opening buttons, when the menus are laid out
    from menus import MENU_BUTTON_BEHAVIOURS
except ImportError:
    MENU_BUTTON_BEHAVIOURS = {}

import ads_screen  # the banner over the bottom strip and the share button
from lv100_screen import BUTTON_BEHAVIOURS as LV100_BUTTON_BEHAVIOURS
import chara_screen  # noqa: E402
from gacha import BUTTON_BEHAVIOURS as GACHA_BUTTON_BEHAVIOURS
from backup_screens import BUTTON_BEHAVIOURS as BACKUP_BUTTON_BEHAVIOURS

MENU_BUTTON_BEHAVIOURS = {**MENU_BUTTON_BEHAVIOURS, **LV100_BUTTON_BEHAVIOURS, **chara_screen.BUTTON_BEHAVIOURS,
                          **GACHA_BUTTON_BEHAVIOURS, **BACKUP_BUTTON_BEHAVIOURS}

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


TIERS = [  # suffix, kind, orb picture, caption
    ("3S", "Blue", "Images/orb_blue"),
    ("30S", "Green", "Images/orb_green"),
    ("5M", "Purple", "Images/orb_purple"),
    ("1H", "Red", "Images/orb_red"),
    ("6H", "Silver", "Images/orb_silver"),
    ("12H", "Gold", "Images/orb_gold"),
]

# facility picture stems: stage file name -> scene object name stem
STAGE_NAMES = {
    "toro": "Toro", "saisenbox": "SaisenBox", "chozu": "Chozu", "omikuji": "Omikuji",
    "ishitoro": "Ishitoro", "komainu": "Komainu", "dashi": "Dashi", "komagitsune": "Komagitsune",
    "shimenawa": "Shimenawa", "omikoshi": "Omikoshi", "obelisk": "Obelisk", "aksic": "Aksic",
}

MENU_BUTTONS = [  # object, icon, ja, en, cs
    ("ButtonMenu", "Images/btn_menu", "施設", "Shrine", "设施"),
    ("ButtonGacha", "Images/btn_gacha", "ガチャ", "Gacha", "扭蛋"),
    ("ButtonChara", "Images/btn_chara", "キャラ", "Chars", "角色"),
    ("ButtonLv100", "Images/btn_lv100", "Lv100", "Lv100", "Lv100"),
    ("ButtonConfig", "Images/btn_config", "設定", "Settings", "设置"),
    ("ButtonBackup", "Images/btn_backup", "保存", "Backup", "备份"),
    ("ButtonRestore", "Images/btn_restore", "復元", "Restore", "恢复"),
    ("ButtonTutorial", "Images/btn_tutorial", "説明", "Guide", "教程"),
]


def facility_pictures():
    with open(os.path.join(ROOT, "assets", "Images", "stage_layout.json"), encoding="utf-8") as f:
        layout = json.load(f)
    items = []
    for stage, r in layout.items():
        base, idx = stage[len("stage_"):].rsplit("_", 1)
        items.append((r.get("z", 0), base, int(idx), r, stage))
    items.sort(key=lambda t: (t[0], list(STAGE_NAMES).index(t[1]), t[2]))
    return [picture("ImageFclt%s%d" % (STAGE_NAMES[base], idx), r["x"], r["y"], r["w"], r["h"], "Images/" + stage,
                    active=False)
            for _, base, idx, r, stage in items]


def tier_panels():
    out = []
    w, gap = 114, 5
    x0 = (720 - (6 * w + 5 * gap)) / 2
    for i, (suffix, kind, pic) in enumerate(TIERS):
        x = x0 + i * (w + gap)
        pw, ph = (w, 150)
        p = (pw, ph)
        children = [
            picture("ImageOrb" + kind, 29, 8, 56, 56, pic, parent=p),
            # The countdown colours (cyan, yellow, white) read on a dark pill.
            panel("ImageRemTimeBack", 8, 68, w - 16, 36, "#1c2440d8", parent=p, children=[
                # Beside the "-": a lock while no facility of the tier is built, a check while it is full.
                picture("ImageLock", 6, 4, 28, 28, "Images/ui_lock", parent=(w - 16, 36), active=False),
                picture("ImageFull", 6, 4, 28, 28, "Images/ui_full", parent=(w - 16, 36), active=False),
            ]),
            label("TextRemTime_" + suffix, 2, 66, w - 4, 40, "-", size=30, color="#00ffff", parent=p,
                  outline=2, outline_color="#101830", min_size=20),
            # "Room 135" keeps clear of the card's edge: the pair sits left of centre.
            label("TextFreeCaption", 6, 110, 48, 32, "空き", size=19, color="#7a4a2a", parent=p,
                  en="Room", cs="空位", en_size=16, align="right", min_size=13),
            label("TextMaxOrb_" + suffix, 57, 108, 50, 36, "0", size=25, color="#ffffff", parent=p,
                  align="left", outline=2, outline_color="#101830", min_size=14),
        ]
        out.append(picture("PanelOrb" + kind, x, 96, pw, ph, "Images/ui_tierpanel", children=children,
                           behaviours=[{"type": "TierMarks", "fields": {
                               "gameManager": "GameManager", "tier": i + 1,
                               "lockMark": "PanelOrb%s/ImageLock" % kind, "fullMark": "PanelOrb%s/ImageFull" % kind,
                               "orbIcon": "PanelOrb%s/ImageOrb%s" % (kind, kind)}}]))
    return out


def menu_buttons():
    out = []
    w, h = 90, BAR_H
    for i, (name, icon, ja, en, cs) in enumerate(MENU_BUTTONS):
        behaviours = []
        on = {}
        if name == "ButtonTutorial":
            behaviours = ["ButtonTutorial"]
            on = {"click": "ButtonTutorial.onClick"}
        elif name in MENU_BUTTON_BEHAVIOURS:
            behaviour, handler = MENU_BUTTON_BEHAVIOURS[name]
            behaviours = [behaviour]
            on = {"click": handler}
        children = [
            picture("Icon", 14, 3, 62, 62, icon, parent=(w, h)),
            label("Caption", 0, 62, w, 25, ja, size=19, color="#fff7e0", parent=(w, h), en=en, cs=cs,
                  en_size=17, outline=2, outline_color="#3a1206", min_size=13),
        ]
        b = obj(name, i * w, BAR_Y, w, h, button={}, children=children, image={"path": "", "color": "#00000000"})
        if behaviours:
            b["behaviours"] = behaviours
            b["on"] = on
        out.append(b)
    return out


def canvas_game():
    children = [picture("ImageBack", 0, 0, 720, 1280, "Images/bg_shrine")]
    children += facility_pictures()
    bonz = picture("ImageBonz", 250, 430, 220, 220, "Images/sd_velka", animator="Animations/Bonz")
    children += [bonz, chara_screen.main_chara(bonz)]
    children += [
        picture("ImageMokugyo", 285, 610, 150, 116, "Images/mokugyo", animator="Animations/ImageMokugyo"),
        score_bar((CANVAS_W, CANVAS_H)),
    ]
    children += tier_panels()
    children += [picture("MenuBar", 0, BAR_Y, 720, BAR_H, "Images/ui_menubar")]
    children += menu_buttons()
    # The bottom strip (the game's own plaque under the banner) and the share button.
    children += ads_screen.play_screen_objects()
    return play_canvas(children)


def overlays():
    # The error overlay starts active so that its text takes the player's
    # language when the scene starts (a hidden object's behaviours wait until
    # it is shown, which would leave the first frame of the overlay in
    # Japanese); the play screen hides it in its first frame.
    #
    # Nothing on it moves and it holds the screen under it still: a game
    # left offline rests, waking only when the line under the message (the
    # play screen's NetworkRetryNotice: when the game tries again) changes.
    error = {"name": "CanvasError", "stretch": True, "active": True, "raycast": True, "holdBelow": True,
             "image": {"path": "", "color": "#000000b0"}, "children": [
                 # A card of its own, so the words read over any screen (the
                 # bonus offer's numbers, the orbs) and not through it.
                 panel("ImageErrorBox", 60, 270, 600, 460, "#e0a52c", children=[
                     panel("Face", 3, 3, 594, 454, "#24150cf4", parent=(600, 460)),
                 ]),
                 picture("ImageError", 260, 300, 200, 200, "Images/ui_error"),
                 label("TextError", 60, 520, 600, 120, "通信エラー\nネットワークに接続してください", size=32,
                       en="Network error\nPlease connect to the network", cs="网络错误\n请连接网络",
                       color="#ffffff", min_size=24),
                 # Above the field where orbs lie (from y 738 down): the line
                 # is redrawn every second, and each orb under it with it.
                 label("TextRetry", 60, 650, 600, 56, "", size=28, color="#f2c14e", min_size=20),
             ]}
    return [error, notice_overlay()]


def notice_overlay():
    """The one-time notice that saved data was set aside, and the strip that says
    progress cannot be saved (both scenes).

    The behaviour sits on an object of its own: the overlay starts hidden, and
    a hidden object's behaviours do not start. The strip takes no input, so
    the game stays playable under it. The notice's words say what was set
    aside and where; the files' full paths are shown small below them, with a
    button that copies them (both shown only when there is a file)."""
    bw, bh = 600, 480
    b = (bw, bh)
    return {"name": "StartupNotice", "stretch": True, "behaviours": [{"type": "StartupNotice", "fields": {
        "canvasNotice": "CanvasNotice", "textNotice": "CanvasNotice/TextNotice",
        "pathBox": "CanvasNotice/PathBox", "textPath": "CanvasNotice/TextPath",
        "buttonCopy": "CanvasNotice/ButtonCopyPath", "textCopy": "CanvasNotice/ButtonCopyPath/Text",
        "saveWarning": "ImageSaveWarning", "textSaveWarning": "ImageSaveWarning/TextSaveWarning"}}], "children": [
        panel("ImageSaveWarning", 0, 248, 720, 72, "#8b1a1ae6", active=False, children=[
            label("TextSaveWarning", 16, 4, 688, 64, "", size=24, color="#ffffff", parent=(720, 72), min_size=16),
        ]),
        {"name": "CanvasNotice", "stretch": True, "active": False, "raycast": True,
              "image": {"path": "", "color": "#000000a0"},
              "children": [
                  picture("ImageMsgBox", 60, 380, bw, bh, "Images/ui_panel", children=[
                      label("TextNotice", 36, 40, bw - 72, 190, "", size=26, color="#3a1d0e", parent=b,
                            align="left", valign="top", min_size=20),
                      panel("PathBox", 36, 240, bw - 72, 92, "#3a1d0e1c", parent=b, active=False, children=[
                          label("TextPath", 12, 6, bw - 96, 80, "", size=18, color="#3a1d0e", parent=(bw - 72, 92),
                                align="left", min_size=13),
                      ]),
                      picture("ButtonCopyPath", 36, 352, 250, 86, "Images/ui_btn", parent=b, button={}, active=False,
                              on={"click": "StartupNotice:StartupNotice.CopyPath"},
                              children=[label("Text", 10, 0, 230, 78, "パスをコピー", size=26, parent=(250, 86),
                                              en="Copy path", cs="复制路径", color="#fff7e0", outline=2,
                                              outline_color="#5a1a0a", min_size=16)]),
                      picture("ButtonNoticeOk", bw - 36 - 250, 352, 250, 86, "Images/ui_btn", parent=b, button={},
                              behaviours=[{"type": "ButtonHide", "fields": {"target": "CanvasNotice"}}],
                              on={"click": "ButtonHide.OnClick"},
                              children=[label("Text", 0, 0, 250, 78, "OK", size=34, parent=(250, 86),
                                              color="#fff7e0", outline=2, outline_color="#5a1a0a")]),
                  ]),
              ]}]}


def game_manager():
    fields = {
        "canvasError": "CanvasError", "canvasGame": "CanvasGame", "textScore": "CanvasGame/TextScore",
        "imageMokugyo": "ImageMokugyo", "imageBonz": "ImageBonz",
        "orbLayerTop": "CanvasGame/MenuBar", "buttonLv100": "ButtonLv100",
        "orbTemplate": "Orb", "scorePopup": "ScorePopup", "levelUpEffect": "LevelUpEffect",
        "particleTapEffect": "TapEffect", "particleDragEffect": "DragEffect",
        "BGM_main": "Sounds/bgm_main", "BGM_lv100": "Sounds/bgm_lv100",
        # The play screen never asks endpoint 2, so this flag stays as set here;
        # set, the error overlay shows whenever endpoints 1 and 3 both fail.
        "flgNetworkError2": True,
    }
    for suffix, _, _ in TIERS:
        fields["textRemTime_" + suffix] = "TextRemTime_" + suffix
        fields["textMaxOrb_" + suffix] = "TextMaxOrb_" + suffix
    for s, kind in zip(["3s", "30s", "5m", "1h", "6h", "12h"], ["blue", "green", "purple", "red", "silver", "gold"]):
        fields["getScoreSE_" + s] = "Sounds/get_" + kind
    notice = {"type": "NetworkRetryNotice", "fields": {
        "gameManager": "GameManager", "canvasError": "CanvasError", "textRetry": "CanvasError/TextRetry"}}
    return {"name": "GameManager", "stretch": True,
            "behaviours": [{"type": "GameManager", "fields": fields}, notice]}


def templates():
    orb = {"name": "Orb", "size": [84, 84], "image": {"path": "Images/orb_blue"},
           "behaviours": [{"type": "OrbManager", "fields": {"orbPicture": [p for _, _, p in TIERS]}}],
           "on": {"pointerDown": "OrbManager.TouchOrb", "pointerEnter": "OrbManager.TouchOrb"},
           "children": [{"name": "TextCnt", "active": False, "pos": [0, 0], "size": [96, 60],
                         "text": {"text": "", "size": 30, "minSize": 16, "color": "#ffffff", "outline": 2,
                                  "outlineColor": "#000000"}}]}
    # Drawn over the rest of its screen (the tier panels, the score bar) wherever it is placed:
    # the main character's stands on the character's picture and rises past them.
    popup = {"name": "ScorePopup", "size": [400, 60], "onTop": True, "behaviours": ["ScorePopupMotion"],
             "text": {"text": "", "size": 38, "minSize": 20, "color": "#ffffff", "outline": 3,
                      "outlineColor": "#2a1508"}}
    levelup = {"name": "LevelUpEffect", "size": [256, 256], "image": {"path": "Images/fx_levelup"},
               "animator": "Animations/LevelUp"}
    tap = {"name": "TapEffect", "size": [96, 96], "image": {"path": "Images/fx_tap"}, "animator": "Animations/TapEffect"}
    drag = {"name": "DragEffect", "size": [64, 64], "image": {"path": "Images/fx_drag"},
            "animator": "Animations/DragEffect"}
    return {"Orb": orb, "ScorePopup": popup, "LevelUpEffect": levelup, "TapEffect": tap, "DragEffect": drag}
