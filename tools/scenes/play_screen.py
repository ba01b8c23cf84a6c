"""The play screen: backdrop, facility pictures, tier panels, score, the main
character with the striking instrument, the menu buttons and the overlays."""
import json
import os

from layout import label, obj, panel, picture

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


# Buttons whose screens this version does not have yet say so when pressed.
NOT_YET = {}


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
        children = [
            picture("ImageOrb" + kind, 29, 8, 56, 56, pic, parent=(pw, ph)),
            # The countdown colours (cyan, yellow, white) read on a dark pill.
            panel("ImageRemTimeBack", 8, 68, w - 16, 36, "#1c2440d8", parent=(pw, ph)),
            label("TextRemTime_" + suffix, 2, 66, w - 4, 40, "-", size=30, color="#00ffff", parent=(pw, ph),
                  outline=2, outline_color="#101830"),
            label("TextFreeCaption", 4, 108, 56, 34, "空き", size=20, color="#7a4a2a", parent=(pw, ph),
                  en="Room", cs="空位", en_size=18, align="right"),
            label("TextMaxOrb_" + suffix, 62, 106, 48, 38, "0", size=26, color="#ffffff", parent=(pw, ph),
                  align="left", outline=2, outline_color="#101830"),
        ]
        out.append(picture("PanelOrb" + kind, x, 96, pw, ph, "Images/ui_tierpanel", children=children))
    return out


def menu_buttons():
    out = []
    w = 90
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
        elif name in NOT_YET:
            ja_msg, en_msg, cs_msg = NOT_YET[name]
            behaviours = [{"type": "ButtonNotYet", "fields": {
                "canvasNotice": "CanvasNotice", "message": ja_msg, "messageEn": en_msg, "messageCs": cs_msg}}]
            on = {"click": "ButtonNotYet.OnClick"}
        children = [
            picture("Icon", 8, 4, 74, 74, icon, parent=(w, 108)),
            label("Caption", 0, 76, w, 30, ja, size=20, color="#fff7e0", parent=(w, 108), en=en, cs=cs,
                  en_size=18, outline=2, outline_color="#5a1a0a"),
        ]
        b = obj(name, i * w, 1060, w, 108, button={}, children=children, image={"path": "", "color": "#00000000"})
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
        picture("ImageUIBack", 0, 0, 720, 90, "Images/ui_scorebar", children=[
            label("TextScore", 40, 10, 640, 70, "P：0", size=44, color="#fff4c2", parent=(720, 90),
                  outline=3, outline_color="#5a1a0a"),
        ]),
    ]
    children += tier_panels()
    children += [panel("MenuBar", 0, 1056, 720, 112, "#3a1d0ecc")]
    children += menu_buttons()
    children += [panel("BannerArea", 0, 1168, 720, 112, "#1b1410")]
    children += ads_screen.play_screen_objects()
    return {"name": "CanvasGame", "stretch": True, "children": children}


def overlays():
    # The error overlay starts active so that its text takes the player's
    # language when the scene starts (a hidden object's behaviours wait until
    # it is shown, which would leave the first frame of the overlay in
    # Japanese); the play screen hides it in its first frame.
    error = {"name": "CanvasError", "stretch": True, "active": True, "raycast": True,
             "image": {"path": "", "color": "#000000b0"}, "children": [
                 picture("ImageError", 260, 420, 200, 200, "Images/ui_error", animator="Animations/Pulse"),
                 label("TextError", 60, 640, 600, 120, "通信エラー\nネットワークに接続してください", size=32,
                       en="Network error\nPlease connect to the network", cs="网络错误\n请连接网络",
                       color="#ffffff"),
             ]}
    return [error, notice_overlay()]


def notice_overlay():
    """The one-time notice that saved data was set aside, and the strip that says
    progress cannot be saved (both scenes).

    The behaviour sits on an object of its own: the overlay starts hidden, and
    a hidden object's behaviours do not start. The strip takes no input, so
    the game stays playable under it."""
    return {"name": "StartupNotice", "stretch": True, "behaviours": [{"type": "StartupNotice", "fields": {
        "canvasNotice": "CanvasNotice", "textNotice": "CanvasNotice/TextNotice",
        "saveWarning": "ImageSaveWarning", "textSaveWarning": "ImageSaveWarning/TextSaveWarning"}}], "children": [
        panel("ImageSaveWarning", 0, 248, 720, 72, "#8b1a1ae6", active=False, children=[
            label("TextSaveWarning", 16, 4, 688, 64, "", size=24, color="#ffffff", parent=(720, 72)),
        ]),
        {"name": "CanvasNotice", "stretch": True, "active": False, "raycast": True,
              "image": {"path": "", "color": "#000000a0"},
              "children": [
                  picture("ImageMsgBox", 60, 400, 600, 420, "Images/ui_panel", children=[
                      label("TextNotice", 30, 30, 540, 260, "", size=26, color="#3a1d0e", parent=(600, 420)),
                      picture("ButtonNoticeOk", 180, 310, 240, 90, "Images/ui_btn", parent=(600, 420), button={},
                              behaviours=[{"type": "ButtonHide", "fields": {"target": "CanvasNotice"}}],
                              on={"click": "ButtonHide.OnClick"},
                              children=[label("Text", 0, 0, 240, 90, "OK", size=34, parent=(240, 90))]),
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
    return {"name": "GameManager", "stretch": True, "behaviours": [{"type": "GameManager", "fields": fields}]}


def templates():
    orb = {"name": "Orb", "size": [84, 84], "image": {"path": "Images/orb_blue"},
           "behaviours": [{"type": "OrbManager", "fields": {"orbPicture": [p for _, _, p in TIERS]}}],
           "on": {"pointerDown": "OrbManager.TouchOrb", "pointerEnter": "OrbManager.TouchOrb"},
           "children": [{"name": "TextCnt", "active": False, "pos": [0, 0], "size": [96, 60],
                         "text": {"text": "", "size": 30, "color": "#ffffff", "outline": 2,
                                  "outlineColor": "#000000"}}]}
    popup = {"name": "ScorePopup", "size": [400, 60], "animator": "Animations/ScorePopup",
             "text": {"text": "", "size": 40, "color": "#ffffff", "outline": 3, "outlineColor": "#2a1508"}}
    levelup = {"name": "LevelUpEffect", "size": [256, 256], "image": {"path": "Images/fx_levelup"},
               "animator": "Animations/LevelUp"}
    tap = {"name": "TapEffect", "size": [96, 96], "image": {"path": "Images/fx_tap"}, "animator": "Animations/TapEffect"}
    drag = {"name": "DragEffect", "size": [64, 64], "image": {"path": "Images/fx_drag"},
            "animator": "Animations/DragEffect"}
    return {"Orb": orb, "ScorePopup": popup, "LevelUpEffect": levelup, "TapEffect": tap, "DragEffect": drag}
