"""The character screens over the play screen: the list "CanvasChara" (rows of four slots that
ScrollControllerChara builds from the "NodeChara" template, the order button, the return
button), the detail dialog "CanvasDialog", and the play screen's pieces of the main character
(the tap on "ImageBonz", the affection gauge above it, the heart effects).

Texts are laid out in Japanese with English and Chinese variants, sized for the longest of the
three (checked on screenshots in ja_JP, en_US and zh_CN)."""
from layout import CANVAS_H, CANVAS_W, label, obj, panel, picture
from ads_screen import share_button
from menus import DIM, INK, INK_RED, dim_canvas, return_button

SLOT_W, SLOT_H = 170, 220           # one slot of a row; a row is four slots
ROW_W, ROW_H = SLOT_W * 4, 224      # row pitch in the list
LIST_X, LIST_Y, LIST_W, LIST_H = 20, 176, 680, 872
DIALOG_X, DIALOG_Y, DIALOG_W, DIALOG_H = 40, 96, 640, 1040
CLOSE_SIZE = 72
CLOSE_X = DIALOG_W - CLOSE_SIZE - 24
TITLE_X = DIALOG_W - CLOSE_X + 8   # the title keeps as far from the left edge as from the close button

ORDER_TEXT = ("標準", "Standard", "标准")  # the caption before the list is first built


# ---------------------------------------------------------------- the list

def slot(k):
    """Slot k (1..4) of a row: card, character button, short name, main-character frame."""
    p = (ROW_W, ROW_H)
    x0 = (k - 1) * SLOT_W + 5
    bw = 140
    button = picture("ButtonSd%d" % k, x0 + 10, 14, bw, bw, "Images/sd_", parent=p, button={},
                     behaviours=[{"type": "ButtonSd", "fields": {
                         "textId": "ButtonSd%d/Text" % k, "textLv": "ButtonSd%d/TextLv" % k,
                         "imageHeart": "ButtonSd%d/ImageHeart" % k, "imageHeartMax": "ButtonSd%d/ImageHeartMax" % k}}],
                     on={"click": "ButtonSd.onClick"},
                     children=[
                         label("Text", 0, 0, 10, 10, "", size=10, parent=(bw, bw), active=False),
                         label("TextLv", 0, bw - 36, bw, 34, "", size=24, parent=(bw, bw), color="#fff7e0",
                               outline=3, outline_color="#5a1a0a"),
                         picture("ImageHeartMax", bw - 46, -6, 52, 52, "Images/heart_max", parent=(bw, bw), active=False),
                         picture("ImageHeart", bw - 40, 0, 40, 40, "Images/ui_heart", parent=(bw, bw), active=False),
                     ])
    button["image"]["preserveAspect"] = True
    # The main character's frame goes round the slot, under the picture and the texts on it.
    return [
        picture("ImageSlot%d" % k, x0, 2, 160, 212, "Images/ui_slot", parent=p),
        picture("ImageFrameMainChara%d" % k, x0, 2, 160, 212, "Images/ui_frame_main", parent=p, active=False),
        button,
        label("TextSd%d" % k, x0 + 4, 156, 152, 54, "", size=20, color=INK, parent=p),
    ]


def chara_row():
    children = []
    for k in range(1, 5):
        children += slot(k)
    return {"name": "NodeChara", "anchor": [0.5, 1], "pivot": [0.5, 1], "pos": [0, 0], "size": [ROW_W, ROW_H],
            "behaviours": [{"type": "CharaRow", "fields": {
                "textSd": ["TextSd%d" % k for k in range(1, 5)],
                "buttonSd": ["ButtonSd%d" % k for k in range(1, 5)],
                "frames": ["ImageFrameMainChara%d" % k for k in range(1, 5)]}}],
            "children": children}


def canvas_chara():
    hw, hh = 680, 136
    header = picture("ImageHeader", 20, 24, hw, hh, "Images/ui_row", children=[
        label("TextTitle", 60, 0, 300, hh, "キャラクター", size=40, color=INK_RED, parent=(hw, hh), align="left",
              en="Characters", cs="角色"),
        label("TextOrderCaption", 330, 22, 120, 40, "並び順", size=20, color="#7a4a2a", parent=(hw, hh), align="right",
              en="Order", cs="排序"),
        label("TextOrder", 250, 62, 200, 50, ORDER_TEXT[0], size=26, color=INK, parent=(hw, hh), align="right"),
        picture("ButtonOrder", 464, 33, 200, 70, "Images/btn_order_level", parent=(hw, hh), button={},
                behaviours=[{"type": "ButtonScrollCharaOrder", "fields": {"canvasChara": "CanvasChara"}}],
                on={"click": "ButtonScrollCharaOrder.OnClick"}),
    ])
    content = {"name": "Content", "anchor": [0.5, 1], "pivot": [0.5, 1], "pos": [0, 0], "size": [ROW_W, ROW_H * 24],
               "behaviours": [{"type": "ScrollControllerChara", "fields": {
                   "gameManager": "GameManager", "canvasDialog": "CanvasDialog", "canvasChara": "CanvasChara",
                   "buttonOrder": "CanvasChara/ButtonOrder", "textOrder": "CanvasChara/TextOrder",
                   "rowTemplate": "NodeChara", "rowHeight": ROW_H}}]}
    scroll = panel("ScrollView", LIST_X, LIST_Y, LIST_W, LIST_H, "#1a0c0660", children=[content])
    scroll["scroll"] = {"content": "Content"}
    touch = {"name": "ImageTouchScreen", "stretch": True, "active": False, "raycast": True,
             "image": {"path": "", "color": "#00000000"}}
    footer = panel("ImageFooter", 0, 1056, 720, 112, "#1a0c06e0")
    return dim_canvas("CanvasChara", [header, scroll, footer, return_button("CanvasChara"), touch])


# ---------------------------------------------------------------- the detail dialog

def ability_rows(p):
    rows = []
    for j in range(1, 7):
        y = 50 + (j - 1) * 58
        rows += [
            label("TextOrbLv_%d" % j, 20, y, 120, 54, "", size=26, parent=p, align="right"),
            picture("ImageOrbLv_%d" % j, 152, y + 4, 46, 46, "Images/ui_blank", parent=p),
            label("TextOrbLvDesc_%d" % j, 212, y, 350, 54, "", size=26, parent=p, align="left"),
        ]
    return rows


def flag_rows(p):
    out = []
    for m in range(1, 11):
        col, row = (m - 1) % 5, (m - 1) // 5
        x, y = 324 + col * 56, 214 + row * 62
        out.append(picture("ImageFlagSocket%d" % m, x, y, 44, 56, "Images/ui_flag_socket", parent=p))
        out.append(picture("ImageFlag%d" % m, x, y, 44, 56, "Images/ui_flag", parent=p, active=False))
    return out


def help_box(p):
    w, h = 560, 400
    return picture("ImageHelpBox", 40, 320, w, h, "Images/ui_panel", parent=p, active=False, raycast=True, children=[
        label("TextHelp", 40, 40, w - 80, h - 150,
              "旗はレベル100ごとに1本立ちます。\n"
              "メインキャラクターをタップするとポイントがもらえ、ハートのゲージが増えます。"
              "10万回でハートが満タンになり、タップが2倍になる確率はその先も上がります。",
              size=26, color=INK, parent=(w, h), align="left", valign="top",
              en="A flag rises for every hundred levels.\n"
                 "Tap your main character for points and to fill the heart gauge. It is full at "
                 "100,000 taps, and the chance of a doubled tap keeps rising beyond that.",
              cs="每100级升起一面旗。\n点击主角可获得积分并充满爱心槽。点击10万次爱心槽满格，此后点击翻倍的几率仍会继续上升。",
              en_size=24),
        picture("ButtonHelpOk", (w - 200) / 2, h - 108, 200, 80, "Images/ui_btn", parent=(w, h), button={},
                behaviours=[{"type": "ButtonHide", "fields": {"target": "CanvasDialog/ImageHelpBox"}}],
                on={"click": "ButtonHide.OnClick"},
                children=[label("Text", 0, 0, 200, 72, "OK", size=32, parent=(200, 80), color="#fff7e0",
                                outline=2, outline_color="#5a1a0a")]),
    ])


def canvas_dialog():
    w, h = DIALOG_W, DIALOG_H
    p = (w, h)
    toggle_w, toggle_h = 290, 60
    toggle = obj("ToggleMainChara", 322, 400, toggle_w, toggle_h, p, toggle={"on": False},
                 on={"valueChanged": "ToggleMainChara.changeToggle"},
                 behaviours=[{"type": "ToggleMainChara", "fields": {
                     "gameManager": "GameManager", "canvasChara": "CanvasChara",
                     "toggle": "CanvasDialog/ToggleMainChara", "textCharaId": "CanvasDialog/TextCharaId",
                     "imageBonz": "ImageBonz"}}],
                 children=[
                     picture("Background", 0, 6, 96, 48, "Images/ui_toggle_off", parent=(toggle_w, toggle_h)),
                     picture("Checkmark", 0, 6, 96, 48, "Images/ui_toggle_on", parent=(toggle_w, toggle_h), active=False),
                     label("Label", 104, 0, toggle_w - 104, toggle_h, "メインにする", size=24, color=INK,
                           parent=(toggle_w, toggle_h), align="left", en="Main character", cs="设为主角", en_size=22),
                 ])
    gauge = [
        picture("ImageBaseGauge", 376, 350, 232, 28, "Images/ui_gauge_base", parent=p),
        picture("ImageLoveGauge", 376, 350, 232, 28, "Images/ui_gauge_fill", parent=p),
        picture("ImageHeart", 322, 340, 48, 48, "Images/ui_heart", parent=p),
        picture("ImageHeartMax", 316, 334, 60, 60, "Images/ui_blank", parent=p),
    ]
    abilities = picture("ImageAbilities", 30, 486, 580, 408, "Images/ui_ability_box", parent=p, children=[
        label("TextAbilityTitle", 20, 6, 540, 40, "レベルで得られる力", size=22, color="#f2c14e", parent=(580, 408),
              align="left", en="Powers gained by level", cs="随等级获得的能力"),
    ] + ability_rows((580, 408)))
    children = [
        # The long name, centred, ending before the close button: a long one takes two balanced
        # lines, and shrinks where two lines at full size would not hold it.
        label("Text", TITLE_X, 30, w - 2 * TITLE_X, 100, "", size=32, color=INK_RED, parent=p, min_size=22),
        label("TextCharaId", 0, 0, 10, 10, "", size=10, parent=p, active=False),
        picture("ImageMat", 30, 136, 280, 280, "Images/ui_chara_mat", parent=p),
        obj("Image", 40, 146, 260, 260, p, image={"path": "Images/sd_velka", "preserveAspect": True}),
        label("TextLv", 322, 140, 290, 66, "Lv.1", size=46, color=INK_RED, parent=p, align="left",
              outline=2, outline_color="#fff7e0"),
    ]
    children += flag_rows(p)
    children += gauge
    children += [toggle, abilities]
    children += [
        picture("ButtonHelp", 40, 920, 72, 72, "Images/ui_btn_help", parent=p, button={},
                behaviours=[{"type": "ShowCharaDetail", "fields": {"msgBox": "CanvasDialog/ImageHelpBox"}}],
                on={"click": "ShowCharaDetail.onClick"}),
        picture("ButtonYes", (w - 240) / 2, 912, 240, 90, "Images/ui_btn", parent=p, button={},
                on={"click": "CanvasDialog:DialogBox.onButtonYes"},
                children=[label("Text", 0, 0, 240, 82, "OK", size=36, parent=(240, 90), color="#fff7e0",
                                outline=2, outline_color="#5a1a0a")]),
        picture("ButtonNo", CLOSE_X, 24, CLOSE_SIZE, CLOSE_SIZE, "Images/ui_btn_close", parent=p, button={},
                on={"click": "CanvasDialog:DialogBox.onButtonNo"}),
        # Beside the hidden key it shares; the tutorial's copy of the dialog has none.
        share_button(w - 150, 890, "SNSCtrl.TweetCharaDialog", {"textCharaId": "CanvasDialog/TextCharaId"},
                     parent=p, caption_color=INK, caption_outline=None),
        help_box(p),
    ]
    box = picture("ImageMsgBox", DIALOG_X, DIALOG_Y, w, h, "Images/ui_dialog", children=children)
    touch = {"name": "ImageTouchScreen", "stretch": True, "active": False, "raycast": True,
             "image": {"path": "", "color": "#00000000"}}
    detail = {"canvasDialog": "CanvasDialog"}
    detail.update({k: "CanvasDialog/" + v for k, v in {
        "imageLoveGauge": "ImageLoveGauge", "imageHeart": "ImageHeart", "imageHeartMax": "ImageHeartMax",
        "textCharaId": "TextCharaId", "textName": "ImageMsgBox/Text[0]", "textLv": "ImageMsgBox/TextLv",
        "image": "ImageMsgBox/Image", "toggleMainChara": "ToggleMainChara"}.items()})
    detail["textOrbLv"] = ["CanvasDialog/TextOrbLv_%d" % j for j in range(1, 7)]
    detail["imageOrbLv"] = ["CanvasDialog/ImageOrbLv_%d" % j for j in range(1, 7)]
    detail["textOrbLvDesc"] = ["CanvasDialog/TextOrbLvDesc_%d" % j for j in range(1, 7)]
    detail["imageFlags"] = ["CanvasDialog/ImageFlag%d" % m for m in range(1, 11)]
    return dim_canvas("CanvasDialog", [box, touch], behaviours=[
        {"type": "CharaDetail", "fields": detail},
        {"type": "DialogBox", "fields": {"canvasDialogBox": "CanvasDialog", "gameManager": "GameManager",
                                         "canvasChara": "CanvasChara"}}])


# ---------------------------------------------------------------- the play screen's pieces

def main_chara(bonz):
    """Makes the play screen's main-character picture tappable and returns the gauge above it."""
    bonz["button"] = {}
    bonz["behaviours"] = [{"type": "CharaManager", "fields": {
        "gameManager": "GameManager", "canvasGame": "CanvasGame", "canvasChara": "CanvasChara",
        "heartEffect": "HeartEffect", "largeHeartEffect": "HeartEffectLarge", "scorePopup": "ScorePopup",
        "imageBonz": "ImageBonz", "imageGauge": "ImageGauge",
        "imageHeart": "ImageGauge/ImageHeart", "imageHeartMax": "ImageGauge/ImageHeartMax",
        "imageBaseGauge": "ImageGauge/ImageBaseGauge", "imageLoveGauge": "ImageGauge/ImageLoveGauge",
        "touchCharaSE": "Sounds/tap", "speed": 0.02}}]
    bonz["on"] = {"click": "CharaManager.tapChara"}
    gw, gh = 210, 44
    clear = "#ffffff00"  # faded in by the first tap
    gauge = obj("ImageGauge", 448, 566, gw, gh, children=[
        picture("ImageBaseGauge", 46, 10, 164, 24, "Images/ui_gauge_base", parent=(gw, gh), color=clear),
        picture("ImageLoveGauge", 46, 10, 164, 24, "Images/ui_gauge_fill", parent=(gw, gh), color=clear),
        picture("ImageHeart", 2, 2, 40, 40, "Images/ui_heart", parent=(gw, gh), color=clear),
        picture("ImageHeartMax", -4, -4, 52, 52, "Images/heart_max", parent=(gw, gh), color=clear, active=False),
    ])
    return gauge


# ---------------------------------------------------------------- what the scene generator takes

BUTTON_BEHAVIOURS = {
    "ButtonChara": ({"type": "ButtonChara", "fields": {"gameManager": "GameManager", "canvasChara": "CanvasChara",
                                                       "gameSoundShot": "gameSoundShot",
                                                       "optionSoundShot": "optionSoundShot"}},
                    "ButtonChara.OnClick"),
}


def objects():
    return [canvas_chara(), canvas_dialog()]


def templates():
    heart = {"name": "HeartEffect", "size": [96, 96], "image": {"path": "Images/fx_heart"},
             "animator": "Animations/HeartEffect"}
    big = {"name": "HeartEffectLarge", "size": [192, 192], "image": {"path": "Images/fx_heart_big"},
           "animator": "Animations/HeartEffectLarge"}
    return {"NodeChara": chara_row(), "HeartEffect": heart, "HeartEffectLarge": big}
