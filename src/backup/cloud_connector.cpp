#include "backup/cloud_connector.h"

#include <nlohmann/json.hpp>

#include "backup/backup_record.h"
#include "core/game_manager.h"
#include "core/keys.h"
#include "core/network_time.h"
#include "core/services.h"
#include "data/lang.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"
#include "platform/cloud.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace orb {

using platform::CloudError;
using platform::CloudResult;

namespace {

// The service never answered: an account call counts that as cancelled, a
// record call (which has no cancel) as failed.
const char* AccountWord(const CloudResult& r) {
  if (r.ok()) return CloudConnector::RET_SUCCESS;
  return r.error == CloudError::kUnreachable ? CloudConnector::RET_CANCEL : CloudConnector::RET_FAULT;
}

std::string Reason(const CloudResult& r) {
  std::string s = platform::CloudErrorName(r.error);
  if (!r.detail.empty()) s += " (" + r.detail + ")";
  return s;
}

std::string D2(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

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
  auth = Services(app()).cloud;
  return auth;
}

PlayController* CloudConnector::controller() const { return FindPlayController(gameManager); }
GameManager* CloudConnector::manager() const { return gameManager ? gameManager->Get<GameManager>() : nullptr; }

DateTime CloudConnector::Now() const {
  const GameManager* gm = manager();
  return gm ? gm->ntpPastDateTime : DateTime{};
}

bool CloudConnector::HasNetworkTime() const { return Now().tag() == kNetTimeTag; }

void CloudConnector::PrependLog(const std::string& text) {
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
  return lang == Language::jp ? "ja" : IsChinese(lang) ? "zh" : "en";
}

std::string CloudConnector::FormatTimeStamp(const DateTime& t) {
  const CivilTime c = t.ToCivil();
  const int hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  std::string year = std::to_string(c.year);
  while (year.size() < 4) year = "0" + year;
  return year + D2(c.month) + D2(c.day) + D2(hour12) + D2(c.minute) + D2(c.second);
}

std::optional<std::string> CloudConnector::BuildRecord(const DateTime& now, std::string& why) const {
  return backup_record::Build(*Services(app()).prefs, FormatTimeStamp(now), why);
}

// ---------------------------------------------------------------- account operations

void CloudConnector::cloudCreateUser(const std::string& userId, const std::string& password) {
  ret().clear();
  platform::CloudService* cloud = Service();
  if (!cloud) {
    ret() = RET_FAULT;
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  cloud->SignUp(userId, password, [this, alive](const CloudResult& r) {
    if (alive.expired()) return;
    if (r.error == CloudError::kUnreachable) LogLine("It was canceled");
    else if (!r.ok()) WarnLine("CreateUserWithEmailAndPasswordAsync encountered an error: " + Reason(r));
    ret() = AccountWord(r);
  });
}

void CloudConnector::ResetPW(const std::string& userId) {
  ret().clear();
  platform::CloudService* cloud = Service();
  if (!cloud) {
    ret() = RET_FAULT;
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  cloud->RequestPasswordReset(userId, LangOfMail(), [this, alive](const CloudResult& r) {
    if (alive.expired()) return;
    if (r.error == CloudError::kUnreachable) LogLine("It was canceled");
    else if (!r.ok()) WarnLine("SendPasswordResetEmailAsync encountered an error: " + Reason(r));
    ret() = AccountWord(r);
  });
}

void CloudConnector::SignIn(const std::string& id, const std::string& pw) {
  ret().clear();
  platform::CloudService* cloud = Service();
  if (!cloud) {
    ret() = RET_FAULT;
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  cloud->SignIn(id, pw, [this, alive](const CloudResult& r) {
    if (alive.expired()) return;
    const char* word = AccountWord(r);
    if (r.ok()) {
      PrependLog("success ");
    } else if (word == std::string(RET_CANCEL)) {
      PrependLog("TokenAsync was canceled. ");
      LogLine("TokenAsync was canceled. " + Reason(r));
    } else {
      PrependLog("TokenAsync encountered an error: ");
      WarnLine("TokenAsync encountered an error: " + Reason(r));
    }
    ret() = word;
  });
}

void CloudConnector::cloudAuth() {
  const platform::Settings* settings = Services(app()).settings;
  platform::CloudService* cloud = Service();
  const std::string email = settings ? settings->Text("cloud_test_email") : std::string();
  const std::string password = settings ? settings->Text("cloud_test_password") : std::string();
  if (!cloud || email.empty() || password.empty()) {
    PrependLog("no test account is set ");
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  cloud->SignIn(email, password, [this, alive](const CloudResult& r) {
    if (alive.expired()) return;
    if (r.ok()) PrependLog("success ");
    else if (r.error == CloudError::kUnreachable) PrependLog("TokenAsync was canceled. ");
    else PrependLog("TokenAsync encountered an error: ");
  });
  PrependLog("UserId: " + cloud->userId() + " ");
}

// ---------------------------------------------------------------- record operations

void CloudConnector::cloudWrite() {
  ret().clear();
  platform::CloudService* cloud = Service();
  if (!cloud) {
    ret() = RET_FAULT;
    return;
  }
  std::string why;
  const std::optional<std::string> record = BuildRecord(Now(), why);
  if (!record) {
    PrependLog("Write error ");
    WarnLine("backup refused, nothing sent: " + why);
    ret() = RET_FAULT;
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  cloud->WriteRecord(*record, [this, alive](const CloudResult& r) {
    if (alive.expired()) return;
    if (r.ok()) {
      PrependLog("success ");
    } else {
      PrependLog("Write error ");
      WarnLine("backup write failed: " + Reason(r));
    }
    ret() = r.ok() ? RET_SUCCESS : RET_FAULT;
  });
}

void CloudConnector::cloudBackupComfirm() {
  ret().clear();
  backupTimeStamp.clear();
  platform::CloudService* cloud = Service();
  auto fail = [this](const std::string& why) {
    PrependLog("Read Error! ");
    WarnLine("backup summary read failed: " + why);
    backupTimeStamp = NO_TIME_STAMP;
    ret() = RET_FAULT;
  };
  if (!cloud) return fail("no cloud service");
  std::weak_ptr<bool> alive = alive_;
  cloud->ReadRecord([this, alive, fail](const CloudResult& r, const std::string& text) {
    if (alive.expired()) return;
    backup_record::Record rec;
    if (r.error == CloudError::kNoRecord) {
      // An account that never backed up reads as an empty record: count 0.
    } else if (!r.ok()) {
      return fail(Reason(r));
    } else {
      std::string why;
      auto parsed = backup_record::Parse(text, why);
      if (!parsed) return fail(why);
      rec = std::move(*parsed);
    }
    const backup_record::Best best = backup_record::HighestLevel(rec, app().Shared<LangState>().language);
    backupTimeStamp = rec.timeStamp.empty() ? NO_TIME_STAMP : rec.timeStamp;
    backupCount = rec.backupCount;
    hi_chara = best.shortName;
    hi_level = best.level;
    ret() = RET_SUCCESS;
  });
}

uint64_t CloudConnector::cloudRead(const ModelChange& alongside) {
  ret().clear();
  const uint64_t ticket = ++state().readTicket;
  platform::CloudService* cloud = Service();
  auto fail = [this](const std::string& why) {
    PrependLog("Read Error! ");
    WarnLine("restore read failed, nothing restored: " + why);
    ret() = RET_FAULT;
  };
  if (!cloud || !controller()) {
    fail("no cloud service or no game");
    return ticket;
  }
  std::weak_ptr<bool> alive = alive_;
  cloud->ReadRecord([this, alive, fail, ticket, alongside](const CloudResult& r, const std::string& text) {
    if (alive.expired()) return;
    if (state().readAbandoned >= ticket) {
      WarnLine("a restore answer came after the screen had given up on it; nothing restored");
      return;
    }
    if (!r.ok()) return fail(Reason(r));
    std::string why;
    const auto rec = backup_record::Parse(text, why);
    if (!rec) return fail(why);
    PlayController* ctl = controller();
    if (!ctl) return fail("the play screen is gone");
    // One commit: every restored value and what the screen resets with them
    // reach the store together or not at all.
    ModelChange change;
    backup_record::AddRestore(*rec, change);
    for (const auto& [key, v] : alongside.writes()) {
      if (const auto* i = std::get_if<int32_t>(&v)) change.SetInt(key, *i);
      else if (const auto* s = std::get_if<std::string>(&v)) change.SetString(key, *s);
      else change.SetFloat(key, std::get<float>(v));
    }
    if (!ctl->model().Commit(change))
      WarnLine("the restored game is kept in memory; the store could not be written yet and is tried again");
    ret() = RET_SUCCESS;
  });
  return ticket;
}

void CloudConnector::AbandonRead(uint64_t ticket) {
  if (state().readAbandoned < ticket) state().readAbandoned = ticket;
}

void CloudConnector::BackupCountDesc() {
  platform::CloudService* cloud = Service();
  if (!cloud) {
    ret() = RET_FAULT;
    return;
  }
  const int32_t next = backupCount - 1;
  nlohmann::json patch = {{backup_record::KEY_BACKUP_COUNT, next}};
  std::weak_ptr<bool> alive = alive_;
  cloud->PatchRecord(patch.dump(), [this, alive, next](const CloudResult& r) {
    if (alive.expired()) return;
    if (r.ok()) {
      PrependLog("bkCnt:" + std::to_string(next));
    } else {
      PrependLog("BkCnt error ");
      WarnLine("the restore count could not be lowered: " + Reason(r));
    }
    ret() = r.ok() ? RET_SUCCESS : RET_FAULT;
  });
}

}  // namespace orb
