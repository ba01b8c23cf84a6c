"""The tutorial scene. Until the scripted tutorial exists it is a welcome
screen over the shrine with the skip button, which starts the game."""
from layout import label, picture, play_canvas
import ads_screen
from play_screen import notice_overlay


def objects():
    skip = picture("ButtonSkip", 200, 1010, 320, 100, "Images/ui_btn", button={},
                   behaviours=["ButtonSkip"], on={"click": "ButtonSkip.onClick"},
                   children=[label("Text", 0, 0, 320, 100, "スキップ", size=38, parent=(320, 100),
                                   en="Skip", cs="跳过", outline=2, outline_color="#5a1a0a")])
    box = picture("ImageTutorialMsgBox", 50, 300, 620, 460, "Images/ui_panel", children=[
        label("TextTitle", 20, 30, 580, 80, "ようこそ、オーブ神社へ", size=40, color="#8a1c0c", parent=(620, 460),
              en="Welcome to Orb Shrine", cs="欢迎来到宝珠神社", en_size=38),
        label("TextMsg", 40, 120, 540, 300,
              "境内に現れる陰陽玉をなぞって集め、ポイントで施設を育てましょう。",
              size=30, color="#3a1d0e", parent=(620, 460),
              en="Swipe across the Yin Yang balls that appear in the shrine grounds to collect them, "
                 "and spend the points to grow the shrine.",
              cs="滑动收集神社中出现的阴阳球，用积分建设神社。", en_size=28),
    ])
    # The same canvas as the play screen's, so the practice orbs will stand where the real ones do.
    canvas = play_canvas([
        picture("ImageBack", 0, 0, 720, 1280, "Images/bg_shrine"),
        picture("ImageBonz", 250, 780, 220, 220, "Images/sd_velka", animator="Animations/Bonz"),
        box, skip, ads_screen.banner_plaque("BannerPlaque"),
    ])
    return [canvas, notice_overlay()]
