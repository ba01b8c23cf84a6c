#pragma once
// CloudConnector: the one object through which the account, backup and
// restore screens reach the cloud (platform::CloudService in GameServices).
// Every operation returns at once; its outcome lands later, in the frame's
// network poll, and is published in the result word `ret()`: empty while an
// operation runs, then "success", "fault" or "cancel". The screens poll it
// every 0.5 s. Everything an outcome brings (the summary fields, a restored
// game, why it failed) is stored before the word is set.
//
// The result word and the three interval times belong to the whole game run,
// not to one scene: a language change reloads the play scene, and the 600 s
// between backups must survive that. They live in the App (CloudRunState).
//
// The cloud never overwrites a newer game silently. This device keeps, per
// account, in its own store (never in the backup record, never exported,
// never logged or shown): the revision of the record it last read or wrote,
// a digest of that record's game (all but its restore count), and the device
// key the service gave it at sign-in. A backup names that revision, or asks
// for an empty account when it knows none; when the cloud holds another one
// the backup is refused and the connector reads the cloud's record:
//   - the same game this device last wrote or read, only its restore count
//     lowered by the restores other devices made: nothing of the cloud's
//     would be lost, so it backs up over it at once;
//   - another game: `conflict` sums both up for the screens' question, and
//     cloudReplace() backs up over exactly that record when the player
//     chooses so (a device writing in between makes it ask again).
// A restore first lowers the restore count of the very revision its summary
// read (refused when that changed meanwhile: nothing is restored), then keeps
// the current game as a local backup and restores in one commit.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/game_model.h"
#include "engine/behaviour.h"
#include "platform/cloud.h"

namespace orb {

class GameManager;
namespace backup_record {
struct Record;
}  // namespace backup_record

// What outlives the connector object: one per App.
struct CloudRunState {
  std::string ret;
  // Network times of the last successful creation, backup and restore; the
  // smallest time until then, so the first of each is never held back.
  DateTime createUser_DT, backup_DT, restore_DT;
  // Counts restores started, so an answer that comes after its screen gave up
  // can be told from the one it waits for.
  uint64_t readTicket = 0;
  uint64_t readAbandoned = 0;
};

// One game as the conflict question and the older backups show it.
struct CloudGameSummary {
  int64_t score = 0;
  std::string chara;  // best character's short name in the player's language ("" when none)
  int32_t level = 0;
  std::string time;   // "yyyy/MM/dd HH:mm" on this device's clock, or the backup's date
};

class CloudConnector : public engine::Behaviour {
 public:
  static constexpr int INTERVAL_TIME = 600;
  static constexpr const char* RET_SUCCESS = "success";
  static constexpr const char* RET_FAULT = "fault";
  static constexpr const char* RET_CANCEL = "cancel";
  // The summary's time when the record has none, or the read failed.
  static constexpr const char* NO_TIME_STAMP = "--------------";

  // The device-local keys of the preference store (see above).
  static std::string RevisionKey(const std::string& userId);
  static std::string GameKey(const std::string& userId);
  static std::string DeviceKeyKey(const std::string& email);
  // The digest kept under GameKey: of the record without its restore count.
  static std::string GameDigest(const std::string& recordJson);

  void Configure(engine::Fields& f) override;

  void cloudCreateUser(const std::string& userId, const std::string& password);
  void ResetPW(const std::string& userId);
  // Presents this device's key for the address when it has one, and keeps
  // the one the service answers.
  void SignIn(const std::string& id, const std::string& pw);
  // Backs up over the revision this device last read or wrote.
  void cloudWrite();
  // Backs up over the cloud's record that `conflict` shows.
  void cloudReplace();
  // Reads the summary, and keeps the record and its revision for the restore.
  void cloudBackupComfirm();
  // The restore the confirmation panel asked about (the current backup, or
  // the older one cloudReadBackup read): the conditional decrement, then the
  // local copy and one commit with `alongside` (what the restore screen
  // resets with it: the main character, the waiting orbs). Returns the
  // restore's ticket for AbandonRead.
  uint64_t cloudRestore(const ModelChange& alongside);
  // The transfer test panel's read: the current record back into the game
  // (with the local copy), without the restore count.
  uint64_t cloudRead(const ModelChange& alongside = {});
  // The screen stopped waiting for restore `ticket`: when its answer comes
  // later, nothing is restored (the screen has said the restore failed).
  void AbandonRead(uint64_t ticket);
  // The older backups: the list (into `backups`), and one of them read as
  // the summary for the confirmation panel (`summaryOlder` set).
  void cloudListBackups();
  void cloudReadBackup(const std::string& revision);
  // Signs in with the address and password and deletes that account with
  // its backups; this device forgets what it kept of it. The game stays.
  void cloudDeleteAccount(const std::string& id, const std::string& pw);
  void cloudAuth();

  // The class-wide result word.
  std::string& ret();
  DateTime& createUser_DT();
  DateTime& backup_DT();
  DateTime& restore_DT();
  // The current network time of the play screen (ntpPastDateTime), and
  // whether it comes from a fetched network time at all.
  DateTime Now() const;
  bool HasNetworkTime() const;

  // The backup record of the stored game as JSON text, in its field order,
  // stamped with `now`; nothing, with the values at fault in `why`, when the
  // stored game holds progress the record could only lose.
  std::optional<std::string> BuildRecord(const DateTime& now, std::string& why) const;
  // "yyyyMMddhhmmss" with the hour on the 12-hour clock (01 to 12).
  static std::string FormatTimeStamp(const DateTime& t);
  // A time the service gave (seconds since 1970 UTC) on this device's clock, "yyyy/MM/dd HH:mm".
  std::string LocalTimeText(int64_t unixSeconds) const;

  // Why the last operation failed (kNone when it did not), and the wait the
  // service asked for with kSlowedDown.
  platform::CloudError lastError = platform::CloudError::kNone;
  double retryAfterSeconds = 0;
  // The last restore was refused by the cloud: its backup changed since it
  // was read (or is gone), so nothing was restored.
  bool RestoreRefused() const;

  // Summary of the last record read.
  std::string backupTimeStamp;
  int32_t backupCount = 0;
  std::string hi_chara;
  int32_t hi_level = 0;
  // The summary is of an older backup from the list, not the current one.
  bool summaryOlder = false;

  // The last backup was refused because the cloud holds another game: both
  // games, this device's as it would be backed up now.
  bool conflict = false;
  CloudGameSummary conflictDevice, conflictCloud;

  // The older backups the last list read, newest first (the current one first).
  std::vector<platform::RevisionSummary> backups;
  std::string currentBackup;
  // One of them as the list shows it.
  CloudGameSummary Summarize(const platform::RevisionSummary& s) const;

  // Scene references. The cloud database's root and the authentication
  // service are the same service object here (myReference, auth).
  platform::CloudService* myReference = nullptr;
  platform::CloudService* auth = nullptr;
  engine::Node* logText = nullptr;
  engine::Node* gameManager = nullptr;

 private:
  CloudRunState& state();
  platform::CloudService* Service();
  PlayController* controller() const;
  GameManager* manager() const;
  void PrependLog(const std::string& text);
  void LogLine(const std::string& text) const;
  void WarnLine(const std::string& text) const;
  std::string LangOfMail() const;
  // Starts an operation: the result word empties and the last failure is
  // forgotten. The service, or null with the word already "fault".
  platform::CloudService* Begin();
  // The completion of an account call named `call` in the log: a lost answer
  // is a cancel, any other failure a fault.
  platform::CloudService::Done AccountAnswer(std::string call);
  // Whether the screen gave up on restore `ticket` (AbandonRead).
  bool Abandoned(uint64_t ticket);
  void Publish(const platform::CloudResult& r, const char* word);
  // The revision this device last read or wrote of the signed-in account.
  std::string KnownRevision() const;
  void KeepSync(const std::string& userId, const std::string& revision, const std::string& digest);
  void ForgetAccount(const std::string& userId, const std::string& email);
  // The record of the stored game, or nothing (and the write has failed) when
  // the game holds a value the record could only lose.
  std::optional<std::string> RecordToSend();
  void Write(const std::string& record, const platform::RecordPrecondition& expected, bool mayRetry);
  void AfterRefusedWrite(const std::string& record, bool mayRetry);
  // The restore count of the backup the summary read, one lower, on that very revision.
  void BackupCountDesc(platform::CloudService::Done done);
  void AskAbout(const std::string& record, const std::string& cloudText, const std::string& cloudRevision);
  CloudGameSummary SummaryOf(const std::string& recordJson) const;
  // Restores `rec` (read as `text`) in one commit after a local copy; false with why.
  bool CommitRestore(const backup_record::Record& rec, const std::string& text, const std::string& revision,
                     const ModelChange& alongside, std::string& why);
  void TakeSummary(const backup_record::Record& rec);
  // The summary of the current backup (revision "") or of the older one named.
  void ReadSummary(const std::string& revision);

  // What the last summary read, for the restore.
  std::string summaryText_, summaryRevision_;
  bool summaryRead_ = false;
  // The record and its revision the conflict question showed.
  std::string conflictRevision_;
  // Set by the completions only while this object lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orb
