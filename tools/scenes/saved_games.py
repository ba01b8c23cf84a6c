"""The saved game kept and moved: the "while you were away" panel over the
play screen, the saved-game row of the settings panel (local backups, export,
import), the list of backups or saved-game files with its rows, and the
question asked before a restore or an import replaces the game.

Texts the code fills (durations, counts, dates, messages) are written by the
behaviours in the player's language; the fixed labels carry their English and
Chinese variants. Every box is sized for the longest of the three."""
from layout import CANVAS_H, CANVAS_W, label, obj, panel, picture
from menus import INK, INK_RED, card, dim_canvas

KINDS = ["Blue", "Green", "Purple", "Red", "Silver", "Gold"]
ROW_W, ROW_H, ROW_PITCH = 560, 128, 136
BUTTON_TEXT = "#fff7e0"
BUTTON_EDGE = "#5a1a0a"


def button(name, x, y, w, h, text, parent, en, cs, on, size=26, en_size=None, cs_size=None, behaviours=None):
    b = picture(name, x, y, w, h, "Images/ui_btn", parent=parent, button={}, on={"click": on},
                children=[label("Text", 6, 0, w - 12, h - 8, text, size=size, parent=(w, h), en=en, cs=cs,
                                en_size=en_size, cs_size=cs_size, color=BUTTON_TEXT, outline=2,
                                outline_color=BUTTON_EDGE)])
    if behaviours:
        b["behaviours"] = behaviours
    return b


# ---------------------------------------------------------------- while you were away

def away_cell(kind, x, y, parent):
    w, h = 250, 84
    return obj("Cell" + kind, x, y, w, h, parent, children=[
        picture("Icon", 4, 10, 64, 64, "Images/orb_" + kind.lower(), parent=(w, h)),
        label("TextCount", 78, 2, w - 80, 44, "", size=32, color=INK, parent=(w, h), align="left"),
        label("TextWorth", 78, 46, w - 80, 32, "", size=20, color="#7a4a2a", parent=(w, h), align="left"),
    ])


def away_panel():
    pw, ph = 600, 660
    p = (pw, ph)
    children = [
        label("TextAwayTitle", 30, 28, pw - 60, 60, "留守のあいだに", size=40, color=INK_RED, parent=p,
              en="While you were away", cs="离开期间"),
        label("TextDuration", 30, 96, pw - 60, 72, "", size=26, color=INK, parent=p),
        label("TextCame", 30, 170, pw - 60, 36, "戻ってきた玉", size=22, color="#7a4a2a", parent=p,
              en="Orbs that came back", cs="回来的宝珠"),
    ]
    for i, kind in enumerate(KINDS):
        col, row = i % 2, i // 2
        children.append(away_cell(kind, 44 + col * 266, 212 + row * 90, p))
        children[-1]["active"] = False
    children += [
        label("TextTotal", 30, 486, pw - 60, 54, "", size=30, color=INK_RED, parent=p),
        picture("ButtonAwayOk", 180, 550, 240, 84, "Images/ui_btn", parent=p, button={},
                behaviours=[{"type": "ButtonHide", "fields": {"target": "CanvasAway"}}],
                on={"click": "ButtonHide.OnClick"},
                children=[label("Text", 0, 0, 240, 76, "OK", size=34, parent=(240, 84), color=BUTTON_TEXT,
                                outline=2, outline_color=BUTTON_EDGE)]),
    ]
    box = picture("ImageAwayBox", 60, 300, pw, ph, "Images/ui_panel", children=children)
    canvas = dim_canvas("CanvasAway", [box])
    # The behaviour sits on an object that is always active: a hidden
    # object's behaviours do not start.
    return {"name": "AwaySummary", "stretch": True,
            "behaviours": [{"type": "AwaySummary", "fields": {"gameManager": "GameManager", "canvasAway": "CanvasAway"}}],
            "children": [canvas]}


def daily_backup():
    return {"name": "DailyBackup", "behaviours": [{"type": "DailyBackup", "fields": {"gameManager": "GameManager"}}]}


# ---------------------------------------------------------------- the settings panel's row

def config_rows(y, parent):
    """The "saved game" caption and its three buttons, from `y` down (126 px).
    Beside the caption, in a browser, how long the browser keeps the game
    (Config fills it; hidden on the desktop)."""
    pw = parent[0]
    bw, bh, gap = 172, 76, 14
    x0 = (pw - (3 * bw + 2 * gap)) / 2
    cw = 200
    handler = "CanvasSaveList:SavedGames."
    return [
        label("TextSavedGame", 60, y, cw, 40, "セーブデータ", size=28, color=INK, parent=parent, align="left",
              en="Saved game", cs="存档"),
        label("TextKeeping", 60 + cw, y - 6, pw - 120 - cw, 52, "", size=20, min_size=14, color="#7a4a2a",
              parent=parent, align="right", active=False),
        button("ButtonBackups", x0, y + 46, bw, bh, "バックアップ", parent, "Local backups", "本地备份",
               handler + "ShowBackups", size=22, en_size=20),
        button("ButtonExport", x0 + bw + gap, y + 46, bw, bh, "書き出し", parent, "Export save", "导出存档",
               handler + "Export", size=22, en_size=20),
        button("ButtonImport", x0 + 2 * (bw + gap), y + 46, bw, bh, "読み込み", parent, "Import save", "导入存档",
               handler + "ShowImports", size=22, en_size=20),
    ]


# ---------------------------------------------------------------- the list and the question

def save_row():
    """One backup or saved-game file; SavedGames fills it and places it. The date, the score
    and the best character each have a line of their own; the score and the character keep
    to one line and shrink (a number never breaks), as the bonus offer's totals do, so the
    largest score and the longest name at Lv.1000 fit beside the button."""
    w, h = ROW_W, ROW_H
    p = (w, h)
    bw, bh = 150, 72
    tw = w - bw - 40  # the texts' width, left of the button
    children = [
        label("TextDate", 18, 8, tw, 40, "", size=28, color=INK, parent=p, align="left", min_size=18, wrap=False),
        label("TextScore", 18, 50, tw, 34, "", size=24, color=INK_RED, parent=p, align="left", min_size=14,
              wrap=False),
        label("TextChara", 18, 86, tw, 32, "", size=22, color="#7a4a2a", parent=p, align="left", min_size=14,
              wrap=False),
        # In place of the score and the character for a file or copy that cannot be used.
        label("TextProblem", 18, 50, tw, 68, "", size=22, color="#9a1c0c", parent=p, align="left", valign="top",
              active=False),
        button("Button", w - bw - 14, (h - bh) / 2, bw, bh, "", p, None, None, "SaveRowButton.OnClick", size=26,
               behaviours=["SaveRowButton"]),
    ]
    row = card("SaveRow", 0, 0, w, h, parent=p, children=children)
    row.update({"anchor": [0.5, 1], "pivot": [0.5, 1], "pos": [0, 0], "size": [w, h]})
    return row


def canvas_save_list():
    # Over the settings panel, in the same place.
    pw, ph = 640, 1080
    p = (pw, ph)
    sx, sy, sw, shh = 40, 206, pw - 80, 720
    content = {"name": "Content", "anchor": [0.5, 1], "pivot": [0.5, 1], "pos": [0, -4], "size": [ROW_W, ROW_PITCH]}
    scroll = panel("ScrollView", sx, sy, sw, shh, "#b47d4d26", parent=p, children=[content])
    scroll["scroll"] = {"content": "Content"}
    children = [
        label("TextTitle", 30, 30, pw - 60, 64, "", size=40, color=INK_RED, parent=p),
        label("TextNote", 40, 100, pw - 80, 96, "", size=20, color="#7a4a2a", parent=p),
        scroll,
        label("TextEmpty", sx + 30, sy + 200, sw - 60, 200, "", size=26, color=INK, parent=p, active=False),
        button("ButtonRtn", (pw - 210) / 2, ph - 126, 210, 86, "戻る", p, "Back", "返回", "CanvasSaveList:SavedGames.Close",
               size=36),
    ]
    box = picture("Panel", 40, 88, pw, ph, "Images/ui_panel", children=children)
    fields = {"gameManager": "GameManager", "canvasList": "CanvasSaveList", "rowTemplate": "SaveRow",
              "rowHeight": ROW_PITCH, "canvasConfirm": "CanvasSaveConfirm", "canvasNotice": "CanvasNotice"}
    return dim_canvas("CanvasSaveList", [box], behaviours=[{"type": "SavedGames", "fields": fields}])


def canvas_save_confirm():
    pw, ph = 620, 520
    p = (pw, ph)
    children = [
        label("TextConfirm", 30, 30, pw - 60, 350, "", size=26, color=INK, parent=p),
        button("ButtonYes", 60, ph - 120, 230, 90, "はい", p, "Yes", "是", "CanvasSaveList:SavedGames.Yes", size=34),
        button("ButtonNo", pw - 290, ph - 120, 230, 90, "いいえ", p, "No", "否", "CanvasSaveList:SavedGames.No", size=34),
    ]
    box = picture("ImageConfirmBox", 50, 380, pw, ph, "Images/ui_panel", children=children)
    return dim_canvas("CanvasSaveConfirm", [box])


def objects():
    return [canvas_save_list(), canvas_save_confirm(), daily_backup()]


def away_objects():
    """The time-away panel: it comes first when the player returns, so it
    lies over the dialogs that open by themselves then (the ad reward)."""
    return [away_panel()]


def templates():
    return {"SaveRow": save_row()}
