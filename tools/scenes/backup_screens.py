"""The cloud screens over the play screen: the backup screen "CanvasBackup"
with its two account panels ("CanvasCreateId", "CanvasResetPW") and its
confirmation panel "CanvasBackupConfirm", the restore screen "CanvasRestore"
with its confirmation panel "CanvasRestoreConfirm", and the object that
carries the cloud connector.

Every screen keeps its message line "TextMessage" and its buttons in a
message box "ImageMsgBox". Texts are laid out in Japanese with English and
Chinese variants, each box sized for the longest of the three."""
from layout import CANVAS_H, CANVAS_W, label, obj, panel, picture
from menus import INK, INK_RED, dim_canvas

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
    return label("TextMessage", x, y, w, h, "", size=size, color=INK_RED, parent=parent)


ID_PLACEHOLDER = ("メールアドレス", "e-mail address", "电子邮件地址")
PW_PLACEHOLDER = ("パスワード", "password", "密码")
ID_CAPTION = ("ID（メールアドレス）", "ID (email address)", "ID（电子邮件地址）")
PW_CAPTION = ("パスワード", "Password", "密码")
OK = ("OK", "OK", "确定")
CANCEL = ("キャンセル", "Cancel", "取消")


def id_password_box(canvas, title, h, extra=(), ok_handler=None, cancel_handler=None):
    """The message box of a screen that asks for an ID and a password."""
    p = (BOX_W, h)
    fw = BOX_W - 96
    children = [
        label("TextTitle", 40, 30, BOX_W - 80, 64, title[0], size=42, color=INK_RED, parent=p, en=title[1],
              cs=title[2]),
        caption("TextId", 48, 118, fw, p, *ID_CAPTION),
        input_field("InputFieldId", 48, 162, fw, p, ID_PLACEHOLDER, purpose="email"),
        caption("TextPw", 48, 250, fw, p, *PW_CAPTION),
        input_field("InputFieldPw", 48, 294, fw, p, PW_PLACEHOLDER, password=True, max_length=64),
        message_line(40, 380, BOX_W - 80, 120, p),
        button("ButtonOk", 60, 510, 240, 90, p, ok_handler, *OK, size=34),
        button("ButtonCancel", BOX_W - 300, 510, 240, 90, p, cancel_handler, *CANCEL, size=32),
    ]
    children += list(extra)
    return picture("ImageMsgBox", 40, 180, BOX_W, h, "Images/ui_panel", children=children)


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
    p = (BOX_W, 860)
    handler = "CanvasBackup:CanvasBackup."
    extra = [
        button("ButtonCreateId", 60, 630, BOX_W - 120, 70, p, handler + "onClickCreateId",
               "新しいIDを作る", "Create a new ID", "创建新ID", size=28),
        button("ButtonResetPW", 60, 716, BOX_W - 120, 70, p, handler + "onClickResetPW",
               "パスワードを忘れたとき", "Forgot your password?", "忘记密码", size=28),
    ]
    box = id_password_box("CanvasBackup", ("バックアップ", "Backup", "备份"), 860, extra,
                          handler + "onClickOk", handler + "onClickCancel")
    fields = {"gameManager": "GameManager", "canvasBackup": "CanvasBackup",
              "canvasBackupConfirm": "CanvasBackupConfirm", "canvasCreateId": "CanvasCreateId",
              "canvasResetPW": "CanvasResetPW", "cloudConnector": CONNECTOR,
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
        caption("TextId", 48, 118, fw, p, *ID_CAPTION),
        input_field("InputFieldId", 48, 162, fw, p, ID_PLACEHOLDER, purpose="email"),
        caption("TextPw", 48, 250, fw, p, *PW_CAPTION),
        input_field("InputFieldPw", 48, 294, fw, p, PW_PLACEHOLDER, password=True, max_length=64,
                    purpose="newPassword"),
        label("TextPwRule", 48, 372, fw, 36, "6～20文字の英数字", size=22, color=MUTED, parent=p, align="left",
              en="6 to 20 letters and digits", cs="6到20个字母或数字"),
        message_line(40, 414, BOX_W - 80, 150, p),
        button("ButtonOk", 60, 590, 240, 90, p, handler + "onClickOk", *OK, size=34),
        button("ButtonCancel", BOX_W - 300, 590, 240, 90, p, handler + "onClickCancel", *CANCEL, size=32),
    ]
    box = picture("ImageMsgBox", 40, 220, BOX_W, h, "Images/ui_panel", children=children)
    fields = {"gameManager": "GameManager", "canvasBackup": "CanvasBackup", "canvasCreateId": "CanvasCreateId",
              "cloudConnector": CONNECTOR, "inputFieldId": "CanvasCreateId/InputFieldId",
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
              "cloudConnector": CONNECTOR, "inputFieldId": "CanvasResetPW/InputFieldId"}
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
              "canvasBackupConfirm": "CanvasBackupConfirm", "cloudConnector": CONNECTOR}
    return dim_canvas("CanvasBackupConfirm", [box], behaviours=[{"type": "CanvasBackupConfirm", "fields": fields}])


def canvas_restore():
    handler = "CanvasRestore:CanvasRestore."
    box = id_password_box("CanvasRestore", ("復元", "Restore", "恢复"), 640, (),
                          handler + "onClickOk", handler + "onClickCancel")
    fields = {"gameManager": "GameManager", "canvasRestore": "CanvasRestore",
              "canvasRestoreConfirm": "CanvasRestoreConfirm", "cloudConnector": CONNECTOR,
              "inputFieldId": "CanvasRestore/InputFieldId", "inputFieldPw": "CanvasRestore/InputFieldPw"}
    return dim_canvas("CanvasRestore", [box], behaviours=[{"type": "CanvasRestore", "fields": fields}])


def canvas_restore_confirm():
    box = yes_no_box("CanvasRestoreConfirm:CanvasRestoreConfirm.", None, 620, 420)
    fields = {"gameManager": "GameManager", "canvasGame": "CanvasGame", "canvasRestore": "CanvasRestore",
              "canvasRestoreConfirm": "CanvasRestoreConfirm", "cloudConnector": CONNECTOR,
              "inputFieldId": "CanvasRestore/InputFieldId", "inputFieldPw": "CanvasRestore/InputFieldPw",
              "imageBonz": "ImageBonz", "buttonLv100": "ButtonLv100", "canvasChara": "CanvasChara"}
    return dim_canvas("CanvasRestoreConfirm", [box],
                      behaviours=[{"type": "CanvasRestoreConfirm", "fields": fields}])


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
    return [canvas_backup(), canvas_create_id(), canvas_reset_pw(), canvas_backup_confirm(), canvas_restore(),
            canvas_restore_confirm(), connector()]
