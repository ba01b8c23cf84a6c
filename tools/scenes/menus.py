"""The menu screens over the play screen: the facility screen "CanvasMenu"
(score, information panel, the scrolling list of facility rows, the return
button) and the settings panel "CanvasConfig". Both dim the game behind them
and block touches to it while open.

Texts are laid out in Japanese with English and Chinese variants; every box
is sized for the longest of the three (checked on screenshots in ja_JP,
en_US and zh_CN)."""
from layout import CANVAS_H, CANVAS_W, STRIP_Y, label, obj, panel, picture, score_bar

KINDS = ["Blue", "Green", "Purple", "Red", "Silver", "Gold"]
ORB_PICTURES = ["Images/orb_" + k.lower() for k in KINDS]

DIM = "#000000a8"          # the game behind a menu, dimmed
INK = "#3a1d0e"            # dark brown text on the cream cards
INK_RED = "#8a1c0c"
CARD = "#fff6e2"
CARD_EDGE = "#b47d4d"

ROW_W, ROW_H, ROW_PITCH = 640, 170, 176
LIST_X, LIST_Y, LIST_W, LIST_H = 30, 370, 660, 694
FOOTER_Y = LIST_Y + LIST_H + 4  # the return button's bar, down to the banner strip


def card(name, x, y, w, h, parent=(CANVAS_W, CANVAS_H), children=(), edge=CARD_EDGE, fill=CARD, **extra):
    """A cream card with a 3-pixel edge: an edge rectangle with the card inside."""
    inner = panel("Face", 3, 3, w - 6, h - 6, fill, parent=(w, h))
    return panel(name, x, y, w, h, edge, parent=parent, children=[inner] + list(children), **extra)


def dim_canvas(name, children, behaviours=None):
    c = {"name": name, "stretch": True, "active": False, "raycast": True,
         "image": {"path": "", "color": DIM}, "children": children}
    if behaviours:
        c["behaviours"] = behaviours
    return c


def return_button(canvas, handler="ButtonRtn.OnClick", behaviours=True, x=260, y=1076, w=200, h=88,
                  parent=(CANVAS_W, CANVAS_H)):
    """The common return button: a red button with "戻る"."""
    b = picture("ButtonRtn", x, y, w, h, "Images/ui_btn", parent=parent, button={}, on={"click": handler},
                children=[label("Text", 0, 0, w, h - 8, "戻る", size=36, parent=(w, h), en="Back", cs="返回",
                                color="#fff7e0", outline=2, outline_color="#5a1a0a")])
    if behaviours:
        b["behaviours"] = [{"type": "ButtonRtn", "fields": {"gameManager": "GameManager", "canvas": canvas}}]
    return b


# ---------------------------------------------------------------- facility screen

def info_panel():
    w, h = 680, 250
    cw, ch = 330, 66
    children = [label("TextInfoTitle", 16, 8, w - 32, 34, "生産ポイント / 生産時間", size=22, color=INK_RED,
                      parent=(w, h), en="Points per Yin Yang ball / respawn time", cs="每个阴阳球的积分 / 生产时间",
                      min_size=16)]
    for i, kind in enumerate(KINDS):
        col, row = i % 2, i // 2
        x, y = 10 + col * (cw + 0), 44 + row * ch
        badge = picture("Text", 32, 30, 34, 34, "Images/ui_badge", parent=(60, 60))
        badge["text"] = {"text": "0", "size": 18, "minSize": 11, "color": "#ffffff", "outline": 2,
                         "outlineColor": "#5a1a0a"}
        children.append(picture("ImageOrb" + kind, x + 4, y + 3, 60, 60, ORB_PICTURES[i], parent=(w, h),
                                children=[badge]))
        children.append(label("TextProdOrb" + kind, x + 72, y, cw - 80, ch, ":0 / -", size=22, color=INK,
                              parent=(w, h), align="left", min_size=15, wrap=False))
    return card("ImageInfo", 20, 104, w, h, children=children)


def facility_row():
    """One row of the list; ScrollController fills it and places it, FcltRowMarks
    adds what the numbers alone do not say."""
    w, h = ROW_W, ROW_H
    p = (w, h)
    bw, bh = 240, 84  # wide enough for the top price, 69,014,933,154,270
    bx = w - bw - 12
    b = (bw, bh)
    button = picture("Button", bx, 12, bw, bh, "Images/ui_btn_levelup", parent=p,
                     button={"disabledPicture": "Images/ui_btn_levelup_off"},
                     behaviours=[{"type": "ButtonFclty", "fields": {
                         "imageFclty": "Image", "txtId": "txtId", "txtLv": "txtLv", "txtName": "txtName",
                         "txtCost": "txtCost", "txtAddProd": "TextAddProd", "button": "Button",
                         "levelUpEffect": "LevelUpEffect", "levelUpSE": "Sounds/levelup",
                         "gameSoundShot": "gameSoundShot", "optionSoundShot": "optionSoundShot",
                         "gachaSoundShot": "gachaSoundShot"}}],
                     on={"click": "ButtonFclty.OnClick"},
                     children=[
                         # What the button does, above the price it costs.
                         label("TextAction", 10, 6, bw - 20, 24, "レベルアップ", size=17, parent=b, color="#fff7e0",
                               en="Level up", cs="升级", min_size=12),
                         label("Text", 8, 28, bw - 16, 44, "0", size=28, parent=b, color="#fff7e0",
                               outline=2, outline_color="#4a1206", min_size=16, wrap=False),
                     ])
    return {"name": "FcltRow", "anchor": [0.5, 1], "pivot": [0.5, 1], "pos": [0, 0], "size": [w, h],
            "image": {"path": "Images/ui_row"},
            "behaviours": [{"type": "FcltRowMarks", "fields": {
                "txtId": "txtId", "imageOrb": "ImageOrb", "lockMark": "ImageOrb/ImageLock", "maxMark": "ImageMax",
                "textUnlock": "TextUnlock", "textGainCaption": "TextAddProdCaption"}}],
            "children": [
                label("txtName", 154, 10, bx - 160, 44, "", size=28, color=INK, parent=p, align="left", min_size=18,
                      wrap=False),
                label("txtId", 0, 0, 10, 10, "", size=10, parent=p, active=False),
                obj("Image", 50, 22, 96, 96, p, image={"path": "Images/fclt_toro", "preserveAspect": True}),
                label("txtLv", 154, 54, 200, 36, "Lv.-", size=26, color=INK_RED, parent=p, align="left"),
                # At the top level, beside "Lv.100": the row reads as done, not as broken.
                picture("ImageMax", 262, 56, 120, 40, "Images/ui_max_mark", parent=p, active=False, children=[
                    label("Text", 22, 2, 76, 34, "MAX", size=24, color="#ffffff", parent=(120, 40), outline=3,
                          outline_color="#8a3a0c", min_size=18, wrap=False),
                ]),
                # Shown once the row knows its orb kind; a lock over it while that kind is locked.
                picture("ImageOrb", 154, 96, 32, 32, "", parent=p, color="#ffffff00", children=[
                    picture("ImageLock", 14, 14, 22, 22, "Images/ui_lock", parent=(32, 32), active=False),
                ]),
                label("txtCost", 192, 92, bx - 196, 40, "+0", size=26, color=INK, parent=p, align="left", min_size=16,
                      wrap=False),
                label("TextUnlock", 60, 136, bx - 64, 30, "", size=18, color="#7a3a12", parent=p, align="left",
                      min_size=13, wrap=False, active=False),
                button,
                # What the gain is: the points per orb that the next level adds.
                label("TextAddProdCaption", bx, 100, 96, 34, "次のLv", size=17, color="#5a3a1e", parent=p,
                      align="right", min_size=12, wrap=False),
                label("TextAddProd", bx + 100, 98, bw - 100, 38, "P:+0", size=24, color="#1f6a2e", parent=p,
                      align="left", min_size=14, wrap=False),
            ]}


def canvas_menu():
    content = {"name": "Content", "anchor": [0.5, 1], "pivot": [0.5, 1], "pos": [0, -4],
               "size": [ROW_W, ROW_PITCH * 12],
               "behaviours": [{"type": "ScrollController", "fields": dict(
                   {"gameManager": "GameManager", "canvasMenu": "CanvasMenu", "rowTemplate": "FcltRow",
                    "rowHeight": ROW_PITCH},
                   **{"TextProdOrb" + k: "CanvasMenu/ImageInfo/TextProdOrb" + k for k in KINDS})}]}
    # The scroll bar: how much of the list shows, and that more rows wait below.
    lp = (LIST_W, LIST_H)
    track = panel("ScrollTrack", LIST_W - 9, 8, 6, LIST_H - 16, "#00000040", parent=lp, children=[
        panel("ScrollThumb", 0, 0, 6, 120, "#f2c14ee6", parent=(6, LIST_H - 16)),
    ])
    scroll = panel("ScrollView", LIST_X, LIST_Y, LIST_W, LIST_H, "#1a0c0660", children=[content, track],
                   behaviours=[{"type": "ScrollIndicator", "fields": {
                       "track": "CanvasMenu/ScrollView/ScrollTrack",
                       "thumb": "CanvasMenu/ScrollView/ScrollTrack/ScrollThumb"}}])
    scroll["scroll"] = {"content": "Content"}
    tutorial_box = picture("ImageTutorialMsgBox", 40, 700, 640, 330, "Images/ui_panel", active=False, children=[
        label("Text", 40, 40, 560, 250, "", size=28, color=INK, parent=(640, 330), valign="top", align="left"),
    ])
    touch = {"name": "ImageTouchScreen", "stretch": True, "active": False, "raycast": True,
             "image": {"path": "", "color": "#00000000"}}
    # The play screen's menu bar would show through around the return button.
    footer = picture("ImageFooter", 0, FOOTER_Y, 720, STRIP_Y - FOOTER_Y, "Images/ui_bar")
    return dim_canvas("CanvasMenu", [score_bar((CANVAS_W, CANVAS_H)), info_panel(), scroll, footer,
                                     return_button("CanvasMenu"), tutorial_box, touch])


# ---------------------------------------------------------------- settings panel

def slider(name, x, y, w, parent, handler):
    h = 28
    return obj(name, x, y, w, h, parent, image={"path": "Images/ui_slider_track"},
               # Decibels: -80 is silence for the mixer, 0 the full level (docs/settings_screen.md).
               slider={"min": -80, "max": 0, "value": 0}, on={"valueChanged": handler},
               children=[
                   obj("Fill", 0, 0, w, h, (w, h), image={"path": "", "color": "#e0482f"}),
                   {"name": "Handle", "pos": [w / 2, 0], "size": [52, 52], "image": {"path": "Images/ui_slider_knob"}},
               ])


def toggle_row(name, x, y, w, h, parent, handler, labels):
    sw, shh = 96, 48
    children = [
        picture("Background", 0, (h - shh) / 2, sw, shh, "Images/ui_toggle_off", parent=(w, h)),
        picture("Checkmark", 0, (h - shh) / 2, sw, shh, "Images/ui_toggle_on", parent=(w, h), active=False),
    ]
    children += labels
    return obj(name, x, y, w, h, parent, toggle={"on": False}, on={"valueChanged": handler}, children=children)


def canvas_config():
    from saved_games import config_rows
    pw, ph = 640, 1080
    p = (pw, ph)
    rw = pw - 96  # a switch with its labels, across the panel's inner width
    tw = rw - 106  # label width right of the switch
    anime = toggle_row("ToggleDisableOrbAnime", 48, 500, rw, 84, p, "CanvasConfig:Config.ChangeToggleDisableOrbAnime", [
        label("Label", 106, 0, tw, 84, "陰陽玉を取った時のアニメーションをなくす", size=24, color=INK,
              parent=(rw, 84), align="left", en="No animation when a Yin Yang ball is collected",
              cs="收集阴阳球时不播放动画"),
    ])
    one = toggle_row("ToggleOrbOne", 48, 600, rw, 130, p, "CanvasConfig:Config.ChangeToggleOrbOne", [
        label("Label1", 106, 0, tw, 84, "", size=24, color=INK, parent=(rw, 130), align="left"),
        label("Label2", 106, 84, tw, 44, "", size=20, color="#7a4a2a", parent=(rw, 130), align="left"),
    ])
    dd_w, dd_h = pw - 160, 64
    dropdown = obj("DropdownLanguage", 80, 395, dd_w, dd_h, p, image={"path": "Images/ui_dropdown"},
                   dropdown={"options": ["自動選択(デフォルト)", "日本語", "英語", "中国語(簡体字)"], "value": 0},
                   on={"valueChanged": "CanvasConfig:Config.ChangeLanguage"},
                   children=[label("Label", 20, 0, dd_w - 80, dd_h, "自動選択(デフォルト)", size=26, color=INK,
                                   parent=(dd_w, dd_h), align="left")])
    children = [
        label("TextTitle", 40, 36, pw - 80, 70, "設定", size=44, color=INK_RED, parent=p, en="Settings", cs="设置"),
        label("TextBGM", 60, 126, pw - 120, 40, "BGMの音量", size=28, color=INK, parent=p, align="left",
              en="Music volume", cs="音乐音量"),
        slider("SliderBGM", 90, 180, pw - 180, p, "CanvasConfig:Config.SetBGM"),
        label("TextSE", 60, 230, pw - 120, 40, "効果音の音量", size=28, color=INK, parent=p, align="left",
              en="Sound effect volume", cs="音效音量"),
        slider("SliderSE", 90, 284, pw - 180, p, "CanvasConfig:Config.SetSE"),
        label("TextLanguage", 60, 340, pw - 120, 44, "言語", size=28, color=INK, parent=p, align="left",
              en="Language", cs="语言"),
        dropdown,
        anime,
        one,
        label("TextVersion", 60, 748, pw - 120, 36, "Ver.", size=22, color="#7a4a2a", parent=p, align="right"),
        *config_rows(796, p),
        picture("ButtonPolicy", 60, 946, 270, 86, "Images/ui_btn", parent=p, button={},
                behaviours=[{"type": "ButtonPolicy", "fields": {
                    "addressBox": "CanvasConfig/ImagePolicyAddress",
                    "textMessage": "CanvasConfig/ImagePolicyAddress/TextPolicyMessage",
                    "addressFrame": "CanvasConfig/ImagePolicyAddress/AddressBox",
                    "textAddress": "CanvasConfig/ImagePolicyAddress/TextPolicyAddress",
                    "buttonCopy": "CanvasConfig/ImagePolicyAddress/ButtonCopyAddress",
                    "textCopy": "CanvasConfig/ImagePolicyAddress/ButtonCopyAddress/Text"}}],
                on={"click": "ButtonPolicy.OnClick"},
                children=[label("Text", 8, 0, 254, 78, "プライバシーポリシー", size=22, parent=(270, 86),
                                en="Privacy policy", cs="隐私政策", en_size=26, cs_size=26, color="#fff7e0",
                                outline=2, outline_color="#5a1a0a")]),
        return_button("CanvasConfig", handler="CanvasConfig:Config.ButtonRtn", behaviours=False, x=370, y=946,
                      w=210, h=86, parent=p),
    ]
    panel_obj = picture("Panel", 40, 88, pw, ph, "Images/ui_panel", children=children)
    canvas_children = [panel_obj, policy_box()]
    fields = {"gameManager": "GameManager", "canvasConfig": "CanvasConfig",
              "textVersion": "CanvasConfig/TextVersion", "dropdownLanguage": "CanvasConfig/DropdownLanguage",
              "toggleDisableOrbAnime": "CanvasConfig/ToggleDisableOrbAnime",
              "toggleOrbOne": "CanvasConfig/ToggleOrbOne", "textKeeping": "CanvasConfig/TextKeeping"}
    return dim_canvas("CanvasConfig", canvas_children, behaviours=[{"type": "Config", "fields": fields}])


def policy_box():
    """Over the settings panel after the privacy-policy button: what happened (opening, could not
    be opened, no address), the address, and a button that copies it. ButtonPolicy fills it."""
    bw, bh = 600, 520
    b = (bw, bh)
    handler = "CanvasConfig/ButtonPolicy:ButtonPolicy."
    aw, ah = bw - 72, 150

    def box_button(name, x, text, on, en=None, cs=None, size=30):
        return picture(name, x, bh - 124, 250, 86, "Images/ui_btn", parent=b, button={}, on={"click": handler + on},
                       children=[label("Text", 10, 0, 230, 78, text, size=size, parent=(250, 86), en=en, cs=cs,
                                       color="#fff7e0", outline=2, outline_color="#5a1a0a", min_size=16)])

    return {"name": "ImagePolicyAddress", "stretch": True, "active": False, "raycast": True,
            "image": {"path": "", "color": "#00000080"}, "children": [
                picture("ImagePolicyBox", 60, 360, bw, bh, "Images/ui_panel", children=[
                    label("TextPolicyMessage", 36, 40, bw - 72, 130, "", size=26, color=INK, parent=b, align="left",
                          valign="top", min_size=18),
                    panel("AddressBox", 36, 180, aw, ah, "#3a1d0e1c", parent=b, children=[
                        # Long addresses break anywhere and shrink; the whole of it is what the button copies.
                        label("TextPolicyAddress", 12, 6, aw - 24, ah - 12, "", size=22, color=INK, parent=(aw, ah),
                              align="left", valign="top", min_size=13),
                    ]),
                    box_button("ButtonCopyAddress", 36, "アドレスをコピー", "CopyAddress", "Copy address", "复制地址",
                               size=24),
                    box_button("ButtonPolicyOk", bw - 36 - 250, "OK", "CloseAddress"),
                ]),
            ]}


# ---------------------------------------------------------------- what the scene generator takes

# The play screen's buttons that open these screens.
MENU_BUTTON_BEHAVIOURS = {
    "ButtonMenu": ({"type": "ButtonMenu", "fields": {"gameManager": "GameManager", "canvasMenu": "CanvasMenu",
                                                     "gameSoundShot": "gameSoundShot",
                                                     "optionSoundShot": "optionSoundShot"}},
                   "ButtonMenu.OnClick"),
    "ButtonConfig": ({"type": "ButtonConfig", "fields": {"gameManager": "GameManager",
                                                         "canvasConfig": "CanvasConfig"}},
                     "ButtonConfig.OnClick"),
}


def objects():
    return [canvas_menu(), canvas_config()]


def templates():
    return {"FcltRow": facility_row()}
