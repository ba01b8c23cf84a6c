/*
 * Sends the account, backup and restore requests to the cloud service and turns the answers into a
 * result word that screens poll. Most operations run the same path: `Begin` empties the word, a
 * completion wrapped in `WhileAlive` stores what the answer brought, and `Publish` sets the word
 * last. A backup goes through `Write`; a conflict leads on to `AfterRefusedWrite`, which either
 * writes once more or lets `AskAbout` prepare the question that `cloudReplace` answers. A restore
 * depends on an earlier `ReadSummary`, whose kept text and revision `cloudRestore` uses up before
 * `CommitRestore` changes the game. The preference store links one operation to the next by
 * holding the last known revision and game digest for each account.
 */
#include "backup/cloud_connector.h"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "backup/backup_record.h"
#include "core/game_manager.h"
#include "core/keys.h"
#include "core/network_time.h"
#include "core/services.h"
#include "data/chara.h"
#include "data/lang.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"
#include "platform/cloud.h"
#include "platform/device.h"
#include "platform/local_backups.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"

namespace orb {

using platform::CloudError;
using platform::CloudResult;
using platform::RecordPrecondition;

namespace {

// The service never answered: an account call counts that as cancelled, a
// record call (which has no cancel) as failed.
const char* AccountWord(const CloudResult& r) {
  if (r.ok()) return CloudConnector::RET_SUCCESS;
  return r.error == CloudError::kUnreachable ? CloudConnector::RET_CANCEL : CloudConnector::RET_FAULT;
}

// For the log: the error and the service's own words, never a revision or a key.
std::string Reason(const CloudResult& r) {
  std::string s = platform::CloudErrorName(r.error);
  if (!r.detail.empty()) s += " (" + r.detail + ")";
  return s;
}

// Builds a result for a failure found on this side, such as a record that does not parse, so that
// it goes through `Publish` like a service error.
CloudResult Failed(CloudError e) {
  CloudResult r;
  r.error = e;
  return r;
}

// `done` as a completion that runs only while `token` lives: an answer that
// comes after the connector's scene is gone is dropped.
template <typename F>
auto WhileAlive(const std::shared_ptr<bool>& token, F done) {
  // The completion holds only a weak pointer, so a pending request does not keep the token alive.
  // The token is a member of the connector and dies with it, which is why completions that capture
  // `this` must be wrapped here: the check comes before `this` is touched.
  return [alive = std::weak_ptr<bool>(token), done = std::move(done)](const auto&... answer) mutable {
    if (!alive.expired()) done(answer...);
  };
}

// Pads to two digits: 7 gives "07", 12 stays "12".
std::string D2(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string Sha256Hex(const std::string& text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // Two hex digits for each digest byte and one more for the terminating zero that sodium_bin2hex
  // writes: 32 * 2 + 1 = 65.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Folds only A to Z, whatever the locale; other bytes, including those of UTF-8 sequences, pass
// unchanged. `DeviceKeyKey` needs this so that an address typed with different capitals finds the
// same stored key.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// "yyyy/MM/dd HH:mm".
std::string MinuteText(const DateTime& t) {
  const CivilTime c = t.ToCivil();
  return std::to_string(c.year) + "/" + D2(c.month) + "/" + D2(c.day) + " " + D2(c.hour) + ":" + D2(c.minute);
}

// The date of a record's time stamp, "yyyy/MM/dd" ("" when it has none).
std::string StampDate(const std::string& stamp) {
  // The length check also guards the calls below, since substr throws when its start lies past the
  // end. "20240305030409" gives "2024/03/05".
  if (stamp.size() < 8) return "";
  return stamp.substr(0, 4) + "/" + stamp.substr(4, 2) + "/" + stamp.substr(6, 2);
}

}  // namespace

std::string CloudConnector::RevisionKey(const std::string& userId) { return "cloud_revision_" + userId; }
std::string CloudConnector::GameKey(const std::string& userId) { return "cloud_game_" + userId; }
// The address itself is not written into the store's key names.
std::string CloudConnector::DeviceKeyKey(const std::string& email) {
  // The first 32 hex digits are 16 bytes of the digest. Changing the folding or the length would
  // make keys already stored under the old names unreachable.
  return "cloud_device_" + Sha256Hex(Lower(email)).substr(0, 32);
}

std::string CloudConnector::GameDigest(const std::string& recordJson) {
  // Exceptions are turned off, so bad text yields a discarded value and the digest is "". Parsing
  // and dumping again removes differences in whitespace, but the ordered type keeps the field
  // order, so the same fields in another order give another digest.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(recordJson, nullptr, false);
  if (!doc.is_object()) return "";
  // Records that differ only in this field, say 3 restores left against 2, must give the same
  // digest: `AfterRefusedWrite` relies on it to recognise its own game.
  doc.erase(backup_record::KEY_BACKUP_COUNT);
  return Sha256Hex(doc.dump());
}

void CloudConnector::Configure(engine::Fields& f) {
  f.Ref("logText", logText, false);
  f.Ref("gameManager", gameManager);
  // The root of the record store, taken when the connector starts.
  myReference = Services(app()).cloud;
}

CloudRunState& CloudConnector::state() { return app().Shared<CloudRunState>(); }
std::string& CloudConnector::ret() { return state().ret; }
DateTime& CloudConnector::createUser_DT() { return state().createUser_DT; }
DateTime& CloudConnector::backup_DT() { return state().backup_DT; }
DateTime& CloudConnector::restore_DT() { return state().restore_DT; }

platform::CloudService* CloudConnector::Service() {
  // Fetched again on each call, and `auth` follows it. The result can be null: `Begin` and
  // `cloudAuth` test for that, while `Write`, `AskAbout` and the other later steps use it
  // directly, so they may run only inside an operation that already found a service.
  auth = Services(app()).cloud;
  return auth;
}

PlayController* CloudConnector::controller() const { return FindPlayController(gameManager); }
GameManager* CloudConnector::manager() const { return gameManager ? gameManager->Get<GameManager>() : nullptr; }

DateTime CloudConnector::Now() const {
  const GameManager* gm = manager();
  // Without a game manager this is a default DateTime, not an error; callers that need a real time
  // ask `HasNetworkTime`, which looks at the tag the value carries.
  return gm ? gm->ntpPastDateTime : DateTime{};
}

bool CloudConnector::HasNetworkTime() const { return Now().tag() == kNetTimeTag; }

void CloudConnector::PrependLog(const std::string& text) {
  // The newest text goes in front, so the log reads backwards: a success followed by a read error
  // shows "Read Error! success ".
  if (logText) logText->Text().text = text + logText->Text().text;
}

void CloudConnector::LogLine(const std::string& text) const {
  if (const platform::Log* log = Services(app()).log) log->Info(text);
}

void CloudConnector::WarnLine(const std::string& text) const {
  if (const platform::Log* log = Services(app()).log) log->Warn(text);
}

std::string CloudConnector::LangOfMail() const {
  const Language lang = app().Shared<LangState>().language;
  // Any language other than Japanese or the Chinese ones gets the English mail.
  return lang == Language::jp ? "ja" : IsChinese(lang) ? "zh" : "en";
}

platform::CloudService* CloudConnector::Begin() {
  // Emptied before the request goes out; otherwise a polling screen would take the previous
  // operation's word for the outcome of this one.
  ret().clear();
  lastError = CloudError::kNone;
  retryAfterSeconds = 0;
  platform::CloudService* cloud = Service();
  if (!cloud) ret() = RET_FAULT;
  return cloud;
}

platform::CloudService::Done CloudConnector::AccountAnswer(std::string call) {
  return WhileAlive(alive_, [this, call = std::move(call)](const CloudResult& r) {
    if (r.error == CloudError::kUnreachable) LogLine("It was canceled");
    else if (!r.ok()) WarnLine(call + " encountered an error: " + Reason(r));
    Publish(r, AccountWord(r));
  });
}

// `r` and `word` are separate because they can disagree: reading an account without a record
// publishes kNoRecord together with "success". The word is set last, so whoever sees it finds the
// error and the wait already in place.
void CloudConnector::Publish(const CloudResult& r, const char* word) {
  lastError = r.error;
  // The wait is kept for kSlowedDown alone and reset otherwise, so an old wait does not stick to a
  // later failure.
  retryAfterSeconds = r.error == CloudError::kSlowedDown ? r.retryAfterSeconds : 0;
  ret() = word;
}

bool CloudConnector::RestoreRefused() const {
  // Has meaning only straight after a restore, since `lastError` is shared by the operations: a
  // refused backup also leaves kConflict, and the summary of an empty account leaves kNoRecord.
  return lastError == CloudError::kConflict || lastError == CloudError::kInvalidInput ||
         lastError == CloudError::kNoRecord;
}

std::string CloudConnector::FormatTimeStamp(const DateTime& t) {
  const CivilTime c = t.ToCivil();
  // Hour 0 becomes 12, 12 stays 12 and 15 becomes 3, so 15:04:09 on 5 March 2024 gives
  // "20240305030409". Morning and afternoon look alike in the text, so stamps cannot be used to
  // order two backups of one day.
  const int hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  // Padding the year to four digits keeps the fixed positions at which `StampDate` cuts the text.
  std::string year = std::to_string(c.year);
  while (year.size() < 4) year = "0" + year;
  return year + D2(c.month) + D2(c.day) + D2(hour12) + D2(c.minute) + D2(c.second);
}

std::string CloudConnector::LocalTimeText(int64_t unixSeconds) const {
  const platform::Device* device = Services(app()).device;
  const int offset = device ? device->UtcOffsetSeconds() : kJstOffsetSeconds;
  // The subtraction treats the converted time as already shifted by kJstOffsetSeconds, so only the
  // difference to the device's own offset is added. With no device that difference is 0.
  return MinuteText(UnixTimeToDateTime(static_cast<double>(unixSeconds)).AddSeconds(offset - kJstOffsetSeconds));
}

std::optional<std::string> CloudConnector::BuildRecord(const DateTime& now, std::string& why) const {
  // Reads the preference store, which must exist here, and not the game model in memory.
  return backup_record::Build(*Services(app()).prefs, FormatTimeStamp(now), why);
}

std::optional<std::string> CloudConnector::RecordToSend() {
  std::string why;
  std::optional<std::string> record = BuildRecord(Now(), why);
  if (!record) {
    // A record the other device could never restore is not sent at all.
    PrependLog("Write error ");
    WarnLine("backup refused, nothing sent: " + why);
    // Ends the operation without `Publish`, so a caller that gets nothing back has only to return.
    // `Begin` must have run before, or the word set here would be cleared again.
    ret() = RET_FAULT;
  }
  return record;
}

// ---------------------------------------------------------------- what this device keeps

std::string CloudConnector::KnownRevision() const {
  const platform::PrefStore* prefs = Services(app()).prefs;
  const platform::CloudService* cloud = Services(app()).cloud;
  // No store, no service, nobody signed in and nothing recorded all give "". `cloudWrite` then
  // asks for an account without a record, so a record that does exist leads to a conflict and is
  // not overwritten blindly.
  if (!prefs || !cloud || cloud->userId().empty()) return "";
  return prefs->GetString(RevisionKey(cloud->userId()), "");
}

// Revision and digest describe the same record and must be replaced together: the first is named
// in the next backup, the second decides whether a refused one may be repeated.
void CloudConnector::KeepSync(const std::string& userId, const std::string& revision, const std::string& digest) {
  platform::PrefStore* prefs = Services(app()).prefs;
  if (!prefs || userId.empty()) return;
  prefs->SetString(RevisionKey(userId), revision);
  prefs->SetString(GameKey(userId), digest);
  prefs->Flush();
}

void CloudConnector::ForgetAccount(const std::string& userId, const std::string& email) {
  platform::PrefStore* prefs = Services(app()).prefs;
  if (!prefs) return;
  if (!userId.empty()) {
    // The entries are blanked, not removed; the readers of these keys treat "" as absent.
    prefs->SetString(RevisionKey(userId), "");
    prefs->SetString(GameKey(userId), "");
  }
  prefs->SetString(DeviceKeyKey(email), "");
  prefs->Flush();
}

CloudGameSummary CloudConnector::SummaryOf(const std::string& recordJson) const {
  CloudGameSummary out;
  std::string why;
  const auto rec = backup_record::Parse(recordJson, why);
  // A record that does not parse gives the empty summary (score 0, no character, no time) and no
  // error, so the conflict question can still be shown.
  if (!rec) return out;
  const backup_record::Best best = backup_record::HighestLevel(*rec, app().Shared<LangState>().language);
  out.score = rec->score;
  out.chara = best.shortName;
  out.level = best.level;
  out.time = StampDate(rec->timeStamp);
  return out;
}

CloudGameSummary CloudConnector::Summarize(const platform::RevisionSummary& s) const {
  CloudGameSummary out;
  out.score = s.score;
  // Name and level are filled as a pair: without an id, or with level 0, both keep their defaults.
  if (!s.bestCharaId.empty() && s.bestLevel > 0) {
    out.chara = CmnChara::GetShortName(CmnChara::COL_ID, s.bestCharaId, app().Shared<LangState>().language);
    out.level = s.bestLevel;
  }
  // The service's write time comes with hours and minutes; the fallback is the date alone, because
  // the record's own stamp does not tell morning from afternoon.
  out.time = s.updatedAt > 0 ? LocalTimeText(s.updatedAt) : StampDate(s.backupTimeStamp);
  return out;
}

void CloudConnector::TakeSummary(const backup_record::Record& rec) {
  const backup_record::Best best = backup_record::HighestLevel(rec, app().Shared<LangState>().language);
  // After this the stamp is not empty, even for a record without one; `ReadSummary` empties it
  // when a read starts.
  backupTimeStamp = rec.timeStamp.empty() ? NO_TIME_STAMP : rec.timeStamp;
  backupCount = rec.backupCount;
  hi_chara = best.shortName;
  hi_level = best.level;
}

// ---------------------------------------------------------------- account operations

void CloudConnector::cloudCreateUser(const std::string& userId, const std::string& password) {
  if (platform::CloudService* cloud = Begin())
    cloud->SignUp(userId, password, AccountAnswer("CreateUserWithEmailAndPasswordAsync"));
}

void CloudConnector::ResetPW(const std::string& userId) {
  if (platform::CloudService* cloud = Begin())
    cloud->RequestPasswordReset(userId, LangOfMail(), AccountAnswer("SendPasswordResetEmailAsync"));
}

void CloudConnector::SignIn(const std::string& id, const std::string& pw) {
  platform::CloudService* cloud = Begin();
  if (!cloud) return;
  platform::PrefStore* prefs = Services(app()).prefs;
  const std::string keyName = DeviceKeyKey(id);
  const std::string known = prefs ? prefs->GetString(keyName, "") : "";
  cloud->SignIn(id, pw, known, WhileAlive(alive_, [this, keyName, known](const CloudResult& r) {
    const char* word = AccountWord(r);
    if (r.ok()) {
      platform::PrefStore* prefs = Services(app()).prefs;
      const platform::CloudService* cloud = Services(app()).cloud;
      // Written only when the service gave a key and it differs from the one presented: an answer
      // without a key does not erase the stored one, and an unchanged key costs no flush.
      if (prefs && cloud && !cloud->deviceKey().empty() && cloud->deviceKey() != known) {
        prefs->SetString(keyName, cloud->deviceKey());
        prefs->Flush();
      }
      PrependLog("success ");
    } else if (word == std::string(RET_CANCEL)) {
      PrependLog("TokenAsync was canceled. ");
      LogLine("TokenAsync was canceled. " + Reason(r));
    } else {
      PrependLog("TokenAsync encountered an error: ");
      WarnLine("TokenAsync encountered an error: " + Reason(r));
    }
    Publish(r, word);
  }));
}

void CloudConnector::cloudAuth() {
  // A test sign-in that reports to the on-screen log only. It uses neither `Begin` nor `Publish`,
  // so the result word and `lastError` stay as they were.
  const platform::Settings* settings = Services(app()).settings;
  platform::CloudService* cloud = Service();
  const std::string email = settings ? settings->Text("cloud_test_email") : std::string();
  const std::string password = settings ? settings->Text("cloud_test_password") : std::string();
  if (!cloud || email.empty() || password.empty()) {
    PrependLog("no test account is set ");
    return;
  }
  cloud->SignIn(email, password, "", WhileAlive(alive_, [this](const CloudResult& r) {
    if (r.ok()) PrependLog("success ");
    else if (r.error == CloudError::kUnreachable) PrependLog("TokenAsync was canceled. ");
    else PrependLog("TokenAsync encountered an error: ");
  }));
  PrependLog("UserId: " + cloud->userId() + " ");
}

void CloudConnector::cloudDeleteAccount(const std::string& id, const std::string& pw) {
  platform::CloudService* cloud = Begin();
  if (!cloud) return;
  const platform::PrefStore* prefs = Services(app()).prefs;
  const std::string known = prefs ? prefs->GetString(DeviceKeyKey(id), "") : "";
  // Signed in with the very address the player confirmed: the account deleted is that one.
  cloud->SignIn(id, pw, known, WhileAlive(alive_, [this, id, pw](const CloudResult& r) {
    if (!r.ok()) {
      WarnLine("account deletion: the sign-in failed: " + Reason(r));
      // The operation ends here, before any deletion is asked for; the stored keys stay.
      return Publish(r, AccountWord(r));
    }
    platform::CloudService* cloud = Service();
    // Read before the deletion, so that `ForgetAccount` has the id whatever the service holds
    // afterwards.
    const std::string userId = cloud->userId();
    cloud->DeleteAccount(pw, WhileAlive(alive_, [this, id, userId](const CloudResult& d) {
      if (d.ok()) {
        ForgetAccount(userId, id);
        LogLine("the cloud account was deleted with its backups; the game on this device is unchanged");
      } else {
        WarnLine("the cloud account could not be deleted: " + Reason(d));
      }
      Publish(d, AccountWord(d));
    }));
  }));
}

// ---------------------------------------------------------------- backing up

void CloudConnector::cloudWrite() {
  // A new attempt withdraws the question of an earlier one; `cloudReplace` then has nothing to
  // answer until another conflict is found.
  conflict = false;
  if (!Begin()) return;
  const std::optional<std::string> record = RecordToSend();
  if (!record) return;
  const std::string known = KnownRevision();
  // With "r7" stored, the write succeeds only if the cloud still holds "r7"; with nothing stored,
  // only if the account is empty. The final `true` permits one automatic repeat after a conflict.
  Write(*record, known.empty() ? RecordPrecondition::NoRecord() : RecordPrecondition::Revision(known),
        true);
}

void CloudConnector::cloudReplace() {
  // Must be taken before the next line clears the flag. Clearing it makes each answer good for one
  // attempt: a second call without a new question ends in "fault".
  const bool asked = conflict && !conflictRevision_.empty();
  conflict = false;
  if (!Begin() || !asked) {
    WarnLine("backup over the cloud's record: no question was asked about one");
    ret() = RET_FAULT;
    return;
  }
  // Built again from the game as it is now, so it can be newer than the one the question showed.
  const std::optional<std::string> record = RecordToSend();
  if (!record) return;
  // No automatic repeat here: if the cloud changed since the question, the player is asked again
  // about the new record.
  Write(*record, RecordPrecondition::Revision(conflictRevision_), false);
}

void CloudConnector::Write(const std::string& record, const RecordPrecondition& expected, bool mayRetry) {
  platform::CloudService* cloud = Service();
  // Taken when the request leaves, so the answer is filed under the account it was sent for even
  // if another one is signed in by then.
  const std::string userId = cloud->userId();
  cloud->WriteRecord(record, expected, WhileAlive(alive_, [this, record, userId, mayRetry](const CloudResult& r) {
    if (r.ok()) {
      KeepSync(userId, r.revision, GameDigest(record));
      PrependLog("success ");
      return Publish(r, RET_SUCCESS);
    }
    // Nothing is published on this branch, so the word stays empty and the screen goes on waiting
    // while the cloud's record is read.
    if (r.error == CloudError::kConflict) return AfterRefusedWrite(record, mayRetry);
    PrependLog("Write error ");
    WarnLine("backup write failed: " + Reason(r));
    Publish(r, RET_FAULT);
  }));
}

void CloudConnector::AfterRefusedWrite(const std::string& record, bool mayRetry) {
  LogLine("backup refused: the cloud holds a backup this device has not read; reading it");
  platform::CloudService* cloud = Service();
  cloud->ReadRecord(WhileAlive(alive_, [this, record, mayRetry](const CloudResult& r, const std::string& text) {
    // An answer without a revision counts as a failure too, because both ways onward must name the
    // revision they overwrite.
    if (!r.ok() || r.revision.empty()) {
      PrependLog("Write error ");
      WarnLine("backup refused, and the cloud's record could not be read: " + Reason(r));
      return Publish(r.ok() ? Failed(CloudError::kServiceError) : r, RET_FAULT);
    }
    const platform::PrefStore* prefs = Services(app()).prefs;
    const platform::CloudService* cloud = Services(app()).cloud;
    const std::string seen = prefs && cloud ? prefs->GetString(GameKey(cloud->userId()), "") : "";
    // The digest must be known and equal. If this device wrote a game with 3 restores left and
    // another device restored it, the cloud now holds the same game with 2 left: the digests match
    // and the write is repeated.
    if (mayRetry && !seen.empty() && GameDigest(text) == seen) {
      LogLine("the cloud holds the game this device last backed up or restored, with fewer restores left; "
              "backing up over it");
      // Names the revision just read and allows no further repeat. Should the record change once
      // more in between, the next refusal ends in the question, so two devices cannot keep each
      // other looping.
      return Write(record, RecordPrecondition::Revision(r.revision), false);
    }
    AskAbout(record, text, r.revision);
  }));
}

void CloudConnector::AskAbout(const std::string& record, const std::string& cloudText,
                              const std::string& cloudRevision) {
  conflictDevice = SummaryOf(record);
  if (const GameManager* gm = manager()) {
    const platform::Device* device = Services(app()).device;
    // Replaces the stamp's date from `SummaryOf` with the current time on the device's clock,
    // because this game would be backed up now.
    conflictDevice.time = MinuteText(gm->ntpPastDateTimeGmt.AddSeconds(device ? device->UtcOffsetSeconds() : 0));
  }
  conflictCloud = SummaryOf(cloudText);
  conflictRevision_ = cloudRevision;
  // The list knows when the cloud's record was written; without it the question shows the record's date.
  Service()->ListRevisions(WhileAlive(alive_, [this, cloudRevision](const CloudResult& r,
                                                                     const platform::RevisionList& list) {
    if (r.ok())
      for (const platform::RevisionSummary& s : list.revisions)
        if (s.revision == cloudRevision && s.updatedAt > 0) conflictCloud.time = LocalTimeText(s.updatedAt);
    // Raised only once the list has answered, successfully or not, so both summaries are complete
    // when a screen sees the flag.
    conflict = true;
    PrependLog("Write error ");
    WarnLine("backup refused: the cloud holds another game; the player is asked");
    // The list's own result is not published: the outcome of the backup is the conflict, even when
    // the list was read well.
    Publish(Failed(CloudError::kConflict), RET_FAULT);
  }));
}

// ---------------------------------------------------------------- restoring

void CloudConnector::cloudBackupComfirm() { ReadSummary(""); }

void CloudConnector::cloudReadBackup(const std::string& revision) { ReadSummary(revision); }

void CloudConnector::ReadSummary(const std::string& revision) {
  platform::CloudService* cloud = Begin();
  backupTimeStamp.clear();
  // Dropped before the request, so that a failed read leaves no older record that `cloudRestore`
  // would accept.
  summaryRead_ = false;
  summaryOlder = false;
  auto fail = [this](const CloudResult& r, const std::string& why) {
    PrependLog("Read Error! ");
    WarnLine("backup summary read failed: " + why);
    backupTimeStamp = NO_TIME_STAMP;
    Publish(r, RET_FAULT);
  };
  if (!cloud) return fail(Failed(CloudError::kServiceError), "no cloud service");
  auto take = WhileAlive(alive_, [this, fail, revision](const CloudResult& r, const std::string& text) {
    // Only the current backup may be missing without an error; a named older one that is gone is a
    // failure. `summaryRead_` stays false here, so an empty record cannot be restored.
    if (revision.empty() && r.error == CloudError::kNoRecord) {
      // An account that never backed up reads as an empty record: count 0.
      TakeSummary(backup_record::Record{});
      return Publish(r, RET_SUCCESS);
    }
    if (!r.ok()) return fail(r, Reason(r));
    std::string why;
    auto parsed = backup_record::Parse(text, why);
    if (!parsed) return fail(Failed(CloudError::kServiceError), why);
    TakeSummary(*parsed);
    summaryText_ = text;
    // The restore must name a revision, so the requested one stands in when the answer carries
    // none.
    summaryRevision_ = r.revision.empty() ? revision : r.revision;
    // Choosing the list's current entry counts as the current backup, so its count is lowered on
    // the record itself. `currentBackup` comes from `cloudListBackups`, which has to finish first:
    // while it is empty, any named revision counts as older.
    summaryOlder = !revision.empty() && revision != currentBackup;
    summaryRead_ = true;
    Publish(r, RET_SUCCESS);
  });
  if (revision.empty()) cloud->ReadRecord(take);
  else cloud->ReadRevision(revision, take);
}

void CloudConnector::cloudListBackups() {
  // Emptied at the start, so a failed read leaves no entries from an earlier list, perhaps of
  // another account.
  backups.clear();
  currentBackup.clear();
  platform::CloudService* cloud = Begin();
  if (!cloud) return;
  cloud->ListRevisions(WhileAlive(alive_, [this](const CloudResult& r, const platform::RevisionList& list) {
    if (!r.ok()) {
      PrependLog("Read Error! ");
      WarnLine("the list of older backups could not be read: " + Reason(r));
      return Publish(r, RET_FAULT);
    }
    backups = list.revisions;
    currentBackup = list.current;
    Publish(r, RET_SUCCESS);
  }));
}

bool CloudConnector::CommitRestore(const backup_record::Record& rec, const std::string& text,
                                   const std::string& revision, const ModelChange& alongside, std::string& why) {
  // Looked up when the answer arrives, not when the restore was asked for, since the play screen
  // can go away in between.
  PlayController* ctl = controller();
  platform::LocalBackups* localBackups = Services(app()).backups;
  if (!ctl) {
    why = "the play screen is gone";
    return false;
  }
  if (!localBackups) {
    why = "local backups are not available, so the game it would replace could not be kept";
    return false;
  }
  // One commit: every restored value, what the screen resets with them and
  // what this device now knows of the cloud reach the store together or not at all.
  ModelChange change;
  backup_record::AddRestore(rec, change);
  for (const auto& [key, v] : alongside.writes()) {
    // The last branch takes whatever is neither int32_t nor string as a float; std::get throws if
    // the variant ever holds another type, so a new type needs its own branch.
    if (const auto* i = std::get_if<int32_t>(&v)) change.SetInt(key, *i);
    else if (const auto* s = std::get_if<std::string>(&v)) change.SetString(key, *s);
    else change.SetFloat(key, std::get<float>(v));
  }
  const platform::CloudService* cloud = Services(app()).cloud;
  if (cloud && !cloud->userId().empty()) {
    // After the restore this device counts as having read that revision, so its next backup names
    // it. The digest comes from the text as read; the lowered count does not affect it.
    change.SetString(RevisionKey(cloud->userId()), revision);
    change.SetString(GameKey(cloud->userId()), GameDigest(text));
  }
  // The callback captures locals by reference and so must run before this call returns. It reports
  // success even if the commit could not reach the store, because the restored values are already
  // live in memory.
  return localBackups->ReplaceKeepingCopy(DeviceTime(Services(app())), [&](std::string&) {
    if (!ctl->model().Commit(change))
      WarnLine("the restored game is kept in memory; the store could not be written yet and is tried again");
    return true;
  }, why);
}

void CloudConnector::BackupCountDesc(platform::CloudService::Done done) {
  // Lowered first, and only on the revision the summary read: of two devices
  // restoring from one summary, one restores; a backup changed meanwhile
  // restores nothing.
  const std::string patch = nlohmann::json{{backup_record::KEY_BACKUP_COUNT, backupCount - 1}}.dump();
  if (summaryOlder) Service()->PatchRevision(summaryRevision_, patch, std::move(done));
  else Service()->PatchRecord(patch, summaryRevision_, std::move(done));
}

uint64_t CloudConnector::cloudRestore(const ModelChange& alongside) {
  platform::CloudService* cloud = Begin();
  // Drawn before any check, so the early failures also return a ticket of their own.
  const uint64_t ticket = ++state().readTicket;
  auto fail = [this](const std::string& why) {
    PrependLog("Read Error! ");
    WarnLine("restore refused, nothing restored: " + why);
    Publish(Failed(CloudError::kServiceError), RET_FAULT);
  };
  std::string why;
  // Parsed from the text the summary kept, not read again: what is restored is what the player was
  // shown.
  const std::optional<backup_record::Record> rec =
      summaryRead_ ? backup_record::Parse(summaryText_, why) : std::nullopt;
  if (!cloud || !controller()) {
    fail("no cloud service or no game");
    return ticket;
  }
  if (!rec) {
    fail(summaryRead_ ? why : "no backup was read to restore");
    return ticket;
  }
  // Checked before the count is spent.
  if (!Services(app()).backups) {
    fail("local backups are not available, so the game it would replace could not be kept");
    return ticket;
  }
  const int32_t next = backupCount - 1;
  const std::string text = summaryText_;
  // One summary serves one restore. Its revision is used up by the lowering, so another attempt
  // needs a new `ReadSummary`.
  summaryRead_ = false;
  BackupCountDesc(WhileAlive(alive_, [this, ticket, next, rec = *rec, text, alongside](const CloudResult& r) {
    // Tested before anything else and left without publishing: the screen has stopped waiting, and
    // the word may already belong to a later operation.
    if (Abandoned(ticket)) {
      WarnLine(r.ok() ? "the restore count was lowered after the screen had given up on the restore; nothing restored"
                      : "a restore answer came after the screen had given up on it; nothing restored");
      return;
    }
    if (!r.ok()) {
      PrependLog("BkCnt error ");
      WarnLine("the restore count could not be lowered, nothing restored: " + Reason(r));
      return Publish(r, RET_FAULT);
    }
    PrependLog("bkCnt:" + std::to_string(next));
    std::string why;
    if (!CommitRestore(rec, text, r.revision, alongside, why)) {
      PrependLog("Read Error! ");
      WarnLine("the restore count was lowered, but nothing was restored: " + why);
      return Publish(Failed(CloudError::kServiceError), RET_FAULT);
    }
    Publish(r, RET_SUCCESS);
  }));
  return ticket;
}

uint64_t CloudConnector::cloudRead(const ModelChange& alongside) {
  platform::CloudService* cloud = Begin();
  const uint64_t ticket = ++state().readTicket;
  auto fail = [this](const CloudResult& r, const std::string& why) {
    PrependLog("Read Error! ");
    WarnLine("restore read failed, nothing restored: " + why);
    Publish(r, RET_FAULT);
  };
  if (!cloud || !controller()) {
    fail(Failed(CloudError::kServiceError), "no cloud service or no game");
    return ticket;
  }
  // Needs no earlier summary: text and revision come from this one answer, so the pair handed to
  // `CommitRestore` belongs together.
  cloud->ReadRecord(WhileAlive(alive_, [this, fail, ticket, alongside](const CloudResult& r, const std::string& text) {
    if (Abandoned(ticket)) {
      WarnLine("a restore answer came after the screen had given up on it; nothing restored");
      return;
    }
    if (!r.ok()) return fail(r, Reason(r));
    std::string why;
    const auto rec = backup_record::Parse(text, why);
    if (!rec) return fail(Failed(CloudError::kServiceError), why);
    if (!CommitRestore(*rec, text, r.revision, alongside, why)) return fail(Failed(CloudError::kServiceError), why);
    Publish(r, RET_SUCCESS);
  }));
  return ticket;
}

void CloudConnector::AbandonRead(uint64_t ticket) {
  // The mark only rises. Tickets grow by one for each restore, so giving up on 5 also covers 1 to
  // 4, leaves 6 untouched, and a late call for 3 changes nothing.
  if (state().readAbandoned < ticket) state().readAbandoned = ticket;
}

// The first ticket is 1 and the mark starts at 0, so a restore does not count as given up until
// `AbandonRead` names it or a later one.
bool CloudConnector::Abandoned(uint64_t ticket) { return state().readAbandoned >= ticket; }

}  // namespace orb
