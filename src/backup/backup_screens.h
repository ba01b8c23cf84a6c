#pragma once
// The account, backup and restore screens over the play screen.
//   ButtonBackup, ButtonRestore  the play screen's buttons that open them
//   CanvasBackup                 sign in and back up; opens the two account panels
//   CanvasCreateId               create an account (ID = e-mail address, password)
//   CanvasResetPW                have a password-reset mail sent
//   CanvasBackupConfirm          yes/no: back up the account already signed in
//   CanvasRestore                sign in, read the backup's summary, ask
//   CanvasRestoreConfirm         the eight-line summary; yes restores
//   CanvasBackupConflict         the cloud holds another game: both side by
//                                side, keep the cloud's or (asked once more,
//                                on "CanvasReplaceConfirm") replace it
//   CanvasRestoreList            the older backups the cloud keeps; one
//                                restores through CanvasRestoreConfirm
//   CanvasDeleteAccount          delete the account (password asked again,
//                                the address named on "CanvasDeleteConfirm")
//   ButtonTransfer               the transfer test panel (only with a test
//                                account in the settings)
// Every screen has a message box "ImageMsgBox" with its message line
// "TextMessage" and its buttons. A screen starts one connector operation,
// locks its buttons, and a waiting routine looks at the connector's result
// word every 0.5 s, up to ten times (twenty for the backup summary), then acts
// once on what it holds. While any screen waits, the game's loading panel
// ("loadingPanel", the spinner of the rewarded video) is up over them all,
// showing its line "TextConnecting" in place of its own. Closing a screen
// does not stop its routine.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/behaviour.h"

namespace orb::engine {
class Node;
struct Template;
}  // namespace orb::engine

namespace orb {

class CloudConnector;
struct CloudGameSummary;

// The shared look of every cloud screen: message line, buttons, the connector.
class CloudScreen : public engine::Behaviour {
 public:
  // Waits 0.5 s at a time until the result word is set or `waits` waits have passed.
  static constexpr float kPollSeconds = 0.5f;
  static constexpr int kWaits = 10;
  static constexpr int kSummaryWaits = 20;

 protected:
  CloudConnector* connector() const;
  // The fields every cloud screen is given: the play screen's controller and the connector.
  void ConfigureCloud(engine::Fields& f);
  // The address and password fields, for the screens that sign in.
  void ConfigureCredentials(engine::Fields& f);
  void SetMessage(engine::Node* line, const std::string& text) const;
  // Empties `line` (when given) and hides `panel`.
  void Close(engine::Node* panel, engine::Node* line = nullptr) const;
  static void Lock(std::initializer_list<engine::Node*> buttons);
  static void Unlock(std::initializer_list<engine::Node*> buttons);
  static std::string InputText(const engine::Node* field);
  // Empties the address and password fields once they have served.
  void ClearCredentials() const;
  // Signs in with what the address and password fields hold.
  void SignIn(CloudConnector& c) const;
  // After a sign-in's wait: true when it succeeded, else false with the
  // refusal (`wrongCredentials`, or the wait the service asked for) or the
  // error shown on `line`.
  bool SignedIn(CloudConnector* c, engine::Node* line, const std::string& wrongCredentials) const;
  // Whether a backup or a restore lies less than INTERVAL_TIME back.
  bool IntervalHolds() const;
  std::string Pick(const std::string& en, const std::string& jp, const std::string& cs) const;

 public:
  // "Too many tries; wait N s", in the player's language.
  std::string MesSlowedDown(double seconds) const;

  engine::Node* gameManager = nullptr;
  engine::Node* cloudConnector = nullptr;
  // The spinner shown while this screen waits for the connector (optional).
  engine::Node* loadingPanel = nullptr;
  // Null on the screens that take no address or password.
  engine::Node* inputFieldId = nullptr;
  engine::Node* inputFieldPw = nullptr;
};

class ButtonBackup : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void OnClick();
  engine::Node* canvasBackup = nullptr;
};

class ButtonRestore : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void OnClick();
  engine::Node* canvasRestore = nullptr;
};

class CanvasCreateId : public CloudScreen {
 public:
  void Configure(engine::Fields& f) override;
  void onClickOk();
  void onClickCancel();

  std::string MesEnterId() const;
  std::string MesPw6_20() const;
  std::string MesPwAlphaNum() const;
  std::string MesCannotContin() const;
  std::string MesSuccessCreateId() const;
  std::string MesFailedCreateId() const;

  // The password rules, as the panel counts: UTF-16 code units, ASCII letters and digits.
  static size_t Utf16Length(const std::string& utf8);
  static bool AsciiAlphaNum(const std::string& s);

  engine::Node* canvasBackup = nullptr;
  engine::Node* canvasCreateId = nullptr;
  engine::Node* textMessage = nullptr;
  engine::Node* buttonOk = nullptr;
  engine::Node* buttonCancel = nullptr;
  engine::Node* backupMessage = nullptr;
  // The backup screen's address field: a new account's address is carried
  // there, so the player signs in without typing it again (never the password).
  engine::Node* backupFieldId = nullptr;

 private:
  engine::Routine DelayCreateUser();
};

class CanvasResetPW : public CloudScreen {
 public:
  void Configure(engine::Fields& f) override;
  void onClickReset();
  void onClickCancel();

  std::string MesSentEmail() const;
  std::string MesDiffId() const;

  engine::Node* canvasBackup = nullptr;
  engine::Node* canvasResetPW = nullptr;
  engine::Node* textMessage = nullptr;
  engine::Node* backupMessage = nullptr;

 private:
  engine::Routine DelayResetPW();
};

class CanvasBackup : public CloudScreen {
 public:
  void Configure(engine::Fields& f) override;
  void Start() override;
  void onClickOk();
  void onClickCancel();
  void onClickCreateId();
  void onClickResetPW();
  void onClickDeleteAccount();

  std::string MesCannotContin() const;
  std::string MesIncorrectIDPw() const;
  std::string MesBackupSuccess() const;
  std::string MesBackupFailed() const;

  engine::Node* canvasBackup = nullptr;
  engine::Node* canvasBackupConfirm = nullptr;
  engine::Node* canvasCreateId = nullptr;
  engine::Node* canvasResetPW = nullptr;
  engine::Node* canvasBackupConflict = nullptr;
  engine::Node* canvasDeleteAccount = nullptr;
  engine::Node* textMessage = nullptr;
  engine::Node* buttonOk = nullptr;
  engine::Node* buttonCancel = nullptr;
  // The transfer test panel, shown only when the settings name a test account.
  engine::Node* panelTransfer = nullptr;

 private:
  engine::Routine DelayLogin();
  engine::Routine DelayWrite();
};

// The backup was refused: the cloud holds a game this device has not read.
// Both games side by side; "keep the cloud's" writes nothing, "replace"
// asks once more (CanvasReplaceConfirm) and then backs up over exactly the
// record shown. Reports to the backup screen's message line.
class CanvasBackupConflict : public CloudScreen {
 public:
  void Configure(engine::Fields& f) override;
  // Fills the two columns from the connector and opens the panel.
  void Ask();
  void onClickKeepCloud();
  void onClickReplace();
  void onClickReplaceYes();
  void onClickReplaceNo();

  std::string MesKeptCloud() const;
  std::string MesReplaceQuestion() const;
  std::string MesChangedAgain() const;
  // A column's three lines: score, best character, backup time.
  void Fill(engine::Node* column, const CloudGameSummary& g) const;

  engine::Node* canvasBackup = nullptr;
  engine::Node* canvasBackupConflict = nullptr;
  engine::Node* canvasReplaceConfirm = nullptr;
  engine::Node* columnDevice = nullptr;
  engine::Node* columnCloud = nullptr;
  engine::Node* textMessage = nullptr;
  engine::Node* buttonKeep = nullptr;
  engine::Node* buttonReplace = nullptr;
  engine::Node* replaceQuestion = nullptr;
  engine::Node* replaceMessage = nullptr;
  engine::Node* buttonYes = nullptr;
  engine::Node* buttonNo = nullptr;
  engine::Node* backupMessage = nullptr;

 private:
  engine::Routine DelayReplace();
};

// Deleting the cloud account: the address and the password again, then a
// question that names the address, then the deletion. The game on this
// device is not touched.
class CanvasDeleteAccount : public CloudScreen {
 public:
  void Configure(engine::Fields& f) override;
  void onClickOk();
  void onClickCancel();
  void onClickYes();
  void onClickNo();

  std::string MesEnterIdPw() const;
  std::string MesQuestion(const std::string& address) const;
  std::string MesDeleted(const std::string& address) const;
  std::string MesNotDeleted() const;
  std::string MesNoAnswer() const;

  engine::Node* canvasBackup = nullptr;
  engine::Node* canvasDeleteAccount = nullptr;
  engine::Node* canvasDeleteConfirm = nullptr;
  engine::Node* textMessage = nullptr;
  engine::Node* buttonOk = nullptr;
  engine::Node* buttonCancel = nullptr;
  engine::Node* confirmQuestion = nullptr;
  engine::Node* buttonYes = nullptr;
  engine::Node* buttonNo = nullptr;
  engine::Node* backupMessage = nullptr;

 private:
  engine::Routine DelayDelete(std::string address);
  std::string asked_;
};

class CanvasBackupConfirm : public CloudScreen {
 public:
  void Configure(engine::Fields& f) override;
  void onClickYes();
  void onClickNo();

  engine::Node* canvasBackup = nullptr;
  engine::Node* canvasBackupConfirm = nullptr;
  engine::Node* textMessage = nullptr;
  engine::Node* backupMessage = nullptr;

 private:
  engine::Routine DelayWrite();
};

class CanvasRestore : public CloudScreen {
 public:
  void Configure(engine::Fields& f) override;
  void onClickOk();
  void onClickCancel();
  // Signs in and opens the list of older backups.
  void onClickOlder();

  std::string MesCannotContin() const;
  std::string MesBackupConfirm_1() const;
  std::string MesBackupConfirm_2() const;
  std::string MesBackupConfirm_3() const;
  std::string MesBackupConfirm_4() const;
  std::string MesBackupConfirm_5() const;
  std::string MesBackupConfirm_6() const;
  std::string MesExceedNum() const;
  std::string MesFaildRestore() const;
  std::string MesDiffIdPw() const;
  // The lines that differ for an older backup.
  std::string MesOlderConfirm_1() const;
  std::string MesOlderConfirm_5() const;
  std::string MesOlderConfirm_6() const;

  // The eight lines of the confirmation panel from the connector's summary.
  std::string ConfirmationText() const;
  // Opens the confirmation panel on the connector's summary, or says why not
  // on `line` (no restores left).
  void AskToRestore(engine::Node* line);

  engine::Node* canvasRestore = nullptr;
  engine::Node* canvasRestoreConfirm = nullptr;
  engine::Node* canvasRestoreList = nullptr;
  engine::Node* textMessage = nullptr;
  engine::Node* buttonOk = nullptr;
  engine::Node* buttonCancel = nullptr;
  engine::Node* buttonOlder = nullptr;
  engine::Node* confirmMessage = nullptr;

 private:
  // Before a sign-in: false, with the message shown, when none may start now.
  bool MayStart();
  // Signs in, then reads the current backup's summary and asks to restore
  // it, or (`older`) reads the list of older backups and shows it.
  void StartSignIn(bool older);
  engine::Routine DelaySignIn(bool older);
};

// The older backups the cloud keeps, newest first, each with its time, score,
// best character and restores left; choosing one reads it and asks on the
// restore confirmation panel, as the current one does.
class CanvasRestoreList : public CloudScreen {
 public:
  void Configure(engine::Fields& f) override;
  // Fills the rows from the connector's list and opens the panel.
  void Show();
  void Choose(int i);
  void onClickClose();

  std::string MesTitleNote() const;
  std::string MesEmpty() const;
  std::string MesNoRestoresLeft() const;
  // A row's texts, as shown.
  struct Row {
    std::string time, score, chara, count;
  };
  Row RowOf(int i) const;
  int rows() const { return static_cast<int>(rows_.size()); }

  engine::Node* canvasRestore = nullptr;
  engine::Node* canvasRestoreList = nullptr;
  engine::Node* textNote = nullptr;
  engine::Node* textEmpty = nullptr;
  engine::Node* textMessage = nullptr;
  engine::Node* content = nullptr;
  const engine::Template* rowTemplate = nullptr;
  float rowHeight = 112;

 private:
  engine::Routine DelayReadBackup();
  std::vector<engine::Node*> rows_;
  bool reading_ = false;
};

class CloudBackupRow : public engine::Behaviour {
 public:
  void OnClick();
  CanvasRestoreList* list = nullptr;
  int index = -1;
};

class CanvasRestoreConfirm : public CloudScreen {
 public:
  void Configure(engine::Fields& f) override;
  void onClickYes();
  void onClickNo();

  std::string MesSuccess() const;
  std::string MesFailed() const;
  std::string MesChanged() const;

  engine::Node* canvasGame = nullptr;
  engine::Node* canvasRestore = nullptr;
  engine::Node* canvasRestoreConfirm = nullptr;
  engine::Node* canvasRestoreList = nullptr;
  engine::Node* canvasChara = nullptr;
  engine::Node* imageBonz = nullptr;
  engine::Node* buttonLv100 = nullptr;
  engine::Node* textMessage = nullptr;
  engine::Node* buttonYes = nullptr;
  engine::Node* buttonNo = nullptr;
  engine::Node* restoreMessage = nullptr;

 private:
  engine::Routine DelayRead(uint64_t ticket);
  // Brings the running play screen into line with the restored game.
  void RefreshPlayScreen();
};

class ButtonTransfer : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void onClick();
  void onWriteClick();
  void onReadClick();
  // Opens the backup confirmation panel (it backs up the signed-in account).
  void onConfirmClick();

  engine::Node* cloudConnector = nullptr;
  engine::Node* canvasBackupConfirm = nullptr;

 private:
  CloudConnector* connector() const;
};

}  // namespace orb
