"""The play screen's ads and its share button: the banner strip at the bottom (the game's own plaque,
under the banner the ads service puts there), the reward dialog of the rewarded video with its
loading panel, and the share button beside the shrine.

Texts are laid out in Japanese with English and Chinese variants, each box sized for the longest."""
from layout import label, obj, panel, picture

INK = "#3a1d0e"
INK_RED = "#8a1c0c"
BTN_TEXT = "#fff7e0"


def banner_plaque(name):
    """The bottom strip's own plaque, finished on its own: what shows there
    whenever no banner does (and in the tutorial, which has no ads)."""
    return picture(name, 0, 1168, 720, 112, "Images/ui_banner_house", children=[
        label("TextBannerHouse", 90, 20, 540, 72, "今日も陰陽玉をなぞって集めよう", size=30,
              color="#fde39a", parent=(720, 112), en="Swipe the Yin Yang balls, grow the shrine",
              cs="今天也来滑动收集阴阳球吧", outline=2, outline_color="#24120a", min_size=20),
    ])


def banner_strip():
    """Over the play screen's bottom strip. The ads service draws its banner on top of this; without
    one (ads switched off, or none to be had) the plaque stays."""
    strip = banner_plaque("AdBanner")
    strip["behaviours"] = ["CameraManager"]
    return strip


def share_button(x=626, y=258, handler="SNSCtrl.TweetMainScreen", fields=None, parent=None, name="ButtonShare",
                 caption_color="#fff7e0", caption_outline="#5a1a0a"):
    """A share button with its caption below it: by default the play screen's, which shares the main
    character with a screenshot; the character dialog places its own (another handler, its key label)."""
    f = {"gameManager": "GameManager"}
    f.update(fields or {})
    extra = {"parent": parent} if parent else {}
    return picture(name, x, y, 84, 84, "Images/btn_share", button={},
                   behaviours=[{"type": "SNSCtrl", "fields": f}],
                   on={"click": handler},
                   children=[label("Caption", -12, 80, 108, 30, "シェア", size=20, color=caption_color,
                                   parent=(84, 84), en="Share", cs="分享", outline=2 if caption_outline else 0,
                                   outline_color=caption_outline or "#5a1a0a")],
                   **extra)


def orb_count(name, x, pic, text_name, parent):
    w = 150
    return obj(name, x, 0, w, 110, parent, children=[
        picture("Image", 0, 10, 90, 90, pic, parent=(w, 110)),
        # The CJK faces draw "×" full width: its box holds one em.
        label("TextX", 84, 34, 28, 50, "×", size=26, color=INK, parent=(w, 110)),
        label(text_name, 110, 28, 46, 60, "0", size=38, color=INK, parent=(w, 110), align="left", min_size=20),
    ])


def reward_dialog():
    pw, ph = 620, 760
    p = (pw, ph)
    counts = obj("Orbs", 35, 250, 550, 110, p, children=[
        orb_count("Red", 0, "Images/orb_red", "TextOrbRed", (550, 110)),
        orb_count("Silver", 200, "Images/orb_silver", "TextOrbSilver", (550, 110)),
        orb_count("Gold", 400, "Images/orb_gold", "TextOrbGold", (550, 110)),
    ])
    points = obj("Points", 30, 380, 560, 170, p, children=[
        label("TextNowCaption", 0, 0, 240, 40, "いま", size=24, color="#7a4a2a", parent=(560, 170), en="Now",
              cs="现在"),
        # The totals shrink on one line: a number broken at a comma reads as two.
        label("TextOrgPt", 0, 40, 240, 70, "0", size=34, color=INK, parent=(560, 170), wrap=False, min_size=14),
        label("TextArrow", 240, 34, 80, 80, "→", size=48, color=INK_RED, parent=(560, 170)),
        label("TextTwiceCaption", 320, 0, 240, 40, "2倍", size=24, color="#7a4a2a", parent=(560, 170),
              en="Doubled", cs="翻倍"),
        label("TextTwicePt", 320, 34, 240, 80, "0", size=42, color="#c0301a", parent=(560, 170), outline=2,
              outline_color="#fde39a", wrap=False, min_size=14),
        label("TextPointUnit", 0, 118, 560, 40, "ポイント", size=22, color="#7a4a2a", parent=(560, 170),
              en="points", cs="积分"),
    ])
    yes = picture("ButtonYes", 40, 590, 260, 96, "Images/ui_btn", parent=p, button={},
                  on={"click": "CanvasReward/ImageMsgBox:DialogReward.onButtonYes"},
                  children=[label("Text", 6, 0, 248, 88, "動画を見る", size=32, parent=(260, 96), en="Watch video",
                                  cs="观看视频", color=BTN_TEXT, outline=2, outline_color="#5a1a0a")])
    # The second choice: as live as the first, in a quieter colour.
    no = picture("ButtonNo", 320, 590, 260, 96, "Images/ui_btn_secondary", parent=p, button={},
                 on={"click": "CanvasReward/ImageMsgBox:DialogReward.onButtonNo"},
                 children=[label("Text", 6, 0, 248, 88, "いいえ", size=32, parent=(260, 96), en="No thanks",
                                 cs="不用了", color=BTN_TEXT, outline=2, outline_color="#3a1d0e")])
    box = picture("ImageMsgBox", 50, 250, pw, ph, "Images/ui_panel", children=[
        label("TextTitle", 30, 40, pw - 60, 70, "ボーナスチャンス！", size=46, color=INK_RED, parent=p,
              en="Bonus chance!", cs="奖励机会！"),
        label("TextMsg", 50, 120, pw - 100, 120,
              "動画を見ると、いま出ている赤・銀・金の陰陽玉のポイントが2倍になります。", size=26, color=INK,
              parent=p, en="Watch a video and the red, silver and gold Yin Yang balls waiting now pay double.",
              cs="观看视频后，现在出现的红、银、金阴阳球的积分翻倍。"),
        counts, points, yes, no,
    ], behaviours=[{"type": "DialogReward", "fields": {
        "gameManager": "GameManager", "rewardedAdsManager": "RewardedAdsManager", "canvasGame": "CanvasGame",
        "canvasReward": "CanvasReward",
        "textOrbRed": "CanvasReward/TextOrbRed", "textOrbSilver": "CanvasReward/TextOrbSilver",
        "textOrbGold": "CanvasReward/TextOrbGold", "textOrgPt": "CanvasReward/TextOrgPt",
        "textTwicePt": "CanvasReward/TextTwicePt"}}])
    return {"name": "CanvasReward", "stretch": True, "active": False, "raycast": True,
            "image": {"path": "", "color": "#000000a8"}, "children": [box]}


def loading_panel():
    """Over the reward dialog while the video loads, and over the cloud screens while one waits for
    the backend (then saying it is connecting): a card of its own, so what lies under it does not
    show through the spinner."""
    w, h = 380, 300
    return {"name": "ImageLoadingPanel", "stretch": True, "active": False, "raycast": True,
            "image": {"path": "", "color": "#000000b0"}, "children": [
                panel("ImageLoadingBox", 170, 480, w, h, "#e0a52c", children=[
                    panel("Face", 3, 3, w - 6, h - 6, "#24150cf4", parent=(w, h)),
                    picture("ImageSpinner", 126, 40, 128, 128, "Images/ui_spinner", parent=(w, h),
                            animator="Animations/Pulse"),
                    label("TextLoading", 20, 190, w - 40, 70, "読み込み中…", size=32, color="#ffffff",
                          parent=(w, h), en="Loading…", cs="加载中…"),
                    # In its place while a cloud screen waits for the backend.
                    label("TextConnecting", 20, 190, w - 40, 70, "通信中…", size=32, color="#ffffff",
                          parent=(w, h), en="Connecting…", cs="连接中…", active=False),
                ]),
            ]}


def rewarded_manager():
    return {"name": "RewardedAdsManager", "stretch": True, "behaviours": [{"type": "RewardedAds", "fields": {
        "gameManager": "GameManager", "canvasGame": "CanvasGame", "canvasReward": "CanvasReward",
        "imageLoadingPanel": "ImageLoadingPanel", "timeOut": 10}}]}


def play_screen_objects():
    """Children of the play screen's canvas, after its bottom strip."""
    return [share_button(), banner_strip()]


def objects():
    """Top-level objects of the play scene, over the menus and under the error overlay."""
    return [rewarded_manager(), reward_dialog(), loading_panel()]
