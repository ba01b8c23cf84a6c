// A cloud restore through the connector, on the in-memory cloud service: the
// stored game afterwards is exactly the record, less what the restore resets
// with it; and a backup the record could only lose is never sent.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "backup/cloud_connector.h"
#include "core/keys.h"
#include "data/chara.h"
#include "support/stored_game_fixture.h"

namespace orb {
namespace {

using testing::StoredGameFixture;

constexpr const char* kMail = "miko@shrine.example.org";
constexpr const char* kPass = "Kagura2026";

class RestoredGame : public ::testing::Test {
 protected:
  void SetUp() override {
    g.Seed(100, 1);
    g.SetNetworkTime(1704884400);
    g.Start();
    g.Frames(3);
    g.cloud.AddAccount(kMail, kPass);
    connector().SignIn(kMail, kPass);
    ASSERT_EQ(Await(), CloudConnector::RET_SUCCESS);
  }
  CloudConnector& connector() { return *g.Find("CloudConnector")->Get<CloudConnector>(); }
  std::string Await() {
    for (int i = 0; i < 60 && connector().ret().empty(); ++i) g.Frames(1);
    return connector().ret();
  }
  // A game with something in every field of the record.
  void Play(int n) {
    const DataTable& roster = CmnChara::tableChara();
    for (size_t r = 0; r < roster.rowCount(); ++r) {
      const std::string id = roster.Cell(r, CmnChara::COL_ID);
      g.store->SetInt("LEVEL_" + id, static_cast<int>((r * 7 + n) % 1001));
      g.store->SetString("LOVE_" + id, std::to_string(r * 1000 + n));
    }
    int level = n;
    for (const char* k : {"FCLT_TORO", "FCLT_SAISENBOX", "FCLT_CHOZU", "FCLT_OMIKUJI", "FCLT_ISHITORO", "FCLT_KOMAINU",
                          "FCLT_DASHI", "FCLT_KOMAGITSUNE", "FCLT_SHIMENAWA", "FCLT_OMIKOSHI", "FCLT_OBELISK",
                          "FCLT_AKSIC"})
      g.store->SetInt(k, level++ % 101);
    g.store->SetInt("TICKET_CNT", 40 + n);
    g.store->SetString("TICKET_BUY_DATE", n == 1 ? "20240111" : "20231230");  // a day ahead: another zone's date
    g.store->SetInt("TICKET_BUY_CNT", 20);
    g.store->SetString("TICKET_BUY_STAMP", n == 1 ? "1704884400,50400" : "1703900000,32400");
    g.store->SetString("LV100_REWARD_DATE", n == 1 ? "20240110" : "20231229");
    g.store->SetInt("LV100_TICKET_CNT", 3 + n);
    g.store->SetInt("LV100_GOLD_CNT", 4 + n);
    g.store->SetInt("LV100_SILVER_CNT", 5 + n);
    g.store->SetInt("LV100_RED_CNT", 6 + n);
    g.store->SetString("LV100_BUTTON_DATE", n == 1 ? ",PONTA,20240110,KAPPA,20240109" : ",VELKA,20231229");
    g.store->SetString("LV100_CLAIM_STAMPS", ",VELKA,1703800000,32400");
    g.store->SetString("main_chara", "KAPPA");
    g.store->SetInt("ORB", 3);
    g.gm().model().Commit(ModelChange().SetScore(n == 1 ? INT64_MAX : 777));
  }

  // A real store in a folder: a restore first keeps the game it replaces as a local backup.
  StoredGameFixture g;
};

TEST_F(RestoredGame, TheStoreHoldsExactlyTheRecordLessWhatTheRestoreResets) {
  Play(1);
  connector().cloudWrite();
  ASSERT_EQ(Await(), CloudConnector::RET_SUCCESS);
  const nlohmann::json record = nlohmann::json::parse(g.cloud.Record(g.cloud.userId()));
  Play(2);
  ModelChange alongside;
  alongside.SetString("main_chara", "VELKA");
  for (const char* key : keys::GameManagerKeys::KEYS_ORB) alongside.SetInt(key, 0);
  // The player's way: the summary read, then the restore it asked about.
  connector().cloudBackupComfirm();
  ASSERT_EQ(Await(), CloudConnector::RET_SUCCESS);
  connector().cloudRestore(alongside);
  ASSERT_EQ(Await(), CloudConnector::RET_SUCCESS);

  size_t checked = 0;
  for (const auto& [key, value] : record.items()) {
    if (key == "backupTimeStamp" || key == "backupCount") {
      EXPECT_FALSE(g.store->HasKey(key)) << key;
      continue;
    }
    const std::optional<platform::PrefValue> stored = g.store->Raw(key);
    ASSERT_TRUE(stored) << key;
    if (key == "SCORE") EXPECT_EQ(*stored, platform::PrefValue(std::to_string(value.get<int64_t>())));
    else if (value.is_string()) EXPECT_EQ(*stored, platform::PrefValue(value.get<std::string>())) << key;
    else EXPECT_EQ(*stored, platform::PrefValue(value.get<int32_t>())) << key;
    ++checked;
  }
  EXPECT_EQ(checked, CmnChara::tableChara().rowCount() * 2 + 22);
  EXPECT_EQ(g.gm().getScore(), INT64_MAX);
  EXPECT_EQ(g.store->GetString("TICKET_BUY_DATE", ""), "20240111");
  EXPECT_EQ(g.store->GetString("LV100_BUTTON_DATE", ""), ",PONTA,20240110,KAPPA,20240109");
  // What the restore resets, and the instants that belonged to the game it replaced.
  EXPECT_EQ(g.store->GetString("main_chara", ""), "VELKA");
  EXPECT_EQ(g.store->GetInt("ORB", -1), 0);
  for (const char* key : {"TICKET_BUY_STAMP", "LV100_REWARD_STAMP", "LV100_CLAIM_STAMPS"})
    EXPECT_EQ(g.store->GetString(key, "?"), "") << key;
}

TEST_F(RestoredGame, ABackupTheRecordCouldOnlyLoseIsRefusedAndNothingIsSent) {
  Play(1);
  connector().cloudWrite();
  ASSERT_EQ(Await(), CloudConnector::RET_SUCCESS);
  const std::string before = g.cloud.Record(g.cloud.userId());
  g.store->SetString("LEVEL_KAPPA", "lots");
  const size_t calls = g.cloud.calls().size();
  connector().cloudWrite();
  EXPECT_EQ(connector().ret(), CloudConnector::RET_FAULT);
  g.Frames(3);
  EXPECT_EQ(g.cloud.calls().size(), calls) << "nothing went to the service";
  EXPECT_EQ(g.cloud.Record(g.cloud.userId()), before);
  EXPECT_TRUE(std::any_of(g.logLines.begin(), g.logLines.end(), [](const std::string& l) {
    return l.find("backup refused") != std::string::npos && l.find("LEVEL_KAPPA") != std::string::npos &&
           l.find("lots") != std::string::npos;
  }));
  // A level beyond the top goes as the top, and the record restores.
  g.store->SetInt("LEVEL_KAPPA", 1001);
  connector().cloudWrite();
  ASSERT_EQ(Await(), CloudConnector::RET_SUCCESS);
  EXPECT_EQ(nlohmann::json::parse(g.cloud.Record(g.cloud.userId()))["LEVEL_KAPPA"], 1000);
  connector().cloudRead();
  ASSERT_EQ(Await(), CloudConnector::RET_SUCCESS);
  EXPECT_EQ(g.store->GetInt("LEVEL_KAPPA", 0), 1000);
}

}  // namespace
}  // namespace orb
