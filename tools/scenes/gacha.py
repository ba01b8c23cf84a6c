"""The gacha dialog "CanvasDialogGacha" over the play screen (ticket count and
price, the buy button, the one- and ten-draw buttons, the fast-presentation
switch, the close button) and the templates of the draw presentation.

The presentation templates are placed on the 720x1280 canvas, relative to its
centre with y up (the dialog is stretched over the canvas). The fading
capsules of the fast mode land on the ten-result panel's slots: the code puts
result i at x = -260 + 130 * (i % 5), y = 150 (first row) or -110 (second)."""
from layout import label, obj, panel, picture
from menus import INK, INK_RED, card, dim_canvas

DIALOG = "CanvasDialogGacha"
PW, PH = 640, 900  # the message box (ui_panel)
WHITE_TEXT = "#fff7e0"
BTN_OUTLINE = "#5a1a0a"

# Fields of both DialogGacha instances; each has its own touch area.
def dialog_fields(screen_template):
    return {
        "gameManager": "GameManager", "canvasGame": "CanvasGame", "canvasChara": "CanvasChara",
        "canvasDialogGacha": DIALOG,
        "toggle": DIALOG + "/ToggleFastGacha", "buttonYes": DIALOG + "/ButtonYes",
        "buttonYes10": DIALOG + "/ButtonYes10", "buttonNo": DIALOG + "/ButtonNo",
        "textTicket": DIALOG + "/TextTicket", "textTicketDesc": DIALOG + "/TextTicketDesc",
        "buttonLv100": "CanvasGame/ButtonLv100",
        "effectTemplate": "GachaEffect", "whiteOutTemplate": "GachaWhiteOut", "backTemplate": "GachaBack",
        "capsuleTemplate": "GachaCapsule", "capsuleFadeTemplate": "GachaCapsuleFade",
        "logoGetTemplate": "GachaLogoGet", "levelDispTemplate": "GachaLevelDisp",
        "abilityDispTemplate": "GachaAbilityDisp", "panel10Template": "Gacha10Panel",
        "screenTemplate": screen_template, "buttonTweet": DIALOG + "/ButtonTweet",
        "jingleGachaSE": "Sounds/gacha_jingle", "gachaSE": "Sounds/gacha", "cymbalsSE": "Sounds/cymbals",
        "gameSoundShot": "gameSoundShot", "optionSoundShot": "optionSoundShot",
    }


def draw_button(name, x, y, handler, ja, en, cs, sub_ja, sub_en, sub_cs, screen_template):
    w, h = 250, 120
    p = (w, h)
    return picture(name, x, y, w, h, "Images/ui_btn", parent=(PW, PH), button={},
                   behaviours=[{"type": "DialogGacha", "fields": dialog_fields(screen_template)}],
                   on={"click": "DialogGacha." + handler},
                   children=[
                       label("Text", 8, 10, w - 16, 56, ja, size=36, parent=p, en=en, cs=cs, color=WHITE_TEXT,
                             outline=2, outline_color=BTN_OUTLINE),
                       picture("ImageTicket", 34, 68, 48, 32, "Images/icon_ticket", parent=p),
                       label("TextCost", 86, 62, w - 110, 40, sub_ja, size=22, parent=p, en=sub_en, cs=sub_cs,
                             color=WHITE_TEXT, align="left", outline=2, outline_color=BTN_OUTLINE),
                   ])


def ticket_card():
    """Tickets held, the buy button and today's price."""
    w, h = 540, 200
    p = (w, h)
    buy = picture("ButtonTicket", w - 196, 22, 176, 84, "Images/ui_btn", parent=p, button={},
                  behaviours=[{"type": "ButtonTicket", "fields": {
                      "gameManager": "GameManager", "canvasDialogGacha": DIALOG,
                      "textTicket": DIALOG + "/TextTicket", "textTicketDesc": DIALOG + "/TextTicketDesc",
                      "textTicketNote": DIALOG + "/TextTicketNote", "buttonGacha": DIALOG + "/ButtonYes",
                      "buttonGacha10": DIALOG + "/ButtonYes10", "sparkle": "GachaSparkle",
                      "levelUpSE": "Sounds/ticket"}}],
                  on={"click": "ButtonTicket.OnClick"},
                  children=[label("Text", 6, 0, 164, 76, "購入", size=34, parent=(176, 84), en="Buy", cs="购买",
                                  color=WHITE_TEXT, outline=2, outline_color=BTN_OUTLINE)])
    children = [
        label("TextHeld", 24, 14, 300, 30, "所持チケット", size=22, color="#7a4a2a", parent=p, align="left",
              en="Tickets held", cs="持有的票"),
        picture("ImageTicketIcon", 24, 50, 84, 56, "Images/icon_ticket", parent=p),
        label("TextTicket", 120, 44, 200, 68, "0", size=48, color=INK, parent=p, align="left"),
        buy,
        label("TextTicketDesc", 20, 120, w - 40, 36, "チケット１枚／100 P", size=24, color=INK_RED, parent=p,
              align="left", en="1 ticket / 100 P", cs="1张票 / 100 P"),
        label("TextTicketNote", 20, 158, w - 40, 30, "", size=20, color="#1f5a9a", parent=p, align="left"),
    ]
    return card("ImageTicketCard", 50, 360, w, h, parent=(PW, PH), children=children)


def fast_toggle():
    w, h = 480, 64
    sw, shh = 96, 48
    p = (w, h)
    return obj("ToggleFastGacha", 80, 716, w, h, (PW, PH), toggle={"on": False},
               behaviours=[{"type": "ToggleFastGacha", "fields": {"toggle": DIALOG + "/ToggleFastGacha"}}],
               on={"valueChanged": "ToggleFastGacha.changeToggle"},
               children=[
                   picture("Background", 0, (h - shh) / 2, sw, shh, "Images/ui_toggle_off", parent=p),
                   picture("Checkmark", 0, (h - shh) / 2, sw, shh, "Images/ui_toggle_on", parent=p, active=False),
                   label("Label", 110, 0, w - 110, h, "演出を短くする", size=26, color=INK, parent=p, align="left",
                         en="Quick presentation", cs="快速演出"),
               ])


def canvas_dialog_gacha():
    p = (PW, PH)
    children = [
        label("TextTitle", 40, 40, PW - 80, 70, "ガチャ", size=46, color=INK_RED, parent=p, en="Gacha", cs="扭蛋"),
        label("TextLead", 60, 106, PW - 120, 34, "チケットでキャラクターを呼ぼう", size=22, color="#7a4a2a",
              parent=p, en="Spend tickets to call characters", cs="用票召唤角色"),
        picture("ImageMachine", 210, 142, 220, 210, "Images/gacha_machine", parent=p),
        ticket_card(),
        draw_button("ButtonYes", 60, 580, "onButtonYes", "1回引く", "Draw 1", "抽1次", "1枚", "x1", "1张",
                    "GachaScreen"),
        draw_button("ButtonYes10", 330, 580, "onButtonYes10", "10回引く", "Draw 10", "抽10次", "10枚", "x10", "10张",
                    "GachaScreen10"),
        fast_toggle(),
        picture("ButtonNo", 220, 794, 200, 86, "Images/ui_btn", parent=p, button={},
                on={"click": DIALOG + "/ButtonYes:DialogGacha.onButtonNo"},
                children=[label("Text", 0, 0, 200, 78, "閉じる", size=34, parent=(200, 86), en="Close", cs="关闭",
                                color=WHITE_TEXT, outline=2, outline_color=BTN_OUTLINE)]),
    ]
    box = picture("ImageMsgBox", 40, 170, PW, PH, "Images/ui_panel", children=children)
    # The tutorial's script sits on this touch area in the tutorial scene.
    touch = {"name": "ImageTouchScreen", "stretch": True, "active": False, "raycast": True,
             "image": {"path": "", "color": "#00000000"}}
    # Shown over a result's touch area in the play scene: shares the screen as it stands.
    tweet = {"name": "ButtonTweet", "active": False, "anchor": [1, 0], "pos": [-80, 250], "size": [120, 120],
             "image": {"path": "Images/btn_share"}, "button": {},
             "behaviours": [{"type": "SNSCtrl", "fields": {"gameManager": "GameManager"}}],
             "on": {"click": "SNSCtrl.TweetGacha"}}
    return dim_canvas(DIALOG, [box, touch, tweet])


# ---------------------------------------------------------------- presentation templates

def view(**fields):
    return {"type": "GachaView", "fields": fields}


def templates():
    effect = {"name": "GachaEffect", "pos": [0, 90], "size": [512, 512], "image": {"path": "Images/fx_gacha_burst"},
              "animator": "Animations/GachaBurst"}
    white = {"name": "GachaWhiteOut", "stretch": True, "image": {"path": "", "color": "#ffffff"},
             "animator": "Animations/GachaFlash"}
    # The backdrop takes every touch while the presentation runs.
    back = {"name": "GachaBack", "stretch": True, "raycast": True, "image": {"path": "Images/gacha_back"},
            "animator": "Animations/GachaBack", "children": [
                {"name": "Rays", "pos": [0, 90], "size": [1100, 1100], "image": {"path": "Images/gacha_rays"},
                 "animator": "Animations/GachaRays"},
            ]}
    cw = 460
    capsule = {"name": "GachaCapsule", "pos": [0, 90], "size": [cw, cw], "animator": "Animations/GachaCapsule",
               "behaviours": [view(picture="ImageChara", name="TextName", seq="TextSeq")], "children": [
                   {"name": "Halo", "size": [640, 640], "image": {"path": "Images/gacha_halo"},
                    "animator": "Animations/GachaHalo"},
                   {"name": "Frame", "size": [cw, cw], "image": {"path": "Images/gacha_capsule"}},
                   {"name": "ImageChara", "size": [300, 300], "image": {"path": "Images/sd_velka",
                                                                        "preserveAspect": True}},
                   # Clear of the level line below it, however far the capsule floats down.
                   {"name": "TextName", "pos": [0, -262], "size": [680, 50],
                    "text": {"text": "", "size": 32, "color": "#ffffff", "outline": 3, "outlineColor": "#2a1040"}},
                   {"name": "TextSeq", "pos": [175, 190], "size": [130, 50], "image": {"path": "Images/gacha_pill"},
                    "text": {"text": "", "size": 26, "color": "#ffffff", "outline": 2, "outlineColor": "#2a1040"}},
               ]}
    fade = {"name": "GachaCapsuleFade", "size": [150, 150], "animator": "Animations/GachaFade",
            "behaviours": [view(picture="ImageChara")], "children": [
                {"name": "Frame", "size": [150, 150], "image": {"path": "Images/gacha_capsule"}},
                {"name": "ImageChara", "size": [98, 98], "image": {"path": "Images/sd_velka", "preserveAspect": True}},
            ]}
    logo = {"name": "GachaLogoGet", "pos": [0, 392], "size": [520, 160], "image": {"path": "Images/gacha_logo"},
            "animator": "Animations/GachaLogo", "children": [
                {"name": "Text", "pos": [0, 6], "size": [400, 110],
                 "text": {"text": "GET!", "size": 78, "color": "#fff3b0", "outline": 5, "outlineColor": "#8a1c0c"}},
            ]}
    level = {"name": "GachaLevelDisp", "pos": [0, -258], "size": [360, 78], "image": {"path": "Images/gacha_pill"},
             "animator": "Animations/GachaLevel", "behaviours": [view(text="Text")], "children": [
                 {"name": "Text", "size": [340, 70],
                  "text": {"text": "", "size": 44, "color": "#ffffff", "outline": 3, "outlineColor": "#2a1040"}},
             ]}
    # Narrow enough to stay clear of the share button at the canvas's lower right.
    ability = {"name": "GachaAbilityDisp", "pos": [-10, -353], "size": [440, 112], "animator": "Animations/GachaMarker",
               "behaviours": [view(text="Text", title="ImageBadge/TextBadge", icon="ImageBadge/ImageOrb",
                                   badge="ImageBadge")],
               "children": [
                   {"name": "ImageBadge", "size": [440, 112], "image": {"path": "Images/gacha_badge"}, "children": [
                       {"name": "TextBadge", "pos": [30, 24], "size": [330, 40],
                        "text": {"text": "", "size": 26, "color": "#fff3b0", "outline": 2, "outlineColor": "#5a1a0a"}},
                       {"name": "ImageOrb", "pos": [-152, 0], "size": [76, 76], "image": {"path": "Images/orb_blue"}},
                   ]},
                   {"name": "Text", "pos": [30, -18], "size": [330, 48],
                    "text": {"text": "", "size": 32, "color": "#ffffff", "outline": 3, "outlineColor": "#5a1a0a"}},
               ]}
    # The ten results of the fast mode, five to a row.
    slots, pictures, levels = [], [], []
    for i in range(10):
        x, y = -260 + 130 * (i % 5), 110 if i < 5 else -150
        name = "ImageChara%02d" % (i + 1)
        slots.append({"name": "Slot%02d" % (i + 1), "pos": [x, y], "size": [124, 124],
                      "image": {"path": "Images/gacha_slot"}})
        pictures.append({"name": name, "pos": [x, y], "size": [108, 108],
                         "image": {"path": "Images/sd_velka", "preserveAspect": True}, "children": [
                             {"name": "TextLevel", "pos": [0, -84], "size": [130, 40],
                              "text": {"text": "", "size": 26, "color": "#ffffff", "outline": 2,
                                       "outlineColor": "#2a1040"}}]})
        levels.append(name + "/TextLevel")
    panel10 = {"name": "Gacha10Panel", "pos": [0, 40], "size": [700, 560], "image": {"path": "Images/gacha_panel"},
               "animator": "Animations/GachaPanel",
               "behaviours": [view(pictures=[p["name"] for p in pictures], levels=levels)],
               "children": [{"name": "TextTitle", "pos": [0, 232], "size": [600, 56],
                             "text": {"text": "GET!", "size": 44, "color": "#fff3b0", "outline": 3,
                                      "outlineColor": "#8a1c0c"}}] + slots + pictures}

    def screen(name, handler):
        # Invisible over the whole canvas; its hint pulses at the foot.
        return {"name": name, "stretch": True, "raycast": True, "button": {},
                "image": {"path": "", "color": "#00000000"},
                "behaviours": ["InvisibleGachaTouch", view(text="TextHint")],
                "on": {"click": "InvisibleGachaTouch." + handler}, "children": [
                    {"name": "TextHint", "pos": [0, -500], "size": [640, 56], "animator": "Animations/GachaTouchHint",
                     "text": {"text": "", "size": 32, "color": "#ffffff", "outline": 3, "outlineColor": "#2a1040"}}]}

    sparkle = {"name": "GachaSparkle", "size": [128, 128], "image": {"path": "Images/fx_sparkle"},
               "animator": "Animations/GachaSparkle"}
    out = [effect, white, back, capsule, fade, logo, level, ability, panel10,
           screen("GachaScreen", "finishGacha"), screen("GachaScreen10", "finishGacha10"), sparkle]
    return {t["name"]: t for t in out}


# ---------------------------------------------------------------- what the scene generator takes

BUTTON_BEHAVIOURS = {
    "ButtonGacha": ({"type": "ButtonGacha", "fields": {
        "gameManager": "GameManager", "canvasDialogGacha": DIALOG, "buttonTicket": DIALOG + "/ButtonTicket",
        "gameSoundShot": "gameSoundShot", "optionSoundShot": "optionSoundShot"}}, "ButtonGacha.OnClick"),
}


def objects():
    return [canvas_dialog_gacha()]
