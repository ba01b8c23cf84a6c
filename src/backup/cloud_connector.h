#pragma once
// CloudConnector: the one object through which the account, backup and
// restore screens reach the cloud (platform::CloudService in GameServices).
// Every operation returns at once; its outcome lands later, in the frame's
// network poll, and is published in the result word `ret()`: empty while an
// operation runs, then "success", "fault" or "cancel". The screens poll it
// every 0.5 s. Everything an outcome brings (the summary fields, a restored
// game) is stored before the word is set.
//
// The result word and the three interval times belong to the whole game run,
// not to one scene: a language change reloads the play scene, and the 600 s
// between backups must survive that. They live in the App (CloudRunState).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/datetime.h"
#include "core/game_model.h"
#include "engine/behaviour.h"

namespace orb::platform {
class CloudService;
}  // namespace orb::platform

namespace orb {

class GameManager;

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

class CloudConnector : public engine::Behaviour {
 public:
  static constexpr int INTERVAL_TIME = 600;
  static constexpr const char* RET_SUCCESS = "success";
  static constexpr const char* RET_FAULT = "fault";
  static constexpr const char* RET_CANCEL = "cancel";
  // The summary's time when the record has none, or the read failed.
  static constexpr const char* NO_TIME_STAMP = "--------------";

  void Configure(engine::Fields& f) override;

  void cloudCreateUser(const std::string& userId, const std::string& password);
  void ResetPW(const std::string& userId);
  void SignIn(const std::string& id, const std::string& pw);
  void cloudWrite();
  void cloudBackupComfirm();
  // Reads the record back into the game, in one commit with `alongside` (what
  // the restore screen resets with it: the main character, the waiting orbs).
  // Returns the read's ticket for AbandonRead.
  uint64_t cloudRead(const ModelChange& alongside = {});
  // The screen stopped waiting for read `ticket`: when its answer comes
  // later, nothing is restored (the screen has said the restore failed).
  void AbandonRead(uint64_t ticket);
  void BackupCountDesc();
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

  // Summary of the last record read.
  std::string backupTimeStamp;
  int32_t backupCount = 0;
  std::string hi_chara;
  int32_t hi_level = 0;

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
  // Set by the completions only while this object lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orb
