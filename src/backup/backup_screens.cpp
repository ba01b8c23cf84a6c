/*
 * Runs the cloud screens, where the player backs the game up, restores it, creates or deletes an
 * account and resets a password. A click handler checks what it needs, starts an operation on the
 * shared CloudConnector and then a routine that polls the connector's result word; when the word
 * is set or the looks run out, that routine shows the outcome and opens or closes panels. An empty
 * word means "still running", so an operation has to begin with the word empty. A backup goes
 * through sign-in and write, and on a conflict through the question in CanvasBackupConflict. A
 * restore goes through sign-in, then a summary or the list of older backups, then a confirmation
 * and the read itself. The screens share their state through the connector: the times of the last
 * operations, the summary to confirm, the backup list and both sides of a conflict.
 */
#include "backup/backup_screens.h"

#include <algorithm>
#include <cmath>

#include "backup/cloud_connector.h"
#include "characters/chara_list.h"
#include "core/game_manager.h"
#include "core/game_model.h"
#include "core/keys.h"
#include "core/orb_manager.h"
#include "core/services.h"
#include "data/chara.h"
#include "data/lang.h"
#include "data/lv100.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/cloud.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace orb {

using engine::Node;

namespace {

// Shown in every language alike, when there is no connector or network time to work with, or when
// a sign-in ended with neither result word.
constexpr const char* kError = "Error!!";
// The default character's picture, shown after a restore.
constexpr const char* kDefaultCharaPicture = "Images/sd_velka";

// Whether the connector's last operation ended with `word`.
bool Ended(CloudConnector* c, const char* word) { return c && c->ret() == word; }

// The behaviour of type T on `n`, when both are there.
template <typename T>
T* On(const Node* n) {
  return n ? n->Get<T>() : nullptr;
}

// Null nodes and nodes without a button are skipped, so callers can pass their whole set of
// buttons without checking which were found.
void SetInteractable(std::initializer_list<Node*> buttons, bool on) {
  for (Node* n : buttons)
    if (n && n->button) n->button->interactable = on;
}

void ClearInput(Node* field) {
  if (field && field->input) engine::App::SetInputText(*field, "");
}

// The loading panel over the cloud screens: up while at least one of them
// waits for the connector, saying "Connecting…" ("TextConnecting") in place
// of its own line ("TextLoading"), which comes back when it goes.
struct CloudWaitState {
  // Number of CloudWait objects alive in the whole App, not per screen: 0 to 1 puts the panel up,
  // 1 to 0 takes it down, and the steps between change nothing on screen.
  int waiting = 0;
  // The panel the first waiter put up. Later waiters do not replace it, so the last one to leave
  // hides the same panel that was shown, whichever screen it belongs to.
  Node* panel = nullptr;
  // Expires with the panel's node. It has to be tested before `panel` is used, since the raw
  // pointer alone cannot tell that the node is gone.
  std::weak_ptr<bool> alive;
};

void ShowConnecting(Node* panel, bool on) {
  if (Node* own = panel->FindDescendant("TextLoading")) own->SetActive(!on);
  if (Node* line = panel->FindDescendant("TextConnecting")) line->SetActive(on);
  panel->SetActive(on);
}

// Held for as long as a screen waits. It keeps to the App (and the panel's
// alive token): a routine's end can come with its screen's.
class CloudWait {
 public:
  CloudWait(engine::App& app, Node* panel) : app_(app) {
    CloudWaitState& st = app_.Shared<CloudWaitState>();
    // The count goes up before either reason to return is looked at, because the destructor lowers
    // it in every case. Moving the increment behind the null check would let a screen without a
    // panel drive the count below zero.
    if (st.waiting++ > 0 || !panel) return;
    st.panel = panel;
    // Taken together with the pointer, so that the two always speak of the same node.
    st.alive = panel->AliveToken();
    ShowConnecting(panel, true);
  }
  ~CloudWait() {
    CloudWaitState& st = app_.Shared<CloudWaitState>();
    // The decrement stands first so that it runs whatever the other conditions say. With two
    // screens waiting, the first to finish takes 2 to 1 and returns here; the second takes 1 to 0
    // and goes on to hide the panel, if it still exists.
    if (--st.waiting > 0 || st.alive.expired() || !st.panel) return;
    ShowConnecting(st.panel, false);
    st.panel = nullptr;
  }
  // A copy would lower the count a second time on destruction without ever having raised it, and
  // the panel would go down while a screen still waits.
  CloudWait(const CloudWait&) = delete;
  CloudWait& operator=(const CloudWait&) = delete;

 private:
  engine::App& app_;
};

// Whether `last` (a creation, backup or restore) lies less than the interval
// before `now`. One that never happened holds nothing back, even while the
// network time is still unknown.
bool Within(const DateTime& now, const DateTime& last) {
  // Zero ticks stand for "never". Without this line an unknown `now`, also near zero, would lie
  // within the interval of an operation that never took place.
  if (last.ticks() == 0) return false;
  // The bound itself is free: with an interval of 60 seconds, say, an operation 59 seconds ago
  // still holds the next one back and one exactly 60 seconds ago does not. The cast makes the
  // multiplication 64-bit, as tick counts soon outgrow 32 bits.
  return now.TicksSince(last) < static_cast<int64_t>(CloudConnector::INTERVAL_TIME) * DateTime::kTicksPerSecond;
}

}  // namespace

// ---------------------------------------------------------------- shared

CloudConnector* CloudScreen::connector() const { return On<CloudConnector>(cloudConnector); }

// The references the cloud screens have in common. Each screen's Configure calls this first and
// then adds its own; the panel bound here is the one CloudWait puts up.
void CloudScreen::ConfigureCloud(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("cloudConnector", cloudConnector);
  f.Ref("loadingPanel", loadingPanel, false);
}

// Kept apart from ConfigureCloud because some screens, such as the backup confirmation and the
// list of older backups, work on an earlier sign-in and have no fields of their own.
void CloudScreen::ConfigureCredentials(engine::Fields& f) {
  f.Ref("inputFieldId", inputFieldId);
  f.Ref("inputFieldPw", inputFieldPw);
}

// A missing line is passed over in silence, so the routines can report an outcome without checking
// whether the text was found in the scene.
void CloudScreen::SetMessage(Node* line, const std::string& text) const {
  if (line) line->Text().text = text;
}

// The message is emptied before the panel goes, so that an old outcome does not greet the player
// at the next opening. Callers that pass no line leave the text as it is.
void CloudScreen::Close(Node* panel, Node* line) const {
  SetMessage(line, "");
  if (panel) panel->SetActive(false);
}

void CloudScreen::Lock(std::initializer_list<Node*> buttons) { SetInteractable(buttons, false); }

void CloudScreen::Unlock(std::initializer_list<Node*> buttons) { SetInteractable(buttons, true); }

// A missing field reads the same as an empty one, so the checks for empty input in the click
// handlers cover both.
std::string CloudScreen::InputText(const Node* field) {
  return field && field->input ? field->input->text : std::string();
}

void CloudScreen::ClearCredentials() const {
  ClearInput(inputFieldId);
  ClearInput(inputFieldPw);
}

// The fields are read at the moment of the call. Nothing here keeps the password, which is why the
// fields stay filled until an operation that needs them has succeeded.
void CloudScreen::SignIn(CloudConnector& c) const { c.SignIn(InputText(inputFieldId), InputText(inputFieldPw)); }

// One interval serves both directions: a backup just made holds back a restore as well, and a
// restore holds back a backup. Without a connector the answer is "no", so the callers test for the
// connector before they ask.
bool CloudScreen::IntervalHolds() const {
  CloudConnector* c = connector();
  if (!c) return false;
  // Read once, so that both times are measured against the same instant.
  const DateTime now = c->Now();
  return Within(now, c->backup_DT()) || Within(now, c->restore_DT());
}

// The argument order is English, Japanese, Chinese, and every message in these screens follows it.
// The language is looked up at each call, so a change shows in the next message set, while a text
// already on screen stays as it was.
std::string CloudScreen::Pick(const std::string& en, const std::string& jp, const std::string& cs) const {
  return SelectText(app().Shared<LangState>().language, en, jp, cs);
}

std::string CloudScreen::MesSlowedDown(double seconds) const {
  // Whole seconds, rounded up: a wait of 0.2 s is still one to sit out.
  const int64_t whole = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(seconds)));
  // Worked through: 12.3 seconds round up to 13 and give "13 seconds"; 0.2 gives "1 second"; 0
  // would round to 0 and is raised to 1, so the player is never told to wait 0 seconds. Only the
  // English text has a plural to choose.
  const std::string n = std::to_string(whole);
  return Pick("Too many tries. Please wait " + n + (whole == 1 ? " second" : " seconds") + " and try again.",
              "試行回数が多すぎます。" + n + "秒待ってから、もう一度お試しください。",
              "尝试次数过多。请等待" + n + "秒后再试。");
}

// Turns the end of a sign-in into a yes or no and, for a no, into a message on `line`. Ended is
// false for a null connector, so that case and a wait that ran out both end at the plain error
// before `lastError` is touched. A true result therefore also promises the caller that `c` is not
// null.
bool CloudScreen::SignedIn(CloudConnector* c, Node* line, const std::string& wrongCredentials) const {
  if (Ended(c, CloudConnector::RET_SUCCESS)) return true;
  if (!Ended(c, CloudConnector::RET_FAULT)) SetMessage(line, kError);
  else if (c->lastError == platform::CloudError::kSlowedDown) SetMessage(line, MesSlowedDown(c->retryAfterSeconds));
  else SetMessage(line, wrongCredentials);
  return false;
}

// The waiting routine: look at the result word every 0.5 s until it is set
// or `limit` looks have passed, with the spinner up meanwhile. (A macro: a
// routine cannot await another.)
#define ORB_WAIT_FOR_RET(conn, limit)                                                   \
  {                                                                                     \
    CloudWait wait_(app(), loadingPanel);                                               \
    for (int waits_ = 1;; ++waits_) {                                                   \
      co_await engine::WaitForSeconds{CloudScreen::kPollSeconds};                       \
      if (!(conn) || !(conn)->ret().empty() || waits_ >= (limit)) break;                \
    }                                                                                   \
  }

// ---------------------------------------------------------------- opening buttons

void ButtonBackup::Configure(engine::Fields& f) { f.Ref("canvasBackup", canvasBackup); }

void ButtonBackup::OnClick() {
  if (const platform::Log* log = Services(app()).log) log->Info("Backup Button click!");
  // Only opens the panel. The connector and the interval are not looked at until OK is pressed
  // there.
  if (canvasBackup) canvasBackup->SetActive(true);
}

void ButtonRestore::Configure(engine::Fields& f) { f.Ref("canvasRestore", canvasRestore); }

void ButtonRestore::OnClick() {
  if (const platform::Log* log = Services(app()).log) log->Info("Restore Button click!");
  if (canvasRestore) canvasRestore->SetActive(true);
}

// ---------------------------------------------------------------- CanvasCreateId

void CanvasCreateId::Configure(engine::Fields& f) {
  ConfigureCloud(f);
  ConfigureCredentials(f);
  f.Ref("canvasBackup", canvasBackup);
  f.Ref("canvasCreateId", canvasCreateId);
  f.Ref("textMessage", textMessage);
  // Found by path below the panel rather than bound one by one, so renaming or moving these nodes
  // in the scene means changing the paths here.
  f.ChildOf(canvasCreateId, "ImageMsgBox/ButtonOk", buttonOk);
  f.ChildOf(canvasCreateId, "ImageMsgBox/ButtonCancel", buttonCancel);
  f.ChildOf(canvasBackup, "ImageMsgBox/TextMessage", backupMessage);
  f.Ref("backupFieldId", backupFieldId, false);
}

std::string CanvasCreateId::MesEnterId() const {
  return Pick("Please enter your ID (email address).", "ID（メールアドレス）を入力してください。",
              "请输入您的ID（电子邮件地址）。");
}
std::string CanvasCreateId::MesPw6_20() const {
  return Pick("Please enter a password of 6 to 20 characters.", "パスワードは6～20文字で入力してください。",
              "请输入6到20个字符的密码。");
}
std::string CanvasCreateId::MesPwAlphaNum() const {
  return Pick("Please enter the password using only alphanumeric characters.",
              "パスワードは英数字のみで入力してください。", "请仅使用字母数字字符输入密码。");
}
std::string CanvasCreateId::MesCannotContin() const {
  return Pick(" cannot continue to create. Please create it after a while.",
              "ユーザは続けて作成できません。しばらく経ってから作成してください。",
              "无法继续创建。请过一会儿再创建它。");
}
std::string CanvasCreateId::MesSuccessCreateId() const {
  return Pick(" You have successfully created a new user ID.\r\nPlease back up your data.",
              "ユーザIDの新規作成に成功しました。\r\nデータのバックアップを行ってください。",
              "您已经成功创建了新的用户ID。\r\n请备份数据。");
}
std::string CanvasCreateId::MesFailedCreateId() const {
  return Pick(" Failed to create new user ID.", "ユーザIDの新規作成に失敗しました。", "无法创建新的用户ID。");
}

// Counts a password's characters as UTF-16 does, by looking only at the first byte of each UTF-8
// sequence. A three-byte kana adds 1, while a four-byte emoji starting with 0xF0 adds 2. The input
// is taken to be valid UTF-8; nothing is checked or decoded.
size_t CanvasCreateId::Utf16Length(const std::string& utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    // Four-byte sequences are the characters beyond the first plane: two units.
    units += (c & 0xF8) == 0xF0 ? 2 : 1;
  }
  return units;
}

// An explicit test of the three ASCII ranges, which does not depend on the locale as isalnum does.
// Bytes of multi-byte characters fall outside all three and are refused. An empty string passes,
// so the length has to be checked separately.
bool CanvasCreateId::AsciiAlphaNum(const std::string& s) {
  for (char ch : s) {
    const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
    if (!ok) return false;
  }
  return true;
}

// The checks go from what the player can correct at once to what needs the connector, and the
// first that fails is the only one reported. Nothing is locked or sent until all have passed, so
// the early returns have nothing to undo.
void CanvasCreateId::onClickOk() {
  SetMessage(textMessage, "");
  const std::string id = InputText(inputFieldId);
  const std::string pw = InputText(inputFieldPw);
  if (id.empty()) return SetMessage(textMessage, MesEnterId());
  // Length comes before the alphabet check, so it must cope with any text. Two kana are 6 bytes in
  // UTF-8 but 2 units here, and so get the message about length; six kana pass this test and get
  // the one about alphanumeric characters.
  const size_t len = Utf16Length(pw);
  // Both ends are allowed: 6 and 20 pass, 5 and 21 do not.
  if (len < 6 || len > 20) return SetMessage(textMessage, MesPw6_20());
  if (!AsciiAlphaNum(pw)) return SetMessage(textMessage, MesPwAlphaNum());
  CloudConnector* c = connector();
  if (!c) return SetMessage(textMessage, MesFailedCreateId());
  if (Within(c->Now(), c->createUser_DT())) return SetMessage(textMessage, MesCannotContin());
  // Locked until DelayCreateUser ends, which unlocks them on success and failure alike; a second
  // press meanwhile would start another creation on the same connector.
  Lock({buttonOk, buttonCancel});
  c->cloudCreateUser(id, pw);
  StartCoroutine(DelayCreateUser());
}

void CanvasCreateId::onClickCancel() { Close(canvasCreateId, textMessage); }

// Any end but success, a wait that ran out included, gives the same message, and the form stays
// open with its input so the player can try again.
engine::Routine CanvasCreateId::DelayCreateUser() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  if (Ended(c, CloudConnector::RET_SUCCESS)) {
    // Set on success only, so a failed creation does not start the interval that onClickOk checks.
    // The time is the connector's, the same clock the check compares with.
    c->createUser_DT() = c->Now();
    SetMessage(backupMessage, MesSuccessCreateId());
    // The backup screen is where the new account is used next: its address
    // comes along; its password is typed there again, never shown.
    if (backupFieldId && backupFieldId->input) engine::App::SetInputText(*backupFieldId, InputText(inputFieldId));
    // Has to follow the copying of the address, which is read from one of the fields emptied here.
    ClearCredentials();
    Close(canvasCreateId);
  } else {
    SetMessage(textMessage, MesFailedCreateId());
  }
  Unlock({buttonOk, buttonCancel});
}

// ---------------------------------------------------------------- CanvasResetPW

void CanvasResetPW::Configure(engine::Fields& f) {
  ConfigureCloud(f);
  f.Ref("canvasBackup", canvasBackup);
  f.Ref("canvasResetPW", canvasResetPW);
  // Bound by itself and not through ConfigureCredentials, since a reset works from the address
  // alone. ClearCredentials passes over a field that is null.
  f.Ref("inputFieldId", inputFieldId);
  f.ChildOf(canvasResetPW, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasBackup, "ImageMsgBox/TextMessage", backupMessage);
}

std::string CanvasResetPW::MesSentEmail() const {
  return Pick(" I sent a password reset email.", "パスワードリセットメールを送付しました。",
              "我发送了密码重置电子邮件。");
}
std::string CanvasResetPW::MesDiffId() const {
  return Pick(" ID (email address) is different.", "ID（メールアドレス）が違います。", "ID（电子邮件地址）不同。");
}

// No interval and no network time are asked for here, unlike a backup or restore, as a reset
// neither stamps a record nor counts toward the interval.
void CanvasResetPW::onClickReset() {
  SetMessage(backupMessage, "");
  CloudConnector* c = connector();
  if (!c) return SetMessage(textMessage, MesDiffId());
  c->ResetPW(InputText(inputFieldId));
  StartCoroutine(DelayResetPW());
}

void CanvasResetPW::onClickCancel() { Close(canvasResetPW, backupMessage); }

// On success the panel closes, so the news goes to the backup screen behind it; otherwise the
// panel stays and its own line carries the message.
engine::Routine CanvasResetPW::DelayResetPW() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  if (Ended(c, CloudConnector::RET_SUCCESS)) {
    SetMessage(backupMessage, MesSentEmail());
    ClearCredentials();
    Close(canvasResetPW);
  } else {
    SetMessage(textMessage, MesDiffId());
  }
}

// ---------------------------------------------------------------- CanvasBackup

void CanvasBackup::Configure(engine::Fields& f) {
  ConfigureCloud(f);
  ConfigureCredentials(f);
  f.Ref("canvasBackup", canvasBackup);
  f.Ref("canvasBackupConfirm", canvasBackupConfirm);
  f.Ref("canvasCreateId", canvasCreateId);
  f.Ref("canvasResetPW", canvasResetPW);
  f.Ref("canvasBackupConflict", canvasBackupConflict);
  f.Ref("canvasDeleteAccount", canvasDeleteAccount);
  f.ChildOf(canvasBackup, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasBackup, "ImageMsgBox/ButtonOk", buttonOk);
  f.ChildOf(canvasBackup, "ImageMsgBox/ButtonCancel", buttonCancel);
  f.ChildOf(canvasBackup, "PanelTransfer", panelTransfer);
}

// The transfer panel shows only when the setting "cloud_test_email" holds some text. With no
// settings service at all it is hidden as well.
void CanvasBackup::Start() {
  const platform::Settings* s = Services(app()).settings;
  const bool testAccount = s && !s->Text("cloud_test_email").empty();
  if (panelTransfer) panelTransfer->SetActive(testAccount);
}

std::string CanvasBackup::MesCannotContin() const {
  return Pick("Backup / restore cannot be executed continuously. Please execute after a while.",
              "バックアップ・復元は続けて実行できません。しばらく経ってから実行してください。",
              "备份/还原无法连续执行。请过一会儿再执行。");
}
std::string CanvasBackup::MesIncorrectIDPw() const {
  return Pick("The ID or password is incorrect.", "IDまたはパスワードが違います。", "用户名或密码错误。");
}
std::string CanvasBackup::MesBackupSuccess() const {
  return Pick("The backup is complete. Execute the restoration on the transfer destination terminal.",
              "バックアップが完了しました。\r\n引継ぎ先の端末で復元を実行してください。",
              "备份完成。在传输目标终端上执行还原。");
}
std::string CanvasBackup::MesBackupFailed() const {
  return Pick("Backup failed.", "バックアップに失敗しました。", "备份失败。");
}

// First stage of a backup: press, sign-in, write. The interval is checked before the sign-in, so a
// press that comes too early costs no call to the cloud.
void CanvasBackup::onClickOk() {
  SetMessage(textMessage, "");
  CloudConnector* c = connector();
  // Without network time the backup could not be stamped, nor the interval kept.
  if (!c || !c->HasNetworkTime()) return SetMessage(textMessage, kError);
  if (IntervalHolds()) return SetMessage(textMessage, MesCannotContin());
  Lock({buttonOk, buttonCancel});
  SignIn(*c);
  StartCoroutine(DelayLogin());
}

void CanvasBackup::onClickCancel() { Close(canvasBackup, textMessage); }

void CanvasBackup::onClickCreateId() {
  if (canvasCreateId) canvasCreateId->SetActive(true);
}

void CanvasBackup::onClickResetPW() {
  if (canvasResetPW) canvasResetPW->SetActive(true);
}

void CanvasBackup::onClickDeleteAccount() {
  // Clears the line because the outcome of a deletion is written to this same text later.
  SetMessage(textMessage, "");
  if (canvasDeleteAccount) canvasDeleteAccount->SetActive(true);
}

// Second stage. After a failed sign-in nothing is written, and the credentials stay in their
// fields to be corrected. After a good one the write begins and its wait goes to a routine of its
// own.
engine::Routine CanvasBackup::DelayLogin() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  Unlock({buttonOk, buttonCancel});
  if (!SignedIn(c, textMessage, MesIncorrectIDPw())) co_return;
  // Over what this device last read or wrote: the question comes only when the cloud holds another game.
  c->cloudWrite();
  StartCoroutine(DelayWrite());
}

// Last stage, with three ends: written, refused because the cloud holds another game, or failed. A
// conflict can only be put to the player when the conflict screen was found; otherwise it is told
// as a plain failure.
engine::Routine CanvasBackup::DelayWrite() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  CanvasBackupConflict* question = On<CanvasBackupConflict>(canvasBackupConflict);
  if (Ended(c, CloudConnector::RET_SUCCESS)) {
    // Starts the interval for backups and restores alike (see IntervalHolds). A failed or refused
    // write does not come here, so it can be repeated at once.
    c->backup_DT() = c->Now();
    SetMessage(textMessage, MesBackupSuccess());
    // Only success empties the fields. After a conflict they are left for CanvasBackupConflict,
    // which clears them once the replacement has gone through.
    ClearCredentials();
  } else if (Ended(c, CloudConnector::RET_FAULT) && c->conflict && question) {
    question->Ask();
  } else {
    SetMessage(textMessage, MesBackupFailed());
  }
  Unlock({buttonOk, buttonCancel});
}

// ---------------------------------------------------------------- CanvasBackupConfirm

void CanvasBackupConfirm::Configure(engine::Fields& f) {
  ConfigureCloud(f);
  f.Ref("canvasBackup", canvasBackup);
  f.Ref("canvasBackupConfirm", canvasBackupConfirm);
  f.ChildOf(canvasBackupConfirm, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasBackup, "ImageMsgBox/TextMessage", backupMessage);
}

// Writes without signing in first, so it relies on a sign-in the connector already has.
void CanvasBackupConfirm::onClickYes() {
  SetMessage(textMessage, "");
  CloudConnector* c = connector();
  if (!c) return;
  c->cloudWrite();
  StartCoroutine(DelayWrite());
}

void CanvasBackupConfirm::onClickNo() { Close(canvasBackupConfirm, textMessage); }

engine::Routine CanvasBackupConfirm::DelayWrite() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  const CanvasBackup* backup = On<CanvasBackup>(canvasBackup);
  // This screen has no reference of its own to the conflict screen and borrows the one
  // CanvasBackup was given. Without that behaviour a conflict cannot be asked about, nor are there
  // any messages to show.
  CanvasBackupConflict* question = backup ? On<CanvasBackupConflict>(backup->canvasBackupConflict) : nullptr;
  if (Ended(c, CloudConnector::RET_SUCCESS)) {
    if (backup) SetMessage(backupMessage, backup->MesBackupSuccess());
    Close(canvasBackupConfirm);
  } else if (Ended(c, CloudConnector::RET_FAULT) && c->conflict && question) {
    // Closed before the question opens, so that the two panels do not stand over each other.
    Close(canvasBackupConfirm);
    question->Ask();
  } else if (backup) {
    SetMessage(textMessage, backup->MesBackupFailed());
  }
}

// ---------------------------------------------------------------- CanvasRestore

void CanvasRestore::Configure(engine::Fields& f) {
  ConfigureCloud(f);
  ConfigureCredentials(f);
  f.Ref("canvasRestore", canvasRestore);
  f.Ref("canvasRestoreConfirm", canvasRestoreConfirm);
  f.Ref("canvasRestoreList", canvasRestoreList);
  f.ChildOf(canvasRestore, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasRestore, "ImageMsgBox/ButtonOk", buttonOk);
  f.ChildOf(canvasRestore, "ImageMsgBox/ButtonCancel", buttonCancel);
  f.ChildOf(canvasRestore, "ImageMsgBox/ButtonOlder", buttonOlder);
  f.ChildOf(canvasRestoreConfirm, "ImageMsgBox/TextMessage", confirmMessage);
}

std::string CanvasRestore::MesCannotContin() const {
  return Pick(" Backup / restore cannot be executed continuously. Please execute after a while.",
              "バックアップ・復元は続けて実行できません。しばらく経ってから実行してください。",
              "备份/还原无法连续执行。请过一会儿再执行。");
}
std::string CanvasRestore::MesBackupConfirm_1() const {
  return Pick(" Current backup data", "●現在のバックアップデータ", "●当前备份数据");
}
std::string CanvasRestore::MesBackupConfirm_2() const {
  return Pick(" Backed up date:", "バックアップした日：", "备份日期：");
}
std::string CanvasRestore::MesBackupConfirm_3() const {
  return Pick(" Highest level character:", "最高レベルキャラ：", "最高等级角色：");
}
std::string CanvasRestore::MesBackupConfirm_4() const {
  return Pick(" Remaining number of restores:", "このデータからの残り復元回数：", "剩余的还原次数：");
}
std::string CanvasRestore::MesBackupConfirm_5() const {
  return Pick(" Restore the current backup data to this device. Is it OK?",
              "現在のバックアップデータをこの端末に復元します。よろしいですか？", "将当前备份数据还原到该设备。可以吗");
}
std::string CanvasRestore::MesBackupConfirm_6() const {
  return Pick("* The remaining number of restores will be reset when a new backup is taken.",
              "※残り復元回数は新規バックアップを取るとリセットされます", "*进行新备份时，剩余的还原数量将被重置。");
}
std::string CanvasRestore::MesExceedNum() const {
  return Pick("You have exceeded the number of times you can restore from the current backup data.\r\nCreate new "
              "backup data.",
              "現在のバックアップデータから復元できる回数を越えました。\r\n新しいバックアップデータを作成してください。",
              "您已超过从当前备份数据还原的次数。\r\n创建新的备份数据。");
}
std::string CanvasRestore::MesFaildRestore() const {
  return Pick("Failed to read backup data.", "バックアップデータの読み込みに失敗しました。", "无法读取备份数据。");
}
std::string CanvasRestore::MesDiffIdPw() const {
  return Pick("The ID or password is incorrect.", "IDまたはパスワードが違います。", "用户名或密码错误。");
}
std::string CanvasRestore::MesOlderConfirm_1() const {
  return Pick(" Older backup data", "●過去のバックアップデータ", "●过去的备份数据");
}
std::string CanvasRestore::MesOlderConfirm_5() const {
  return Pick(" Restore this older backup data to this device. Is it OK?",
              "この過去のバックアップデータをこの端末に復元します。よろしいですか？",
              "将该过去的备份数据还原到本设备。可以吗？");
}
std::string CanvasRestore::MesOlderConfirm_6() const {
  return Pick("* Restoring it lowers only its own remaining restores; nothing else in the cloud changes.",
              "※復元しても、クラウドで変わるのはこのデータの残り復元回数だけです",
              "*还原只会减少该数据自身的剩余还原次数，云端的其他内容不变。");
}

// Builds the whole text of the confirmation from the summary the connector last read, so it must
// be called only after a successful summary or read. The older and the current backup share the
// lines for date, character and count and differ in title, question and note.
std::string CanvasRestore::ConfirmationText() const {
  const CloudConnector* c = connector();
  if (!c) return "";
  // A stamp shorter than a date (a record some other tool wrote) shows hyphens where digits are missing.
  std::string stamp = c->backupTimeStamp;
  // A stamp of "2024" is padded to "2024----" and shows as 2024/--/--; an empty one gives
  // ----/--/--. The padding is needed for more than looks: substr throws when its start lies
  // beyond the end, as position 6 would in "2024". Digits after the eighth are not shown.
  if (stamp.size() < 8) stamp.append(8 - stamp.size(), '-');
  const std::string date = stamp.substr(0, 4) + "/" + stamp.substr(4, 2) + "/" + stamp.substr(6, 2);
  const char* nl = "\r\n";
  const bool older = c->summaryOlder;
  return (older ? MesOlderConfirm_1() : MesBackupConfirm_1()) + nl + MesBackupConfirm_2() + date + nl +
         MesBackupConfirm_3() + c->hi_chara + " Lv." + std::to_string(c->hi_level) + nl + MesBackupConfirm_4() +
         std::to_string(c->backupCount) + nl + nl + (older ? MesOlderConfirm_5() : MesBackupConfirm_5()) + nl + nl +
         (older ? MesOlderConfirm_6() : MesBackupConfirm_6()) + nl;
}

// The common end of both restore paths: DelaySignIn comes here for the current backup,
// CanvasRestoreList for an older one. Each passes its own message line, so a refusal appears on
// the panel the player is looking at.
void CanvasRestore::AskToRestore(Node* line) {
  const CloudConnector* c = connector();
  if (!c) return;
  // A backup with no restores left is stopped here, before the confirmation opens. `summaryOlder`
  // picks the wording: only for the current backup does the message ask for a new one to be made.
  if (c->backupCount <= 0) {
    const CanvasRestoreList* list = On<CanvasRestoreList>(canvasRestoreList);
    return SetMessage(line, c->summaryOlder && list ? list->MesNoRestoresLeft() : MesExceedNum());
  }
  SetMessage(confirmMessage, ConfirmationText());
  if (canvasRestoreConfirm) canvasRestoreConfirm->SetActive(true);
}

// The conditions both buttons share. A true result also means that the connector exists, which
// StartSignIn relies on.
bool CanvasRestore::MayStart() {
  SetMessage(textMessage, "");
  CloudConnector* c = connector();
  if (!c || !c->HasNetworkTime()) {
    SetMessage(textMessage, kError);
    return false;
  }
  if (IntervalHolds()) {
    SetMessage(textMessage, MesCannotContin());
    return false;
  }
  return true;
}

void CanvasRestore::onClickOk() { StartSignIn(false); }

void CanvasRestore::onClickOlder() { StartSignIn(true); }

// `older` decides only what follows the sign-in, the list of older backups or the summary of the
// current one, and is handed on to the routine for that.
void CanvasRestore::StartSignIn(bool older) {
  if (!MayStart()) return;
  Lock({buttonOk, buttonCancel});
  // DelaySignIn unlocks this button under the same flag, so the two conditions have to stay alike.
  if (older) Lock({buttonOlder});
  // Dereferenced without a check because MayStart has just returned true only with a connector
  // there.
  SignIn(*connector());
  StartCoroutine(DelaySignIn(older));
}

void CanvasRestore::onClickCancel() { Close(canvasRestore, textMessage); }

// Waits twice in one routine, first for the sign-in and then for the summary or the list, each
// time against the connector's single result word. The credentials are left in their fields here;
// the confirmation clears them once a restore has succeeded.
engine::Routine CanvasRestore::DelaySignIn(bool older) {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  Unlock({buttonOk, buttonCancel});
  if (older) Unlock({buttonOlder});
  if (!SignedIn(c, textMessage, MesDiffIdPw())) co_return;
  // The list holds several backups, so nothing can be confirmed yet: Show displays it, and a
  // chosen row leads back to AskToRestore. The current backup goes there directly.
  if (older) c->cloudListBackups();
  else c->cloudBackupComfirm();
  ORB_WAIT_FOR_RET(c, kSummaryWaits)
  if (!Ended(c, CloudConnector::RET_SUCCESS)) {
    SetMessage(textMessage, MesFaildRestore());
    co_return;
  }
  if (!older) AskToRestore(textMessage);
  else if (CanvasRestoreList* list = On<CanvasRestoreList>(canvasRestoreList)) list->Show();
}

// ---------------------------------------------------------------- CanvasRestoreConfirm

void CanvasRestoreConfirm::Configure(engine::Fields& f) {
  ConfigureCloud(f);
  ConfigureCredentials(f);
  f.Ref("canvasGame", canvasGame);
  f.Ref("canvasRestore", canvasRestore);
  f.Ref("canvasRestoreConfirm", canvasRestoreConfirm);
  f.Ref("canvasRestoreList", canvasRestoreList, false);
  f.Ref("canvasChara", canvasChara);
  f.Ref("imageBonz", imageBonz);
  f.Ref("buttonLv100", buttonLv100, false);
  f.ChildOf(canvasRestoreConfirm, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasRestoreConfirm, "ImageMsgBox/ButtonYes", buttonYes);
  f.ChildOf(canvasRestoreConfirm, "ImageMsgBox/ButtonNo", buttonNo);
  f.ChildOf(canvasRestore, "ImageMsgBox/TextMessage", restoreMessage);
}

std::string CanvasRestoreConfirm::MesSuccess() const { return Pick("Restore completed.", "復元が完了しました。", "恢复完成。"); }
std::string CanvasRestoreConfirm::MesFailed() const { return Pick("Restore failed.", "復元に失敗しました。", "恢复失败。"); }
std::string CanvasRestoreConfirm::MesChanged() const {
  return Pick("The backup data changed after it was read, so nothing was restored. Please read it again.",
              "読み込んだ後にバックアップデータが変わったため、復元しませんでした。もう一度読み込んでください。",
              "备份数据在读取后发生了变化，因此未进行还原。请重新读取。");
}

// Starts the restore of whichever backup the connector last summarised. The buttons stay locked
// until DelayRead has the outcome, so one confirmation cannot start two restores.
void CanvasRestoreConfirm::onClickYes() {
  CloudConnector* c = connector();
  if (!c) return;
  Lock({buttonYes, buttonNo});
  // What the restore resets around the record goes into the same commit.
  ModelChange alongside;
  // The main character goes back to the default, and RefreshPlayScreen later shows the matching
  // picture.
  alongside.SetString(keys::ToggleMainCharaKeys::KEY_MAIN_CHARA, CmnChara::DEFAULT_CHARA);
  // The stored orb counts go to 0 here, and RefreshPlayScreen does the same to the counts in
  // memory and to the orbs on screen. All three have to agree, or the play screen would show orbs
  // the saved game does not have.
  for (const char* key : keys::GameManagerKeys::KEYS_ORB) alongside.SetInt(key, 0);
  // The ticket names this one read, so that DelayRead can give up exactly this one if no answer
  // comes in time.
  const uint64_t ticket = c->cloudRestore(alongside);
  StartCoroutine(DelayRead(ticket));
}

void CanvasRestoreConfirm::onClickNo() { Close(canvasRestoreConfirm, textMessage); }

// Shows the outcome and closes the confirmation in either case. When the wait runs out the read
// may still be under way, and so it is abandoned before the failure is told. The credentials are
// cleared on success only.
engine::Routine CanvasRestoreConfirm::DelayRead(uint64_t ticket) {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  Unlock({buttonYes, buttonNo});
  if (Ended(c, CloudConnector::RET_SUCCESS)) {
    // The count was lowered before the game was restored.
    c->restore_DT() = c->Now();
    RefreshPlayScreen();
    SetMessage(restoreMessage, MesSuccess());
    ClearCredentials();
  } else {
    // A late answer must not restore behind a screen that said it failed.
    if (c) c->AbandonRead(ticket);
    // "Changed" is reported only for a definite fault the connector calls a refusal; a wait that
    // ran out counts as a plain failure. With no connector Ended is false, and the second call is
    // not reached.
    const bool refused = Ended(c, CloudConnector::RET_FAULT) && c->RestoreRefused();
    SetMessage(restoreMessage, refused ? MesChanged() : MesFailed());
  }
  // The outcome is told on the restore screen; an older backup's list, read before, is closed with the panel.
  Close(canvasRestoreList);
  Close(canvasRestoreConfirm);
}

// Brings the running game into line with the values just stored, since the play screen was built
// from the old ones. It runs only after a successful restore; without a play controller there is
// nothing to refresh.
void CanvasRestoreConfirm::RefreshPlayScreen() {
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) return;
  GameModel& model = ctl->model();
  // Tells the model that the values it derives from facilities and the like are out of date,
  // before anything below reads from it.
  model.CapacitiesChanged();
  model.RespawnTimesChanged();
  model.tiers().currentOrb.fill(0);
  // Every orb on the play screen goes; the timers bring new ones.
  if (canvasGame) {
    // Destroy, and not DestroyImmediate as in CanvasRestoreList::Show: the nodes go at the end of
    // the frame, so the list of children does not change under the loop. Children already on their
    // way out are skipped.
    for (const auto& child : canvasGame->children())
      if (child->Get<OrbManager>() && !child->destroyed()) scene().Destroy(child.get());
  }
  // The character list, once built, shows the restored levels in place.
  if (ScrollControllerChara* list = ScrollControllerChara::Of(canvasChara); list && list->built()) list->RefreshAll();
  // Has to stay the picture of the character onClickYes stores as DEFAULT_CHARA; changing one
  // means changing the other.
  if (imageBonz) imageBonz->Image().path = kDefaultCharaPicture;
  ctl->ShowFacilityPictures();
  // Decided afresh from the restored levels, as the game replaced may have had a character at the
  // level this button needs when the restored one has not, or the other way round.
  if (buttonLv100 && buttonLv100->button) buttonLv100->button->interactable = CmnLv100::IsLv100overChara(model.view());
  ctl->RefreshScoreText();
}

// ---------------------------------------------------------------- CanvasBackupConflict

void CanvasBackupConflict::Configure(engine::Fields& f) {
  ConfigureCloud(f);
  ConfigureCredentials(f);
  f.Ref("canvasBackup", canvasBackup);
  f.Ref("canvasBackupConflict", canvasBackupConflict);
  f.Ref("canvasReplaceConfirm", canvasReplaceConfirm);
  f.ChildOf(canvasBackupConflict, "ImageMsgBox/ColumnDevice", columnDevice);
  f.ChildOf(canvasBackupConflict, "ImageMsgBox/ColumnCloud", columnCloud);
  f.ChildOf(canvasBackupConflict, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasBackupConflict, "ImageMsgBox/ButtonKeepCloud", buttonKeep);
  f.ChildOf(canvasBackupConflict, "ImageMsgBox/ButtonReplace", buttonReplace);
  f.ChildOf(canvasReplaceConfirm, "ImageMsgBox/TextQuestion", replaceQuestion);
  f.ChildOf(canvasReplaceConfirm, "ImageMsgBox/TextMessage", replaceMessage);
  f.ChildOf(canvasReplaceConfirm, "ImageMsgBox/ButtonYes", buttonYes);
  f.ChildOf(canvasReplaceConfirm, "ImageMsgBox/ButtonNo", buttonNo);
  f.ChildOf(canvasBackup, "ImageMsgBox/TextMessage", backupMessage);
}

std::string CanvasBackupConflict::MesKeptCloud() const {
  return Pick("Nothing was backed up; the cloud keeps its game. To play that game on this device, restore it "
              "with Restore.",
              "バックアップは行わず、クラウドのデータはそのままです。\r\nこの端末で遊ぶには「復元」を行ってください。",
              "未进行备份，云端数据保持不变。\r\n若要在本设备上继续该数据，请通过“恢复”进行还原。");
}
std::string CanvasBackupConflict::MesReplaceQuestion() const {
  return Pick("Replace the cloud's game with the game on this device?", "クラウドのデータを、この端末のデータで上書きしますか？",
              "要用本设备的数据覆盖云端数据吗？");
}
std::string CanvasBackupConflict::MesChangedAgain() const {
  return Pick("The cloud's data changed again meanwhile. Please choose again.",
              "その間にクラウドのデータがまた変わりました。もう一度選んでください。", "在此期间云端数据再次发生了变化。请重新选择。");
}

// One routine fills both columns, so the device's game and the cloud's are shown in the same form
// and can be compared line by line. A summary without a character shows "-", one without a time
// shows ----/--/--.
void CanvasBackupConflict::Fill(Node* column, const CloudGameSummary& g) const {
  if (!column) return;
  SetMessage(column->FindDescendant("TextScore"), "P：" + FormatN0(g.score));
  SetMessage(column->FindDescendant("TextChara"), g.chara.empty() ? "-" : g.chara + " Lv." + std::to_string(g.level));
  SetMessage(column->FindDescendant("TextTime"), g.time.empty() ? "----/--/--" : g.time);
}

// Opens the question from a clean state: fresh summaries, no message, buttons free, the second
// confirmation closed. It can therefore be called again while the panel is already open, as
// DelayReplace does after another conflict.
void CanvasBackupConflict::Ask() {
  const CloudConnector* c = connector();
  if (!c) return;
  Fill(columnDevice, c->conflictDevice);
  Fill(columnCloud, c->conflictCloud);
  SetMessage(textMessage, "");
  Unlock({buttonKeep, buttonReplace});
  Close(canvasReplaceConfirm);
  if (canvasBackupConflict) canvasBackupConflict->SetActive(true);
}

void CanvasBackupConflict::onClickKeepCloud() {
  // Nothing is written: the cloud's game stays the one to restore.
  Close(canvasReplaceConfirm);
  Close(canvasBackupConflict);
  SetMessage(backupMessage, MesKeptCloud());
}

// Replacing takes a second confirmation, which names the game that would give way. With a
// character the text reads like "P：(score)  (name) Lv.42"; without one it is the score alone.
void CanvasBackupConflict::onClickReplace() {
  const CloudConnector* c = connector();
  if (!c) return;
  // The summary Ask showed in the cloud column, so the second question speaks of the same game the
  // player has just compared.
  const CloudGameSummary& cloud = c->conflictCloud;
  const std::string what = "P：" + FormatN0(cloud.score) +
                           (cloud.chara.empty() ? "" : "  " + cloud.chara + " Lv." + std::to_string(cloud.level));
  SetMessage(replaceQuestion, MesReplaceQuestion());
  SetMessage(replaceMessage,
             Pick("The cloud's game (" + what + ") will no longer be the one to restore. It stays among the older "
                  "backups, of which the cloud keeps the last ten.",
                  "クラウドのデータ（" + what + "）は、復元するデータではなくなります。\r\n過去のバックアップ（最新10件）には残ります。",
                  "云端数据（" + what + "）将不再是要还原的数据。\r\n它会保留在过去的备份中（保留最近10份）。"));
  Unlock({buttonYes, buttonNo});
  if (canvasReplaceConfirm) canvasReplaceConfirm->SetActive(true);
}

void CanvasBackupConflict::onClickReplaceYes() {
  CloudConnector* c = connector();
  if (!c) return;
  // Covers the buttons of both panels, since the first question stays open beneath the second.
  // DelayReplace unlocks the same four.
  Lock({buttonYes, buttonNo, buttonKeep, buttonReplace});
  c->cloudReplace();
  StartCoroutine(DelayReplace());
}

void CanvasBackupConflict::onClickReplaceNo() { Close(canvasReplaceConfirm); }

// Success and failure close both panels and are told on the backup screen. Another conflict is
// different: it returns early, keeps the question open and lets the player choose again on the new
// data.
engine::Routine CanvasBackupConflict::DelayReplace() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  Unlock({buttonYes, buttonNo, buttonKeep, buttonReplace});
  const CanvasBackup* backup = On<CanvasBackup>(canvasBackup);
  if (Ended(c, CloudConnector::RET_SUCCESS)) {
    // A replacement counts as a backup, so it starts the same interval as CanvasBackup::DelayWrite
    // does.
    c->backup_DT() = c->Now();
    if (backup) SetMessage(backupMessage, backup->MesBackupSuccess());
    ClearCredentials();
  } else if (Ended(c, CloudConnector::RET_FAULT) && c->conflict) {
    // A third device wrote in between: the question again, on what the cloud holds now.
    Ask();
    // Must come after Ask, which empties this line.
    SetMessage(textMessage, MesChangedAgain());
    co_return;
  } else if (backup) {
    SetMessage(backupMessage, backup->MesBackupFailed());
  }
  Close(canvasReplaceConfirm);
  Close(canvasBackupConflict);
}

// ---------------------------------------------------------------- CanvasDeleteAccount

void CanvasDeleteAccount::Configure(engine::Fields& f) {
  ConfigureCloud(f);
  ConfigureCredentials(f);
  f.Ref("canvasBackup", canvasBackup);
  f.Ref("canvasDeleteAccount", canvasDeleteAccount);
  f.Ref("canvasDeleteConfirm", canvasDeleteConfirm);
  f.ChildOf(canvasDeleteAccount, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasDeleteAccount, "ImageMsgBox/ButtonOk", buttonOk);
  f.ChildOf(canvasDeleteAccount, "ImageMsgBox/ButtonCancel", buttonCancel);
  f.ChildOf(canvasDeleteConfirm, "ImageMsgBox/TextQuestion", confirmQuestion);
  f.ChildOf(canvasDeleteConfirm, "ImageMsgBox/ButtonYes", buttonYes);
  f.ChildOf(canvasDeleteConfirm, "ImageMsgBox/ButtonNo", buttonNo);
  f.ChildOf(canvasBackup, "ImageMsgBox/TextMessage", backupMessage);
}

std::string CanvasDeleteAccount::MesEnterIdPw() const {
  return Pick("Please enter your ID (email address) and password.", "ID（メールアドレス）とパスワードを入力してください。",
              "请输入您的ID（电子邮件地址）和密码。");
}
std::string CanvasDeleteAccount::MesQuestion(const std::string& address) const {
  return Pick("Delete the account\n" + address + "\nand all its backups in the cloud? This cannot be undone.",
              "アカウント\n" + address + "\nと、クラウドのバックアップをすべて削除しますか？元に戻すことはできません。",
              "要删除账号\n" + address + "\n及其在云端的全部备份吗？此操作无法撤销。");
}
std::string CanvasDeleteAccount::MesDeleted(const std::string& address) const {
  return Pick("The account " + address + " and its backups were deleted. The game on this device is unchanged.",
              "アカウント " + address + " とバックアップを削除しました。\r\nこの端末のゲームは変わっていません。",
              "已删除账号 " + address + " 及其备份。\r\n本设备上的游戏未被更改。");
}
std::string CanvasDeleteAccount::MesNotDeleted() const {
  return Pick("The account could not be deleted. Nothing was deleted.", "アカウントを削除できませんでした。何も削除されていません。",
              "无法删除账号，未删除任何内容。");
}
std::string CanvasDeleteAccount::MesNoAnswer() const {
  return Pick("The cloud did not answer. Please try again after a while.",
              "クラウドから応答がありませんでした。しばらく経ってからもう一度お試しください。", "云端没有响应。请过一会儿再试。");
}

// Only checks that both fields hold something and puts the question; the cloud is not called
// before Yes. The address is kept in `asked_`, while the password is read from its field again at
// that moment.
void CanvasDeleteAccount::onClickOk() {
  SetMessage(textMessage, "");
  const std::string id = InputText(inputFieldId);
  if (id.empty() || InputText(inputFieldPw).empty()) return SetMessage(textMessage, MesEnterIdPw());
  // The question names the address exactly as the deletion will use it.
  asked_ = id;
  SetMessage(confirmQuestion, MesQuestion(asked_));
  Unlock({buttonYes, buttonNo});
  if (canvasDeleteConfirm) canvasDeleteConfirm->SetActive(true);
}

void CanvasDeleteAccount::onClickCancel() { Close(canvasDeleteAccount, textMessage); }

void CanvasDeleteAccount::onClickYes() {
  CloudConnector* c = connector();
  // An empty `asked_` means that no question was put through onClickOk, and then there is no
  // account to act on.
  if (!c || asked_.empty()) return;
  // Buttons of both panels, so that neither a second Yes nor another OK can come in while the
  // deletion runs.
  Lock({buttonYes, buttonNo, buttonOk, buttonCancel});
  c->cloudDeleteAccount(asked_, InputText(inputFieldPw));
  StartCoroutine(DelayDelete(asked_));
}

void CanvasDeleteAccount::onClickNo() { Close(canvasDeleteConfirm); }

// `address` is taken by value on purpose: a coroutine keeps its own copy of such a parameter
// across its waits. The message therefore names the account the request was sent for, whatever
// `asked_` holds by then.
engine::Routine CanvasDeleteAccount::DelayDelete(std::string address) {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  Unlock({buttonYes, buttonNo, buttonOk, buttonCancel});
  // Closed whatever the outcome. A success is then told on the backup screen, because this one
  // closes too; a failure is told on this screen, which stays open.
  Close(canvasDeleteConfirm);
  if (Ended(c, CloudConnector::RET_SUCCESS)) {
    SetMessage(backupMessage, MesDeleted(address));
    ClearCredentials();
    Close(canvasDeleteAccount);
    co_return;
  }
  // Needed only for the message about wrong credentials, which is CanvasBackup's. Without that
  // behaviour the case falls through to the general "could not be deleted".
  const CanvasBackup* backup = On<CanvasBackup>(canvasBackup);
  // Has to come first: without a fault word `lastError` says nothing about this deletion, and with
  // a null connector it could not be read at all.
  if (!Ended(c, CloudConnector::RET_FAULT)) SetMessage(textMessage, MesNoAnswer());
  else if (c->lastError == platform::CloudError::kWrongCredentials && backup)
    SetMessage(textMessage, backup->MesIncorrectIDPw());
  else if (c->lastError == platform::CloudError::kSlowedDown) SetMessage(textMessage, MesSlowedDown(c->retryAfterSeconds));
  else SetMessage(textMessage, MesNotDeleted());
}

// ---------------------------------------------------------------- CanvasRestoreList

void CanvasRestoreList::Configure(engine::Fields& f) {
  ConfigureCloud(f);
  f.Ref("canvasRestore", canvasRestore);
  f.Ref("canvasRestoreList", canvasRestoreList);
  f.ChildOf(canvasRestoreList, "ImageMsgBox/TextNote", textNote);
  f.ChildOf(canvasRestoreList, "ImageMsgBox/TextEmpty", textEmpty);
  f.ChildOf(canvasRestoreList, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasRestoreList, "ImageMsgBox/ScrollView/Content", content);
  f.Tmpl("rowTemplate", rowTemplate);
  f.Value("rowHeight", rowHeight);
  // These are the names Show looks up in each copy of the template, so a change to one has to be
  // made in both places.
  f.Needs(rowTemplate, "TextDate");
  f.Needs(rowTemplate, "TextScore");
  f.Needs(rowTemplate, "TextChara");
  f.Needs(rowTemplate, "TextCount");
  f.Needs(rowTemplate, "Button/Text");
}

std::string CanvasRestoreList::MesTitleNote() const {
  return Pick("The cloud keeps your last ten backups. Choose one to restore it on this device.",
              "クラウドには最新10件のバックアップが残っています。\r\n選んだデータをこの端末に復元できます。",
              "云端保存着最近10份备份。\r\n可以选择其中一份还原到本设备。");
}
std::string CanvasRestoreList::MesEmpty() const {
  return Pick("There are no backups in the cloud yet.", "クラウドにはまだバックアップがありません。", "云端还没有备份。");
}
std::string CanvasRestoreList::MesNoRestoresLeft() const {
  return Pick("No restores are left from this backup data.", "このバックアップデータから復元できる回数は残っていません。",
              "该备份数据已没有剩余的还原次数。");
}

// Turns one entry of the connector's list into the texts of its row. An index outside the list, or
// no connector, gives a row of empty texts.
CanvasRestoreList::Row CanvasRestoreList::RowOf(int i) const {
  Row row;
  const CloudConnector* c = connector();
  if (!c || i < 0 || i >= static_cast<int>(c->backups.size())) return row;
  const platform::RevisionSummary& s = c->backups[i];
  const CloudGameSummary g = c->Summarize(s);
  // The mark for the current backup comes from comparing revisions, not from the position in the
  // list, so it stays right in whatever order the backups arrive.
  row.time = (g.time.empty() ? "----/--/--" : g.time) +
             (s.revision == c->currentBackup ? Pick(" (current)", "（現在）", "（当前）") : "");
  row.score = "P：" + FormatN0(g.score);
  row.chara = g.chara.empty() ? "-" : g.chara + " Lv." + std::to_string(g.level);
  row.count = Pick("Restores left: ", "残り復元回数：", "剩余还原次数：") + std::to_string(s.backupCount);
  return row;
}

// Builds the list anew at every opening, from the backups the connector holds at that moment.
// DelaySignIn calls it once the listing has succeeded. Without a connector the list counts as
// empty and the text for no backups appears.
void CanvasRestoreList::Show() {
  const CloudConnector* c = connector();
  // At once, not at the end of the frame: the new rows take the same names.
  for (Node* r : rows_) scene().DestroyImmediate(r);
  rows_.clear();
  const int n = c ? static_cast<int>(c->backups.size()) : 0;
  for (int i = 0; i < n && content && rowTemplate; ++i) {
    Node* row = scene().Instantiate(*rowTemplate, content);
    if (!row) continue;
    // Anchor and pivot at the top centre make the offset below count downward from the top edge of
    // the content.
    row->anchor = {0.5f, 1};
    row->pivot = {0.5f, 1};
    // With a row height of 80, say, row 0 lies at 0, row 1 at -80 and row 2 at -160. The content's
    // height is set to match further down.
    row->position = {0, -rowHeight * static_cast<float>(i), 0};
    const Row texts = RowOf(i);
    SetMessage(row->FindDescendant("TextDate"), texts.time);
    SetMessage(row->FindDescendant("TextScore"), texts.score);
    SetMessage(row->FindDescendant("TextChara"), texts.chara);
    SetMessage(row->FindDescendant("TextCount"), texts.count);
    if (Node* b = row->FindDescendant("Button")) {
      SetMessage(b->FindDescendant("Text"), Pick("Restore", "復元", "恢复"));
      // The row keeps an index into the connector's list, not the revision, and Choose looks it up
      // again on the click. The rows must therefore be rebuilt whenever that list changes.
      if (auto* rb = b->Get<CloudBackupRow>()) {
        rb->list = this;
        rb->index = i;
      }
    }
    rows_.push_back(row);
  }
  if (content) {
    // The height takes in all rows: three of 80 make 240. The floor of 1 keeps an empty list from
    // giving the scroll area a height of zero.
    content->size.y = std::max(1.f, rowHeight * static_cast<float>(n));
    // Back to the top, since the old offset belonged to the previous rows and could lie beyond the
    // end of a shorter list.
    if (content->parent() && content->parent()->scroll) content->parent()->scroll->scrollY = 0;
  }
  SetMessage(textNote, MesTitleNote());
  SetMessage(textEmpty, MesEmpty());
  if (textEmpty) textEmpty->SetActive(n == 0);
  SetMessage(textMessage, "");
  // A new opening starts with no read pending; a flag left set would make Choose ignore every row.
  reading_ = false;
  if (canvasRestoreList) canvasRestoreList->SetActive(true);
}

// Starts the read of one older backup. `reading_` makes further presses do nothing until the read
// has ended, which takes the place of locking each row's button. The index is checked again
// because the list may have changed since the row was built.
void CanvasRestoreList::Choose(int i) {
  CloudConnector* c = connector();
  if (!c || reading_ || i < 0 || i >= static_cast<int>(c->backups.size())) return;
  SetMessage(textMessage, "");
  // Set before the read starts and cleared by DelayReadBackup as soon as its wait is over, also
  // when the wait ran out, so a failed read can be tried again.
  reading_ = true;
  c->cloudReadBackup(c->backups[i].revision);
  StartCoroutine(DelayReadBackup());
}

void CanvasRestoreList::onClickClose() { Close(canvasRestoreList, textMessage); }

// Hands a successful read to CanvasRestore::AskToRestore, which checks the restores left and opens
// the confirmation. The list stays open behind it, and its own line takes any message.
engine::Routine CanvasRestoreList::DelayReadBackup() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  reading_ = false;
  CanvasRestore* restore = On<CanvasRestore>(canvasRestore);
  if (!restore) co_return;
  if (!Ended(c, CloudConnector::RET_SUCCESS)) {
    SetMessage(textMessage, restore->MesFaildRestore());
    co_return;
  }
  restore->AskToRestore(textMessage);
}

void CloudBackupRow::OnClick() {
  // `list` is set by Show on the copies it makes; on a row it has not filled in, a click does
  // nothing.
  if (list) list->Choose(index);
}

// ---------------------------------------------------------------- ButtonTransfer

void ButtonTransfer::Configure(engine::Fields& f) {
  f.Ref("cloudConnector", cloudConnector);
  f.Ref("canvasBackupConfirm", canvasBackupConfirm, false);
}

CloudConnector* ButtonTransfer::connector() const { return On<CloudConnector>(cloudConnector); }

// This handler and the ones for writing and reading start the connector's operation and leave it
// at that: no button is locked, no routine waits and no outcome is shown here.
void ButtonTransfer::onClick() {
  if (const platform::Log* log = Services(app()).log) log->Info("Transfer Button click!");
  if (CloudConnector* c = connector()) c->cloudAuth();
}

void ButtonTransfer::onWriteClick() {
  if (const platform::Log* log = Services(app()).log) log->Info("Write Button click!");
  if (CloudConnector* c = connector()) c->cloudWrite();
}

void ButtonTransfer::onReadClick() {
  if (const platform::Log* log = Services(app()).log) log->Info("Read Button click!");
  if (CloudConnector* c = connector()) c->cloudRead();
}

void ButtonTransfer::onConfirmClick() {
  // Opens the confirmation panel only; the write follows from its Yes button.
  if (canvasBackupConfirm) canvasBackupConfirm->SetActive(true);
}

}  // namespace orb
