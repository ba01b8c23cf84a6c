"""The cloud screens over the play screen: the backup screen "CanvasBackup"
with its two account panels ("CanvasCreateId", "CanvasResetPW"), its
confirmation panel "CanvasBackupConfirm", the question asked when the cloud
holds another game ("CanvasBackupConflict", then "CanvasReplaceConfirm") and
the account deletion ("CanvasDeleteAccount", then "CanvasDeleteConfirm"); the
restore screen "CanvasRestore" with its list of older backups
"CanvasRestoreList" and its confirmation panel "CanvasRestoreConfirm"; and the
object that carries the cloud connector.

Every screen keeps its message line "TextMessage" and its buttons in a
message box "ImageMsgBox". Texts are laid out in Japanese with English and
Chinese variants, each box sized for the longest of the three."""
from layout import CANVAS_H, CANVAS_W, label, obj, panel, picture
from menus import INK, INK_RED, card, dim_canvas

BOX_W = 640
FIELD_H = 72
MUTED = "#7a4a2a"
FIELD_EDGE = "#b47d4d"

CONNECTOR = "CloudConnector"


def button(name, x, y, w, h, parent, handler, ja, en, cs, size=30, en_size=None, cs_size=None, picture_path="Images/ui_btn"):
    return picture(name, x, y, w, h, picture_path, parent=parent, button={}, on={"click": handler},
                   children=[label("Text", 6, 0, w - 12, h - 8, ja, size=size, parent=(w, h), en=en, cs=cs,
                                   en_size=en_size, cs_size=cs_size, color="#fff7e0", outline=2,
                                   outline_color="#5a1a0a")])


def input_field(name, x, y, w, parent, placeholder, password=False, max_length=254, purpose=None):
    """A text input: a cream box with its typed text and a grey placeholder.
    `purpose` ("email", "newPassword") tells a phone which keyboard to show
    and a password manager what the field is for."""
    ja, en, cs = placeholder
    h = FIELD_H
    field = {"placeholder": ja, "maxLength": max_length}
    if purpose:
        field["purpose"] = purpose
    # One line that never wraps: what is typed runs on to the right.
    text = label("Text", 18, 0, w - 36, h, "", size=28, color=INK, parent=(w, h), align="left")
    text["text"]["wrap"] = False
    if password:
        field["password"] = True
    return panel(name, x, y, w, h, FIELD_EDGE, parent=parent, input=field, children=[
        panel("Face", 3, 3, w - 6, h - 6, "#fffdf6", parent=(w, h)),
        label("Placeholder", 18, 0, w - 36, h, ja, size=24, color="#b0a090", parent=(w, h), align="left", en=en,
              cs=cs),
        text,
    ])


def caption(name, x, y, w, parent, ja, en, cs, size=26):
    return label(name, x, y, w, 40, ja, size=size, color=INK, parent=parent, align="left", en=en, cs=cs)


def message_line(x, y, w, h, parent, size=24):
    # What the screens say runs long with an address in it: the text shrinks before it leaves the line.
    return label("TextMessage", x, y, w, h, "", size=size, color=INK_RED, parent=parent, min_size=14)


# The spinner over the cloud screens while one waits for the backend (the rewarded video's panel).
LOADING = "ImageLoadingPanel"
ID_PLACEHOLDER = ("メールアドレス", "e-mail address", "电子邮件地址")
PW_PLACEHOLDER = ("パスワード", "password", "密码")
ID_CAPTION = ("ID（メールアドレス）", "ID (email address)", "ID（电子邮件地址）")
PW_CAPTION = ("パスワード", "Password", "密码")
OK = ("OK", "OK", "确定")
CANCEL = ("キャンセル", "Cancel", "取消")


def id_password_fields(y, w, parent, new_password=False):
    """The ID and password, each with its caption, from `y` down (248 px).

    The fields say what they hold, so a phone's keyboard fits them."""
    pw_purpose = {"purpose": "newPassword"} if new_password else {}
    return [
        caption("TextId", 48, y, w, parent, *ID_CAPTION),
        input_field("InputFieldId", 48, y + 44, w, parent, ID_PLACEHOLDER, purpose="email"),
        caption("TextPw", 48, y + 132, w, parent, *PW_CAPTION),
        input_field("InputFieldPw", 48, y + 176, w, parent, PW_PLACEHOLDER, password=True, max_length=64,
                    **pw_purpose),
    ]


def id_password_box(canvas, title, h, extra=(), ok_handler=None, cancel_handler=None, y=180):
    """The message box of a screen that asks for an ID and a password."""
    p = (BOX_W, h)
    fw = BOX_W - 96
    children = [
        label("TextTitle", 40, 30, BOX_W - 80, 64, title[0], size=42, color=INK_RED, parent=p, en=title[1],
              cs=title[2]),
        *id_password_fields(118, fw, p),
        message_line(40, 380, BOX_W - 80, 120, p),
        button("ButtonOk", 60, 510, 240, 90, p, ok_handler, *OK, size=34),
        button("ButtonCancel", BOX_W - 300, 510, 240, 90, p, cancel_handler, *CANCEL, size=32),
    ]
    children += list(extra)
    return picture("ImageMsgBox", 40, y, BOX_W, h, "Images/ui_panel", children=children)


def transfer_panel():
    """The transfer test panel: drives the connector directly, shows its log.
    Present only when the settings name a test account."""
    # Between the backup screen's box and the banner at the bottom.
    w, h = 680, 122
    p = (w, h)
    bw = 150
    handlers = [("ButtonAuth", "onClick", "Auth"), ("ButtonWrite", "onWriteClick", "Write"),
                ("ButtonRead", "onReadClick", "Read"), ("ButtonConfirm", "onConfirmClick", "Confirm")]
    children = [panel("Face", 3, 3, w - 6, h - 6, "#1a0c06e0", parent=p)]
    for i, (name, handler, text) in enumerate(handlers):
        b = picture(name, 14 + i * (bw + 16), 8, bw, 50, "Images/ui_btn", parent=p, button={},
                    behaviours=[{"type": "ButtonTransfer", "fields": {
                        "cloudConnector": CONNECTOR, "canvasBackupConfirm": "CanvasBackupConfirm"}}],
                    on={"click": "ButtonTransfer." + handler},
                    children=[label("Text", 0, 0, bw, 46, text, size=22, parent=(bw, 50), color="#fff7e0")])
        children.append(b)
    children.append(label("TextLog", 16, 64, w - 32, 52, "", size=18, color="#f0e0c0", parent=p, align="left",
                          valign="top"))
    return panel("PanelTransfer", 20, 1044, w, h, "#b47d4d", active=False, children=children)


def canvas_backup():
    h = 880
    p = (BOX_W, h)
    handler = "CanvasBackup:CanvasBackup."
    extra = [
        button("ButtonCreateId", 60, 622, BOX_W - 120, 64, p, handler + "onClickCreateId",
               "新しいIDを作る", "Create a new ID", "创建新ID", size=28),
        button("ButtonResetPW", 60, 698, BOX_W - 120, 64, p, handler + "onClickResetPW",
               "パスワードを忘れたとき", "Forgot your password?", "忘记密码", size=28),
        # Smaller than the others: it is not what the screen is for.
        button("ButtonDeleteAccount", 150, 782, BOX_W - 300, 56, p, handler + "onClickDeleteAccount",
               "アカウントを削除", "Delete account", "删除账号", size=24),
    ]
    box = id_password_box("CanvasBackup", ("バックアップ", "Backup", "备份"), h, extra,
                          handler + "onClickOk", handler + "onClickCancel", y=150)
    fields = {"gameManager": "GameManager", "canvasBackup": "CanvasBackup",
              "canvasBackupConfirm": "CanvasBackupConfirm", "canvasCreateId": "CanvasCreateId",
              "canvasResetPW": "CanvasResetPW", "canvasBackupConflict": "CanvasBackupConflict",
              "canvasDeleteAccount": "CanvasDeleteAccount", "cloudConnector": CONNECTOR, "loadingPanel": LOADING,
              "inputFieldId": "CanvasBackup/InputFieldId", "inputFieldPw": "CanvasBackup/InputFieldPw"}
    return dim_canvas("CanvasBackup", [box, transfer_panel()],
                      behaviours=[{"type": "CanvasBackup", "fields": fields}])


def canvas_create_id():
    h = 720
    p = (BOX_W, h)
    fw = BOX_W - 96
    handler = "CanvasCreateId:CanvasCreateId."
    children = [
        label("TextTitle", 40, 30, BOX_W - 80, 64, "新しいIDを作る", size=40, color=INK_RED, parent=p,
              en="Create a new ID", cs="创建新ID"),
        *id_password_fields(118, fw, p, new_password=True),
        label("TextPwRule", 48, 372, fw, 36, "6～20文字の英数字", size=22, color=MUTED, parent=p, align="left",
              en="6 to 20 letters and digits", cs="6到20个字母或数字"),
        message_line(40, 414, BOX_W - 80, 150, p),
        button("ButtonOk", 60, 590, 240, 90, p, handler + "onClickOk", *OK, size=34),
        button("ButtonCancel", BOX_W - 300, 590, 240, 90, p, handler + "onClickCancel", *CANCEL, size=32),
    ]
    box = picture("ImageMsgBox", 40, 220, BOX_W, h, "Images/ui_panel", children=children)
    fields = {"gameManager": "GameManager", "canvasBackup": "CanvasBackup", "canvasCreateId": "CanvasCreateId",
              "backupFieldId": "CanvasBackup/InputFieldId",
              "cloudConnector": CONNECTOR, "loadingPanel": LOADING, "inputFieldId": "CanvasCreateId/InputFieldId",
              "inputFieldPw": "CanvasCreateId/InputFieldPw", "textMessage": "CanvasCreateId/TextMessage"}
    return dim_canvas("CanvasCreateId", [box], behaviours=[{"type": "CanvasCreateId", "fields": fields}])


def canvas_reset_pw():
    h = 620
    p = (BOX_W, h)
    fw = BOX_W - 96
    handler = "CanvasResetPW:CanvasResetPW."
    children = [
        label("TextTitle", 40, 30, BOX_W - 80, 64, "パスワードの再設定", size=40, color=INK_RED, parent=p,
              en="Reset the password", cs="重置密码"),
        label("TextExplain", 48, 104, fw, 96, "登録したメールアドレスに、新しいパスワードを決めるためのメールを送ります。",
              size=24, color=INK, parent=p, align="left",
              en="We send a mail with a link to choose a new password to the address of your ID.",
              cs="我们会向您的ID邮箱发送一封邮件，用于设置新密码。"),
        caption("TextId", 48, 206, fw, p, *ID_CAPTION),
        input_field("InputFieldId", 48, 250, fw, p, ID_PLACEHOLDER, purpose="email"),
        message_line(40, 334, BOX_W - 80, 120, p),
        button("ButtonOk", 60, 490, 240, 90, p, handler + "onClickReset", "送信", "Send", "发送", size=34),
        button("ButtonCancel", BOX_W - 300, 490, 240, 90, p, handler + "onClickCancel", *CANCEL, size=32),
    ]
    box = picture("ImageMsgBox", 40, 260, BOX_W, h, "Images/ui_panel", children=children)
    fields = {"gameManager": "GameManager", "canvasBackup": "CanvasBackup", "canvasResetPW": "CanvasResetPW",
              "cloudConnector": CONNECTOR, "loadingPanel": LOADING, "inputFieldId": "CanvasResetPW/InputFieldId"}
    return dim_canvas("CanvasResetPW", [box], behaviours=[{"type": "CanvasResetPW", "fields": fields}])


def yes_no_box(handler, question, h, text_h):
    p = (BOX_W, h)
    children = []
    y = 40
    if question:
        children.append(label("TextQuestion", 40, y, BOX_W - 80, 120, question[0], size=28, color=INK, parent=p,
                              en=question[1], cs=question[2]))
        y += 130
    children += [
        label("TextMessage", 40, y, BOX_W - 80, text_h, "", size=26 if not question else 24,
              color=INK if not question else INK_RED,
              parent=p, align="left" if not question else "center", valign="top" if not question else None),
        button("ButtonYes", 60, h - 130, 240, 90, p, handler + "onClickYes", "はい", "Yes", "是", size=34),
        button("ButtonNo", BOX_W - 300, h - 130, 240, 90, p, handler + "onClickNo", "いいえ", "No", "否", size=34),
    ]
    return picture("ImageMsgBox", 40, (CANVAS_H - h) / 2 - 40, BOX_W, h, "Images/ui_panel", children=children)


def canvas_backup_confirm():
    box = yes_no_box("CanvasBackupConfirm:CanvasBackupConfirm.",
                     ("サインイン中のIDに、いまのデータをバックアップしますか？",
                      "Back up the current data to the ID that is signed in?",
                      "要将当前数据备份到已登录的ID吗？"), 460, 110)
    fields = {"gameManager": "GameManager", "canvasBackup": "CanvasBackup",
              "canvasBackupConfirm": "CanvasBackupConfirm", "cloudConnector": CONNECTOR, "loadingPanel": LOADING}
    return dim_canvas("CanvasBackupConfirm", [box], behaviours=[{"type": "CanvasBackupConfirm", "fields": fields}])


def canvas_restore():
    handler = "CanvasRestore:CanvasRestore."
    h = 750
    extra = [button("ButtonOlder", 60, 622, BOX_W - 120, 64, (BOX_W, h), handler + "onClickOlder",
                    "過去のバックアップから復元", "Restore an older backup", "从过去的备份还原", size=28)]
    box = id_password_box("CanvasRestore", ("復元", "Restore", "恢复"), h, extra,
                          handler + "onClickOk", handler + "onClickCancel")
    fields = {"gameManager": "GameManager", "canvasRestore": "CanvasRestore",
              "canvasRestoreConfirm": "CanvasRestoreConfirm", "canvasRestoreList": "CanvasRestoreList",
              "cloudConnector": CONNECTOR, "loadingPanel": LOADING,
              "inputFieldId": "CanvasRestore/InputFieldId", "inputFieldPw": "CanvasRestore/InputFieldPw"}
    return dim_canvas("CanvasRestore", [box], behaviours=[{"type": "CanvasRestore", "fields": fields}])


def canvas_restore_confirm():
    box = yes_no_box("CanvasRestoreConfirm:CanvasRestoreConfirm.", None, 620, 420)
    fields = {"gameManager": "GameManager", "canvasGame": "CanvasGame", "canvasRestore": "CanvasRestore",
              "canvasRestoreConfirm": "CanvasRestoreConfirm", "canvasRestoreList": "CanvasRestoreList",
              "cloudConnector": CONNECTOR, "loadingPanel": LOADING,
              "inputFieldId": "CanvasRestore/InputFieldId", "inputFieldPw": "CanvasRestore/InputFieldPw",
              "imageBonz": "ImageBonz", "buttonLv100": "ButtonLv100", "canvasChara": "CanvasChara"}
    return dim_canvas("CanvasRestoreConfirm", [box],
                      behaviours=[{"type": "CanvasRestoreConfirm", "fields": fields}])


# ---------------------------------------------------------------- the cloud holds another game

def game_column(name, x, y, w, h, parent, heading):
    """One of the two games side by side: its heading, then the score, the
    best character and the backup time, which the question fills in."""
    p = (w, h)
    return card(name, x, y, w, h, parent=parent, children=[
        label("TextHeading", 10, 10, w - 20, 44, heading[0], size=22, color=INK_RED, parent=p, en=heading[1],
              cs=heading[2], min_size=16),
        label("TextScore", 12, 60, w - 24, 40, "", size=26, color=INK, parent=p, wrap=False, min_size=12),
        label("TextChara", 12, 104, w - 24, 40, "", size=24, color=INK, parent=p, wrap=False, min_size=12),
        label("TextTime", 12, 148, w - 24, 36, "", size=22, color=MUTED, parent=p, wrap=False, min_size=12),
    ])


def canvas_backup_conflict():
    h = 800
    p = (BOX_W, h)
    handler = "CanvasBackupConflict:CanvasBackupConflict."
    cw = (BOX_W - 96) // 2
    children = [
        label("TextTitle", 40, 30, BOX_W - 80, 64, "クラウドに別のデータがあります", size=36, color=INK_RED, parent=p,
              en="The cloud holds another game", cs="云端保存着另一份数据", min_size=24),
        label("TextExplain", 48, 100, BOX_W - 96, 120,
              "このIDには、この端末がまだ読み込んでいないバックアップがあります。クラウドに残すデータを選んでください。",
              size=24, color=INK, parent=p, align="left",
              en="This ID holds a backup that this device has not read. Choose the game to keep in the cloud.",
              cs="该ID中有本设备尚未读取的备份。请选择要保留在云端的数据。"),
        game_column("ColumnDevice", 40, 232, cw, 196, p, ("この端末（いま）", "This device (now)", "本设备（当前）")),
        game_column("ColumnCloud", 56 + cw, 232, cw, 196, p,
                    ("クラウド（バックアップ時）", "Cloud (when backed up)", "云端（备份时）")),
        message_line(40, 440, BOX_W - 80, 80, p),
        button("ButtonKeepCloud", 60, 530, BOX_W - 120, 84, p, handler + "onClickKeepCloud",
               "クラウドのデータを残す", "Keep the cloud's game", "保留云端数据", size=30),
        button("ButtonReplace", 60, 632, BOX_W - 120, 84, p, handler + "onClickReplace",
               "この端末のデータで上書きする", "Replace it with this device's", "用本设备的数据覆盖", size=30,
               en_size=28),
    ]
    box = picture("ImageMsgBox", 40, (CANVAS_H - h) / 2 - 40, BOX_W, h, "Images/ui_panel", children=children)
    fields = {"gameManager": "GameManager", "canvasBackup": "CanvasBackup",
              "canvasBackupConflict": "CanvasBackupConflict", "canvasReplaceConfirm": "CanvasReplaceConfirm",
              "cloudConnector": CONNECTOR, "loadingPanel": LOADING, "inputFieldId": "CanvasBackup/InputFieldId",
              "inputFieldPw": "CanvasBackup/InputFieldPw"}
    return dim_canvas("CanvasBackupConflict", [box], behaviours=[{"type": "CanvasBackupConflict", "fields": fields}])


def canvas_replace_confirm():
    """The second, explicit question before the cloud's game is replaced; the
    conflict panel's behaviour fills it and answers it."""
    h = 540
    p = (BOX_W, h)
    handler = "CanvasBackupConflict:CanvasBackupConflict."
    children = [
        label("TextQuestion", 40, 40, BOX_W - 80, 110, "", size=28, color=INK, parent=p, min_size=16),
        label("TextMessage", 40, 160, BOX_W - 80, 230, "", size=24, color=INK_RED, parent=p, min_size=14),
        button("ButtonYes", 60, h - 130, 240, 90, p, handler + "onClickReplaceYes", "上書きする", "Replace", "覆盖",
               size=30),
        button("ButtonNo", BOX_W - 300, h - 130, 240, 90, p, handler + "onClickReplaceNo", "やめる", "Back", "返回",
               size=30),
    ]
    box = picture("ImageMsgBox", 40, (CANVAS_H - h) / 2 - 40, BOX_W, h, "Images/ui_panel", children=children)
    return dim_canvas("CanvasReplaceConfirm", [box])


# ---------------------------------------------------------------- deleting the account

def canvas_delete_account():
    h = 740
    p = (BOX_W, h)
    fw = BOX_W - 96
    handler = "CanvasDeleteAccount:CanvasDeleteAccount."
    children = [
        label("TextTitle", 40, 30, BOX_W - 80, 64, "アカウントの削除", size=40, color=INK_RED, parent=p,
              en="Delete account", cs="删除账号"),
        label("TextExplain", 48, 100, fw, 100, "クラウドのIDと、そのバックアップをすべて削除します。この端末のゲームはそのまま残ります。",
              size=24, color=INK, parent=p, align="left",
              en="Deletes the cloud ID and all its backups. The game on this device stays as it is.",
              cs="将删除云端ID及其全部备份。本设备上的游戏保持不变。"),
        *id_password_fields(206, fw, p),
        message_line(40, 466, BOX_W - 80, 130, p),
        button("ButtonOk", 60, 610, 240, 90, p, handler + "onClickOk", "削除", "Delete", "删除", size=34),
        button("ButtonCancel", BOX_W - 300, 610, 240, 90, p, handler + "onClickCancel", *CANCEL, size=32),
    ]
    box = picture("ImageMsgBox", 40, 240, BOX_W, h, "Images/ui_panel", children=children)
    fields = {"gameManager": "GameManager", "canvasBackup": "CanvasBackup",
              "canvasDeleteAccount": "CanvasDeleteAccount", "canvasDeleteConfirm": "CanvasDeleteConfirm",
              "cloudConnector": CONNECTOR, "loadingPanel": LOADING, "inputFieldId": "CanvasDeleteAccount/InputFieldId",
              "inputFieldPw": "CanvasDeleteAccount/InputFieldPw"}
    return dim_canvas("CanvasDeleteAccount", [box], behaviours=[{"type": "CanvasDeleteAccount", "fields": fields}])


def canvas_delete_confirm():
    """The question that names the address; the deletion panel's behaviour answers it."""
    h = 520
    p = (BOX_W, h)
    handler = "CanvasDeleteAccount:CanvasDeleteAccount."
    children = [
        # An address runs up to 254 characters: the text shrinks before it leaves the box.
        label("TextQuestion", 40, 40, BOX_W - 80, 330, "", size=28, color=INK, parent=p, min_size=14),
        button("ButtonYes", 60, h - 130, 240, 90, p, handler + "onClickYes", "削除する", "Delete", "删除", size=30),
        button("ButtonNo", BOX_W - 300, h - 130, 240, 90, p, handler + "onClickNo", "やめる", "Back", "返回", size=30),
    ]
    box = picture("ImageMsgBox", 40, (CANVAS_H - h) / 2 - 40, BOX_W, h, "Images/ui_panel", children=children)
    return dim_canvas("CanvasDeleteConfirm", [box])


# ---------------------------------------------------------------- older backups

ROW_W, ROW_H, ROW_PITCH = 560, 128, 136


def backup_row():
    """One backup the cloud keeps; CanvasRestoreList fills it and places it."""
    w, h = ROW_W, ROW_H
    p = (w, h)
    bw, bh = 150, 72
    tw = w - bw - 40
    children = [
        label("TextDate", 18, 8, tw, 38, "", size=24, color=INK, parent=p, align="left", wrap=False, min_size=14),
        label("TextScore", 18, 48, tw, 36, "", size=24, color=INK_RED, parent=p, align="left", wrap=False,
              min_size=12),
        label("TextChara", 18, 84, tw // 2 + 20, 36, "", size=20, color=MUTED, parent=p, align="left", wrap=False,
              min_size=12),
        label("TextCount", tw // 2 + 42, 84, tw // 2 - 24, 36, "", size=18, color=MUTED, parent=p, align="left",
              wrap=False, min_size=12),
        button("Button", w - bw - 14, (h - bh) / 2, bw, bh, p, "CloudBackupRow.OnClick", "", None, None, size=26),
    ]
    children[-1]["behaviours"] = ["CloudBackupRow"]
    row = card("CloudBackupRow", 0, 0, w, h, parent=p, children=children)
    row.update({"anchor": [0.5, 1], "pivot": [0.5, 1], "pos": [0, 0], "size": [w, h]})
    return row


def canvas_restore_list():
    pw, ph = 640, 1080
    p = (pw, ph)
    sx, sy, sw, shh = 40, 206, pw - 80, 680
    content = {"name": "Content", "anchor": [0.5, 1], "pivot": [0.5, 1], "pos": [0, -4], "size": [ROW_W, ROW_PITCH]}
    scroll = panel("ScrollView", sx, sy, sw, shh, "#b47d4d26", parent=p, children=[content])
    scroll["scroll"] = {"content": "Content"}
    children = [
        label("TextTitle", 30, 30, pw - 60, 64, "過去のバックアップ", size=40, color=INK_RED, parent=p,
              en="Older backups", cs="过去的备份"),
        label("TextNote", 40, 100, pw - 80, 96, "", size=22, color=MUTED, parent=p, min_size=14),
        scroll,
        label("TextEmpty", sx + 30, sy + 200, sw - 60, 200, "", size=26, color=INK, parent=p, active=False),
        message_line(40, 890, pw - 80, 60, p, size=22),
        button("ButtonClose", (pw - 210) / 2, ph - 126, 210, 86, p, "CanvasRestoreList:CanvasRestoreList.onClickClose",
               "戻る", "Back", "返回", size=36),
    ]
    box = picture("ImageMsgBox", 40, 88, pw, ph, "Images/ui_panel", children=children)
    fields = {"gameManager": "GameManager", "canvasRestore": "CanvasRestore", "canvasRestoreList": "CanvasRestoreList",
              "cloudConnector": CONNECTOR, "loadingPanel": LOADING, "rowTemplate": "CloudBackupRow", "rowHeight": ROW_PITCH}
    return dim_canvas("CanvasRestoreList", [box], behaviours=[{"type": "CanvasRestoreList", "fields": fields}])


def connector():
    return {"name": CONNECTOR, "behaviours": [{"type": "CloudConnector", "fields": {
        "gameManager": "GameManager", "logText": "CanvasBackup/PanelTransfer/TextLog"}}]}


# The play screen's buttons that open the two screens.
BUTTON_BEHAVIOURS = {
    "ButtonBackup": ({"type": "ButtonBackup", "fields": {"canvasBackup": "CanvasBackup"}}, "ButtonBackup.OnClick"),
    "ButtonRestore": ({"type": "ButtonRestore", "fields": {"canvasRestore": "CanvasRestore"}},
                      "ButtonRestore.OnClick"),
}


def objects():
    # Later objects lie over earlier ones: each question over the panel it asks for.
    return [canvas_backup(), canvas_create_id(), canvas_reset_pw(), canvas_backup_confirm(), canvas_backup_conflict(),
            canvas_replace_confirm(), canvas_delete_account(), canvas_delete_confirm(), canvas_restore(),
            canvas_restore_list(), canvas_restore_confirm(), connector()]


def templates():
    return {"CloudBackupRow": backup_row()}
