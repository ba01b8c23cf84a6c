// The cloud screens on the whole game in memory, against the in-memory cloud
// service: the account panels' checks and outcomes, backing up, the restore
// with its summary, its limit and its interval, and restores that fail
// without touching the game.
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "backup/backup_record.h"
#include "backup/backup_screens.h"
#include "backup/cloud_connector.h"
#include "core/encodings.h"
#include "data/chara.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using platform::CloudError;
using testing::GameFixture;

// 2026-12-23 15:04:05 in Tokyo (06:04:05 UTC).
constexpr double kNow = 1798005845;
constexpr const char* kMail = "miko@shrine.example.org";
constexpr const char* kPass = "Kagura2026";

class CloudScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    g.device.locale = "en_US";
    g.SeedPlayedGame(12345);
    g.prefs.SetInt("LEVEL_VELKA", 7);
    g.prefs.SetInt("TICKET_CNT", 4);
    g.SetNetworkTime(kNow);
    g.Start();
    g.Frames(3);
  }

  CloudConnector& connector() { return *g.Find("CloudConnector")->Get<CloudConnector>(); }
  void Type(const std::string& path, const std::string& text) {
    engine::Node* n = g.Find(path);
    ASSERT_TRUE(n && n->input) << path;
    engine::App::SetInputText(*n, text);
  }
  std::string Input(const std::string& path) {
    engine::Node* n = g.Find(path);
    return n && n->input ? n->input->text : "<no input at " + path + ">";
  }
  bool Usable(const std::string& path) {
    engine::Node* n = g.Find(path);
    return n && n->button && n->button->interactable;
  }
  void Click(const std::string& path) {
    g.Press(path);
    g.Frames(1);
  }

  // Opens the backup screen and backs up with these entries; waits the routines out.
  void BackUp(const std::string& mail = kMail, const std::string& pass = kPass) {
    if (!g.Find("CanvasBackup")) Click("CanvasGame/ButtonBackup");
    Type("CanvasBackup/InputFieldId", mail);
    Type("CanvasBackup/InputFieldPw", pass);
    Click("CanvasBackup/ButtonOk");
    g.Wait(11);
  }
  // Opens the restore screen and asks: the summary or a message.
  void AskRestore(const std::string& mail = kMail, const std::string& pass = kPass) {
    if (!g.Find("CanvasRestore")) Click("CanvasGame/ButtonRestore");
    Type("CanvasRestore/InputFieldId", mail);
    Type("CanvasRestore/InputFieldPw", pass);
    Click("CanvasRestore/ButtonOk");
    g.Wait(11);
  }
  // Any object, shown or hidden.
  std::string AnyText(const std::string& path) {
    engine::PathMatch m = g.app->scene()->FindPath(path, true);
    return m.nodes.size() == 1 && m.nodes[0]->text ? m.nodes[0]->text->text : "<no text at " + path + ">";
  }
  // KAPPA's entry in the character list (roster order, four to a row).
  std::string KappaSlot() {
    const size_t row = *CmnChara::tableChara().FindRow("ID", "KAPPA");
    return "CanvasChara/Content/*[" + std::to_string(row / 4) + "]/ButtonSd" + std::to_string(row % 4 + 1);
  }
  // Runs frames until `seconds` of network time have passed since `since`.
  void WaitSince(const DateTime& since, double seconds) {
    while (connector().Now().SecondsSince(since) < seconds) g.Frames(1);
  }
  std::string RestoreMessage() { return g.Text("CanvasRestore/ImageMsgBox/TextMessage"); }
  std::string BackupMessage() { return g.Text("CanvasBackup/ImageMsgBox/TextMessage"); }

  // Every stored value as text, to compare the whole game before and after.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> out;
    std::vector<std::string> keys = {"SCORE", "main_chara", "TICKET_CNT", "FCLT_TORO", "FCLT_AKSIC",
                                     "LV100_BUTTON_DATE", "TICKET_BUY_DATE"};
    for (size_t i = 0; i < CmnChara::tableChara().rowCount(); ++i) {
      keys.push_back("LEVEL_" + CmnChara::tableChara().Cell(i, "ID"));
      keys.push_back("LOVE_" + CmnChara::tableChara().Cell(i, "ID"));
    }
    for (const auto& k : keys) {
      auto v = g.prefs.Raw(k);
      out[k] = v ? platform::PrefValueToText(*v) : "(absent)";
    }
    return out;
  }

  GameFixture g;
};

// ---------------------------------------------------------------- the record

TEST_F(CloudScreens, TheRecordHoldsTheFieldsInOrderWithTheirTypes) {
  g.prefs.SetString("LOVE_VELKA", "99");
  g.prefs.SetString("LV100_BUTTON_DATE", ",VELKA,20261222");
  std::string why;
  const std::string text = connector().BuildRecord(DateTime::FromCivil(2026, 12, 23, 15, 4, 5, 1), why).value_or("");
  const auto doc = nlohmann::ordered_json::parse(text);
  const size_t rows = CmnChara::tableChara().rowCount();
  ASSERT_EQ(doc.size(), rows * 2 + 24);
  auto it = doc.begin();
  for (size_t i = 0; i < rows; ++i, ++it) {
    const std::string id = CmnChara::tableChara().Cell(i, "ID");
    EXPECT_EQ(it.key(), "LEVEL_" + id);
    EXPECT_TRUE(it.value().is_number_integer());
    ++it;
    EXPECT_EQ(it.key(), "LOVE_" + id);
    EXPECT_TRUE(it.value().is_string());
  }
  const std::vector<std::string> fixed = {
      "FCLT_TORO", "FCLT_SAISENBOX", "FCLT_CHOZU", "FCLT_OMIKUJI", "FCLT_OMIKOSHI", "FCLT_KOMAINU", "FCLT_DASHI",
      "FCLT_KOMAGITSUNE", "FCLT_SHIMENAWA", "FCLT_ISHITORO", "FCLT_OBELISK", "FCLT_AKSIC", "TICKET_CNT", "SCORE",
      "TICKET_BUY_DATE", "TICKET_BUY_CNT", "LV100_REWARD_DATE", "LV100_TICKET_CNT", "LV100_GOLD_CNT",
      "LV100_SILVER_CNT", "LV100_RED_CNT", "LV100_BUTTON_DATE", "backupTimeStamp", "backupCount"};
  for (const auto& key : fixed) {
    ASSERT_NE(it, doc.end());
    EXPECT_EQ(it.key(), key);
    ++it;
  }
  EXPECT_EQ(doc["LEVEL_VELKA"], 7);
  EXPECT_EQ(doc["LOVE_VELKA"], "99");
  EXPECT_EQ(doc["LOVE_KAPPA"], "0");
  EXPECT_EQ(doc["SCORE"], 12345);
  EXPECT_TRUE(doc["SCORE"].is_number_integer());
  EXPECT_EQ(doc["TICKET_BUY_DATE"], "19000101");
  EXPECT_EQ(doc["LV100_BUTTON_DATE"], ",VELKA,20261222");
  EXPECT_EQ(doc["backupTimeStamp"], "20261223030405");
  EXPECT_EQ(doc["backupCount"], 2);
}

TEST(CloudRecord, TheTimeStampTakesTheTwelveHourClock) {
  struct Case {
    int hour, minute;
    const char* stamp;
  } cases[] = {
      {15, 4, "20261223030405"}, {3, 4, "20261223030405"}, {0, 30, "20261223123005"},
      {12, 0, "20261223120005"}, {23, 59, "20261223115905"}, {9, 7, "20261223090705"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CloudConnector::FormatTimeStamp(DateTime::FromCivil(2026, 12, 23, c.hour, c.minute, 5, 1)), c.stamp)
        << c.hour << ":" << c.minute;
}

TEST(CloudRecord, ARecordTheGameCannotHoldIsRefusedWhole) {
  struct Case {
    const char* json;
    const char* why;  // part of the reason
  } cases[] = {
      {"[1,2]", "not a JSON object"},
      {"\"text\"", "not a JSON object"},
      {"{\"LEVEL_VELKA\": \"3\"}", "LEVEL_VELKA"},
      {"{\"LEVEL_VELKA\": 1001}", "LEVEL_VELKA"},
      {"{\"LEVEL_VELKA\": -1}", "LEVEL_VELKA"},
      {"{\"LEVEL_VELKA\": 2.5}", "LEVEL_VELKA"},
      {"{\"LOVE_VELKA\": 12}", "LOVE_VELKA"},
      {"{\"LOVE_VELKA\": \"1,000\"}", "LOVE_VELKA"},
      {"{\"FCLT_TORO\": 3000000000}", "FCLT_TORO"},
      {"{\"TICKET_CNT\": -5}", "TICKET_CNT"},
      {"{\"SCORE\": \"100\"}", "SCORE"},
      {"{\"SCORE\": 18446744073709551615}", "SCORE"},
      {"{\"TICKET_BUY_DATE\": 20261223}", "TICKET_BUY_DATE"},
      {"{\"backupCount\": \"2\"}", "backupCount"},
      {"{\"backupTimeStamp\": null}", "backupTimeStamp"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(backup_record::Parse(c.json, why)) << c.json;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.json << " gave " << why;
  }
  std::string why;
  const auto r = backup_record::Parse("{\"LEVEL_KAPPA\": 5, \"SCORE\": 9223372036854775807, \"extra\": [1]}", why);
  ASSERT_TRUE(r) << why;
  EXPECT_EQ(r->score, INT64_MAX);
  EXPECT_EQ(r->backupCount, 0);
  EXPECT_EQ(r->loves.front(), "0");
}

TEST(CloudRecord, TheBestCharacterIsTheFirstOfTheHighestLevel) {
  backup_record::Record r;
  r.levels.assign(CmnChara::tableChara().rowCount(), 0);
  EXPECT_EQ(backup_record::HighestLevel(r, Language::en).shortName, "");
  EXPECT_EQ(backup_record::HighestLevel(r, Language::en).level, 0);
  r.levels[3] = 40;
  r.levels[5] = 40;
  r.levels[1] = 39;
  const auto best = backup_record::HighestLevel(r, Language::en);
  EXPECT_EQ(best.level, 40);
  EXPECT_EQ(best.shortName, CmnChara::GetShortName("ID", CmnChara::tableChara().Cell(3, "ID"), Language::en));
}

// ---------------------------------------------------------------- account panels

TEST_F(CloudScreens, TheCreatePanelChecksItsEntriesInOrderAndSendsNothingOnAFault) {
  CanvasCreateId* panel = nullptr;
  Click("CanvasGame/ButtonBackup");
  Click("CanvasBackup/ButtonCreateId");
  panel = g.Find("CanvasCreateId")->Get<CanvasCreateId>();
  struct Case {
    const char* id;
    const char* pw;
    std::string message;
  } cases[] = {
      {"", "", panel->MesEnterId()},
      {"", "abc", panel->MesEnterId()},
      {kMail, "", panel->MesPw6_20()},
      {kMail, "abc12", panel->MesPw6_20()},
      {kMail, "abcdefghij0123456789x", panel->MesPw6_20()},
      {kMail, "abc_12", panel->MesPwAlphaNum()},
      {kMail, "abc^12", panel->MesPwAlphaNum()},
      {kMail, "abc[12]", panel->MesPwAlphaNum()},
      {kMail, "abc 12", panel->MesPwAlphaNum()},
      {kMail, "paßwort1", panel->MesPwAlphaNum()},
      // Five kana are five UTF-16 units: too short before they are not letters.
      {kMail, "かぐらまい", panel->MesPw6_20()},
      // Three characters beyond the first plane are six units: long enough, then not letters.
      {kMail, "\xF0\x9F\x8C\xB8\xF0\x9F\x8C\xB8\xF0\x9F\x8C\xB8", panel->MesPwAlphaNum()},
  };
  for (const Case& c : cases) {
    Type("CanvasCreateId/InputFieldId", c.id);
    Type("CanvasCreateId/InputFieldPw", c.pw);
    Click("CanvasCreateId/ButtonOk");
    EXPECT_EQ(g.Text("CanvasCreateId/TextMessage"), c.message) << c.id << " / " << c.pw;
  }
  EXPECT_TRUE(g.cloud.calls().empty());
  for (const char* pw : {"abc123", "abcdefghij0123456789"}) {
    g.cloud.SetPollsToComplete(0);
    Type("CanvasCreateId/InputFieldPw", pw);
    Click("CanvasCreateId/ButtonOk");
    EXPECT_EQ(g.Text("CanvasCreateId/TextMessage"), "") << pw;
    EXPECT_FALSE(Usable("CanvasCreateId/ButtonOk"));
    g.Wait(6);
  }
  EXPECT_EQ(g.cloud.calls(), (std::vector<std::string>{"SignUp", "SignUp"}));
}

TEST_F(CloudScreens, ACreatedAccountClosesThePanelAndHoldsTheNextCreationBack) {
  Click("CanvasGame/ButtonBackup");
  Click("CanvasBackup/ButtonCreateId");
  auto* panel = g.Find("CanvasCreateId")->Get<CanvasCreateId>();
  // An address the service refuses is a failed creation that holds nothing back.
  Type("CanvasCreateId/InputFieldId", "not-an-address");
  Type("CanvasCreateId/InputFieldPw", kPass);
  Click("CanvasCreateId/ButtonOk");
  g.Wait(1);
  EXPECT_EQ(g.Text("CanvasCreateId/TextMessage"), panel->MesFailedCreateId());
  EXPECT_EQ(Input("CanvasCreateId/InputFieldPw"), kPass);

  Type("CanvasCreateId/InputFieldId", kMail);
  Click("CanvasCreateId/ButtonOk");
  g.Wait(1);
  EXPECT_FALSE(g.Find("CanvasCreateId"));
  EXPECT_EQ(BackupMessage(), panel->MesSuccessCreateId());
  EXPECT_EQ(panel->inputFieldId->input->text, "");
  EXPECT_EQ(panel->inputFieldPw->input->text, "");
  EXPECT_TRUE(panel->buttonOk->button->interactable);

  Click("CanvasBackup/ButtonCreateId");
  Type("CanvasCreateId/InputFieldId", "second@shrine.example.org");
  Type("CanvasCreateId/InputFieldPw", kPass);
  const DateTime created = connector().createUser_DT();
  WaitSince(created, 599.9);
  Click("CanvasCreateId/ButtonOk");
  EXPECT_EQ(g.Text("CanvasCreateId/TextMessage"), panel->MesCannotContin());
  WaitSince(created, 600);
  Click("CanvasCreateId/ButtonOk");
  g.Wait(1);
  EXPECT_EQ(BackupMessage(), panel->MesSuccessCreateId());
}

TEST_F(CloudScreens, AnUnansweredCreationFailsAfterFiveSecondsAndUnlocks) {
  Click("CanvasGame/ButtonBackup");
  Click("CanvasBackup/ButtonCreateId");
  auto* panel = g.Find("CanvasCreateId")->Get<CanvasCreateId>();
  g.cloud.SetPollsToComplete(0);
  Type("CanvasCreateId/InputFieldId", kMail);
  Type("CanvasCreateId/InputFieldPw", kPass);
  Click("CanvasCreateId/ButtonOk");
  g.Wait(4.8);
  EXPECT_EQ(g.Text("CanvasCreateId/TextMessage"), "");
  EXPECT_FALSE(Usable("CanvasCreateId/ButtonCancel"));
  g.Wait(0.4);
  EXPECT_EQ(g.Text("CanvasCreateId/TextMessage"), panel->MesFailedCreateId());
  EXPECT_TRUE(Usable("CanvasCreateId/ButtonOk"));
  EXPECT_TRUE(Usable("CanvasCreateId/ButtonCancel"));
}

TEST_F(CloudScreens, AResetMailGoesOnlyToAKnownAddress) {
  g.cloud.AddAccount(kMail, kPass);
  Click("CanvasGame/ButtonBackup");
  Click("CanvasBackup/ButtonResetPW");
  auto* panel = g.Find("CanvasResetPW")->Get<CanvasResetPW>();
  Type("CanvasResetPW/InputFieldId", "nobody@shrine.example.org");
  Click("CanvasResetPW/ButtonOk");
  g.Wait(1);
  EXPECT_EQ(g.Text("CanvasResetPW/ImageMsgBox/TextMessage"), panel->MesDiffId());
  EXPECT_TRUE(g.cloud.resetMails().empty());

  Type("CanvasResetPW/InputFieldId", kMail);
  Click("CanvasResetPW/ButtonOk");
  g.Wait(1);
  EXPECT_FALSE(g.Find("CanvasResetPW"));
  EXPECT_EQ(BackupMessage(), panel->MesSentEmail());
  EXPECT_EQ(panel->inputFieldId->input->text, "");
  EXPECT_EQ(g.cloud.resetMails(), std::vector<std::string>{kMail});
}

// ---------------------------------------------------------------- backup

TEST_F(CloudScreens, ABackupStoresTheRecordAndEmptiesTheFields) {
  g.cloud.AddAccount(kMail, kPass);
  BackUp(kMail, "wrong123");
  auto* screen = g.Find("CanvasBackup")->Get<CanvasBackup>();
  EXPECT_EQ(BackupMessage(), screen->MesIncorrectIDPw());
  EXPECT_EQ(Input("CanvasBackup/InputFieldPw"), "wrong123");

  BackUp();
  EXPECT_EQ(BackupMessage(), screen->MesBackupSuccess());
  EXPECT_EQ(Input("CanvasBackup/InputFieldId"), "");
  EXPECT_EQ(Input("CanvasBackup/InputFieldPw"), "");
  EXPECT_TRUE(Usable("CanvasBackup/ButtonOk"));
  const auto record = nlohmann::json::parse(g.cloud.Record(g.cloud.userId()));
  EXPECT_EQ(record["SCORE"], 12345);
  EXPECT_EQ(record["LEVEL_VELKA"], 7);
  EXPECT_EQ(record["backupCount"], 2);
  // Stamped a few seconds after 15:04:05, on the 12-hour clock.
  const std::string stamp = record["backupTimeStamp"];
  EXPECT_EQ(stamp.size(), 14u);
  EXPECT_EQ(stamp.substr(0, 12), "202612230304");
}

TEST_F(CloudScreens, ServiceFailuresGiveTheirMessages) {
  g.cloud.AddAccount(kMail, kPass);
  auto* backup = [&] {
    Click("CanvasGame/ButtonBackup");
    return g.Find("CanvasBackup")->Get<CanvasBackup>();
  }();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string message;
  } cases[] = {
      {"no network at sign-in", [&] { g.cloud.FailNext(CloudError::kUnreachable); }, "Error!!"},
      {"slowed down", [&] { g.cloud.FailNext(CloudError::kSlowedDown, 30); }, backup->MesIncorrectIDPw()},
      {"sign-in unanswered", [&] { g.cloud.SetPollsToComplete(0); }, "Error!!"},
  };
  for (const Case& c : cases) {
    g.cloud.SetPollsToComplete(1);
    c.arrange();
    BackUp();
    EXPECT_EQ(BackupMessage(), c.message) << c.what;
    EXPECT_TRUE(Usable("CanvasBackup/ButtonOk")) << c.what;
    EXPECT_EQ(Input("CanvasBackup/InputFieldPw"), kPass) << c.what;
    g.cloud.Release();
    g.Frames(2);
  }
  // The write fails after a good sign-in.
  g.cloud.SetPollsToComplete(1);
  Type("CanvasBackup/InputFieldId", kMail);
  Type("CanvasBackup/InputFieldPw", kPass);
  Click("CanvasBackup/ButtonOk");
  g.cloud.FailNext(CloudError::kServiceError);
  g.Wait(11);
  EXPECT_EQ(BackupMessage(), backup->MesBackupFailed());
  EXPECT_EQ(g.cloud.Record(g.cloud.userId()), "");
}

// ---------------------------------------------------------------- restore

TEST_F(CloudScreens, TwoRestoresPerBackupEachAfterTheInterval) {
  g.cloud.AddAccount(kMail, kPass);
  BackUp();
  Click("CanvasBackup/ButtonCancel");
  // Progress on this device that the restore will replace.
  g.prefs.SetInt("LEVEL_VELKA", 1);
  g.prefs.SetInt("LEVEL_KAPPA", 30);
  g.prefs.SetString("main_chara", "KAPPA");
  Click("CanvasGame/ButtonRestore");
  Type("CanvasRestore/InputFieldId", kMail);
  Type("CanvasRestore/InputFieldPw", kPass);
  const DateTime backedUp = connector().backup_DT();
  WaitSince(backedUp, 599.9);
  Click("CanvasRestore/ButtonOk");
  auto* restore = g.Find("CanvasRestore")->Get<CanvasRestore>();
  EXPECT_EQ(RestoreMessage(), restore->MesCannotContin());
  EXPECT_TRUE(g.cloud.calls().back() == "WriteRecord");
  WaitSince(backedUp, 600);
  AskRestore();
  ASSERT_TRUE(g.Find("CanvasRestoreConfirm"));
  const std::string best = CmnChara::GetShortName("ID", "VELKA", Language::en);
  EXPECT_EQ(g.Text("CanvasRestoreConfirm/ImageMsgBox/TextMessage"),
            " Current backup data\r\n Backed up date:2026/12/23\r\n Highest level character:" + best +
                " Lv.7\r\n Remaining number of restores:2\r\n\r\n Restore the current backup data to this device. Is "
                "it OK?\r\n\r\n* The remaining number of restores will be reset when a new backup is taken.\r\n");
  Click("CanvasRestoreConfirm/ButtonYes");
  g.Wait(6);
  auto* panel = g.Find("CanvasRestore")->Get<CanvasRestore>();
  EXPECT_EQ(RestoreMessage(), "Restore completed.");
  EXPECT_FALSE(g.Find("CanvasRestoreConfirm"));
  EXPECT_EQ(g.prefs.GetInt("LEVEL_VELKA", 0), 7);
  EXPECT_EQ(g.prefs.GetInt("LEVEL_KAPPA", -1), 0);
  EXPECT_EQ(g.prefs.GetString("main_chara", ""), "VELKA");
  EXPECT_EQ(Input("CanvasRestore/InputFieldId"), "");
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(g.cloud.userId()))["backupCount"], 1);

  g.Wait(600);
  AskRestore();
  EXPECT_NE(g.Text("CanvasRestoreConfirm/ImageMsgBox/TextMessage").find("Remaining number of restores:1\r\n"),
            std::string::npos);
  Click("CanvasRestoreConfirm/ButtonYes");
  g.Wait(6);
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(g.cloud.userId()))["backupCount"], 0);

  g.Wait(600);
  AskRestore();
  EXPECT_EQ(RestoreMessage(), panel->MesExceedNum());
  EXPECT_FALSE(g.Find("CanvasRestoreConfirm"));

  // A new backup makes restores possible again.
  g.Wait(600);
  Click("CanvasRestore/ButtonCancel");
  BackUp();
  Click("CanvasBackup/ButtonCancel");
  g.Wait(600);
  AskRestore();
  EXPECT_NE(g.Text("CanvasRestoreConfirm/ImageMsgBox/TextMessage").find("restores:2\r\n"), std::string::npos);
}

TEST_F(CloudScreens, ARestoreBringsThePlayScreenIntoLine) {
  g.cloud.AddAccount(kMail, kPass);
  // The backup: gold unlocked by its facility, a big score.
  g.prefs.SetInt("FCLT_AKSIC", 3);
  g.prefs.SetInt("LEVEL_KAPPA", 25);
  g.gm().model().Commit(ModelChange().SetScore(987654321));
  BackUp();
  Click("CanvasBackup/ButtonCancel");
  g.prefs.SetInt("FCLT_AKSIC", 0);
  g.prefs.SetInt("LEVEL_KAPPA", 0);
  // The character list, built once and closed, shows KAPPA as not owned.
  Click("CanvasGame/ButtonChara");
  const std::string kappaLevel = KappaSlot() + "/TextLv";
  EXPECT_EQ(AnyText(kappaLevel), "");
  Click("CanvasChara/ButtonRtn");
  g.gm().model().Commit(ModelChange().SetScore(5));
  g.Wait(700);
  ASSERT_FALSE(g.Orbs(ORB_KIND::BLUE).empty());
  const int goldBefore = g.gm().model().tiers().maxOrb[5];
  AskRestore();
  Click("CanvasRestoreConfirm/ButtonYes");
  g.Wait(0.6);
  EXPECT_TRUE(g.Orbs(ORB_KIND::BLUE).empty());
  EXPECT_EQ(g.gm().model().tiers().currentOrb[0], 0);
  EXPECT_EQ(g.prefs.GetInt("ORB", -1), 0);
  EXPECT_EQ(g.gm().getScore(), 987654321);
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：987,654,321");
  EXPECT_NE(g.gm().model().tiers().maxOrb[5], goldBefore);
  EXPECT_EQ(g.Find("ImageBonz")->image->path, "Images/sd_velka");
  EXPECT_EQ(AnyText(kappaLevel), "Lv.25");
}

TEST_F(CloudScreens, AnAccountWithoutABackupCannotRestore) {
  g.cloud.AddAccount(kMail, kPass);
  AskRestore(kMail, "Wrong999");
  auto* restore = g.Find("CanvasRestore")->Get<CanvasRestore>();
  EXPECT_EQ(RestoreMessage(), restore->MesDiffIdPw());
  AskRestore();
  EXPECT_EQ(RestoreMessage(), restore->MesExceedNum());
  EXPECT_EQ(connector().backupTimeStamp, CloudConnector::NO_TIME_STAMP);
  EXPECT_EQ(connector().backupCount, 0);
  EXPECT_EQ(connector().hi_chara, "");
}

TEST_F(CloudScreens, ARecordWithoutATimeShowsHyphensInTheDate) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  g.cloud.SetRecord(id, "{\"backupCount\": 1}");
  AskRestore();
  EXPECT_NE(g.Text("CanvasRestoreConfirm/ImageMsgBox/TextMessage")
                .find(" Backed up date:----/--/--\r\n Highest level character: Lv.0\r\n"),
            std::string::npos);
}

TEST_F(CloudScreens, AFailedSummaryKeepsTheOldSummaryButTheTime) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  g.cloud.SetRecord(id, "{\"LEVEL_VELKA\": 9, \"backupTimeStamp\": \"20261201010101\", \"backupCount\": 2}");
  AskRestore();
  Click("CanvasRestoreConfirm/ButtonNo");
  ASSERT_EQ(connector().hi_level, 9);
  auto* restore = g.Find("CanvasRestore")->Get<CanvasRestore>();
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"a record of the wrong type", [&] { g.cloud.SetRecord(id, "{\"LEVEL_VELKA\": \"9\", \"backupCount\": 2}"); }},
      {"a read error", [&] {
         g.cloud.SetRecord(id, "{\"backupCount\": 2}");
         g.cloud.SetPollsToComplete(1);
       }},
  };
  for (const Case& c : cases) {
    c.arrange();
    if (std::string(c.what) == "a read error") {
      Type("CanvasRestore/InputFieldId", kMail);
      Type("CanvasRestore/InputFieldPw", kPass);
      Click("CanvasRestore/ButtonOk");
      g.cloud.FailNext(CloudError::kServiceError);
      g.Wait(11);
    } else {
      AskRestore();
    }
    EXPECT_EQ(RestoreMessage(), restore->MesFaildRestore()) << c.what;
    EXPECT_EQ(connector().backupTimeStamp, CloudConnector::NO_TIME_STAMP) << c.what;
    EXPECT_EQ(connector().hi_level, 9) << c.what;
    EXPECT_EQ(connector().backupCount, 2) << c.what;
    EXPECT_FALSE(g.Find("CanvasRestoreConfirm")) << c.what;
  }
}

TEST_F(CloudScreens, ARestoreThatFailsLeavesTheGameAndTheCountAsTheyWere) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  g.cloud.SetRecord(id, "{\"LEVEL_VELKA\": 50, \"SCORE\": 1, \"backupTimeStamp\": \"20261201010101\", "
                        "\"backupCount\": 2}");
  struct Case {
    const char* what;
    std::function<void()> breakIt;
  } cases[] = {
      // The record changed between the summary and the read: a field the game cannot hold.
      {"a bad field", [&] {
         g.cloud.SetRecord(id, "{\"LEVEL_VELKA\": 50, \"LOVE_VELKA\": \"many\", \"SCORE\": 1, \"backupCount\": 2}");
       }},
      {"a read error", [&] { g.cloud.FailNext(CloudError::kServiceError); }},
      {"no answer", [&] { g.cloud.SetPollsToComplete(0); }},
      {"signed out meanwhile", [&] { g.cloud.FailNext(CloudError::kNotSignedIn); }},
  };
  for (const Case& c : cases) {
    g.cloud.SetPollsToComplete(1);
    g.Wait(601);
    AskRestore();
    ASSERT_TRUE(g.Find("CanvasRestoreConfirm")) << c.what;
    const auto before = Snapshot();
    c.breakIt();
    const std::string cloudBefore = g.cloud.Record(id);
    Click("CanvasRestoreConfirm/ButtonYes");
    EXPECT_FALSE(Usable("CanvasRestoreConfirm/ButtonYes")) << c.what;
    g.Wait(5.5);
    EXPECT_EQ(RestoreMessage(), "Restore failed.") << c.what;
    EXPECT_FALSE(g.Find("CanvasRestoreConfirm")) << c.what;
    // An answer that comes after the screen gave up restores nothing either.
    g.cloud.SetPollsToComplete(1);
    g.cloud.Release();
    g.Frames(3);
    EXPECT_EQ(Snapshot(), before) << c.what;
    EXPECT_EQ(g.cloud.Record(id), cloudBefore) << c.what;
    EXPECT_EQ(g.gm().getScore(), 12345) << c.what;
    g.cloud.SetRecord(id, "{\"LEVEL_VELKA\": 50, \"SCORE\": 1, \"backupTimeStamp\": \"20261201010101\", "
                          "\"backupCount\": 2}");
  }
}

TEST_F(CloudScreens, NoOnTheConfirmationChangesNothing) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  g.cloud.SetRecord(id, "{\"LEVEL_VELKA\": 50, \"SCORE\": 1, \"backupCount\": 2}");
  const auto before = Snapshot();
  AskRestore();
  Click("CanvasRestoreConfirm/ButtonNo");
  g.Wait(1);
  EXPECT_FALSE(g.Find("CanvasRestoreConfirm"));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(id))["backupCount"], 2);
  // No restore happened, so none holds the next one back.
  AskRestore();
  EXPECT_TRUE(g.Find("CanvasRestoreConfirm"));
}

TEST_F(CloudScreens, TheIntervalOutlivesAReloadOfThePlayScene) {
  g.cloud.AddAccount(kMail, kPass);
  BackUp();
  // A language change reloads the play scene with a new connector.
  g.app->LoadScene("GameScene");
  g.Frames(3);
  g.Wait(10);
  AskRestore();
  EXPECT_EQ(RestoreMessage(), g.Find("CanvasRestore")->Get<CanvasRestore>()->MesCannotContin());
}

TEST_F(CloudScreens, TheTransferTestPanelNeedsATestAccount) {
  Click("CanvasGame/ButtonBackup");
  EXPECT_FALSE(g.Find("CanvasBackup/PanelTransfer"));
  Click("CanvasBackup/ButtonCancel");

  g.cloud.AddAccount(kMail, kPass);
  g.settings.SetText("cloud_test_email", kMail, "test");
  g.settings.SetText("cloud_test_password", kPass, "test");
  g.app->LoadScene("GameScene");
  g.Frames(3);
  Click("CanvasGame/ButtonBackup");
  ASSERT_TRUE(g.Find("CanvasBackup/PanelTransfer"));
  Click("CanvasBackup/PanelTransfer/ButtonAuth");
  g.Frames(3);
  Click("CanvasBackup/PanelTransfer/ButtonWrite");
  g.Frames(3);
  EXPECT_EQ(g.Text("CanvasBackup/PanelTransfer/TextLog"), "success success UserId:  ");
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(g.cloud.userId()))["backupCount"], 2);
  // Its write keeps no interval.
  Click("CanvasBackup/PanelTransfer/ButtonConfirm");
  Click("CanvasBackupConfirm/ButtonYes");
  g.Wait(1);
  EXPECT_FALSE(g.Find("CanvasBackupConfirm"));
  EXPECT_EQ(BackupMessage(), g.Find("CanvasBackup")->Get<CanvasBackup>()->MesBackupSuccess());
}

TEST_F(CloudScreens, MessagesFollowTheLanguage) {
  struct Case {
    const char* locale;
    const char* exceed;
  } cases[] = {
      {"ja_JP", "現在のバックアップデータから復元できる回数を越えました。\r\n新しいバックアップデータを作成してください。"},
      {"zh_CN", "您已超过从当前备份数据还原的次数。\r\n创建新的备份数据。"},
      {"zh_TW", "您已超过从当前备份数据还原的次数。\r\n创建新的备份数据。"},
      {"fr_FR", "You have exceeded the number of times you can restore from the current backup data.\r\nCreate new "
                "backup data."},
  };
  g.cloud.AddAccount(kMail, kPass);
  for (const Case& c : cases) {
    g.device.locale = c.locale;
    g.app->LoadScene("GameScene");
    g.Frames(3);
    AskRestore();
    EXPECT_EQ(RestoreMessage(), c.exceed) << c.locale;
  }
}

TEST(CloudScreensWithoutTime, ABackupWaitsForTheNetworkTimeButAnAccountDoesNot) {
  GameFixture g;
  g.device.locale = "en_US";
  g.SeedPlayedGame();
  g.FailNetwork();
  g.Start();
  g.Frames(3);
  g.Press("CanvasGame/ButtonBackup");
  g.Frames(1);
  auto type = [&](const std::string& path, const std::string& text) {
    engine::App::SetInputText(*g.Find(path), text);
  };
  type("CanvasBackup/InputFieldId", kMail);
  type("CanvasBackup/InputFieldPw", kPass);
  g.Press("CanvasBackup/ButtonOk");
  g.Frames(1);
  // A backup could not be stamped with the date: nothing is sent.
  EXPECT_EQ(g.Text("CanvasBackup/ImageMsgBox/TextMessage"), "Error!!");
  EXPECT_TRUE(g.cloud.calls().empty());
  // The first account creation of a run is never held back, time or not.
  g.Press("CanvasBackup/ButtonCreateId");
  g.Frames(1);
  type("CanvasCreateId/InputFieldId", kMail);
  type("CanvasCreateId/InputFieldPw", kPass);
  g.Press("CanvasCreateId/ButtonOk");
  g.Wait(1);
  EXPECT_EQ(g.cloud.calls(), std::vector<std::string>{"SignUp"});
  EXPECT_EQ(g.Text("CanvasBackup/ImageMsgBox/TextMessage"),
            " You have successfully created a new user ID.\r\nPlease back up your data.");
}

}  // namespace
}  // namespace orb
