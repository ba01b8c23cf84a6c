// The cloud screens on the whole game in memory, against the in-memory cloud
// service: the account panels' checks and outcomes, backing up, the restore
// with its summary, its limit and its interval, and restores that fail
// without touching the game.
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "backup/backup_record.h"
#include "backup/backup_screens.h"
#include "backup/cloud_connector.h"
#include "core/encodings.h"
#include "data/chara.h"
#include "support/stored_game_fixture.h"

namespace orb {
namespace {

using platform::CloudError;
using testing::GameFixture;

// 2026-12-23 15:04:05 in Tokyo (06:04:05 UTC).
constexpr double kNow = 1798005845;
// The account most tests use. The password has ten characters, letters and digits, so it also
// passes the creation panel's own checks (6 to 20, alphanumeric).
constexpr const char* kMail = "miko@shrine.example.org";
constexpr const char* kPass = "Kagura2026";

// Drives one or two whole games against a single cloud, the one in g. The helpers act on the
// device `on` points to, which is g unless a test switches with On; b does nothing until
// StartSecondDevice. Code that names g directly stays on the first device whatever `on` says.
class CloudScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two numbers are the score and VELKA's level. Later checks lean on them: 12345 and 7 are
    // what a backup from this device holds, and what a failed restore has to leave.
    g.Seed(12345, 7);
    g.store->SetInt("TICKET_CNT", 4);
    g.SetNetworkTime(kNow);
    g.Start();
    g.Frames(3);
  }

  // Frames on the device the helpers act on; the second device's cloud calls
  // are answered by the first one's service.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Added for the second device alone. The first device's frames already let the cloud answer,
      // so polling here for g too would bring its answers early.
      if (on != &g) g.cloud.Poll();
      d().Frames(1);
    }
  }
  // Sixty frames make a second, so Wait(11) runs 660. Adding 0.5 rounds to the nearest frame;
  // without it a product that falls just short of a whole number would lose one.
  void Wait(double seconds) { Frames(static_cast<int>(seconds * 60 + 0.5)); }
  CloudConnector& connector() { return *d().Find("CloudConnector")->Get<CloudConnector>(); }
  // The assertion ends this helper and not the test, so a wrong path shows up as a failure here
  // and then again in whatever depended on the text.
  void Type(const std::string& path, const std::string& text) {
    engine::Node* n = d().Find(path);
    ASSERT_TRUE(n && n->input) << path;
    engine::App::SetInputText(*n, text);
  }
  // A missing field gives a text that names the path, so a comparison fails with a readable
  // message and there is no null to dereference.
  std::string Input(const std::string& path) {
    engine::Node* n = d().Find(path);
    return n && n->input ? n->input->text : "<no input at " + path + ">";
  }
  // A button that is not found counts as not usable. EXPECT_FALSE on this therefore passes for a
  // mistyped path too; pair it with a check that the screen is up.
  bool Usable(const std::string& path) {
    engine::Node* n = d().Find(path);
    return n && n->button && n->button->interactable;
  }
  // The extra frame lets the game act on the press before the test looks. Tests that need two
  // devices to press in the same moment use Press directly.
  void Click(const std::string& path) {
    d().Press(path);
    Frames(1);
  }

  // Opens the backup screen and backs up with these entries; waits the routines out.
  void BackUp(const std::string& mail = kMail, const std::string& pass = kPass) {
    // An open screen is used as it stands, so a second call repeats the attempt there. Both fields
    // are typed anew each time, whatever the last attempt left in them.
    if (!d().Find("CanvasBackup")) Click("CanvasGame/ButtonBackup");
    Type("CanvasBackup/InputFieldId", mail);
    Type("CanvasBackup/InputFieldPw", pass);
    Click("CanvasBackup/ButtonOk");
    // Long enough for the sign-in and the write to end one after the other, including a sign-in
    // that gets no answer and has to run out.
    Wait(11);
  }
  // Opens the restore screen and asks: the summary or a message.
  void AskRestore(const std::string& mail = kMail, const std::string& pass = kPass) {
    // Works like BackUp: the screen is opened if needed and the entries typed anew. Afterwards
    // either CanvasRestoreConfirm is up or RestoreMessage tells why not, and the caller checks
    // which.
    if (!d().Find("CanvasRestore")) Click("CanvasGame/ButtonRestore");
    Type("CanvasRestore/InputFieldId", mail);
    Type("CanvasRestore/InputFieldPw", pass);
    Click("CanvasRestore/ButtonOk");
    Wait(11);
  }
  // The behaviour on an object, shown or hidden.
  template <typename T>
  T* Screen(const std::string& path) {
    // Gives null unless exactly one object matches, so an ambiguous path cannot pick an arbitrary
    // one. Use it to reach a panel's message texts before the panel has been opened.
    engine::PathMatch m = d().app->scene()->FindPath(path, true);
    return m.nodes.size() == 1 ? m.nodes[0]->Get<T>() : nullptr;
  }
  // Any object, shown or hidden.
  std::string AnyText(const std::string& path) {
    engine::PathMatch m = d().app->scene()->FindPath(path, true);
    return m.nodes.size() == 1 && m.nodes[0]->text ? m.nodes[0]->text->text : "<no text at " + path + ">";
  }
  // KAPPA's entry in the character list (roster order, four to a row).
  std::string KappaSlot() {
    // Rows count from 0 and buttons from 1. A character at roster row 6, for instance, would be in
    // list row 6 / 4 = 1 at button 6 % 4 + 1 = 3.
    const size_t row = *CmnChara::tableChara().FindRow("ID", "KAPPA");
    return "CanvasChara/Content/*[" + std::to_string(row / 4) + "]/ButtonSd" + std::to_string(row % 4 + 1);
  }
  // Runs frames until `seconds` of network time have passed since `since`.
  void WaitSince(const DateTime& since, double seconds) {
    while (connector().Now().SecondsSince(since) < seconds) Frames(1);
  }
  std::string RestoreMessage() { return d().Text("CanvasRestore/ImageMsgBox/TextMessage"); }
  std::string BackupMessage() { return d().Text("CanvasBackup/ImageMsgBox/TextMessage"); }

  // Every stored value as text, to compare the whole game before and after.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> out;
    // These keys and each character's level and love are what the comparison covers. A stored key
    // that is not collected here can change without a test noticing.
    std::vector<std::string> keys = {"SCORE", "main_chara", "TICKET_CNT", "FCLT_TORO", "FCLT_AKSIC",
                                     "LV100_BUTTON_DATE", "TICKET_BUY_DATE"};
    for (size_t i = 0; i < CmnChara::tableChara().rowCount(); ++i) {
      keys.push_back("LEVEL_" + CmnChara::tableChara().Cell(i, "ID"));
      keys.push_back("LOVE_" + CmnChara::tableChara().Cell(i, "ID"));
    }
    for (const auto& k : keys) {
      auto v = d().store->Raw(k);
      // Read raw, without a default, so a key that was missing and is now stored as 0 counts as a
      // change.
      out[k] = v ? platform::PrefValueToText(*v) : "(absent)";
    }
    return out;
  }

  // A device with its own store and local backups, as a cloud restore needs.
  testing::StoredGameFixture g;
  // A second device on the same cloud, its own game: 50 P.
  testing::StoredGameFixture b;
  // The device the helpers above act on.
  testing::StoredGameFixture* on = &g;
  testing::StoredGameFixture& d() { return *on; }
  void StartSecondDevice() {
    b.Seed(50, 1);
    // Replaced before Start, so the second game works with the shared cloud from its first frame.
    Services(*b.app).cloud = &g.cloud;
    // Fifty minutes after the first device started: 15:04:05 plus 3000 s is 15:54:05 in Tokyo, the
    // time the conflict panel shows for this device.
    b.SetNetworkTime(kNow + 3000);
    b.Start();
    b.Frames(3);
  }
  // Frames on both devices: the cloud answers in the first one's.
  void BothWait(double seconds) {
    // The devices take turns frame by frame, so operations started together are in flight
    // together. Running one device's whole wait first would settle each race in its favour.
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
      g.Frames(1);
      b.Frames(1);
    }
  }
  // Runs `f` with the helpers acting on device `dev`.
  template <typename F>
  void On(testing::StoredGameFixture& dev, F f) {
    // A failed ASSERT inside `f` leaves only `f`, so the old device is still put back. The test
    // itself carries on after it.
    testing::StoredGameFixture* was = on;
    on = &dev;
    f();
    on = was;
  }
};

// ---------------------------------------------------------------- the record

TEST_F(CloudScreens, TheRecordHoldsTheFieldsInOrderWithTheirTypes) {
  // Two values that differ from an untouched game, so the checks below can tell a stored value
  // from a default.
  g.store->SetString("LOVE_VELKA", "99");
  g.store->SetString("LV100_BUTTON_DATE", ",VELKA,20261222");
  std::string why;
  const std::string text = connector().BuildRecord(DateTime::FromCivil(2026, 12, 23, 15, 4, 5, 1), why).value_or("");
  // ordered_json keeps the fields as they were written. The plain json type sorts its keys, and
  // the order checks below would then say nothing about the record.
  const auto doc = nlohmann::ordered_json::parse(text);
  const size_t rows = CmnChara::tableChara().rowCount();
  // Two fields for each character and the 24 fixed ones listed below. It is an ASSERT because the
  // loop that follows steps through the document without looking for its end.
  ASSERT_EQ(doc.size(), rows * 2 + 24);
  auto it = doc.begin();
  // Each pass moves the iterator twice, once between the level and the love value and once in the
  // loop header, so it arrives at the first fixed field when the roster is done.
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
  // KAPPA's love value was not set here, yet the field is present, as the string "0": a record
  // lists the whole roster, owned or not.
  EXPECT_EQ(doc["LOVE_KAPPA"], "0");
  EXPECT_EQ(doc["SCORE"], 12345);
  EXPECT_TRUE(doc["SCORE"].is_number_integer());
  EXPECT_EQ(doc["TICKET_BUY_DATE"], "19000101");
  EXPECT_EQ(doc["LV100_BUTTON_DATE"], ",VELKA,20261222");
  EXPECT_EQ(doc["backupTimeStamp"], "20261223030405");
  // A fresh backup carries two restores. The count travels inside the record and is lowered there
  // with each restore.
  EXPECT_EQ(doc["backupCount"], 2);
}

// The stamp has no morning or afternoon mark: 15:04 and 3:04 give the same text, and 0:30 becomes
// 12:30. Two stamps of one day therefore cannot tell which backup is later.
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

// One bad field makes Parse return nothing, with a reason that names the field. The numbers sit
// outside the limits: 3000000000 is more than an int32 holds, 18446744073709551615 more than an
// int64. Types count as well: a level as a string or a love value as a number is refused, and so
// is a grouped "1,000".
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
  // What is missing or unknown does no harm: absent fields take their defaults, a count of 0 and a
  // love of "0", and "extra" is passed over. The score at the very top of int64 has to come
  // through exactly.
  const auto r = backup_record::Parse("{\"LEVEL_KAPPA\": 5, \"SCORE\": 9223372036854775807, \"extra\": [1]}", why);
  ASSERT_TRUE(r) << why;
  EXPECT_EQ(r->score, INT64_MAX);
  EXPECT_EQ(r->backupCount, 0);
  EXPECT_EQ(r->loves.front(), "0");
}

TEST(CloudRecord, TheBestCharacterIsTheFirstOfTheHighestLevel) {
  backup_record::Record r;
  // With no level above 0 there is no best character: the name is empty and the level 0. Levels
  // are indexed by roster row, so the vector has to be as long as the roster.
  r.levels.assign(CmnChara::tableChara().rowCount(), 0);
  EXPECT_EQ(backup_record::HighestLevel(r, Language::en).shortName, "");
  EXPECT_EQ(backup_record::HighestLevel(r, Language::en).level, 0);
  // Row 1 comes first but is lower, and row 5 ties with row 3 but comes later, so row 3 must win.
  // A comparison with >= would choose row 5.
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
  // The rows follow the order of the checks: an empty address is reported before the password is
  // looked at, then the length, then the characters. "abc12" has 5 characters and the long one 21,
  // one outside either limit. The characters '[', '^' and '_' lie between 'Z' and 'a' in ASCII, so
  // a range test from 'A' to 'z' would let them pass.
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
  // None of the refused entries may reach the service; the checks are the panel's own.
  EXPECT_TRUE(g.cloud.calls().empty());
  // The two lengths that are just allowed, 6 and 20. The service is kept from answering, so no
  // success closes the panel or starts the creation interval between the two, and six seconds let
  // each attempt run out.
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

// Walks through a refusal, a success and a second creation, to show that the 600 s interval counts
// from the last success and that a refusal starts none.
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
  // After a refusal the entries stay, so the player can correct the address without typing the
  // password again. The next step relies on that and types just the address.
  EXPECT_EQ(Input("CanvasCreateId/InputFieldPw"), kPass);

  Type("CanvasCreateId/InputFieldId", kMail);
  Click("CanvasCreateId/ButtonOk");
  g.Wait(1);
  EXPECT_FALSE(g.Find("CanvasCreateId"));
  EXPECT_EQ(BackupMessage(), panel->MesSuccessCreateId());
  // The closed panel is no longer found by path, but the pointer taken earlier still reaches it.
  // Its fields must be empty and its button unlocked for the next opening.
  EXPECT_EQ(panel->inputFieldId->input->text, "");
  EXPECT_EQ(panel->inputFieldPw->input->text, "");
  EXPECT_TRUE(panel->buttonOk->button->interactable);

  Click("CanvasBackup/ButtonCreateId");
  Type("CanvasCreateId/InputFieldId", "second@shrine.example.org");
  Type("CanvasCreateId/InputFieldPw", kPass);
  const DateTime created = connector().createUser_DT();
  // Stops on the first frame at or past 599.9 s. That leaves about six frames before the limit,
  // enough for the click and its one frame to fall inside the interval.
  WaitSince(created, 599.9);
  Click("CanvasCreateId/ButtonOk");
  EXPECT_EQ(g.Text("CanvasCreateId/TextMessage"), panel->MesCannotContin());
  WaitSince(created, 600);
  // Nothing is typed again: the click that came too early left both entries in place.
  Click("CanvasCreateId/ButtonOk");
  g.Wait(1);
  EXPECT_EQ(BackupMessage(), panel->MesSuccessCreateId());
}

TEST_F(CloudScreens, AnUnansweredCreationFailsAfterFiveSecondsAndUnlocks) {
  Click("CanvasGame/ButtonBackup");
  Click("CanvasBackup/ButtonCreateId");
  auto* panel = g.Find("CanvasCreateId")->Get<CanvasCreateId>();
  // With 0 the service gives no answer at all, so what ends the attempt is the panel's own time
  // limit.
  g.cloud.SetPollsToComplete(0);
  Type("CanvasCreateId/InputFieldId", kMail);
  Type("CanvasCreateId/InputFieldPw", kPass);
  Click("CanvasCreateId/ButtonOk");
  // The checks stand on both sides of the limit: at 4.8 s the panel still waits with its buttons
  // locked, and at 5.2 s it has given up and unlocked them.
  g.Wait(4.8);
  EXPECT_EQ(g.Text("CanvasCreateId/TextMessage"), "");
  EXPECT_FALSE(Usable("CanvasCreateId/ButtonCancel"));
  g.Wait(0.4);
  EXPECT_EQ(g.Text("CanvasCreateId/TextMessage"), panel->MesFailedCreateId());
  EXPECT_TRUE(Usable("CanvasCreateId/ButtonOk"));
  EXPECT_TRUE(Usable("CanvasCreateId/ButtonCancel"));
}

// A new account's address comes along to the backup screen, where the
// player backs up with it next; the password is never put in a field.
TEST_F(CloudScreens, ACreatedAccountsAddressIsCarriedToTheBackupScreenButNotItsPassword) {
  Click("CanvasGame/ButtonBackup");
  // Typed before the creation panel opens, so the later check can tell a field left alone from one
  // that was emptied or given the new password.
  Type("CanvasBackup/InputFieldPw", "typed-before");
  Click("CanvasBackup/ButtonCreateId");
  Type("CanvasCreateId/InputFieldId", kMail);
  Type("CanvasCreateId/InputFieldPw", kPass);
  Click("CanvasCreateId/ButtonOk");
  g.Wait(1);
  ASSERT_FALSE(g.Find("CanvasCreateId"));
  EXPECT_EQ(Input("CanvasBackup/InputFieldId"), kMail);
  EXPECT_EQ(Input("CanvasBackup/InputFieldPw"), "typed-before") << "the backup screen's own password stays its own";
  // A refused creation carries nothing.
  Type("CanvasBackup/InputFieldId", "");
  Click("CanvasBackup/ButtonCreateId");
  Type("CanvasCreateId/InputFieldId", "not-an-address");
  Type("CanvasCreateId/InputFieldPw", kPass);
  // Forgets the creation that just succeeded. Otherwise the interval would turn this attempt away
  // before the service could refuse the address, which is the case wanted here.
  connector().createUser_DT() = DateTime();
  Click("CanvasCreateId/ButtonOk");
  g.Wait(1);
  EXPECT_EQ(Input("CanvasBackup/InputFieldId"), "");
  Click("CanvasCreateId/ButtonCancel");
  // Backing up with the carried address needs only the password.
  Type("CanvasBackup/InputFieldId", kMail);
  Type("CanvasBackup/InputFieldPw", kPass);
  Click("CanvasBackup/ButtonOk");
  Wait(11);
  EXPECT_EQ(BackupMessage(), g.Find("CanvasBackup")->Get<CanvasBackup>()->MesBackupSuccess());
}

// While a cloud screen waits for the service, the game's spinner is up over
// the screens, saying it is connecting, and it goes with the answer; the
// panel's own line is back for the rewarded video.
TEST_F(CloudScreens, TheSpinnerIsUpWhileAnOperationRuns) {
  g.cloud.AddAccount(kMail, kPass);
  // Looked up with hidden objects included, because the panel is down at this point; at(0) throws
  // if it is missing.
  engine::Node* panel = g.app->scene()->FindPath("ImageLoadingPanel", true).nodes.at(0);
  // The panel has two lines and shows one of them at a time. Leaving the connecting line on, or
  // its own line off, would show the wrong text at the next rewarded video.
  engine::Node* own = panel->FindDescendant("TextLoading");
  engine::Node* connecting = panel->FindDescendant("TextConnecting");
  ASSERT_TRUE(own && connecting);
  Click("CanvasGame/ButtonBackup");
  EXPECT_FALSE(panel->activeSelf());
  // An answered sign-in and backup: up at once, through both waits, down after.
  Type("CanvasBackup/InputFieldId", kMail);
  Type("CanvasBackup/InputFieldPw", kPass);
  Click("CanvasBackup/ButtonOk");
  EXPECT_TRUE(panel->activeSelf()) << "up at once";
  EXPECT_TRUE(connecting->activeSelf());
  EXPECT_FALSE(own->activeSelf());
  EXPECT_EQ(connecting->text->text, "Connecting…");
  Wait(11);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(own->activeSelf()) << "the panel's own line is back for the video";
  EXPECT_FALSE(connecting->activeSelf());
  EXPECT_EQ(BackupMessage(), g.Find("CanvasBackup")->Get<CanvasBackup>()->MesBackupSuccess());
  // An unanswered one: up for as long as the screen waits, and nothing under
  // it takes a touch meanwhile.
  g.cloud.SetPollsToComplete(0);
  Click("CanvasBackup/ButtonCreateId");
  Type("CanvasCreateId/InputFieldId", "second@shrine.example.org");
  Type("CanvasCreateId/InputFieldPw", kPass);
  Click("CanvasCreateId/ButtonOk");
  g.Wait(4.8);
  EXPECT_TRUE(panel->activeSelf());
  // The touch is tested at the centre of the Cancel button. Getting the panel back shows that it
  // lies over the screens and takes the touch itself.
  EXPECT_EQ(g.app->HitTest(g.Find("CanvasCreateId/ButtonCancel")->WorldRect().Center()), panel);
  g.Wait(0.4);
  EXPECT_FALSE(panel->activeSelf()) << "gone with the end of the wait";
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
  // An unknown address is reported on the reset panel, which stays open with no mail sent. After a
  // success the panel closes and its message appears on the backup screen instead.
  EXPECT_EQ(g.Text("CanvasResetPW/ImageMsgBox/TextMessage"), panel->MesDiffId());
  EXPECT_TRUE(g.cloud.resetMails().empty());

  Type("CanvasResetPW/InputFieldId", kMail);
  Click("CanvasResetPW/ButtonOk");
  g.Wait(1);
  EXPECT_FALSE(g.Find("CanvasResetPW"));
  EXPECT_EQ(BackupMessage(), panel->MesSentEmail());
  EXPECT_EQ(panel->inputFieldId->input->text, "");
  // Exactly one mail, to the known address. The second request came right after the failed one, so
  // a failure holds nothing back here either.
  EXPECT_EQ(g.cloud.resetMails(), std::vector<std::string>{kMail});
}

// ---------------------------------------------------------------- backup

TEST_F(CloudScreens, ABackupStoresTheRecordAndEmptiesTheFields) {
  g.cloud.AddAccount(kMail, kPass);
  BackUp(kMail, "wrong123");
  auto* screen = g.Find("CanvasBackup")->Get<CanvasBackup>();
  EXPECT_EQ(BackupMessage(), screen->MesIncorrectIDPw());
  // A refused sign-in leaves the entries for another try; after a success both fields are emptied.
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
  // Compared down to the minute, with 15 written as 03. The failed try took about 11 s and the
  // second takes at most as long, so the stamp falls within 15:04 but its seconds are not fixed.
  EXPECT_EQ(stamp.substr(0, 12), "202612230304");
}

TEST_F(CloudScreens, ServiceFailuresGiveTheirMessages) {
  g.cloud.AddAccount(kMail, kPass);
  // Opens the screen before the table is built, because the expected messages come from the
  // screen's own object.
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
      {"wrong password", [&] { g.cloud.FailNext(CloudError::kWrongCredentials); }, backup->MesIncorrectIDPw()},
      {"sign-in unanswered", [&] { g.cloud.SetPollsToComplete(0); }, "Error!!"},
  };
  for (const Case& c : cases) {
    // Put back before each case, since the last one stops the answers altogether; `arrange` then
    // sets up its single fault.
    g.cloud.SetPollsToComplete(1);
    c.arrange();
    BackUp();
    EXPECT_EQ(BackupMessage(), c.message) << c.what;
    EXPECT_TRUE(Usable("CanvasBackup/ButtonOk")) << c.what;
    EXPECT_EQ(Input("CanvasBackup/InputFieldPw"), kPass) << c.what;
    // Lets a sign-in that was held back finish now, so that its answer cannot fall into the next
    // case.
    g.cloud.Release();
    g.Frames(2);
  }
  // The write fails after a good sign-in.
  g.cloud.SetPollsToComplete(1);
  Type("CanvasBackup/InputFieldId", kMail);
  Type("CanvasBackup/InputFieldPw", kPass);
  Click("CanvasBackup/ButtonOk");
  // Set after the click on purpose: the sign-in has already gone out, so the failure falls on the
  // write that follows it. Before the click it would hit the sign-in.
  g.cloud.FailNext(CloudError::kServiceError);
  g.Wait(11);
  EXPECT_EQ(BackupMessage(), backup->MesBackupFailed());
  // A write that failed leaves no part of a record behind.
  EXPECT_EQ(g.cloud.Record(g.cloud.userId()), "");
}

// ---------------------------------------------------------------- restore

TEST_F(CloudScreens, TwoRestoresPerBackupEachAfterTheInterval) {
  g.cloud.AddAccount(kMail, kPass);
  BackUp();
  Click("CanvasBackup/ButtonCancel");
  // Progress on this device that the restore will replace.
  g.store->SetInt("LEVEL_VELKA", 1);
  g.store->SetInt("LEVEL_KAPPA", 30);
  // The main character is not one of the record's fields. KAPPA has level 0 in the backup, and
  // VELKA is expected in its place after the restore.
  g.store->SetString("main_chara", "KAPPA");
  Click("CanvasGame/ButtonRestore");
  Type("CanvasRestore/InputFieldId", kMail);
  Type("CanvasRestore/InputFieldPw", kPass);
  const DateTime backedUp = connector().backup_DT();
  // The first restore is held back by the backup, not by an earlier restore: 600 s have to pass
  // since backup_DT.
  WaitSince(backedUp, 599.9);
  Click("CanvasRestore/ButtonOk");
  auto* restore = g.Find("CanvasRestore")->Get<CanvasRestore>();
  EXPECT_EQ(RestoreMessage(), restore->MesCannotContin());
  // The refusal comes before any sign-in, so the backup's write is still the last call the service
  // saw.
  EXPECT_TRUE(g.cloud.calls().back() == "WriteRecord");
  WaitSince(backedUp, 600);
  AskRestore();
  ASSERT_TRUE(g.Find("CanvasRestoreConfirm"));
  const std::string best = CmnChara::GetShortName("ID", "VELKA", Language::en);
  // Asking for the summary costs nothing: it still shows 2 restores. The count goes down with the
  // "yes" below, from 2 to 1 in the cloud's record.
  EXPECT_EQ(g.Text("CanvasRestoreConfirm/ImageMsgBox/TextMessage"),
            " Current backup data\r\n Backed up date:2026/12/23\r\n Highest level character:" + best +
                " Lv.7\r\n Remaining number of restores:2\r\n\r\n Restore the current backup data to this device. Is "
                "it OK?\r\n\r\n* The remaining number of restores will be reset when a new backup is taken.\r\n");
  Click("CanvasRestoreConfirm/ButtonYes");
  g.Wait(6);
  auto* panel = g.Find("CanvasRestore")->Get<CanvasRestore>();
  EXPECT_EQ(RestoreMessage(), "Restore completed.");
  EXPECT_FALSE(g.Find("CanvasRestoreConfirm"));
  EXPECT_EQ(g.store->GetInt("LEVEL_VELKA", 0), 7);
  // Read with a default of -1, so the 0 shows that the level was really written and not just
  // removed.
  EXPECT_EQ(g.store->GetInt("LEVEL_KAPPA", -1), 0);
  EXPECT_EQ(g.store->GetString("main_chara", ""), "VELKA");
  EXPECT_EQ(Input("CanvasRestore/InputFieldId"), "");
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(g.cloud.userId()))["backupCount"], 1);

  g.Wait(600);
  // The entries have to be typed again, because a completed restore empties the fields.
  AskRestore();
  EXPECT_NE(g.Text("CanvasRestoreConfirm/ImageMsgBox/TextMessage").find("Remaining number of restores:1\r\n"),
            std::string::npos);
  Click("CanvasRestoreConfirm/ButtonYes");
  g.Wait(6);
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(g.cloud.userId()))["backupCount"], 0);

  g.Wait(600);
  // With the count at 0 the summary is not offered at all; the screen answers with its message
  // instead.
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
  g.store->SetInt("FCLT_AKSIC", 3);
  g.store->SetInt("LEVEL_KAPPA", 25);
  // The score goes through the running game's model and not straight into the store, so the game
  // and its backup agree on it.
  g.gm().model().Commit(ModelChange().SetScore(987654321));
  BackUp();
  Click("CanvasBackup/ButtonCancel");
  g.store->SetInt("FCLT_AKSIC", 0);
  g.store->SetInt("LEVEL_KAPPA", 0);
  // The character list, built once and closed, shows KAPPA as not owned.
  Click("CanvasGame/ButtonChara");
  const std::string kappaLevel = KappaSlot() + "/TextLv";
  // Opening the list here matters: the list is not built again later, so the last check shows that
  // a restore refreshes texts that already exist.
  EXPECT_EQ(AnyText(kappaLevel), "");
  Click("CanvasChara/ButtonRtn");
  g.gm().model().Commit(ModelChange().SetScore(5));
  // Gets past the 600 s interval and also gives the tiers time to put blue orbs on the screen,
  // which the restore then has to clear away.
  g.Wait(700);
  ASSERT_FALSE(g.Orbs(ORB_KIND::BLUE).empty());
  const int goldBefore = g.gm().model().tiers().maxOrb[5];
  AskRestore();
  Click("CanvasRestoreConfirm/ButtonYes");
  // Kept short, because the tiers go on making orbs: a longer wait could put new blue ones on the
  // screen before the check that there are none.
  g.Wait(0.6);
  EXPECT_TRUE(g.Orbs(ORB_KIND::BLUE).empty());
  EXPECT_EQ(g.gm().model().tiers().currentOrb[0], 0);
  // The stored orb count has to be 0 as well as the one on screen, or the cleared orbs could come
  // back with the next start. The default of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(g.store->GetInt("ORB", -1), 0);
  EXPECT_EQ(g.gm().getScore(), 987654321);
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：987,654,321");
  // Gold's limit comes from FCLT_AKSIC, which was 0 on the device and is 3 in the backup, so the
  // running tiers must have taken up the restored facility.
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
  // An account with no record gets the same message as one whose restores are used up. The wrong
  // password before it has a message of its own.
  EXPECT_EQ(RestoreMessage(), restore->MesExceedNum());
  // The connector's summary is left in its empty state: no time, no restores and no best
  // character.
  EXPECT_EQ(connector().backupTimeStamp, CloudConnector::NO_TIME_STAMP);
  EXPECT_EQ(connector().backupCount, 0);
  EXPECT_EQ(connector().hi_chara, "");
}

TEST_F(CloudScreens, ARecordWithoutATimeShowsHyphensInTheDate) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  // The count alone is enough for the question to open. The missing stamp becomes hyphens, and
  // without any levels the best character has no name and level 0.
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
  // Answering "no" starts no interval, so the cases below can ask again straight away. The good
  // summary just read is the old one whose values have to survive.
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
    // AskRestore waits the whole operation out, which leaves no moment to arrange the fault. Here
    // the steps are done by hand so that the failure is set after the sign-in has gone out and
    // hits the read.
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
    // The time is cleared before a new summary is read, and the level and the count stay from the
    // last good one. A known time therefore stands for a summary that was read in full.
    EXPECT_EQ(connector().backupTimeStamp, CloudConnector::NO_TIME_STAMP) << c.what;
    EXPECT_EQ(connector().hi_level, 9) << c.what;
    EXPECT_EQ(connector().backupCount, 2) << c.what;
    EXPECT_FALSE(g.Find("CanvasRestoreConfirm")) << c.what;
  }
}

TEST_F(CloudScreens, ARestoreThatFailsLeavesTheGameAsItWas) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  const std::string record =
      "{\"LEVEL_VELKA\": 50, \"SCORE\": 1, \"backupTimeStamp\": \"20261201010101\", \"backupCount\": 2}";
  g.cloud.SetRecord(id, record);
  // Taken while the panel is hidden, since the expected messages below come from it.
  auto* panel = Screen<CanvasRestoreConfirm>("CanvasRestoreConfirm");
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    std::string message;
    int countAfter;  // the cloud's restore count afterwards
  } cases[] = {
      // Another device backed up between the summary and the yes: a record the game cannot even hold.
      {"the backup changed", [&] {
         g.cloud.SetRecord(id, "{\"LEVEL_VELKA\": 50, \"LOVE_VELKA\": \"many\", \"SCORE\": 1, \"backupCount\": 2}");
       }, panel->MesChanged(), 2},
      {"another device restored from the same summary", [&] {
         // Plays the other device: a patch against the current revision is accepted and moves the
         // revision on, and the poll makes it happen at once. The summary on the screen then
         // belongs to an older revision.
         g.cloud.PatchRecord("{\"backupCount\": 1}", g.cloud.Revision(id), [](const platform::CloudResult&) {});
         g.cloud.Poll();
       }, panel->MesChanged(), 1},
      {"a service error", [&] { g.cloud.FailNext(CloudError::kServiceError); }, panel->MesFailed(), 2},
      {"signed out meanwhile", [&] { g.cloud.FailNext(CloudError::kNotSignedIn); }, panel->MesFailed(), 2},
      // The count is lowered after the screen gave up: a restore spent, but the screen said it failed, so
      // nothing is restored behind it.
      {"no answer in time", [&] { g.cloud.SetPollsToComplete(0); }, panel->MesFailed(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g.cloud.SetPollsToComplete(1);
    g.cloud.SetRecord(id, record);
    // Longer than the 600 s interval, so a case does not depend on what the one before it started.
    g.Wait(601);
    AskRestore();
    ASSERT_TRUE(g.Find("CanvasRestoreConfirm"));
    // Both are taken after the summary and before the "yes", so what is compared is the effect of
    // the restore alone.
    const auto before = Snapshot();
    const size_t copies = g.backups->List().size();
    c.breakIt();
    Click("CanvasRestoreConfirm/ButtonYes");
    // The button is locked while the restore runs, so a second press cannot spend a second
    // restore.
    EXPECT_FALSE(Usable("CanvasRestoreConfirm/ButtonYes"));
    // Outlasts the wait for an answer, so the unanswered case has given up by now as well.
    g.Wait(5.5);
    EXPECT_EQ(RestoreMessage(), c.message);
    EXPECT_FALSE(g.Find("CanvasRestoreConfirm"));
    // An answer that comes after the screen gave up restores nothing either.
    g.cloud.SetPollsToComplete(1);
    g.cloud.Release();
    g.Frames(3);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(g.gm().getScore(), 12345);
    EXPECT_EQ(g.backups->List().size(), copies) << "a copy of a game that was not replaced";
    // Two kinds of case end at 1: the one where the other device spent a restore, and the one
    // whose own late answer did.
    EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(id))["backupCount"], c.countAfter);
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
  // Asked again within seconds: the question opens, where a restore would have started the 600 s
  // interval.
  EXPECT_TRUE(g.Find("CanvasRestoreConfirm"));
}

TEST_F(CloudScreens, TheIntervalOutlivesAReloadOfThePlayScene) {
  g.cloud.AddAccount(kMail, kPass);
  BackUp();
  // A language change reloads the play scene with a new connector.
  g.app->LoadScene("GameScene");
  g.Frames(3);
  // Reloading, these ten seconds and the next request together stay far below 600 s, so the
  // refusal shows that the time of the backup is kept outside the connector that was replaced.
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
  // The panel is decided when the scene loads, so the two settings take effect with this reload.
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
  // An account without a backup gives this message straight away, which makes it an easy one to
  // compare. zh_CN and zh_TW share one text, and a language without texts of its own, here French,
  // gets English.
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
    // The texts are chosen when the scene loads, so the locale has to be set before this.
    g.app->LoadScene("GameScene");
    g.Frames(3);
    AskRestore();
    EXPECT_EQ(RestoreMessage(), c.exceed) << c.locale;
  }
}

// ---------------------------------------------------------------- two devices, one cloud

TEST_F(CloudScreens, AStaleDeviceIsAskedBeforeItReplacesANewerGame) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  // The service's clock is 5845 s behind the first device's: 15:04:05 less 1:37:25. A different
  // time makes it visible which clock a screen shows.
  g.cloud.SetTime(1798000000);  // 13:26:40 in Tokyo
  // KAPPA at 200 passes VELKA's 7 and becomes the best character of this game, so both sides of
  // the question have different names and levels.
  g.store->SetInt("LEVEL_KAPPA", 200);
  g.gm().model().Commit(ModelChange().SetScore(5000000));
  // A first backup to an empty account asks nothing.
  BackUp();
  auto* backup = g.Find("CanvasBackup")->Get<CanvasBackup>();
  EXPECT_EQ(BackupMessage(), backup->MesBackupSuccess());
  EXPECT_EQ(g.cloud.calls(), (std::vector<std::string>{"SignIn", "WriteRecord"}));
  const std::string newer = g.cloud.Record(id);

  StartSecondDevice();
  const std::string column = "CanvasBackupConflict/ImageMsgBox/Column";
  On(b, [&] {
    BackUp();
    ASSERT_TRUE(b.Find("CanvasBackupConflict"));
    auto* question = b.Find("CanvasBackupConflict")->Get<CanvasBackupConflict>();
    // The cloud's time is the one the service noted for the write, 13:26, and not the record's own
    // stamp, which says 03:04. The device's side shows its present game and its present time.
    const std::pair<std::string, std::string> shown[] = {
        {"Device/TextScore", "P：50"},
        {"Device/TextChara", CmnChara::GetShortName("ID", "VELKA", Language::en) + " Lv.1"},
        {"Device/TextTime", "2026/12/23 15:54"},
        {"Cloud/TextScore", "P：5,000,000"},
        {"Cloud/TextChara", CmnChara::GetShortName("ID", "KAPPA", Language::en) + " Lv.200"},
        {"Cloud/TextTime", "2026/12/23 13:26"},
    };
    for (const auto& [path, text] : shown) EXPECT_EQ(b.Text(column + path), text) << path;
    EXPECT_EQ(g.cloud.Record(id), newer);
    // Keeping the cloud's writes nothing.
    Click("CanvasBackupConflict/ButtonKeepCloud");
    EXPECT_FALSE(b.Find("CanvasBackupConflict"));
    EXPECT_EQ(BackupMessage(), question->MesKeptCloud());
    EXPECT_EQ(g.cloud.Record(id), newer);
    // Replacing asks once more; "back" writes nothing either.
    BackUp();
    Click("CanvasBackupConflict/ButtonReplace");
    ASSERT_TRUE(b.Find("CanvasReplaceConfirm"));
    EXPECT_EQ(b.Text("CanvasReplaceConfirm/ImageMsgBox/TextQuestion"), question->MesReplaceQuestion());
    EXPECT_NE(b.Text("CanvasReplaceConfirm/ImageMsgBox/TextMessage").find("P：5,000,000"), std::string::npos);
    // "Back" returns to the first question with its choices still open, so Replace can be pressed
    // again below without a new sign-in.
    Click("CanvasReplaceConfirm/ButtonNo");
    EXPECT_TRUE(b.Find("CanvasBackupConflict"));
    // Gives a write that was started by mistake the time to arrive before the record is compared.
    Wait(6);
    EXPECT_EQ(g.cloud.Record(id), newer);
    Click("CanvasBackupConflict/ButtonReplace");
    Click("CanvasReplaceConfirm/ButtonYes");
    Wait(6);
    EXPECT_FALSE(b.Find("CanvasBackupConflict"));
    EXPECT_FALSE(b.Find("CanvasReplaceConfirm"));
    EXPECT_EQ(BackupMessage(), backup->MesBackupSuccess());
    EXPECT_EQ(Input("CanvasBackup/InputFieldPw"), "");
  });
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(id))["SCORE"], 50);
  // The game it replaced is one of the older backups now.
  ASSERT_EQ(g.cloud.History(id).size(), 2u);
  EXPECT_EQ(g.cloud.History(id)[1].body, newer);

  // A last wrote the game that is older now: A is asked in turn, about B's.
  g.Wait(601);
  BackUp();
  ASSERT_TRUE(g.Find("CanvasBackupConflict"));
  EXPECT_EQ(g.Text(column + "Cloud/TextScore"), "P：50");
  // A's own game was not touched by what B wrote to the cloud.
  EXPECT_EQ(g.Text(column + "Device/TextScore"), "P：5,000,000");
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(id))["SCORE"], 50);
}

TEST_F(CloudScreens, OfTwoFirstBackupsAtTheSameMomentOneIsAskedAboutTheOther) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  StartSecondDevice();
  // Both screens are filled in first, so that the two presses below can follow each other without
  // a frame in between.
  for (testing::StoredGameFixture* dev : {&g, &b}) {
    On(*dev, [&] {
      Click("CanvasGame/ButtonBackup");
      Type("CanvasBackup/InputFieldId", kMail);
      Type("CanvasBackup/InputFieldPw", kPass);
    });
  }
  g.Press("CanvasBackup/ButtonOk");
  b.Press("CanvasBackup/ButtonOk");
  BothWait(11);
  const std::string done = g.Find("CanvasBackup")->Get<CanvasBackup>()->MesBackupSuccess();
  // Which device wins is not laid down, so the roles are read from the outcome and the checks hold
  // either way.
  const bool aWon = g.Text("CanvasBackup/ImageMsgBox/TextMessage") == done;
  testing::StoredGameFixture& winner = aWon ? g : b;
  testing::StoredGameFixture& asked = aWon ? b : g;
  EXPECT_EQ(winner.Text("CanvasBackup/ImageMsgBox/TextMessage"), done);
  EXPECT_NE(asked.Text("CanvasBackup/ImageMsgBox/TextMessage"), done);
  ASSERT_TRUE(asked.Find("CanvasBackupConflict"));
  EXPECT_EQ(asked.Text("CanvasBackupConflict/ImageMsgBox/ColumnCloud/TextScore"), aWon ? "P：12,345" : "P：50");
  // One entry in the history shows that the losing write left nothing behind, not even as an older
  // backup.
  EXPECT_EQ(g.cloud.History(id).size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(id))["SCORE"], aWon ? 12345 : 50);
}

TEST_F(CloudScreens, ABackupOverWhatThisDeviceRestoredAsksNothing) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  BackUp();
  const std::string keyOfA = g.store->GetString(CloudConnector::DeviceKeyKey(kMail), "");
  EXPECT_FALSE(keyOfA.empty());
  StartSecondDevice();
  On(b, [&] {
    AskRestore();
    Click("CanvasRestoreConfirm/ButtonYes");
    Wait(1);
    EXPECT_EQ(RestoreMessage(), "Restore completed.");
    Wait(601);
    Click("CanvasRestore/ButtonCancel");
    // B plays on from the restored game and backs it up over the revision its restore left.
    b.gm().model().Commit(ModelChange().SetScore(20000));
    // B's restore lowered the count in the cloud, which made a new revision. B has to remember
    // that one; with the revision it read before the restore, this backup would look like one over
    // a stranger's game.
    BackUp();
    EXPECT_FALSE(b.Find("CanvasBackupConflict"));
    EXPECT_EQ(BackupMessage(), b.Find("CanvasBackup")->Get<CanvasBackup>()->MesBackupSuccess());
  });
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(id))["SCORE"], 20000);
  // The device keys: each device showed the one it was given before, and only that one.
  const auto& shown = g.cloud.presentedDeviceKeys();
  // One entry for each sign-in: A's backup, B's restore and B's backup. The first two devices had
  // no key yet and showed "", and the third shows the key B was given at its restore, not A's.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "");
  EXPECT_EQ(shown[1], "");
  EXPECT_EQ(shown[2], b.store->GetString(CloudConnector::DeviceKeyKey(kMail), ""));
  EXPECT_NE(shown[2], keyOfA);
}

TEST_F(CloudScreens, ABackupOverItsOwnGameWithFewerRestoresLeftAsksNothing) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  BackUp();
  StartSecondDevice();
  On(b, [&] {
    AskRestore();
    Click("CanvasRestoreConfirm/ButtonYes");
    Wait(1);
  });
  // The cloud's revision is no longer the one A wrote, because B's restore changed the count.
  // Comparing revisions alone would make A ask about its own game.
  ASSERT_EQ(nlohmann::json::parse(g.cloud.Record(id))["backupCount"], 1);
  // What the cloud holds is A's own last backup, one restore spent: nothing of it would be lost.
  g.Wait(601);
  g.gm().model().Commit(ModelChange().SetScore(777777));
  BackUp();
  EXPECT_FALSE(g.Find("CanvasBackupConflict"));
  EXPECT_EQ(BackupMessage(), g.Find("CanvasBackup")->Get<CanvasBackup>()->MesBackupSuccess());
  const auto now = nlohmann::json::parse(g.cloud.Record(id));
  EXPECT_EQ(now["SCORE"], 777777);
  // The new record starts again with two restores and does not take over the 1 that was left.
  EXPECT_EQ(now["backupCount"], 2);
}

TEST_F(CloudScreens, OfTwoDevicesRestoringFromOneSummaryOnlyOneRestores) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  g.cloud.SetRecord(id, "{\"LEVEL_VELKA\": 50, \"SCORE\": 999, \"backupTimeStamp\": \"20261201010101\", "
                        "\"backupCount\": 2}");
  StartSecondDevice();
  // Both devices read the summary before either says yes, so both hold the same revision, and the
  // first change makes the other's out of date.
  AskRestore();
  On(b, [&] { AskRestore(); });
  ASSERT_TRUE(g.Find("CanvasRestoreConfirm"));
  ASSERT_TRUE(b.Find("CanvasRestoreConfirm"));
  const size_t copiesA = g.backups->List().size(), copiesB = b.backups->List().size();
  // Pressed without a frame in between, so both changes are under way before either is answered.
  g.Press("CanvasRestoreConfirm/ButtonYes");
  b.Press("CanvasRestoreConfirm/ButtonYes");
  BothWait(6);
  const bool aRestored = g.Text("CanvasRestore/ImageMsgBox/TextMessage") == "Restore completed.";
  testing::StoredGameFixture& restored = aRestored ? g : b;
  testing::StoredGameFixture& refused = aRestored ? b : g;
  EXPECT_EQ(restored.Text("CanvasRestore/ImageMsgBox/TextMessage"), "Restore completed.");
  EXPECT_EQ(refused.Text("CanvasRestore/ImageMsgBox/TextMessage"),
            "The backup data changed after it was read, so nothing was restored. Please read it again.");
  EXPECT_EQ(restored.store->GetString("SCORE", ""), "999");
  // The refused device keeps its own seeded score: 50 if it is the second one, 12345 if it is the
  // first.
  EXPECT_EQ(refused.store->GetString("SCORE", ""), aRestored ? "50" : "12345");
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(id))["backupCount"], 1);
  // A local copy is made where a game is really replaced, so the refused device gains none.
  EXPECT_EQ(g.backups->List().size(), copiesA + (aRestored ? 1 : 0));
  EXPECT_EQ(b.backups->List().size(), copiesB + (aRestored ? 0 : 1));
}

// ---------------------------------------------------------------- restoring keeps a copy; older backups

TEST_F(CloudScreens, ACloudRestoreKeepsTheGameItReplacesAsALocalBackup) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  g.cloud.SetRecord(id, "{\"LEVEL_VELKA\": 50, \"SCORE\": 999, \"backupTimeStamp\": \"20261201010101\", "
                        "\"backupCount\": 2}");
  const size_t copies = g.backups->List().size();
  AskRestore();
  Click("CanvasRestoreConfirm/ButtonYes");
  Wait(1);
  ASSERT_EQ(RestoreMessage(), "Restore completed.");
  EXPECT_EQ(g.store->GetString("SCORE", ""), "999");
  const auto kept = g.backups->List();
  ASSERT_EQ(kept.size(), copies + 1);
  // The newest copy is the game from before the restore, whole.
  const platform::LocalBackups::Contents c = platform::LocalBackups::Read(kept[0].path);
  // Read reports trouble as text, and "" means the file could be read; the values are looked at
  // only after that.
  ASSERT_EQ(c.problem, "");
  // std::get throws if the type is wrong, so these lines also check that the score is kept as a
  // string and the levels and tickets as 32-bit integers.
  EXPECT_EQ(std::get<std::string>(c.values.at("SCORE")), "12345");
  EXPECT_EQ(std::get<int32_t>(c.values.at("LEVEL_VELKA")), 7);
  EXPECT_EQ(std::get<int32_t>(c.values.at("TICKET_CNT")), 4);
  // And the settings panel lists it first.
  Click("CanvasRestore/ButtonCancel");
  Click("ButtonConfig");
  Click("CanvasConfig/ButtonBackups");
  EXPECT_EQ(g.Text("CanvasSaveList/Content/*[0]/TextScore"), "P：12,345");
}

TEST_F(CloudScreens, AnOlderBackupIsRestoredFromTheListAndNothingElseInTheCloudChanges) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  g.cloud.SetTime(1798000000);
  auto record = [](int score, int kappa, int count) {
    return "{\"LEVEL_VELKA\": 1, \"LEVEL_KAPPA\": " + std::to_string(kappa) + ", \"SCORE\": " + std::to_string(score) +
           ", \"backupTimeStamp\": \"20261220010101\", \"backupCount\": " + std::to_string(count) + "}";
  };
  // Written from oldest to newest, while the history lists the newest first: 333 becomes row 0,
  // 222 row 1 and 111 row 2. The middle one has no restores left.
  for (auto [score, kappa, count] : {std::tuple{111, 11, 2}, {222, 22, 0}, {333, 33, 2}})
    g.cloud.SetRecord(id, record(score, kappa, count));
  const auto history = g.cloud.History(id);
  Click("CanvasGame/ButtonRestore");
  Type("CanvasRestore/InputFieldId", kMail);
  Type("CanvasRestore/InputFieldPw", kPass);
  Click("CanvasRestore/ButtonOlder");
  Wait(11);
  ASSERT_TRUE(g.Find("CanvasRestoreList"));
  auto* list = g.Find("CanvasRestoreList")->Get<CanvasRestoreList>();
  const std::string kappa = CmnChara::GetShortName("ID", "KAPPA", Language::en);
  struct Row {
    const char* time;
    const char* score;
    std::string chara;
    const char* count;
  } rows[] = {
      {"2026/12/23 13:26 (current)", "P：333", kappa + " Lv.33", "Restores left: 2"},
      {"2026/12/23 13:26", "P：222", kappa + " Lv.22", "Restores left: 0"},
      {"2026/12/23 13:26", "P：111", kappa + " Lv.11", "Restores left: 2"},
  };
  ASSERT_EQ(list->rows(), 3);
  for (int i = 0; i < 3; ++i) {
    const std::string row = "CanvasRestoreList/ImageMsgBox/ScrollView/Content/*[" + std::to_string(i) + "]/";
    EXPECT_EQ(g.Text(row + "TextDate"), rows[i].time) << i;
    EXPECT_EQ(g.Text(row + "TextScore"), rows[i].score) << i;
    EXPECT_EQ(g.Text(row + "TextChara"), rows[i].chara) << i;
    EXPECT_EQ(g.Text(row + "TextCount"), rows[i].count) << i;
  }
  const std::string content = "CanvasRestoreList/ImageMsgBox/ScrollView/Content/";
  // This row's count is 0, so the list answers with its own message and the confirmation stays
  // closed.
  Click(content + "*[1]/Button");
  Wait(1);
  EXPECT_FALSE(g.Find("CanvasRestoreConfirm"));
  EXPECT_EQ(g.Text("CanvasRestoreList/ImageMsgBox/TextMessage"), list->MesNoRestoresLeft());

  Click(content + "*[2]/Button");
  Wait(1);
  ASSERT_TRUE(g.Find("CanvasRestoreConfirm"));
  EXPECT_EQ(g.Text("CanvasRestoreConfirm/ImageMsgBox/TextMessage"),
            " Older backup data\r\n Backed up date:2026/12/20\r\n Highest level character:" + kappa +
                " Lv.11\r\n Remaining number of restores:2\r\n\r\n Restore this older backup data to this device. "
                "Is it OK?\r\n\r\n* Restoring it lowers only its own remaining restores; nothing else in the cloud "
                "changes.\r\n");
  // Marks where the calls of the restore begin, so the check below sees just those: a single
  // change to one old revision and no write of the current record.
  const size_t calls = g.cloud.calls().size();
  Click("CanvasRestoreConfirm/ButtonYes");
  Wait(1);
  EXPECT_EQ(RestoreMessage(), "Restore completed.");
  EXPECT_FALSE(g.Find("CanvasRestoreList"));
  EXPECT_EQ(g.store->GetString("SCORE", ""), "111");
  EXPECT_EQ(g.store->GetInt("LEVEL_KAPPA", 0), 11);
  // Its own count lowered, in its place; the rest of the cloud as it was.
  EXPECT_EQ(std::vector<std::string>(g.cloud.calls().begin() + static_cast<long>(calls), g.cloud.calls().end()),
            std::vector<std::string>{"PatchRevision"});
  const auto after = g.cloud.History(id);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].body, history[0].body);
  EXPECT_EQ(after[0].revision, history[0].revision);
  EXPECT_EQ(after[1].body, history[1].body);
  EXPECT_EQ(nlohmann::json::parse(after[2].body)["backupCount"], 1);
  // Lowering the count must not make the old backup look newly written, so its time stays as it
  // was.
  EXPECT_EQ(after[2].updatedAt, history[2].updatedAt);
  // The game on this device is the older one now: a backup asks before it replaces the current one.
  Wait(601);
  Click("CanvasRestore/ButtonCancel");
  BackUp();
  EXPECT_TRUE(g.Find("CanvasBackupConflict"));
  // The question alone changes nothing: the current record is still the one from before.
  EXPECT_EQ(g.cloud.Record(id), history[0].body);
}

// ---------------------------------------------------------------- slowed down; deleting the account

TEST_F(CloudScreens, ASlowedDownSignInSaysHowLongToWait) {
  g.cloud.AddAccount(kMail, kPass);
  // The seconds are rounded up, so the player is not told to come back too early: 0.2 gives 1,
  // 61.5 gives 62 and 299.5 gives 300. At 1 the English text uses the singular.
  struct Case {
    const char* locale;
    const char* screen;
    double wait;
    std::string message;
  } cases[] = {
      {"en_US", "backup", 30, "Too many tries. Please wait 30 seconds and try again."},
      {"en_US", "restore", 0.2, "Too many tries. Please wait 1 second and try again."},
      {"en_US", "older", 299.5, "Too many tries. Please wait 300 seconds and try again."},
      {"ja_JP", "delete", 61.5, "試行回数が多すぎます。62秒待ってから、もう一度お試しください。"},
      {"ja_JP", "restore", 4, "試行回数が多すぎます。4秒待ってから、もう一度お試しください。"},
      {"zh_CN", "backup", 5, "尝试次数过多。请等待5秒后再试。"},
      {"zh_TW", "delete", 2, "尝试次数过多。请等待2秒后再试。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.screen);
    g.device.locale = c.locale;
    // Takes up the locale and also closes the screens of the case before, so each case begins at
    // the play screen.
    g.app->LoadScene("GameScene");
    g.Frames(3);
    const std::string screen = c.screen;
    std::string line;
    if (screen == "backup") {
      Click("CanvasGame/ButtonBackup");
      Type("CanvasBackup/InputFieldId", kMail);
      Type("CanvasBackup/InputFieldPw", kPass);
      // Set before the press, so it hits the sign-in, the first thing the screen asks of the
      // service.
      g.cloud.FailNext(CloudError::kSlowedDown, c.wait);
      Click("CanvasBackup/ButtonOk");
      line = "CanvasBackup/ImageMsgBox/TextMessage";
    } else if (screen == "delete") {
      Click("CanvasGame/ButtonBackup");
      Click("CanvasBackup/ButtonDeleteAccount");
      Type("CanvasDeleteAccount/InputFieldId", kMail);
      Type("CanvasDeleteAccount/InputFieldPw", kPass);
      Click("CanvasDeleteAccount/ImageMsgBox/ButtonOk");
      // The deletion panel's OK asks nothing of the service; the sign-in goes out with the "yes",
      // so the fault is set between the two.
      g.cloud.FailNext(CloudError::kSlowedDown, c.wait);
      Click("CanvasDeleteConfirm/ButtonYes");
      line = "CanvasDeleteAccount/ImageMsgBox/TextMessage";
    } else {
      Click("CanvasGame/ButtonRestore");
      Type("CanvasRestore/InputFieldId", kMail);
      Type("CanvasRestore/InputFieldPw", kPass);
      g.cloud.FailNext(CloudError::kSlowedDown, c.wait);
      Click(screen == "older" ? "CanvasRestore/ButtonOlder" : "CanvasRestore/ButtonOk");
      line = "CanvasRestore/ImageMsgBox/TextMessage";
    }
    Wait(6);
    EXPECT_EQ(g.Text(line), c.message);
    // Matters most for the deletion cases: being slowed down must not remove anything.
    EXPECT_TRUE(g.cloud.HasAccount(kMail));
  }
}

TEST_F(CloudScreens, DeletingTheAccountAsksForThePasswordNamesTheAddressAndLeavesTheGame) {
  const std::string id = g.cloud.AddAccount(kMail, kPass);
  BackUp();
  ASSERT_NE(g.cloud.Record(id), "");
  // Makes sure the device has noted something about the account, so that finding it empty at the
  // end means it was removed.
  ASSERT_NE(g.store->GetString(CloudConnector::RevisionKey(id), ""), "");
  const auto game = Snapshot();
  Click("CanvasBackup/ButtonDeleteAccount");
  auto* panel = g.Find("CanvasDeleteAccount")->Get<CanvasDeleteAccount>();
  const std::string ok = "CanvasDeleteAccount/ImageMsgBox/ButtonOk";
  const std::string line = "CanvasDeleteAccount/ImageMsgBox/TextMessage";
  const size_t calls = g.cloud.calls().size();
  // Pressed with both fields empty and then with the address alone. Both are stopped on the panel,
  // with no question opened and no call made.
  Click(ok);
  EXPECT_EQ(g.Text(line), panel->MesEnterIdPw());
  Type("CanvasDeleteAccount/InputFieldId", kMail);
  Click(ok);
  EXPECT_EQ(g.Text(line), panel->MesEnterIdPw());
  EXPECT_FALSE(g.Find("CanvasDeleteConfirm"));
  EXPECT_EQ(g.cloud.calls().size(), calls);

  Type("CanvasDeleteAccount/InputFieldPw", "Wrong999");
  Click(ok);
  // A wrong password still leads to the question. It is checked at the service after the "yes",
  // and the deletion stops there.
  ASSERT_TRUE(g.Find("CanvasDeleteConfirm"));
  EXPECT_EQ(g.Text("CanvasDeleteConfirm/ImageMsgBox/TextQuestion"), panel->MesQuestion(kMail));
  EXPECT_NE(panel->MesQuestion(kMail).find(kMail), std::string::npos);
  Click("CanvasDeleteConfirm/ButtonYes");
  Wait(6);
  EXPECT_EQ(g.Text(line), g.Find("CanvasBackup")->Get<CanvasBackup>()->MesIncorrectIDPw());
  EXPECT_TRUE(g.cloud.HasAccount(kMail));

  Type("CanvasDeleteAccount/InputFieldPw", kPass);
  Click(ok);
  Click("CanvasDeleteConfirm/ButtonNo");
  EXPECT_FALSE(g.Find("CanvasDeleteConfirm"));
  Wait(6);
  EXPECT_TRUE(g.cloud.HasAccount(kMail));

  // The entries are still there after the "no", so OK can be pressed again as it is.
  Click(ok);
  Click("CanvasDeleteConfirm/ButtonYes");
  Wait(6);
  EXPECT_FALSE(g.Find("CanvasDeleteAccount"));
  EXPECT_EQ(BackupMessage(), panel->MesDeleted(kMail));
  EXPECT_FALSE(g.cloud.HasAccount(kMail));
  EXPECT_EQ(g.cloud.Record(id), "");
  // The game stays; what this device kept of the account goes.
  EXPECT_EQ(Snapshot(), game);
  // The revision and the game are kept under the account's id, the device key under the address,
  // so clearing them takes both.
  for (const std::string& key :
       {CloudConnector::RevisionKey(id), CloudConnector::GameKey(id), CloudConnector::DeviceKeyKey(kMail)})
    EXPECT_EQ(g.store->GetString(key, ""), "") << key;
}

TEST(CloudScreensWithoutTime, ABackupWaitsForTheNetworkTimeButAnAccountDoesNot) {
  GameFixture g;
  g.device.locale = "en_US";
  g.SeedPlayedGame();
  // Set before Start, so this game does not get the network time at any point.
  g.FailNetwork();
  g.Start();
  g.Frames(3);
  g.Press("CanvasGame/ButtonBackup");
  g.Frames(1);
  // This is a plain TEST without the helpers of CloudScreens. The path has to exist, since the
  // result of Find is dereferenced unchecked.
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
  // This one call is the whole list, which also confirms that the backup attempt before it did not
  // even sign in.
  EXPECT_EQ(g.cloud.calls(), std::vector<std::string>{"SignUp"});
  EXPECT_EQ(g.Text("CanvasBackup/ImageMsgBox/TextMessage"),
            " You have successfully created a new user ID.\r\nPlease back up your data.");
}

}  // namespace
}  // namespace orb
