"""The level-100 reward screen "CanvasLv100": a pyramid of ten shelves
(Lv100 at the bottom, Lv1000 at the top, 34 slots), today's totals in a
frame at the top, a help picture and the common return button."""
from layout import CANVAS_H, CANVAS_W, label, obj, panel, picture
from menus import INK, INK_RED, card, dim_canvas, return_button

PANELS = [(100, 6), (200, 5), (300, 5), (400, 4), (500, 4), (600, 3), (700, 3), (800, 2), (900, 1), (1000, 1)]
SLOT, SLOT_GAP = 74, 8
PLATE_W = 104
ROW_H, TOP_Y = 80, 238
TOTALS = [("TextTicketCnt", "Images/ticket"), ("TextGoldCnt", "Images/orb_gold"),
          ("TextSilverCnt", "Images/orb_silver"), ("TextRedCnt", "Images/orb_red")]


def slot_button(i, x, y, parent):
    b = picture("Button%d" % i, x, y, SLOT, SLOT, "Images/lv100_slot", parent=parent, button={},
                behaviours=[{"type": "ButtonLv100Chara", "fields": {
                    "canvasLv100": "CanvasLv100", "gameManager": "GameManager", "sparkle": "Lv100Sparkle"}}],
                on={"click": "ButtonLv100Chara.OnClick"},
                children=[
                    picture("ImageChara", 4, 2, SLOT - 8, SLOT - 8, "", parent=(SLOT, SLOT)),
                    label("TextId", 0, 0, 1, 1, "", size=1, parent=(SLOT, SLOT), active=False),
                    label("TextLevel", -6, SLOT - 22, SLOT + 12, 24, "", size=17, parent=(SLOT, SLOT),
                          outline=2, outline_color="#3a1d0e"),
                ])
    return b


def shelf(lv, slots, row):
    """One panel: the plate with its band and the slots, centred on the canvas."""
    w = PLATE_W + 10 + slots * SLOT + (slots - 1) * SLOT_GAP + 16
    x = (CANVAS_W - w) / 2
    y = TOP_Y + row * ROW_H
    children = [picture("ImagePlate", 6, 12, PLATE_W, 56, "Images/lv100_plate", parent=(w, ROW_H),
                        children=[label("Text", 0, 0, PLATE_W, 52, "Lv%d" % lv, size=24 if lv < 1000 else 21,
                                        color="#fff4c2", parent=(PLATE_W, 56), outline=2,
                                        outline_color="#5a1a0a")])]
    for i in range(slots):
        children.append(slot_button(i + 1, PLATE_W + 10 + i * (SLOT + SLOT_GAP), 3, (w, ROW_H)))
    return picture("ImageLv%d_Panel" % lv, x, y, w, ROW_H, "Images/lv100_shelf", parent=(CANVAS_W, CANVAS_H),
                   children=children)


def totals_frame():
    w, h = 680, 120
    children = [label("TextTodayTitle", 16, 6, w - 32, 34, "今日の報酬", size=24, color=INK_RED, parent=(w, h),
                      en="Today's rewards", cs="今日奖励")]
    cw = (w - 20) / 4
    for i, (name, pic) in enumerate(TOTALS):
        x = 10 + i * cw
        children.append(picture("Icon" + name[4:-3], x + 14, 46, 60 if "ticket" in pic else 52, 40 if "ticket" in pic
                                else 52, pic, parent=(w, h)))
        children.append(label(name, x + 78, 44, cw - 86, 56, "0", size=32, color=INK, parent=(w, h), align="left"))
    return card("ImageRewardFrame", 20, 104, w, h, children=children)


def help_picture():
    box = picture("ImageHelpBox", 50, 300, 620, 560, "Images/ui_panel", children=[
        label("TextHelpTitle", 20, 30, 580, 70, "Lv100ボーナス", size=40, color=INK_RED, parent=(620, 560),
              en="Level 100 bonus", cs="Lv100奖励"),
        label("TextHelp", 40, 110, 540, 360,
              "レベル100以上のキャラがピラミッドに並びます。\n"
              "光っているキャラをタップすると、1日1回チケットと金・銀・赤の陰陽玉がもらえます。\n"
              "上の段ほど報酬が大きくなります。",
              size=27, color=INK, parent=(620, 560),
              en="Characters at level 100 and above line up in the pyramid.\n"
                 "Tap a glowing character once a day for tickets and gold, silver and red Yin Yang balls.\n"
                 "The higher the shelf, the bigger the reward.",
              cs="等级100以上的角色会排列在金字塔中。\n每天可点击发光的角色一次，获得扭蛋券和金、银、红阴阳球。\n越上层奖励越丰厚。",
              en_size=26),
        label("TextHelpClose", 20, 480, 580, 50, "タップして閉じる", size=24, color="#7a4a2a", parent=(620, 560),
              en="Tap to close", cs="点击关闭"),
    ])
    return {"name": "ImageHelp", "stretch": True, "active": False, "raycast": True, "button": {},
            "image": {"path": "", "color": "#000000b0"}, "on": {"click": "CanvasLv100:CanvasLv100.OnClickHelpScreen"},
            "children": [box]}


def canvas_lv100():
    children = [
        picture("ImageBack", 0, 0, 720, 1280, "Images/bg_shrine", color="#8a7a90"),
        picture("ImageUIBack", 0, 0, 720, 90, "Images/ui_scorebar", children=[
            label("TextTitle", 40, 10, 640, 70, "Lv100ボーナス", size=42, color="#fff4c2", parent=(720, 90),
                  en="Level 100 bonus", cs="Lv100奖励", outline=3, outline_color="#5a1a0a")]),
        picture("ButtonHelp", 630, 12, 66, 66, "Images/ui_badge", button={},
                on={"click": "CanvasLv100:CanvasLv100.OnClickHelpButton"},
                children=[label("Text", 0, 0, 66, 66, "?", size=40, parent=(66, 66), outline=2,
                                outline_color="#5a1a0a")]),
        totals_frame(),
    ]
    # Top row first on screen: Lv1000 at the top.
    for row, (lv, slots) in enumerate(reversed(PANELS)):
        children.append(shelf(lv, slots, row))
    children.append(return_button("CanvasLv100"))
    children.append(help_picture())
    fields = {"gameManager": "GameManager", "canvasLv100": "CanvasLv100",
              "textTicketCnt": "CanvasLv100/TextTicketCnt", "textGoldCnt": "CanvasLv100/TextGoldCnt",
              "textSilverCnt": "CanvasLv100/TextSilverCnt", "textRedCnt": "CanvasLv100/TextRedCnt",
              "popupTemplate": "Lv100Popup", "bgmLv100": "Sounds/bgm_lv100",
              # A ticket reward makes the gacha's draws usable at once.
              "buttonGacha": "CanvasDialogGacha/ButtonYes", "buttonGacha10": "CanvasDialogGacha/ButtonYes10"}
    return dim_canvas("CanvasLv100", children, behaviours=[{"type": "CanvasLv100", "fields": fields}])


BUTTON_BEHAVIOURS = {
    "ButtonLv100": ({"type": "ButtonLv100", "fields": {"gameManager": "GameManager", "canvasLv100": "CanvasLv100"}},
                    "ButtonLv100.OnClick"),
}


def objects():
    return [canvas_lv100()]


def templates():
    popup = {"name": "Lv100Popup", "size": [56, 56], "image": {"path": "Images/ticket"},
             "animator": "Animations/Lv100Popup"}
    sparkle = {"name": "Lv100Sparkle", "size": [200, 200], "image": {"path": "Images/fx_sparkle"},
               "animator": "Animations/LevelUp"}
    return {"Lv100Popup": popup, "Lv100Sparkle": sparkle}
