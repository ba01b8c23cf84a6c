/*
 * Runs the dialogs for creating an account, resetting a password, backing up and restoring, plus a
 * small test panel. A click handler checks what it can locally, starts an operation on the shared
 * CloudConnector and launches a coroutine that waits for the connector's result word and picks the
 * next step or message. Because the screens share that one word, it has to be empty again once an
 * operation starts, or the wait would end on the previous answer. Backup goes from sign-in to
 * write; restore goes from sign-in to summary to a confirmation panel, whose Yes button reads the
 * record and then resets the running play screen. Success times written back to the connector are
 * what later clicks are measured against.
 */
#include "backup/backup_screens.h"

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
#include "platform/log.h"
#include "platform/settings.h"

namespace orb {

using engine::Node;

namespace {

// Shown untranslated in every language, for failures that are neither wrong credentials nor a
// known refusal, such as no network time or no answer to a sign-in.
constexpr const char* kError = "Error!!";
// The default character's picture, shown after a restore.
constexpr const char* kDefaultCharaPicture = "Images/sd_velka";

// The std::string on the left makes this compare characters; two plain char pointers would compare
// addresses.
bool Is(const std::string& ret, const char* word) { return ret == word; }

// Whether `last` (a creation, backup or restore) lies less than the interval
// before `now`. One that never happened holds nothing back, even while the
// network time is still unknown.
bool Within(const DateTime& now, const DateTime& last) {
  // Zero ticks stands for "never happened". This test has to come first, because an unknown
  // current time could otherwise look close to zero and block a first attempt.
  if (last.ticks() == 0) return false;
  // The interval is widened to 64 bits before it is multiplied into ticks. The comparison is
  // strict, so an operation exactly INTERVAL_TIME old no longer blocks.
  return now.TicksSince(last) < static_cast<int64_t>(CloudConnector::INTERVAL_TIME) * DateTime::kTicksPerSecond;
}

}  // namespace

// ---------------------------------------------------------------- shared

CloudConnector* CloudScreen::connector() const {
  // Looked up again on every call and not cached. The result can be null, so callers test it
  // before use.
  return cloudConnector ? cloudConnector->Get<CloudConnector>() : nullptr;
}

// A null line is ignored, so handlers can report without first checking that their message node
// was found.
void CloudScreen::SetMessage(Node* line, const std::string& text) const {
  if (line) line->Text().text = text;
}

// Disables both buttons while an operation runs, so that a second click cannot start another one
// over the same result word. A null node or one without a button is skipped. The routine that
// waits for the answer must call Unlock on every path.
void CloudScreen::Lock(Node* a, Node* b) {
  for (Node* n : {a, b})
    if (n && n->button) n->button->interactable = false;
}

void CloudScreen::Unlock(Node* a, Node* b) {
  for (Node* n : {a, b})
    if (n && n->button) n->button->interactable = true;
}

// A missing node or input component reads as an empty string, so callers cannot tell it from a
// field left blank.
std::string CloudScreen::InputText(const Node* field) {
  return field && field->input ? field->input->text : std::string();
}

void CloudScreen::ClearInput(Node* field) {
  if (field && field->input) engine::App::SetInputText(*field, "");
}

// Backup and restore share one waiting period: a recent one of either kind blocks both. The time
// is read once so that both comparisons use the same moment. A missing connector gives false,
// which means "not blocked", so callers must check the connector themselves beforehand.
bool CloudScreen::IntervalHolds() const {
  CloudConnector* c = connector();
  if (!c) return false;
  const DateTime now = c->Now();
  return Within(now, c->backup_DT()) || Within(now, c->restore_DT());
}

// The language is read at each call, so a message follows the current setting when it is shown.
// Texts must be passed in the order English, Japanese, Chinese.
std::string CloudScreen::Pick(const char* en, const char* jp, const char* cs) const {
  return SelectText(app().Shared<LangState>().language, en, jp, cs);
}

// The waiting routine: look at the result word every 0.5 s until it is set
// or `limit` looks have passed. (A macro: a routine cannot await another.)
#define ORB_WAIT_FOR_RET(conn, limit)                                                   \
  for (int waits_ = 1;; ++waits_) {                                                     \
    co_await engine::WaitForSeconds{CloudScreen::kPollSeconds};                         \
    if (!(conn) || !(conn)->ret().empty() || waits_ >= (limit)) break;                  \
  }

// ---------------------------------------------------------------- opening buttons

void ButtonBackup::Configure(engine::Fields& f) { f.Ref("canvasBackup", canvasBackup); }

// The log is optional: without one the click still opens the panel.
void ButtonBackup::OnClick() {
  if (const platform::Log* log = Services(app()).log) log->Info("Backup Button click!");
  if (canvasBackup) canvasBackup->SetActive(true);
}

void ButtonRestore::Configure(engine::Fields& f) { f.Ref("canvasRestore", canvasRestore); }

void ButtonRestore::OnClick() {
  if (const platform::Log* log = Services(app()).log) log->Info("Restore Button click!");
  if (canvasRestore) canvasRestore->SetActive(true);
}

// ---------------------------------------------------------------- CanvasCreateId

void CanvasCreateId::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasBackup", canvasBackup);
  f.Ref("canvasCreateId", canvasCreateId);
  f.Ref("cloudConnector", cloudConnector);
  f.Ref("inputFieldId", inputFieldId);
  f.Ref("inputFieldPw", inputFieldPw);
  f.Ref("textMessage", textMessage);
  // ChildOf is handed canvas pointers that the Ref calls above name, so keep those calls first.
  // The paths are node names in the scene; renaming a node there breaks the lookup.
  f.ChildOf(canvasCreateId, "ImageMsgBox/ButtonOk", buttonOk);
  f.ChildOf(canvasCreateId, "ImageMsgBox/ButtonCancel", buttonCancel);
  // This line belongs to the backup panel. The success text goes there because this panel closes
  // at that moment.
  f.ChildOf(canvasBackup, "ImageMsgBox/TextMessage", backupMessage);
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

// Counts lead bytes only. A one-, two- or three-byte sequence gives one unit and a four-byte
// sequence gives two. For example, the bytes C3 A9 count 1, since A9 is a continuation byte, and
// F0 9F 98 80 counts 2.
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

// Compares explicit ranges, so the result does not depend on the locale, and any byte of a
// multi-byte character fails. An empty string passes; onClickOk has already refused it by length.
bool CanvasCreateId::AsciiAlphaNum(const std::string& s) {
  for (char ch : s) {
    const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
    if (!ok) return false;
  }
  return true;
}

// The checks run from cheapest to last resort, and the first failure is the only one reported.
// Length comes before the character check, so a password of four Japanese characters gets the 6 to
// 20 message, while one of six gets the alphanumeric message. Nothing is locked until every check
// has passed, so the early returns need no Unlock.
void CanvasCreateId::onClickOk() {
  SetMessage(textMessage, "");
  const std::string id = InputText(inputFieldId);
  const std::string pw = InputText(inputFieldPw);
  if (id.empty()) return SetMessage(textMessage, MesEnterId());
  const size_t len = Utf16Length(pw);
  if (len < 6 || len > 20) return SetMessage(textMessage, MesPw6_20());
  if (!AsciiAlphaNum(pw)) return SetMessage(textMessage, MesPwAlphaNum());
  CloudConnector* c = connector();
  if (!c) return SetMessage(textMessage, MesFailedCreateId());
  // Only a successful creation sets this time, so a failed attempt can be repeated at once.
  if (Within(c->Now(), c->createUser_DT())) return SetMessage(textMessage, MesCannotContin());
  Lock(buttonOk, buttonCancel);
  c->cloudCreateUser(id, pw);
  StartCoroutine(DelayCreateUser());
}

// Clears the message but leaves the typed ID and password in their fields.
void CanvasCreateId::onClickCancel() {
  SetMessage(textMessage, "");
  if (canvasCreateId) canvasCreateId->SetActive(false);
}

// Ten looks half a second apart give the connector about five seconds. An empty word after that
// takes the same failure branch as an explicit error.
engine::Routine CanvasCreateId::DelayCreateUser() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  if (c && Is(c->ret(), CloudConnector::RET_SUCCESS)) {
    // Starts the waiting period that onClickOk checks before the next creation.
    c->createUser_DT() = c->Now();
    SetMessage(backupMessage, MesSuccessCreateId());
    // The fields are emptied on success only, so after a failure the user can correct the input
    // and try again.
    ClearInput(inputFieldId);
    ClearInput(inputFieldPw);
    if (canvasCreateId) canvasCreateId->SetActive(false);
  } else {
    SetMessage(textMessage, MesFailedCreateId());
  }
  // Stands after both branches, since the buttons were locked before the routine began and must
  // come back whatever the outcome.
  Unlock(buttonOk, buttonCancel);
}

// ---------------------------------------------------------------- CanvasResetPW

void CanvasResetPW::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasBackup", canvasBackup);
  f.Ref("canvasResetPW", canvasResetPW);
  f.Ref("cloudConnector", cloudConnector);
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

// The ID is passed on as typed, even when blank; the answer is left to the connector and reported
// by DelayResetPW.
void CanvasResetPW::onClickReset() {
  SetMessage(backupMessage, "");
  CloudConnector* c = connector();
  if (!c) return SetMessage(textMessage, MesDiffId());
  c->ResetPW(InputText(inputFieldId));
  StartCoroutine(DelayResetPW());
}

void CanvasResetPW::onClickCancel() {
  SetMessage(backupMessage, "");
  if (canvasResetPW) canvasResetPW->SetActive(false);
}

// The confirmation goes to the backup panel's line, because this panel closes on success. On
// failure the panel stays open and shows the message itself.
engine::Routine CanvasResetPW::DelayResetPW() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  if (c && Is(c->ret(), CloudConnector::RET_SUCCESS)) {
    SetMessage(backupMessage, MesSentEmail());
    ClearInput(inputFieldId);
    if (canvasResetPW) canvasResetPW->SetActive(false);
  } else {
    SetMessage(textMessage, MesDiffId());
  }
}

// ---------------------------------------------------------------- CanvasBackup

void CanvasBackup::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasBackup", canvasBackup);
  f.Ref("canvasBackupConfirm", canvasBackupConfirm);
  f.Ref("canvasCreateId", canvasCreateId);
  f.Ref("canvasResetPW", canvasResetPW);
  f.Ref("cloudConnector", cloudConnector);
  f.Ref("inputFieldId", inputFieldId);
  f.Ref("inputFieldPw", inputFieldPw);
  f.ChildOf(canvasBackup, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasBackup, "ImageMsgBox/ButtonOk", buttonOk);
  f.ChildOf(canvasBackup, "ImageMsgBox/ButtonCancel", buttonCancel);
  f.ChildOf(canvasBackup, "PanelTransfer", panelTransfer);
}

void CanvasBackup::Start() {
  const platform::Settings* s = Services(app()).settings;
  // With no settings service there is no test account either, so the panel is hidden.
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

// Signs in first; the write follows from DelayLogin once the sign-in has succeeded. The ID and
// password are not checked here, so a blank field is answered by the sign-in result.
void CanvasBackup::onClickOk() {
  SetMessage(textMessage, "");
  CloudConnector* c = connector();
  // Without network time the backup could not be stamped, nor the interval kept.
  if (!c || !c->HasNetworkTime()) return SetMessage(textMessage, kError);
  // Must follow the network time check above, because the comparison is made against the
  // connector's current time.
  if (IntervalHolds()) return SetMessage(textMessage, MesCannotContin());
  Lock(buttonOk, buttonCancel);
  c->SignIn(InputText(inputFieldId), InputText(inputFieldPw));
  StartCoroutine(DelayLogin());
}

void CanvasBackup::onClickCancel() {
  SetMessage(textMessage, "");
  if (canvasBackup) canvasBackup->SetActive(false);
}

// The backup panel stays active underneath, which lets the opened panel leave its success text on
// that panel's message line.
void CanvasBackup::onClickCreateId() {
  if (canvasCreateId) canvasCreateId->SetActive(true);
}

void CanvasBackup::onClickResetPW() {
  if (canvasResetPW) canvasResetPW->SetActive(true);
}

// First of two chained routines: it waits for the sign-in and hands over to DelayWrite, since one
// routine cannot await another.
engine::Routine CanvasBackup::DelayLogin() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  Unlock(buttonOk, buttonCancel);
  // A missing connector gives an empty word, the same as a timeout, so both end in the general
  // error branch.
  const std::string ret = c ? c->ret() : std::string();
  if (Is(ret, CloudConnector::RET_SUCCESS)) {
    c->cloudWrite();
    StartCoroutine(DelayWrite());
  } else if (Is(ret, CloudConnector::RET_FAULT)) {
    SetMessage(textMessage, MesIncorrectIDPw());
  } else {
    SetMessage(textMessage, kError);
  }
}

engine::Routine CanvasBackup::DelayWrite() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  if (c && Is(c->ret(), CloudConnector::RET_SUCCESS)) {
    // Starts the shared waiting period, which holds back restores as well as backups. It is set
    // only after the write succeeded, so a failed backup can be retried straight away.
    c->backup_DT() = c->Now();
    SetMessage(textMessage, MesBackupSuccess());
    ClearInput(inputFieldId);
    ClearInput(inputFieldPw);
  } else {
    SetMessage(textMessage, MesBackupFailed());
  }
  Unlock(buttonOk, buttonCancel);
}

// ---------------------------------------------------------------- CanvasBackupConfirm

void CanvasBackupConfirm::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasBackup", canvasBackup);
  f.Ref("canvasBackupConfirm", canvasBackupConfirm);
  f.Ref("cloudConnector", cloudConnector);
  f.ChildOf(canvasBackupConfirm, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasBackup, "ImageMsgBox/TextMessage", backupMessage);
}

// There is no sign-in step here: the write goes out for the account the connector already has.
void CanvasBackupConfirm::onClickYes() {
  SetMessage(textMessage, "");
  CloudConnector* c = connector();
  if (!c) return;
  c->cloudWrite();
  StartCoroutine(DelayWrite());
}

void CanvasBackupConfirm::onClickNo() {
  SetMessage(textMessage, "");
  if (canvasBackupConfirm) canvasBackupConfirm->SetActive(false);
}

// The wording is borrowed from the CanvasBackup component so that both ways of backing up say the
// same. If that component is not found, no text appears, but success still closes the panel.
engine::Routine CanvasBackupConfirm::DelayWrite() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  const CanvasBackup* backup = canvasBackup ? canvasBackup->Get<CanvasBackup>() : nullptr;
  if (c && Is(c->ret(), CloudConnector::RET_SUCCESS)) {
    if (backup) SetMessage(backupMessage, backup->MesBackupSuccess());
    if (canvasBackupConfirm) canvasBackupConfirm->SetActive(false);
  } else if (backup) {
    SetMessage(textMessage, backup->MesBackupFailed());
  }
}

// ---------------------------------------------------------------- CanvasRestore

void CanvasRestore::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasRestore", canvasRestore);
  f.Ref("canvasRestoreConfirm", canvasRestoreConfirm);
  f.Ref("cloudConnector", cloudConnector);
  f.Ref("inputFieldId", inputFieldId);
  f.Ref("inputFieldPw", inputFieldPw);
  f.ChildOf(canvasRestore, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasRestore, "ImageMsgBox/ButtonOk", buttonOk);
  f.ChildOf(canvasRestore, "ImageMsgBox/ButtonCancel", buttonCancel);
  // The same node that CanvasRestoreConfirm binds as its textMessage. This screen fills it before
  // opening that panel.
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

// Builds the text from summary fields held by the connector, so it is only meaningful after
// cloudBackupComfirm has succeeded. The eight lines include the two blank ones around the
// question.
std::string CanvasRestore::ConfirmationText() const {
  const CloudConnector* c = connector();
  if (!c) return "";
  // A stamp shorter than a date (a record some other tool wrote) shows hyphens where digits are missing.
  std::string stamp = c->backupTimeStamp;
  // Padding keeps the substr calls within range: one starting past the end would throw. "12345678"
  // becomes "1234/56/78", "12345" is padded to "12345---" and becomes "1234/5-/--", and an empty
  // stamp becomes "----/--/--".
  if (stamp.size() < 8) stamp.append(8 - stamp.size(), '-');
  const std::string date = stamp.substr(0, 4) + "/" + stamp.substr(4, 2) + "/" + stamp.substr(6, 2);
  const char* nl = "\r\n";
  return MesBackupConfirm_1() + nl + MesBackupConfirm_2() + date + nl + MesBackupConfirm_3() + c->hi_chara + " Lv." +
         std::to_string(c->hi_level) + nl + MesBackupConfirm_4() + std::to_string(c->backupCount) + nl + nl +
         MesBackupConfirm_5() + nl + nl + MesBackupConfirm_6() + nl;
}

// Only signs in; nothing in the stored game changes until the confirmation panel's Yes.
void CanvasRestore::onClickOk() {
  SetMessage(textMessage, "");
  CloudConnector* c = connector();
  if (!c || !c->HasNetworkTime()) return SetMessage(textMessage, kError);
  if (IntervalHolds()) return SetMessage(textMessage, MesCannotContin());
  Lock(buttonOk, buttonCancel);
  c->SignIn(InputText(inputFieldId), InputText(inputFieldPw));
  StartCoroutine(DelayLogin());
}

void CanvasRestore::onClickCancel() {
  SetMessage(textMessage, "");
  if (canvasRestore) canvasRestore->SetActive(false);
}

// Waits twice in one routine, first for the sign-in and then for the backup summary, and opens the
// confirmation panel only if both succeed and restores remain.
engine::Routine CanvasRestore::DelayLogin() {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  Unlock(buttonOk, buttonCancel);
  const std::string ret = c ? c->ret() : std::string();
  if (Is(ret, CloudConnector::RET_FAULT)) {
    SetMessage(textMessage, MesDiffIdPw());
    co_return;
  }
  // A null connector leaves the word empty and so returns here. Past this point the connector is
  // known to be non-null.
  if (!Is(ret, CloudConnector::RET_SUCCESS)) {
    SetMessage(textMessage, kError);
    co_return;
  }
  // The sign-in's success word must be gone before the next look, or the wait would end at once
  // and unread summary fields would be shown. This step gets twenty looks, about ten seconds.
  c->cloudBackupComfirm();
  ORB_WAIT_FOR_RET(c, kSummaryWaits)
  if (!Is(c->ret(), CloudConnector::RET_SUCCESS)) {
    SetMessage(textMessage, MesFaildRestore());
    co_return;
  }
  // Refused before the question is asked, so the user is not offered a restore that the backup no
  // longer allows.
  if (c->backupCount <= 0) {
    SetMessage(textMessage, MesExceedNum());
    co_return;
  }
  // The text is set before the panel becomes active, so it opens with the current summary.
  SetMessage(confirmMessage, ConfirmationText());
  if (canvasRestoreConfirm) canvasRestoreConfirm->SetActive(true);
}

// ---------------------------------------------------------------- CanvasRestoreConfirm

void CanvasRestoreConfirm::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasGame", canvasGame);
  f.Ref("canvasRestore", canvasRestore);
  f.Ref("canvasRestoreConfirm", canvasRestoreConfirm);
  f.Ref("canvasChara", canvasChara);
  f.Ref("cloudConnector", cloudConnector);
  f.Ref("inputFieldId", inputFieldId);
  f.Ref("inputFieldPw", inputFieldPw);
  f.Ref("imageBonz", imageBonz);
  f.Ref("buttonLv100", buttonLv100, false);
  f.ChildOf(canvasRestoreConfirm, "ImageMsgBox/TextMessage", textMessage);
  f.ChildOf(canvasRestoreConfirm, "ImageMsgBox/ButtonYes", buttonYes);
  f.ChildOf(canvasRestoreConfirm, "ImageMsgBox/ButtonNo", buttonNo);
  f.ChildOf(canvasRestore, "ImageMsgBox/TextMessage", restoreMessage);
}

std::string CanvasRestoreConfirm::MesSuccess() const { return Pick("Restore completed.", "復元が完了しました。", "恢复完成。"); }
std::string CanvasRestoreConfirm::MesFailed() const { return Pick("Restore failed.", "復元に失敗しました。", "恢复失败。"); }

// Both buttons are locked before the read starts, so a second Yes cannot start another read and No
// cannot close the panel by click meanwhile.
void CanvasRestoreConfirm::onClickYes() {
  CloudConnector* c = connector();
  if (!c) return;
  Lock(buttonYes, buttonNo);
  // What the restore resets around the record goes into the same commit.
  ModelChange alongside;
  // RefreshPlayScreen shows kDefaultCharaPicture afterwards; that picture and this default
  // character have to be kept in step.
  alongside.SetString(keys::ToggleMainCharaKeys::KEY_MAIN_CHARA, CmnChara::DEFAULT_CHARA);
  // Zeroes the stored orb values. RefreshPlayScreen does the same for the running model and
  // removes the orbs on screen, and the three must agree.
  for (const char* key : keys::GameManagerKeys::KEYS_ORB) alongside.SetInt(key, 0);
  // The ticket names this particular read, so that DelayRead can abandon it if the answer does not
  // come in time.
  const uint64_t ticket = c->cloudRead(alongside);
  StartCoroutine(DelayRead(ticket));
}

void CanvasRestoreConfirm::onClickNo() {
  SetMessage(textMessage, "");
  if (canvasRestoreConfirm) canvasRestoreConfirm->SetActive(false);
}

// Reports to the restore panel in both outcomes, because the confirmation panel closes either way.
// A failure leaves the fields filled for another try.
engine::Routine CanvasRestoreConfirm::DelayRead(uint64_t ticket) {
  CloudConnector* c = connector();
  ORB_WAIT_FOR_RET(c, kWaits)
  Unlock(buttonYes, buttonNo);
  if (c && Is(c->ret(), CloudConnector::RET_SUCCESS)) {
    // Starts the waiting period that also blocks the next backup.
    c->restore_DT() = c->Now();
    // Called only after a successful restore, so a failed attempt does not reach the restore
    // count.
    c->BackupCountDesc();
    RefreshPlayScreen();
    SetMessage(restoreMessage, MesSuccess());
    ClearInput(inputFieldId);
    ClearInput(inputFieldPw);
  } else {
    // A late answer must not restore behind a screen that said it failed.
    if (c) c->AbandonRead(ticket);
    SetMessage(restoreMessage, MesFailed());
  }
  if (canvasRestoreConfirm) canvasRestoreConfirm->SetActive(false);
}

// The restore changes stored values beneath a running game, so what was computed or drawn from the
// old ones is renewed here. Without a play controller there is nothing to refresh.
void CanvasRestoreConfirm::RefreshPlayScreen() {
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) return;
  GameModel& model = ctl->model();
  // Tells the model that values depending on the restored game have changed, before the orbs are
  // cleared and the timers begin to fill the screen again.
  model.CapacitiesChanged();
  model.RespawnTimesChanged();
  model.tiers().currentOrb.fill(0);
  // Every orb on the play screen goes; the timers bring new ones.
  if (canvasGame) {
    // The loop walks the child list while calling Destroy, so it relies on Destroy not removing
    // the node from that list at once. Children already marked destroyed are skipped, and children
    // without an OrbManager stay.
    for (const auto& child : canvasGame->children())
      if (child->Get<OrbManager>() && !child->destroyed()) scene().Destroy(child.get());
  }
  // The character list, once built, shows the restored levels in place.
  if (ScrollControllerChara* list = ScrollControllerChara::Of(canvasChara); list && list->built()) list->RefreshAll();
  if (imageBonz) imageBonz->Image().path = kDefaultCharaPicture;
  ctl->ShowFacilityPictures();
  // Recomputed from the restored model, so the button can become disabled as well as enabled.
  if (buttonLv100 && buttonLv100->button) buttonLv100->button->interactable = CmnLv100::IsLv100overChara(model.view());
  ctl->RefreshScoreText();
}

// ---------------------------------------------------------------- ButtonTransfer

void ButtonTransfer::Configure(engine::Fields& f) {
  f.Ref("cloudConnector", cloudConnector);
  f.Ref("canvasBackupConfirm", canvasBackupConfirm, false);
}

// A separate copy of the lookup, since this class derives from Behaviour and does not inherit
// CloudScreen's.
CloudConnector* ButtonTransfer::connector() const {
  return cloudConnector ? cloudConnector->Get<CloudConnector>() : nullptr;
}

// The three test actions call the connector directly: they start no waiting routine, so this panel
// shows no result.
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
  // Passes no extra changes, unlike the confirmation panel's Yes, so the main character and orb
  // resets are not added here.
  if (CloudConnector* c = connector()) c->cloudRead();
}

void ButtonTransfer::onConfirmClick() {
  if (canvasBackupConfirm) canvasBackupConfirm->SetActive(true);
}

}  // namespace orb
